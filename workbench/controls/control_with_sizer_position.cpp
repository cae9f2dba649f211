/*
 * Keeps a control's grid cell, span and sizer flag, and adds each window of a list that carries
 * them to a grid.
 */
#include "workbench/controls/control_with_sizer_position.h"

#include <wx/window.h>

namespace workbench::controls {

ControlWithSizerPosition::ControlWithSizerPosition(int row, int column, int flag, int rowSpan,
                                                   int columnSpan)
    : flag_(flag), span_(rowSpan, columnSpan), position_(row, column) {}

void PlaceControls(wxGridBagSizer* grid, const std::vector<wxWindow*>& controls) {
  for (wxWindow* window : controls) {
    // The cross-cast finds the mix-in beside wxWindow; plain windows give null and are skipped.
    const auto* placed = dynamic_cast<const ControlWithSizerPosition*>(window);
    if (placed == nullptr) continue;
    grid->Add(window, placed->GetGridPosition(), placed->GetGridSpan(), placed->GetFlag(), 0);
  }
}

}  // namespace workbench::controls
