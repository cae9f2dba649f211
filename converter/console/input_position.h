#pragma once

// InputPosition: where in the input file a report applies. SVF is text, so a
// report names its line; XSVF is binary, so it names the byte at which an
// instruction starts (counted from 0, as a hex dump shows it) and the
// instruction's number (counted from 1, as XSVF players count them).
//
// Example:
//   InputPosition::atLine(12).text();              // "line 12"
//   InputPosition::atInstruction(40, 7).text();    // "byte 40 (instruction 7)"
//   err << message << " at " << position;          // every report says where
//   InputPosition::parse("line 12");               // atLine(12), for readers of reports

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace converter::console {

struct InputPosition {
  enum class Kind { kLine, kInstruction };

  Kind kind = Kind::kLine;
  /// The line of SVF text; 0 outside the reading of a file.
  std::uint64_t line = 0;
  /// The byte offset and the number of an XSVF instruction.
  std::uint64_t byte = 0;
  std::uint64_t instruction = 0;

  static InputPosition atLine(std::uint64_t line) { return {Kind::kLine, line, 0, 0}; }
  static InputPosition atInstruction(std::uint64_t byte, std::uint64_t instruction) {
    return {Kind::kInstruction, 0, byte, instruction};
  }

  /// "line N" or "byte B (instruction N)", the words that follow " at " in a report.
  std::string text() const {
    if (kind == Kind::kLine) return std::string(kLineWord) + std::to_string(line);
    return std::string(kByteWord) + std::to_string(byte) + std::string(kInstructionWord) +
           std::to_string(instruction) + kInstructionEnd;
  }

  /// The place `text` names when it is written as text() writes places, for a
  /// program that reads the converter's reports; nothing for other text.
  static std::optional<InputPosition> parse(std::string_view text) {
    const auto take = [&text](std::string_view words) {
      if (!text.starts_with(words)) return false;
      text.remove_prefix(words.size());
      return true;
    };
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (take(kLineWord)) {
      if (!takeNumber(text, first) || !text.empty()) return std::nullopt;
      return atLine(first);
    }
    if (take(kByteWord) && takeNumber(text, first) && take(kInstructionWord) && takeNumber(text, second) &&
        take(std::string_view(&kInstructionEnd, 1)) && text.empty()) {
      return atInstruction(first, second);
    }
    return std::nullopt;
  }

  bool operator==(const InputPosition&) const = default;

 private:
  static constexpr std::string_view kLineWord = "line ";
  static constexpr std::string_view kByteWord = "byte ";
  static constexpr std::string_view kInstructionWord = " (instruction ";
  static constexpr char kInstructionEnd = ')';

  // The decimal number at the start of `text`, taken off it; false when
  // there is none or it does not fit.
  static bool takeNumber(std::string_view& text, std::uint64_t& value) {
    std::size_t digits = 0;
    value = 0;
    for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
      const auto digit = static_cast<std::uint64_t>(text[digits] - '0');
      if (value > (UINT64_MAX - digit) / 10) return false;
      value = value * 10 + digit;
    }
    text.remove_prefix(digits);
    return digits > 0;
  }
};

inline std::ostream& operator<<(std::ostream& out, const InputPosition& position) {
  return out << position.text();
}

}  // namespace converter::console
