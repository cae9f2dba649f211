/*
 * Builds a framed panel with one DeselectableRadioButton per label, laid out left to right in a
 * one-row grid bag sizer inside a static box sizer. Each item's wxEVT_CHECKBOX is turned into one
 * event under the box's own id. Item lookups go through GetItem, which checks the index, so
 * IsChecked and SetChecked ignore indices outside 0..GetCount()-1.
 */
#include "workbench/controls/multiple_selection_box.h"

namespace workbench::controls {

MultipleSelectionBox::MultipleSelectionBox(wxWindow* parent, wxWindowID /*id*/,
                                           const wxString& caption, const wxPoint& /*position*/,
                                           const wxSize& /*size*/,
                                           const std::vector<wxString>& labels)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel") {
  groupBox_ = new wxStaticBox(this, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, 0,
                              "groupBox");
  groupSizer_ = new wxStaticBoxSizer(groupBox_, wxHORIZONTAL);
  outerSizer_ = new wxBoxSizer(wxVERTICAL);
  grid_ = new wxGridBagSizer(0, wxSizerFlags::GetDefaultBorder());
  SetSizer(outerSizer_);
  labels_ = labels;
  for (const wxString& label : labels_) {
    auto* item = new DeselectableRadioButton(this, label);
    items_.push_back(item);
    // Bound on the item itself, so the handler rewrites the event before it travels up to the
    // parent.
    item->Bind(wxEVT_CHECKBOX, &MultipleSelectionBox::OnItemClicked, this);
    // After push_back, the size less one is the new item's index, so item k sits in column k of
    // row 0.
    grid_->Add(item, wxGBPosition(0, static_cast<int>(items_.size()) - 1), wxGBSpan(1, 1), 0, 0);
  }
  grid_->Layout();
  groupSizer_->Add(grid_, 1, wxEXPAND, 0);
  groupSizer_->Layout();
  outerSizer_->Add(groupSizer_, 1, wxEXPAND, 0);
  outerSizer_->Layout();
  // Fit sizes the panel to the sizers' minimum, so the whole row of items shows.
  Fit();
  Show();
}

bool MultipleSelectionBox::IsChecked(int i) const {
  const DeselectableRadioButton* item = GetItem(i);
  return item != nullptr && item->GetValue();
}

void MultipleSelectionBox::SetChecked(int i, bool value) {
  if (DeselectableRadioButton* item = GetItem(i)) item->SetValue(value);
}

DeselectableRadioButton* MultipleSelectionBox::GetItem(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return items_[static_cast<std::size_t>(i)];
}

// The parent sees one event under the box's id; the item's id rides along in
// the integer. Skipping lets the event travel on up the window chain.
void MultipleSelectionBox::OnItemClicked(wxCommandEvent& event) {
  event.SetInt(event.GetId());
  event.SetId(GetId());
  event.Skip();
}

}  // namespace workbench::controls
