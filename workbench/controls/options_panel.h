#pragma once

// OptionsPanel: the five conversion options in one framed panel, in three
// columns: the suppress and load check boxes over the byte order, then the
// initial and the final state; and the check box of -V, which the parent
// places (GetVerifyBox()). It reads and
// writes them as one ConversionOptions record, and every click on one of its
// controls reaches the parent as one event under the panel's own id.
//
// Example:
//   auto* panel = new OptionsPanel(0, 1, framePanel, 0, 3, 1);
//   panel->ShowOptions(script.GetOptions());
//   Bind(wxEVT_CHECKBOX, &Frame::OnOptionsChanged, this, panel->GetId());

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/statbox.h>

#include "workbench/scripting/conversion_options.h"
#include "workbench/controls/multiple_selection_box.h"
#include "workbench/controls/control_with_sizer_position.h"

namespace workbench::controls {

using workbench::scripting::ConversionOptions;

/// OptionsPanel shows and edits the ConversionOptions of a script.
class OptionsPanel : public wxPanel, public controls::ControlWithSizerPosition {
 public:
  /// Creates the panel and its five controls, unchecked and with item 0 selected.
  OptionsPanel(int row, int column, wxWindow* parent, int flag, int rowSpan, int columnSpan);
  ~OptionsPanel() override = default;

  /// GetOptions returns the options the controls show.
  ConversionOptions GetOptions() const;
  /// ShowOptions sets the controls from options without raising change events.
  void ShowOptions(const ConversionOptions& options);

  /// The suppress box: "Suppress Warnings", "Suppress Errors".
  MultipleSelectionBox* GetSuppressBox() const { return suppressBox_; }
  /// The byte order radio box.
  wxRadioBox* GetByteOrderBox() const { return byteOrderBox_; }
  /// The load-on-the-fly box.
  MultipleSelectionBox* GetLoadBox() const { return loadBox_; }
  /// The assumed initial state radio box.
  wxRadioBox* GetInitialBox() const { return initialBox_; }
  /// The desired final state radio box.
  wxRadioBox* GetFinalBox() const { return finalBox_; }
  /// The check box "Verify the program against the SVF" (-V): a child of the
  /// panel's parent, which places it.
  wxCheckBox* GetVerifyBox() const { return verifyBox_; }

 private:
  void OnChildChanged(wxCommandEvent& event);

  ConversionOptions shown_;
  wxStaticBox* groupBox_ = nullptr;
  wxStaticBoxSizer* groupSizer_ = nullptr;
  wxGridBagSizer* grid_ = nullptr;
  wxBoxSizer* outerSizer_ = nullptr;
  MultipleSelectionBox* suppressBox_ = nullptr;
  wxRadioBox* byteOrderBox_ = nullptr;
  MultipleSelectionBox* loadBox_ = nullptr;
  wxRadioBox* initialBox_ = nullptr;
  wxRadioBox* finalBox_ = nullptr;
  wxCheckBox* verifyBox_ = nullptr;
};

}  // namespace workbench::controls
