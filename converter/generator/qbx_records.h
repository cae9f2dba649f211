#pragma once

// The generator records. Every generator operation turns what the device hands
// over into one of these and appends it to the current execution block; only
// the writer turns records into QBX output. (The fifth kind, a marker, is its
// name alone: ExecutionBlock::appendMarker and readMarker take the name.) They are plain values
// that travel together between the generator, the block store and the writer,
// so they share one header.
//
// Example:
//   QbxUserExec exec = QbxUserExec::build("run", {"a", "bc"});  // "run\0a\0bc\0\0"
//   QbxRegister trst = QbxRegister::trstSetting(true);          // {4, 0x8, 0x4B}

#include <cstdint>
#include <string>
#include <vector>

#include "converter/bitvector/bit_vector.h"

namespace converter::generator {

using converter::bitvector::BitVector;

/// Controller register numbers and the bits of them this system writes.
namespace registers {
/// Start register: bits 0-2 start the vector in the slot written there.
inline constexpr std::uint16_t kStart = 0;
/// INTCTRL: bits 0-2 select the vector slot for interrupts; bits 9-12 enable
/// the TDI half-full, TDI full, TDO empty and TDO half-empty interrupts.
inline constexpr std::uint16_t kIntCtrl = 2;
/// SETUPR: loopback (0-1), setup reset (2), TRST (3), scan bridge (4), TDO
/// default (6), TDO state-machine mode (10-11), 32-bit interface (15).
inline constexpr std::uint16_t kSetup = 4;
/// Clock divider: the divider 2..128 itself in bits 1-7.
inline constexpr std::uint16_t kClockDivider = 5;

/// What SETUPR holds after reset: loopback mode 3, TDO default value 1. Every
/// masked write to it is built from this value.
inline constexpr std::uint32_t kSetupResetValue = 0x0043;
inline constexpr std::uint32_t kSetupLoopbackBits = 0x0003;
inline constexpr std::uint32_t kSetupResetBit = 1u << 2;
inline constexpr std::uint32_t kSetupTrstBit = 1u << 3;
inline constexpr std::uint32_t kSetupScanBridgeBit = 1u << 4;
inline constexpr std::uint32_t kSetupTdoDefaultBit = 1u << 6;
inline constexpr unsigned kSetupTdoModeShift = 10;
inline constexpr std::uint32_t kSetupTdoModeBits = 0x3u << kSetupTdoModeShift;
inline constexpr std::uint32_t kSetup32BitInterfaceBit = 1u << 15;

inline constexpr std::uint32_t kClockDividerBits = 0x00FE;

inline constexpr std::uint32_t kIntCtrlSlotBits = 0x0007;
inline constexpr std::uint32_t kIntCtrlTdiHalfFullBit = 1u << 9;
inline constexpr std::uint32_t kIntCtrlTdiFullBit = 1u << 10;
inline constexpr std::uint32_t kIntCtrlTdoEmptyBit = 1u << 11;
inline constexpr std::uint32_t kIntCtrlTdoHalfEmptyBit = 1u << 12;
inline constexpr std::uint32_t kIntCtrlInterruptBits = 0x1E00;

inline constexpr std::uint32_t kStartSlotBits = 0x0007;
}  // namespace registers

/// A masked write to one controller register: only bits set in `mask` change.
struct QbxRegister {
  std::uint16_t registerNumber = 0;
  std::uint32_t mask = 0;
  std::uint32_t value = 0;

  /// TRST driven high (`on`) or low, from the assumed reset value of SETUPR.
  static QbxRegister trstSetting(bool on);
  /// The setup reset: SETUPR bit 2.
  static QbxRegister setupReset();

  bool operator==(const QbxRegister&) const = default;
};

/// A header or trailer pattern; `kind` is the HeaderTrailerKind code 1 to 4.
struct QbxBuffer {
  std::uint16_t kind = 0;
  BitVector data;
};

/// One TAP activity described by a macro code, with or without scan data.
struct QbxVector {
  BitVector tdi;
  BitVector tdo;
  BitVector mask;
  std::uint32_t macroCode = 0;
  /// Scan length, run clock count, or 0 for a state move.
  std::uint32_t length = 0;
  bool expectTdo = false;
  bool useMask = false;
  /// Sent whole through slot 0 and kept out of the vector-slot cache.
  bool loadOnTheFly = false;
};

/// A user command: the command and its arguments, each ended by NUL, then one
/// more NUL.
struct QbxUserExec {
  /// Number of arguments when built; NUL-ended non-empty strings when read back.
  std::uint32_t stringCount = 0;
  std::string bytes;

  /// Builds the record of `command` with `arguments`.
  static QbxUserExec build(const std::string& command, const std::vector<std::string>& arguments);
};

}  // namespace converter::generator
