// End-to-end tests: run the built qbxconv (see qbxconv_fixture.h) and compare
// what it prints, its exit status and the output file.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "converter/driver/expected_usage.h"
#include "converter/driver/qbxconv_fixture.h"

namespace converter::driver {
namespace {

namespace fs = std::filesystem;
using testing_texts::kUsage;

// With no arguments the run expects status 255, the usage text followed by "Processing Failed" on
// out, and one "Missing" line on err for each absent positional name, in the order input,
// configuration, output.
TEST_F(QbxconvTest, NoArgumentsPrintsUsageAndNamesEveryMissingFile) {
  const RunResult r = run({});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(kUsage + "Processing Failed\n", r.out);
  EXPECT_EQ("Missing <input file>\nMissing <config file>\nMissing <output file>\n", r.err);
}

// The -h comes after all three names and still wins: status 0, only the usage text on out, nothing
// on err, and c.qbx is never created even though a valid configuration exists.
TEST_F(QbxconvTest, HelpAfterTheFilesPrintsUsageAndTouchesNoFile) {
  write("a.cfg", "DeviceType = QK502\n");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx", "-h"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(kUsage, r.out);
  EXPECT_EQ("", r.err);
  EXPECT_FALSE(fs::exists(work_ / "c.qbx"));
}

// The bad -I state name takes precedence over the later -h. Status is 1 rather than 255 or 0,
// nothing reaches out, and err lists the state names that -I accepts.
TEST_F(QbxconvTest, UnknownStateNameEndsWithStatusOneBeforeHelp) {
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx", "-Ixyz", "-h"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("Invalid initial state option '-Ixyz'\n\tStates: TLR RTI UNK PIR PDR SIR SDR CIR CDR\n", r.err);
  EXPECT_FALSE(fs::exists(work_ / "c.qbx"));
}

TEST_F(QbxconvTest, MissingConfigurationIsReportedAndLeavesTheOutputAsItWas) {
  write("c.qbx", "QBX2 old contents");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Processing Failed\n", r.out);
  EXPECT_EQ("Config Exception: Unable to open file\n\tprocessing line 0 in a.cfg\n", r.err);
  EXPECT_EQ("QBX2 old contents", readFile(work_ / "c.qbx"));
}

// -QE empties err, but out still carries "Processing Failed" and the status stays 255.
TEST_F(QbxconvTest, QuietErrorsKeepsOnlyProcessingFailed) {
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx", "-QE"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Processing Failed\n", r.out);
  EXPECT_EQ("", r.err);
}

// Without DeviceType the notes announce the generic type. The settings are dumped sorted by key
// (ClockFrequency before Zeta), with the quotes stripped from "two words". The run still fails
// with 255 and leaves c.qbx as it was; -EB is accepted although nothing is written.
TEST_F(QbxconvTest, WithoutDeviceTypeBuildsTheGenericPairAndFails) {
  write("a.cfg", "Zeta = \"two words\"\nClockFrequency = 1.0E+6\n");
  write("b.svf", "SIR 8 TDI(AB);\n");
  write("c.qbx", "QBX2 old contents");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx", "-EB"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(
      "NOTE: Converter version 2.100\n"
      "NOTE: The \"DeviceType\" not specified in a.cfg ...\n"
      "NOTE: Defaulting to generic type\n"
      "********* Configuration Settings ************\n"
      "ClockFrequency = 1.0E+6\n"
      "Zeta = two words\n"
      "*********************************************\n"
      "\n"
      "Processing Failed\n",
      r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ("QBX2 old contents", readFile(work_ / "c.qbx"));
}

// A lowercase qk502 is refused as unsupported, so the DeviceType match is case sensitive. This
// error goes to out, not err, and no output file appears.
TEST_F(QbxconvTest, DeviceTypeIsComparedWithCase) {
  write("a.cfg", "DeviceType = qk502\n");
  write("b.svf", "HALT;\n");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(
      "NOTE: Converter version 2.100\nERROR: Unsupported DeviceType qk502\n\tSupported DeviceType: QK502\n"
      "Processing Failed\n",
      r.out);
  EXPECT_EQ("", r.err);
  EXPECT_FALSE(fs::exists(work_ / "c.qbx"));
}

TEST_F(QbxconvTest, ConfigurationSyntaxErrorNamesItsLine) {
  write("a.cfg", "DeviceType = QK502\nKey == Value\n");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Processing Failed\n", r.out);
  EXPECT_EQ("Config Exception: Syntax error\n\tprocessing line 2 in a.cfg\n", r.err);
}

// This is the settings dump expected when a configuration sets only DeviceType = QK502: every
// filled-in default, sorted by key between the star rules, then a blank line. The successful
// conversion test reuses it as the prefix of out.
const std::string kQK502Dump =
    "NOTE: Converter version 2.100\n"
    "NOTE: Generating QK502\n"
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
    "\n";

// Configuration warnings follow the settings dump on err, one report per
// entry; -QW silences them, and a configuration without DeviceType is only
// listed, not checked. None of them stops the run.
TEST_F(QbxconvTest, ConfigurationWarningsGoToErrUnlessQuiet) {
  // ClockDivder is a near miss of ClockDivider and draws a suggestion. TRSTMode differs from
  // TrstMode only in letter case and is flagged as having no effect. Each warning cites its
  // configuration line, counted from 1.
  write("a.cfg", "DeviceType = QK502\nClockDivder = 4\nTRSTMode = High\n");
  write("b.svf", "HALT;\n");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(
      "WARNING in configuration file\n\tUnknown setting 'ClockDivder' (did you mean 'ClockDivider'?) at line 2\n"
      "WARNING in configuration file\n\tTRSTMode has no effect (the setting is TrstMode) at line 3\n",
      r.err);
  // The same files with -QW still succeed, and err is empty.
  const RunResult quiet = run({"a.cfg", "b.svf", "c.qbx", "-QW"});
  EXPECT_EQ(0, quiet.status);
  EXPECT_EQ("", quiet.err);

  // Rewriting a.cfg without DeviceType sends the run down the generic path. The misspelling draws
  // no warning there, and the run fails with 255.
  write("a.cfg", "ClockDivder = 4\n");
  const RunResult generic = run({"a.cfg", "b.svf", "c.qbx"});
  EXPECT_EQ(255, generic.status);
  EXPECT_EQ("", generic.err);
}

// HALT alone needs no scan data, so both the longest vector and the longest buffered lengths print
// as 0 after the capacity summary.
TEST_F(QbxconvTest, ConvertsForQK502WithTheDefaults) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", "HALT;\n");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(kQK502Dump +
                "Configured Macro(s): 16\n"
                "Configured Vector(s): 4\n"
                "Configured Bits per vector: 3584\n"
                "\n"
                "Longest Vector Bit Length: 0\n"
                "Longest Buffered Bit Length: 0\n",
            r.out);
  EXPECT_EQ("", r.err);
  // The reset of the unknown start state, the configuration registers and the
  // final move, in a little-endian file.
  const unsigned char expected[] = {
      0x32, 0x58, 0x42, 0x51, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
      0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00,
      0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0xfe, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x1e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x02, 0x00, 0xff, 0xff, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x7c, 0x00, 0x03, 0x05, 0x03, 0x00, 0xff, 0xff, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
  };
  // readFile yields the file as a byte string. Building a string from the whole array therefore
  // checks both the exact length and every byte, including the byte order of multi-byte fields.
  EXPECT_EQ(std::string(std::begin(expected), std::end(expected)), readFile(work_ / "c.qbx"));
}

// A directory opens but cannot be read: the scanner's failure ends the program
// with status 2 and nothing else, and the execution block's file is gone.
TEST_F(QbxconvTest, InputThatCannotBeReadEndsWithStatusTwo) {
  // A folder can be opened but not read, so the failure comes from the flex scanner. The run exits
  // with status 2, and the scanner message still reaches err despite -QE. "Processing Failed"
  // never appears, so the driver's own failure path is not reached.
  write("a.cfg", "DeviceType = QK502\n");
  fs::create_directory(work_ / "dir.svf");
  const RunResult r = run({"a.cfg", "dir.svf", "c.qbx", "-QE"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("input in flex scanner failed\n", r.err);
  EXPECT_EQ(std::string::npos, r.out.find("Processing Failed"));
}

// When -EB is followed by -EL, the later option wins. little.qbx therefore starts with the same
// four-byte tag as big.qbx, in reversed byte order.
TEST_F(QbxconvTest, ByteOrderOptionReachesTheQK502Generator) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", "HALT;\n");
  ASSERT_EQ(0, run({"a.cfg", "b.svf", "big.qbx", "-EB"}).status);
  ASSERT_EQ(0, run({"a.cfg", "b.svf", "little.qbx", "-EB", "-EL"}).status);
  EXPECT_EQ("QBX2", readFile(work_ / "big.qbx").substr(0, 4));
  EXPECT_EQ("2XBQ", readFile(work_ / "little.qbx").substr(0, 4));
}

// A failure while the device and generator are built lies outside the
// reading of the input: its report names line 0.
TEST_F(QbxconvTest, CapacityThatIsNotANumberFailsTheGeneratorAtLineZero) {
  write("a.cfg", "DeviceType = QK502\nMaximumMacros = many\n");
  write("b.svf", "HALT;\n");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
  EXPECT_EQ(255, r.status);
  EXPECT_NE(std::string::npos, r.out.find("MaximumMacros = many\n"));
  EXPECT_EQ(std::string::npos, r.out.find("Configured Macro(s)"));
  EXPECT_NE(std::string::npos, r.out.find("Configured Vector(s): 4\nConfigured Bits per vector: 3584\n"
                                          "Processing Failed\n"));
  EXPECT_EQ(
      "TapGenerator exception: MaximumMacros missing or invalid in configuration\n"
      "\tprocessing line 0 in b.svf\n",
      r.err);
  EXPECT_FALSE(fs::exists(work_ / "c.qbx"));
}

// A device failure in the middle of the input names the SVF line it arose on.
TEST_F(QbxconvTest, DeviceFailureNamesTheSvfLine) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", "SIR 8 TDI(AB);\n! far states\nSTATE DRPAUSE IRPAUSE DRPAUSE;\nHALT;\n");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(
      "TapDevice exception: Excess total shift bits in QK502::StateMacro\n"
      "\tprocessing line 3 in b.svf\n",
      r.err);
  // With -QE the device report disappears from err, but out still ends in "Processing Failed".
  const RunResult quiet = run({"a.cfg", "b.svf", "c.qbx", "-QE"});
  EXPECT_EQ(255, quiet.status);
  EXPECT_EQ("", quiet.err);
  // The substr assumes out holds at least the 18 characters of "Processing Failed\n". This holds
  // here because the settings dump comes before it.
  EXPECT_EQ("Processing Failed\n", quiet.out.substr(quiet.out.size() - 18));
}

// An output name that is the configuration or the input file under any name
// is refused before anything is opened, so the user's files survive intact.
TEST_F(QbxconvTest, OutputThatIsTheConfigurationOrTheInputIsRefusedAndBothSurvive) {
  // Every case rewrites both source files and then checks them byte for byte afterwards, so
  // truncation or replacement of either would be caught.
  const std::string config = "DeviceType = QK502\n";
  const std::string svf = "SIR 8 TDI(AB);\nHALT;\n";
  const std::string kIsConfig = "Output file is the same file as the configuration file\n";
  const std::string kIsInput = "Output file is the same file as the input file\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* symlink = nullptr;  // out.qbx becomes a link to this file
    // When set, out.qbx becomes a second hard link to this file, sharing its inode, so only a
    // comparison of file identity can tell them apart.
    const char* hardLink = nullptr;
    std::string err;
  };
  // When all three names are the same file, the configuration clash is the one reported, so that
  // check comes before the input check. The last case reaches b.svf through ".." and "." segments
  // rather than by its plain name.
  const Case cases[] = {
      {"output is input", {"a.cfg", "b.svf", "b.svf"}, nullptr, nullptr, kIsInput},
      {"output is config", {"a.cfg", "b.svf", "a.cfg"}, nullptr, nullptr, kIsConfig},
      {"config first when all three agree", {"b.svf", "b.svf", "b.svf"}, nullptr, nullptr, kIsConfig},
      {"symlink to input", {"a.cfg", "b.svf", "out.qbx"}, "b.svf", nullptr, kIsInput},
      {"symlink to config", {"a.cfg", "b.svf", "out.qbx"}, "a.cfg", nullptr, kIsConfig},
      {"hard link to input", {"a.cfg", "b.svf", "out.qbx"}, nullptr, "b.svf", kIsInput},
      {"hard link to config, quiet", {"a.cfg", "b.svf", "out.qbx", "-QE"}, nullptr, "a.cfg", kIsConfig},
      {"through another folder", {"a.cfg", "b.svf", "../work/./b.svf"}, nullptr, nullptr, kIsInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("a.cfg", config);
    write("b.svf", svf);
    // The entry left by the previous case is removed first. Otherwise create_symlink or
    // create_hard_link would throw because out.qbx already exists.
    fs::remove(work_ / "out.qbx");
    // The symlink target is a bare relative name, resolved from the link's own folder, work_. The
    // hard link needs the full path of an existing file.
    if (c.symlink) fs::create_symlink(c.symlink, work_ / "out.qbx");
    if (c.hardLink) fs::create_hard_link(work_ / c.hardLink, work_ / "out.qbx");

    const RunResult r = run(c.args);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("Processing Failed\n", r.out);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(config, readFile(work_ / "a.cfg"));
    EXPECT_EQ(svf, readFile(work_ / "b.svf"));
  }
}

// A run that fails for any reason leaves the output name exactly as it was:
// the earlier program byte for byte, and no other file beside it.
TEST_F(QbxconvTest, FailedRunLeavesTheEarlierProgramByteForByte) {
  // A real program is built first, so every later failure can be checked against known earlier
  // output bytes.
  write("a.cfg", "DeviceType = QK502\n");
  write("good.svf", "SIR 8 TDI(AB);\nSDR 16 TDI(1234);\n");
  ASSERT_EQ(0, run({"a.cfg", "good.svf", "c.qbx"}).status);
  const std::string program = readFile(work_ / "c.qbx");
  ASSERT_GT(program.size(), 96u);

  struct Case {
    const char* name;
    std::string svf;  // "" makes bad.svf a folder: unreadable input
    std::vector<std::string> args;
    int status;
  };
  // The cases reach each way a run can end without replacing c.qbx. These are a syntax error after
  // commands that already converted, a RUNTEST the device cannot hold, a scanner read failure (2),
  // an absent configuration, a bad -I state (1), an unknown option, and plain -h (0).
  const Case cases[] = {
      {"syntax error after converted commands", "SIR 8 TDI(AB);\nSDR 16 TDI(1234);\nSDR x;\n",
       {"a.cfg", "bad.svf", "c.qbx"}, 255},
      {"device failure", "SIR 8 TDI(AB);\nRUNTEST 100000 SEC;\n", {"a.cfg", "bad.svf", "c.qbx", "-QE"}, 255},
      {"unreadable input", "", {"a.cfg", "bad.svf", "c.qbx"}, 2},
      {"missing configuration", "HALT;\n", {"none.cfg", "bad.svf", "c.qbx"}, 255},
      {"invalid state option", "HALT;\n", {"a.cfg", "bad.svf", "c.qbx", "-Ixyz"}, 1},
      {"unknown option", "HALT;\n", {"a.cfg", "bad.svf", "c.qbx", "-B"}, 255},
      {"usage text", "HALT;\n", {"a.cfg", "bad.svf", "c.qbx", "-h"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all is used because the previous case may have left bad.svf as a folder.
    fs::remove_all(work_ / "bad.svf");
    if (c.svf.empty()) {
      fs::create_directory(work_ / "bad.svf");
    } else {
      write("bad.svf", c.svf);
    }
    EXPECT_EQ(c.status, run(c.args).status);
    EXPECT_EQ(program, readFile(work_ / "c.qbx"));
    // The folder must hold exactly these four names, so no temporary or partly written output may
    // remain beside c.qbx after any failure.
    EXPECT_EQ((std::set<std::string>{"a.cfg", "bad.svf", "c.qbx", "good.svf"}), names(work_));
  }
}

// A fourth name (two SVF files from a glob before the output name), a mistyped
// option, or the names swapped: the run is refused or fails, and every file
// stays as it was.
TEST_F(QbxconvTest, ExtraNameUnknownOptionOrSwappedNamesLeaveEveryFileUntouched) {
  // All four files are rewritten before each case and compared afterwards, so every case starts
  // from the same contents.
  const std::map<std::string, std::string> files = {
      {"a.cfg", "DeviceType = QK502\n"},
      {"x.svf", "SIR 8 TDI(AB);\nHALT;\n"},
      {"y.svf", "SDR 16 TDI(1234);\n"},
      {"out.qbx", "QBX2 an earlier program"},
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  // Each unknown-option report appends this list of accepted options.
  const std::string options = "\tOptions: -QW -QE -EL -EB -EN -L -I<state> -F<state> -h\n";
  // The cases show several things. A fourth positional name is refused by name. Argument errors
  // reach err even with -QE. Only the first refusal is reported (-x, not the extra y.svf). An
  // option word must match exactly (-Lfoo). An existing non-QBX file given as output is refused
  // and kept.
  const Case cases[] = {
      {"a glob of two SVF files", {"a.cfg", "x.svf", "y.svf", "out.qbx"}, "Unexpected argument 'out.qbx'\n"},
      {"mistyped option, quiet", {"-QE", "a.cfg", "x.svf", "out.qbx", "-B", "-EB"}, "Unknown option '-B'\n" + options},
      {"the first refusal counts", {"a.cfg", "-x", "x.svf", "out.qbx", "y.svf"}, "Unknown option '-x'\n" + options},
      {"an option word with more letters",
       {"a.cfg", "x.svf", "out.qbx", "-Lfoo"},
       "Unknown option '-Lfoo'\n" + options},
      {"output and input swapped, quiet",
       {"a.cfg", "out.qbx", "x.svf", "-QE"},
       "Output file 'x.svf' exists and is not a QBX program; it is left as it is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, text] : files) write(name, text);
    const RunResult r = run(c.args);
    EXPECT_EQ(255, r.status);
    // The min keeps substr from throwing out_of_range when out is shorter than 18 characters, so a
    // short out fails the comparison instead.
    EXPECT_EQ("Processing Failed\n", r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 18)));
    EXPECT_EQ(c.err, r.err);
    for (const auto& [name, text] : files) EXPECT_EQ(text, readFile(work_ / name)) << name;
    // Four names means no file was created beside the originals.
    EXPECT_EQ(4u, names(work_).size());
  }
}

// The program goes where symbolic links point, followed one by one (a
// relative link from the link's own folder), and every link stays a link.
TEST_F(QbxconvTest, OutputThroughSymbolicLinksReplacesTheTargetAndKeepsTheLinks) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", "SIR 8 TDI(AB);\nHALT;\n");
  ASSERT_EQ(0, run({"a.cfg", "b.svf", "plain.qbx"}).status);
  const std::string program = readFile(work_ / "plain.qbx");
  fs::create_directory(work_ / "sub");
  write("sub/old.qbx", "QBX2 an earlier program");
  // to_old points at an existing file and to_new at one not yet made, which the run must create.
  // chain.qbx needs two hops.
  fs::create_symlink("sub/old.qbx", work_ / "to_old.qbx");
  fs::create_symlink("sub/new.qbx", work_ / "to_new.qbx");
  fs::create_symlink("sub/hop.qbx", work_ / "chain.qbx");
  // This relative target is resolved from sub, the folder holding hop.qbx, so the chain ends at
  // sub/end.qbx.
  fs::create_symlink("end.qbx", work_ / "sub/hop.qbx");  // sub/end.qbx
  const std::map<std::string, std::string> links = {
      {"to_old.qbx", "sub/old.qbx"}, {"to_new.qbx", "sub/new.qbx"}, {"chain.qbx", "sub/end.qbx"}};
  // For each link, the run must succeed, the link must stay a symlink, and the final target must
  // hold the same bytes as plain.qbx.
  for (const auto& [link, target] : links) {
    SCOPED_TRACE(link);
    EXPECT_EQ(0, run({"a.cfg", "b.svf", link}).status);
    EXPECT_TRUE(fs::is_symlink(work_ / link));
    EXPECT_EQ(program, readFile(work_ / target));
  }
  // Both links in the chain keep their original text, so only the last target was written.
  EXPECT_EQ("sub/hop.qbx", fs::read_symlink(work_ / "chain.qbx").string());
  EXPECT_EQ("end.qbx", fs::read_symlink(work_ / "sub/hop.qbx").string());
  // sub holds exactly these four entries, so no temporary file is left beside the targets.
  EXPECT_EQ((std::set<std::string>{"end.qbx", "hop.qbx", "new.qbx", "old.qbx"}), names(work_ / "sub"));
}

// A replaced program keeps the permission bits the user gave the earlier
// one; a new one gets the usual bits under the umask.
TEST_F(QbxconvTest, ProgramKeepsTheEarlierPermissionBitsOrFollowsTheUmask) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", "HALT;\n");
  write("old.qbx", "QBX2 an earlier program");
  fs::permissions(work_ / "old.qbx", static_cast<fs::perms>(0604));
  // The umask is changed only around the two runs and restored before any ASSERT, so a failing
  // assertion cannot leave this process with the altered mask.
  const mode_t previous = ::umask(027);
  const int replaced = run({"a.cfg", "b.svf", "old.qbx"}).status;
  const int created = run({"a.cfg", "b.svf", "new.qbx"}).status;
  ::umask(previous);
  ASSERT_EQ(0, replaced);
  ASSERT_EQ(0, created);
  EXPECT_EQ(static_cast<fs::perms>(0604), fs::status(work_ / "old.qbx").permissions());
  // A new file gets 0666 with the 027 umask cleared: 0666 & ~027 = 0640. The replaced file keeps
  // its earlier 0604.
  EXPECT_EQ(static_cast<fs::perms>(0640), fs::status(work_ / "new.qbx").permissions());
}

// "qbxconv ... out.qbx > out.qbx": the shell empties the old file and points
// the console at it; the program still takes the name, without console text.
TEST_F(QbxconvTest, ConsoleRedirectedIntoTheOutputNameStillLeavesTheProgram) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", "SIR 8 TDI(AB);\nHALT;\n");
  ASSERT_EQ(0, run({"a.cfg", "b.svf", "plain.qbx"}).status);
  // The shell empties c.qbx and sends both streams into it before qbxconv starts. TMPDIR points at
  // tmp_, and QBX_BINARY_DIR joins the command by literal concatenation.
  const std::string command = "cd '" + work_.string() + "' && TMPDIR='" + tmp_.string() + "' '" QBX_BINARY_DIR
                              "/qbxconv' a.cfg b.svf c.qbx > c.qbx 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  // c.qbx must equal plain.qbx exactly, so no console text may be mixed into the finished program.
  EXPECT_EQ(readFile(work_ / "plain.qbx"), readFile(work_ / "c.qbx"));
}

// A scan too long for memory needs temporary files; when they cannot be made
// or written, the run must fail loudly instead of writing fill bits as scan data.
struct QbxconvStorageTest : QbxconvTest {
  void SetUp() override {
    QbxconvTest::SetUp();
    write("a.cfg", "DeviceType = QK502\n");
    // Each hex digit is 4 bits, so 200008 digits give 800032 bits, and the SDR length field is
    // built from the same number.
    constexpr std::size_t kDigits = 200008;  // 800032 bits: beyond the in-memory limit
    write("b.svf", "SIR 8 TDI(AB);\nSDR " + std::to_string(kDigits * 4) + " TDI(" +
                       std::string(kDigits, 'A') + ");\n");
  }

  // The helper is static so both storage tests can share it. ASSERT_GE returns before substr could
  // throw on a short out, and find returning 0 requires err to begin with the exception prefix.
  static void expectReportedFailure(const RunResult& r) {
    EXPECT_EQ(255, r.status);
    ASSERT_GE(r.out.size(), 18u);
    EXPECT_EQ("Processing Failed\n", r.out.substr(r.out.size() - 18));
    EXPECT_EQ(0u, r.err.find("STDC++ Exception: ")) << r.err;
  }
};

TEST_F(QbxconvStorageTest, NoTemporaryFolderEndsTheRunAsFailed) {
  write("not_a_folder", "a regular file");
  // Two unusable temporary folders are tried: a path that does not exist and a regular file. Each
  // is passed as the second run argument.
  for (const fs::path& tmpdir : {scratch_ / "no_such_folder", work_ / "not_a_folder"}) {
    SCOPED_TRACE(tmpdir.filename().string());
    expectReportedFailure(run({"a.cfg", "b.svf", "c.qbx"}, tmpdir));
  }
  // The run must not create the missing temporary folder as a side effect.
  EXPECT_FALSE(fs::exists(scratch_ / "no_such_folder"));
}

TEST_F(QbxconvStorageTest, FullDiskWhileStoringALongScanEndsTheRunAsFailed) {
  // The default temporary folder is used, and the third run argument is 64 * 1024 = 65536. That is
  // less than the 100004 bytes that the 800032-bit scan occupies as packed bits.
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"}, std::nullopt, 64 * 1024);
  expectReportedFailure(r);
  // The failure arises while the long scan on line 2 is read.
  EXPECT_NE(std::string::npos, r.err.find("\n\tprocessing line 2 in b.svf\n")) << r.err;
}

}  // namespace
}  // namespace converter::driver
