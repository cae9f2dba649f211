/*
 * Tests ConversionScript: parsing option text into ConversionOptions and rebuilding it in a fixed
 * canonical order, making file names absolute against the current folder, reading a script file
 * whose first word names the converter program, and saving and comparing scripts. The
 * parameterised suites feed tables of input and expected values through one test body each. The
 * other tests use TempFolder and InFolder to fix the current folder, so that the absolute names
 * they expect can be predicted. Reading tests write content to a file, construct a script from its
 * path and check each getter, and saving tests read the written file back through a second
 * ConversionScript.
 */
#include "workbench/scripting/conversion_script.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "workbench/scripting/test_folders.h"

namespace workbench::scripting {
namespace {

namespace fs = std::filesystem;

using workbench::testing_support::FifoWatchdog;
using workbench::testing_support::InFolder;
using workbench::testing_support::ReadFile;
using workbench::testing_support::TempFolder;
using workbench::testing_support::WriteFile;

// One option-text example: the text given to SetOptionsText, the ConversionOptions it should
// yield, and the text OptionsText should then return.
struct OptionTextCase {
  const char* text;
  ConversionOptions expected;
  const char* canonical;
};

// Lets gtest show a failing case by its input text, quoted so that blanks and line ends stay
// visible.
void PrintTo(const OptionTextCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.text));
}

class OptionTextTest : public testing::TestWithParam<OptionTextCase> {};

TEST_P(OptionTextTest, ParsesValuesAndRebuildsCanonicalText) {
  const OptionTextCase& c = GetParam();
  ConversionScript script;
  // The second argument is where scanning starts in the text; 0 takes the whole text, as
  // SetOptionsTextStartsAtThePosition shows.
  script.SetOptionsText(c.text, 0);
  EXPECT_EQ(c.expected, script.GetOptions());
  EXPECT_EQ(c.canonical, script.OptionsText());
}

// Builds expected options in field order: load flag, suppress value, byte order, then the initial
// and final state pairs whose first members are 0 and 1; for example "-L -QE -EB -ITLR -FSDR"
// parses to Options(1, 2, 2, TLR, SDR).
ConversionOptions Options(int load, int suppress, int byte_order, int initial, int final_code) {
  return ConversionOptions{load, suppress, byte_order, {0, initial}, {1, final_code}};
}

// The cases show the rules: output order is -QW, -QE, the byte order, -L, -I, -F, then -V, each
// followed by a blank; of -EB (2) and -EL (1) the later in the text wins, and 0 writes neither;
// -QW adds 1 and -QE adds 2 to the suppress value, so both give 3; a repeated -I keeps the last;
// an unknown state name or empty text gives UNK; letters match in either case.
INSTANTIATE_TEST_SUITE_P(
    Examples, OptionTextTest,
    testing::Values(
        OptionTextCase{"-FSDR -ITLR -L -EB -QE", Options(1, 2, 2, TLR, SDR),
                       "-QE -EB -L -ITLR -FSDR "},
        OptionTextCase{"-EB -EL", Options(0, 0, 1, UNK, UNK), "-EL -IUNK -FUNK "},
        OptionTextCase{"-EL -EB", Options(0, 0, 2, UNK, UNK), "-EB -IUNK -FUNK "},
        OptionTextCase{"-EB", Options(0, 0, 2, UNK, UNK), "-EB -IUNK -FUNK "},
        OptionTextCase{"-ITLR -ISDR", Options(0, 0, 0, SDR, UNK), "-ISDR -FUNK "},
        OptionTextCase{"-IXYZ", Options(0, 0, 0, UNK, UNK), "-IUNK -FUNK "},
        OptionTextCase{"", Options(0, 0, 0, UNK, UNK), "-IUNK -FUNK "},
        OptionTextCase{"-qw -qe -frti -ipdr", Options(0, 3, 0, PDR, RTI),
                       "-QW -QE -IPDR -FRTI "},
        // Tokens are found as substrings, whatever surrounds them.
        OptionTextCase{"x-QWy\n-FPIR\t-ISIR", Options(0, 1, 0, SIR, PIR), "-QW -ISIR -FPIR "},
        // -V, in either case, comes last.
        OptionTextCase{"-v -L -IRTI", ConversionOptions{1, 0, 0, {0, RTI}, {1, UNK}, 1},
                       "-L -IRTI -FUNK -V "}));

// Starting at position 4 skips "-QW ", so only -QE counts and the suppress value is 2.
TEST(ConversionScriptTest, SetOptionsTextStartsAtThePosition) {
  ConversionScript script;
  script.SetOptionsText("-QW -QE", 4);
  EXPECT_EQ("-QE -IUNK -FUNK ", script.OptionsText());
}

// SetOptions rewrites the text from the values, and GetOptions returns the same values, so the two
// forms stay in step.
TEST(ConversionScriptTest, SetOptionsRebuildsTheText) {
  ConversionScript script;
  script.SetOptions(Options(1, 1, 1, RTI, PDR));
  EXPECT_EQ("-QW -EL -L -IRTI -FPDR ", script.OptionsText());
  EXPECT_EQ(Options(1, 1, 1, RTI, PDR), script.GetOptions());
}

// Codes 7 and 99 have no name, so both are written as UNK rather than refused.
TEST(ConversionScriptTest, StateCodeOutsideTheTableIsWrittenAsUnknown) {
  ConversionScript script;
  script.SetOptions(Options(0, 0, 0, 7, 99));
  EXPECT_EQ("-IUNK -FUNK ", script.OptionsText());
}

// A fresh script names fixed demo files below the current folder and has no script file yet; its
// command line quotes each of the three names and appends the option text, trailing blank
// included.
TEST(ConversionScriptTest, DefaultScriptNamesTheDemoFilesBelowTheCurrentFolder) {
  TempFolder folder;
  InFolder in(folder.path);
  const std::string here = fs::current_path().string();
  ConversionScript script;
  EXPECT_EQ(here + "/ConfigFiles/QKA502.cfg", script.ConfigFile());
  EXPECT_EQ(here + "/SVF_Demo_Files/Interconnect.svf", script.SvfFile());
  EXPECT_EQ(here + "/QBX_Demo_Files/Interconnect.qbx", script.QbxFile());
  EXPECT_EQ("-IUNK -FUNK ", script.OptionsText());
  EXPECT_EQ(Options(0, 0, 0, UNK, UNK), script.GetOptions());
  EXPECT_EQ("", script.ScriptFile());
  EXPECT_EQ("qbxconv \"" + here + "/ConfigFiles/QKA502.cfg\" \"" + here +
                "/SVF_Demo_Files/Interconnect.svf\" \"" + here +
                "/QBX_Demo_Files/Interconnect.qbx\" -IUNK -FUNK ",
            script.CommandLine());
}

// Names are normalised without the folders having to exist: "Configs/../Demo.CFG" loses the pair
// and "./a b.svf" the dot, an absolute name is kept as given, and letter case never changes.
TEST(ConversionScriptTest, FileNamesAreMadeAbsoluteAndKeepTheirCase) {
  TempFolder folder;
  InFolder in(folder.path);
  const std::string here = fs::current_path().string();
  ConversionScript script;
  script.SetConfigFile("Configs/../Demo.CFG");
  script.SetSvfFile("./a b.svf");
  script.SetQbxFile("/abs/Out.qbx");
  EXPECT_EQ(here + "/Demo.CFG", script.ConfigFile());
  EXPECT_EQ(here + "/a b.svf", script.SvfFile());
  EXPECT_EQ("/abs/Out.qbx", script.QbxFile());
}

// A leading ~ naming no existing user is not expanded, so the name counts as relative, and a
// following .. still removes that first component.
TEST(ConversionScriptTest, HomeOfAnUnknownUserStaysLiteralBelowTheCurrentFolder) {
  TempFolder folder;
  InFolder in(folder.path);
  const std::string here = fs::current_path().string();
  ConversionScript script;
  script.SetSvfFile("~qbx-no-such-user/a.svf");
  script.SetQbxFile("~qbx-no-such-user/../out.qbx");
  EXPECT_EQ(here + "/~qbx-no-such-user/a.svf", script.SvfFile());
  EXPECT_EQ(here + "/out.qbx", script.QbxFile());
}

// One script-file example: a name for gtest, the file bytes, and the expected three names and
// option text; an empty string marks a value the reader did not find.
struct ReadCase {
  const char* name;
  std::string_view content;
  const char* config;
  const char* svf;
  const char* qbx;
  const char* options;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadScriptTest : public testing::TestWithParam<ReadCase> {};

// Only a space ends an unquoted word, so a line end or a tab stays inside it; with a tab after the
// program word every name shifts back by one.
TEST_P(ReadScriptTest, TakesNamesAndOptions) {
  const ReadCase& c = GetParam();
  TempFolder folder;
  InFolder root("/");  // relative names in the cases resolve against "/"
  WriteFile(folder.path / "s.qbs", c.content);
  // Constructing from a path reads and parses the file at once, and the path itself is kept as
  // ScriptFile.
  const ConversionScript script((folder.path / "s.qbs").string());
  EXPECT_EQ(c.config, script.ConfigFile());
  EXPECT_EQ(c.svf, script.SvfFile());
  EXPECT_EQ(c.qbx, script.QbxFile());
  EXPECT_EQ(c.options, script.OptionsText());
  EXPECT_EQ((folder.path / "s.qbs").string(), script.ScriptFile());
}

// Names are quoted with " or ' and a quoted name ends at the next quote of either kind, so
// it's.cfg splits and the leftover relative word becomes /s.cfg" under the root folder; the third
// name runs to the end if its quote is never closed; option text, later lines included, follows
// the third name and stays empty with only two names; a zero byte ends the text.
INSTANTIATE_TEST_SUITE_P(
    Examples, ReadScriptTest,
    testing::Values(
        ReadCase{"DoubleQuotes", "QBXCONV \"/d/a.cfg\" \"/d/b.svf\" \"/d/c.qbx\" -QE -FSDR ",
                 "/d/a.cfg", "/d/b.svf", "/d/c.qbx", "-QE -IUNK -FSDR "},
        ReadCase{"ProgramWordIsAPathInAnyCase",
                 "  C:\\Tools\\QbxConv.EXE '/d/a.cfg' '/d/b.svf' '/d/c.qbx' -l", "/d/a.cfg",
                 "/d/b.svf", "/d/c.qbx", "-L -IUNK -FUNK "},
        ReadCase{"ProgramWordMustComeFirst", "RUN qbxconv \"/d/a.cfg\" \"/d/b.svf\" \"/d/c.qbx\"",
                 "", "", "", ""},
        ReadCase{"EmptyFile", "", "", "", "", ""},
        ReadCase{"UnquotedNamesEndAtABlank", "qbxconv /d/a.cfg   /d/b.svf /d/c.qbx -EL",
                 "/d/a.cfg", "/d/b.svf", "/d/c.qbx", "-EL -IUNK -FUNK "},
        ReadCase{"QuotedNameEndsAtEitherQuote", "qbxconv '/d/a.cfg\" '/d/b.svf' /d/c.qbx",
                 "/d/a.cfg", "/d/b.svf", "/d/c.qbx", "-IUNK -FUNK "},
        ReadCase{"ApostropheInsideAQuotedNameEndsIt",
                 "qbxconv \"/d/it's.cfg\" /d/b.svf /d/c.qbx -QW", "/d/it", "/s.cfg\"", "/d/b.svf",
                 "-QW -IUNK -FUNK "},
        ReadCase{"NamesKeepTheirCase", "qbxconv \"/D/Mixed.Cfg\" \"/D/B.svf\" \"/D/c.QBX\"",
                 "/D/Mixed.Cfg", "/D/B.svf", "/D/c.QBX", "-IUNK -FUNK "},
        ReadCase{"XsvfInputIsANameLikeAnother", "qbxconv /d/a.cfg /d/B.Xsvf /d/c.qbx", "/d/a.cfg",
                 "/d/B.Xsvf", "/d/c.qbx", "-IUNK -FUNK "},
        ReadCase{"TwoNamesTakeNoOptions", "qbxconv \"/d/a.cfg\" \"/d/b.svf\"  ", "/d/a.cfg",
                 "/d/b.svf", "", ""},
        ReadCase{"LastNameRunsToTheEnd", "qbxconv /d/a.cfg /d/b.svf \"/d/c.qbx", "/d/a.cfg",
                 "/d/b.svf", "/d/c.qbx", "-IUNK -FUNK "},
        ReadCase{"LaterLinesAreOptionText", "qbxconv /a /b /c \n-QW\n-ISDR\n", "/a", "/b", "/c",
                 "-QW -ISDR -FUNK "},
        ReadCase{"LineEndIsPartOfAName", "qbxconv /a /b /c\n-QW", "/a", "/b", "/c\n-QW",
                 "-IUNK -FUNK "},
        ReadCase{"ZeroByteEndsTheText",
                 std::string_view("qbxconv /a /b /c -QW\0-QE", 24), "/a", "/b", "/c",
                 "-QW -IUNK -FUNK "},
        ReadCase{"TabIsNotABlank", "qbxconv\t/a /b /c", "/b", "/c", "", ""}),
    [](const testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

// An unopenable file leaves every name and the option text empty and the options at zero values,
// but still keeps the path.
TEST(ConversionScriptTest, UnreadableFileGivesAnEmptyScript) {
  const ConversionScript script("/nonexistent/folder/x.qbs");
  EXPECT_EQ("", script.ConfigFile());
  EXPECT_EQ("", script.OptionsText());
  EXPECT_EQ(Options(0, 0, 0, UNK, UNK), script.GetOptions());
  EXPECT_EQ("/nonexistent/folder/x.qbs", script.ScriptFile());
}

// IsScript judges content alone: after leading blanks the first word must end in the program name
// in any case, and a zero byte or a control byte such as 0x1b or 0x7f makes the text refused,
// while tab, CR and LF are allowed.
TEST(ConversionScriptTest, OnlyTextWhoseFirstWordNamesTheConverterIsAScript) {
  struct Case {
    std::string_view content;
    bool script;
  };
  const Case cases[] = {
      {"qbxconv \"/d/a.cfg\" \"/d/b.svf\" \"/d/c.qbx\" -IUNK -FUNK ", true},
      {"  /usr/bin/QbxConv /a /b /c\r\n\t-QW\n", true},
      {"qbxconv", true},
      {"", false},
      {"   ", false},
      {"RUN qbxconv /a /b /c", false},
      {"TRST OFF;\nSIR 8 TDI(A5);\n", false},
      // A QBX program in either byte order, and other binary data.
      {std::string_view("2XBQ\x01\0\0\0qbxconv", 16), false},
      {std::string_view("QBX2\0\0\0\x01", 8), false},
      {std::string_view("qbxconv /a /b /c\0", 18), false},
      {"qbxconv /a\x1b[31m /b /c", false},
      {"qbxconv /a /b /c\x7f", false},
  };
  for (const Case& c : cases) {
    // PrintToString shows the failing content with its binary bytes escaped.
    EXPECT_EQ(c.script, ConversionScript::IsScript(c.content)) << testing::PrintToString(c.content);
  }
}

// The constructor must give up on a FIFO rather than wait for a writer to appear.
TEST(ConversionScriptTest, FifoOrOverlongFileGivesAnEmptyScriptWithoutWaiting) {
  TempFolder folder;
  FifoWatchdog fifo(folder.path / "fifo.qbs");
  ASSERT_TRUE(fifo.Made());
  EXPECT_EQ("", ConversionScript((folder.path / "fifo.qbs").string()).ConfigFile());
  EXPECT_FALSE(fifo.Blocked());

  std::string longer = "qbxconv /d/a.cfg /d/b.svf /d/c.qbx ";
  // Padding with blanks to one byte over kMaximumScriptSize makes an otherwise valid script
  // refused as a whole.
  longer.resize(ConversionScript::kMaximumScriptSize + 1, ' ');
  WriteFile(folder.path / "long.qbs", longer);
  EXPECT_EQ("", ConversionScript((folder.path / "long.qbs").string()).ConfigFile());
  // At exactly kMaximumScriptSize bytes the file is still read.
  longer.pop_back();
  WriteFile(folder.path / "long.qbs", longer);
  EXPECT_EQ("/d/a.cfg", ConversionScript((folder.path / "long.qbs").string()).ConfigFile());
}

// Saving writes CommandLine as the whole file and makes the saved path the script file; reading it
// back gives equal names and options.
TEST(ConversionScriptTest, SavedDefaultScriptReadsBackTheSame) {
  TempFolder folder;
  InFolder in(folder.path);
  ConversionScript script;
  ASSERT_TRUE(script.SaveTo((folder.path / "demo.qbs").string()));
  EXPECT_EQ((folder.path / "demo.qbs").string(), script.ScriptFile());
  EXPECT_EQ(script.CommandLine(), ReadFile(folder.path / "demo.qbs"));

  const ConversionScript again((folder.path / "demo.qbs").string());
  EXPECT_EQ(script.ConfigFile(), again.ConfigFile());
  EXPECT_EQ(script.SvfFile(), again.SvfFile());
  EXPECT_EQ(script.QbxFile(), again.QbxFile());
  EXPECT_EQ(script.OptionsText(), again.OptionsText());
  EXPECT_TRUE(ConversionScript::SameContent(script, again));
}

// SaveTo with an empty path reuses ScriptFile, so it fails until a first save has set one.
TEST(ConversionScriptTest, SaveWithoutPathWritesToTheScriptFile) {
  TempFolder folder;
  ConversionScript script;
  EXPECT_FALSE(script.SaveTo(""));  // a new script has nowhere to go
  ASSERT_TRUE(script.SaveTo((folder.path / "a.qbs").string()));
  script.SetOptionsText("-QW", 0);
  ASSERT_TRUE(script.SaveTo(""));
  // Rereading the file shows the option change made after the first save was written by the
  // second.
  EXPECT_EQ(ConversionScript((folder.path / "a.qbs").string()).OptionsText(), "-QW -IUNK -FUNK ");
}

// A folder that does not exist makes the write fail, reported as false.
TEST(ConversionScriptTest, SaveToAnUnwritablePlaceFails) {
  ConversionScript script;
  EXPECT_FALSE(script.SaveTo("/nonexistent/folder/x.qbs"));
}

// SameContent compares regardless of letter case, so the lower- and upper-case files match, but a
// different qbx name does not.
TEST(ConversionScriptTest, SameContentIgnoresCaseButNotText) {
  TempFolder folder;
  WriteFile(folder.path / "lower.qbs", "qbxconv /d/a.cfg /d/b.svf /d/c.qbx -qw");
  WriteFile(folder.path / "upper.qbs", "QBXCONV /D/A.CFG /D/B.SVF /D/C.QBX -QW");
  WriteFile(folder.path / "other.qbs", "QBXCONV /D/A.CFG /D/B.SVF /D/D.QBX -QW");
  const ConversionScript lower((folder.path / "lower.qbs").string());
  const ConversionScript upper((folder.path / "upper.qbs").string());
  const ConversionScript other((folder.path / "other.qbs").string());
  EXPECT_TRUE(ConversionScript::SameContent(lower, upper));
  EXPECT_FALSE(ConversionScript::SameContent(upper, other));
}

// CommandArguments gives an argument vector for a direct start: the program word, each name whole
// with its blanks and shell characters untouched, then the canonical option tokens without their
// trailing blanks.
TEST(ConversionScriptTest, CommandArgumentsAreTheNamesAndOneArgumentPerToken) {
  TempFolder folder;
  WriteFile(folder.path / "s.qbs", "qbxconv \"/d/a b.cfg\" \"/d/$(rm x).svf\" /d/c.qbx -EB -QE -L");
  const ConversionScript script((folder.path / "s.qbs").string());
  const std::vector<std::string> expected{"qbxconv", "/d/a b.cfg", "/d/$(rm x).svf", "/d/c.qbx",
                                          "-QE", "-EB", "-L", "-IUNK", "-FUNK"};
  EXPECT_EQ(expected, script.CommandArguments());
}

}  // namespace
}  // namespace workbench::scripting
