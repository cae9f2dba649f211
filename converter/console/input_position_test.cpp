#include "converter/console/input_position.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace converter::console {
namespace {

// A program that reads the converter's reports gets back every place the
// converter writes, and nothing from text that only looks like one.
TEST(InputPositionTest, ParsesThePlacesItWritesAndNothingElse) {
  for (const InputPosition& place :
       {InputPosition::atLine(0), InputPosition::atLine(41), InputPosition::atLine(UINT64_MAX),
        InputPosition::atInstruction(0, 1), InputPosition::atInstruction(40, 7)}) {
    EXPECT_EQ(std::optional<InputPosition>(place), InputPosition::parse(place.text())) << place.text();
  }
  for (const char* text : {"", "line", "line ", "line 5 ", "line x", "Line 5", "line 18446744073709551616",
                           "byte 3", "byte 3 (instruction", "byte 3 (instruction 2", "byte 3 (instruction 2))",
                           "byte 3 (instruction x)", "byte  3 (instruction 2)"}) {
    EXPECT_EQ(std::nullopt, InputPosition::parse(text)) << text;
  }
}

}  // namespace
}  // namespace converter::console
