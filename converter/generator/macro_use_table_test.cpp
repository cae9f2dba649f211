#include "converter/generator/macro_use_table.h"

#include <gtest/gtest.h>

namespace converter::generator {
namespace {

// Counts each code the given number of times, assigns, and returns the slots
// in the order of `uses`.
std::vector<std::int32_t> assign(std::int32_t slots, const std::vector<std::pair<std::uint32_t, int>>& uses) {
  MacroUseTable table(slots);
  for (const auto& [code, count] : uses) {
    for (int i = 0; i < count; ++i) table.countUse(code);
  }
  table.assignSlots();
  std::vector<std::int32_t> result;
  for (const auto& [code, count] : uses) result.push_back(table.slotOf(code));
  return result;
}

TEST(MacroUseTableTest, CountsUsesPerCodeAndAssignsNothingBeforeAskedTo) {
  MacroUseTable table(16);
  table.countUse(7);
  table.countUse(7);
  table.countUse(3);
  EXPECT_EQ(2u, table.uses().at(7).useCount);
  EXPECT_EQ(1u, table.uses().at(3).useCount);
  EXPECT_EQ(-1, table.slotOf(7));
  EXPECT_EQ(15, table.slotOf(99));  // never counted: the last slot
}

// Codes that share a place among the recently used ones (many codes, in
// turns) are each counted and found on their own; a copy counts on its own.
TEST(MacroUseTableTest, ManyCodesInTurnsAreCountedApart) {
  MacroUseTable table(2);
  for (int round = 0; round < 3; ++round) {
    for (std::uint32_t code = 0; code < 40; ++code) {
      for (std::uint32_t i = 0; i <= code % 3; ++i) table.countUse(code * 0x01010101u);
    }
  }
  MacroUseTable copy(1);
  copy = table;
  copy.countUse(0);
  for (std::uint32_t code = 0; code < 40; ++code) {
    EXPECT_EQ(3 * (code % 3 + 1), table.uses().at(code * 0x01010101u).useCount) << code;
  }
  EXPECT_EQ(4u, copy.uses().at(0).useCount);
  EXPECT_EQ(3u, table.uses().at(0).useCount);
  table.assignSlots();
  for (std::uint32_t code = 0; code < 40; ++code) {
    const std::int32_t slot = table.slotOf(code * 0x01010101u);
    EXPECT_EQ(table.uses().at(code * 0x01010101u).slot, slot) << code;
    EXPECT_TRUE(slot == 0 || slot == 1) << code;
  }
}

TEST(MacroUseTableTest, NoCodesAssignsNothing) {
  MacroUseTable table(4);
  table.assignSlots();
  EXPECT_TRUE(table.uses().empty());
  EXPECT_EQ(3, table.slotOf(1));
}

TEST(MacroUseTableTest, AssignsSlotsByShareOfAllUses) {
  struct Case {
    const char* what;
    std::int32_t slots;
    std::vector<std::pair<std::uint32_t, int>> uses;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      // total 14, quota 7: the first code passes its share alone.
      {"10,1,1,1,1 in 2 slots", 2, {{1, 10}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {0, 1, 1, 1, 1}},
      // quota 1: the second code reaches 2 > 1 and moves the third on.
      {"1,1,1 in 2 slots", 2, {{1, 1}, {2, 1}, {3, 1}}, {0, 0, 1}},
      // Most used first; equal counts in ascending unsigned code order.
      {"ranking", 3, {{0x80000000u, 2}, {5, 1}, {0x7FFFFFFFu, 2}, {9, 6}}, {2, 2, 1, 0}},
      {"one slot", 1, {{1, 5}, {2, 1}, {3, 9}}, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, assign(c.slots, c.uses)) << c.what;
}

// Each code moves the threshold only once, so many rarely used codes would
// walk past the last slot; they share it instead.
TEST(MacroUseTableTest, RarestCodesShareTheLastSlotInsteadOfRunningPastIt) {
  std::vector<std::pair<std::uint32_t, int>> uses;
  for (std::uint32_t code = 100; code < 120; ++code) uses.emplace_back(code, 1);
  // total 20, quota 1: code 100 stays in slot 0, then each code moves one on.
  std::vector<std::int32_t> expected = {0};
  for (std::int32_t s = 0; s < 19; ++s) expected.push_back(std::min(s, 15));
  EXPECT_EQ(expected, assign(16, uses));

  uses.clear();
  for (std::uint32_t code = 0; code < 40; ++code) uses.emplace_back(code, 1);
  for (std::int32_t slot : assign(16, uses)) {
    EXPECT_GE(slot, 0);
    EXPECT_LE(slot, 15);
  }
}

}  // namespace
}  // namespace converter::generator
