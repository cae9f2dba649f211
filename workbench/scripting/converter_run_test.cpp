/*
 * Drives the Run Script button of a QBXFrame and checks three things: what lands in its output
 * area, which message boxes appear and which files get written. Each test runs in a fresh
 * temporary folder made current by InFolder. That folder holds a config file and an SVF file under
 * the names the frame's script uses, and the converter path points at the shell script written
 * from kFakeConverter. The real-converter test swaps in the built qbxconv instead. The closing
 * death test checks that a pipe that cannot be made ends the process through FailStep with status
 * 1.
 */
#include "workbench/scripting/converter_run.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "workbench/shell/gui_test_support.h"
#include "workbench/shell/qbx_frame.h"

namespace workbench::scripting {
namespace {

using namespace testing_support;

// Stands in for the converter: shows its arguments, writes on both streams
// (a carriage return included) and leaves a mark in the output file it is given.
constexpr const char* kFakeConverter =
    "#!/bin/sh\n"
    "printf 'args:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\n'\n"
    "printf 'to stderr\\n' >&2\n"
    "n=$(cat runs 2>/dev/null || echo 0); n=$((n+1)); echo $n > runs\n"
    "printf 'run %s\\r\\n' $n\n"
    "printf 'converted' > \"$3\"\n";

// Every test starts with no QBX_Demo_Files folder, so any run that needs that folder first meets
// the create-folder question.
struct RunScriptTest : testing::Test {
  void SetUp() override {
    // The folder change comes first so that the script's relative names, and the runs counter the
    // shell script keeps, resolve inside the temporary folder.
    in.emplace(folder.path);
    // Read after the change, so the expected paths use the same spelling of the folder that the
    // process itself reports.
    here = fs::current_path().string();
    fs::create_directories(folder.path / "ConfigFiles");
    fs::create_directories(folder.path / "SVF_Demo_Files");
    WriteFile(folder.path / "ConfigFiles" / "QKA502.cfg", "DeviceType = QK502\n");
    WriteFile(folder.path / "SVF_Demo_Files" / "Interconnect.svf", "TRST OFF;\n");
    fake = folder.path / "fake-qbxconv";
    WriteFile(fake, kFakeConverter);
    // Without the execute bit the converter could not be started, and every run would end in the
    // launch warning.
    fs::permissions(fake, fs::perms::owner_all);
    frame = new shell::QBXFrame("Qbxdesk V1.0 - Untitled");
    frame->SetConverterPath(fake.string());
  }
  // Destroy only queues the frame for deletion, and ProcessIdle lets wx delete it while the
  // temporary folder is still current; the old current folder is then restored before folder
  // removes everything.
  void TearDown() override {
    frame->Destroy();
    wxTheApp->ProcessIdle();
    in.reset();
  }

  // Sends the click through the button's own event handling, so the frame's handler runs to
  // completion before Run returns.
  void Run() {
    wxCommandEvent click(wxEVT_BUTTON, frame->GetRunButton()->GetId());
    click.SetEventObject(frame->GetRunButton());
    frame->GetRunButton()->ProcessWindowEvent(click);
  }

  std::string Output() const { return frame->GetOutput()->GetValue().utf8_string(); }
  std::string Qbx() const { return here + "/QBX_Demo_Files/Interconnect.qbx"; }
  // The expected converter text shows the five arguments in brackets, then the standard error
  // line, then the run counter with its carriage return kept; FakeOutput(2) ends in "run 2\r\n".
  std::string FakeOutput(int run) const {
    return "args: [" + here + "/ConfigFiles/QKA502.cfg] [" + here +
           "/SVF_Demo_Files/Interconnect.svf] [" + Qbx() + "] [-IUNK] [-FUNK]\nto stderr\nrun " +
           std::to_string(run) + "\r\n";
  }
  // The message box the frame shows before creating a missing output folder; answer is the button
  // the test's dialog handler presses.
  ExpectMessageBox CreateFolder(const std::string& dir, int answer) const {
    return ExpectMessageBox("Warning! Directory\n" + dir + "\ndoes not exist!  Create?",
                            "Directory does not exist!", wxYES_NO | wxICON_EXCLAMATION, answer);
  }

  TempFolder folder;
  // Held in an optional so TearDown can end the folder change at a chosen moment.
  std::optional<InFolder> in;
  std::string here;
  fs::path fake;
  shell::QBXFrame* frame = nullptr;
};

TEST_F(RunScriptTest, MissingConfigurationIsReportedInTheOutputArea) {
  fs::remove(folder.path / "ConfigFiles" / "QKA502.cfg");
  EXPECT_NO_DIALOG(Run());
  EXPECT_EQ("Config file does not exist!\nCannot perform conversion!", Output());
}

// A name that exists but is a folder is reported exactly like a missing file.
TEST_F(RunScriptTest, ConfigurationNamingAFolderCountsAsMissing) {
  frame->GetConfigBox()->SetPath(here + "/ConfigFiles");
  EXPECT_NO_DIALOG(Run());
  EXPECT_EQ("Config file does not exist!\nCannot perform conversion!", Output());
}

TEST_F(RunScriptTest, MissingSvfIsReportedInTheOutputArea) {
  fs::remove(folder.path / "SVF_Demo_Files" / "Interconnect.svf");
  EXPECT_NO_DIALOG(Run());
  EXPECT_EQ("Input SVF file does not exist!\nCannot perform conversion!", Output());
}

TEST_F(RunScriptTest, DecliningToCreateTheOutputFolderStopsTheRun) {
  wxTEST_DIALOG(Run(), CreateFolder(here + "/QBX_Demo_Files", wxID_NO));
  EXPECT_EQ("Output QBX directory does not exist!\nCannot perform conversion!", Output());
  // Answering no leaves the folder uncreated.
  EXPECT_FALSE(fs::exists(folder.path / "QBX_Demo_Files"));
}

TEST_F(RunScriptTest, OutputShowsTheCommandLineThenTheConvertersTextByteForByte) {
  wxTEST_DIALOG(Run(), CreateFolder(here + "/QBX_Demo_Files", wxID_YES));
  // Standard error follows standard output in the order the script wrote them, and the carriage
  // return reaches the output area unchanged.
  EXPECT_EQ(frame->GetScript().CommandLine() + "\n" + FakeOutput(1), Output());
  // The shell script writes this mark into its third argument, the QBX path.
  EXPECT_EQ("converted", ReadFile(Qbx()));
}

TEST_F(RunScriptTest, FolderAlreadyThereAsksNothing) {
  fs::create_directories(folder.path / "QBX_Demo_Files");
  EXPECT_NO_DIALOG(Run());
  EXPECT_EQ(frame->GetScript().CommandLine() + "\n" + FakeOutput(1), Output());
}

TEST_F(RunScriptTest, ExistingOutputIsReplacedOnlyWhenConfirmed) {
  fs::create_directories(folder.path / "QBX_Demo_Files");
  WriteFile(Qbx(), "old");
  frame->GetOutput()->ChangeValue("earlier text");
  const ExpectMessageBox replace_cancel("Warning! File " + Qbx() + " exists!\nReplace?",
                                        "File Exists Warning", wxOK | wxCANCEL, wxID_CANCEL);
  // Cancelling the replace question stops the run before anything is written: the earlier text
  // stays and the old QBX is kept.
  wxTEST_DIALOG(Run(), replace_cancel);
  EXPECT_EQ("earlier text", Output());
  EXPECT_EQ("old", ReadFile(Qbx()));

  wxTEST_DIALOG(Run(), ExpectMessageBox("Warning! File " + Qbx() + " exists!\nReplace?",
                                        "File Exists Warning", wxOK | wxCANCEL, wxID_OK));
  EXPECT_EQ("converted", ReadFile(Qbx()));
}

// A bare name has an empty parent path; the frame is expected to ask about the current folder
// itself and, on yes, write out.qbx there.
TEST_F(RunScriptTest, BareOutputNameAsksAboutTheCurrentFolderAndRuns) {
  frame->GetQbxBox()->SetPath("out.qbx");
  wxTEST_DIALOG(Run(), CreateFolder(here, wxID_YES));
  EXPECT_EQ("converted", ReadFile(folder.path / "out.qbx"));
}

TEST_F(RunScriptTest, FolderThatCannotBeCreatedIsReported) {
  // A plain file where a folder is needed makes the creation of blocker/sub fail.
  WriteFile(folder.path / "blocker", "a file where a folder should go");
  frame->GetQbxBox()->SetPath(here + "/blocker/sub/out.qbx");
  wxTEST_DIALOG(Run(), CreateFolder(here + "/blocker/sub", wxID_YES));
  const std::string text = Output();
  // rfind from position 0 is a starts-with test; the system's reason follows the colon and is not
  // pinned.
  EXPECT_EQ(0u, text.rfind("Output QBX directory " + here + "/blocker/sub could not be created: ", 0))
      << text;
  EXPECT_TRUE(text.ends_with("\nCannot perform conversion!")) << text;
  // No runs file means the converter was never started.
  EXPECT_FALSE(fs::exists(folder.path / "runs"));
}

TEST_F(RunScriptTest, ConverterThatCannotStartShowsTheLaunchWarning) {
  fs::create_directories(folder.path / "QBX_Demo_Files");
  frame->SetConverterPath(here + "/no-such-qbxconv");
  wxTEST_DIALOG(Run(), ExpectMessageBox("Unable to launch qbxconv.\nVerify that qbxconv is in the "
                                        "same directory as Qbxdesk.",
                                        "Warning! Can't run script!", wxOK, wxID_OK));
  // The command-line echo, line end included, is written before the start is tried, so it stays
  // even when the start fails.
  EXPECT_EQ(frame->GetScript().CommandLine() + "\n", Output());
}

// The first run asks nothing because the folder exists and no QBX does yet; the second must
// replace its QBX, and its output area holds only its own text while the counter shows it really
// ran again.
TEST_F(RunScriptTest, SecondRunShowsOnlyItsOwnText) {
  fs::create_directories(folder.path / "QBX_Demo_Files");
  Run();
  wxTEST_DIALOG(Run(), ExpectMessageBox("Warning! File " + Qbx() + " exists!\nReplace?",
                                        "File Exists Warning", wxOK | wxCANCEL, wxID_OK));
  EXPECT_EQ(frame->GetScript().CommandLine() + "\n" + FakeOutput(2), Output());
}

TEST_F(RunScriptTest, ConvertsTheDemoWithTheRealConverter) {
  const fs::path converter = fs::path(QBX_BINARY_DIR) / "qbxconv";
  const fs::path source = QBX_SOURCE_DIR;
  const fs::path config = source / "ConfigFiles" / "QKA502.cfg";
  const fs::path svf = source / "SVF_Demo_Files" / "Interconnect.svf";
  // Skips rather than fails in a tree where the converter or the demo files are absent.
  if (!fs::exists(converter)) GTEST_SKIP() << "no qbxconv in the build root yet";
  if (!fs::exists(config) || !fs::exists(svf)) GTEST_SKIP() << "demo files not in the tree yet";
  fs::copy_file(config, folder.path / "ConfigFiles" / "QKA502.cfg",
                fs::copy_options::overwrite_existing);
  fs::copy_file(svf, folder.path / "SVF_Demo_Files" / "Interconnect.svf",
                fs::copy_options::overwrite_existing);
  frame->SetConverterPath(converter.string());

  wxTEST_DIALOG(Run(), CreateFolder(here + "/QBX_Demo_Files", wxID_YES));
  const std::string text = Output();
  const std::string head = frame->GetScript().CommandLine() + "\n";
  ASSERT_EQ(head, text.substr(0, head.size()));
  // The converter's version note must appear and no processing failure may be reported.
  EXPECT_NE(std::string::npos, text.find("NOTE: Converter version 2.100\n")) << text;
  EXPECT_EQ(std::string::npos, text.find("Processing Failed")) << text;
  const std::string qbx = ReadFile(Qbx());
  EXPECT_FALSE(qbx.empty());

  // The workbench hands the converter exactly what a console user would.
  const std::string direct = here + "/direct.qbx";
  // Same relative input names and extra flags as the script, with the converter's own output
  // thrown away; single quotes keep paths with spaces whole.
  const std::string command = "'" + converter.string() + "' ConfigFiles/QKA502.cfg "
                              "SVF_Demo_Files/Interconnect.svf '" + direct + "' -IUNK -FUNK "
                              ">/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  // The two QBX files must match byte for byte.
  EXPECT_TRUE(qbx == ReadFile(direct)) << "QBX written by Run Script differs from a direct run";
}

// Inside the dying process a box that differs from the expected one ends it
// with a different status, so the parent sees the mismatch.
class ExpectFailStepBox : public wxExpectModalBase<wxMessageDialog, ExpectFailStepBox> {
 protected:
  // Inside the dying process the box must carry the expected text and title, have no parent and
  // offer only OK.
  int OnInvoked(wxMessageDialog* dialog) const override {
    const bool expected =
        dialog->GetMessage() == "StdoutRd CreatePipe failed with error 24: Too many open files" &&
        dialog->GetTitle() == "Error" && dialog->GetParent() == nullptr &&
        (dialog->GetMessageDialogStyle() & (wxOK | wxCANCEL | wxYES_NO)) == wxOK;
    // A mismatch exits with 3 rather than 1, so ExitedWithCode(1) fails in the parent; _Exit skips
    // every destructor and atexit handler.
    if (!expected) std::_Exit(3);
    return wxID_OK;
  }
};

TEST(ConverterRunDeathTest, PipeThatCannotBeMadeIsReportedAndEndsTheWorkbench) {
  // The threadsafe style starts the child as a fresh run of the test binary rather than a bare
  // fork of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run_without_descriptors = [] {
    // dup returns the lowest free descriptor; closing it frees that number again.
    const int lowest_free = dup(0);
    close(lowest_free);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // If descriptors 0 to 5 are open, lowest_free is 6 and the soft limit becomes 7, so only one
    // more descriptor can be opened and a pipe, which needs two, fails.
    limit.rlim_cur = static_cast<rlim_t>(lowest_free + 1);
    setrlimit(RLIMIT_NOFILE, &limit);
    ConversionScript script;
    std::string text;
    // The constructor is expected to fail while making its pipes and never return, so the
    // converter path is never used.
    ConverterRun run(nullptr, &script, &text, "/bin/true");
  };
  // The empty pattern accepts anything the child writes on standard error.
  EXPECT_EXIT(wxTEST_DIALOG(run_without_descriptors(), ExpectFailStepBox()),
              testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace workbench::scripting
