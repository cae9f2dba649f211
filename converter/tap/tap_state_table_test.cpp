#include "converter/tap/tap_state_table.h"

#include <string>

#include <gtest/gtest.h>

namespace converter::tap {
namespace {

// "1,0,1,0": the TMS values of a path, first clock first.
std::string clocks(const TapPath& path) {
  std::string text;
  for (int i = 0; i < path.clocks; ++i) {
    if (i > 0) text += ",";
    text += path.tmsAt(i) ? "1" : "0";
  }
  return text;
}

TapState walk(TapState state, std::uint32_t tms, int count) {
  for (int i = 0; i < count; ++i) state = nextTapState(state, ((tms >> i) & 1U) != 0);
  return state;
}

// Checks every entry against a plain search: try all TMS sequences by length,
// and within a length in the order that prefers 0 at the first clock where two
// differ; the first one that ends in the target is the entry.
TEST(TapStateTableTest, EveryPathIsTheFirstShortestOneByTheTieRule) {
  for (int from = 0; from < kTapStateCount; ++from) {
    for (int to = 0; to < kTapStateCount; ++to) {
      bool found = false;
      for (int length = 1; length <= 8 && !found; ++length) {
        for (std::uint32_t order = 0; order < (1U << length) && !found; ++order) {
          // Enumerating `order` upwards with the first clock as its most
          // significant bit visits sequences with an earlier 0 first.
          std::uint32_t tms = 0;
          for (int i = 0; i < length; ++i) {
            if ((order >> (length - 1 - i)) & 1U) tms |= 1U << i;
          }
          if (walk(static_cast<TapState>(from), tms, length) != to) continue;
          found = true;
          const TapPath path = tapPath(static_cast<TapState>(from), static_cast<TapState>(to));
          EXPECT_EQ(path.clocks, length) << tapStateShortName(from) << " to " << tapStateShortName(to);
          EXPECT_EQ(path.tms, tms) << tapStateShortName(from) << " to " << tapStateShortName(to);
          EXPECT_EQ(path.zero, 0);
        }
      }
      EXPECT_TRUE(found) << tapStateShortName(from) << " to " << tapStateShortName(to);
    }
  }
}

TEST(TapStateTableTest, PathsFromAStateToItself) {
  const struct {
    TapState state;
    const char* tms;
  } cases[] = {
      {TLR, "1"},       {RTI, "0"},       {SDS, "0,1,1,1"},   {CDR, "1,1,1,0"},
      {SDR, "0"},       {E1D, "0,1,0,1"}, {PDR, "0"},         {E2D, "0,1,0,1"},
      {UDR, "1,0,1,1"}, {SIS, "1,0,1,1"}, {CIR, "1,1,1,1,0"}, {SIR, "0"},
      {E1I, "0,1,0,1"}, {PIR, "0"},       {E2I, "0,1,0,1"},   {UIR, "1,1,0,1,1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clocks(tapPath(c.state, c.state)), c.tms) << tapStateShortName(c.state);
  }
}

TEST(TapStateTableTest, SampleRows) {
  const struct {
    TapState from;
    TapState to;
    const char* tms;
  } cases[] = {
      {RTI, PDR, "1,0,1,0"},       {RTI, PIR, "1,1,0,1,0"}, {PDR, PIR, "1,1,1,1,0,1,0"},
      {E1I, RTI, "1,0"},           {E1I, PIR, "0"},         {PIR, RTI, "1,1,0"},
      {SIS, UDR, "1,0,1,0,1,1"},   {TLR, RTI, "0"},         {RTI, TLR, "1,1,1"},
      {RTI, CIR, "1,1,0"},         {TLR, CIR, "0,1,1,0"},   {PDR, E2I, "1,1,1,1,0,1,0,1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clocks(tapPath(c.from, c.to)), c.tms)
        << tapStateShortName(c.from) << " to " << tapStateShortName(c.to);
  }
}

TEST(TapStateTableTest, AnyStateReachesResetByOnesOnly) {
  for (int from = 0; from < kTapStateCount; ++from) {
    const TapPath path = tapPath(static_cast<TapState>(from), TLR);
    EXPECT_LE(path.clocks, 5) << tapStateShortName(from);
    EXPECT_EQ(path.tms, (1U << path.clocks) - 1) << tapStateShortName(from);
  }
}

TEST(TapStateTableTest, StableStatesAndUnknown) {
  for (int state = 0; state < kTapStateCount; ++state) {
    const bool stable = state == TLR || state == RTI || state == PDR || state == PIR;
    EXPECT_EQ(isStableTapState(static_cast<TapState>(state)), stable) << tapStateShortName(state);
  }
  EXPECT_FALSE(isStableTapState(UNK));
  EXPECT_EQ(nextTapState(UNK, true), UNK);
}

}  // namespace
}  // namespace converter::tap
