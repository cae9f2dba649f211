#pragma once

// MultipleSelectionBox: a framed row of check boxes of which any number may
// be ticked. Clicks reach the parent as wxEVT_CHECKBOX under the box's own id,
// with the clicked item's id in the event's integer.
//
// Example:
//   auto* box = new MultipleSelectionBox(panel, wxID_ANY, "Suppress Warnings and/or Errors",
//                                        wxDefaultPosition, wxDefaultSize,
//                                        {"Suppress Warnings", "Suppress Errors"});
//   bool errors = box->IsChecked(1);

#include <vector>

#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/statbox.h>

#include "workbench/controls/deselectable_radio_button.h"

namespace workbench::controls {

/// MultipleSelectionBox is a captioned panel holding one DeselectableRadioButton per label.
class MultipleSelectionBox : public wxPanel {
 public:
  /// Creates the box as a child of parent; id, position and size are accepted
  /// for the toolkit's usual signature but the panel always takes the defaults.
  MultipleSelectionBox(wxWindow* parent, wxWindowID id, const wxString& caption,
                       const wxPoint& position, const wxSize& size,
                       const std::vector<wxString>& labels);
  ~MultipleSelectionBox() override = default;

  /// GetCount returns the number of items.
  int GetCount() const { return static_cast<int>(items_.size()); }
  /// IsChecked returns item i's state; false when i is out of range.
  bool IsChecked(int i) const;
  /// SetChecked sets item i without raising an event; nothing when i is out of range.
  void SetChecked(int i, bool value);
  /// GetItem returns item i, or nullptr when i is out of range.
  DeselectableRadioButton* GetItem(int i) const;

 private:
  void OnItemClicked(wxCommandEvent& event);

  wxStaticBox* groupBox_ = nullptr;
  wxStaticBoxSizer* groupSizer_ = nullptr;
  std::vector<wxString> labels_;
  wxGridBagSizer* grid_ = nullptr;
  wxBoxSizer* outerSizer_ = nullptr;
  std::vector<DeselectableRadioButton*> items_;
};

}  // namespace workbench::controls
