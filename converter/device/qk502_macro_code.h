#pragma once

// The fields of the 32-bit QK502 macro code, bit 0 the least significant:
// the TMS paths of one TAP action, its kind, the header/trailer selection and
// the scan flags. The device builds the codes; the generator writes them into
// macro records unchanged, as opaque keys, so only the device knows these.

#include <cstdint>

namespace converter::device::macro_code {

inline constexpr std::uint32_t kPrePathBits = 0x0000007F;   // bits 0-6
inline constexpr std::uint32_t kRunPathBits = 0x000000FF;   // bits 0-7, run entry
inline constexpr std::uint32_t kClock8Bit = 1U << 7;        // eighth clock of a state move
inline constexpr std::uint32_t kClock9Bit = 1U << 8;        // ninth clock of a state move
inline constexpr std::uint32_t kPostPathBits = 0x0000FE00;  // bits 9-15
inline constexpr int kPostPathShift = 9;
inline constexpr int kKindShift = 16;                        // bits 16-17
inline constexpr std::uint32_t kSelectionBits = 0x001C0000;  // bits 18-20
inline constexpr int kSelectionShift = 18;
inline constexpr std::uint32_t kClock8Valid = 1U << 21;
inline constexpr std::uint32_t kClock9Valid = 1U << 22;
inline constexpr std::uint32_t kPreCountBits = 0x07000000;  // bits 24-26
inline constexpr int kPreCountShift = 24;
inline constexpr std::uint32_t kPostCountBits = 0x38000000;  // bits 27-29
inline constexpr int kPostCountShift = 27;
inline constexpr std::uint32_t kCompareBit = 1U << 30;     // compare TDO
inline constexpr std::uint32_t kPreloadedBit = 1U << 31;   // data held in vector memory

}  // namespace converter::device::macro_code
