#pragma once

// OutputBuffer: text for an output stream, gathered in one buffer and handed
// over in large pieces. A trace of millions of lines written field by field
// through std::ostream spends most of its time in the stream's per-call
// bookkeeping; appending to a string and writing 64 KiB at a time does not.
//
// Example:
//   OutputBuffer out(std::cout);
//   out << "RUN clocks=" << 500u << '\n';
//   out.flush();   // also done by the destructor

#include <charconv>
#include <concepts>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "qbx/tms_path.h"

namespace qbxdump {

class OutputBuffer {
 public:
  /// Text goes to the stream in pieces of about this size.
  static constexpr std::size_t kFlushBytes = 64 * 1024;

  explicit OutputBuffer(std::ostream& out) : out_(out) { text_.reserve(kFlushBytes + 1024); }
  ~OutputBuffer() { flush(); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  OutputBuffer& operator<<(std::string_view text) {
    text_.append(text);
    return spill();
  }
  OutputBuffer& operator<<(const char* text) { return *this << std::string_view(text); }
  OutputBuffer& operator<<(const std::string& text) { return *this << std::string_view(text); }
  OutputBuffer& operator<<(char c) {
    text_ += c;
    return spill();
  }
  /// A flag as a stream writes one: 1 or 0.
  OutputBuffer& operator<<(bool value) { return *this << (value ? '1' : '0'); }
  /// A whole number in decimal.
  template <std::integral T>
  OutputBuffer& operator<<(T value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  /// A TMS path as '0' and '1', first clock first.
  OutputBuffer& operator<<(const qbx::TmsPath& path) {
    for (int i = 0; i < path.clocks(); ++i) text_ += path.at(i) ? '1' : '0';
    return spill();
  }

  /// Hands everything gathered to the stream.
  void flush() {
    if (text_.empty()) return;
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  OutputBuffer& spill() {
    if (text_.size() >= kFlushBytes) flush();
    return *this;
  }

  std::ostream& out_;
  std::string text_;
};

}  // namespace qbxdump
