#include "qbxdump/user_exec_strings.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qbxdump {
namespace {

void appendEscaped(std::string& out, unsigned char c) {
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

}  // namespace

bool writeUserExecStrings(std::ostream& out, const ByteSource& source, const UserExecRecord& body,
                          std::size_t limit, std::string_view lead, std::string_view separator) {
  const bool cut = limit > 0 && body.byteCount > limit;
  const std::uint64_t count = cut ? limit : body.byteCount;
  std::array<unsigned char, 4096> chunk;
  std::string text;
  bool in_string = false;
  bool first = true;
  bool done = false;
  for (std::uint64_t at = 0; at < count && !done;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), count - at));
    source.read(body.bytesOffset + at, chunk.data(), n);
    text.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char c = chunk[i];
      if (c == 0) {
        // A NUL ends a string; one at the start of a string ends the list.
        if (!in_string) {
          done = true;
          break;
        }
        text += '"';
        in_string = false;
        continue;
      }
      if (!in_string) {
        text += first ? lead : separator;
        text += '"';
        in_string = true;
        first = false;
      }
      appendEscaped(text, c);
    }
    out << text;
    at += n;
  }
  if (in_string) out << '"';
  return cut;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) appendEscaped(out, c);
  out += '"';
  return out;
}

}  // namespace qbxdump
