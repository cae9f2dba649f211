/*
 * Builds a wxButton that also records the grid cell, flag and spans it is placed with.
 */
#include "workbench/controls/top_level_button.h"

namespace workbench::controls {

// Uses the default position and size, style 0 and the window name "button".
TopLevelButton::TopLevelButton(int row, int column, wxWindow* parent, const wxString& label,
                               wxWindowID id, int flag, int rowSpan, int columnSpan)
    : wxButton(parent, id, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
               "button"),
      ControlWithSizerPosition(row, column, flag, rowSpan, columnSpan) {}

}  // namespace workbench::controls
