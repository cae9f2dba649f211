#include "converter/config/qk502_warnings.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/config/qk502_keys.h"

namespace converter::config {
namespace {

// "line: message" for each warning about `text` loaded as a QK502 configuration.
std::vector<std::string> warningsAbout(const std::string& text) {
  std::istringstream in(text);
  const QK502Configuration configuration(in, "test.cfg");
  std::vector<std::string> lines;
  for (const ConfigurationWarning& w : qk502Warnings(configuration)) {
    lines.push_back(std::to_string(w.line) + ": " + w.message);
  }
  return lines;
}

TEST(QK502WarningsTest, NameWhatCannotBeMeantAndNothingElse) {
  const struct {
    const char* text;
    std::vector<std::string> warnings;
  } cases[] = {
      // The defaults, a valid file and the keys read elsewhere are no warnings.
      {"DeviceType = QK502\n", {}},
      {"DeviceType = QK502\nTrstMode = high\nTestLoopbackMode = safe\nUse32BitInterface = TRUE\n"
       "ClockDivider = 128\nTDOSMControlMode = DEFAULT2\nClockFrequency = 10E6\nMaximumVectors = 8\n",
       {}},
      {"MaximumMacros = many\nClockFrequency = fast\nDeviceType = qk502\n", {}},
      // Unknown keys, with the known key meant when it is near.
      {"ClockDivder = 4\n", {"1: Unknown setting 'ClockDivder' (did you mean 'ClockDivider'?)"}},
      {"clockdivider = 4\n", {"1: Unknown setting 'clockdivider' (did you mean 'ClockDivider'?)"}},
      {"Devicetype = QK502\n", {"1: Unknown setting 'Devicetype' (did you mean 'DeviceType'?)"}},
      // Near both TrstMode and TRSTMode: the first in the table's order.
      {"trstmode = Low\n", {"1: Unknown setting 'trstmode' (did you mean 'TrstMode'?)"}},
      {"MaximumVectorz = 2\n", {"1: Unknown setting 'MaximumVectorz' (did you mean 'MaximumVectors'?)"}},
      {"MaxVectors = 2\n", {"1: Unknown setting 'MaxVectors'"}},
      {"Foo = 1\n", {"1: Unknown setting 'Foo'"}},
      {"TRSTMode = High\n", {"1: TRSTMode has no effect (the setting is TrstMode)"}},
      // Values a setting cannot take.
      {"VectorInterruptEnable = yes\n", {"1: Invalid value 'yes' for VectorInterruptEnable (true or false)"}},
      {"EmulateUnmaskedCompare = 1\n", {"1: Invalid value '1' for EmulateUnmaskedCompare (true or false)"}},
      {"TestLoopbackMode = Nromal\n",
       {"1: Invalid value 'Nromal' for TestLoopbackMode (Normal, TDOtoTDI, TMStoTDI or Safe)"}},
      {"TDOSMControlMode = Default3\n",
       {"1: Invalid value 'Default3' for TDOSMControlMode (Hold, Default1, Default2 or Tristate)"}},
      {"TDODefaultValue = Hi\n", {"1: Invalid value 'Hi' for TDODefaultValue (High or Low)"}},
      {"TrstMode = \"High       \"\n", {"1: Invalid value 'High       ' for TrstMode (High or Low)"}},
      // A word of 20 characters or more never matches, even padded.
      {"TrstMode = \"High                \"\n",
       {"1: Invalid value 'High                ' for TrstMode (High or Low)"}},
      {"ClockDivider = 3\n", {"1: Invalid value '3' for ClockDivider (2, 4, 8, 16, 32, 64 or 128)"}},
      {"ClockDivider = 1\n", {"1: Invalid value '1' for ClockDivider (2, 4, 8, 16, 32, 64 or 128)"}},
      {"ClockDivider = -2\n", {"1: Invalid value '-2' for ClockDivider (2, 4, 8, 16, 32, 64 or 128)"}},
      // Not a number: the device's error, not a warning.
      {"ClockDivider = two\n", {}},
      // The line of the entry in effect, in the order of the lines.
      {"Foo = 1\nClockDivider = 3\nBar = 2\nFoo = 3\nClockDivider = 4\n",
       {"3: Unknown setting 'Bar'", "4: Unknown setting 'Foo'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.warnings, warningsAbout(c.text));
  }
}

TEST(QK502WarningsTest, EditDistanceCountsInsertionsDeletionsAndReplacements) {
  EXPECT_EQ(0u, editDistance("ClockDivider", "ClockDivider"));
  EXPECT_EQ(1u, editDistance("ClockDivder", "ClockDivider"));
  EXPECT_EQ(1u, editDistance("ClockDividers", "ClockDivider"));
  EXPECT_EQ(2u, editDistance("clockdivider", "ClockDivider"));
  EXPECT_EQ(3u, editDistance("", "abc"));
  EXPECT_EQ(3u, editDistance("kitten", "sitting"));
}

// The table is the one list of keys: the defaults come from it, in its order.
TEST(QK502KeysTest, DefaultsAndWordsComeFromTheTable) {
  std::istringstream in("");
  const QK502Configuration configuration(in, "empty.cfg");
  std::size_t defaults = 0;
  for (const QK502KeyInfo& key : qk502Keys()) {
    if (key.defaultValue.empty()) continue;
    ++defaults;
    EXPECT_EQ(key.defaultValue, configuration.value(std::string(key.name)));
  }
  EXPECT_EQ(18u, defaults);
  EXPECT_EQ(3u, settingWordCode(QK502Key::kTestLoopbackMode, "SAFE"));
  EXPECT_EQ(2u, settingWordCode(QK502Key::kTDOSMControlMode, std::string("default2\0x", 10)));
  EXPECT_EQ(std::nullopt, settingWordCode(QK502Key::kTrstMode, "Normal"));
  EXPECT_TRUE(allowedNumber(QK502Key::kClockDivider, 64));
  EXPECT_FALSE(allowedNumber(QK502Key::kClockDivider, 6));
}

}  // namespace
}  // namespace converter::config
