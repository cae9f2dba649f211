/*
 * Builds a right-aligned rich text field that records its grid cell. When it gains focus after an
 * edit, it moves the insertion point so the end of a long text is in view.
 */
#include "workbench/controls/top_level_text_control.h"

#include <algorithm>

namespace workbench::controls {

TopLevelTextControl::TopLevelTextControl(int row, int column, wxWindow* parent,
                                         const wxString& text, int width, int height, int flag,
                                         int rowSpan, int columnSpan)
    : wxTextCtrl(parent, wxID_ANY, text, wxDefaultPosition, wxSize(width, height),
                 wxTE_RICH | wxTE_RIGHT | wxTE_CHARWRAP | wxTE_RICH2, wxDefaultValidator, "text"),
      ControlWithSizerPosition(row, column, flag, rowSpan, columnSpan) {
  // Handles focus only for this control's own id.
  Bind(wxEVT_SET_FOCUS, &TopLevelTextControl::OnFocus, this, GetId());
  lastPosition_ = static_cast<int>(GetLastPosition());
  // A rough count of the characters that fit: 1.4 pixels of width per point
  // of font size for each character.
  const int point_size = std::max(1, GetFont().GetPointSize());
  // For example, 280 pixels at 10 points gives 280 * 1.4 / 10 = 39 characters; the max above keeps
  // a zero point size from dividing by zero.
  visibleChars_ = static_cast<int>(width * 1.4 / point_size);
}

void TopLevelTextControl::OnFocus(wxFocusEvent& event) {
  if (IsModified()) {
    lastPosition_ = static_cast<int>(GetLastPosition());
    // With 100 characters and 39 visible, the insertion point goes to 61; a text shorter than the
    // field is clamped to 0.
    SetInsertionPoint(std::max(0, lastPosition_ - visibleChars_));
  }
  // Skip lets the default focus handling run as well.
  event.Skip();
}

}  // namespace workbench::controls
