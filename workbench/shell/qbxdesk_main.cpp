// Entry point of Qbxdesk: the toolkit's standard application entry.
#include "workbench/shell/wx_app_qbxdesk.h"

wxIMPLEMENT_APP(workbench::shell::wxApp_Qbxdesk);
