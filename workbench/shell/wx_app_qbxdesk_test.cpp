/*
 * Drives the real application object through StartUp and CheckArguments and checks the message
 * boxes, exit statuses, stored arguments, help window and about box they produce. Each case runs
 * in the repository root, so the help book and the demo script are found, and expects its dialogs
 * by text, title and style. Teardown destroys the main window, lets idle processing finish the
 * deletion and removes the help provider, so the next case starts from a clean application.
 */
#include "workbench/shell/wx_app_qbxdesk.h"

#include <optional>

#include <gtest/gtest.h>
#include <wx/html/helpwnd.h>
#include <wx/treectrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/htmlwin.h>

#include "workbench/controls/gui_test_support.h"

namespace workbench::shell {
namespace {

using namespace testing_support;

// Must match, character for character, the text ShowHelpError builds.
constexpr const char* kHelpWarning =
    "Warning! Failed to initialize \nHelp System! \nHelp will not be available!";

// The help warning must come after the main window is on the screen.
class ExpectHelpWarningOverShownWindow
    : public wxExpectModalBase<wxMessageDialog, ExpectHelpWarningOverShownWindow> {
 protected:
  // Checks that the warning comes after Show and sits over the main window, which is the order
  // StartUp keeps.
  int OnInvoked(wxMessageDialog* dialog) const override {
    EXPECT_EQ(kHelpWarning, dialog->GetMessage());
    EXPECT_EQ("Help System Warning", dialog->GetTitle());
    // The style is masked to its button and icon bits, so other style flags do not affect the
    // comparison.
    EXPECT_EQ(wxOK | wxICON_EXCLAMATION,
              dialog->GetMessageDialogStyle() & (wxOK | wxCANCEL | wxYES_NO | wxICON_EXCLAMATION));
    const auto& app = static_cast<const wxApp_Qbxdesk&>(*wxTheApp);
    EXPECT_TRUE(app.GetMainWindow()->IsShown());
    EXPECT_EQ(app.GetMainWindow(), dialog->GetParent());
    return wxID_OK;
  }
};

struct AppTest : testing::Test {
  void SetUp() override {
    // The test runner's application object must be a wxApp_Qbxdesk for this cast to hold.
    app = static_cast<wxApp_Qbxdesk*>(wxTheApp);
    // The help book and the demo files are found from the repository root.
    in.emplace(QBX_SOURCE_DIR);
  }
  void TearDown() override {
    // GetMainWindow is null when no window was made or it is already gone, because the weak
    // reference is cleared.
    if (app->GetMainWindow() != nullptr) app->GetMainWindow()->Destroy();
    // Top-level windows are deleted at idle time, so this finishes the Destroy above before the
    // next case.
    wxTheApp->ProcessIdle();
    // OnExit is called by hand to remove the help provider; the application itself is not ending.
    app->OnExit();
    in.reset();
  }

  // Mirrors ShowFileError's text for a missing file; the fake box answers OK.
  ExpectMessageBox Missing(const std::string& name) const {
    return ExpectMessageBox("Error! " + name + " Does Not Exist!", "File Error Warning",
                            wxOK | wxICON_ERROR, wxID_OK);
  }
  // Mirrors ShowFileError's replace question; answer is what the fake box returns.
  ExpectMessageBox Exists(const std::string& name, int answer) const {
    return ExpectMessageBox("Warning! " + name + " Exists!\nReplace?", "File Error Warning",
                            wxYES_NO | wxICON_EXCLAMATION, answer);
  }

  wxApp_Qbxdesk* app = nullptr;
  TempFolder folder;
  std::optional<InFolder> in;
  std::optional<int> status;
};

TEST_F(AppTest, WithoutArgumentsStartsQuietlyWithTheDemoScript) {
  // With no arguments, no box may appear and no exit status is returned.
  EXPECT_NO_DIALOG(status = app->StartUp({}));
  EXPECT_FALSE(status.has_value());
  QBXFrame* frame = app->GetMainWindow();
  ASSERT_NE(nullptr, frame);
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(frame, app->GetTopWindow());
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", frame->GetTitle());
  // The script keeps its demo configuration, resolved from the repository root.
  EXPECT_EQ(std::string(QBX_SOURCE_DIR) + "/ConfigFiles/QKA502.cfg", frame->GetScript().ConfigFile());
}

TEST_F(AppTest, MissingHelpBookWarnsOnceAndStartUpGoesOn) {
  in.reset();
  // An empty folder has no help book, so InitHelp fails and exactly one warning is expected.
  in.emplace(folder.path);
  wxTEST_DIALOG(status = app->StartUp({}), ExpectHelpWarningOverShownWindow());
  EXPECT_FALSE(status.has_value());
}

TEST_F(AppTest, HelpContentsOpensTheHelpBook) {
  EXPECT_NO_DIALOG(status = app->StartUp({}));
  wxHtmlHelpController& help = app->GetMainWindow()->GetHelpController();
  wxCommandEvent contents(wxEVT_MENU, wxID_HELP_CONTENTS);
  app->GetMainWindow()->ProcessWindowEvent(contents);
  ASSERT_NE(nullptr, help.GetFrame());
  // The help frame appears asynchronously, so the test waits for it.
  EXPECT_TRUE(WaitUntil([&] { return help.GetFrame()->IsShown(); }));
  const wxHtmlHelpData* data = help.GetHelpWindow()->GetData();
  ASSERT_EQ(1u, data->GetBookRecArray().size());
  EXPECT_EQ("Qbxdesk Help", data->GetBookRecArray()[0].GetTitle());
  // The lower bounds show that the contents and the index were read from the book.
  EXPECT_GE(data->GetContentsArray().size(), 5u);
  EXPECT_GE(data->GetIndexArray().size(), 10u);
  // The page is shown as a page, not as its source.
  wxHtmlWindow* page = help.GetHelpWindow()->GetHtmlWindow();
  ASSERT_TRUE(WaitUntil([&] { return page->ToText().Contains("Qbxdesk is a workbench"); }))
      << page->ToText();
  // A rendered page holds no markup, so a "<" would mean the source is shown.
  EXPECT_FALSE(page->ToText().Contains("<")) << page->ToText();
  // Context help and the menu must share the controller InitHelp connected.
  EXPECT_EQ(&help, static_cast<wxHelpControllerHelpProvider*>(wxHelpProvider::Get())
                       ->GetHelpController());
  // Every page title of the contents reads: the tree is unfolded and wide enough.
  wxTreeCtrl* tree = help.GetHelpWindow()->GetTreeCtrl();
  ASSERT_NE(nullptr, tree);
  ASSERT_TRUE(WaitUntil([&] { return tree->GetFirstVisibleItem().IsOk(); }));
  int shown = 0;
  for (wxTreeItemId item = tree->GetFirstVisibleItem(); item.IsOk();
       item = tree->GetNextVisible(item)) {
    ++shown;
    wxRect row;
    if (tree->GetBoundingRect(item, row, true)) {
      // Each visible row's right edge must lie within the tree's client width.
      EXPECT_LE(row.GetRight(), tree->GetClientSize().x) << tree->GetItemText(item);
    }
  }
  // At least one visible row per contents entry means every branch is unfolded.
  EXPECT_GE(shown, static_cast<int>(data->GetContentsArray().size()));
}

// Keys pressed through the display server, as a user's would; the build runs
// these tests alone, so that no other test's window can take them.
struct AppUserInputTest : AppTest {};

TEST_F(AppUserInputTest, EscapeAndCtrlWCloseTheHelpWindow) {
  EXPECT_NO_DIALOG(status = app->StartUp({}));
  wxHtmlHelpController& help = app->GetMainWindow()->GetHelpController();
  // Escape alone and Ctrl+W; each key reopens the help window first.
  const std::pair<int, int> keys[] = {{WXK_ESCAPE, wxMOD_NONE}, {'w', wxMOD_CONTROL}};
  for (const auto& [key, modifiers] : keys) {
    wxCommandEvent contents(wxEVT_MENU, wxID_HELP_CONTENTS);
    app->GetMainWindow()->ProcessWindowEvent(contents);
    ASSERT_NE(nullptr, help.GetFrame());
    ASSERT_TRUE(WaitUntil([&] { return help.GetFrame()->IsShown(); }));
    ASSERT_TRUE(BringToFront(help.GetFrame()));
    PressKey(key, modifiers);
    // A closed help window leaves GetFrame returning null.
    EXPECT_TRUE(WaitUntil([&] { return help.GetFrame() == nullptr; })) << key;
    // The key must close only the help window, not the main window.
    EXPECT_FALSE(app->GetMainWindow()->IsBeingDeleted());
  }
}

TEST_F(AppTest, MissingConfigurationEndsWithStatusTwoBeforeLookingFurther) {
  // Both files are missing, but only one box appears: the checks stop at the configuration file.
  wxTEST_DIALOG(status = app->StartUp({"missing.cfg", "missing.svf"}), Missing("missing.cfg"));
  EXPECT_EQ(2, status);
}

TEST_F(AppTest, MissingSvfEndsWithStatusTwo) {
  WriteFile(folder.path / "a.cfg", "");
  const std::string config = (folder.path / "a.cfg").string();
  wxTEST_DIALOG(status = app->StartUp({config, "missing.svf", "out.qbx"}),
                Missing("missing.svf"));
  EXPECT_EQ(2, status);
  // The configuration file passed its check and stays stored after the SVF failure.
  EXPECT_EQ(config, app->GetConfigFile());
}

TEST_F(AppTest, ExistingOutputAnsweredNoEndsWithStatusOne) {
  WriteFile(folder.path / "a.cfg", "");
  WriteFile(folder.path / "b.svf", "");
  WriteFile(folder.path / "c.qbx", "");
  const std::string qbx = (folder.path / "c.qbx").string();
  // CheckArguments is called directly, so no window is shown and the two calls test both answers.
  wxTEST_DIALOG(status = app->CheckArguments({(folder.path / "a.cfg").string(),
                                              (folder.path / "b.svf").string(), qbx}),
                Exists(qbx, wxID_NO));
  EXPECT_EQ(1, status);
  // The second call starts from cleared fields, so the earlier No leaves nothing behind.
  wxTEST_DIALOG(status = app->CheckArguments({(folder.path / "a.cfg").string(),
                                              (folder.path / "b.svf").string(), qbx}),
                Exists(qbx, wxID_YES));
  EXPECT_FALSE(status.has_value());
  EXPECT_EQ(qbx, app->GetQbxFile());
}

TEST_F(AppTest, ArgumentsFillTheFirstScriptAndUnknownOptionsAreSkipped) {
  WriteFile(folder.path / "a.cfg", "");
  WriteFile(folder.path / "b.svf", "");
  const std::string dir = folder.path.string();
  wxTEST_DIALOG(
      status = app->StartUp({dir + "/a.cfg", dir + "/b.svf", dir + "/new.qbx", "-qw", "-QE",
                             "-FSDR"}),
      ExpectMessageBox("Warning! Unrecognized Option \n-qw\nOption Ignored!",
                       "Option Error Warning", wxOK | wxICON_EXCLAMATION, wxID_OK));
  EXPECT_FALSE(status.has_value());
  EXPECT_EQ((std::vector<wxString>{"-QE", "-FSDR"}), app->GetOptions());
  const scripting::ConversionScript& script = app->GetMainWindow()->GetScript();
  EXPECT_EQ(dir + "/a.cfg", script.ConfigFile());
  EXPECT_EQ(dir + "/b.svf", script.SvfFile());
  EXPECT_EQ(dir + "/new.qbx", script.QbxFile());
  // The script's text includes "-IUNK", which was not given on the command line; it comes from the
  // script, not from the arguments.
  EXPECT_EQ("-QE -IUNK -FSDR ", script.OptionsText());
  EXPECT_EQ(dir + "/new.qbx", app->GetMainWindow()->GetQbxBox()->GetNameField()->GetValue());
  // Filling the script does not change the window's title.
  EXPECT_EQ("Qbxdesk V1.0 - Untitled", app->GetMainWindow()->GetTitle());
}

TEST_F(AppTest, AboutBoxNamesTheWorkbench) {
  const wxAboutDialogInfo info = wxApp_Qbxdesk::AboutInfo();
  EXPECT_EQ("Qbxdesk", info.GetName());
  EXPECT_EQ("1.0", info.GetVersion());
  EXPECT_EQ("Graphical User Interface for qbxconv", info.GetDescription());
  EXPECT_EQ(wxString::FromUTF8("\xC2\xA9 2026 The qbx-tools developers"), info.GetCopyright());
  // The developers' name appears once, as the only developer.
  EXPECT_EQ(1u, info.GetDevelopers().size());
  // The licence: its name, the notice and the permission.
  const wxString licence = info.GetLicence();
  EXPECT_TRUE(licence.StartsWith("MIT License (Expat)\n\nCopyright (c) 2026 The qbx-tools developers\n"))
      << licence;
  EXPECT_TRUE(licence.Contains("Permission is hereby granted, free of charge")) << licence;
}

}  // namespace
}  // namespace workbench::shell
