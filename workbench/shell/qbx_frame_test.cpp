#include "workbench/shell/qbx_frame.h"

#include <optional>

#include <gtest/gtest.h>

#include "workbench/shell/gui_test_support.h"

namespace workbench::shell {
namespace {

using namespace testing_support;

constexpr const char* kCloseQuestion = "Warning!  Script has not been saved!\nSave before closing?";
constexpr const char* kCloseCaption = "Unsaved Script Warning!";
constexpr const char* kExitQuestion = "Warning!  Script has not been saved!\nSave before exiting?";
constexpr const char* kExitCaption = "Exit without Save Warning!";
constexpr const char* kQbsWildcard =
    "qbs files (*.qbs)|*.qbs|txt files (*.txt, *.asc, *.rtf)|*.txt,*.asc,*.rtf|All Files|*";
constexpr long kSaveStyle = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
constexpr long kOpenStyle = wxFD_OPEN | wxFD_FILE_MUST_EXIST;

struct QBXFrameTest : testing::Test {
  void SetUp() override {
    in.emplace(folder.path);
    here = fs::current_path().string();
    frame = new QBXFrame("Qbxdesk V1.0 - Untitled");
  }
  void TearDown() override {
    if (!frame->IsBeingDeleted()) frame->Destroy();
    wxTheApp->ProcessIdle();
    in.reset();
  }

  void Menu(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }

  // Ticks or unticks "Suppress Warnings" as a click would.
  void ClickSuppressWarnings() {
    scripting::MultipleSelectionBox* box = frame->GetOptionsPanel()->GetSuppressBox();
    wxCheckBox* item = box->GetItem(0);
    item->SetValue(!item->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, item->GetId());
    event.SetEventObject(item);
    event.SetInt(item->GetValue() ? 1 : 0);
    item->ProcessWindowEvent(event);
  }

  void SaveAs(const fs::path& path) {
    wxTEST_DIALOG(Menu(wxID_SAVEAS),
                  ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle,
                                   path.string()));
  }

  TempFolder folder;
  std::optional<InFolder> in;
  std::string here;
  QBXFrame* frame = nullptr;
};

TEST_F(QBXFrameTest, StartsUntitledShowingTheDemoScript) {
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(here + "/ConfigFiles/QKA502.cfg", frame->GetConfigBox()->GetNameField()->GetValue());
  EXPECT_EQ(here + "/SVF_Demo_Files/Interconnect.svf",
            frame->GetSvfBox()->GetNameField()->GetValue());
  EXPECT_EQ(here + "/QBX_Demo_Files/Interconnect.qbx",
            frame->GetQbxBox()->GetNameField()->GetValue());
  EXPECT_EQ(0, frame->GetOptionsPanel()->GetInitialBox()->GetSelection());
  EXPECT_EQ(0, frame->GetOptionsPanel()->GetFinalBox()->GetSelection());
  EXPECT_EQ("-IUNK -FUNK ", frame->GetScript().OptionsText());
  EXPECT_TRUE(frame->GetOutput()->IsMultiLine());
  EXPECT_FALSE(frame->GetOutput()->IsEditable());
  EXPECT_TRUE(frame->GetIcon().IsOk());
}

TEST_F(QBXFrameTest, MenusHoldTheStockFileItemsAndHelp) {
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_EQ(2u, bar->GetMenuCount());
  EXPECT_EQ("File", bar->GetMenuLabelText(0));
  EXPECT_EQ("Help", bar->GetMenuLabelText(1));
  const int file_ids[] = {wxID_NEW, wxID_OPEN, wxID_SAVE, wxID_SAVEAS, wxID_EXIT};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(file_ids[i], frame->GetFileMenu()->FindItemByPosition(i)->GetId());
  }
  EXPECT_EQ("Contents", frame->GetHelpMenu()->FindItemByPosition(0)->GetItemLabelText());
  EXPECT_TRUE(frame->GetHelpMenu()->FindItemByPosition(1)->IsSeparator());
  EXPECT_EQ("About", frame->GetHelpMenu()->FindItemByPosition(2)->GetItemLabel());
}

TEST_F(QBXFrameTest, SaveAsNamesTheFileInTheTitleAndEditsMarkIt) {
  SaveAs(folder.path / "demo.qbs");
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs", frame->GetTitle());
  EXPECT_EQ(frame->GetScript().CommandLine(), ReadFile(folder.path / "demo.qbs"));

  ClickSuppressWarnings();
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs*", frame->GetTitle());
  EXPECT_EQ("-QW -IUNK -FUNK ", frame->GetScript().OptionsText());
  ClickSuppressWarnings();
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs*", frame->GetTitle());

  ClickSuppressWarnings();
  Menu(wxID_SAVE);
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs", frame->GetTitle());
  EXPECT_NE(std::string::npos, ReadFile(folder.path / "demo.qbs").find("-QW -IUNK -FUNK "));
}

TEST_F(QBXFrameTest, EditingAFileBoxMarksTheTitleAndChangesTheScript) {
  SaveAs(folder.path / "demo.qbs");
  frame->GetSvfBox()->GetNameField()->SetValue("other.svf");
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs*", frame->GetTitle());
  EXPECT_EQ(here + "/other.svf", frame->GetScript().SvfFile());
}

TEST_F(QBXFrameTest, NewOnAnUnchangedSavedScriptAsksNothing) {
  SaveAs(folder.path / "demo.qbs");
  EXPECT_NO_DIALOG(Menu(wxID_NEW));
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
  EXPECT_EQ("", frame->GetScript().ScriptFile());
}

TEST_F(QBXFrameTest, NewAnsweredNoDiscardsTheScript) {
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_NEW),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_NO));
  EXPECT_EQ("-IUNK -FUNK ", frame->GetScript().OptionsText());
  EXPECT_FALSE(frame->GetOptionsPanel()->GetSuppressBox()->IsChecked(0));
}

TEST_F(QBXFrameTest, NewAnsweredCancelKeepsTheScript) {
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_NEW),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_CANCEL));
  EXPECT_EQ("-QW -IUNK -FUNK ", frame->GetScript().OptionsText());
}

TEST_F(QBXFrameTest, NewAnsweredYesThenSaveAsCancelledCancelsNew) {
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_NEW),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_YES),
                ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle, "",
                                 wxID_CANCEL));
  EXPECT_EQ("-QW -IUNK -FUNK ", frame->GetScript().OptionsText());
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
}

TEST_F(QBXFrameTest, NewAnsweredYesSavesBeforeStartingAgain) {
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_NEW),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_YES),
                ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle,
                                 (folder.path / "kept.qbs").string()));
  EXPECT_NE(std::string::npos, ReadFile(folder.path / "kept.qbs").find("-QW "));
  EXPECT_EQ("-IUNK -FUNK ", frame->GetScript().OptionsText());
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
}

TEST_F(QBXFrameTest, OpenReadsTheChosenScript) {
  WriteFile(folder.path / "saved.qbs",
            "qbxconv \"/d/Mixed.cfg\" \"/d/b.svf\" \"/d/c.qbx\" -FSDR -QE -EB ");
  wxTEST_DIALOG(Menu(wxID_OPEN),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_NO),
                ExpectFileDialog("QBX Conversion Script File", kQbsWildcard, kOpenStyle,
                                 (folder.path / "saved.qbs").string()));
  EXPECT_EQ("Qbxdesk V1.0 - saved.qbs", frame->GetTitle());
  EXPECT_EQ("/d/Mixed.cfg", frame->GetConfigBox()->GetNameField()->GetValue());
  EXPECT_EQ("/d/c.qbx", frame->GetQbxBox()->GetNameField()->GetValue());
  const scripting::OptionsPanel* panel = frame->GetOptionsPanel();
  EXPECT_TRUE(panel->GetSuppressBox()->IsChecked(1));
  EXPECT_EQ(2, panel->GetByteOrderBox()->GetSelection());
  EXPECT_EQ(6, panel->GetFinalBox()->GetSelection());
  // Showing the opened script is not an edit: it still equals its file.
  EXPECT_NO_DIALOG(Menu(wxID_NEW));
}

TEST_F(QBXFrameTest, OpenCancelledInTheFileDialogKeepsTheScript) {
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_OPEN),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_NO),
                ExpectFileDialog("QBX Conversion Script File", kQbsWildcard, kOpenStyle, "",
                                 wxID_CANCEL));
  EXPECT_EQ("-QW -IUNK -FUNK ", frame->GetScript().OptionsText());
}

TEST_F(QBXFrameTest, ExitAnsweredCancelKeepsTheWindow) {
  wxTEST_DIALOG(Menu(wxID_EXIT),
                ExpectMessageBox(kExitQuestion, kExitCaption, wxYES_NO | wxCANCEL, wxID_CANCEL));
  EXPECT_FALSE(frame->IsBeingDeleted());
  EXPECT_NE(nullptr, frame->GetOutput());
}

TEST_F(QBXFrameTest, ExitAnsweredNoClosesWithoutWriting) {
  SaveAs(folder.path / "demo.qbs");
  const std::string saved = ReadFile(folder.path / "demo.qbs");
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_EXIT),
                ExpectMessageBox(kExitQuestion, kExitCaption, wxYES_NO | wxCANCEL, wxID_NO));
  EXPECT_TRUE(wxPendingDelete.Member(frame));
  EXPECT_EQ(saved, ReadFile(folder.path / "demo.qbs"));
}

TEST_F(QBXFrameTest, ExitAnsweredYesSavesAndCloses) {
  SaveAs(folder.path / "demo.qbs");
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_EXIT),
                ExpectMessageBox(kExitQuestion, kExitCaption, wxYES_NO | wxCANCEL, wxID_YES));
  EXPECT_TRUE(wxPendingDelete.Member(frame));
  EXPECT_NE(std::string::npos, ReadFile(folder.path / "demo.qbs").find("-QW "));
}

TEST_F(QBXFrameTest, SaveOfAnUntitledScriptAsksForAFile) {
  wxTEST_DIALOG(Menu(wxID_SAVE),
                ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle,
                                 (folder.path / "first.qbs").string()));
  EXPECT_EQ("Qbxdesk V1.0 - first.qbs", frame->GetTitle());
  EXPECT_EQ(frame->GetScript().CommandLine(), ReadFile(folder.path / "first.qbs"));
}

TEST_F(QBXFrameTest, ScriptThatCannotBeWrittenIsReportedAndStaysMarked) {
  const fs::path target = folder.path / "missing-folder" / "x.qbs";
  wxTEST_DIALOG(
      Menu(wxID_SAVEAS),
      ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle, target.string()),
      ExpectMessageBox("Warning! Script could not be saved to\n" + target.string() +
                           "\nNo such file or directory",
                       "Save Script Warning", wxOK | wxICON_EXCLAMATION, wxID_OK));
  EXPECT_EQ("Qbxdesk V1.0 - x.qbs*", frame->GetTitle());
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(QBXFrameTest, EnlargingTheWindowEnlargesOnlyTheOutputArea) {
  const wxSize output = frame->GetOutput()->GetSize();
  const wxSize run = frame->GetRunButton()->GetSize();
  const wxSize options = frame->GetOptionsPanel()->GetSize();
  const wxSize size = frame->GetSize();
  frame->SetSize(size + wxSize(100, 50));
  ASSERT_TRUE(WaitUntil([&] { return frame->GetOutput()->GetSize() != output; }));
  EXPECT_EQ(output + wxSize(100, 50), frame->GetOutput()->GetSize());
  EXPECT_EQ(run, frame->GetRunButton()->GetSize());
  EXPECT_EQ(options, frame->GetOptionsPanel()->GetSize());
  // The output area stays inside the visible panel.
  const wxRect panel(frame->GetPanel()->GetSize());
  EXPECT_TRUE(panel.Contains(frame->GetOutput()->GetRect())) << "panel " << panel.width << "x"
                                                             << panel.height;
}

}  // namespace
}  // namespace workbench::shell
