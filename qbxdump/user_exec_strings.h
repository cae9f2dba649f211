#pragma once

// The strings of a user-exec record (the command, then its arguments), written
// quoted straight from the file in small pieces, so a record of any size
// prints in the same memory.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "qbx/byte_source.h"
#include "qbx/qbx_record.h"

namespace qbxdump {

using namespace qbx;

/// Writes the strings of `body` to `out`, each quoted as quoted() does, with
/// `lead` before the first and `separator` between them. With `limit` above 0
/// at most that many bytes are read, and the last string may be cut. Returns
/// true when the limit cut it.
bool writeUserExecStrings(std::ostream& out, const ByteSource& source, const UserExecRecord& body,
                          std::size_t limit, std::string_view lead, std::string_view separator);

/// `text` in double quotes, with '"' and '\\' escaped, control characters (C0,
/// DEL and C1) and bytes that are not well-formed UTF-8 written \uXXXX, and
/// well-formed UTF-8 passed through: valid in JSON and safe in a listing.
std::string quoted(std::string_view text);

/// The escaping of quoted(), fed one byte at a time, so that text read in
/// pieces keeps a UTF-8 sequence that spans two pieces whole.
class TextEscaper {
 public:
  /// Appends what `c` completes to `out`.
  void add(std::string& out, unsigned char c);
  /// Appends the bytes of an unfinished sequence, escaped; call at the end of a string.
  void flush(std::string& out);

 private:
  void emitSequence(std::string& out);

  std::string pending_;  // the bytes of a UTF-8 sequence begun but not finished
};

}  // namespace qbxdump
