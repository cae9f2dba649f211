#pragma once

// The strings of a user-exec record: the command, then its arguments.

#include <cstddef>
#include <string>
#include <vector>

#include "qbxdump/byte_source.h"
#include "qbxdump/qbx_record.h"

namespace qbxdump {

struct UserExecStrings {
  std::vector<std::string> strings;  // command first
  bool shortened = false;            // true when `limit` cut the bytes read
};

/// Reads the strings of `body` from `source`; with `limit` above 0, at most
/// that many bytes are read (the last string may then be cut).
UserExecStrings readUserExecStrings(const ByteSource& source, const UserExecRecord& body,
                                    std::size_t limit);

/// `text` in double quotes, with '"', '\\' and control or non-ASCII bytes escaped
/// as JSON allows (\" \\ \uXXXX), so the result is valid in JSON and in a listing.
std::string quoted(const std::string& text);

}  // namespace qbxdump
