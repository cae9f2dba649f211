#pragma once

#include <wx/button.h>

#include "workbench/controls/control_with_sizer_position.h"

namespace workbench::controls {

/// TopLevelButton is a push button that carries its own grid cell.
class TopLevelButton : public wxButton, public ControlWithSizerPosition {
 public:
  /// Creates the button with style 0 as a child of parent.
  TopLevelButton(int row, int column, wxWindow* parent, const wxString& label, wxWindowID id,
                 int flag, int rowSpan = 1, int columnSpan = 1);
  ~TopLevelButton() override = default;
};

}  // namespace workbench::controls
