// Test main for the window tests: starts the toolkit once (a display is
// needed, so run under xvfb-run) and turns toolkit asserts, unexpected modal
// boxes included, into test failures.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "workbench/shell/wx_app_qbxdesk.h"

namespace {

void FailTestOnWxAssert(const wxString& file, int line, const wxString& func,
                        const wxString& cond, const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str(), line) << func << ": " << cond << ": " << msg;
}

// Errors the toolkit logs (a settings file it cannot write, say) fail the
// test that caused them instead of waiting in a box.
class FailTestOnLoggedError : public wxLog {
 protected:
  void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
    if (level <= wxLOG_Warning) ADD_FAILURE() << "logged: " << text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The application object is the workbench's own, so its start-up steps can
  // be driven one by one; OnInit itself is not run.
  wxApp::SetInstance(new workbench::shell::wxApp_Qbxdesk);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "workbench_gui_tests: no display; run under xvfb-run -a\n");
    return 1;
  }
  wxSetAssertHandler(FailTestOnWxAssert);
  // A logged error would wait in a modal box for a click that never comes.
  delete wxLog::SetActiveTarget(new FailTestOnLoggedError);
  // The recent-scripts list goes to a settings folder of this run, never to
  // the user's own. A death test's child, started again from this program,
  // uses its parent's folder, which the parent removes.
  constexpr const char* kOwnSettings = "QBXDESK_TEST_SETTINGS";
  std::string settings;
  const bool inherited = getenv(kOwnSettings) != nullptr;
  if (inherited) {
    settings = getenv(kOwnSettings);
  } else {
    settings = (std::filesystem::temp_directory_path() / "qbxdesk-settings-XXXXXX").string();
    if (mkdtemp(settings.data()) == nullptr) return 1;
    setenv(kOwnSettings, settings.c_str(), 1);
  }
  setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
  workbench::shell::wxApp_Qbxdesk::UseSettingsFolder();
  const int status = RUN_ALL_TESTS();
  wxEntryCleanup();
  if (!inherited) {
    std::error_code ignored;
    std::filesystem::remove_all(settings, ignored);
  }
  return status;
}
