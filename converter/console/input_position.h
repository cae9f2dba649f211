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

#include <cstdint>
#include <ostream>
#include <string>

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
    if (kind == Kind::kLine) return "line " + std::to_string(line);
    return "byte " + std::to_string(byte) + " (instruction " + std::to_string(instruction) + ")";
  }

  bool operator==(const InputPosition&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const InputPosition& position) {
  return out << position.text();
}

}  // namespace converter::console
