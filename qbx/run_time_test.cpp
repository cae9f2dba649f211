/*
 * Checks clockSummary's wording: singular "clock", grouping at the 1,000 boundary, counts above 32
 * bits, each time unit, and zero clocks.
 */
#include "qbx/run_time.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

TEST(RunTimeTest, SaysHowManyClocksAndHowLongTheyTake) {
  EXPECT_EQ("1,234,567 clocks", clockSummary(1234567, std::nullopt));
  EXPECT_EQ("1,234,567 clocks: 0.25 s at 5 MHz", clockSummary(1234567, 5e6));
  EXPECT_EQ("1 clock: 2.00 ms at 500 Hz", clockSummary(1, 500));
  EXPECT_EQ("51 clocks: 51.00 us at 1 MHz", clockSummary(51, 1e6));
  // 4294967297 / 500000 = 8589.934594 s, printed with two decimals as 8589.93 s.
  EXPECT_EQ("4,294,967,297 clocks: 8589.93 s at 500 kHz", clockSummary(4294967297ull, 5e5));
  EXPECT_EQ("0 clocks: 0.00 s at 12.5 kHz", clockSummary(0, 12500));
  EXPECT_EQ("999 clocks", clockSummary(999, std::nullopt));
  EXPECT_EQ("1,000 clocks", clockSummary(1000, std::nullopt));
}

}  // namespace
}  // namespace qbx
