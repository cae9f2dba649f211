#include "qbxdump/user_exec_strings.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace qbxdump {
namespace {

void appendByteEscape(std::string& out, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04X", code);
  out += escape;
}

// Bytes a well-formed UTF-8 sequence starting with `lead` has in all, or 0
// when `lead` cannot start one.
int sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `next` may follow `lead` as the second byte: this rules out overlong
// forms, UTF-16 surrogates and code points above U+10FFFF.
bool secondByteFits(unsigned char lead, unsigned char next) {
  if (lead == 0xE0) return next >= 0xA0 && next <= 0xBF;
  if (lead == 0xED) return next >= 0x80 && next <= 0x9F;
  if (lead == 0xF0) return next >= 0x90 && next <= 0xBF;
  if (lead == 0xF4) return next >= 0x80 && next <= 0x8F;
  return next >= 0x80 && next <= 0xBF;
}

}  // namespace

void TextEscaper::add(std::string& out, unsigned char c) {
  if (!pending_.empty()) {
    const bool fits = pending_.size() == 1 ? secondByteFits(pending_[0], c) : (c & 0xC0) == 0x80;
    if (fits) {
      pending_ += static_cast<char>(c);
      if (static_cast<int>(pending_.size()) == sequenceLength(pending_[0])) emitSequence(out);
      return;
    }
    // A sequence cut short: its bytes are not text.
    flush(out);
  }
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c < 0x20 || c == 0x7F) {
    appendByteEscape(out, c);
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (sequenceLength(c) == 0) {
    appendByteEscape(out, c);
  } else {
    pending_ += static_cast<char>(c);
  }
}

void TextEscaper::flush(std::string& out) {
  for (unsigned char b : pending_) appendByteEscape(out, b);
  pending_.clear();
}

void TextEscaper::emitSequence(std::string& out) {
  // C1 control characters (U+0080 to U+009F) are escaped like the C0 ones: a
  // terminal would act on them.
  const auto lead = static_cast<unsigned char>(pending_[0]);
  const auto second = static_cast<unsigned char>(pending_[1]);
  if (lead == 0xC2 && second < 0xA0) {
    appendByteEscape(out, second);
  } else {
    out += pending_;
  }
  pending_.clear();
}

bool writeUserExecStrings(std::ostream& out, const ByteSource& source, const UserExecRecord& body,
                          std::size_t limit, std::string_view lead, std::string_view separator) {
  const bool cut = limit > 0 && body.byteCount > limit;
  const std::uint64_t count = cut ? limit : body.byteCount;
  std::array<unsigned char, 4096> chunk;
  std::string text;
  TextEscaper escaper;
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
        escaper.flush(text);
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
      escaper.add(text, c);
    }
    out << text;
    at += n;
  }
  if (in_string) {
    text.clear();
    escaper.flush(text);
    out << text << '"';
  }
  return cut;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  TextEscaper escaper;
  for (unsigned char c : text) escaper.add(out, c);
  escaper.flush(out);
  out += '"';
  return out;
}

}  // namespace qbxdump
