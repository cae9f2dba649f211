#pragma once

// TapStateSequence: records the TMS clocks a device still has to pack into a
// macro, and the TAP state each clock reaches.
//
// Example:
//   TapStateSequence sequence(RTI);
//   sequence.goToState(PDR);                 // four clocks: 1, 0, 1, 0
//   BitVector tms = sequence.tmsBits();      // length 4, bit 0 = first clock
//   sequence.restart();                      // now at PDR, no clocks
//
// Entry 0 is the state the sequence starts from; each further entry is one
// clock: the TMS value and the state it reached. The array never becomes
// empty, so the last entry is always the current TAP state.

#include <cstddef>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/tap/tap_state.h"

namespace converter::device {

using converter::tap::TapState;
using enum converter::tap::TapState;

class TapStateSequence {
 public:
  /// One clock of the sequence (entry 0: the start, its TMS bit unused).
  struct Entry {
    TapState state;
    bool tms;
  };

  /// A sequence standing at `start`, with no clocks.
  explicit TapStateSequence(TapState start);
  ~TapStateSequence();

  /// Appends one clock with `tms`: the state table's successor of the current state.
  void appendTms(bool tms);
  /// Appends the path-table entry from the current state to `target`, which
  /// clocks at least once even when the TAP is there already. A target that is
  /// not a code 0 to 15 (UNK) appends nothing.
  void goToState(TapState target);

  /// The state of the last entry.
  TapState currentState() const { return entries_.back().state; }
  /// Number of entries: one more than the clocks recorded since the start.
  std::size_t entryCount() const { return entries_.size(); }
  /// Entry `i`, for i below entryCount().
  const Entry& entry(std::size_t i) const { return entries_[i]; }
  /// The TMS values of the recorded clocks, first clock in bit 0, fill 0.
  converter::bitvector::BitVector tmsBits() const;
  /// Starts again from the current state, with no clocks.
  void restart();
  /// Starts again from `state`, with no clocks.
  void resetTo(TapState state) {
    entries_.resize(1);
    entries_.front() = {state, false};
  }
  /// appendTms for each bit of `bits`, bit 0 first.
  void appendTmsBits(const converter::bitvector::BitVector& bits);
  /// goToState for each listed state in turn.
  void goThroughStates(const std::vector<TapState>& states);

 private:
  // Paths are at most 8 clocks; only a long STATE list needs more room.
  static constexpr std::size_t kReservedEntries = 64;

  std::vector<Entry> entries_;
};

}  // namespace converter::device
