/*
 * Tests the XSVF reader by feeding it XSVF bytes written as hex and recording every device and
 * generator call as a line of text in one shared log. Console reports are captured in string
 * streams. Table-driven cases pair each input with the device calls and the error-stream text it
 * should give. Separate tests cover the block and begin/finish bracket around the instructions,
 * the quiet options, device exceptions and the input position they leave, and reading from a real
 * file, a pipe, a missing path and a folder.
 */
#include "converter/xsvf/xsvf_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "converter/device/recording_tap_device.h"
#include "converter/xsvf/xsvf_input.h"
#include "converter/xsvf/xsvf_test_files.h"

namespace converter::xsvf {
namespace {

using converter::console::InputPosition;
using converter::device::RecordingBlockGenerator;
using converter::device::RecordingTapDevice;
using Calls = std::vector<std::string>;

// Uses each case's name field as the gtest parameter name, so names within one table must be
// unique and made of letters, digits and underscores.
template <typename Param>
std::string caseName(const testing::TestParamInfo<Param>& param) {
  return param.param.name;
}

// The exact error-stream text the tests expect for one input error: a heading line, then the
// message and the position after a tab.
std::string errorReport(std::string_view message, std::string_view where) {
  return "ERROR Processing input file\n\t" + std::string(message) + " at " + std::string(where) + "\n";
}

std::string warningReport(std::string_view message, std::string_view where) {
  return "WARNING in input file\n\t" + std::string(message) + " at " + std::string(where) + "\n";
}

// The outcome of one read: every device and generator call in order, the captured error text, and
// the reader's result.
struct XsvfRun {
  Calls log;
  std::string err;
  bool result = false;

  // The calls of the instructions, without the bracket of the file.
  Calls commands() const {
    // A file's log is block opening, "begin", the instructions, "finish", block closing. For
    // example, five lines with one scan leave just that scan. Logs that lack this shape are
    // returned unchanged.
    Calls calls = log;
    if (calls.size() >= 4 && calls[1] == "begin" && calls[calls.size() - 2] == "finish") {
      calls.erase(calls.end() - 2, calls.end());
      calls.erase(calls.begin(), calls.begin() + 2);
    }
    return calls;
  }
};

// Builds a fresh generator, device and console for each read. Generator and device append to the
// same log, so their calls keep one order.
XsvfRun read(std::string_view hex, bool quietWarnings = false, bool quietErrors = false) {
  XsvfRun run;
  RecordingBlockGenerator generator(run.log);
  RecordingTapDevice device(generator, run.log);
  std::ostringstream out;
  std::ostringstream err;
  converter::console::StreamConsoleSink console(out, err);
  XsvfReader reader(device, console, quietWarnings, quietErrors);
  const std::string input = xsvfBytes(hex);
  reader.openBytes(input);
  run.err = err.str();
  run.result = reader.result();
  // Every report in these tests goes to the error stream; nothing may reach the output stream.
  EXPECT_EQ(out.str(), "");
  return run;
}

// err defaults to empty, so a case without warnings demands a silent error stream.
struct Case {
  const char* name;
  const char* xsvf;
  Calls calls;
  std::string err = "";
};

class XsvfInstructionTest : public testing::TestWithParam<Case> {};

TEST_P(XsvfInstructionTest, DrivesTheDevice) {
  const Case& c = GetParam();
  const XsvfRun run = read(c.xsvf);
  EXPECT_EQ(run.commands(), c.calls);
  EXPECT_EQ(run.err, c.err);
  EXPECT_TRUE(run.result);
}

// XRUNTEST 0x3E8 is 1000 time units, logged as 0.001 seconds. The same scale turns 0x64 into
// 0.0001 in ScanOfNoBitsOnlyWaits.
const char* const kRun1ms = "runTestMinTime 1 1 ??? 0 0.001";

// Each input ends with 00 (XCOMPLETE) and is compared without the bracket. In
// BitsAboveTheLengthAreIgnored, "02 04 F5" is an XSIR of 4 bits, so only the low nibble of F5
// (0101) is shifted. In WalkIsCutBeforeItCouldOutgrowAStateMacro, nine XSTATEs form one move and
// the tenth starts another.
INSTANTIATE_TEST_SUITE_P(
    Instructions, XsvfInstructionTest,
    testing::Values(
        Case{"CompleteAlone", "00", {}},
        Case{"IrScan", "02 08 A5 00", {"shiftRegister IR tdi=10100101 tdo=- mask=-"}},
        Case{"IrScanOfTwoByteLength", "15 0009 01 5A 00", {"shiftRegister IR tdi=101011010 tdo=- mask=-"}},
        Case{"BitsAboveTheLengthAreIgnored", "02 04 F5 00", {"shiftRegister IR tdi=0101 tdo=- mask=-"}},
        Case{"DrScanExpectsNothingBeforeAnyXsdrtdo", "08 00000008 01 FF 03 C3 00",
             {"shiftRegister DR tdi=11000011 tdo=- mask=-"}},
        Case{"XsdrtdoComparesEveryBitBeforeAnyMask", "08 00000008 09 C3 5A 00",
             {"shiftRegister DR tdi=11000011 tdo=01011010 mask=00000000"}},
        Case{"MaskChoosesTheComparedBits", "08 00000008 01 0F 09 C3 5A 00",
             {"shiftRegister DR tdi=11000011 tdo=01011010 mask=11110000"}},
        Case{"MaskOfZerosIsAScanWithoutExpectedValue", "08 00000008 01 00 09 C3 5A 00",
             {"shiftRegister DR tdi=11000011 tdo=- mask=-"}},
        Case{"XsdrComparesTheLastExpectedValue", "08 00000008 01 FF 09 C3 5A 03 3C 00",
             {"shiftRegister DR tdi=11000011 tdo=01011010 mask=00000000",
              "shiftRegister DR tdi=00111100 tdo=01011010 mask=00000000"}},
        Case{"NewSizePadsExpectedValueAndMaskWithZeros", "08 00000004 01 0F 09 0A 05 08 00000008 03 FF 00",
             {"shiftRegister DR tdi=1010 tdo=0101 mask=0000",
              "shiftRegister DR tdi=11111111 tdo=00000101 mask=11110000"}},
        Case{"RuntestWaitsAfterEveryScan", "04 000003E8 02 08 01 08 00000008 03 FF 00",
             {"shiftRegister IR tdi=00000001 tdo=- mask=-", kRun1ms,
              "shiftRegister DR tdi=11111111 tdo=- mask=-", kRun1ms}},
        Case{"RuntestOfZeroWaitsNot", "04 000003E8 04 00000000 02 08 01 00",
             {"shiftRegister IR tdi=00000001 tdo=- mask=-"}},
        Case{"ScanOfNoBitsOnlyWaits", "04 00000064 02 00 08 00000000 03 00",
             {"runTestMinTime 1 1 ??? 0 0.0001", "runTestMinTime 1 1 ??? 0 0.0001"}},
        Case{"EndStates", "13 01 14 01 13 00 14 00 00",
             {"setEndState 13 IR", "setEndState 6 DR", "setEndState 1 IR", "setEndState 1 DR"}},
        Case{"EachStableStateIsAMove", "12 00 12 01 00", {"goToStates 0 Immediate", "goToStates 1 Immediate"}},
        Case{"WalkToAStableStateIsOneMove", "12 02 12 03 12 05 12 06 00", {"goToStates 2 3 5 6 Immediate"}},
        Case{"WalkEndsBeforeTheNextInstruction", "12 02 12 03 02 08 FF 00",
             {"goToStates 2 3 Immediate", "shiftRegister IR tdi=11111111 tdo=- mask=-"}},
        Case{"WalkIsCutBeforeItCouldOutgrowAStateMacro", "12 02 12 03 12 05 12 08 12 02 12 09 12 0A 12 0C 12 0F 12 02 00",
             {"goToStates 2 3 5 8 2 9 10 12 15 Immediate", "goToStates 2 Immediate"}},
        Case{"CommentsAreSkippedEvenInAWalk", "16 6869 00 12 02 16 00 12 06 00", {"goToStates 2 6 Immediate"}},
        Case{"WaitForATime", "17 01 06 000003E8 00", {"runTestMinTime 1 6 ??? 0 0.001"}},
        Case{"WaitForClocks", "18 01 01 00000064 00000000 00", {"runTest 1 1 TCK 100"}},
        Case{"WaitForClocksAndTime", "18 06 01 00000064 000003E8 00", {"runTestMinTime 6 1 TCK 100 0.001"}},
        Case{"Trst", "1C 00 1C 01 1C 02 1C 03 00",
             {"setSignal TRST ON", "setSignal TRST OFF", "setSignal TRST TRISTATE", "setSignal TRST ABSENT"}},
        Case{"RepeatIsWarnedOncePerFile", "07 00 07 20 02 08 01 07 20 00",
             {"shiftRegister IR tdi=00000001 tdo=- mask=-"},
             warningReport("XREPEAT Ignored: the QK502 compares once", "byte 2 (instruction 2)")},
        Case{"PiecesAreOneScanFirstPieceFirst", "08 00000004 0C 0A 0D 05 08 00000008 0E C3 00",
             {"shiftRegister DR tdi=1100001101011010 tdo=- mask=-"}},
        Case{"PiecesWithExpectedValuesCompareEveryBit", "08 00000004 0F 0A 05 16 00 11 03 0C 00",
             {"shiftRegister DR tdi=00111010 tdo=11000101 mask=00000000"}},
        Case{"PiecesWithoutExpectedValueAreNotCompared", "08 00000004 0C 0A 11 03 0C 00",
             {"shiftRegister DR tdi=00111010 tdo=11000000 mask=00001111"}},
        Case{"XsdrAfterPiecesComparesTheLastPiece", "08 00000004 0F 0A 05 11 03 0C 03 0F 00",
             {"shiftRegister DR tdi=00111010 tdo=11000101 mask=00000000",
              "shiftRegister DR tdi=1111 tdo=1100 mask=0000"}},
        Case{"AddressScans", "08 00000008 01 00 0A 10 0F 0B 00 02 05 0A 00",
             {"shiftRegister DR tdi=00000000 tdo=- mask=-", "shiftRegister DR tdi=00010101 tdo=- mask=-",
              "shiftRegister DR tdi=00101010 tdo=- mask=-"}}),
    caseName<Case>);

// where names the byte offset of the failing instruction and its 1-based count. For "02 08 01 05",
// the code 05 sits at byte 3 and is instruction 2.
struct ErrorCase {
  const char* name;
  const char* xsvf;
  Calls calls;
  std::string message;
  const char* where;
};

class XsvfErrorTest : public testing::TestWithParam<ErrorCase> {};

// A failure gives a false result and exactly one report. The calls of instructions read before it
// stay in the log.
TEST_P(XsvfErrorTest, StopsWithOneReportAtTheInstruction) {
  const ErrorCase& c = GetParam();
  const XsvfRun run = read(c.xsvf);
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.commands(), c.calls);
  EXPECT_EQ(run.err, errorReport(c.message, c.where));
}

// In HugeSizePastTheEnd, XSDRSIZE and its 4-byte operand take bytes 0 to 4, so the failing XSDR is
// at byte 5 and is instruction 2.
INSTANTIATE_TEST_SUITE_P(
    Errors, XsvfErrorTest,
    testing::Values(
        ErrorCase{"UnknownCode", "02 08 01 05 00", {"shiftRegister IR tdi=00000001 tdo=- mask=-"},
                  "Unknown instruction code 0x05", "byte 3 (instruction 2)"},
        ErrorCase{"CodeAboveTheTable", "1D", {}, "Unknown instruction code 0x1D", "byte 0 (instruction 1)"},
        ErrorCase{"DataPastTheEnd", "02 10 FF", {}, "XSIR runs past the end of the file", "byte 0 (instruction 1)"},
        ErrorCase{"HugeSizePastTheEnd", "08 FFFFFFFF 03 00", {}, "XSDR runs past the end of the file",
                  "byte 5 (instruction 2)"},
        ErrorCase{"OperandPastTheEnd", "04 0000", {}, "XRUNTEST runs past the end of the file",
                  "byte 0 (instruction 1)"},
        ErrorCase{"CommentWithoutItsEnd", "16 41 42", {}, "XCOMMENT runs past the end of the file",
                  "byte 0 (instruction 1)"},
        ErrorCase{"NoComplete", "02 08 01", {"shiftRegister IR tdi=00000001 tdo=- mask=-"},
                  "File ends without XCOMPLETE", "byte 3 (instruction 2)"},
        ErrorCase{"EmptyFile", "", {}, "File ends without XCOMPLETE", "byte 0 (instruction 1)"},
        ErrorCase{"LoopCount", "19 00000005 00", {}, "XLSDR Not Supported: the QK502 cannot repeat a scan",
                  "byte 0 (instruction 1)"},
        ErrorCase{"LoopDelay", "12 01 1A 01 00000000 00000000 00", {"goToStates 1 Immediate"},
                  "XLSDR Not Supported: the QK502 cannot repeat a scan", "byte 2 (instruction 2)"},
        ErrorCase{"LoopScan", "1B 00", {}, "XLSDR Not Supported: the QK502 cannot repeat a scan",
                  "byte 0 (instruction 1)"},
        ErrorCase{"InvalidState", "12 10 00", {}, "Invalid state 0x10 in XSTATE", "byte 0 (instruction 1)"},
        ErrorCase{"InvalidWaitState", "17 01 FF 00000000 00", {}, "Invalid state 0xFF in XWAIT",
                  "byte 0 (instruction 1)"},
        ErrorCase{"InvalidEndState", "14 02 00", {}, "Invalid end state 0x02 in XENDDR", "byte 0 (instruction 1)"},
        ErrorCase{"InvalidTrstMode", "1C 04 00", {}, "Invalid mode 0x04 in XTRST", "byte 0 (instruction 1)"},
        ErrorCase{"PieceWithoutBegin", "0D 00", {}, "XSDRC without XSDRB or XSDRTDOB", "byte 0 (instruction 1)"},
        ErrorCase{"OtherInstructionInsidePieces", "0C 02 08 01 0E 00", {}, "XSIR inside a scan begun by XSDRB",
                  "byte 1 (instruction 2)"},
        ErrorCase{"FileEndsInsidePieces", "0C 0D", {}, "File ends without XCOMPLETE", "byte 2 (instruction 3)"},
        ErrorCase{"PiecePastTheEnd", "08 00000010 0F 0000 0000 11 0000", {}, "XSDRTDOE runs past the end of the file",
                  "byte 10 (instruction 3)"}),
    caseName<ErrorCase>);

// Checks the whole log, including the block and begin/finish bracket that commands() strips.
TEST(XsvfReaderTest, BracketsTheInstructionsWithTheDevice) {
  const XsvfRun run = read("02 08 01 00");
  EXPECT_EQ(run.log, (Calls{"openExecutionBlock MAIN", "begin", "shiftRegister IR tdi=00000001 tdo=- mask=-",
                            "finish", "closeExecutionBlock MAIN"}));
}

// The unknown code 05 stops the read, yet the log still ends with finish and the block closing:
// five lines, finish at index 3.
TEST(XsvfReaderTest, FailedFileIsStillFinished) {
  const XsvfRun run = read("02 08 01 05");
  EXPECT_EQ(run.log.size(), 5u);
  EXPECT_EQ(run.log[3], "finish");
}

// 05 would be an unknown code, so a clean run shows reading stops at XCOMPLETE.
TEST(XsvfReaderTest, BytesAfterCompleteAreNotRead) {
  const XsvfRun run = read("00 05 FF");
  EXPECT_TRUE(run.result);
  EXPECT_EQ(run.err, "");
}

TEST(XsvfReaderTest, QuietOptionsSilenceTheirReports) {
  // "07 01" is an XREPEAT, whose warning quietWarnings suppresses.
  EXPECT_EQ(read("07 01 00", true).err, "");
  // With quietErrors the unknown code 05 is not reported, but the result still shows the failure.
  const XsvfRun quiet = read("05", false, true);
  EXPECT_EQ(quiet.err, "");
  EXPECT_FALSE(quiet.result);
}

// Reads `hex` with a device that fails at its `failAt`-th log line; returns
// the position the exception left with, and the device's calls.
InputPosition failingRead(std::string_view hex, std::size_t failAt, Calls& log) {
  RecordingBlockGenerator generator(log);
  RecordingTapDevice device(generator, log);
  std::ostringstream out;
  // Both streams go to one sink because these tests only look at the position and the log.
  converter::console::StreamConsoleSink console(out, out);
  InputPosition position;
  // The reader writes the position of the current instruction into this object, which the caller
  // reads after the exception.
  XsvfReader reader(device, console, false, false, &position);
  // Lines are counted over the whole log, bracket included.
  device.failAtLogLine(failAt);
  const std::string input = xsvfBytes(hex);
  EXPECT_THROW(reader.openBytes(input), converter::device::TapDeviceException);
  EXPECT_FALSE(reader.result());
  return position;
}

TEST(XsvfReaderTest, ExceptionLeavesWithTheInstructionsPosition) {
  Calls log;
  // The fourth log line is the second XSIR's scan, after open, begin and the first scan. That XSIR
  // begins at byte 3 as instruction 2, and its call is still logged before the failure.
  EXPECT_EQ(failingRead("02 08 01 02 08 02 00", 4, log), InputPosition::atInstruction(3, 2));
  EXPECT_EQ(log.back(), "shiftRegister IR tdi=00000010 tdo=- mask=-");
}

TEST(XsvfReaderTest, FailedWalkNamesItsLastXstate) {
  Calls log;
  // The two XSTATEs make one move, the third log line. The position reported is that of the last
  // XSTATE, at byte 2 as instruction 2.
  EXPECT_EQ(failingRead("12 02 12 03 02 08 01 00", 3, log), InputPosition::atInstruction(2, 2));
  EXPECT_EQ(log.back(), "goToStates 2 3 Immediate");
}

// Members are built in declaration order, so log_ and the streams exist before the console,
// generator and device that refer to them. The folder and its files are removed when the fixture
// is destroyed.
class XsvfReaderFileTest : public testing::Test {
 protected:
  TestFolder folder_;
  Calls log_;
  std::ostringstream out_;
  std::ostringstream err_;
  converter::console::StreamConsoleSink console_{out_, err_};
  RecordingBlockGenerator generator_{log_};
  RecordingTapDevice device_{generator_, log_};
};

TEST_F(XsvfReaderFileTest, ConvertsAFile) {
  XsvfReader reader(device_, console_, false, false);
  // "1C 01" is XTRST with mode 1, which the device logs as TRST OFF.
  reader.open(folder_.write("a.xsvf", xsvfBytes("1C 01 00")));
  EXPECT_TRUE(reader.result());
  EXPECT_EQ(log_, (Calls{"openExecutionBlock MAIN", "begin", "setSignal TRST OFF", "finish",
                         "closeExecutionBlock MAIN"}));
}

TEST_F(XsvfReaderFileTest, ReadsAPipeToItsEnd) {
  const std::string fifo = folder_.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The writer fills the pipe while the reader copies it.
  const std::string writer = "printf '\\010\\000\\000\\000\\010\\003\\245\\000' > '" + fifo + "' &";
  ASSERT_EQ(std::system(writer.c_str()), 0);
  XsvfReader reader(device_, console_, false, false);
  reader.open(fifo);
  EXPECT_TRUE(reader.result()) << err_.str();
  // Index 2 is the first call after the block opening and "begin".
  EXPECT_EQ(log_[2], "shiftRegister DR tdi=10100101 tdo=- mask=-");
}

TEST_F(XsvfReaderFileTest, MissingFileIsReportedWithoutTouchingTheDevice) {
  XsvfReader reader(device_, console_, false, false);
  reader.open(folder_.path() + "/none.xsvf");
  // The heading goes to the error stream and the system's reason to the output stream.
  EXPECT_EQ(err_.str(), "ERROR Cannot open input file " + folder_.path() + "/none.xsvf\n");
  EXPECT_EQ(out_.str(), "\tNo such file or directory\n");
  EXPECT_FALSE(reader.result());
  // The device is not touched, so no bracket is logged.
  EXPECT_TRUE(log_.empty());
}

TEST_F(XsvfReaderFileTest, FolderIsAnInputReadError) {
  XsvfReader reader(device_, console_, false, false);
  // A folder is opened but cannot be read. That surfaces as an XsvfInputError exception rather
  // than a console report.
  try {
    reader.open(folder_.path());
    // Reached only if open returns normally instead of throwing.
    FAIL() << "no exception";
  } catch (const XsvfInputError& e) {
    EXPECT_STREQ(e.what(), "Failed reading input file: Is a directory");
  }
  EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace converter::xsvf
