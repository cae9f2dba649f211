#pragma once

// TAP controller state codes, in IEEE 1149.1 order, and their names. The SVF
// scanner, the -I and -F options, the device, the generator, the workbench and
// qbxdump all use these numbers, so they are fixed. UNK (99) means unknown or
// not given and is never a table index.
//
// Errors in this layer: none. Every table is total: a code that is no state
// reads as UNK or as an empty name, and lookups by name elsewhere return
// std::optional.

#include <array>
#include <cstdint>
#include <string_view>

namespace converter::tap {

enum TapState : int {
  TLR = 0,  // Test-Logic-Reset
  RTI = 1,  // Run-Test/Idle
  SDS = 2,  // Select-DR-Scan
  CDR = 3,  // Capture-DR
  SDR = 4,  // Shift-DR
  E1D = 5,  // Exit1-DR
  PDR = 6,  // Pause-DR
  E2D = 7,  // Exit2-DR
  UDR = 8,  // Update-DR
  SIS = 9,  // Select-IR-Scan
  CIR = 10, // Capture-IR
  SIR = 11, // Shift-IR
  E1I = 12, // Exit1-IR
  PIR = 13, // Pause-IR
  E2I = 14, // Exit2-IR
  UIR = 15, // Update-IR
  UNK = 99, // unknown or undefined
};

inline constexpr int kTapStateCount = 16;

/// True for the sixteen real states (codes 0 to 15).
constexpr bool isTapState(int code) { return code >= 0 && code < kTapStateCount; }

/// The state a QBX header word names: the code + 1, so that 0 means unknown.
constexpr std::uint32_t headerStateCode(TapState state) {
  return isTapState(state) ? static_cast<std::uint32_t>(state) + 1 : 0;
}

/// The state of a QBX header word; UNK for 0 and for anything beyond the states.
constexpr TapState stateOfHeaderCode(std::uint32_t code) {
  return code >= 1 && code <= kTapStateCount ? static_cast<TapState>(code - 1) : UNK;
}

/// SVF names indexed by code (RESET, IDLE, DRSELECT, ...); "" for anything else.
constexpr std::string_view tapStateSvfName(int code) {
  constexpr std::array<std::string_view, kTapStateCount> names = {
      "RESET",    "IDLE",     "DRSELECT", "DRCAPTURE", "DRSHIFT",   "DREXIT1", "DRPAUSE", "DREXIT2",
      "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT",  "IREXIT1",  "IRPAUSE", "IREXIT2", "IRUPDATE"};
  return isTapState(code) ? names[code] : std::string_view();
}

/// Short names indexed by code (TLR, RTI, ...); "UNK" for anything else.
constexpr std::string_view tapStateShortName(int code) {
  constexpr std::array<std::string_view, kTapStateCount> names = {
      "TLR", "RTI", "SDS", "CDR", "SDR", "E1D", "PDR", "E2D",
      "UDR", "SIS", "CIR", "SIR", "E1I", "PIR", "E2I", "UIR"};
  return isTapState(code) ? names[code] : std::string_view("UNK");
}

}  // namespace converter::tap
