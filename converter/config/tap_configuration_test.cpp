/*
 * Tests the loader and the typed lookups of TapConfiguration, then the QK502 defaults layered on
 * top of it and the statuses kept by QK502Settings. Most tests build a configuration from text
 * through an istringstream, so no file is touched; only two tests use a real path: one that does
 * not exist and the demo file. The helpers load and loadError read text into a configuration, and
 * withValue puts one quoted value under key "V". Case tables pair each input with the stored
 * entries or lookup result expected, and SCOPED_TRACE names the failing row.
 */
#include "converter/config/qk502_settings.h"
#include "converter/config/tap_configuration.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace converter::config {
namespace {

using Entries = std::map<std::string, std::string>;

// Returned as a prvalue, so C++17 guaranteed elision builds the result in place and needs no copy
// constructor, which TapConfiguration keeps protected.
TapConfiguration load(const std::string& text) {
  std::istringstream in(text);
  return TapConfiguration(in, "t.cfg");
}

// Loads `text` and returns the exception it throws, if any.
std::optional<TapConfigurationException> loadError(const std::string& text) {
  // The configuration is destroyed inside the try; only a copy of the exception leaves, and a load
  // that succeeds yields nullopt.
  try {
    std::istringstream in(text);
    TapConfiguration config(in, "t.cfg");
  } catch (const TapConfigurationException& e) {
    return e;
  }
  return std::nullopt;
}

struct LineCase {
  const char* line;   // without its line end
  Entries expected;   // what the line stores; empty when it is dropped
};

// The scanner works on the line after the ";" cut. For example, in "Key = \"x\" trailing \"=junk"
// the closing quote moves it to kValueDone, which ignores the rest, while "#comment" is a key with
// no "=" and is dropped. "\xE9" and "\xFF" are ordinary key and value bytes.
TEST(TapConfigurationTest, StoresOrDropsEachLineForm) {
  const std::vector<LineCase> cases = {
      {"Key=Value", {{"Key", "Value"}}},
      {"Key = Value   ; note", {{"Key", "Value"}}},
      {"  \tKey\t=\tValue\t", {{"Key", "Value"}}},
      {"Key = two words", {{"Key", "two"}}},
      {"Key = \"two words\"", {{"Key", "two words"}}},
      {"Key = \"a=b\"", {{"Key", "a=b"}}},
      {"Key = \"x\" trailing \"=junk", {{"Key", "x"}}},
      {"Key = Value \"ignored\" = ==", {{"Key", "Value"}}},
      {"K\xE9y = \xFFv", {{"K\xE9y", "\xFFv"}}},
      {"Key = \"a;b\"", {}},  // cut at ";", the quote stays open
      {"Key =", {}},
      {"Key", {}},
      {"Key   ", {}},
      {"Key = \"\"", {}},
      {"Key = \"open", {}},
      {"#comment", {}},
      {"; only a comment", {}},
      {"", {}},
      {"   ", {}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // The appended "\n" makes each case a complete line, so the limit on the last line plays no
    // part here.
    EXPECT_EQ(c.expected, load(std::string(c.line) + "\n").entries());
  }
}

// Each scanner rejection: "Key = a=b" hits "=" inside a plain value, and "Key = Value\"" hits a
// quote there, both of which lead to kError.
TEST(TapConfigurationTest, RejectsMalformedLinesWithTheirLineNumber) {
  const std::vector<std::string> lines = {
      "= Value",   "Key == Value", "Two Words = x", "Key = a=b",     "# note",
      "Ke\"y = x", "Key = va\"lue", "\"Key\" = x",   "Key \"= x",     "Key = Value\"",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const auto error = loadError("A = 1\n; comment\n" + line + "\nB = 2\n");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ("Syntax error", error->message());
    EXPECT_STREQ("Syntax error", error->what());
    EXPECT_EQ("t.cfg", error->fileName());
    EXPECT_EQ(3, error->line());
  }
}

TEST(TapConfigurationTest, AcceptsLinesUpTo127CharactersAndRejectsLonger) {
  // "K = " plus 123 characters is 127, which with the terminator fills the 128-byte buffer
  // exactly.
  const std::string value127(127 - 4, 'x');  // "K = " plus the value
  TapConfiguration config = load("A = 1\nK = " + value127 + "\n");
  EXPECT_EQ(value127, config.value("K"));

  // One character more leaves getline without its delimiter when the buffer is full. That sets
  // failbit without eofbit, which load reports as a read error rather than a syntax error.
  const auto error = loadError("A = 1\nK = " + value127 + "y\nB = 2\n");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ("Read error", error->message());
  EXPECT_EQ(2, error->line());

  // A long comment is no excuse: the buffer limit applies to the raw line.
  const auto comment_error = loadError("; " + std::string(200, 'c') + "\n");
  ASSERT_TRUE(comment_error.has_value());
  EXPECT_EQ("Read error", comment_error->message());
  EXPECT_EQ(1, comment_error->line());
}

TEST(TapConfigurationTest, ReadsALastLineWithoutLineEndLikeAnyOther) {
  EXPECT_EQ((Entries{{"A", "1"}, {"B", "2"}}), load("A = 1\nB = 2").entries());
  EXPECT_EQ((Entries{{"A", "1"}}), load("A = 1\n").entries());
  EXPECT_TRUE(load("").entries().empty());

  const std::string value127(127 - 4, 'x');
  // A 127-character last line with no line end still loads, just as it does when a line end
  // follows.
  EXPECT_EQ(value127, load("A = 1\nK = " + value127).value("K"));

  struct Case {
    std::string text;
    const char* message;
  };
  for (const Case& c : {Case{"A = 1\n= broken", "Syntax error"},
                        Case{"A = 1\nK = " + value127 + "y", "Read error"}}) {
    const auto error = loadError(c.text);
    ASSERT_TRUE(error.has_value()) << c.text;
    EXPECT_EQ(c.message, error->message());
    EXPECT_EQ(2, error->line());
  }
}

// Whitespace includes '\r', so it ends a plain value ("1") and is skipped once a quoted value has
// closed.
TEST(TapConfigurationTest, ReadsCrLfLineEndsLikeLf) {
  EXPECT_EQ((Entries{{"A", "1"}, {"B", "two words"}}),
            load("A = 1\r\nB = \"two words\"\r\n").entries());
}

// A repeated key overwrites its entry, and dump walks the std::map in key order. "Key" therefore
// comes before "Other" whatever the file's order.
TEST(TapConfigurationTest, LaterLineReplacesEarlierValue) {
  TapConfiguration config = load("Key = first\nOther = x\nKey = last\n");
  EXPECT_EQ("last", config.value("Key"));
  std::ostringstream dump;
  config.dump(dump);
  EXPECT_EQ(
      "********* Configuration Settings ************\n"
      "Key = last\n"
      "Other = x\n"
      "*********************************************\n"
      "\n",
      dump.str());
}

// std::char_traits<char> compares bytes as unsigned char. The order is then "B" < "Ba" < "a" < "b"
// < "\xC0", and "bA" matches no key because case matters.
TEST(TapConfigurationTest, KeysAreCaseSensitiveAndSortedByByteValue) {
  TapConfiguration config = load("b = 1\nB = 2\nBa = 3\n\xC0 = 4\na = \"x y\"\n");
  EXPECT_EQ("", config.value("bA"));
  std::ostringstream dump;
  config.dump(dump);
  EXPECT_EQ(
      "********* Configuration Settings ************\n"
      "B = 2\n"
      "Ba = 3\n"
      "a = x y\n"
      "b = 1\n"
      "\xC0 = 4\n"
      "*********************************************\n"
      "\n",
      dump.str());
}

TEST(TapConfigurationTest, MissingFileIsUnableToOpenAtLineZero) {
  try {
    TapConfiguration config("no/such/folder/qbx.cfg");
    FAIL() << "loaded a missing file";
  } catch (const TapConfigurationException& e) {
    EXPECT_EQ("Unable to open file", e.message());
    EXPECT_EQ("no/such/folder/qbx.cfg", e.fileName());
    EXPECT_EQ(0, e.line());
  }
  EXPECT_THROW(QK502Configuration("no/such/folder/qbx.cfg"), TapConfigurationException);
}

// value() looks the key up with find and returns a shared empty string, so asking for a missing
// key adds no entry.
TEST(TapConfigurationTest, ValueOfMissingKeyIsEmptyAndInsertsNothing) {
  TapConfiguration config = load("A = 1\n");
  EXPECT_EQ("", config.value("B"));
  EXPECT_EQ(1u, config.entries().size());
}

// setDefault uses try_emplace, so "A" keeps 1 and only the absent "B" gets its value.
TEST(TapConfigurationTest, SetDefaultKeepsAnExistingValue) {
  TapConfiguration config = load("A = 1\n");
  config.setDefault("A", "2");
  config.setDefault("B", "3");
  EXPECT_EQ((Entries{{"A", "1"}, {"B", "3"}}), config.entries());
}

// DeviceType is the only file key. The other 18 lines are defaults, merged into key order, and
// TRSTMode rather than TrstMode is one of them.
TEST(QK502ConfigurationTest, DumpListsTheEighteenDefaultsAmongTheFileKeys) {
  std::istringstream in("DeviceType = QK502\n");
  QK502Configuration config(in, "t.cfg");
  std::ostringstream dump;
  config.dump(dump);
  EXPECT_EQ(
      "********* Configuration Settings ************\n"
      "ClockDivider = 2\n"
      "ClockFrequency = 1.0E+6\n"
      "DeviceType = QK502\n"
      "EmulateUnmaskedCompare = true\n"
      "MaximumMacros = 16\n"
      "MaximumVectors = 4\n"
      "ScanBridgeSupport = false\n"
      "SequencerInterruptEnable = false\n"
      "TDIFullInterruptEnable = false\n"
      "TDIHalfFullInterruptEnable = false\n"
      "TDODefaultValue = High\n"
      "TDOEmptyInterruptEnable = false\n"
      "TDOHalfEmptyInterruptEnable = false\n"
      "TDOSMControlMode = Hold\n"
      "TRSTMode = Low\n"
      "TestLoopbackMode = Normal\n"
      "Use32BitInterface = false\n"
      "VectorInterruptEnable = false\n"
      "VectorSlotBitWidth = 3584\n"
      "*********************************************\n"
      "\n",
      dump.str());
}

TEST(QK502ConfigurationTest, FileValuesWinOverDefaults) {
  std::istringstream in("MaximumMacros = 8\nTrstMode = High\n");
  QK502Configuration config(in, "t.cfg");
  EXPECT_EQ("8", config.value("MaximumMacros"));
  EXPECT_EQ("High", config.value("TrstMode"));
  EXPECT_EQ("Low", config.value("TRSTMode"));
  // MaximumMacros is a defaulted key, so the file value only replaces the default. TrstMode is not
  // defaulted and adds one entry: 18 + 1 = 19.
  EXPECT_EQ(19u, config.entries().size());  // 18 defaults plus TrstMode
}

// The demo configuration shipped with the converter must load and give every
// controller key a value its reader accepts.
TEST(QK502ConfigurationTest, DemoConfigurationIsValid) {
  // QBX_SOURCE_DIR is joined to the path by string-literal concatenation at compile time.
  QK502Configuration config(QBX_SOURCE_DIR "/ConfigFiles/QKA502.cfg");
  EXPECT_EQ("QK502", config.value("DeviceType"));
  double frequency = 0;
  EXPECT_EQ(0, config.getReal("ClockFrequency", frequency));
  for (const char* key : {"ClockDivider", "MaximumMacros", "MaximumVectors", "VectorSlotBitWidth"}) {
    std::int32_t number = 0;
    EXPECT_EQ(0, config.getInteger(key, number)) << key;
    EXPECT_GT(number, 0) << key;
  }
  for (const char* key : {"EmulateUnmaskedCompare", "Use32BitInterface", "ScanBridgeSupport",
                          "VectorInterruptEnable", "SequencerInterruptEnable", "TDIFullInterruptEnable",
                          "TDIHalfFullInterruptEnable", "TDOEmptyInterruptEnable",
                          "TDOHalfEmptyInterruptEnable"}) {
    bool flag = false;
    EXPECT_EQ(0, config.getBoolean(key, flag)) << key;
  }
  EXPECT_EQ("Hold", config.value("TDOSMControlMode"));
  EXPECT_EQ("High", config.value("TDODefaultValue"));
  EXPECT_EQ("Low", config.value("TrstMode"));
  EXPECT_EQ("Normal", config.value("TestLoopbackMode"));
}

// The value of key "V" in each lookup table; "missing" leaves it out.
TapConfiguration withValue(const char* value) {
  return load(value == nullptr ? std::string("Other = 1\n") : "V = \"" + std::string(value) + "\"\n");
}

// getBoolean lower-cases the whole value and compares it to "true" and "false", so " true" and
// "truex" fail. out starts as the opposite of the expected result, so any write on failure would
// show.
TEST(TapConfigurationLookupTest, GetBoolean) {
  struct Case {
    const char* value;
    int status;
    bool result;
  };
  const std::vector<Case> cases = {
      {"true", 0, true},    {"TRUE", 0, true},   {"True", 0, true},  {"false", 0, false},
      {"False", 0, false},  {"yes", -2, true},   {"1", -2, true},    {" true", -2, true},
      {"truex", -2, true},  {nullptr, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(missing)" : c.value);
    bool out = !c.result;  // untouched on failure
    const bool before = out;
    EXPECT_EQ(c.status, withValue(c.value).getBoolean("V", out));
    EXPECT_EQ(c.status == 0 ? c.result : before, out);
  }
}

TEST(TapConfigurationLookupTest, GetInteger) {
  constexpr std::int32_t kUntouched = 777;
  struct Case {
    const char* value;
    int status;
    std::int32_t result;
  };
  // strtoll skips leading spaces but must reach the end. In "12 " the trailing space is left,
  // "0x10" stops at 'x', and "-" or "   " consume nothing, all giving -2. Values out of range
  // clamp to the int32 limits.
  const std::vector<Case> cases = {
      {"12", 0, 12},
      {"-12", 0, -12},
      {"+7", 0, 7},
      {"  42", 0, 42},
      {"007", 0, 7},
      {"2147483647", 0, 2147483647},
      {"2147483648", 0, std::numeric_limits<std::int32_t>::max()},
      {"99999999999999999999999", 0, std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", 0, std::numeric_limits<std::int32_t>::min()},
      {"-2147483649", 0, std::numeric_limits<std::int32_t>::min()},
      {"-99999999999999999999999", 0, std::numeric_limits<std::int32_t>::min()},
      {"12 ", -2, kUntouched},
      {"0x10", -2, kUntouched},
      {"1.5", -2, kUntouched},
      {"abc", -2, kUntouched},
      {"-", -2, kUntouched},
      {"   ", -2, kUntouched},
      {nullptr, -1, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(missing)" : c.value);
    std::int32_t out = kUntouched;
    EXPECT_EQ(c.status, withValue(c.value).getInteger("V", out));
    EXPECT_EQ(c.result, out);
  }
}

TEST(TapConfigurationLookupTest, GetUnsigned) {
  constexpr std::uint32_t kUntouched = 777;
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    const char* value;
    int base;
    int status;
    std::uint32_t result;
  };
  // Tracing "-4294967295": strtoull yields 2^64 - 4294967295, undoing the negation gives
  // 4294967295, which fits, and negating that mod 2^32 gives 1. For "-4294967296" the magnitude
  // exceeds 2^32 - 1, giving kMax. "8" in base 8 consumes nothing. The missing check comes before
  // the base check, so nullptr with base 2 is -1.
  const std::vector<Case> cases = {
      {"3584", 10, 0, 3584},
      {" +16", 10, 0, 16},
      {"0x10", 16, 0, 16},
      {"0X1f", 16, 0, 31},
      {"ff", 16, 0, 255},
      {"17", 8, 0, 15},
      {"0x10", 10, -2, kUntouched},
      {"8", 8, -2, kUntouched},
      {"16", 2, -2, kUntouched},
      {"16", 0, -2, kUntouched},
      {"-1", 10, 0, kMax},
      {"-4294967295", 10, 0, 1},
      {"4294967295", 10, 0, kMax},
      {"4294967296", 10, 0, kMax},
      {"-4294967296", 10, 0, kMax},
      {"18446744073709551616", 10, 0, kMax},
      {"-18446744073709551615", 10, 0, kMax},
      {"1 ", 10, -2, kUntouched},
      {"- 1", 10, -2, kUntouched},
      {"words", 10, -2, kUntouched},
      {nullptr, 10, -1, kUntouched},
      {nullptr, 2, -1, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value == nullptr ? "(missing)" : c.value) + " base " +
                 std::to_string(c.base));
    std::uint32_t out = kUntouched;
    EXPECT_EQ(c.status, withValue(c.value).getUnsigned("V", out, c.base));
    EXPECT_EQ(c.result, out);
  }
}

TEST(TapConfigurationLookupTest, GetReal) {
  constexpr double kUntouched = -7.5;
  struct Case {
    const char* value;
    int status;
    double result;
  };
  // strtod skips the leading space in " 3." and accepts the trailing dot, while the "Hz" suffix is
  // left unconsumed, giving -2.
  const std::vector<Case> cases = {
      {"1.0E+6", 0, 1.0e6}, {"25", 0, 25.0},       {"-2.5e-3", 0, -2.5e-3}, {" 3.", 0, 3.0},
      {"1.0E+6Hz", -2, kUntouched}, {"fast", -2, kUntouched}, {"", -1, kUntouched},
      {nullptr, -1, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(missing)" : c.value);
    double out = kUntouched;
    // An empty quoted value is never stored, so "" reads as missing.
    EXPECT_EQ(c.status, withValue(c.value).getReal("V", out));
    EXPECT_DOUBLE_EQ(c.result, out);
  }
}

// Each case refills the six-byte buffer with '#' and passes size 4, so bytes 4 and 5 show that
// nothing is written past size.
TEST(TapConfigurationLookupTest, GetStringCopiesWithStrncpySemantics) {
  TapConfiguration config = load("Short = ab\nExact = abcd\nLong = abcdef\n");
  char buffer[6];

  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(0, config.getString("Short", buffer, 4));
  EXPECT_EQ(std::string("ab\0\0##", 6), std::string(buffer, 6));  // zero padded

  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(0, config.getString("Exact", buffer, 4));
  EXPECT_EQ("abcd##", std::string(buffer, 6));  // no terminator

  std::fill(std::begin(buffer), std::end(buffer), '#');
  EXPECT_EQ(0, config.getString("Long", buffer, 4));
  EXPECT_EQ("abcd##", std::string(buffer, 6));

  std::fill(std::begin(buffer), std::end(buffer), '#');
  // A missing key returns before strncpy, leaving the buffer untouched.
  EXPECT_EQ(-1, config.getString("Missing", buffer, 4));
  EXPECT_EQ("######", std::string(buffer, 6));
}

// The settings keep each lookup's status, so that the device and the
// generator can tell a missing key from a bad value; word settings keep the
// controller's 20-character limit and stop at a zero byte.
TEST(QK502SettingsTest, KeepsStatusesAndTheControllersWordRules) {
  using namespace std::string_literals;
  // The adjacent literals are joined before the s suffix applies, so the embedded "\0" survives
  // into the std::string. The scanner then stores it as an ordinary value byte inside the quotes.
  std::istringstream in("MaximumVectors = four\nClockFrequency = 2E6\nTDODefaultValue = High\n"
                        "TrstMode = \"Low\0High\"\nTestLoopbackMode = "s +
                        std::string(20, 'x') + "\n");
  const QK502Configuration configuration(in, "test.cfg");
  const QK502Settings settings = QK502Settings::read(configuration);
  EXPECT_EQ(TapConfiguration::kInvalid, settings.maximumVectors.status);
  // "four" fails getInteger, so the status is kInvalid and valueOr falls back to 7.
  EXPECT_EQ(7, settings.maximumVectors.valueOr(7));
  EXPECT_EQ(2E6, settings.clockFrequency.value);
  EXPECT_EQ(3584, settings.vectorSlotBitWidth.value);  // the QK502 default
  EXPECT_TRUE(settings.emulateUnmaskedCompare.valueOr(false));
  EXPECT_EQ(1u, settings.tdoDefaultValue.valueOr(7));    // High
  EXPECT_EQ(0u, settings.trstMode.valueOr(7));           // Low: the value ends at the zero byte
  EXPECT_EQ(TapConfiguration::kInvalid, settings.testLoopbackMode.status);
  EXPECT_EQ(0u, settings.tdoSmControlMode.valueOr(7));   // Hold, the default
}

}  // namespace
}  // namespace converter::config
