// Test main for the window tests: starts the toolkit once (a display is
// needed, so run under xvfb-run) and turns toolkit asserts, unexpected modal
// boxes included, into test failures.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "workbench/shell/wx_app_qbxdesk.h"

namespace {

void FailTestOnWxAssert(const wxString& file, int line, const wxString& func,
                        const wxString& cond, const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str(), line) << func << ": " << cond << ": " << msg;
}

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
  const int status = RUN_ALL_TESTS();
  wxEntryCleanup();
  return status;
}
