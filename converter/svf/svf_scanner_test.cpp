// The scanner's rules, observed through the reader: each input is chosen so
// that a wrong token (or a wrong line count) changes the device calls or the
// reports.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/svf/svf_reader_fixture.h"

namespace converter::svf {
namespace {

using Calls = std::vector<std::string>;

struct AcceptedCase {
  const char* name;
  std::string_view input;
  Calls calls;
};

void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class SvfScannerAcceptsTest : public SvfReaderFixture, public testing::WithParamInterface<AcceptedCase> {};

TEST_P(SvfScannerAcceptsTest, ProducesTheseCalls) {
  const AcceptedCase& c = GetParam();
  SvfRun run = read(c.input);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.commands(), c.calls);
}

const AcceptedCase kAcceptedCases[] = {
    {"KeywordsInLowerCase", "sdr 8 tdi(01) tdo(ff) mask(0f) smask(00);\n",
     {"shiftRegister DR tdi=00000001 tdo=11111111 mask=11110000"}},
    {"LongestKeywordWins", "SIRP 4 TDI(1);\nsdrp 4 tdi(2);\n",
     {"shiftRegister IR tdi=0001 tdo=- mask=- pause", "shiftRegister DR tdi=0010 tdo=- mask=- pause"}},
    {"IntegerThenKeywordWithoutBlank", "SDR 8TDI(01);\n", {"shiftRegister DR tdi=00000001 tdo=- mask=-"}},
    {"HexDigitsInEitherCase", "SIR 8 TDI(aB);\n", {"shiftRegister IR tdi=10101011 tdo=- mask=-"}},
    {"VectorAcrossLines", "SDR 16 TDI (0A\n 5F\r\n\t);\n", {"shiftRegister DR tdi=0000101001011111 tdo=- mask=-"}},
    {"CommentBeforeTheParenthesis", "SDR 8 TDI ! why\n // not\n (12);\n",
     {"shiftRegister DR tdi=00010010 tdo=- mask=-"}},
    {"LeadingZerosDoNotCountTowardsTheRange", "SDR 000000000000008 TDI(1);\n",
     {"shiftRegister DR tdi=00000001 tdo=- mask=-"}},
    {"LargestIntegerIsAccepted", "RUNTEST 4294967295 TCK;\n", {"runTest 1 1 TCK 4294967295"}},
    {"LeadingZerosStillZero", "HDR 000;\n", {"setHeaderTrailer () DR Header"}},
    {"ParenthesesAndStrayCharactersSkipped", "HALT();\n$%HALT\x01;\n", {"halt", "halt"}},
    {"NulBytesSkippedBetweenTokens", std::string_view("HALT\0;\0\nHALT;\n", 14), {"halt", "halt"}},
    {"SignAndPointAreNotPartOfANumber", "RUNTEST -1 SEC;\nRUNTEST .5 SEC;\n",
     {"runTestMinTime 1 1 ??? 0 1", "runTestMinTime 1 1 ??? 0 5"}},
    {"RealForms", "RUNTEST 1.23e5 SEC;\nRUNTEST 1. SEC;\nRUNTEST 1e-3 SEC;\nRUNTEST 2.25E+1 SEC;\n",
     {"runTestMinTime 1 1 ??? 0 123000", "runTestMinTime 1 1 ??? 0 1", "runTestMinTime 1 1 ??? 0 0.001",
      "runTestMinTime 1 1 ??? 0 22.5"}},
    {"StateNames",
     "STATE RESET IDLE DRSELECT DRCAPTURE DRSHIFT DREXIT1 DRPAUSE DREXIT2 DRUPDATE IRSELECT IRCAPTURE "
     "IRSHIFT IREXIT1 IRPAUSE IREXIT2 IRUPDATE;\nstate reset idle drselect drcapture drshift drexit1 "
     "drpause drexit2 drupdate irselect ircapture irshift irexit1 irpause irexit2 irupdate;\n",
     {"goToStates 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 Immediate",
      "goToStates 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 Immediate"}},
    {"TrstModes", "TRST ON;\ntrst off;\nTRST Z;\ntrst absent;\n",
     {"setSignal TRST ON", "setSignal TRST OFF", "setSignal TRST TRISTATE", "setSignal TRST ABSENT"}},
    {"XuserWordsAreTakenAsWritten", "XUSER prog a;b \"x y\"\nHALT;\n", {"userExec prog [a;b] [\"x y\"]", "halt"}},
    {"XuserCommentsAndParenthesesAreWords", "xuser run !b //c (d)\n", {"userExec run [!b] [//c] [(d)]"}},
    {"XuserQuotedStringLongerThanBareWord", "XUSER n \"x y\"z \"xy\"\n",
     {"userExec n [\"x y\"] [z] [\"xy\"]"}},
    {"XuserWordsCutAt40Characters", "XUSER abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ k\n",
     {"userExec abcdefghijklmnopqrstuvwxyz0123456789ABCD [k]"}},
    // The command word is read in any case, the words keep the case they are written in.
    {"XuserWordsKeepTheirCase", "XUser Prog aB\n", {"userExec Prog [aB]"}},
    {"XuserEndsAtItsLine", "XUSER a b\nXUSER c\n", {"userExec a [b]", "userExec c"}},
    // Words reach the parser through a few reused slots: a name must outlive
    // many arguments, and the next command's name must not replace it early.
    {"XuserNameOutlivesManyArguments", "XUSER n 1 2 3 4 5 6 7 8 9\nXUSER m x\nXUSER k\n",
     {"userExec n [1] [2] [3] [4] [5] [6] [7] [8] [9]", "userExec m [x]", "userExec k"}},
};

INSTANTIATE_TEST_SUITE_P(Tokens, SvfScannerAcceptsTest, testing::ValuesIn(kAcceptedCases),
                         caseName<AcceptedCase>);

struct MixedCaseCase {
  const char* name;
  std::string_view mixed;
  std::string_view capitals;
};

void PrintTo(const MixedCaseCase& c, std::ostream* os) { *os << c.name; }

class SvfScannerMixedCaseTest : public SvfReaderFixture, public testing::WithParamInterface<MixedCaseCase> {};

// SVF is not case sensitive: each keyword, state name and unit in any mix of
// case reads as its all-capitals form, so both inputs make the same calls.
TEST_P(SvfScannerMixedCaseTest, ReadsAsTheCapitals) {
  const MixedCaseCase& c = GetParam();
  SvfRun mixed = read(c.mixed);
  SvfRun capitals = read(c.capitals);
  ASSERT_TRUE(capitals.result) << capitals.err;
  EXPECT_EQ(mixed.err, capitals.err);
  EXPECT_TRUE(mixed.result);
  EXPECT_EQ(mixed.commands(), capitals.commands());
}

const MixedCaseCase kMixedCaseCases[] = {
    {"ScanOptions", "Sdr 8 Tdi(01) tDO(ff) MaSk(0f) sMASK(00);\nsIr 4 TdI (\n1);\n",
     "SDR 8 TDI(01) TDO(ff) MASK(0f) SMASK(00);\nSIR 4 TDI (\n1);\n"},
    {"PausedScans", "SirP 4 TDI(1);\nsDRp 4 TDI(2);\n", "SIRP 4 TDI(1);\nSDRP 4 TDI(2);\n"},
    {"HeadersAndTrailers", "Hdr 4 Tdi(1);\nHiR 4 TDI(2);\ntDr 4 TDI(3);\nTir 0;\n",
     "HDR 4 TDI(1);\nHIR 4 TDI(2);\nTDR 4 TDI(3);\nTIR 0;\n"},
    {"EndStates", "EndIr IrPause;\nEndDR drPause;\n", "ENDIR IRPAUSE;\nENDDR DRPAUSE;\n"},
    {"RunTestWithCount", "RunTest DrPause 10 Tck 1E-3 Sec MaXiMuM 1 sEc EndState Idle;\nruntest 5 Sck;\n",
     "RUNTEST DRPAUSE 10 TCK 1E-3 SEC MAXIMUM 1 SEC ENDSTATE IDLE;\nRUNTEST 5 SCK;\n"},
    {"StateNames",
     "State Reset Idle DrSelect DrCapture DrShift DrExit1 DrPause DrExit2 DrUpdate IrSelect IrCapture "
     "IrShift IrExit1 IrPause IrExit2 IrUpdate;\n",
     "STATE RESET IDLE DRSELECT DRCAPTURE DRSHIFT DREXIT1 DRPAUSE DREXIT2 DRUPDATE IRSELECT IRCAPTURE "
     "IRSHIFT IREXIT1 IRPAUSE IREXIT2 IRUPDATE;\n"},
    {"TrstModes", "Trst On;\ntRST oFF;\nTrst Absent;\n", "TRST ON;\nTRST OFF;\nTRST ABSENT;\n"},
    {"PioAndHalt", "Pio (hL);\nHalt;\n", "PIO (hL);\nHALT;\n"},
    {"FrequencyAndUnits",
     "Frequency 1 hz;\nfReQuEnCy 2 kHz;\nFREQUENCY 3 mhz;\nFREQUENCY 4 gHZ;\nFREQUENCY 5 khZ;\n",
     "FREQUENCY 1 HZ;\nFREQUENCY 2 KHZ;\nFREQUENCY 3 MHZ;\nFREQUENCY 4 GHZ;\nFREQUENCY 5 KHZ;\n"},
};

INSTANTIATE_TEST_SUITE_P(Tokens, SvfScannerMixedCaseTest, testing::ValuesIn(kMixedCaseCases),
                         caseName<MixedCaseCase>);

struct FirstErrorCase {
  const char* name;
  std::string_view input;
  int line;
};

void PrintTo(const FirstErrorCase& c, std::ostream* os) { *os << c.name; }

class SvfScannerRejectsTest : public SvfReaderFixture, public testing::WithParamInterface<FirstErrorCase> {};

// Tokens that only the grammar rejects: each input fails with a plain syntax
// error at the given line, which also checks the line count before it.
TEST_P(SvfScannerRejectsTest, FailsWithSyntaxErrorAtLine) {
  const FirstErrorCase& c = GetParam();
  SvfRun run = read(c.input, true);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n', run.err.find('\n') + 1) + 1), errorReport("syntax error", c.line));
  EXPECT_FALSE(run.result);
}

const FirstErrorCase kFirstErrorCases[] = {
    {"KeywordFollowedByDigitIsALabel", "SIR8 TDI(01);\n", 1},
    {"MixedCaseKeywordFollowedByDigitIsALabel", "HALT;\nSdr8 TDI(01);\n", 2},
    {"MixedCaseStateNameWithSuffixIsALabel", "STATE DrPauses;\n", 1},
    {"MixedCaseUnitWithSuffixIsALabel", "FREQUENCY 1 MHzs;\n", 1},
    {"RealEndingInPointThenLabel", "RUNTEST 1.E5 SEC;\n", 1},
    {"RealThenLabel", "RUNTEST 1e3e3 SEC;\n", 1},
    {"UnderscoreStartsANewLabel", "A1_B;\n", 1},
    {"NewlinesInConditionListCounted", "PIO (hl\nux);\nPIO\n(H\n\nL);\nFOO;\n", 7},
    {"NewlinesInVectorCounted", "SDR 8 TDI(\n1\n2\n);\nFOO;\n", 5},
    {"NewlinesInsideQuotedXuserWordNotCounted", "XUSER \"a\nb\"\nFOO;\n", 2},
    {"CommentRunsToEndOfLine", "HALT; ! FOO; \n// HALT;\nFOO;\n", 3},
    {"OptionWithItsVectorOutsideAScan", "HALT;\nENDIR TDI(00);\n", 2},
};

INSTANTIATE_TEST_SUITE_P(Tokens, SvfScannerRejectsTest, testing::ValuesIn(kFirstErrorCases),
                         caseName<FirstErrorCase>);

// A short vector that closes on its line is read straight out of the input
// buffer, one with a newline in it through the digit buffer: both must give
// the same bits, at every length up to and beyond the short form's reach.
TEST_F(SvfReaderFixture, ShortVectorsDecodeAsTheGeneralPathDoes) {
  const std::string digits = "0123456789abcdefFEDCBA9876543210A5C3";
  for (std::size_t n = 1; n <= digits.size(); ++n) {
    const std::string hex = digits.substr(digits.size() - n);
    const std::string length = std::to_string(4 * n);
    const std::string direct = "SDR " + length + " TDI(" + hex + ") TDO \t(" + hex + ") MASK (" + hex + ");\n";
    const std::string spread = "SDR " + length + " TDI(\n" + hex + ") TDO\n(" + hex + ") MASK (" + hex + "\n);\n";
    SvfRun a = read(direct);
    SvfRun b = read(spread);
    ASSERT_TRUE(a.result) << n;
    EXPECT_EQ(a.commands(), b.commands()) << n;
  }
}

// Between commands a scan, header or trailer written plainly on one line is
// read whole, in one step; a stray "(" before it (skipped in commands) makes
// the scanner read it token by token instead, on the same line. Both ways
// must make the same calls and the same reports at the same lines, whether
// the command is accepted, warned about or refused, and wherever it lies in
// the read buffer.
TEST_F(SvfReaderFixture, CommandsReadWholeActAsReadTokenByToken) {
  const std::string_view commands[] = {
      "SDR 8 TDI(AB) TDO(CD) MASK(EF) SMASK(01);", "sir 5 tdi(1f) tdo(3f) mask(20) smask(ff);",
      "SdrP 8 TDI(1) TDI(2) MASK(0) MASK(F0);", "SIRP 3 TDI(7);", "HIR 4 TDI(3) TDO(1);", "TIR 2 TDI(1);",
      "HDR 8 TDO(FF);", "TDR 8 TDO(1);", "SDR 8;", "SIR 12 TDI(1);", "SDR 8TDI(01)TDO(1);",
      "SDR\t8\tTDI\t(01)\r;", "SDR 00000008 TDI(1);", "SDR 0 TDI(1);", "SDR 1e3 TDI(1);", "SDR 8.0 TDI(1);",
      "SDR 8 TDIX(1);", "SDR 8 TDI(1)X;", "SDR 8 TDI(1) ! c", "SDR 8 TDI();", "SDR 8 TDI( 1);", "SDR 8 TDI(1 );",
      "SDR 8 TDI(1G);", "SDR 8 TDI 1;", "SDR 8 MASK(1) SMASK;", "SDR_8 TDI(1);", "SDR 4294967296 TDI(1);",
      "SDR 128 TDI(0123456789abcdefFEDCBA9876543210);", "SDR 132 TDI(80123456789abcdefFEDCBA9876543210);",
      "SDR 64 TDI(0123456789abcdef) TDO(FEDCBA9876543210) MASK(123456789ABCDEF0);"};
  const std::string padding = " ! the rest of the buffer\n";
  for (const std::string_view command : commands) {
    for (const std::string& after : {std::string("\n"), padding + padding}) {
      const std::string whole = "SIR 12 TDI(5);\n" + std::string(command) + after + "SDR 8 TDI(3);\nHALT;\n";
      const std::string tokens = "SIR 12 TDI(5);\n(" + std::string(command) + after + "SDR 8 TDI(3);\nHALT;\n";
      const SvfRun a = read(whole);
      const SvfRun b = read(tokens);
      EXPECT_EQ(a.commands(), b.commands()) << command;
      EXPECT_EQ(a.err, b.err) << command;
      EXPECT_EQ(a.result, b.result) << command;
    }
  }
}

// XUSER ends at its line, so the parser has read the token after it before it
// completes it. A command read whole after that must still wait for the
// parser: after an unfinished HALT it is a syntax error, not a scan.
TEST_F(SvfReaderFixture, CommandsReadWholeWaitForTheCommandBeforeThem) {
  SvfRun run = read("XUSER a\nHALT\nSDR 8 TDI(1);\nSDR 8 TDI(2);\n");
  EXPECT_EQ(run.commands(), Calls{"userExec a"});
  EXPECT_EQ(run.err, errorReport("syntax error", 3));
  EXPECT_FALSE(run.result);
  SvfRun accepted = read("XUSER a\nSDR 8 TDI(1);\nSDR 8 TDI(2);\nXUSER b\nSIR 4 TDI(1);\n");
  EXPECT_EQ(accepted.commands(),
            (Calls{"userExec a", "shiftRegister DR tdi=00000001 tdo=- mask=-", "shiftRegister DR tdi=00000010 tdo=- mask=-",
                   "userExec b", "shiftRegister IR tdi=0001 tdo=- mask=-"}));
  EXPECT_TRUE(accepted.result);
}

// The same command placed so that the 256 KiB read buffer ends at each of its
// characters in turn: a keyword and its vector split by a refill must still
// be read as one option.
TEST_F(SvfReaderFixture, OptionSplitByABufferRefillIsReadWhole) {
  const std::string command = "SDR 64 TDI (0123456789ABCDEF) TDO (FEDCBA9876543210) MASK(0);\n";
  const Calls expected = read(command).commands();
  ASSERT_EQ(expected.size(), 1u);
  for (std::size_t shift = 0; shift <= command.size(); ++shift) {
    std::string text = "!";
    text.append(262144 - shift - 2, 'x');
    text += '\n';
    text += command;
    SvfRun run = read(text);
    EXPECT_TRUE(run.result) << shift;
    EXPECT_EQ(run.commands(), expected) << shift;
  }
}

TEST_F(SvfReaderFixture, AcceptsEveryFrequencyUnitFormAndWarnsForEach) {
  SvfRun run = read("FREQUENCY 1 Hz;\nFREQUENCY 1 KHZ;\nfrequency 1 KHz;\nFrequency 1.5 MHZ;\nFREQUENCY 1E9 GHz;\n"
                    "FREQUENCY 1 HZ;\nFREQUENCY 2 MHz;\nFREQUENCY 3 GHZ;\n");
  std::string expected;
  for (int line = 1; line <= 8; ++line) expected += "WARNING in input file\n\tFREQUENCY Not Supported at line " + std::to_string(line) + "\n";
  EXPECT_EQ(run.err, expected);
  EXPECT_TRUE(run.result);
  EXPECT_TRUE(run.commands().empty());
}

// Inputs far larger than the scanner's 256 KiB read buffer: digits and comments
// are taken across buffer refills, line counts stay right, memory stays flat.
TEST_F(SvfReaderFixture, ReadsAVectorOfTenMillionDigits) {
  constexpr std::size_t kDigits = 10'000'000;
  std::string text = "SDR 40000000 TDI(8";
  text.reserve(kDigits + kDigits / 64 + 64);
  for (std::size_t i = 1; i < kDigits; ++i) {
    text += i + 1 == kDigits ? '1' : "0123456789abcdef"[i % 16];
    if (i % 64 == 0) text += '\n';
  }
  text += ");\nFOO;\n";
  const int lines = 1 + static_cast<int>((kDigits - 1) / 64) + 1;
  SvfRun run = read(text);
  ASSERT_EQ(run.log.size(), 5u);
  const std::string& call = run.log[2];
  ASSERT_EQ(call.substr(0, 36), "shiftRegister DR tdi=40000000:812345");
  // The last digits: ...cde then the final 1.
  EXPECT_EQ(call.substr(call.find(" tdo=") - 4), "CDE1 tdo=- mask=-");
  EXPECT_EQ(run.err, errorReport("syntax error", lines));
}

TEST_F(SvfReaderFixture, SkipsACommentLineOfThirtyMegabytes) {
  std::string text = "HALT;!";
  text.append(30'000'000, 'x');
  text += "\n\nHALT;\nFOO;\n";
  SvfRun run = read(text);
  EXPECT_EQ(run.commands(), (Calls{"halt", "halt"}));
  EXPECT_EQ(run.err, errorReport("syntax error", 4));
}

TEST_F(SvfReaderFixture, LongBlankRunsAreSkipped) {
  std::string text = "HALT;";
  text.append(1'000'000, ' ');
  text += "\n\t\t\r\n";
  text.append(100'000, '\t');
  text += "HALT;\n";
  SvfRun run = read(text);
  EXPECT_EQ(run.commands(), (Calls{"halt", "halt"}));
  EXPECT_TRUE(run.result);
}

TEST_F(SvfReaderFixture, TokenLongerThanAMegabyteExhaustsMemory) {
  std::string text = "HALT;\n";
  text.append(2'000'000, 'A');
  text += ";\n";
  SvfRun run = read(text);
  EXPECT_EQ(run.commands(), (Calls{"halt"}));
  EXPECT_EQ(run.err, errorReport("memory exhausted", 2));
  EXPECT_FALSE(run.result);
}

TEST_F(SvfReaderFixture, InvalidCharacterAfterManyDigitsIsConsumedAndReported) {
  std::string text = "SDR 8 TDI(";
  text.append(50'000, '0');
  text += "\n\nx);\n";
  SvfRun run = read(text);
  EXPECT_EQ(run.err, errorReport("Invalid Vector Data", 3) + errorReport("Invalid syntax in SDR command", 3) +
                         errorReport("Invalid arguments in SDR command", 3));
}

// A number beyond 32 bits would wrap into another, valid-looking length or
// count: it is reported at its line and fails its command.
TEST_F(SvfReaderFixture, IntegerBeyond32BitsFailsItsCommand) {
  for (const std::string_view input : {"HALT;\nSDR 4294967296 TDI(1);\nHALT;\n",
                                       "HALT;\nSDR 00004294967304 TDI(1);\nHALT;\n"}) {
    SvfRun run = read(input);
    EXPECT_EQ(run.err, errorReport("Integer out of range", 2) + errorReport("syntax error", 2) +
                           errorReport("Invalid arguments in SDR command", 2));
    EXPECT_FALSE(run.result);
    EXPECT_EQ(run.commands(), Calls{"halt"});  // the parse ends at the failed command
  }
  SvfRun quiet = read("RUNTEST " + std::string(5000, '9') + " TCK;\n", false, true);
  EXPECT_EQ(quiet.err, "");
  EXPECT_FALSE(quiet.result);
  EXPECT_TRUE(quiet.commands().empty());
}

}  // namespace
}  // namespace converter::svf
