#pragma once

#include <wx/textctrl.h>

#include "workbench/controls/control_with_sizer_position.h"

namespace workbench::controls {

/// TopLevelTextControl is a right-aligned one-line field for a file name that,
/// after the user edited it, shows the end of a long name when it gains focus.
class TopLevelTextControl : public wxTextCtrl, public ControlWithSizerPosition {
 public:
  /// Creates the field width by height pixels wide, holding text, as a child of parent.
  TopLevelTextControl(int row, int column, wxWindow* parent, const wxString& text, int width,
                      int height, int flag, int rowSpan = 1, int columnSpan = 1);
  ~TopLevelTextControl() override = default;

  /// VisibleChars returns how many characters the field is taken to show at once.
  int VisibleChars() const { return visibleChars_; }

 private:
  void OnFocus(wxFocusEvent& event);

  int lastPosition_ = 0;
  int visibleChars_ = 0;
};

}  // namespace workbench::controls
