#pragma once

// MacroCode: decodes a 32-bit QK502 macro code.
//
// Bits 0-6 hold up to seven TMS clocks aligned to the top (count in bits
// 24-26), bit 7 and bit 8 hold an eighth and ninth clock when bits 21 and 22
// say so, bits 9-15 hold up to seven more clocks aligned to the bottom (count
// in bits 27-29). Read in that order the fields give every kind's paths: a
// shift's pre-shift path, a run's entry path (whose last clock is always bit
// 7), and the whole clock list of a state move.
//
// Example:
//   MacroCode m(0xD3020330);
//   m.kind();      // MacroKind::ShiftCapture
//   m.prePath();   // 110  (Run-Test/Idle to Capture-IR)
//   m.postPath();  // 10   (Exit1-IR to Run-Test/Idle)

#include <cstdint>
#include <string>
#include <string_view>

#include "qbx/tms_path.h"

namespace qbx {

/// Bits 16-17 of a macro code.
enum class MacroKind { Run = 0, Shift = 1, ShiftCapture = 2, State = 3 };

/// The register a header/trailer selection belongs to.
enum class ScanRegister { None, Ir, Dr };

class MacroCode {
 public:
  explicit MacroCode(std::uint32_t code) : code_(code) {}

  std::uint32_t code() const { return code_; }
  MacroKind kind() const { return static_cast<MacroKind>((code_ >> 16) & 3); }
  bool isShift() const { return kind() == MacroKind::Shift || kind() == MacroKind::ShiftCapture; }

  /// The clocks before the shift, the run's entry path, or the first part of a
  /// state move, first clock first.
  TmsPath prePath() const;
  /// The clocks after the shift or run (bits 9-15), first clock first.
  TmsPath postPath() const;
  /// prePath() followed by postPath(): every clock of a state move.
  TmsPath tmsPath() const { return prePath().then(postPath()); }

  /// Header/trailer selection code, bits 18-20 (0 to 6 in a valid code).
  int selection() const { return static_cast<int>((code_ >> 18) & 7); }
  /// The register the selection is for; None for selection 0.
  ScanRegister selectionRegister() const;
  bool selectsHeader() const;
  bool selectsTrailer() const;
  /// Bit 30: the controller compares TDO.
  bool compareTdo() const { return (code_ >> 30) & 1; }
  /// Bit 31: the data sits in vector memory rather than being loaded on the fly.
  bool heldInMemory() const { return (code_ >> 31) & 1; }

  /// Empty when the code is well formed; otherwise what is wrong with it.
  std::string problem() const;

  /// "run", "shift", "capture" or "state".
  static std::string_view kindName(MacroKind kind);
  /// "none", "ir-hdr", "ir-trl", "ir-hdr+trl", "dr-hdr", "dr-trl", "dr-hdr+trl"; "invalid" for 7.
  static std::string_view selectionName(int selection);

 private:
  std::uint32_t code_;
};

}  // namespace qbx
