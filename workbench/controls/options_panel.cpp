#include "workbench/controls/options_panel.h"

#include <array>

namespace workbench::controls {

using namespace workbench::scripting;
namespace {

// State items of the two state boxes; item i stands for kStateNames[i].
const std::array<wxString, 7> kStateItems{
    "UNK - Unknown or Undefined", "TLR - Test Logic Reset", "RTI - Run Test Idle",
    "PIR - Pause IR", "PDR - Pause DR", "SIR - Shift IR", "SDR - Shift DR"};

int CodeOfSelection(int selection) {
  if (selection < 0 || selection >= static_cast<int>(kStateNames.size())) return UNK;
  return kStateNames[static_cast<std::size_t>(selection)].code;
}

void SelectCode(wxRadioBox* box, int code) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i) {
    if (kStateNames[i].code == code) {
      box->SetSelection(static_cast<int>(i));
      return;
    }
  }
}

// Every choice of a radio box on a line of its own: the boxes then stand side
// by side, and the panel is wide and low rather than narrow and tall.
constexpr int kOneColumn = 1;

wxRadioBox* MakeStateBox(wxWindow* parent, const wxString& caption) {
  return new wxRadioBox(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                        static_cast<int>(kStateItems.size()), kStateItems.data(), kOneColumn,
                        wxRA_SPECIFY_COLS, wxDefaultValidator, "radioBox");
}


}  // namespace

OptionsPanel::OptionsPanel(int row, int column, wxWindow* parent, int flag, int rowSpan,
                           int columnSpan)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      ControlWithSizerPosition(row, column, flag, rowSpan, columnSpan) {
  groupBox_ = new wxStaticBox(this, wxID_ANY, "SVF To QBX Conversion Options", wxDefaultPosition,
                              wxDefaultSize, 0, "groupBox");
  groupSizer_ = new wxStaticBoxSizer(groupBox_, wxHORIZONTAL);
  grid_ = new wxGridBagSizer(wxSizerFlags::GetDefaultBorder() / 2, wxSizerFlags::GetDefaultBorder());
  outerSizer_ = new wxBoxSizer(wxVERTICAL);

  suppressBox_ = new MultipleSelectionBox(this, wxID_ANY, "Suppress Warnings and/or Errors",
                                          wxDefaultPosition, wxDefaultSize,
                                          {"Suppress Warnings", "Suppress Errors"});
  const wxString byte_orders[] = {"Use Default (Platform Order)", "Use Little Endian",
                                  "Use Big Endian"};
  byteOrderBox_ = new wxRadioBox(this, wxID_ANY, "Byte Order Option", wxDefaultPosition,
                                 wxDefaultSize, 3, byte_orders, kOneColumn, wxRA_SPECIFY_COLS,
                                 wxDefaultValidator, "radioBox");
  loadBox_ = new MultipleSelectionBox(this, wxID_ANY, "Load-On-The-Fly Option", wxDefaultPosition,
                                      wxDefaultSize, {"Force Load-On-The-Fly"});
  initialBox_ = MakeStateBox(this, "Assumed Initial TAP State");
  finalBox_ = MakeStateBox(this, "Desired Final TAP State");
  // The check box of -V is the panel's, but it is a child of the panel's
  // parent, which places it: there is no line to spare for it inside the
  // panel on a small screen, and it stays at hand when the panel is folded.
  verifyBox_ = new wxCheckBox(parent, wxID_ANY, "Verify the program against the SVF");

  suppressBox_->Bind(wxEVT_CHECKBOX, &OptionsPanel::OnChildChanged, this, suppressBox_->GetId());
  loadBox_->Bind(wxEVT_CHECKBOX, &OptionsPanel::OnChildChanged, this, loadBox_->GetId());
  verifyBox_->Bind(wxEVT_CHECKBOX, &OptionsPanel::OnChildChanged, this, verifyBox_->GetId());
  for (wxRadioBox* box : {byteOrderBox_, initialBox_, finalBox_}) {
    box->Bind(wxEVT_RADIOBOX, &OptionsPanel::OnChildChanged, this, box->GetId());
  }
  // One row of three columns: the two check boxes over the byte order, then
  // one state box in each of the next two. The frames of the first column
  // share its width, and every column the row's height.
  auto* first = new wxBoxSizer(wxVERTICAL);
  first->Add(suppressBox_, 0, wxEXPAND, 0);
  first->Add(loadBox_, 0, wxEXPAND | wxTOP, wxSizerFlags::GetDefaultBorder() / 2);
  first->Add(byteOrderBox_, 1, wxEXPAND | wxTOP, wxSizerFlags::GetDefaultBorder() / 2);
  grid_->Add(first, wxGBPosition(0, 0), wxDefaultSpan, wxEXPAND, 0);
  grid_->Add(initialBox_, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND, 0);
  grid_->Add(finalBox_, wxGBPosition(0, 2), wxDefaultSpan, wxEXPAND, 0);
  // The caption above the grid keeps it clear of the frame's top.
  groupSizer_->Add(grid_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
                   wxSizerFlags::GetDefaultBorder() / 2);
  outerSizer_->Add(groupSizer_, 1, wxEXPAND, 0);
  SetSizer(outerSizer_);
  outerSizer_->Layout();
}

ConversionOptions OptionsPanel::GetOptions() const {
  ConversionOptions options;
  options.suppressFlags = (suppressBox_->IsChecked(0) ? kSuppressWarnings : 0) |
                          (suppressBox_->IsChecked(1) ? kSuppressErrors : 0);
  const int byte_order = byteOrderBox_->GetSelection();
  options.byteOrderChoice =
      byte_order == kLittleEndian || byte_order == kBigEndian ? byte_order : kPlatformOrder;
  options.initialChoice = {0, CodeOfSelection(initialBox_->GetSelection())};
  options.finalChoice = {1, CodeOfSelection(finalBox_->GetSelection())};
  options.loadOnTheFly = loadBox_->IsChecked(0) ? 1 : 0;
  options.verify = verifyBox_->GetValue() ? 1 : 0;
  return options;
}

void OptionsPanel::ShowOptions(const ConversionOptions& options) {
  shown_ = options;
  for (int i = 0; i < suppressBox_->GetCount(); ++i) suppressBox_->SetChecked(i, false);
  if (options.suppressFlags & kSuppressWarnings) suppressBox_->SetChecked(0, true);
  if (options.suppressFlags & kSuppressErrors) suppressBox_->SetChecked(1, true);
  if (options.byteOrderChoice >= 0 && options.byteOrderChoice < 3) {
    byteOrderBox_->SetSelection(options.byteOrderChoice);
  }
  loadBox_->SetChecked(0, options.loadOnTheFly != 0);
  verifyBox_->SetValue(options.verify != 0);
  SelectCode(initialBox_, options.initialChoice.code);
  SelectCode(finalBox_, options.finalChoice.code);
}

// Relay: the child's id goes into the integer and the event travels on to the
// parent under this panel's id.
void OptionsPanel::OnChildChanged(wxCommandEvent& event) {
  event.SetInt(event.GetId());
  event.SetId(GetId());
  event.Skip();
}

}  // namespace workbench::controls
