#pragma once

// FileSelectBox: a framed file-name field with a caption, a short label and a
// Browse button, for one of the three files of a conversion script. The field
// keeps the end of a long name (the file and its folder) in view, and its
// tooltip holds the whole path.
//
// Example:
//   auto* svfBox = new FileSelectBox(1, 0, panel, FileSelectBox::kSvfInput);
//   svfBox->SetPath("SVF_Demo_Files/Interconnect.svf");   // raises wxEVT_TEXT
//   std::string full = svfBox->GetFullPath();              // absolute

#include <map>
#include <string>
#include <vector>

#include <wx/filedlg.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/statbox.h>

#include "workbench/controls/control_with_sizer_position.h"
#include "workbench/controls/top_level_button.h"
#include "workbench/controls/top_level_static_text.h"
#include "workbench/controls/top_level_text_control.h"
#include "workbench/scripting/regular_file.h"

namespace workbench::controls {

/// FileSelectBox is the box for the configuration, SVF or QBX file of a script.
class FileSelectBox : public wxPanel, public controls::ControlWithSizerPosition {
 public:
  /// Kinds of box; each has its own caption, label, dialog message, wildcard and style.
  enum Kind : int { kConfiguration = 0, kSvfInput = 1, kQbxOutput = 2 };
  /// Dialog style value that asks for the kind's own style.
  static constexpr int kDefaultDialogStyle = 1;

  /// Creates the box as a child of parent. Empty texts take the kind's defaults;
  /// dialogStyle kDefaultDialogStyle takes the kind's style.
  FileSelectBox(int row, int column, wxWindow* parent, int kind,
                const wxString& caption = wxEmptyString, const wxString& label = wxEmptyString,
                const wxString& dialogMessage = wxEmptyString,
                const wxString& wildcard = wxEmptyString, int dialogStyle = kDefaultDialogStyle,
                int flag = 0, int rowSpan = 1, int columnSpan = 1);
  ~FileSelectBox() override = default;

  /// SetPath puts text into the name field (raising wxEVT_TEXT) and shows its end.
  void SetPath(const wxString& text);
  /// ShowLabel shows or hides the short label above the field; a window that
  /// finds it repeats the caption hides it and gives the box less height.
  void ShowLabel(bool show);
  /// GetFullPath returns the field's name made absolute against the current folder.
  std::string GetFullPath() const;
  /// GetDir returns the folder part of GetFullPath().
  std::string GetDir() const;
  /// FileExists is true when the name, as typed, is a regular file that can be opened for reading.
  bool FileExists() const;
  /// CheckFile tells what the name, as typed, names; it never waits on a FIFO or device.
  scripting::FileCheck CheckFile() const;
  /// DirExists is true when the folder part of the name, as typed, exists.
  bool DirExists() const;

  /// GetNameField returns the field; its id is what wxEVT_TEXT handlers connect to.
  controls::TopLevelTextControl* GetNameField() const { return nameField_; }
  /// GetBrowseButton returns the Browse button.
  controls::TopLevelButton* GetBrowseButton() const { return browseButton_; }
  /// GetCaption returns the frame's caption.
  wxString GetCaption() const { return groupBox_->GetLabel(); }
  /// GetLabelText returns the short label above the field.
  wxString GetLabelText() const { return label_->GetLabel(); }
  /// GetDialogMessage returns the Browse dialog's message.
  const wxString& GetDialogMessage() const { return dialogMessage_; }
  /// GetWildcard returns the Browse dialog's wildcard.
  const wxString& GetWildcard() const { return wildcard_; }
  /// GetDialogStyle returns the Browse dialog's style.
  int GetDialogStyle() const { return dialogStyle_; }

 private:
  void FillDefaultTables();
  void OnBrowse(wxCommandEvent& event);
  void OnNameChanged(wxCommandEvent& event);

  wxStaticBox* groupBox_ = nullptr;
  wxStaticBoxSizer* groupSizer_ = nullptr;
  wxGridBagSizer* grid_ = nullptr;
  wxBoxSizer* outerSizer_ = nullptr;
  controls::TopLevelTextControl* nameField_ = nullptr;
  controls::TopLevelStaticText* label_ = nullptr;
  controls::TopLevelButton* browseButton_ = nullptr;
  std::vector<wxWindow*> children_;
  int kind_ = kConfiguration;
  wxString dialogMessage_;
  wxString wildcard_;
  int dialogStyle_ = 0;
  std::map<int, wxString> captionByKind_;
  std::map<int, wxString> messageByKind_;
  std::map<int, wxString> labelByKind_;
  std::map<int, wxString> wildcardByKind_;
  std::map<int, int> styleByKind_;
};

/// DialogPath returns the path chosen in dialog. GTK's chooser answers only once
/// it has been shown, so a path set on the dialog without showing it is taken
/// from the dialog itself.
wxString DialogPath(const wxFileDialog& dialog);

}  // namespace workbench::controls
