/*
 * Records the TMS clocks taken from a starting TAP state, keeping entry 0 as that start. appendTms
 * steps the state table one clock at a time, and goToState appends whole table paths. tmsBits
 * packs the recorded TMS values, and restart or resetTo drop the clocks.
 */
#include "converter/device/tap_state_sequence.h"

#include <cstdint>

#include "converter/tap/tap_state_table.h"

namespace converter::device {

using converter::bitvector::BitVector;

TapStateSequence::TapStateSequence(TapState start) {
  entries_.reserve(kReservedEntries);
  entries_.push_back({start, false});
}

TapStateSequence::~TapStateSequence() = default;

void TapStateSequence::appendTms(bool tms) {
  entries_.push_back({nextTapState(currentState(), tms), tms});
}

void TapStateSequence::goToState(TapState target) {
  // An unknown state is no place to move to or from; the move is skipped.
  if (!isTapState(target) || !isTapState(currentState())) return;
  const converter::tap::TapPath path = tapPath(currentState(), target);
  // Each state is recomputed with nextTapState from the path's TMS bits, so RTI to PDR records
  // SDS, CDR, E1D and PDR.
  TapState state = currentState();
  for (int clock = 0; clock < path.clocks; ++clock) {
    const bool tms = path.tmsAt(clock);
    state = nextTapState(state, tms);
    entries_.push_back({state, tms});
  }
}

BitVector TapStateSequence::tmsBits() const {
  BitVector bits(static_cast<std::uint32_t>(entries_.size() - 1), false);
  // Entry 0 plus up to 32 clocks fits one word: RTI to PDR gives TMS 1, 0, 1, 0, which sets bits 0
  // and 2 and makes the word 5.
  if (entries_.size() <= 33) {
    // A path of up to 32 clocks is one word.
    std::uint32_t word = 0;
    for (std::size_t i = 1; i < entries_.size(); ++i) word |= static_cast<std::uint32_t>(entries_[i].tms) << (i - 1);
    if (entries_.size() > 1) bits.setWord(0, word);
    return bits;
  }
  // Longer sequences set each 1 bit singly; 0 bits keep the false fill.
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i].tms) bits.setBit(static_cast<std::uint32_t>(i - 1), true);
  }
  return bits;
}

void TapStateSequence::restart() {
  // Copying the last entry to the front keeps the current state; a single entry already is it.
  if (entries_.size() >= 2) entries_.front() = entries_.back();
  entries_.resize(1);
}

void TapStateSequence::appendTmsBits(const BitVector& bits) {
  for (std::uint32_t i = 0; i < bits.length(); ++i) appendTms(bits.bit(i));
}

void TapStateSequence::goThroughStates(const std::vector<TapState>& states) {
  for (TapState state : states) goToState(state);
}

}  // namespace converter::device
