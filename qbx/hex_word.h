#pragma once

// hex32: how a 32-bit word of a QBX file is shown in messages and listings.
//
// Example:
//   hex32(0xD3020330);   // "0xD3020330"

#include <cstdint>
#include <cstdio>
#include <string>

namespace qbx {

/// A 32-bit word as "0x" and eight upper-case hex digits.
inline std::string hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace qbx
