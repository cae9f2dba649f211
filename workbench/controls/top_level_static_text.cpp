/*
 * Builds a wxStaticText that records its grid cell, flag and spans for the layout.
 */
#include "workbench/controls/top_level_static_text.h"

namespace workbench::controls {

// Takes no id from the caller: wxID_ANY lets wx choose one, and the window name is "staticText".
TopLevelStaticText::TopLevelStaticText(int row, int column, wxWindow* parent,
                                       const wxString& label, int flag, int rowSpan,
                                       int columnSpan)
    : wxStaticText(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText"),
      ControlWithSizerPosition(row, column, flag, rowSpan, columnSpan) {}

}  // namespace workbench::controls
