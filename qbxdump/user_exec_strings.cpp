#include "qbxdump/user_exec_strings.h"

#include <cstdio>

namespace qbxdump {

UserExecStrings readUserExecStrings(const ByteSource& source, const UserExecRecord& body,
                                    std::size_t limit) {
  UserExecStrings result;
  std::size_t count = body.byteCount;
  if (limit > 0 && count > limit) {
    count = limit;
    result.shortened = true;
  }
  std::string bytes(count, '\0');
  source.read(body.bytesOffset, bytes.data(), count);
  // The list ends with an empty string; a limit may cut the last one short.
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t nul = bytes.find('\0', start);
    if (nul == start) break;
    if (nul == std::string::npos) {
      result.strings.push_back(bytes.substr(start));
      break;
    }
    result.strings.push_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  return result;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace qbxdump
