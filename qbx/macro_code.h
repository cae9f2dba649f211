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
  TmsPath prePath() const {
    // The pre-shift field is aligned to its top: c clocks sit in bits 7-c to 6.
    const int count = static_cast<int>((code_ >> 24) & 7);
    TmsPath path = TmsPath::of((code_ & 0x7F) >> (7 - count), count);
    if ((code_ & kEighthClockValid) != 0) path.append(((code_ >> 7) & 1) != 0);
    if ((code_ & kNinthClockValid) != 0) path.append(((code_ >> 8) & 1) != 0);
    return path;
  }
  /// The clocks after the shift or run (bits 9-15), first clock first.
  TmsPath postPath() const {
    return TmsPath::of((code_ >> 9) & 0x7F, static_cast<int>((code_ >> 27) & 7));
  }
  /// prePath() followed by postPath(): every clock of a state move.
  TmsPath tmsPath() const { return prePath().then(postPath()); }

  /// Header/trailer selection code, bits 18-20 (0 to 6 in a valid code).
  int selection() const { return static_cast<int>((code_ >> 18) & 7); }
  /// The register the selection is for; None for selection 0.
  ScanRegister selectionRegister() const {
    const int s = selection();
    if (s >= 1 && s <= 3) return ScanRegister::Ir;
    if (s >= 4 && s <= 6) return ScanRegister::Dr;
    return ScanRegister::None;
  }
  bool selectsHeader() const {
    const int s = selection();
    return s == 1 || s == 3 || s == 4 || s == 6;
  }
  bool selectsTrailer() const {
    const int s = selection();
    return s == 2 || s == 3 || s == 5 || s == 6;
  }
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
  // Bits 21 and 22: the pre-shift path has an eighth and a ninth clock.
  static constexpr std::uint32_t kEighthClockValid = 1u << 21;
  static constexpr std::uint32_t kNinthClockValid = 1u << 22;

  std::uint32_t code_;
};

}  // namespace qbx
