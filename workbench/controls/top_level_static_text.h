#pragma once

#include <wx/stattext.h>

#include "workbench/controls/control_with_sizer_position.h"

namespace workbench::controls {

/// TopLevelStaticText is a static text that carries its own grid cell.
class TopLevelStaticText : public wxStaticText, public ControlWithSizerPosition {
 public:
  /// Creates the text with id -1 and style 0 as a child of parent.
  TopLevelStaticText(int row, int column, wxWindow* parent, const wxString& label, int flag,
                     int rowSpan = 1, int columnSpan = 1);
  ~TopLevelStaticText() override = default;
};

}  // namespace workbench::controls
