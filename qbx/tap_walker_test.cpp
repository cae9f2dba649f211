/*
 * Tests TapWalker on known paths from single states, on an unknown start that narrows to
 * Test-Logic-Reset after five TMS-high clocks, and on restrictTo and resetTo.
 */
#include "qbx/tap_walker.h"

#include <gtest/gtest.h>

#include "converter/tap/tap_state.h"

namespace qbx {
namespace {

namespace state = converter::tap;

TEST(TapWalkerTest, FollowsTheTransitionTable) {
  struct Walk {
    int from;
    const char* path;
    int to;
  };
  // Each walk pairs a start state and a TMS path with the state it must end in. Several paths come
  // back to their start, such as Shift-DR going round through Update-DR.
  const Walk walks[] = {
      {state::RTI, "1010", state::PDR},         {state::RTI, "11010", state::PIR},
      {state::PDR, "1111010", state::PIR},      {state::SIS, "101011", state::UDR},
      {state::SDS, "0111", state::SDS},         {state::E1D, "0101", state::E1D},
      {state::CIR, "11110", state::CIR},        {state::UIR, "11011", state::UIR},
      {state::E2D, "0", state::SDR},            {state::E2I, "1", state::UIR},
  };
  for (const Walk& w : walks) {
    TapWalker tap(w.from);
    tap.clockPath(w.path);
    // The stream message names the start state and path, so a failing walk can be told apart from
    // the others.
    EXPECT_EQ(w.to, tap.state()) << state::tapStateShortName(w.from) << " " << w.path;
  }
}

TEST(TapWalkerTest, FiveTmsHighClocksFixAnUnknownState) {
  TapWalker tap(state::UNK);
  EXPECT_EQ(state::UNK, tap.state());
  tap.clockPath("1111");
  EXPECT_EQ(state::UNK, tap.state());  // from Shift-DR, four clocks reach only Select-IR-Scan
  tap.clock(true);
  EXPECT_EQ(state::TLR, tap.state());
}

TEST(TapWalkerTest, NarrowsTheSetOfPossibleStates) {
  TapWalker tap(state::UNK);
  // From any state, "110" can end in Capture-IR or in Capture-DR among others. Restricting to
  // Capture-IR then leaves exactly one state.
  tap.clockPath("110");
  EXPECT_TRUE(tap.canBe(state::CIR));
  EXPECT_TRUE(tap.canBe(state::CDR));
  tap.restrictTo(1u << state::CIR);
  EXPECT_EQ(state::CIR, tap.state());
  tap.resetTo(state::TLR);
  EXPECT_EQ(state::TLR, tap.state());
}

}  // namespace
}  // namespace qbx
