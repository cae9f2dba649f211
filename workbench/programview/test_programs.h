#pragma once

// Test helper: writes programs of any number of rows without the converter,
// word by word, little-endian. Each row is a state move (TMS 11111, so the TAP
// ends in Test-Logic-Reset from wherever it was) set up by a vector record in
// slot 0 and started by a start-register write: two records a row.

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>

namespace workbench::programview::testing {

/// Writes the program of `rows` state moves to `path`; false when it could not.
inline bool WriteStateMoves(const std::string& path, std::uint32_t rows) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto words = [&out](std::initializer_list<std::uint32_t> list) {
    for (std::uint32_t w : list) {
      const char bytes[4] = {static_cast<char>(w), static_cast<char>(w >> 8),
                             static_cast<char>(w >> 16), static_cast<char>(w >> 24)};
      out.write(bytes, 4);
    }
  };
  // Magic, version, longest vector and buffer, 1 macro, `rows` vector, no
  // buffer and `rows` register records, both states unknown; reserved words.
  words({0x51425832, 0x00000102, 0, 0, 1, rows, 0, rows, 0});
  for (int i = 9; i < 24; ++i) words({0});
  // Macro slot 0: the state move 11111.
  words({0xFFFF0002, 20, 0, 1, 0x0503007C});
  for (std::uint32_t i = 0; i < rows; ++i) {
    words({0xFFFF0003, 32, i, 0x00000100, 0, 0, 0, 0});
    words({0xFFFF0004, 24, i, 0, 0x7, 1});
  }
  return static_cast<bool>(out.flush());
}

}  // namespace workbench::programview::testing
