/*
 * Tests the SVF reader end to end. Malformed inputs, listed as parameterised cases, are checked
 * against the exact stack of error reports they print. Border inputs must parse without reports,
 * and every parse is wrapped in the open/begin … finish/close calls on the device. Warnings and
 * the two quiet flags are checked too. A second fixture reads real temporary files to cover
 * failures to open or read the input and exceptions thrown by the device, with the input line
 * recorded for them.
 */
#include "converter/svf/svf_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/device/tap_device.h"
#include "converter/device/recording_tap_device.h"
#include "converter/svf/svf_input_error.h"
#include "converter/svf/svf_reader_fixture.h"

namespace converter::svf {
namespace {

using Calls = std::vector<std::string>;
using converter::console::InputPosition;

// Every malformed input ends the parse at its first error; on the way out each
// enclosing error alternative adds its own report, innermost first. Each case
// fails in its first command, so nothing reaches the device.
struct RejectedCase {
  // Used both as the generated test name, through caseName, and by PrintTo, so it must be unique
  // and a valid identifier.
  const char* name;
  std::string_view input;
  std::vector<std::pair<const char*, int>> reports;
};

// Lets gtest print just the case name on failure instead of a byte dump of the struct.
void PrintTo(const RejectedCase& c, std::ostream* os) { *os << c.name; }

class SvfRejectionTest : public SvfReaderFixture, public testing::WithParamInterface<RejectedCase> {};

TEST_P(SvfRejectionTest, ReportsTheGrammarMessagesInOrderAndFails) {
  const RejectedCase& c = GetParam();
  SvfRun run = read(c.input);
  std::string expected;
  for (const auto& [message, line] : c.reports) expected += errorReport(message, line);
  EXPECT_EQ(run.err, expected);
  EXPECT_FALSE(run.result);
  // Standard output stays empty, and commands() strips the begin/finish bracket. An empty list
  // therefore means no command call reached the device.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.commands(), Calls{});
}

const RejectedCase kRejectedCases[] = {
    {"UnknownCommand", "FOO;\n", {{"syntax error", 1}}},
    {"EmptyInput", "", {{"syntax error", 1}}},
    {"OnlyCommentsAndBlanks", "! header\n// more\n\n   \t\n", {{"syntax error", 5}}},
    {"MissingSemicolonSeenAtNextCommand", "HALT\nSIR 8 TDI(AB);\n", {{"syntax error", 2}}},
    {"UnterminatedScanSeenAtNextLine",
     "SIR 8 TDI(AB)\nHALT;\n",
     {{"syntax error", 2}, {"Invalid syntax in SIR command", 2}, {"Invalid arguments in SIR command", 2}}},
    // The next command's keyword has been read when the error shows; the
    // reports still name the command that failed.
    {"UnterminatedScanSeenAtNextScan",
     "SIR 8 TDI(AB)\nSDR 8 TDI(1);\n",
     {{"syntax error", 2}, {"Invalid syntax in SIR command", 2}, {"Invalid arguments in SIR command", 2}}},
    {"UnterminatedHeaderSeenAtNextTrailer",
     "HIR 8 TDI(AB) TDO(1)\nTDR 4;\n",
     {{"syntax error", 2}, {"Invalid syntax in HIR command", 2}, {"Invalid arguments in HIR command", 2}}},
    {"NonHexDigit",
     "SIR 8 TDI(AG);\n",
     {{"Invalid Vector Data", 1}, {"Invalid syntax in SIR command", 1}, {"Invalid arguments in SIR command", 1}}},
    {"VectorWithoutParentheses",
     "SIR 8 TDI 12;\n",
     {{"Invalid Vector Data", 1}, {"Invalid syntax in SIR command", 1}, {"Invalid arguments in SIR command", 1}}},
    {"CommentInsideVector",
     "SIR 8 TDI(12 !x);\n",
     {{"Invalid Vector Data", 1}, {"Invalid syntax in SIR command", 1}, {"Invalid arguments in SIR command", 1}}},
    {"VectorOpenAtEndOfInput",
     "SDR 8 TDI(12\n34",
     {{"Invalid Vector Data", 2}, {"Invalid syntax in SDR command", 2}, {"Invalid arguments in SDR command", 2}}},
    {"OptionKeywordAtEndOfInput",
     "SDR 8 TDI",
     {{"syntax error", 1},
      {"Invalid Vector Data", 1},
      {"Invalid syntax in SDR command", 1},
      {"Invalid arguments in SDR command", 1}}},
    {"NulInsideVector",
     std::string_view("SDR 8 TDI(1\0 2);\n", 17),
     {{"Invalid Vector Data", 1}, {"Invalid syntax in SDR command", 1}, {"Invalid arguments in SDR command", 1}}},
    {"ZeroLengthScan", "SIR 0;\n", {{"syntax error", 1}, {"Invalid arguments in SIR command", 1}}},
    {"ScanWithoutLength", "SIR;\n", {{"syntax error", 1}, {"Invalid arguments in SIR command", 1}}},
    {"ZeroLengthHeaderWithOption", "HDR 0 TDI(1);\n", {{"syntax error", 1}, {"Invalid arguments in HDR command", 1}}},
    {"EndStateNotAState", "ENDIR FOO;\n", {{"syntax error", 1}, {"Invalid arguments in ENDIR command", 1}}},
    {"EndDrWithoutState", "ENDDR;\n", {{"syntax error", 1}, {"Invalid arguments in ENDDR command", 1}}},
    {"RunTestStateOnly", "RUNTEST IDLE;\n", {{"syntax error", 1}, {"Invalid arguments in RUNTEST command", 1}}},
    {"RunTestCountOnly", "RUNTEST 100;\n", {{"syntax error", 1}, {"Invalid arguments in RUNTEST command", 1}}},
    {"BadConditionList", "PIO (HLQ);\n", {{"Invalid Pattern Data", 1}}},
    {"EmptyConditionList", "PIO ();\n", {{"Invalid Pattern Data", 1}}},
    {"FrequencyWithoutValue", "FREQUENCY;\n", {{"syntax error", 1}}},
    {"PiomapNeverParses", "PIOMAP (IN A OUT B);\n", {{"syntax error", 1}}},
    {"XuserAloneOnItsLine", "XUSER\nHALT;\n", {{"syntax error", 2}, {"Invalid arguments in XUSER command", 2}}},
    {"StateWithNonState", "STATE IDLE 5;\n", {{"syntax error", 1}, {"Invalid arguments in STATE command", 1}}},
    {"TrstWithoutMode", "TRST;\n", {{"syntax error", 1}, {"Invalid arguments in TRST command", 1}}},
    {"HirWithoutLength", "HIR TDI(1);\n", {{"syntax error", 1}, {"Invalid arguments in HIR command", 1}}},
    {"TirWithoutLength", "TIR;\n", {{"syntax error", 1}, {"Invalid arguments in TIR command", 1}}},
    {"TdrWithoutLength", "TDR;\n", {{"syntax error", 1}, {"Invalid arguments in TDR command", 1}}},
    {"SdrpWithoutLength", "SDRP;\n", {{"syntax error", 1}, {"Invalid arguments in SDRP command", 1}}},
    {"SirpWithoutLength", "SIRP;\n", {{"syntax error", 1}, {"Invalid arguments in SIRP command", 1}}},
    {"HdrBadOption",
     "HDR 8 TDI(1) FOO;\n",
     {{"syntax error", 1}, {"Invalid syntax in HDR command", 1}, {"Invalid arguments in HDR command", 1}}},
    {"HirOptionWithoutVector",
     "HIR 8 TDO;\n",
     {{"Invalid Vector Data", 1},
      {"Invalid syntax in HIR command", 1},
      {"Invalid arguments in HIR command", 1}}},
    {"TdrBadOption",
     "TDR 8 MASK(G);\n",
     {{"Invalid Vector Data", 1}, {"Invalid syntax in TDR command", 1}, {"Invalid arguments in TDR command", 1}}},
    {"TirBadOption",
     "TIR 8 TDI(1) HALT;\n",
     {{"syntax error", 1}, {"Invalid syntax in TIR command", 1}, {"Invalid arguments in TIR command", 1}}},
    {"SdrpBadOption",
     "SDRP 8 SMASK(x);\n",
     {{"Invalid Vector Data", 1}, {"Invalid syntax in SDRP command", 1}, {"Invalid arguments in SDRP command", 1}}},
    {"SirpBadOption",
     "SIRP 8 TDI(1) 5;\n",
     {{"syntax error", 1}, {"Invalid syntax in SIRP command", 1}, {"Invalid arguments in SIRP command", 1}}},
    {"ErrorEndsTheParse", "FOO;\nSIR 0;\nBAR;\n", {{"syntax error", 1}}},
};

// Each instance is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(Grammar, SvfRejectionTest, testing::ValuesIn(kRejectedCases),
                         caseName<RejectedCase>);

// Inputs at the edge of the grammar, including a file ending without a newline after HALT; or
// XUSER. Warnings are silenced, so any text left on err can only be an error report.
TEST_F(SvfReaderFixture, AcceptsTheGrammarsBorderCases) {
  for (const char* input : {"STATE;\n", "RUNTEST 0 TCK;\n", "RUNTEST 1 SEC;\n", "SDR 8 TDI();\n", "PIO (HL);\n",
                            "PIO (hl\n ux);\n", "SIR\n 8\n TDI\n (\nAB\n )\n ;\n", "HALT;", "HDR 0;\n",
                            "XUSER a\n", "XUSER a"}) {
    // The second argument is quietWarnings.
    SvfRun run = read(input, true);
    EXPECT_TRUE(run.result) << input;
    EXPECT_EQ(run.err, "") << input;
  }
}

TEST_F(SvfReaderFixture, ReportsAtTheLineOfTheTokenThatShowedTheError) {
  SvfRun run = read("TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSIR 8 TDI(AB)\nHALT;\n");
  EXPECT_EQ(run.err, errorReport("syntax error", 5) + errorReport("Invalid syntax in SIR command", 5) +
                         errorReport("Invalid arguments in SIR command", 5));
}

// The calls made before the error are kept, and finish and closeExecutionBlock still follow. The
// HALT after FOO is never executed.
TEST_F(SvfReaderFixture, KeepsTheCallsBeforeAnErrorAndStillFinishes) {
  SvfRun run = read("HALT;\nTRST ON;\nFOO;\nHALT;\n");
  EXPECT_EQ(run.log, (Calls{"openExecutionBlock MAIN", "begin", "halt", "setSignal TRST ON", "finish",
                            "closeExecutionBlock MAIN"}));
  EXPECT_FALSE(run.result);
}

TEST_F(SvfReaderFixture, BracketsTheCommandsWithTheMainBlockAndTheDevice) {
  SvfRun run = read("HALT;\n");
  EXPECT_EQ(run.log, (Calls{"openExecutionBlock MAIN", "begin", "halt", "finish", "closeExecutionBlock MAIN"}));
  EXPECT_TRUE(run.result);
}

// An empty file is a syntax error, yet the device is still begun and finished.
TEST_F(SvfReaderFixture, EmptyInputStillBeginsAndFinishes) {
  SvfRun run = read("");
  EXPECT_EQ(run.log, (Calls{"openExecutionBlock MAIN", "begin", "finish", "closeExecutionBlock MAIN"}));
  EXPECT_FALSE(run.result);
}

TEST_F(SvfReaderFixture, FrequencyWarnsWithItsLineAndSucceeds) {
  SvfRun run = read("HALT;\n\nFREQUENCY 1E6 HZ;\nHALT;\n");
  EXPECT_EQ(run.err, "WARNING in input file\n\tFREQUENCY Not Supported at line 3\n");
  EXPECT_EQ(run.commands(), (Calls{"halt", "halt"}));
  EXPECT_TRUE(run.result);
}

TEST_F(SvfReaderFixture, QuietFlagsSilenceTheirReportsOnly) {
  const char* input = "FREQUENCY 10 MHz;\nFOO;\n";
  SvfRun quietWarnings = read(input, true, false);
  EXPECT_EQ(quietWarnings.err, errorReport("syntax error", 2));
  SvfRun quietErrors = read(input, false, true);
  EXPECT_EQ(quietErrors.err, "WARNING in input file\n\tFREQUENCY Not Supported at line 1\n");
  EXPECT_FALSE(quietErrors.result);
}

class SvfReaderFileTest : public testing::Test {
 protected:
  // path_ is empty unless writeFile ran, so tests that never write a file remove nothing.
  void TearDown() override {
    if (!path_.empty()) std::remove(path_.c_str());
  }

  // A temporary file holding `text`, removed after the test.
  const std::string& writeFile(const std::string& text) {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/svf_reader_XXXXXX.svf";
    // The suffix length of 4 keeps ".svf" fixed while mkstemps replaces XXXXXX in place in
    // pattern's buffer. That is why path_ is copied from pattern afterwards.
    const int fd = mkstemps(pattern.data(), 4);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value. A failure is recorded and the test carries on.
    EXPECT_GE(fd, 0);
    path_ = pattern;
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    return path_;
  }

  // The log and both streams are declared before console_, generator_ and device_, which are bound
  // to them by reference. Members are constructed in declaration order, so moving these
  // declarations would hand references to unconstructed objects.
  std::vector<std::string> log_;
  std::ostringstream out_;
  std::ostringstream err_;
  converter::console::StreamConsoleSink console_{out_, err_};
  RecordingBlockGenerator generator_{log_};
  RecordingTapDevice device_{generator_, log_};
  std::string path_;
};

TEST_F(SvfReaderFileTest, ConvertsAFile) {
  SvfReader reader(device_, console_, false, false);
  reader.open(writeFile("HALT;\nTRST Z;\n"));
  EXPECT_TRUE(reader.result());
  EXPECT_EQ(log_, (Calls{"openExecutionBlock MAIN", "begin", "halt", "setSignal TRST TRISTATE", "finish",
                         "closeExecutionBlock MAIN"}));
}

TEST_F(SvfReaderFileTest, MissingFileIsReportedWithoutTouchingTheDevice) {
  SvfReader reader(device_, console_, false, false);
  // The file cannot be opened, so the header goes to the error stream and the system reason to
  // standard output. No bracket calls are logged because open fails before begin.
  reader.open("no/such/file.svf");
  EXPECT_EQ(err_.str(), "ERROR Cannot open input file no/such/file.svf\n");
  EXPECT_EQ(out_.str(), "\tNo such file or directory\n");
  EXPECT_FALSE(reader.result());
  EXPECT_TRUE(log_.empty());
}

TEST_F(SvfReaderFileTest, MissingFileIsSilentWhenErrorsAreQuiet) {
  SvfReader reader(device_, console_, false, true);
  reader.open("no/such/file.svf");
  EXPECT_EQ(err_.str() + out_.str(), "");
  EXPECT_FALSE(reader.result());
}

TEST_F(SvfReaderFileTest, DeviceExceptionLeavesWithItsLineAndSkipsFinish) {
  InputPosition exceptionPosition;
  SvfReader reader(device_, console_, false, false, &exceptionPosition);
  device_.failAtLogLine(4);  // the second command's call
  EXPECT_THROW(reader.open(writeFile("HALT;\n\nHALT;\nHALT;\n")), converter::device::TapDeviceException);
  EXPECT_EQ(exceptionPosition, InputPosition::atLine(3));
  EXPECT_FALSE(reader.result());
  EXPECT_EQ(log_, (Calls{"openExecutionBlock MAIN", "begin", "halt", "halt"}));
}

TEST_F(SvfReaderFileTest, ExceptionFromBeginCarriesLineOne) {
  InputPosition exceptionPosition;
  SvfReader reader(device_, console_, false, false, &exceptionPosition);
  device_.failAtLogLine(2);
  EXPECT_THROW(reader.open(writeFile("HALT;\n")), converter::device::TapDeviceException);
  EXPECT_EQ(exceptionPosition, InputPosition::atLine(1));
}

TEST_F(SvfReaderFileTest, ReadFailureOfTheInputIsAnInputError) {
  // Reading a directory opens fine and fails at the first read.
  InputPosition exceptionPosition;
  SvfReader reader(device_, console_, false, false, &exceptionPosition);
  try {
    // FAIL() is reached only if open returns normally instead of throwing.
    reader.open(".");
    FAIL() << "no exception";
  } catch (const SvfInputError& e) {
    EXPECT_STREQ(e.what(), "input in flex scanner failed");
  }
  EXPECT_EQ(exceptionPosition, InputPosition::atLine(1));
  // Only the opening pair is logged. The read error leaves as an exception, so finish and
  // closeExecutionBlock are skipped, as with a device exception.
  EXPECT_EQ(log_, (Calls{"openExecutionBlock MAIN", "begin"}));
}

}  // namespace
}  // namespace converter::svf
