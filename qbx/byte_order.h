#pragma once

// Byte order of a QBX file and the one function that decodes its words.

#include <cstdint>
#include <string_view>

namespace qbx {

/// How the 32-bit words of a file are stored.
enum class ByteOrder { BigEndian, LittleEndian };

/// The 32-bit word stored in the four bytes at `p`.
constexpr std::uint32_t decodeWord(const std::uint8_t* p, ByteOrder order) {
  if (order == ByteOrder::LittleEndian) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
  }
  return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
         std::uint32_t{p[0]} << 24;
}

/// "big-endian" or "little-endian".
constexpr std::string_view byteOrderName(ByteOrder order) {
  return order == ByteOrder::LittleEndian ? "little-endian" : "big-endian";
}

}  // namespace qbx
