#include "workbench/controls/file_select_box.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include "workbench/scripting/conversion_script.h"

namespace workbench::controls {

using namespace workbench::scripting;

// The captions, labels, dialog messages, wildcards and dialog styles each
// kind takes when the constructor is given none.
void FileSelectBox::FillDefaultTables() {
  captionByKind_ = {{kConfiguration, "Configuration File"},
                    {kSvfInput, "Input SVF File"},
                    {kQbxOutput, "Output QBX File"}};
  labelByKind_ = {{kConfiguration, "Config File"},
                  {kSvfInput, "Input SVF File"},
                  {kQbxOutput, "Output QBX File"}};
  messageByKind_ = {{kConfiguration, "Choose Configuration File..."},
                    {kSvfInput, "Choose Input SVF File..."},
                    {kQbxOutput, "Choose Output QBX File..."}};
  wildcardByKind_ = {{kConfiguration, "CFG files (*.cfg)|*.cfg|All Files|*"},
                     {kSvfInput, "SVF and XSVF files (*.svf;*.xsvf)|*.svf;*.xsvf|All Files|*"},
                     {kQbxOutput, "QBX files (*.qbx)|*.qbx|All Files|*"}};
  styleByKind_ = {{kConfiguration, wxFD_OPEN | wxFD_FILE_MUST_EXIST},
                  {kSvfInput, wxFD_OPEN | wxFD_FILE_MUST_EXIST},
                  {kQbxOutput, wxFD_SAVE | wxFD_OVERWRITE_PROMPT}};
}

FileSelectBox::FileSelectBox(int row, int column, wxWindow* parent, int kind,
                             const wxString& caption, const wxString& label,
                             const wxString& dialogMessage, const wxString& wildcard,
                             int dialogStyle, int flag, int rowSpan, int columnSpan)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      ControlWithSizerPosition(row, column, flag, rowSpan, columnSpan) {
  FillDefaultTables();

  groupBox_ = new wxStaticBox(this, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, 0,
                              "groupBox");
  groupSizer_ = new wxStaticBoxSizer(groupBox_, wxHORIZONTAL);
  grid_ = new wxGridBagSizer(wxSizerFlags::GetDefaultBorder() / 2, wxSizerFlags::GetDefaultBorder());
  // A hidden label leaves its row empty, and an empty row takes no room.
  grid_->SetEmptyCellSize(wxSize(0, 0));
  outerSizer_ = new wxBoxSizer(wxVERTICAL);
  kind_ = kind;

  nameField_ = new controls::TopLevelTextControl(1, 0, this, wxEmptyString, 200, 20, wxEXPAND);
  label_ = new controls::TopLevelStaticText(0, 0, this, wxEmptyString, wxALIGN_CENTER_HORIZONTAL);
  browseButton_ = new controls::TopLevelButton(1, 1, this, "Browse...", wxID_ANY, 0);
  children_ = {nameField_, label_, browseButton_};
  browseButton_->Bind(wxEVT_BUTTON, &FileSelectBox::OnBrowse, this);
  nameField_->Bind(wxEVT_TEXT, &FileSelectBox::OnNameChanged, this);

  const auto or_default = [](const wxString& given, const std::map<int, wxString>& table, int k) {
    if (!given.empty()) return given;
    const auto found = table.find(k);
    return found != table.end() ? found->second : wxString();
  };
  groupBox_->SetLabel(or_default(caption, captionByKind_, kind_));
  label_->SetLabel(or_default(label, labelByKind_, kind_));
  dialogMessage_ = or_default(dialogMessage, messageByKind_, kind_);
  wildcard_ = or_default(wildcard, wildcardByKind_, kind_);
  if (dialogStyle == kDefaultDialogStyle) {
    const auto found = styleByKind_.find(kind_);
    dialogStyle_ = found != styleByKind_.end() ? found->second : 0;
  } else {
    dialogStyle_ = dialogStyle;
  }

  PlaceControls(grid_, children_);
  // The name field takes whatever width the box is given; a box made taller
  // than it needs keeps its label and field in the middle of its frame.
  grid_->AddGrowableCol(0);
  // The frame's own caption and edge keep the field clear of it above and below.
  groupSizer_->Add(grid_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT,
                   wxSizerFlags::GetDefaultBorder() / 2);
  outerSizer_->Add(groupSizer_, 1, wxEXPAND, 0);
  SetSizer(outerSizer_);
  Fit();
  Show();
}

void FileSelectBox::SetPath(const wxString& text) {
  nameField_->SetValue(text);
  nameField_->SetInsertionPointEnd();
}

void FileSelectBox::ShowLabel(bool show) {
  label_->Show(show);
  InvalidateBestSize();
  Layout();
}

// However narrow the field, the whole name can be read in its tooltip.
void FileSelectBox::OnNameChanged(wxCommandEvent& event) {
  const std::string full = GetFullPath();
  if (full.empty()) {
    nameField_->UnsetToolTip();
  } else {
    nameField_->SetToolTip(wxString::FromUTF8(full));
  }
  // The window above the box takes the name too.
  event.Skip();
}

std::string FileSelectBox::GetFullPath() const {
  return AbsoluteFileName(nameField_->GetValue().utf8_string());
}

std::string FileSelectBox::GetDir() const {
  const std::string full = GetFullPath();
  if (full.empty()) return wxGetCwd().utf8_string();
  return wxFileName(wxString::FromUTF8(full)).GetPath(wxPATH_GET_VOLUME).utf8_string();
}

bool FileSelectBox::FileExists() const { return CheckFile() == FileCheck::kRegular; }

FileCheck FileSelectBox::CheckFile() const {
  // A folder opens for reading on this system, and a FIFO's open waits for a
  // writer; neither is a file to convert.
  return CheckRegularFile(nameField_->GetValue().utf8_string());
}

bool FileSelectBox::DirExists() const {
  const wxString dir = wxFileName(nameField_->GetValue()).GetPath(wxPATH_GET_VOLUME);
  return !dir.empty() && wxDirExists(dir);
}


void FileSelectBox::OnBrowse(wxCommandEvent& /*event*/) {
  // The dialog opens where the box's file is, with that file named, when its
  // folder exists; otherwise where the toolkit chooses.
  wxString folder;
  wxString name;
  if (!nameField_->GetValue().empty()) {
    const wxFileName current(wxString::FromUTF8(GetFullPath()));
    if (current.DirExists()) {
      folder = current.GetPath(wxPATH_GET_VOLUME);
      name = current.GetFullName();
    }
  }
  wxFileDialog dialog(GetParent(), dialogMessage_, folder, name, wildcard_, dialogStyle_,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  if (dialog.ShowModal() == wxID_OK) SetPath(DialogPath(dialog));
}

wxString DialogPath(const wxFileDialog& dialog) {
  const wxString chosen = dialog.GetPath();
  return chosen.empty() ? dialog.wxFileDialogBase::GetPath() : chosen;
}

}  // namespace workbench::controls
