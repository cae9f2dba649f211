/*
 * Creates the two-state check box, named radioButton, that a selection box uses as one item.
 */
#include "workbench/controls/deselectable_radio_button.h"

namespace workbench::controls {

DeselectableRadioButton::DeselectableRadioButton(wxWindow* parent, const wxString& label)
    : wxCheckBox(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                 wxDefaultValidator, "radioButton") {}

}  // namespace workbench::controls
