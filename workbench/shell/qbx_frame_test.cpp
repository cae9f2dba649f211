/*
 * Tests the main script window by sending it menu commands as events, building checkbox events by
 * hand, answering its modal dialogs through wxTEST_DIALOG and, in the user-input fixture, pressing
 * real keys and clicking. Each test gets a new frame inside a temporary folder, with the stored
 * recent-script list deleted first. TearDown destroys the frame unless a test has already queued
 * it for deletion. The tests cover the unsaved-script prompts and the title's "*" mark, saving,
 * opening and dropping files, the recent-scripts list and the settings file behind it, layout at
 * several sizes, accelerators, the parsing of error positions and the program page.
 */
#include "workbench/shell/qbx_frame.h"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/config.h>
#include <wx/uiaction.h>

#include "workbench/controls/gui_test_support.h"

namespace workbench::shell {
namespace {

using namespace testing_support;

// The four prompt texts and captions must match the frame's message boxes character for character,
// or wxTEST_DIALOG fails the test.
constexpr const char* kCloseQuestion = "Warning!  Script has not been saved!\nSave before closing?";
constexpr const char* kCloseCaption = "Unsaved Script Warning!";
constexpr const char* kExitQuestion = "Warning!  Script has not been saved!\nSave before exiting?";
constexpr const char* kExitCaption = "Exit without Save Warning!";
constexpr const char* kQbsWildcard =
    "qbs files (*.qbs)|*.qbs|txt files (*.txt, *.asc, *.rtf)|*.txt;*.asc;*.rtf|All Files|*";
// The file-dialog styles the frame must use: saving asks before overwriting, and opening accepts
// only an existing file.
constexpr long kSaveStyle = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
constexpr long kOpenStyle = wxFD_OPEN | wxFD_FILE_MUST_EXIST;

// Fixture shared by most tests; the frame is created fresh in SetUp and belongs to wx once shown,
// so it is only ever destroyed, never deleted.
struct QBXFrameTest : testing::Test {
  void SetUp() override {
    // Set up before the working directory is read, so "here" is taken after InFolder has been
    // constructed.
    in.emplace(folder.path);
    here = fs::current_path().string();
    // Each test starts with no recent scripts, whatever ran before it.
    wxConfigBase::Get()->DeleteGroup(QBXFrame::kRecentScriptsPath);
    // Constructed after the recent-scripts group is deleted, so the frame reads an empty list from
    // the settings.
    frame = new QBXFrame("Qbxdesk V1.0 - Untitled");
  }
  void TearDown() override {
    // Exit and close-box tests may already have queued the frame for deletion; destroying it a
    // second time must be avoided.
    if (!frame->IsBeingDeleted()) frame->Destroy();
    // Idle processing carries out wx's pending deletions, so the frame is gone before InFolder is
    // reset below.
    wxTheApp->ProcessIdle();
    in.reset();
  }

  // Sends a menu command straight to the frame's handlers without opening any menu, the same way
  // the frame would receive a click on a menu item.
  void Menu(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }

  // Ticks or unticks "Suppress Warnings" as a click would.
  void ClickSuppressWarnings() {
    controls::MultipleSelectionBox* box = frame->GetOptionsPanel()->GetSuppressBox();
    wxCheckBox* item = box->GetItem(0);
    // wxCheckBox::SetValue sends no event, so the event is built below and carries the new state
    // in its int, as a real click would.
    item->SetValue(!item->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, item->GetId());
    event.SetEventObject(item);
    event.SetInt(item->GetValue() ? 1 : 0);
    item->ProcessWindowEvent(event);
  }

  // Answers the "Save As" file dialog with path; callers rely on the title and the file on disk
  // changing afterwards.
  void SaveAs(const fs::path& path) {
    wxTEST_DIALOG(Menu(wxID_SAVEAS),
                  ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle,
                                   path.string()));
  }

  TempFolder folder;
  // Optional so that TearDown can leave the folder at a chosen point, after the frame is gone.
  std::optional<InFolder> in;
  std::string here;
  QBXFrame* frame = nullptr;
};

TEST_F(QBXFrameTest, StartsUntitledShowingTheDemoScript) {
  // The title passed to the constructor is kept while the script is untitled and unedited.
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
  EXPECT_TRUE(frame->IsShown());
  // The demo paths are absolute, built from the working directory read in SetUp.
  EXPECT_EQ(here + "/ConfigFiles/QKA502.cfg", frame->GetConfigBox()->GetNameField()->GetValue());
  EXPECT_EQ(here + "/SVF_Demo_Files/Interconnect.svf",
            frame->GetSvfBox()->GetNameField()->GetValue());
  EXPECT_EQ(here + "/QBX_Demo_Files/Interconnect.qbx",
            frame->GetQbxBox()->GetNameField()->GetValue());
  EXPECT_EQ(0, frame->GetOptionsPanel()->GetInitialBox()->GetSelection());
  EXPECT_EQ(0, frame->GetOptionsPanel()->GetFinalBox()->GetSelection());
  // The text of the default options ends with a space; the header label shown later drops it.
  EXPECT_EQ("-IUNK -FUNK ", frame->GetScript().OptionsText());
  EXPECT_TRUE(frame->GetOutput()->IsMultiLine());
  EXPECT_FALSE(frame->GetOutput()->IsEditable());
  EXPECT_TRUE(frame->GetIcon().IsOk());
}

TEST_F(QBXFrameTest, MenusHoldTheStockFileItemsRunAndHelp) {
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_EQ(3u, bar->GetMenuCount());
  EXPECT_EQ("&File", bar->GetMenuLabel(0));
  EXPECT_EQ("&Run", bar->GetMenuLabel(1));
  EXPECT_EQ("&Help", bar->GetMenuLabel(2));
  const int file_ids[] = {wxID_NEW, wxID_OPEN, QBXFrame::kOpenProgramId, wxID_SAVE, wxID_SAVEAS,
                          wxID_EXIT};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(file_ids[i], frame->GetFileMenu()->FindItemByPosition(i)->GetId());
  }
  EXPECT_EQ(QBXFrame::kRunScriptId, frame->GetRunMenu()->FindItemByPosition(0)->GetId());
  EXPECT_EQ("&Run Script", frame->GetRunMenu()->FindItemByPosition(0)->GetItemLabel().BeforeFirst('\t'));
  EXPECT_EQ(QBXFrame::kCancelRunId, frame->GetRunMenu()->FindItemByPosition(1)->GetId());
  EXPECT_EQ("&Cancel", frame->GetRunMenu()->FindItemByPosition(1)->GetItemLabel().BeforeFirst('\t'));
  EXPECT_EQ("&Contents", frame->GetHelpMenu()->FindItemByPosition(0)->GetItemLabel().BeforeFirst('\t'));
  // The separator takes position 1, so About sits at position 2.
  EXPECT_TRUE(frame->GetHelpMenu()->FindItemByPosition(1)->IsSeparator());
  EXPECT_EQ("&About", frame->GetHelpMenu()->FindItemByPosition(2)->GetItemLabel());
  // With no run under way there is nothing to cancel.
  EXPECT_TRUE(frame->GetRunMenu()->IsEnabled(QBXFrame::kRunScriptId));
  EXPECT_FALSE(frame->GetRunMenu()->IsEnabled(QBXFrame::kCancelRunId));
}

// Keys and clicks that go through the display server, as a user's would; the
// build runs these tests alone, so that no other test's window can take them.
struct QBXFrameUserInputTest : QBXFrameTest {};

// Alt and a title's letter open its menu, on a bare display as under a
// window manager.
TEST_F(QBXFrameUserInputTest, AltAndTheUnderlinedLetterOpenEachMenu) {
  // Counts menu opens minus closes, so open > 0 means a menu is showing right now and open <= 0
  // means all menus have closed again.
  wxMenu* opened = nullptr;
  int open = 0;
  frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    opened = event.GetMenu();
    ++open;
    // Skip lets the frame's own menu handling run as well.
    event.Skip();
  });
  frame->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
    --open;
    event.Skip();
  });
  // Keystrokes go to the focused window, so the frame must be in front before any key is pressed.
  ASSERT_TRUE(BringToFront(frame));
  const std::pair<int, wxMenu*> menus[] = {
      {'f', frame->GetFileMenu()}, {'r', frame->GetRunMenu()}, {'h', frame->GetHelpMenu()}};
  for (const auto& [letter, menu] : menus) {
    PressKey(letter, wxMOD_ALT);
    // Menus open asynchronously through the display server, so the check waits rather than testing
    // once; the letter is printed to show which menu failed.
    EXPECT_TRUE(WaitUntil([&] { return open > 0; })) << static_cast<char>(letter);
    EXPECT_EQ(menu, opened) << static_cast<char>(letter);
    // Escape closes the menu and nothing else.
    PressKey(WXK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return open <= 0; })) << static_cast<char>(letter);
    EXPECT_FALSE(frame->IsBeingDeleted());
  }
}

// Toggling the checkbox twice returns the options to their saved state, yet the title keeps its
// "*"; only Save removes the mark.
TEST_F(QBXFrameTest, SaveAsNamesTheFileInTheTitleAndEditsMarkIt) {
  SaveAs(folder.path / "demo.qbs");
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs", frame->GetTitle());
  // A saved script is exactly the command line of the script, with nothing added before or after
  // it.
  EXPECT_EQ(frame->GetScript().CommandLine(), ReadFile(folder.path / "demo.qbs"));

  ClickSuppressWarnings();
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs*", frame->GetTitle());
  EXPECT_EQ("-QW -IUNK -FUNK ", frame->GetScript().OptionsText());
  ClickSuppressWarnings();
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs*", frame->GetTitle());

  ClickSuppressWarnings();
  Menu(wxID_SAVE);
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs", frame->GetTitle());
  // After the third toggle "-QW" is set again, so the saved file must now contain it.
  EXPECT_NE(std::string::npos, ReadFile(folder.path / "demo.qbs").find("-QW -IUNK -FUNK "));
}

TEST_F(QBXFrameTest, EditingAFileBoxMarksTheTitleAndChangesTheScript) {
  SaveAs(folder.path / "demo.qbs");
  frame->GetSvfBox()->GetNameField()->SetValue("other.svf");
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs*", frame->GetTitle());
  // A relative name typed into a box is resolved against the working directory, e.g. "other.svf"
  // becomes here + "/other.svf".
  EXPECT_EQ(here + "/other.svf", frame->GetScript().SvfFile());
}

// A script that still equals its saved file discards without asking, and New clears the script's
// file name.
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

// Yes leads to the save dialog; cancelling that dialog cancels the New as well, so the edit and
// the "*" both stay.
TEST_F(QBXFrameTest, NewAnsweredYesThenSaveAsCancelledCancelsNew) {
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_NEW),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_YES),
                ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle, "",
                                 wxID_CANCEL));
  EXPECT_EQ("-QW -IUNK -FUNK ", frame->GetScript().OptionsText());
  EXPECT_EQ("Qbxdesk V1.0 - Untitled*", frame->GetTitle());
}

TEST_F(QBXFrameTest, NewAnsweredYesSavesBeforeStartingAgain) {
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_NEW),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_YES),
                ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle,
                                 (folder.path / "kept.qbs").string()));
  // The edit reached the file before New reset the window to an untitled, unmarked script.
  EXPECT_NE(std::string::npos, ReadFile(folder.path / "kept.qbs").find("-QW "));
  EXPECT_EQ("-IUNK -FUNK ", frame->GetScript().OptionsText());
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
}

// Worked example of parsing: the file's "-FSDR -QE -EB" must set suppress item 1, byte-order
// choice 2 and final-state choice 6, and the quoted paths must go to the boxes.
TEST_F(QBXFrameTest, OpenReadsTheChosenScript) {
  WriteFile(folder.path / "saved.qbs",
            "qbxconv \"/d/Mixed.cfg\" \"/d/b.svf\" \"/d/c.qbx\" -FSDR -QE -EB ");
  // The window has not been edited, yet Open still asks first; answering No goes on to the file
  // dialog.
  wxTEST_DIALOG(Menu(wxID_OPEN),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_NO),
                ExpectFileDialog("QBX Conversion Script File", kQbsWildcard, kOpenStyle,
                                 (folder.path / "saved.qbs").string()));
  EXPECT_EQ("Qbxdesk V1.0 - saved.qbs", frame->GetTitle());
  EXPECT_EQ("/d/Mixed.cfg", frame->GetConfigBox()->GetNameField()->GetValue());
  EXPECT_EQ("/d/c.qbx", frame->GetQbxBox()->GetNameField()->GetValue());
  const controls::OptionsPanel* panel = frame->GetOptionsPanel();
  EXPECT_TRUE(panel->GetSuppressBox()->IsChecked(1));
  EXPECT_EQ(2, panel->GetByteOrderBox()->GetSelection());
  EXPECT_EQ(6, panel->GetFinalBox()->GetSelection());
  // Showing the opened script is not an edit: it still equals its file.
  EXPECT_NO_DIALOG(Menu(wxID_NEW));
}

// Cancelling the file dialog after discarding keeps the edit, since nothing has been replaced yet.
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

// A top-level wx window being destroyed waits in wxPendingDelete until idle time, so membership
// there shows the exit went ahead.
TEST_F(QBXFrameTest, ExitAnsweredNoClosesWithoutWriting) {
  SaveAs(folder.path / "demo.qbs");
  const std::string saved = ReadFile(folder.path / "demo.qbs");
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_EXIT),
                ExpectMessageBox(kExitQuestion, kExitCaption, wxYES_NO | wxCANCEL, wxID_NO));
  EXPECT_TRUE(wxPendingDelete.Member(frame));
  // No answers "do not save": the file keeps the contents written by the first Save As.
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

// Save of an untitled script falls through to the same dialog that Save As uses.
TEST_F(QBXFrameTest, SaveOfAnUntitledScriptAsksForAFile) {
  wxTEST_DIALOG(Menu(wxID_SAVE),
                ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle,
                                 (folder.path / "first.qbs").string()));
  EXPECT_EQ("Qbxdesk V1.0 - first.qbs", frame->GetTitle());
  EXPECT_EQ(frame->GetScript().CommandLine(), ReadFile(folder.path / "first.qbs"));
}

// The folder "missing-folder" is never created, so the write fails and the system's error text is
// put at the end of the box's message.
TEST_F(QBXFrameTest, ScriptThatCannotBeWrittenIsReportedAndStaysMarked) {
  const fs::path target = folder.path / "missing-folder" / "x.qbs";
  wxTEST_DIALOG(
      Menu(wxID_SAVEAS),
      ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle, target.string()),
      ExpectMessageBox("Warning! Script could not be saved to\n" + target.string() +
                           "\nNo such file or directory",
                       "Save Script Warning", wxOK | wxICON_EXCLAMATION, wxID_OK));
  // The title takes the chosen name but keeps "*", since nothing was written.
  EXPECT_EQ("Qbxdesk V1.0 - x.qbs*", frame->GetTitle());
  EXPECT_FALSE(fs::exists(target));
}

// The notebook must fill the client area below the other controls, and the
// output area the notebook's page, whatever sizes the window went through to
// get where it is.
struct Layout {
  explicit Layout(QBXFrame* frame) {
    // The default sizer border is the gap expected between the notebook and the client area's
    // left, right and bottom edges.
    const int gap = wxSizerFlags::GetDefaultBorder();
    window = frame->GetSize();
    client = frame->GetClientSize();
    panel = frame->GetPanel()->GetRect();
    notebook = frame->GetNotebook()->GetRect();
    // The page's place within the notebook (the toolkit's page positions
    // are not all taken from the same corner).
    output = frame->GetOutput()->GetScreenRect();
    // Subtracting the notebook's screen position gives the page's rectangle relative to the
    // notebook's own origin, to match the width and height checks below.
    output.Offset(-frame->GetNotebook()->GetScreenPosition());
    const wxRect run = frame->GetRunButton()->GetRect();
    const wxRect options = frame->GetOptionsPanel()->GetRect();
    // When the options panel is folded and hidden, the run button is the lowest control above the
    // notebook.
    const int above = frame->GetOptionsPanel()->IsShown() ? options.GetBottom() : run.GetBottom();
    // The page lies inside the notebook, below its tabs, and fills it.
    const bool page_fills = output.x >= 0 && output.GetRight() < notebook.width &&
                            output.GetBottom() < notebook.height &&
                            output.width >= notebook.width - 2 * gap &&
                            output.height >= notebook.height - kTabsAtMost;
    // The toolkit may draw the notebook a pixel inside the room it is given.
    const wxRect room(gap, notebook.y, client.x - 2 * gap, client.y - gap - notebook.y);
    // wxRect(client) starts at 0,0, so the panel must cover the whole client area; the notebook
    // must lie within the room yet cover the room shrunk by one pixel on each side.
    fills = panel == wxRect(client) && room.Contains(notebook) &&
            notebook.Contains(wxRect(room).Deflate(1)) && notebook.y > above && page_fills;
  }
  std::string Describe() const {
    const auto rect = [](const wxRect& r) {
      return std::to_string(r.x) + "," + std::to_string(r.y) + " size " +
             std::to_string(r.width) + "x" + std::to_string(r.height);
    };
    return "window " + std::to_string(window.x) + "x" + std::to_string(window.y) + ", client " +
           std::to_string(client.x) + "x" + std::to_string(client.y) +
           ", panel at " + rect(panel) + ", notebook at " + rect(notebook) + ", output at " +
           rect(output);
  }
  // The most the tabs and frame of the notebook may take from its height.
  static constexpr int kTabsAtMost = 70;
  wxSize window;
  wxSize client;
  wxRect panel;
  wxRect notebook;
  wxRect output;
  bool fills = false;
};

TEST_F(QBXFrameTest, OutputAreaFillsTheClientAreaAtEverySize) {
  // Sizing settles through events after the window shows, so the layout is waited for rather than
  // read once.
  ASSERT_TRUE(WaitUntil([&] { return Layout(frame).fills; })) << Layout(frame).Describe();
  const wxSize options = frame->GetOptionsPanel()->GetSize();
  const wxSize run = frame->GetRunButton()->GetSize();
  const int configWidth = frame->GetConfigBox()->GetSize().x;
  const wxSize output = frame->GetOutput()->GetSize();
  // Client sizes: a window manager's frame may come around the window later.
  const wxSize start = frame->GetClientSize();

  // A passing tiny size, as a window manager may send before the real one,
  // leaves nothing behind once the real size comes.
  wxSizeEvent tiny(wxSize(40, 30), frame->GetId());
  tiny.SetEventObject(frame);
  frame->ProcessWindowEvent(tiny);
  const wxSize larger = start + wxSize(100, 50);
  frame->SetClientSize(larger);
  ASSERT_TRUE(WaitUntil([&] { return frame->GetClientSize() == larger && Layout(frame).fills; }))
      << Layout(frame).Describe();
  // Only the file boxes and the output area take the extra room: 100 more pixels widen the config
  // box by exactly 100, and the output grows by exactly 100x50.
  EXPECT_EQ(options, frame->GetOptionsPanel()->GetSize());
  EXPECT_EQ(run, frame->GetRunButton()->GetSize());
  EXPECT_EQ(configWidth + 100, frame->GetConfigBox()->GetSize().x);
  EXPECT_EQ(frame->GetConfigBox()->GetSize().x, frame->GetQbxBox()->GetSize().x);
  EXPECT_EQ(output + wxSize(100, 50), frame->GetOutput()->GetSize());

  // Back to where it was, as a user dragging the border would.
  frame->SetClientSize(start);
  ASSERT_TRUE(WaitUntil([&] { return frame->GetClientSize() == start && Layout(frame).fills; }))
      << Layout(frame).Describe();
  EXPECT_EQ(configWidth, frame->GetConfigBox()->GetSize().x);
  EXPECT_EQ(output, frame->GetOutput()->GetSize());
}

// Every control at least as large as it asks to be, so that none is cut.
void ExpectEveryControlWhole(QBXFrame* frame) {
  controls::OptionsPanel* options = frame->GetOptionsPanel();
  wxWindow* const windows[] = {frame->GetConfigBox(),      frame->GetSvfBox(),
                               frame->GetQbxBox(),         frame->GetRunButton(),
                               frame->GetCancelButton(),   options,
                               options->GetSuppressBox(),  options->GetByteOrderBox(),
                               options->GetLoadBox(),      options->GetInitialBox(),
                               options->GetFinalBox()};
  for (wxWindow* window : windows) {
    if (!window->IsShown()) continue;
    const wxSize size = window->GetSize();
    const wxSize best = window->GetBestSize();
    EXPECT_TRUE(size.x >= best.x && size.y >= best.y)
        << window->GetName() << " " << window->GetLabel() << ": " << size.x << "x" << size.y
        << " for " << best.x << "x" << best.y;
  }
  if (options->IsShown()) {
    // The options panel's right edge may reach the client area's edge but must not go past it.
    EXPECT_LE(options->GetRect().GetRight(), frame->GetClientSize().x);
  }
}

TEST_F(QBXFrameTest, WindowFitsASmallScreenAndOpensWithTheWholeOutputArea) {
  // This screen is larger: the options open, and the output area at its
  // full initial size.
  EXPECT_TRUE(frame->GetOptionsPanel()->IsShown());
  EXPECT_FALSE(frame->GetOptionsHeader()->IsCollapsed());
  ASSERT_TRUE(WaitUntil([&] { return Layout(frame).fills; })) << Layout(frame).Describe();
  EXPECT_GE(frame->GetOutput()->GetSize().x, 800);
  EXPECT_GE(frame->GetOutput()->GetSize().y, 200);

  // An 800x600 screen, less a window manager's title bar and borders: the
  // window fits it with the options open or folded, and at its smallest
  // every control still shows whole.
  for (const bool open : {true, false}) {
    frame->OpenOptions(open);
    // The window without the window manager's frame, which may or may not
    // be known yet.
    const wxSize least = frame->GetMinClientSize();
    // The minimum client size leaves out the menu bar and status bar, so their heights are added
    // before comparing with the screen.
    const int bars = frame->GetMenuBar()->GetSize().y + frame->GetStatusBar()->GetSize().y;
    // 790 by 560 is an 800x600 screen minus room for a window manager's borders and title bar.
    EXPECT_LE(least.x, 790) << open;
    EXPECT_LE(least.y + bars, 560) << open;
    frame->SetClientSize(least);
    ASSERT_TRUE(WaitUntil([&] { return frame->GetClientSize() == least && Layout(frame).fills; }))
        << Layout(frame).Describe();
    ExpectEveryControlWhole(frame);
    // The output area keeps its own minimum height, with one minimum for options open and another
    // for options folded.
    EXPECT_GE(frame->GetOutput()->GetSize().y, open ? QBXFrame::kOutputMinSizeWithOptions.y
                                                    : QBXFrame::kOutputMinSize.y);
  }
  // Opened in a window too low for them, the options make the window grow.
  frame->OpenOptions(true);
  ASSERT_TRUE(WaitUntil([&] {
    return frame->GetClientSize().y >= frame->GetMinClientSize().y && Layout(frame).fills;
  })) << Layout(frame).Describe();
  ExpectEveryControlWhole(frame);
}

TEST_F(QBXFrameUserInputTest, FoldingTheOptionsGivesTheirRoomToTheOutput) {
  ASSERT_TRUE(WaitUntil([&] { return Layout(frame).fills; })) << Layout(frame).Describe();
  const int output = frame->GetOutput()->GetSize().y;
  const int options = frame->GetOptionsPanel()->GetSize().y;
  wxCollapsibleHeaderCtrl* header = frame->GetOptionsHeader();
  // The header label repeats the text of the options without its trailing space.
  EXPECT_EQ("Conversion options: -IUNK -FUNK", header->GetLabel());
  const auto click_header = [&] {
    ASSERT_TRUE(BringToFront(frame));
    wxUIActionSimulator mouse;
    const wxRect at = header->GetScreenRect();
    // Clicks half the header's height in from its top-left corner, a point just inside its left
    // end.
    mouse.MouseMove(at.GetLeftTop() + wxPoint(at.height / 2, at.height / 2));
    mouse.MouseClick();
  };

  click_header();
  ASSERT_TRUE(WaitUntil([&] { return !frame->GetOptionsPanel()->IsShown(); }));
  EXPECT_TRUE(header->IsCollapsed());
  ASSERT_TRUE(WaitUntil([&] { return Layout(frame).fills; })) << Layout(frame).Describe();
  // Folding gives the output area exactly the height the options panel had.
  EXPECT_EQ(output + options, frame->GetOutput()->GetSize().y);
  // Folded, the header still tells which options are in force.
  ClickSuppressWarnings();
  EXPECT_EQ("Conversion options: -QW -IUNK -FUNK", header->GetLabel());

  // Unfolding must give back exactly the output height measured before folding.
  click_header();
  ASSERT_TRUE(WaitUntil([&] { return frame->GetOptionsPanel()->IsShown(); }));
  ASSERT_TRUE(WaitUntil([&] { return Layout(frame).fills; })) << Layout(frame).Describe();
  EXPECT_EQ(output, frame->GetOutput()->GetSize().y);
}

// A window as wide as an 800x600 screen shows the demo's paths whole, each
// file with its folder, and the tooltip holds the whole path whatever the width.
TEST_F(QBXFrameTest, FileBoxesShowTheDemoFilesWholeOnAnEightHundredPixelScreen) {
  // The screen's width less a window manager's borders.
  const wxSize client(790, frame->GetClientSize().y);
  frame->SetClientSize(client);
  ASSERT_TRUE(WaitUntil([&] { return frame->GetClientSize() == client && Layout(frame).fills; }))
      << Layout(frame).Describe();
  const std::pair<controls::FileSelectBox*, const char*> boxes[] = {
      {frame->GetConfigBox(), "/ConfigFiles/QKA502.cfg"},
      {frame->GetSvfBox(), "/SVF_Demo_Files/Interconnect.svf"},
      {frame->GetQbxBox(), "/QBX_Demo_Files/Interconnect.qbx"}};
  // The room the field's frame and margins take from its width.
  constexpr int kFieldMargins = 24;
  for (const auto& [box, name] : boxes) {
    // Built from the source folder rather than the working directory, so the paths are as long as
    // the real demo paths.
    const wxString path = wxString(QBX_SOURCE_DIR) + name;
    box->SetPath(path);
    const controls::TopLevelTextControl* field = box->GetNameField();
    EXPECT_LE(field->GetTextExtent(path).x + kFieldMargins, field->GetSize().x)
        << path << " in a field " << field->GetSize().x << " wide";
    // The tooltip holds the whole path even where the field could not show it.
    EXPECT_EQ(path, field->GetToolTipText());
  }
}

TEST_F(QBXFrameTest, LastLineOfALongOutputCanBeScrolledIntoView) {
  TextCtrlWithSizerPosition* output = frame->GetOutput();
  wxString text;
  // Eighty numbered lines plus an unterminated last line are more than the output area can show
  // without scrolling.
  for (int i = 1; i <= 80; ++i) text << "line " << i << "\n";
  text << "the last line";
  output->ChangeValue(text);
  output->ShowPosition(output->GetLastPosition());
  EXPECT_TRUE(WaitUntil([&] { return LastLineInView(output); }));
  // Filling the output must not disturb the layout.
  EXPECT_TRUE(WaitUntil([&] { return Layout(frame).fills; })) << Layout(frame).Describe();
}

TEST_F(QBXFrameTest, CloseBoxWithUnsavedEditsAsksAndCancelKeepsTheWindow) {
  SaveAs(folder.path / "demo.qbs");
  ClickSuppressWarnings();
  // The close box asks with the Exit prompt, not the Close prompt that New uses.
  wxTEST_DIALOG(frame->Close(),
                ExpectMessageBox(kExitQuestion, kExitCaption, wxYES_NO | wxCANCEL, wxID_CANCEL));
  EXPECT_FALSE(frame->IsBeingDeleted());
  EXPECT_NE(nullptr, frame->GetOutput());

  // A second close answered Yes saves first and then queues the frame for deletion.
  wxTEST_DIALOG(frame->Close(),
                ExpectMessageBox(kExitQuestion, kExitCaption, wxYES_NO | wxCANCEL, wxID_YES));
  EXPECT_TRUE(wxPendingDelete.Member(frame));
  EXPECT_NE(std::string::npos, ReadFile(folder.path / "demo.qbs").find("-QW "));
}

TEST_F(QBXFrameTest, UntitledScriptShowsItsEditsInTheTitle) {
  ClickSuppressWarnings();
  EXPECT_EQ("Qbxdesk V1.0 - Untitled*", frame->GetTitle());
  // The mark stays after the toggle is undone, and only a discarding New clears it.
  ClickSuppressWarnings();
  EXPECT_EQ("Qbxdesk V1.0 - Untitled*", frame->GetTitle());
  wxTEST_DIALOG(Menu(wxID_NEW),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_NO));
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
}

// New, Open and Exit ask about a new script even untouched; the close box
// and the recent scripts ask only when an edit would be lost.
TEST_F(QBXFrameTest, UntouchedNewScriptIsAskedAboutOnlyByNewOpenAndExit) {
  wxTEST_DIALOG(Menu(wxID_NEW),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_CANCEL));
  wxTEST_DIALOG(Menu(wxID_OPEN),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_CANCEL));
  wxTEST_DIALOG(Menu(wxID_EXIT),
                ExpectMessageBox(kExitQuestion, kExitCaption, wxYES_NO | wxCANCEL, wxID_CANCEL));
  EXPECT_FALSE(frame->IsBeingDeleted());
  // The untouched new script lets the close box close the frame without asking.
  EXPECT_NO_DIALOG(frame->Close());
  EXPECT_TRUE(wxPendingDelete.Member(frame));
}

TEST_F(QBXFrameTest, CloseBoxAsksAboutAnEditedUntitledScript) {
  // Changing a file box counts as an edit even on an untitled script.
  frame->GetSvfBox()->GetNameField()->SetValue("other.svf");
  wxTEST_DIALOG(frame->Close(),
                ExpectMessageBox(kExitQuestion, kExitCaption, wxYES_NO | wxCANCEL, wxID_CANCEL));
  EXPECT_FALSE(frame->IsBeingDeleted());
}

TEST_F(QBXFrameTest, CloseBoxOnASavedScriptAsksNothing) {
  SaveAs(folder.path / "demo.qbs");
  EXPECT_NO_DIALOG(frame->Close());
  EXPECT_TRUE(wxPendingDelete.Member(frame));
}

TEST_F(QBXFrameTest, SaveAsAddsTheScriptExtensionToABareName) {
  // A name without an extension gets ".qbs" added; no file with the bare name is ever written.
  SaveAs(folder.path / "demo");
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs", frame->GetTitle());
  EXPECT_EQ(frame->GetScript().CommandLine(), ReadFile(folder.path / "demo.qbs"));
  EXPECT_FALSE(fs::exists(folder.path / "demo"));

  // The dialog asked about "demo"; replacing "demo.qbs" needs its own answer.
  ClickSuppressWarnings();
  wxTEST_DIALOG(Menu(wxID_SAVEAS),
                ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle,
                                 (folder.path / "demo").string()),
                ExpectMessageBox("Warning! File " + (folder.path / "demo.qbs").string() +
                                     " exists!\nReplace?",
                                 "File Exists Warning", wxOK | wxCANCEL, wxID_CANCEL));
  EXPECT_EQ(std::string::npos, ReadFile(folder.path / "demo.qbs").find("-QW "));
  EXPECT_EQ("Qbxdesk V1.0 - demo.qbs*", frame->GetTitle());
}

TEST_F(QBXFrameTest, SavedAndOpenedScriptsAreRememberedAcrossWindows) {
  SaveAs(folder.path / "first.qbs");
  SaveAs(folder.path / "second.qbs");
  // The newest entry is at index 0, so second.qbs, saved last, comes first.
  ASSERT_EQ(2u, frame->GetFileHistory().GetCount());
  EXPECT_EQ((folder.path / "second.qbs").string(), frame->GetFileHistory().GetHistoryFile(0));
  // The list is also written to the settings file under XDG_CONFIG_HOME, where a later window
  // reads it back.
  const fs::path settings = fs::path(getenv("XDG_CONFIG_HOME")) / "Qbxdesk" / "Qbxdesk.conf";
  EXPECT_NE(std::string::npos, ReadFile(settings).find("second.qbs")) << settings;

  // A window opened later finds the list in the settings and opens from it.
  frame->Destroy();
  frame = new QBXFrame("Qbxdesk V1.0 - Untitled");
  ASSERT_EQ(2u, frame->GetFileHistory().GetCount());
  // wxID_FILE1 is the first history entry, so wxID_FILE2 is the second, here first.qbs.
  EXPECT_NE(nullptr, frame->GetFileMenu()->FindItem(wxID_FILE2));
  // Nothing has been edited in the new window, so nothing is asked.
  EXPECT_NO_DIALOG(Menu(wxID_FILE2));
  EXPECT_EQ("Qbxdesk V1.0 - first.qbs", frame->GetTitle());
  // Opening an entry moves it to the top of the list.
  EXPECT_EQ((folder.path / "first.qbs").string(), frame->GetFileHistory().GetHistoryFile(0));

  // A script that has gone away leaves the list with a word why.
  fs::remove(folder.path / "second.qbs");
  wxTEST_DIALOG(Menu(wxID_FILE2),
                ExpectMessageBox("Error! " + (folder.path / "second.qbs").string() +
                                     " Does Not Exist!",
                                 "File Error Warning", wxOK | wxICON_ERROR, wxID_OK));
  EXPECT_EQ(1u, frame->GetFileHistory().GetCount());
  EXPECT_EQ("Qbxdesk V1.0 - first.qbs", frame->GetTitle());
}

// Cases in order of preference: an ERROR's position beats an earlier WARNING's, a WARNING's is
// used when no error comes, and anything else yields nothing.
TEST(FirstReportedPositionTest, NamesTheFirstErrorElseAWarningElseNothing) {
  struct Case {
    const char* text;
    std::optional<std::string> position;
  };
  const Case cases[] = {
      {"NOTE: Converter version 2.100\nProcessing Failed\n", std::nullopt},
      {"WARNING in input file\n\tFREQUENCY Not Supported at line 3\n"
       "ERROR Processing input file\n\tsyntax error at line 7\n",
       "line 7"},
      {"WARNING in input file\n\tFREQUENCY Not Supported at line 3\nProcessing Failed\n", "line 3"},
      // An exception report counts when it names the input file, not the configuration.
      {"Config Exception: Invalid value\n\tprocessing line 12 in /d/a.cfg\n", std::nullopt},
      {"TapDevice exception: too long\r\n\tprocessing line 41 in /d/b.svf\r\n", "line 41"},
      {"TapDevice exception: no device\n\tprocessing line 0 in /d/b.svf\n", std::nullopt},
      // A tab-indented line after a plain one reports nothing.
      {"NOTE: x\n\tsomething at line 5\n", std::nullopt},
      // XSVF input: the byte and the number of the instruction.
      {"WARNING in input file\n\tXREPEAT Ignored: the QK502 compares once at byte 0 (instruction 1)\n"
       "ERROR Processing input file\n\tXLSDR Not Supported: the QK502 cannot repeat a scan at byte 40 "
       "(instruction 7)\n",
       "byte 40 (instruction 7)"},
      {"WARNING in input file\n\tXREPEAT Ignored: the QK502 compares once at byte 0 (instruction 1)\n",
       "byte 0 (instruction 1)"},
      {"TapDevice exception: too long\n\tprocessing byte 3 (instruction 2) in /d/b.svf\n", "byte 3 (instruction 2)"},
      {"ERROR Processing input file\n\tsomething at byte 3 (instruction\n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.position, QBXFrame::FirstReportedPosition(c.text, "/d/b.svf")) << c.text;
  }
}

// Converts UTF-8 names to the wxArrayString that DropFiles takes.
wxArrayString Files(std::initializer_list<std::string> names) {
  wxArrayString files;
  for (const std::string& name : names) files.Add(wxString::FromUTF8(name));
  return files;
}

TEST_F(QBXFrameTest, DroppedFilesGoToTheirBoxesAndADroppedScriptOpens) {
  // Each file goes by its extension, whatever its case; notes.txt is ignored, and the drop still
  // succeeds because other files were placed.
  EXPECT_TRUE(frame->DropFiles(Files({"/d/new.SVF", "/d/other.cfg", "/d/notes.txt"})));
  EXPECT_EQ("/d/new.SVF", frame->GetSvfBox()->GetNameField()->GetValue());
  EXPECT_TRUE(frame->DropFiles(Files({"/d/prog.Xsvf"})));
  EXPECT_EQ("/d/prog.Xsvf", frame->GetSvfBox()->GetNameField()->GetValue());
  EXPECT_EQ("/d/other.cfg", frame->GetScript().ConfigFile());
  // A drop containing no usable file returns false.
  EXPECT_FALSE(frame->DropFiles(Files({"/d/notes.txt"})));

  WriteFile(folder.path / "dropped.qbs", "qbxconv \"/d/a.cfg\" \"/d/b.svf\" \"/d/c.qbx\" -QE ");
  // The earlier drops edited the script, so opening a dropped script asks first; No discards those
  // edits.
  wxTEST_DIALOG(EXPECT_TRUE(frame->DropFiles(Files({(folder.path / "dropped.qbs").string()}))),
                ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_NO));
  EXPECT_EQ("Qbxdesk V1.0 - dropped.qbs", frame->GetTitle());
  EXPECT_EQ("/d/b.svf", frame->GetSvfBox()->GetNameField()->GetValue());
}

// Files that are no script: a QBX program under its own name and renamed, a
// note, binary data, and names that are no regular file. Only the .qbs ones
// can be dropped as scripts.
struct NoScript {
  const char* name;
  enum Kind { kProgram, kText, kBinary, kFifo, kFolder } kind;
};

// Every name but the first ends in ".qbs", so each one passes a check of the extension alone.
constexpr NoScript kNoScripts[] = {
    {"Interconnect.qbx", NoScript::kProgram}, {"program.qbs", NoScript::kProgram},
    {"notes.qbs", NoScript::kText},           {"data.qbs", NoScript::kBinary},
    {"fifo.qbs", NoScript::kFifo},            {"folder.qbs", NoScript::kFolder},
};

struct RefusedScriptTest : QBXFrameTest {
  // Makes the file of c and returns its path; a FIFO gets a watchdog.
  std::string Make(const NoScript& c) {
    const fs::path path = folder.path / c.name;
    switch (c.kind) {
      case NoScript::kProgram:
        fs::copy_file(fs::path(QBX_SOURCE_DIR) / "QBX_Demo_Files" / "Interconnect.qbx", path);
        break;
      case NoScript::kText:
        WriteFile(path, "Convert the demo with -IUNK -FUNK, then run qbxconv again.\n");
        break;
      case NoScript::kBinary:
        // The length is given explicitly so the bytes after the embedded NUL are kept; 11 counts
        // all of them.
        WriteFile(path, std::string("qbxconv\0\x01\x02\xff", 11));
        break;
      case NoScript::kFifo:
        // The watchdog stays in the fixture, so checks after the FIFO case, including the folder
        // case, still look at it.
        fifo.emplace(path);
        break;
      case NoScript::kFolder:
        fs::create_directory(path);
        break;
    }
    return path.string();
  }
  ExpectMessageBox Refusal(const NoScript& c, const std::string& path) const {
    // FIFOs and folders are refused as not regular files; every other kind is refused as not a
    // script.
    const bool regular = c.kind != NoScript::kFifo && c.kind != NoScript::kFolder;
    return ExpectMessageBox("'" + path + (regular ? "' is not a Qbxdesk script" : "' is not a regular file"),
                            "Open Script Warning", wxOK | wxICON_EXCLAMATION, wxID_OK);
  }
  // Nothing was opened and nothing remembered.
  void ExpectUnchanged(const std::string& path) {
    EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle()) << path;
    EXPECT_EQ(here + "/ConfigFiles/QKA502.cfg", frame->GetScript().ConfigFile()) << path;
    // A refused file must not enter the recent list, nor leave one of its entries in it.
    EXPECT_EQ(0u, frame->GetFileHistory().GetCount()) << path;
    if (fifo) {
      EXPECT_FALSE(fifo->Blocked()) << path;
    }
  }
  std::optional<FifoWatchdog> fifo;
};

TEST_F(RefusedScriptTest, OpenTakesOnlyAScript) {
  for (const NoScript& c : kNoScripts) {
    const std::string path = Make(c);
    // The window is untouched, yet Open asks first; No leads on to the file dialog and then the
    // refusal.
    wxTEST_DIALOG(Menu(wxID_OPEN),
                  ExpectMessageBox(kCloseQuestion, kCloseCaption, wxYES_NO | wxCANCEL, wxID_NO),
                  ExpectFileDialog("QBX Conversion Script File", kQbsWildcard, kOpenStyle, path),
                  Refusal(c, path));
    ExpectUnchanged(path);
  }
}

TEST_F(RefusedScriptTest, DroppedFileThatIsNoScriptIsRefused) {
  for (const NoScript& c : kNoScripts) {
    const std::string path = Make(c);
    // Make still runs for the .qbx entry, which is skipped because a dropped .qbx goes to the
    // program page instead.
    if (!std::string_view(c.name).ends_with(".qbs")) continue;
    wxTEST_DIALOG(EXPECT_FALSE(frame->DropFiles(Files({path}))), Refusal(c, path));
    ExpectUnchanged(path);
  }
}

TEST_F(RefusedScriptTest, RecentEntryThatIsNoScriptLeavesTheList) {
  for (const NoScript& c : kNoScripts) {
    const std::string path = Make(c);
    // The added file becomes the newest entry, so wxID_FILE1 opens it; ExpectUnchanged then
    // requires that the refusal removed it.
    frame->GetFileHistory().AddFileToHistory(wxString::FromUTF8(path));
    wxTEST_DIALOG(Menu(wxID_FILE1), Refusal(c, path));
    ExpectUnchanged(path);
  }
}

TEST_F(QBXFrameTest, ScriptOverwrittenByAProgramLeavesTheRecentScripts) {
  SaveAs(folder.path / "later.qbs");
  // Right after Save As the script equals its file, so New asks nothing.
  EXPECT_NO_DIALOG(Menu(wxID_NEW));
  fs::copy_file(fs::path(QBX_SOURCE_DIR) / "QBX_Demo_Files" / "Interconnect.qbx",
                folder.path / "later.qbs", fs::copy_options::overwrite_existing);
  const std::string path = (folder.path / "later.qbs").string();
  wxTEST_DIALOG(Menu(wxID_FILE1),
                ExpectMessageBox("'" + path + "' is not a Qbxdesk script", "Open Script Warning",
                                 wxOK | wxICON_EXCLAMATION, wxID_OK));
  EXPECT_EQ(0u, frame->GetFileHistory().GetCount());
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
  // The list in the settings has lost it too, and the program is left as it was.
  const fs::path settings = fs::path(getenv("XDG_CONFIG_HOME")) / "Qbxdesk" / "Qbxdesk.conf";
  EXPECT_EQ(std::string::npos, ReadFile(settings).find("later.qbs")) << ReadFile(settings);
  // Refusing the file must not write to it: it still matches the demo program byte for byte.
  EXPECT_EQ(ReadFile(fs::path(QBX_SOURCE_DIR) / "QBX_Demo_Files" / "Interconnect.qbx"),
            ReadFile(folder.path / "later.qbs"));
}

TEST_F(QBXFrameTest, ScriptIsNotSavedOverAFifo) {
  FifoWatchdog fifo(folder.path / "fifo.qbs");
  // The test cannot go on without the FIFO, so it stops here if making it failed.
  ASSERT_TRUE(fifo.Made());
  const std::string path = (folder.path / "fifo.qbs").string();
  wxTEST_DIALOG(Menu(wxID_SAVEAS),
                ExpectFileDialog("Save QBS Script as...", kQbsWildcard, kSaveStyle, path),
                ExpectMessageBox("Warning! Script could not be saved to\n" + path +
                                     "\nNot a regular file",
                                 "Save Script Warning", wxOK | wxICON_EXCLAMATION, wxID_OK));
  // The refusal must come without the save getting stuck on the FIFO, and the title keeps its
  // mark.
  EXPECT_FALSE(fifo.Blocked());
  EXPECT_EQ("Qbxdesk V1.0 - fifo.qbs*", frame->GetTitle());
}

TEST_F(QBXFrameTest, KeysRunCancelSaveAsAndOpenHelp) {
  const auto accelerator_of = [&](wxMenu* menu, int id) {
    // wxMenuItem::GetAccel hands back a new entry that the caller owns, or null when the item has
    // none.
    std::unique_ptr<wxAcceleratorEntry> entry(menu->FindItem(id)->GetAccel());
    return entry ? entry->ToString() : wxString();
  };
  EXPECT_EQ("Ctrl+R", accelerator_of(frame->GetRunMenu(), QBXFrame::kRunScriptId));
  const auto& more = frame->GetRunMenu()->FindItem(QBXFrame::kRunScriptId)->GetExtraAccels();
  // F5 is an extra accelerator on Run Script, on top of Ctrl+R.
  ASSERT_EQ(1u, more.size());
  EXPECT_EQ("F5", more[0].ToString());
  EXPECT_EQ("Esc", accelerator_of(frame->GetRunMenu(), QBXFrame::kCancelRunId));
  EXPECT_EQ("Ctrl+N", accelerator_of(frame->GetFileMenu(), wxID_NEW));
  EXPECT_EQ("Ctrl+O", accelerator_of(frame->GetFileMenu(), wxID_OPEN));
  EXPECT_EQ("Ctrl+S", accelerator_of(frame->GetFileMenu(), wxID_SAVE));
  EXPECT_EQ("Ctrl+Shift+S", accelerator_of(frame->GetFileMenu(), wxID_SAVEAS));
  EXPECT_EQ("Ctrl+Shift+O", accelerator_of(frame->GetFileMenu(), QBXFrame::kOpenProgramId));
  EXPECT_EQ("F1", accelerator_of(frame->GetHelpMenu(), wxID_HELP_CONTENTS));
  // The label is checked without its mnemonic and accelerator text.
  EXPECT_EQ("Save As...", frame->GetFileMenu()->FindItem(wxID_SAVEAS)->GetItemLabelText());
}

}  // namespace
}  // namespace workbench::shell

namespace workbench::shell {
namespace {

// File > Open Program and a dropped .qbx show a program on the program page,
// which comes to the front; a file that is no program is refused with a box
// and changes nothing, the script and its boxes included.
TEST_F(QBXFrameTest, OpenProgramAndADroppedProgramShowOnTheProgramPage) {
  const fs::path demo = fs::path(QBX_SOURCE_DIR) / "QBX_Demo_Files" / "Interconnect.qbx";
  programview::ProgramPage* page = frame->GetProgramPage();
  wxTEST_DIALOG(Menu(QBXFrame::kOpenProgramId),
                ExpectFileDialog("Open QBX Program", "qbx files (*.qbx)|*.qbx|All Files|*",
                                 kOpenStyle, demo.string()));
  EXPECT_EQ(demo.string(), page->GetPath());
  EXPECT_EQ(QBXFrame::kProgramPage, frame->GetNotebook()->GetSelection());
  // The demo program must show as exactly 42 rows.
  EXPECT_EQ(42, page->GetList()->GetItemCount());

  // The page is switched back first, so the next drop must bring the program page to the front
  // itself.
  frame->GetNotebook()->ChangeSelection(QBXFrame::kOutputPage);
  const fs::path copy = folder.path / "copy.qbx";
  fs::copy_file(demo, copy);
  EXPECT_NO_DIALOG(EXPECT_TRUE(frame->DropFiles(Files({copy.string()}))));
  EXPECT_EQ(copy.string(), page->GetPath());
  EXPECT_EQ(QBXFrame::kProgramPage, frame->GetNotebook()->GetSelection());
  // Showing a program leaves the script alone: its .qbx box keeps the demo path.
  EXPECT_EQ(here + "/QBX_Demo_Files/Interconnect.qbx", frame->GetScript().QbxFile());

  const fs::path bad = folder.path / "bad.qbx";
  // This file is 14 bytes long, the length of "not a program\n", which is the size the refusal
  // message must quote.
  WriteFile(bad, "not a program\n");
  frame->GetNotebook()->ChangeSelection(QBXFrame::kOutputPage);
  wxTEST_DIALOG(EXPECT_FALSE(frame->DropFiles(Files({bad.string()}))),
                ExpectMessageBox("The program " + bad.string() +
                                     " cannot be shown:\nheader at byte 0: the file has 14 bytes; "
                                     "a QBX header needs 96",
                                 "Open Program Warning", wxOK | wxICON_EXCLAMATION, wxID_OK));
  EXPECT_EQ(copy.string(), page->GetPath());
  // After the refusal the page keeps the last good program and the notebook stays on the output
  // page.
  EXPECT_EQ(QBXFrame::kOutputPage, frame->GetNotebook()->GetSelection());
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
}

}  // namespace
}  // namespace workbench::shell
