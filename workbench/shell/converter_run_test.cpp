#include "workbench/shell/converter_run.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <wx/dialog.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include "workbench/controls/gui_test_support.h"
#include "workbench/shell/qbx_frame.h"
#include "testsupport/scoped_tmpdir.h"

namespace workbench::shell {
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

struct RunScriptTest : testing::Test {
  void SetUp() override {
    in.emplace(folder.path);
    here = fs::current_path().string();
    fs::create_directories(folder.path / "ConfigFiles");
    fs::create_directories(folder.path / "SVF_Demo_Files");
    WriteFile(folder.path / "ConfigFiles" / "QKA502.cfg", "DeviceType = QK502\n");
    WriteFile(folder.path / "SVF_Demo_Files" / "Interconnect.svf", "TRST OFF;\n");
    fake = folder.path / "fake-qbxconv";
    WriteFile(fake, kFakeConverter);
    fs::permissions(fake, fs::perms::owner_all);
    frame = new shell::QBXFrame("Qbxdesk V1.0 - Untitled");
    frame->SetConverterPath(fake.string());
  }
  void TearDown() override {
    if (frame != nullptr) frame->Destroy();
    wxTheApp->ProcessIdle();
    in.reset();
  }

  // Presses Run Script; the converter goes on after this returns.
  void Click(wxButton* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
  }
  void Start() { Click(frame->GetRunButton()); }
  void Menu(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }
  // Presses Run Script and lets the window work until the run has ended.
  void Run() {
    Start();
    ASSERT_TRUE(WaitUntil([&] { return !frame->IsRunning(); }));
  }
  void UseConverter(const std::string& script) {
    WriteFile(fake, script);
    fs::create_directories(folder.path / "QBX_Demo_Files");
  }

  std::string Output() const { return frame->GetOutput()->GetValue().utf8_string(); }
  std::string Qbx() const { return here + "/QBX_Demo_Files/Interconnect.qbx"; }
  std::string FakeOutput(int run) const {
    return "args: [" + here + "/ConfigFiles/QKA502.cfg] [" + here +
           "/SVF_Demo_Files/Interconnect.svf] [" + Qbx() + "] [-IUNK] [-FUNK]\nto stderr\nrun " +
           std::to_string(run) + "\r\nConversion succeeded\n";
  }
  ExpectMessageBox CreateFolder(const std::string& dir, int answer) const {
    return ExpectMessageBox("Warning! Directory\n" + dir + "\ndoes not exist!  Create?",
                            "Directory does not exist!", wxYES_NO | wxICON_EXCLAMATION, answer);
  }

  TempFolder folder;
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

// A folder, FIFO or device in a file box is named in the output area; the
// checks never wait on it, and the window goes on answering.
TEST_F(RunScriptTest, NameThatIsNoRegularFileIsReportedWithoutWaitingOnIt) {
  fs::create_directories(folder.path / "QBX_Demo_Files");
  FifoWatchdog fifo(folder.path / "fifo");
  ASSERT_TRUE(fifo.Made());
  const std::string fifoPath = here + "/fifo";
  struct Case {
    controls::FileSelectBox* box;
    std::string name;
  };
  const Case cases[] = {
      {frame->GetConfigBox(), here + "/ConfigFiles"},
      {frame->GetSvfBox(), fifoPath},
      {frame->GetSvfBox(), "/dev/null"},
      {frame->GetQbxBox(), fifoPath},
      {frame->GetQbxBox(), here + "/QBX_Demo_Files"},
  };
  for (const Case& c : cases) {
    const wxString kept = c.box->GetNameField()->GetValue();
    c.box->SetPath(c.name);
    EXPECT_NO_DIALOG(Run());
    EXPECT_EQ("'" + c.name + "' is not a regular file\nCannot perform conversion!", Output());
    bool answered = false;
    frame->CallAfter([&answered] { answered = true; });
    EXPECT_TRUE(WaitUntil([&] { return answered; })) << c.name;
    c.box->SetPath(kept);
  }
  EXPECT_FALSE(fifo.Blocked());
  EXPECT_FALSE(fs::exists(folder.path / "runs"));
}

TEST_F(RunScriptTest, MissingSvfIsReportedInTheOutputArea) {
  fs::remove(folder.path / "SVF_Demo_Files" / "Interconnect.svf");
  EXPECT_NO_DIALOG(Run());
  EXPECT_EQ("Input SVF file does not exist!\nCannot perform conversion!", Output());
}

TEST_F(RunScriptTest, DecliningToCreateTheOutputFolderStopsTheRun) {
  wxTEST_DIALOG(Run(), CreateFolder(here + "/QBX_Demo_Files", wxID_NO));
  EXPECT_EQ("Output QBX directory does not exist!\nCannot perform conversion!", Output());
  EXPECT_FALSE(fs::exists(folder.path / "QBX_Demo_Files"));
}

TEST_F(RunScriptTest, OutputShowsTheCommandLineThenTheConvertersTextByteForByte) {
  wxTEST_DIALOG(Run(), CreateFolder(here + "/QBX_Demo_Files", wxID_YES));
  EXPECT_EQ(frame->GetScript().CommandLine() + "\n" + FakeOutput(1), Output());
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
  wxTEST_DIALOG(Run(), replace_cancel);
  EXPECT_EQ("earlier text", Output());
  EXPECT_EQ("old", ReadFile(Qbx()));

  wxTEST_DIALOG(Run(), ExpectMessageBox("Warning! File " + Qbx() + " exists!\nReplace?",
                                        "File Exists Warning", wxOK | wxCANCEL, wxID_OK));
  EXPECT_EQ("converted", ReadFile(Qbx()));
}

TEST_F(RunScriptTest, BareOutputNameAsksAboutTheCurrentFolderAndRuns) {
  frame->GetQbxBox()->SetPath("out.qbx");
  wxTEST_DIALOG(Run(), CreateFolder(here, wxID_YES));
  EXPECT_EQ("converted", ReadFile(folder.path / "out.qbx"));
}

TEST_F(RunScriptTest, FolderThatCannotBeCreatedIsReported) {
  WriteFile(folder.path / "blocker", "a file where a folder should go");
  frame->GetQbxBox()->SetPath(here + "/blocker/sub/out.qbx");
  wxTEST_DIALOG(Run(), CreateFolder(here + "/blocker/sub", wxID_YES));
  const std::string text = Output();
  EXPECT_EQ(0u, text.rfind("Output QBX directory " + here + "/blocker/sub could not be created: ", 0))
      << text;
  EXPECT_TRUE(text.ends_with("\nCannot perform conversion!")) << text;
  EXPECT_FALSE(fs::exists(folder.path / "runs"));
}

TEST_F(RunScriptTest, ConverterThatCannotStartShowsTheLaunchWarning) {
  fs::create_directories(folder.path / "QBX_Demo_Files");
  frame->SetConverterPath(here + "/no-such-qbxconv");
  wxTEST_DIALOG(Run(), ExpectMessageBox("Unable to launch qbxconv.\nVerify that qbxconv is in the "
                                        "same directory as Qbxdesk.",
                                        "Warning! Can't run script!", wxOK, wxID_OK));
  EXPECT_EQ(frame->GetScript().CommandLine() + "\n", Output());
}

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
  EXPECT_NE(std::string::npos, text.find("NOTE: Converter version 2.100\n")) << text;
  EXPECT_EQ(std::string::npos, text.find("Processing Failed")) << text;
  EXPECT_TRUE(text.ends_with("\nConversion succeeded\n")) << text;
  // The whole output can be read: its end has been scrolled into view.
  EXPECT_TRUE(WaitUntil([&] { return LastLineInView(frame->GetOutput()); }));
  const std::string qbx = ReadFile(Qbx());
  EXPECT_FALSE(qbx.empty());

  // The workbench hands the converter exactly what a console user would.
  const std::string direct = here + "/direct.qbx";
  const std::string command = "'" + converter.string() + "' ConfigFiles/QKA502.cfg "
                              "SVF_Demo_Files/Interconnect.svf '" + direct + "' -IUNK -FUNK "
                              ">/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  EXPECT_TRUE(qbx == ReadFile(direct)) << "QBX written by Run Script differs from a direct run";
  // The demo script makes the very program shipped as the demo's result
  // (and scripts/demo.sh uses the same options).
  EXPECT_TRUE(qbx == ReadFile(source / "QBX_Demo_Files" / "Interconnect.qbx"))
      << "Run Script of the demo script differs from QBX_Demo_Files/Interconnect.qbx";

  // The program page shows the program just written: the demo's 30 scans,
  // its run time at the configuration's 5 MHz TCK. The output stays in view.
  programview::ProgramPage* page = frame->GetProgramPage();
  EXPECT_EQ(Qbx(), page->GetPath());
  EXPECT_EQ(QBXFrame::kOutputPage, frame->GetNotebook()->GetSelection());
  ASSERT_TRUE(WaitUntil([&] { return !page->IsReading(); }));
  int scans = 0;
  for (long row = 0; row < page->GetList()->GetItemCount(); ++row) {
    const wxString operation = page->GetList()->GetItemText(row, programview::ProgramRows::kOperation);
    if (operation == "SIR" || operation == "SDR") ++scans;
  }
  EXPECT_EQ(30, scans);
  const std::string summary = page->GetSummary()->GetLabel().utf8_string();
  EXPECT_NE(std::string::npos, summary.find("30 scans")) << summary;
  EXPECT_NE(std::string::npos, summary.find(" at 5 MHz")) << summary;
}

// Counts the processes of group that still run; an ended one whose parent
// has gone may linger unreaped for a moment, and is not counted.
int LiveMembersOf(pid_t group) {
  int live = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile(entry.path() / "stat");
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    int process_group = 0;
    if (std::sscanf(stat.c_str() + name_end + 1, " %c %d %d", &state, &parent, &process_group) == 3 &&
        process_group == group && state != 'Z' && state != 'X') {
      ++live;
    }
  }
  return live;
}

// Prints a line, then waits for the test's word before it prints the next.
constexpr const char* kWaitingConverter =
    "#!/bin/sh\n"
    "n=$(cat runs 2>/dev/null || echo 0); echo $((n+1)) > runs\n"
    "echo first\n"
    "while [ ! -e go ]; do sleep 0.02; done\n"
    "echo second >&2\n";

TEST_F(RunScriptTest, OutputStreamsInWhileTheWindowStaysInCharge) {
  UseConverter(kWaitingConverter);
  Start();
  // The press has returned while the converter still runs.
  ASSERT_TRUE(frame->IsRunning());
  ASSERT_TRUE(WaitUntil([&] { return Output().ends_with("first\n"); })) << Output();
  EXPECT_FALSE(frame->GetRunButton()->IsEnabled());
  EXPECT_TRUE(frame->GetCancelButton()->IsEnabled());
  EXPECT_TRUE(wxIsBusy());

  // Neither the button nor its menu item and keys start a second run meanwhile.
  Click(frame->GetRunButton());
  Menu(QBXFrame::kRunScriptId);
  WriteFile(folder.path / "go", "");
  ASSERT_TRUE(WaitUntil([&] { return !frame->IsRunning(); }));
  EXPECT_EQ(frame->GetScript().CommandLine() + "\nfirst\nsecond\nConversion succeeded\n", Output());
  EXPECT_EQ("1\n", ReadFile(folder.path / "runs"));
  EXPECT_TRUE(frame->GetRunButton()->IsEnabled());
  EXPECT_FALSE(frame->GetCancelButton()->IsEnabled());
  EXPECT_FALSE(wxIsBusy());
  EXPECT_EQ("Conversion succeeded", frame->GetStatusBar()->GetStatusText());
}

TEST_F(RunScriptTest, FailedRunShowsItsExitStatusAndTheFirstReportedLine) {
  UseConverter(
      "#!/bin/sh\n"
      "echo 'NOTE: reading'\n"
      "printf 'WARNING in input file\\n\\tFREQUENCY Not Supported at line 3\\n' >&2\n"
      "printf 'ERROR Processing input file\\n\\tsyntax error at line 7\\n' >&2\n"
      "printf 'ERROR Processing input file\\n\\tsyntax error at line 9\\n' >&2\n"
      "echo 'Processing Failed'\n"
      "exit 255\n");
  Run();
  const std::string text = Output();
  EXPECT_TRUE(text.ends_with("at line 9\nProcessing Failed\nConversion failed (exit status 255)\n"))
      << text;
  EXPECT_EQ("Conversion failed (exit status 255) - first report at line 7",
            frame->GetStatusBar()->GetStatusText());

  // Reports stand out in colour; ordinary notes keep the control's own.
  const auto colour_at = [&](const std::string& words) {
    const long at = static_cast<long>(wxString::FromUTF8(text.substr(0, text.find(words))).length());
    wxTextAttr style;
    EXPECT_TRUE(frame->GetOutput()->GetStyle(at + 1, style)) << words;
    return style.GetTextColour().GetAsString(wxC2S_HTML_SYNTAX);
  };
  const wxColour plain = colour_at("NOTE: reading");
  EXPECT_NE(plain, colour_at("syntax error at line 7"));
  EXPECT_NE(plain, colour_at("WARNING in input file"));
  EXPECT_NE(colour_at("ERROR Processing"), colour_at("WARNING in input file"));
  EXPECT_NE(plain, colour_at("Processing Failed"));
}

// The workbench reads the converter's reports by the converter's own words:
// a report of every kind, as the real converter prints it, is shown as an
// error or a warning, and the first place a failed run names in the input
// file is found. A change of wording on either side shows here.
TEST_F(RunScriptTest, ReportsOfTheRealConverterAreReadByTheirKind) {
  const fs::path converter = fs::path(QBX_BINARY_DIR) / "qbxconv";
  if (!fs::exists(converter)) GTEST_SKIP() << "no qbxconv in the build root yet";
  frame->SetConverterPath(converter.string());
  fs::create_directories(folder.path / "QBX_Demo_Files");
  using Kind = QBXFrame::LineKind;
  struct Case {
    std::string config;
    std::string svf;
    std::vector<std::pair<std::string, Kind>> lines;  // a line's start and how it is shown
    std::string place;                                // the first report's place, or ""
  };
  const std::string cfg = here + "/ConfigFiles/QKA502.cfg";
  const Case cases[] = {
      {"DeviceType = QK502\nMaximumVectrs = 4\n", "FREQUENCY 1E6 HZ;\nSIR 8 TDI(AG);\n",
       {{"WARNING in configuration file", Kind::kWarning},
        {"\tUnknown setting 'MaximumVectrs'", Kind::kWarning},
        {"WARNING in input file", Kind::kWarning},
        {"\tFREQUENCY Not Supported at line 1", Kind::kWarning},
        {"ERROR Processing input file", Kind::kError},
        {"\tInvalid Vector Data at line 2", Kind::kError},
        {"Processing Failed", Kind::kFailed}},
       "line 2"},
      {"DeviceType = QK502\n", "HALT;\nRUNTEST 1E9 SEC;\n",
       {{"TapDevice exception: ", Kind::kError}, {"\tprocessing line 2 in ", Kind::kError}},
       "line 2"},
      {"DeviceType = QK502\nMaximumVectors = 9\n", "HALT;\n",
       {{"TapGenerator exception: ", Kind::kError}, {"\tprocessing line 0 in ", Kind::kError}}, ""},
      {"DeviceType = QK502\nx\"y = 1\n", "HALT;\n",
       {{"Config Exception: Syntax error", Kind::kError}, {"\tprocessing line 2 in " + cfg, Kind::kError}}, ""},
      {"DeviceType = qk502\n", "HALT;\n", {{"ERROR: Unsupported DeviceType qk502", Kind::kError}}, ""},
  };
  for (const Case& c : cases) {
    WriteFile(folder.path / "ConfigFiles" / "QKA502.cfg", c.config);
    WriteFile(folder.path / "SVF_Demo_Files" / "Interconnect.svf", c.svf);
    Run();
    const std::string text = Output();
    std::map<std::string, Kind> shown;
    Kind kind = Kind::kPlain;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = std::min(text.find('\n', start), text.size());
      const std::string line = text.substr(start, end - start);
      kind = QBXFrame::KindOfLine(line, kind);
      shown.emplace(line, kind);
    }
    for (const auto& [line_start, expected] : c.lines) {
      const auto line = std::find_if(shown.begin(), shown.end(),
                                     [&](const auto& entry) { return entry.first.starts_with(line_start); });
      ASSERT_NE(line, shown.end()) << line_start << " in\n" << text;
      EXPECT_EQ(static_cast<int>(expected), static_cast<int>(line->second)) << line->first;
    }
    EXPECT_EQ("Conversion failed (exit status 255)" + (c.place.empty() ? "" : " - first report at " + c.place),
              frame->GetStatusBar()->GetStatusText())
        << text;
  }
}

// The workbench itself never creates the output: a run that ended without
// one leaves nothing that the next run would have to ask about.
TEST_F(RunScriptTest, RunThatWroteNoOutputIsFollowedByNoReplaceQuestion) {
  UseConverter("#!/bin/sh\necho 'Processing Failed'\nexit 255\n");
  Run();
  EXPECT_FALSE(fs::exists(Qbx()));
  EXPECT_NO_DIALOG(Run());

  UseConverter("#!/bin/sh\necho started\nexec sleep 60\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Output().ends_with("started\n"); })) << Output();
  Click(frame->GetCancelButton());
  ASSERT_TRUE(WaitUntil([&] { return !frame->IsRunning(); }));
  EXPECT_FALSE(fs::exists(Qbx()));
  UseConverter(kFakeConverter);
  EXPECT_NO_DIALOG(Run());
  EXPECT_EQ("converted", ReadFile(Qbx()));
}

TEST_F(RunScriptTest, RunMenuStartsAndCancelsARunShownOnTheOutputPage) {
  UseConverter("#!/bin/sh\necho started\nexec sleep 60\n");
  wxNotebook* notebook = frame->GetNotebook();
  ASSERT_EQ(2u, notebook->GetPageCount());
  EXPECT_EQ("Output", notebook->GetPageText(QBXFrame::kOutputPage));
  EXPECT_EQ(frame->GetOutput(), notebook->GetPage(QBXFrame::kOutputPage));
  EXPECT_EQ("Program", notebook->GetPageText(QBXFrame::kProgramPage));
  EXPECT_TRUE(frame->GetProgramPage()->IsEmpty());
  notebook->SetSelection(QBXFrame::kProgramPage);

  Menu(QBXFrame::kRunScriptId);
  ASSERT_TRUE(WaitUntil([&] { return Output().ends_with("started\n"); })) << Output();
  // The run's text is in view, whatever page was up before.
  EXPECT_EQ(QBXFrame::kOutputPage, notebook->GetSelection());
  wxMenu* run = frame->GetRunMenu();
  EXPECT_FALSE(run->IsEnabled(QBXFrame::kRunScriptId));
  EXPECT_TRUE(run->IsEnabled(QBXFrame::kCancelRunId));

  Menu(QBXFrame::kCancelRunId);
  ASSERT_TRUE(WaitUntil([&] { return !frame->IsRunning(); }));
  EXPECT_TRUE(Output().ends_with("started\nConversion cancelled\n")) << Output();
  EXPECT_TRUE(run->IsEnabled(QBXFrame::kRunScriptId));
  EXPECT_FALSE(run->IsEnabled(QBXFrame::kCancelRunId));
  EXPECT_EQ(QBXFrame::kOutputPage, notebook->GetSelection());
}

TEST_F(RunScriptTest, CancelEndsTheConverterAndEverythingItStarted) {
  UseConverter("#!/bin/sh\necho started\nsleep 60\necho never\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Output().ends_with("started\n"); })) << Output();
  const pid_t group = frame->GetRun()->GetProcessId();
  Click(frame->GetCancelButton());
  ASSERT_TRUE(WaitUntil([&] { return !frame->IsRunning(); }));
  EXPECT_TRUE(Output().ends_with("started\nConversion cancelled\n")) << Output();
  EXPECT_EQ("Conversion cancelled", frame->GetStatusBar()->GetStatusText());
  // Not the shell, not its sleep: nothing of the group is left running.
  EXPECT_EQ(0, LiveMembersOf(group));
  EXPECT_FALSE(wxIsBusy());
}

// Sends Escape as GTK hands it to the window holding the focus; true when
// the key went on to the control (nobody took it).
bool PressEscape(wxWindow* focus) {
  wxKeyEvent press(wxEVT_CHAR_HOOK);
  press.m_keyCode = WXK_ESCAPE;
  press.SetEventObject(focus);
  focus->HandleWindowEvent(press);
  return press.GetSkipped();
}

TEST_F(RunScriptTest, EscapeCancelsARunOnlyWhenNothingElseTakesIt) {
  wxWindow* field = frame->GetSvfBox()->GetNameField();
  EXPECT_TRUE(PressEscape(field));

  UseConverter("#!/bin/sh\necho started\nexec sleep 60\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Output().ends_with("started\n"); })) << Output();
  // A dialog keeps its Escape to itself; the run goes on.
  auto* dialog = new wxDialog(frame, wxID_ANY, "Another dialog");
  dialog->Show();
  PressEscape(dialog);
  dialog->Destroy();
  wxYield();
  EXPECT_TRUE(frame->IsRunning());
  // A menu of the menu bar may let the key through; it is the menu's.
  const auto menu = [&](wxEventType type) {
    wxMenuEvent event(type, 0, frame->GetFileMenu());
    event.SetEventObject(frame->GetFileMenu());
    frame->ProcessWindowEvent(event);
  };
  menu(wxEVT_MENU_OPEN);
  EXPECT_TRUE(PressEscape(field));
  wxYield();
  EXPECT_TRUE(frame->IsRunning());
  menu(wxEVT_MENU_CLOSE);

  EXPECT_FALSE(PressEscape(field));
  ASSERT_TRUE(WaitUntil([&] { return !frame->IsRunning(); }));
  EXPECT_TRUE(Output().ends_with("started\nConversion cancelled\n")) << Output();
}

TEST_F(RunScriptTest, ClosingTheWindowDuringARunEndsTheConverter) {
  UseConverter("#!/bin/sh\necho started\nexec sleep 60\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Output().ends_with("started\n"); })) << Output();
  const pid_t group = frame->GetRun()->GetProcessId();
  // The script is the untouched demo: nothing to save, nothing asked.
  EXPECT_NO_DIALOG(frame->Close());
  wxTheApp->ProcessIdle();
  frame = nullptr;
  EXPECT_EQ(0, LiveMembersOf(group));
  EXPECT_FALSE(wxIsBusy());
}

// About 20 MB of small scans: long enough a run for the window to show that
// it goes on working.
void WriteLargeSvf(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSIR 8 TDI(AB);\n";
  const std::string scan = "SDR 16 TDI(1234) TDO(5678) MASK(FFFF);\n";
  for (std::size_t written = 0; written < 20u << 20; written += scan.size()) out << scan;
}

// The longest pause of the event loop a loaded machine is forgiven. How long
// runs and cancels take is measured in bench/run_script_bench.cpp, not here.
constexpr std::chrono::milliseconds kGenerousGap{1500};

struct LoopWatch {
  int ticks = 0;
  std::chrono::steady_clock::duration longest{};  // the longest wait between two ticks
  std::chrono::steady_clock::duration took{};     // from start to the end of the run
};

// Starts a run and lets the window work until it has ended, with a 10 ms
// timer of the window's own standing for everything else the user may do.
LoopWatch WatchEventLoop(QBXFrame* frame, const std::function<void()>& start) {
  LoopWatch watch;
  auto last = std::chrono::steady_clock::now();
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const auto now = std::chrono::steady_clock::now();
    watch.longest = std::max(watch.longest, now - last);
    last = now;
    ++watch.ticks;
  });
  const auto started = std::chrono::steady_clock::now();
  start();
  last = std::chrono::steady_clock::now();
  timer.Start(10);
  const auto deadline = started + std::chrono::minutes(5);
  while (frame->IsRunning() && std::chrono::steady_clock::now() < deadline) {
    wxYield();
    wxMilliSleep(1);
  }
  timer.Stop();
  watch.took = std::chrono::steady_clock::now() - started;
  return watch;
}

TEST_F(RunScriptTest, LargeConversionLeavesTheWindowResponsive) {
  const fs::path converter = fs::path(QBX_BINARY_DIR) / "qbxconv";
  const fs::path config = fs::path(QBX_SOURCE_DIR) / "ConfigFiles" / "QKA502.cfg";
  if (!fs::exists(converter)) GTEST_SKIP() << "no qbxconv in the build root yet";
  fs::copy_file(config, folder.path / "ConfigFiles" / "QKA502.cfg",
                fs::copy_options::overwrite_existing);
  WriteLargeSvf(folder.path / "SVF_Demo_Files" / "Interconnect.svf");
  fs::create_directories(folder.path / "QBX_Demo_Files");
  // The converter is quick; three seconds more with the pipe still open make
  // a run long enough that a window waiting for it could not pass.
  const fs::path slower = folder.path / "slower-qbxconv";
  WriteFile(slower, "#!/bin/sh\n\"" + converter.string() +
                        "\" \"$@\"\nstatus=$?\nsleep 3\nexit $status\n");
  fs::permissions(slower, fs::perms::owner_all);
  frame->SetConverterPath(slower.string());

  const auto [ticks, longest, took] = WatchEventLoop(frame, [&] {
    Start();
    EXPECT_TRUE(frame->IsRunning());
  });
  ASSERT_FALSE(frame->IsRunning());
  const std::string text = Output();
  EXPECT_EQ(0u, text.find(frame->GetScript().CommandLine() + "\n"));
  EXPECT_TRUE(text.ends_with("\nConversion succeeded\n")) << text;
  EXPECT_EQ(std::string::npos, text.find("Processing Failed")) << text;
  // A window that waited for the converter would show one gap as long as the
  // whole run, more than three seconds. The timer asks every 10 ms; a busy
  // machine may delay it a lot, but not by half of that.
  EXPECT_GT(ticks, 1);
  EXPECT_GE(took, std::chrono::seconds(3));
  EXPECT_LT(longest, kGenerousGap)
      << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms of "
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

  frame->SetConverterPath(converter.string());

  // The same run cancelled once the converter has started on the SVF file
  // ends at once and leaves none of its temporary files behind.
  const fs::path scratch = folder.path / "scratch";
  fs::create_directories(scratch);
  {
    testsupport::ScopedTmpdir tmpdir(scratch.string());
    wxTEST_DIALOG(Start(), ExpectMessageBox("Warning! File " + Qbx() + " exists!\nReplace?",
                                            "File Exists Warning", wxOK | wxCANCEL, wxID_OK));
  }
  ASSERT_TRUE(WaitUntil([&] { return Output().find("Configured Bits per vector") != std::string::npos; }));
  Click(frame->GetCancelButton());
  ASSERT_TRUE(WaitUntil([&] { return !frame->IsRunning(); }));
  EXPECT_TRUE(Output().ends_with("Conversion cancelled\n")) << Output();
  EXPECT_TRUE(fs::is_empty(scratch));
}

// Inside the dying process a box that differs from the expected one ends it
// with a different status, so the parent sees the mismatch.
class ExpectFailStepBox : public wxExpectModalBase<wxMessageDialog, ExpectFailStepBox> {
 protected:
  int OnInvoked(wxMessageDialog* dialog) const override {
    const bool expected =
        dialog->GetMessage() == "StdoutRd CreatePipe failed with error 24: Too many open files" &&
        dialog->GetTitle() == "Error" && dialog->GetParent() == nullptr &&
        (dialog->GetMessageDialogStyle() & (wxOK | wxCANCEL | wxYES_NO)) == wxOK;
    if (!expected) std::_Exit(3);
    return wxID_OK;
  }
};

TEST(ConverterRunDeathTest, PipeThatCannotBeMadeIsReportedAndEndsTheWorkbench) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run_without_descriptors = [] {
    const int lowest_free = dup(0);
    close(lowest_free);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest_free + 1);
    setrlimit(RLIMIT_NOFILE, &limit);
    ConversionScript script;
    ConverterRun run(nullptr, &script, "/bin/true");
  };
  EXPECT_EXIT(wxTEST_DIALOG(run_without_descriptors(), ExpectFailStepBox()),
              testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace workbench::shell
