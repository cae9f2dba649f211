#pragma once

#include <wx/checkbox.h>

namespace workbench::controls {

/// DeselectableRadioButton is a two-state check box used as one item of a
/// MultipleSelectionBox; its owner relays its clicks.
class DeselectableRadioButton : public wxCheckBox {
 public:
  /// Creates the unchecked item with id -1 as a child of parent.
  DeselectableRadioButton(wxWindow* parent, const wxString& label);
};

}  // namespace workbench::controls
