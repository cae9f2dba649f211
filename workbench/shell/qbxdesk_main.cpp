// Entry point of Qbxdesk. The usage text is answered before the toolkit
// starts, because starting it needs a display; everything else goes through
// the toolkit's standard entry.
#include <wx/init.h>

#include "workbench/shell/wx_app_qbxdesk.h"

wxIMPLEMENT_APP_NO_MAIN(workbench::shell::wxApp_Qbxdesk);

int main(int argc, char** argv) {
  if (workbench::shell::wxApp_Qbxdesk::AsksForUsage(argc, argv)) {
    return workbench::shell::wxApp_Qbxdesk::PrintUsage();
  }
  return wxEntry(argc, argv);
}
