/*
 * Drives FileSelectBox on a real frame whose current folder is a fresh temporary one, so relative
 * names resolve inside it and files can be made on demand. Each test builds boxes with Box() or
 * the full constructor. It acts through SetPath, the name field or a synthetic Browse click, then
 * reads the result back through the getters and the tooltip. Modal file dialogs never appear:
 * wxTEST_DIALOG hands each one to an object that checks or notes it and returns an answer.
 */
#include "workbench/controls/file_select_box.h"

#include <optional>

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "workbench/controls/gui_test_support.h"

namespace workbench::controls {
namespace {

using namespace testing_support;

struct FileSelectBoxTest : testing::Test {
  void SetUp() override {
    // The folder is entered before here is read, so here names the temporary folder; the test that
    // writes demo.svf into folder.path and then finds it by its bare name relies on this.
    in.emplace(folder.path);
    here = fs::current_path().string();
    frame = new wxFrame(nullptr, wxID_ANY, "boxes");
  }
  void TearDown() override {
    // Deleting the frame also destroys every box the tests made with new, since they are its
    // children; only after that is the folder left.
    delete frame;
    in.reset();
  }

  FileSelectBox* Box(int kind) { return new FileSelectBox(0, 0, frame, kind); }

  TempFolder folder;
  std::optional<InFolder> in;
  std::string here;
  wxFrame* frame = nullptr;
};

struct KindDefaults {
  int kind;
  const char* caption;
  const char* label;
  const char* message;
  const char* wildcard;
  int style;
};

TEST_F(FileSelectBoxTest, EachKindTakesItsOwnDefaults) {
  // Styles are written as numbers here; the two checks after the loop tie 17 and 6 to the flag
  // combinations they stand for.
  const KindDefaults table[] = {
      {0, "Configuration File", "Config File", "Choose Configuration File...",
       "CFG files (*.cfg)|*.cfg|All Files|*", 17},
      {1, "Input SVF File", "Input SVF File", "Choose Input SVF File...",
       "SVF and XSVF files (*.svf;*.xsvf)|*.svf;*.xsvf|All Files|*", 17},
      {2, "Output QBX File", "Output QBX File", "Choose Output QBX File...",
       "QBX files (*.qbx)|*.qbx|All Files|*", 6},
  };
  for (const KindDefaults& row : table) {
    SCOPED_TRACE(row.kind);
    FileSelectBox* box = Box(row.kind);
    EXPECT_EQ(row.caption, box->GetCaption());
    EXPECT_EQ(row.label, box->GetLabelText());
    EXPECT_EQ(row.message, box->GetDialogMessage());
    EXPECT_EQ(row.wildcard, box->GetWildcard());
    EXPECT_EQ(row.style, box->GetDialogStyle());
    EXPECT_EQ("Browse...", box->GetBrowseButton()->GetLabel());
  }
  EXPECT_EQ(wxFD_OPEN | wxFD_FILE_MUST_EXIST, 17);
  EXPECT_EQ(wxFD_SAVE | wxFD_OVERWRITE_PROMPT, 6);
}

TEST_F(FileSelectBoxTest, GivenTextsAndStyleReplaceTheDefaults) {
  // Every text is given and wxFD_SAVE is not the default marker, so nothing comes from kind 0's
  // tables.
  auto* box = new FileSelectBox(0, 0, frame, 0, "Cap", "Lab", "Msg", "X|*.x", wxFD_SAVE);
  EXPECT_EQ("Cap", box->GetCaption());
  EXPECT_EQ("Lab", box->GetLabelText());
  EXPECT_EQ("Msg", box->GetDialogMessage());
  EXPECT_EQ("X|*.x", box->GetWildcard());
  EXPECT_EQ(wxFD_SAVE, box->GetDialogStyle());
  // Style 1 always means "the kind's own", although it is also wxFD_OPEN's value.
  EXPECT_EQ(6, (new FileSelectBox(0, 0, frame, 2, "", "", "", "", wxFD_OPEN))->GetDialogStyle());
}

TEST_F(FileSelectBoxTest, TooltipHoldsTheWholePathAndTheLabelMayGo) {
  FileSelectBox* box = Box(1);
  const auto tooltip = [&] { return box->GetNameField()->GetToolTipText(); };
  // A relative name shows in the tooltip made absolute, a value put in with SetValue is mirrored
  // as it stands, and an empty name gives an empty tooltip, so the tooltip follows every text
  // change and not only SetPath.
  box->SetPath("sub/demo.svf");
  EXPECT_EQ(here + "/sub/demo.svf", tooltip());
  box->GetNameField()->SetValue("/d/typed.svf");
  EXPECT_EQ("/d/typed.svf", tooltip());
  box->SetPath("");
  EXPECT_EQ("", tooltip());

  // Without its label the box is lower by the whole of the label's row.
  const wxWindow* label = wxWindow::FindWindowByName("staticText", box);
  ASSERT_NE(nullptr, label);
  const int with_label = box->GetBestSize().y;
  box->ShowLabel(false);
  EXPECT_FALSE(label->IsShown());
  // The box must shrink by at least the label's own best height, so hiding takes the row out of
  // the layout rather than leaving a gap; the label's text stays.
  EXPECT_LE(box->GetBestSize().y, with_label - label->GetBestSize().y);
  EXPECT_EQ("Input SVF File", box->GetLabelText());
}

TEST_F(FileSelectBoxTest, SetPathRaisesATextEventEvenWhenTheTextStaysTheSame) {
  FileSelectBox* box = Box(1);
  int events = 0;
  // Bound on the frame with the field's id: the text event climbs from the field through the box
  // to the frame.
  frame->Bind(wxEVT_TEXT, [&](wxCommandEvent&) { ++events; }, box->GetNameField()->GetId());
  box->SetPath("a.svf");
  const int after_first = events;
  EXPECT_GE(after_first, 1);
  box->SetPath("a.svf");
  // A second SetPath with the same text still reaches handlers.
  EXPECT_GT(events, after_first);
  // 5 is the length of "a.svf", so the insertion point ends at the end of the name.
  EXPECT_EQ(5, box->GetNameField()->GetInsertionPoint());
}

TEST_F(FileSelectBoxTest, RelativeNameIsTakenFromTheCurrentFolder) {
  FileSelectBox* box = Box(1);
  box->SetPath("demo.svf");
  EXPECT_EQ(here + "/demo.svf", box->GetFullPath());
  EXPECT_EQ(here, box->GetDir());
  EXPECT_FALSE(box->FileExists());
  WriteFile(folder.path / "demo.svf", "TRST OFF;\n");
  EXPECT_TRUE(box->FileExists());
  // The ".." is folded away and the name's case is kept as typed.
  box->SetPath("sub/../Other.SVF");
  EXPECT_EQ(here + "/Other.SVF", box->GetFullPath());
}

TEST_F(FileSelectBoxTest, FolderCountsAsAMissingFile) {
  FileSelectBox* box = Box(0);
  box->SetPath(here);
  EXPECT_FALSE(box->FileExists());
}

TEST_F(FileSelectBoxTest, FolderOfTheNameAsTyped) {
  FileSelectBox* box = Box(2);
  box->SetPath("out.qbx");
  EXPECT_FALSE(box->DirExists());  // a bare name has no folder part
  box->SetPath(here + "/out.qbx");
  EXPECT_TRUE(box->DirExists());
  // For a missing folder DirExists fails, yet GetDir still gives the folder part made absolute.
  box->SetPath(here + "/missing/out.qbx");
  EXPECT_FALSE(box->DirExists());
  EXPECT_EQ(here + "/missing", box->GetDir());
}

TEST_F(FileSelectBoxTest, BrowseOffersTheKindsDialogAndTakesTheChoice) {
  FileSelectBox* box = Box(0);
  box->SetPath("before.cfg");
  wxCommandEvent click(wxEVT_BUTTON, box->GetBrowseButton()->GetId());
  // ExpectFileDialog checks the kind's message, wildcard and style; a cancel must leave the field
  // as it was.
  wxTEST_DIALOG(box->GetBrowseButton()->ProcessWindowEvent(click),
                ExpectFileDialog("Choose Configuration File...",
                                 "CFG files (*.cfg)|*.cfg|All Files|*",
                                 wxFD_OPEN | wxFD_FILE_MUST_EXIST, "", wxID_CANCEL));
  EXPECT_EQ("before.cfg", box->GetNameField()->GetValue());

  wxTEST_DIALOG(box->GetBrowseButton()->ProcessWindowEvent(click),
                ExpectFileDialog("Choose Configuration File...",
                                 "CFG files (*.cfg)|*.cfg|All Files|*",
                                 wxFD_OPEN | wxFD_FILE_MUST_EXIST, "/d/chosen.cfg"));
  // An OK answer puts the dialog's path into the field unchanged.
  EXPECT_EQ("/d/chosen.cfg", box->GetNameField()->GetValue());
}

// Answers a file dialog after noting where it opened.
class NoteFileDialog : public wxExpectModalBase<wxFileDialog, NoteFileDialog> {
 public:
  NoteFileDialog(wxString* folder, wxString* name) : folder_(folder), name_(name) {}

 protected:
  // Records where the dialog would open and with which file name, then cancels so the field is
  // left alone.
  int OnInvoked(wxFileDialog* dialog) const override {
    *folder_ = dialog->GetDirectory();
    *name_ = dialog->GetFilename();
    return wxID_CANCEL;
  }

 private:
  wxString* folder_;
  wxString* name_;
};

TEST_F(FileSelectBoxTest, BrowseOpensInTheFolderOfTheBoxsFile) {
  FileSelectBox* box = Box(1);
  box->SetPath(here + "/some.svf");
  wxCommandEvent click(wxEVT_BUTTON, box->GetBrowseButton()->GetId());
  wxString opened_in;
  wxString named;
  wxTEST_DIALOG(box->GetBrowseButton()->ProcessWindowEvent(click),
                NoteFileDialog(&opened_in, &named));
  // The box's file is split into the dialog's directory and its file name.
  EXPECT_EQ(here, opened_in);
  EXPECT_EQ("some.svf", named);

  // A folder that is not there is no place to start from.
  box->SetPath("/no/such/folder/some.svf");
  wxTEST_DIALOG(box->GetBrowseButton()->ProcessWindowEvent(click),
                NoteFileDialog(&opened_in, &named));
  EXPECT_EQ("", opened_in);
}

}  // namespace
}  // namespace workbench::controls
