/*
 * Tests the sequence only through its public accessors. The clocks helper renders each recorded
 * clock as state and TMS, and table cases compare those texts with the path table. Other cases
 * check how tmsBits packs, restart, resetTo, the bit order of appendTmsBits, growth past the
 * reserved size, and skipped unknown targets.
 */
#include "converter/device/tap_state_sequence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace converter::device {
namespace {

using converter::bitvector::BitVector;

// "SDS:1 SIS:1 TLR:1": the clocks recorded after entry 0, as state and TMS.
std::string clocks(const TapStateSequence& sequence) {
  std::string text;
  // Starting at 1 leaves out entry 0, whose TMS value carries no clock.
  for (std::size_t i = 1; i < sequence.entryCount(); ++i) {
    if (i > 1) text += " ";
    text += std::string(tapStateShortName(sequence.entry(i).state)) + ":" +
            (sequence.entry(i).tms ? "1" : "0");
  }
  return text;
}

TEST(TapStateSequenceTest, GoToStateClocksTheTablePathEvenWhenAlreadyThere) {
  const struct {
    TapState from;
    TapState to;
    const char* clocks;
  } cases[] = {
      {TLR, TLR, "TLR:1"},
      {RTI, TLR, "SDS:1 SIS:1 TLR:1"},
      {SDS, SDS, "CDR:0 E1D:1 UDR:1 SDS:1"},
      {SIS, UDR, "TLR:1 RTI:0 SDS:1 CDR:0 E1D:1 UDR:1"},
      {RTI, RTI, "RTI:0"},
  };
  for (const auto& c : cases) {
    TapStateSequence sequence(c.from);
    sequence.goToState(c.to);
    EXPECT_EQ(clocks(sequence), c.clocks) << tapStateShortName(c.from) << " to "
                                          << tapStateShortName(c.to);
    // Even when from equals to, the path clocks and must still end on the target.
    EXPECT_EQ(sequence.currentState(), c.to);
  }
}

TEST(TapStateSequenceTest, TmsBitsHoldTheClocksSinceTheLastRestart) {
  TapStateSequence sequence(RTI);
  EXPECT_EQ(sequence.tmsBits().length(), 0u);
  sequence.goToState(PDR);
  const BitVector tms = sequence.tmsBits();
  ASSERT_EQ(tms.length(), 4u);
  // TMS 1, 0, 1, 0 sets bits 0 and 2: 1 + 4 = 5.
  EXPECT_EQ(tms.toHexText(), "5");  // 1, 0, 1, 0 from bit 0
  sequence.restart();
  EXPECT_EQ(sequence.entryCount(), 1u);
  // PDR, the state reached, becomes the new entry 0.
  EXPECT_EQ(sequence.currentState(), PDR);
  EXPECT_EQ(sequence.tmsBits().length(), 0u);
}

TEST(TapStateSequenceTest, RestartOfASingleEntryChangesNothing) {
  TapStateSequence sequence(PIR);
  sequence.restart();
  EXPECT_EQ(sequence.entryCount(), 1u);
  EXPECT_EQ(sequence.currentState(), PIR);
}

TEST(TapStateSequenceTest, ResetToDropsTheClocks) {
  TapStateSequence sequence(RTI);
  sequence.goToState(SIR);
  sequence.resetTo(TLR);
  EXPECT_EQ(sequence.entryCount(), 1u);
  EXPECT_EQ(sequence.currentState(), TLR);
}

TEST(TapStateSequenceTest, AppendTmsBitsFollowsTheStateTableBitZeroFirst) {
  TapStateSequence sequence(TLR);
  // Hex 6 is binary 0110, so from bit 0 the clocks take TMS 0, 1, 1, 0 from TLR.
  sequence.appendTmsBits(BitVector::fromHexText("6"));  // 0, 1, 1, 0
  EXPECT_EQ(clocks(sequence), "RTI:0 SDS:1 SIS:1 CIR:0");
}

TEST(TapStateSequenceTest, GoThroughStatesGrowsPastTheReservedEntries) {
  TapStateSequence sequence(RTI);
  std::vector<TapState> states;
  for (int i = 0; i < 20; ++i) {
    states.push_back(PDR);
    states.push_back(PIR);
  }
  sequence.goThroughStates(states);
  // RTI to PDR is 4 clocks, then 19 times PIR to PDR (6) and PDR to PIR (7) plus one more PDR to PIR.
  EXPECT_EQ(sequence.entryCount(), 1u + 4u + 19u * 6u + 20u * 7u);
  EXPECT_EQ(sequence.currentState(), PIR);
  // 1 + 4 + 114 + 140 = 259 entries, beyond the 64 reserved and past 33, so tmsBits takes its
  // bit-by-bit branch.
  EXPECT_EQ(sequence.tmsBits().length(), sequence.entryCount() - 1);
}

TEST(TapStateSequenceTest, UnknownTargetIsSkipped) {
  TapStateSequence sequence(RTI);
  sequence.goThroughStates({UNK, PDR, UNK});
  // Both UNK targets append nothing, leaving only the four RTI to PDR clocks.
  EXPECT_EQ(clocks(sequence), "SDS:1 CDR:0 E1D:1 PDR:0");
}

}  // namespace
}  // namespace converter::device
