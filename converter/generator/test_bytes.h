#pragma once

// Helpers for tests that compare binary output: literal bytes in, readable
// hex out.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace converter::generator::test_bytes {

/// The given byte values as a string.
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

/// "32 58 42 51 | 02 01 ..." with a bar every four bytes, so words stand out.
inline std::string hex(const std::string& data) {
  std::string out;
  char digits[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out += (i % 4 == 0) ? " | " : " ";
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(data[i]));
    out += digits;
  }
  return out;
}

/// Word `index` of `data`, least significant byte first when `little`.
inline std::uint32_t word(const std::string& data, std::size_t index, bool little = true) {
  std::uint32_t value = 0;
  for (int b = 0; b < 4; ++b) {
    const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(data.at(index * 4 + b)));
    value |= little ? byte << (8 * b) : byte << (8 * (3 - b));
  }
  return value;
}

}  // namespace converter::generator::test_bytes
