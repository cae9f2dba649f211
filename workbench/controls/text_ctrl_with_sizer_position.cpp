/*
 * Builds a wxTextCtrl that also records the grid cell, flag and spans it is placed with.
 */
#include "workbench/controls/text_ctrl_with_sizer_position.h"

namespace workbench::controls {

// Starts empty at 800 by 200 pixels with the window name "text"; the id and style come from the
// caller.
TextCtrlWithSizerPosition::TextCtrlWithSizerPosition(int row, int column, wxWindow* parent,
                                                     wxWindowID id, int flag, int rowSpan,
                                                     int columnSpan, long style)
    : wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(800, 200), style,
                 wxDefaultValidator, "text"),
      ControlWithSizerPosition(row, column, flag, rowSpan, columnSpan) {}

}  // namespace workbench::controls
