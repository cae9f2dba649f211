#pragma once

// TapWalker: follows a TAP controller through TMS clocks with the IEEE 1149.1
// transition function. It tracks the set of states the TAP may be in, so a
// program that starts from an unknown state becomes known as soon as a path
// fixes it (five TMS-high clocks from anywhere end in Test-Logic-Reset).
//
// Example:
//   TapWalker tap(converter::tap::UNK);
//   tap.clockPath("11111");
//   tap.state();  // TLR

#include <bit>
#include <cstdint>
#include <string_view>

#include "converter/tap/tap_state.h"
#include "converter/tap/tap_state_table.h"
#include "qbx/tms_path.h"

namespace qbx {

class TapWalker {
 public:
  /// Starts in `state` (0-15), or in any state when it is UNK (99) or another code.
  explicit TapWalker(int state);

  /// One TCK clock with the given TMS value.
  void clock(bool tms) {
    // A known state follows one transition, without a set to walk: the
    // common case, a few instructions a clock.
    if (known()) {
      possible_ = bitOf(converter::tap::nextTapState(knownState(), tms));
    } else {
      clockAll(tms);
    }
  }
  /// One clock per character of `path` ('1' is TMS high), first character first.
  void clockPath(std::string_view path);
  /// One clock per clock of `path`, first clock first.
  void clockPath(TmsPath path) {
    if (!known()) {
      for (int i = 0; i < path.clocks(); ++i) clockAll(path.at(i));
      return;
    }
    converter::tap::TapState s = knownState();
    for (int i = 0; i < path.clocks(); ++i) s = converter::tap::nextTapState(s, path.at(i));
    possible_ = bitOf(s);
  }
  /// The TAP is put into `state` without clocks (TRST).
  void resetTo(int state);
  /// The TAP is in one of `states` (bit n = state n): where an earlier walk
  /// of the same clocks from the same states ended.
  void assume(std::uint16_t states) { possible_ = states; }
  /// Keeps only the states whose bits are set in `states` (bit n = state n).
  void restrictTo(std::uint16_t states);

  /// The one state the TAP can be in, or UNK (99) while more than one is possible.
  int state() const {
    // One bit set: the state is known.
    return possible_ != 0 && (possible_ & (possible_ - 1)) == 0 ? std::countr_zero(possible_) : converter::tap::UNK;
  }
  /// Bit n set when state n is possible.
  std::uint16_t possible() const { return possible_; }
  bool canBe(int state) const { return state >= 0 && state < 16 && ((possible_ >> state) & 1); }

 private:
  bool known() const { return possible_ != 0 && (possible_ & (possible_ - 1)) == 0; }
  converter::tap::TapState knownState() const {
    return static_cast<converter::tap::TapState>(std::countr_zero(possible_));
  }
  static std::uint16_t bitOf(converter::tap::TapState s) {
    return static_cast<std::uint16_t>(1u << s);
  }
  // One clock from every possible state.
  void clockAll(bool tms);

  std::uint16_t possible_;
};

}  // namespace qbx
