#include "workbench/programview/program_page.h"

#include <wx/settings.h>

namespace workbench::programview {

ProgramPage::ProgramPage(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "programPage") {
  // The hint sits in the middle of the page, in the colour of text that is
  // not there to be read twice, like an empty list's placeholder.
  hint_ = new wxStaticText(this, wxID_ANY, kNoProgramHint, wxDefaultPosition, wxDefaultSize,
                           wxALIGN_CENTRE_HORIZONTAL, "hint");
  hint_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  sizer_ = new wxBoxSizer(wxVERTICAL);
  sizer_->AddStretchSpacer();
  sizer_->Add(hint_, 0, wxALIGN_CENTRE_HORIZONTAL | wxALL, wxSizerFlags::GetDefaultBorder());
  sizer_->AddStretchSpacer();
  SetSizer(sizer_);
}

}  // namespace workbench::programview
