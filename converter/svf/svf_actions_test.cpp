/*
 * Tests how SVF commands turn into device calls, as recorded by SvfReaderFixture. Each table entry
 * is fed through the fixture's read(). The test then compares the reported text, the result, and
 * the ordered list of recorded calls from commands(). Four areas are covered: one call per
 * command; failures when a command leaves out TDI after a length change; the bound on STATE and
 * XUSER lists; and warnings for data beyond the length or a FREQUENCY slower than the test clock,
 * which tckExceedsFrequency is also checked against directly.
 */
#include "converter/svf/svf_actions.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/svf/svf_reader_fixture.h"

namespace converter::svf {
namespace {

using Calls = std::vector<std::string>;

// One scan-level case: the SVF text to read and the calls it must produce, in order.
struct CommandCase {
  const char* name;
  const char* input;
  Calls calls;
};

// gtest finds this by argument lookup and prints only the case's name when a parameter is shown,
// instead of dumping the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class SvfCommandTest : public SvfReaderFixture, public testing::WithParamInterface<CommandCase> {};

// Warnings (PIO, data beyond the length) have tests of their own.
TEST_P(SvfCommandTest, MakesOneDeviceCallPerCommand) {
  const CommandCase& c = GetParam();
  // The second argument quiets warnings, so err can only hold errors here; the warning cases below
  // read the same way without it.
  SvfRun run = read(c.input, true);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.commands(), c.calls);
}

// Vectors print most significant bit first, so TDI(AB) becomes 10101011. A dash means the option
// was absent. The device's mask is the inverse of SVF's: MASK(3) on 12 bits becomes 111111111100,
// and MASK() becomes all ones. States appear as numbers, as the StateLists case shows: RESET 0,
// IDLE 1, DRSHIFT 4, DRPAUSE 6, IRPAUSE 13.
const CommandCase kCommandCases[] = {
    {"ScanWithTdiOnly", "SIR 8 TDI(AB);\n", {"shiftRegister IR tdi=10101011 tdo=- mask=-"}},
    {"MaskIsInvertedForTheDevice", "SDR 16 TDI(1234) TDO(5678) MASK(FFFF);\n",
     {"shiftRegister DR tdi=0001001000110100 tdo=0101011001111000 mask=0000000000000000"}},
    {"ShortVectorsArePaddedWithTheirFill", "SIR 12 TDI(1) MASK(3) SMASK(1);\n",
     {"shiftRegister IR tdi=000000000001 tdo=- mask=111111111100"}},
    {"SurplusBitsAreDropped", "SIR 4 TDI(FF) TDO(1F);\n", {"shiftRegister IR tdi=1111 tdo=1111 mask=-"}},
    {"LaterOptionOfTheSameKindWins", "SDR 8 TDI(1) TDO(3) TDI(2) MASK(0) MASK(F0);\n",
     {"shiftRegister DR tdi=00000010 tdo=00000011 mask=00001111"}},
    {"EmptyVectorsBecomeZerosAndDontCares", "SDR 8 TDI() MASK();\n",
     {"shiftRegister DR tdi=00000000 tdo=- mask=11111111"}},
    {"OptionsInAnyOrder", "SDR 4 MASK(1) SMASK(2) TDO(3) TDI(4);\n",
     {"shiftRegister DR tdi=0100 tdo=0011 mask=1110"}},
    {"PausedScans", "SIRP 2 TDI(1);\nSDRP 3 TDI(5);\n",
     {"shiftRegister IR tdi=01 tdo=- mask=- pause", "shiftRegister DR tdi=101 tdo=- mask=- pause"}},
    {"OptionsDoNotCarryOverToTheNextCommand", "SDR 4 TDI(1) TDO(2) MASK(3);\nSDR 4 TDI(4);\n",
     {"shiftRegister DR tdi=0001 tdo=0010 mask=1100", "shiftRegister DR tdi=0100 tdo=- mask=-"}},
    {"HeadersAndTrailersByKind", "HIR 2 TDI(1);\nTIR 3 TDI(2);\nHDR 4 TDI(3);\nTDR 5 TDI(4);\n",
     {"setHeaderTrailer 01 IR Header", "setHeaderTrailer 010 IR Trailer", "setHeaderTrailer 0011 DR Header",
      "setHeaderTrailer 00100 DR Trailer"}},
    {"ZeroLengthHeadersAndTrailersSwitchOff", "HIR 0;\nTIR 0;\nHDR 0;\nTDR 0;\n",
     {"setHeaderTrailer () IR Header", "setHeaderTrailer () IR Trailer", "setHeaderTrailer () DR Header",
      "setHeaderTrailer () DR Trailer"}},
    {"HeaderWithoutTdiAtTheSameLengthMakesNoCall", "HDR 8 TDI(FF);\nHDR 8 TDO(FF) MASK(1);\nHDR 8;\n",
     {"setHeaderTrailer 11111111 DR Header"}},
    {"EndStates", "ENDIR IRPAUSE;\nENDDR DRPAUSE;\n", {"setEndState 13 IR", "setEndState 6 DR"}},
    {"RunTestStatesPersist", "RUNTEST 10 TCK ENDSTATE RESET;\nRUNTEST 5 TCK;\n",
     {"runTest 1 0 TCK 10", "runTest 1 0 TCK 5"}},
    {"RunTestMinAndMaxTime", "RUNTEST 1E-3 SEC MAXIMUM 2 SEC ENDSTATE IRPAUSE;\n",
     {"runTestMinMaxTime 1 13 ??? 0 0.001 2"}},
    {"RunTestCountWithTimes", "RUNTEST 100 SCK 1 SEC;\nRUNTEST IDLE 0 TCK 2 SEC MAXIMUM 3.5 SEC;\n",
     {"runTestMinTime 1 1 SCK 100 1", "runTestMinMaxTime 1 1 TCK 0 2 3.5"}},
    {"RunTestCountIsUnsigned", "RUNTEST 4294967295 TCK;\n", {"runTest 1 1 TCK 4294967295"}},
    // A run state also becomes the end state (SVF: "the new run_state becomes
    // the default end_state"); an ENDSTATE in the same command still wins.
    {"RunStateBecomesTheEndState", "RUNTEST DRPAUSE 10 SCK 1 SEC;\nRUNTEST 5 TCK;\n",
     {"runTestMinTime 6 6 SCK 10 1", "runTest 6 6 TCK 5"}},
    {"EndStateOverridesTheRunState",
     "ENDDR IDLE;\nRUNTEST DRPAUSE 10 TCK;\nSDR 8 TDI(12);\nRUNTEST 5 TCK;\nRUNTEST DRPAUSE 3 TCK ENDSTATE IDLE;\n"
     "RUNTEST 4 TCK;\nRUNTEST IRPAUSE 1 SEC;\n",
     {"setEndState 1 DR", "runTest 6 6 TCK 10", "shiftRegister DR tdi=00010010 tdo=- mask=-", "runTest 6 6 TCK 5",
      "runTest 6 1 TCK 3", "runTest 6 1 TCK 4", "runTestMinTime 13 13 ??? 0 1"}},
    {"StateLists", "STATE IDLE DRPAUSE IRPAUSE RESET;\nSTATE;\nSTATE DRSHIFT;\n",
     {"goToStates 1 6 13 0 Immediate", "goToStates Immediate", "goToStates 4 Immediate"}},
    {"XuserArgumentsStartFreshEachTime", "XUSER a b; c\nXUSER d\n", {"userExec a [b;] [c]", "userExec d"}},
    {"HaltAndIgnoredPio", "HALT;\nPIO (HLUXDZ);\nHALT;\n", {"halt", "halt"}},
};

// caseName turns each entry's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Commands, SvfCommandTest, testing::ValuesIn(kCommandCases),
                         caseName<CommandCase>);

// A command without TDI reuses the device's stored TDI, which only fits a
// command of the same length as the last one of its kind.
struct TdiCase {
  const char* name;
  const char* input;
  Calls calls;  // the calls made before the failing command
  int line;     // the line of the failing command, 0 when the input is accepted
};

// Same printing rule as for CommandCase, so a failure is labelled by name.
void PrintTo(const TdiCase& c, std::ostream* os) { *os << c.name; }

class SvfTdiRequiredTest : public SvfReaderFixture, public testing::WithParamInterface<TdiCase> {};

// Warnings are not quieted here, but none of these inputs triggers one, so err holds at most the
// single TDI error.
TEST_P(SvfTdiRequiredTest, FailsOnlyWhenTheLengthChanges) {
  const TdiCase& c = GetParam();
  SvfRun run = read(c.input);
  // The calls are compared even on failure, which shows that the parse stops at the failing line
  // and nothing after it reaches the device.
  EXPECT_EQ(run.commands(), c.calls);
  if (c.line == 0) {
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.result);
  } else {
    EXPECT_EQ(run.err, errorReport("TDI required when the length changes", c.line));
    EXPECT_FALSE(run.result);
  }
}

const TdiCase kTdiCases[] = {
    {"FirstScanOfARegister", "SIR 8 TDI(AA) TDO(55);\nSDR 8;\n", {"shiftRegister IR tdi=10101010 tdo=01010101 mask=-"},
     2},
    {"NewLengthWithTdoOnly", "SDR 8 TDI(12);\nSDR 16 TDO(1234);\nSDR 8 TDI(3);\n",
     {"shiftRegister DR tdi=00010010 tdo=- mask=-"}, 2},
    {"FirstHeader", "HDR 8 TDO(FF);\nHALT;\n", {}, 1},
    {"ZeroLengthHeaderCountsAsLengthZero", "HDR 4 TDI(5);\nHDR 0;\nHDR 4;\nSDR 8 TDI(1);\n",
     {"setHeaderTrailer 0101 DR Header", "setHeaderTrailer () DR Header"}, 3},
    {"SameLengthKeepsTheStoredTdi", "SDR 8 TDI(12);\nSDR 8 TDO(34);\nSDRP 8;\nHIR 4 TDI(1);\nHIR 4 TDO(0);\nSIR 4 TDI(2);\n",
     {"shiftRegister DR tdi=00010010 tdo=- mask=-", "shiftRegister DR tdi=- tdo=00110100 mask=-",
      "shiftRegister DR tdi=- tdo=- mask=- pause", "setHeaderTrailer 0001 IR Header",
      "shiftRegister IR tdi=0010 tdo=- mask=-"},
     0},
    {"PausedAndPlainScansShareTheirRegistersLength", "SIRP 6 TDI(1);\nSIR 6;\nSDR 3 TDI(1);\nSDRP 3;\nSIR 7;\n",
     {"shiftRegister IR tdi=000001 tdo=- mask=- pause", "shiftRegister IR tdi=- tdo=- mask=-",
      "shiftRegister DR tdi=001 tdo=- mask=-", "shiftRegister DR tdi=- tdo=- mask=- pause"},
     5},
    {"RegistersKeepSeparateLengths", "SIR 4 TDI(1);\nSDR 8 TDI(1);\nSIR 4;\nSDR 8;\nHIR 2 TDI(1);\nTIR 2;\n",
     {"shiftRegister IR tdi=0001 tdo=- mask=-", "shiftRegister DR tdi=00000001 tdo=- mask=-",
      "shiftRegister IR tdi=- tdo=- mask=-", "shiftRegister DR tdi=- tdo=- mask=-", "setHeaderTrailer 01 IR Header"},
     6},
    {"RepeatedZeroLengthHeadersAndSameLengthWithoutTdi", "HDR 4 TDI(1);\nHDR 0;\nHDR 0;\nHDR 4 TDI(2);\nHDR 4 TDO(3);\nHDR 4;\n",
     {"setHeaderTrailer 0001 DR Header", "setHeaderTrailer () DR Header", "setHeaderTrailer () DR Header",
      "setHeaderTrailer 0010 DR Header"},
     0},
    {"FailureEndsTheParseWithoutFurtherMessages", "TDR 8 TDO(1);\nFOO;\n", {}, 1},
};

// Instances of this suite are listed under the Mend prefix.
INSTANTIATE_TEST_SUITE_P(Mend, SvfTdiRequiredTest, testing::ValuesIn(kTdiCases),
                         caseName<TdiCase>);

// Lists are held until their command ends, so their length is bounded.
TEST_F(SvfReaderFixture, StateAndXuserListsHoldTenThousandEntries) {
  std::string states = "STATE";
  std::string words = "XUSER name";
  // Builds lists exactly at the limit: STATE with kMaxListLength IDLE entries, and XUSER with a
  // name plus that many words.
  for (std::size_t i = 0; i < SvfActions::kMaxListLength; ++i) {
    states += " IDLE";
    words += " w";
  }
  // XUSER ends at the newline rather than a semicolon, so the two commands sit on separate lines
  // and both must produce a call.
  SvfRun run = read(states + ";\n" + words + "\n");
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.commands().size(), 2u);

  SvfRun longState = read(states + " IDLE;\nHALT;\n");
  EXPECT_EQ(longState.err, errorReport("memory exhausted", 1));
  EXPECT_TRUE(longState.commands().empty());
  EXPECT_FALSE(longState.result);

  SvfRun longXuser = read(words + " w\nHALT;\n");
  EXPECT_EQ(longXuser.err, errorReport("memory exhausted", 1));
  EXPECT_TRUE(longXuser.commands().empty());
}

TEST(SvfWordTest, KeepsTheFirstFortyCharacters) {
  const std::string text(50, 'w');
  // Fifty characters in, only the first forty come back; text shorter than the limit is returned
  // unchanged.
  EXPECT_EQ(SvfWord::from(text.data(), text.size()).str(), std::string(40, 'w'));
  EXPECT_EQ(SvfWord::from("ab", 2).str(), "ab");
}

// ---- warnings -------------------------------------------------------------------

struct WarningCase {
  // Expected text is the concatenation of every warning report in the order the lines produce
  // them; an empty string means no warning.
  const char* name;
  std::string input;
  std::string err;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

class SvfWarningTest : public SvfReaderFixture, public testing::WithParamInterface<WarningCase> {};

// What the file says that the program leaves out is named at its line, and
// the file is still converted; -QW silences it.
TEST_P(SvfWarningTest, NamesWhatIsLeftOut) {
  const WarningCase& c = GetParam();
  const SvfRun run = read(c.input);
  // Warnings never make the conversion fail; run.err is streamed so a failure shows what was
  // reported.
  EXPECT_TRUE(run.result) << run.err;
  EXPECT_EQ(c.err, run.err);
  // Reading the same input with warnings quieted must print nothing at all.
  EXPECT_EQ("", read(c.input, true).err);
}

// 200000 hex digits: a vector held in a temporary file.
const std::string kLongZeros(200000, '0');

// Only 1 bits beyond the length count. In EachOptionInTurn, SIR 5 TDI(1F) fits in five bits, while
// TDO(3F), MASK(20) and SMASK(FF) each set bit 5 and warn in option order. LeadingZeroDigitsFit
// writes 16 bits in 0FFF, but the top four are zero, so length 12 is enough.
const WarningCase kWarningCases[] = {
    {"Pio", "PIO (HLHL);\nHALT;\nPIO (\nHL);\n",
     warningReport("PIO Not Supported", 1) + warningReport("PIO Not Supported", 4)},
    // A 1 written at or beyond the length, as each option was written: the
    // bits dropped when the vectors take the command's length.
    {"TdiBeyondTheLength", "SDR 4 TDI(1F);\n", warningReport("TDI Data Exceeds Length", 1)},
    {"EachOptionInTurn", "HALT;\nSIR 5 TDI(1F) TDO(3F) MASK(20) SMASK(FF);\n",
     warningReport("TDO Data Exceeds Length", 2) + warningReport("MASK Data Exceeds Length", 2) +
         warningReport("SMASK Data Exceeds Length", 2)},
    {"MaskAsWrittenNotAsInverted", "SDR 6 TDI(3F) TDO(00) MASK(C0);\nSDR 6 TDI(3F) MASK(3F);\n",
     warningReport("MASK Data Exceeds Length", 1)},
    {"LeadingZeroDigitsFit", "SDR 12 TDI(0FFF);\nSIR 1 TDI(0001) TDO(00);\nSDR 8 TDI();\n", ""},
    {"LastOptionOfAKindCounts", "SDR 4 TDI(FF) TDI(F);\nSDR 4 TDI(F) TDI(1F);\n",
     warningReport("TDI Data Exceeds Length", 2)},
    {"PausedScans", "SIRP 3 TDI(8);\nSDRP 3 TDI(0) TDO(F);\n",
     warningReport("TDI Data Exceeds Length", 1) + warningReport("TDO Data Exceeds Length", 2)},
    {"HeadersAndTrailersWithALength", "HIR 2 TDI(7);\nTDR 8 TDO(100) TDI(0);\nHDR 0;\n",
     warningReport("TDI Data Exceeds Length", 1) + warningReport("TDO Data Exceeds Length", 2)},
    {"BeyondAVectorInAFile", "SDR 8 TDI(1" + kLongZeros + ");\nSDR 8 TDI(0" + kLongZeros + "1);\n",
     warningReport("TDI Data Exceeds Length", 1)},
};

// Each warning case runs twice inside NamesWhatIsLeftOut, once loud and once quiet.
INSTANTIATE_TEST_SUITE_P(Warnings, SvfWarningTest, testing::ValuesIn(kWarningCases), caseName<WarningCase>);

// With the controller's clock known, a FREQUENCY below its TCK gets a second
// warning that says how far to divide; nothing is said at or above it.
TEST_F(SvfReaderFixture, FrequencyBelowTheTestClockIsNamed) {
  const std::string input = "FREQUENCY 1E6 HZ;\nFREQUENCY 5 MHz;\nFREQUENCY 1 kHz;\n";
  // Controller at 10 MHz, TCK at 5 MHz. 1E6 HZ is below the TCK, and 10e6/16 = 625000 is the first
  // quotient at or below 1e6, hence divider 16. 5 MHz equals the TCK and adds nothing. 1 kHz is
  // below what any divider reaches.
  const SvfRun run = read(input, false, false, TestClock{10e6, 5e6});
  EXPECT_TRUE(run.result);
  EXPECT_EQ(warningReport("FREQUENCY Not Supported", 1) +
                warningReport("TCK 5000000 Hz Exceeds FREQUENCY 1000000 Hz (use ClockDivider 16 or more)", 1) +
                warningReport("FREQUENCY Not Supported", 2) + warningReport("FREQUENCY Not Supported", 3) +
                warningReport("TCK 5000000 Hz Exceeds FREQUENCY 1000 Hz (no ClockDivider is large enough)", 3),
            run.err);
  // Quieting warnings also silences the clock warning, not just FREQUENCY Not Supported.
  EXPECT_EQ("", read(input, true, false, TestClock{10e6, 5e6}).err);
}

// In each case here, the suggested divider is the smallest power of two that brings the controller
// clock to or below the FREQUENCY. For 4999999.5, 10e6/2 = 5e6 is too fast but 10e6/4 fits. 128 is
// the largest offered, since 10e6/128 = 78125 passes and 78124 gets no divider. Whether to warn at
// all is decided against the TCK, so 6e6 or an equal 1e6 gives nothing. The message rounds the
// frequency, showing 999999.4 as 999999.
TEST(TckExceedsFrequencyTest, NamesTheSmallestDividerThatWouldDo) {
  const struct {
    TestClock clock;
    double hertz;
    std::optional<std::string> warning;
  } cases[] = {
      {{10e6, 5e6}, 5e6, std::nullopt},
      {{10e6, 5e6}, 6e6, std::nullopt},
      {{10e6, 5e6}, 4999999.5, "TCK 5000000 Hz Exceeds FREQUENCY 5000000 Hz (use ClockDivider 4 or more)"},
      {{10e6, 5e6}, 100e3, "TCK 5000000 Hz Exceeds FREQUENCY 100000 Hz (use ClockDivider 128 or more)"},
      {{10e6, 5e6}, 78125, "TCK 5000000 Hz Exceeds FREQUENCY 78125 Hz (use ClockDivider 128 or more)"},
      {{10e6, 5e6}, 78124, "TCK 5000000 Hz Exceeds FREQUENCY 78124 Hz (no ClockDivider is large enough)"},
      {{1e6, 500e3}, 0.5, "TCK 500000 Hz Exceeds FREQUENCY 0.5 Hz (no ClockDivider is large enough)"},
      {{1.5, 0.5}, 0.25, "TCK 0.5 Hz Exceeds FREQUENCY 0.25 Hz (use ClockDivider 8 or more)"},
      // ClockDivider 3 divides the clock in the device's run times, though
      // the register cannot take it: the test clock is what counts.
      {{3e6, 1e6}, 1e6, std::nullopt},
      {{3e6, 1e6}, 999999.4, "TCK 1000000 Hz Exceeds FREQUENCY 999999 Hz (use ClockDivider 4 or more)"},
  };
  for (const auto& c : cases) {
    // Tags any failing expectation with the frequency under test, since all cases share one loop.
    SCOPED_TRACE(c.hertz);
    EXPECT_EQ(c.warning, tckExceedsFrequency(c.clock, c.hertz));
  }
}

}  // namespace
}  // namespace converter::svf
