#include "converter/config/qk502_settings.h"

#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "converter/config/tap_configuration.h"

namespace converter::config {
namespace {

// "G: message" or "D: message" for the first setting that stops a run, "" for none.
std::string firstProblemOf(const TapConfiguration& configuration) {
  const std::optional<SettingProblem> problem = QK502Settings::read(configuration).firstProblem();
  if (!problem) return "";
  return (problem->owner == SettingOwner::kGenerator ? "G: " : "D: ") + std::string(problem->message);
}

std::string firstProblemOfQK502(const std::string& text) {
  std::istringstream in("DeviceType = QK502\n" + text);
  return firstProblemOf(QK502Configuration(in, "test.cfg"));
}

// Checked once for the generator and the device: the generator's capacities
// first, then the device's clock, the first failure in that order reported
// with its owner's message.
TEST(QK502SettingsTest, FirstProblemFollowsTheCheckOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"MaximumVectors = four\n", "G: MaximumVectors missing or invlaid in configuration"},
      {"MaximumVectors = 9\n", "G: MaximumVectors must be at most 8 in configuration"},
      {"MaximumVectors = 100000000\nVectorSlotBitWidth = 0\n", "G: MaximumVectors must be at most 8 in configuration"},
      // MaximumVectors below 1 only means a cache without entries.
      {"MaximumVectors = -3\n", ""},
      {"MaximumVectors = 0\nMaximumMacros = 1\nVectorSlotBitWidth = 1\n", ""},
      {"MaximumVectors = 8\n", ""},
      {"VectorSlotBitWidth = wide\n", "G: VectorSlotBitWidth missing or invalid in configuration"},
      {"VectorSlotBitWidth = 0\n", "G: VectorSlotBitWidth must be at least 1 in configuration"},
      {"VectorSlotBitWidth = -3584\n", "G: VectorSlotBitWidth must be at least 1 in configuration"},
      {"MaximumMacros = many\n", "G: MaximumMacros missing or invalid in configuration"},
      {"MaximumMacros = 0\n", "G: MaximumMacros must be at least 1 in configuration"},
      {"MaximumMacros = -1\n", "G: MaximumMacros must be at least 1 in configuration"},
      {"MaximumVectors = four\nVectorSlotBitWidth = 0\nMaximumMacros = 0\n",
       "G: MaximumVectors missing or invlaid in configuration"},
      {"VectorSlotBitWidth = 0\nMaximumMacros = many\n", "G: VectorSlotBitWidth must be at least 1 in configuration"},
      {"ClockFrequency = fast\n", "D: ClockFrequency missing or invalid in configuration"},
      {"ClockFrequency = 1.0E+6Hz\nClockDivider = x\n", "D: ClockFrequency missing or invalid in configuration"},
      {"ClockDivider = 2.5\n", "D: ClockDivider missing or invalid in configuration"},
      // Run times become clocks through the frequency, so it must be a real one.
      {"ClockFrequency = 0\n", "D: ClockFrequency must be a positive number in configuration"},
      {"ClockFrequency = -1E6\nClockDivider = x\n", "D: ClockFrequency must be a positive number in configuration"},
      {"ClockFrequency = inf\n", "D: ClockFrequency must be a positive number in configuration"},
      {"ClockFrequency = nan\n", "D: ClockFrequency must be a positive number in configuration"},
      // A divider the register cannot take is a warning, not a stop.
      {"ClockDivider = 0\nClockFrequency = 1\n", ""},
      {"ClockDivider = 3\n", ""},
      {"ClockFrequency = 0\nMaximumVectors = 9\n", "G: MaximumVectors must be at most 8 in configuration"},
  };
  for (const auto& [text, problem] : cases) {
    EXPECT_EQ(problem, firstProblemOfQK502(text)) << text;
  }
}

// Without the QK502 defaults every one of them can be missing.
TEST(QK502SettingsTest, FirstProblemNamesAMissingSetting) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "G: MaximumVectors missing or invlaid in configuration"},
      {"MaximumVectors = 4\n", "G: VectorSlotBitWidth missing or invalid in configuration"},
      {"MaximumVectors = 4\nVectorSlotBitWidth = 1\n", "G: MaximumMacros missing or invalid in configuration"},
      {"MaximumVectors = 4\nVectorSlotBitWidth = 1\nMaximumMacros = 1\n",
       "D: ClockFrequency missing or invalid in configuration"},
      {"MaximumVectors = 4\nVectorSlotBitWidth = 1\nMaximumMacros = 1\nClockFrequency = 1E6\n",
       "D: ClockDivider missing or invalid in configuration"},
      {"MaximumVectors = 4\nVectorSlotBitWidth = 1\nMaximumMacros = 1\nClockFrequency = 1E6\nClockDivider = 2\n", ""},
  };
  for (const auto& [text, problem] : cases) {
    std::istringstream in(text);
    EXPECT_EQ(problem, firstProblemOf(TapConfiguration(in, "plain.cfg"))) << text;
  }
}

}  // namespace
}  // namespace converter::config
