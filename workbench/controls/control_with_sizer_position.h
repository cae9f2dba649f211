#pragma once

// ControlWithSizerPosition: a mix-in with which a control carries its own cell
// in its owner's wxGridBagSizer, so that the owner places a whole list of
// controls with one walk instead of one Add call per control.
//
// Example:
//   auto* run = new TopLevelButton(3, 0, panel, "Run Script", wxID_ANY, 0);
//   controls.push_back(run);
//   PlaceControls(grid, controls);   // adds run at row 3, column 0
//
// Errors in this layer: none arise. Controls show and hand on values; a file
// a box names is checked by the window when a run starts.

#include <vector>

#include <wx/gbsizer.h>

namespace workbench::controls {

/// ControlWithSizerPosition keeps a grid position, a span and a sizer flag.
///
/// The flag is kept here rather than in a wxSizerItem base: beside a window
/// class, wxSizerItem's GetId, GetSize, Show and SetMinSize would collide with
/// the window's own and make every such call on a control ambiguous.
class ControlWithSizerPosition {
 public:
  /// Records the cell; the grid owner creates its own sizer items from it.
  ControlWithSizerPosition(int row, int column, int flag, int rowSpan = 1, int columnSpan = 1);
  virtual ~ControlWithSizerPosition() = default;

  /// GetFlag returns the sizer flag the control is placed with.
  int GetFlag() const { return flag_; }
  /// SetFlag changes the sizer flag for the next placing.
  void SetFlag(int flag) { flag_ = flag; }

  /// GetGridPosition returns the row and column.
  const wxGBPosition& GetGridPosition() const { return position_; }
  /// GetGridSpan returns the row span and column span.
  const wxGBSpan& GetGridSpan() const { return span_; }

 private:
  int flag_ = 0;
  wxGBSpan span_;
  wxGBPosition position_;
};

/// PlaceControls adds each window of controls that is a ControlWithSizerPosition
/// to grid at its own cell, span and flag, with border 0; other windows are left out.
void PlaceControls(wxGridBagSizer* grid, const std::vector<wxWindow*>& controls);

}  // namespace workbench::controls
