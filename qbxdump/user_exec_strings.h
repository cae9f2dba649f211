#pragma once

// The strings of a user-exec record (the command, then its arguments), written
// quoted straight from the file in small pieces, so a record of any size
// prints in the same memory.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "qbxdump/byte_source.h"
#include "qbxdump/qbx_record.h"

namespace qbxdump {

/// Writes the strings of `body` to `out`, each quoted as quoted() does, with
/// `lead` before the first and `separator` between them. With `limit` above 0
/// at most that many bytes are read, and the last string may be cut. Returns
/// true when the limit cut it.
bool writeUserExecStrings(std::ostream& out, const ByteSource& source, const UserExecRecord& body,
                          std::size_t limit, std::string_view lead, std::string_view separator);

/// `text` in double quotes, with '"', '\\' and control or non-ASCII bytes escaped
/// as JSON allows (\" \\ \uXXXX), so the result is valid in JSON and in a listing.
std::string quoted(std::string_view text);

}  // namespace qbxdump
