#pragma once

#include <wx/textctrl.h>

#include "workbench/controls/control_with_sizer_position.h"

namespace workbench::controls {

/// TextCtrlWithSizerPosition is an 800 by 200 text control that carries its own grid cell.
class TextCtrlWithSizerPosition : public wxTextCtrl, public ControlWithSizerPosition {
 public:
  /// Creates the empty control with id and style as a child of parent.
  TextCtrlWithSizerPosition(int row, int column, wxWindow* parent, wxWindowID id, int flag,
                            int rowSpan, int columnSpan, long style);
  ~TextCtrlWithSizerPosition() override = default;
};

}  // namespace workbench::controls
