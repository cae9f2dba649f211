#include "workbench/shell/qbx_frame.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <cstring>

#include <wx/accel.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "workbench/shell/converter_run.h"
#include "workbench/shell/qbxdesk_icon.xpm"
#include "workbench/shell/wx_app_qbxdesk.h"

namespace workbench::shell {
namespace {

using scripting::ConversionScript;
using controls::FileSelectBox;

constexpr const char* kUntitled = "Untitled";
constexpr const char* kCloseQuestion = "Warning!  Script has not been saved!\nSave before closing?";
constexpr const char* kCloseCaption = "Unsaved Script Warning!";
constexpr const char* kExitQuestion = "Warning!  Script has not been saved!\nSave before exiting?";
constexpr const char* kExitCaption = "Exit without Save Warning!";
constexpr const char* kOpenMessage = "QBX Conversion Script File";
constexpr const char* kSaveMessage = "Save QBS Script as...";

// Spacing between and around controls: the toolkit's standard border.
int Gap() { return wxSizerFlags::GetDefaultBorder(); }

// Files dropped on the window go to the frame, which knows where each belongs.
class ScriptDropTarget : public wxFileDropTarget {
 public:
  explicit ScriptDropTarget(QBXFrame* frame) : frame_(frame) {}
  bool OnDropFiles(wxCoord /*x*/, wxCoord /*y*/, const wxArrayString& files) override {
    return frame_->DropFiles(files);
  }

 private:
  QBXFrame* frame_;
};

}  // namespace

wxBEGIN_EVENT_TABLE(QBXFrame, wxFrame)
  EVT_MENU(wxID_HELP_CONTENTS, QBXFrame::OnHelpContents)
wxEND_EVENT_TABLE()

QBXFrame::QBXFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "frame"),
      script_(std::make_unique<ConversionScript>()),
      converterPath_(shell::ConverterRun::DefaultConverter()) {
  panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
  // The panel fills the client area and its grid fills the panel, so every
  // size the window is given, a passing tiny one included, is laid out from
  // scratch: nothing is remembered from one size to the next.
  grid_ = new wxGridBagSizer(Gap(), Gap());

  configBox_ = new FileSelectBox(0, 0, panel_, FileSelectBox::kConfiguration, wxEmptyString,
                                 wxEmptyString, wxEmptyString, wxEmptyString,
                                 FileSelectBox::kDefaultDialogStyle, wxEXPAND);
  controls_.push_back(configBox_);
  Bind(wxEVT_TEXT, &QBXFrame::OnConfigFileChanged, this, configBox_->GetNameField()->GetId());
  svfBox_ = new FileSelectBox(1, 0, panel_, FileSelectBox::kSvfInput, wxEmptyString,
                              wxEmptyString, wxEmptyString, wxEmptyString,
                              FileSelectBox::kDefaultDialogStyle, wxEXPAND);
  controls_.push_back(svfBox_);
  Bind(wxEVT_TEXT, &QBXFrame::OnSvfFileChanged, this, svfBox_->GetNameField()->GetId());
  qbxBox_ = new FileSelectBox(2, 0, panel_, FileSelectBox::kQbxOutput, wxEmptyString,
                              wxEmptyString, wxEmptyString, wxEmptyString,
                              FileSelectBox::kDefaultDialogStyle, wxEXPAND);
  controls_.push_back(qbxBox_);
  Bind(wxEVT_TEXT, &QBXFrame::OnQbxFileChanged, this, qbxBox_->GetNameField()->GetId());
  optionsPanel_ = new controls::OptionsPanel(0, 1, panel_, 0, 3, 1);
  controls_.push_back(optionsPanel_);
  Bind(wxEVT_RADIOBOX, &QBXFrame::OnOptionsChanged, this, optionsPanel_->GetId());
  Bind(wxEVT_CHECKBOX, &QBXFrame::OnOptionsChanged, this, optionsPanel_->GetId());
  runButton_ = new TopLevelButton(3, 0, panel_, "Run Script", wxID_ANY, 0);
  controls_.push_back(runButton_);
  Bind(wxEVT_BUTTON, &QBXFrame::OnRunScript, this, runButton_->GetId());
  cancelButton_ = new TopLevelButton(3, 0, panel_, "Cancel", wxID_ANY, 0);
  cancelButton_->Disable();
  Bind(wxEVT_BUTTON, &QBXFrame::OnCancelRun, this, cancelButton_->GetId());
  output_ = new TextCtrlWithSizerPosition(4, 0, panel_, wxID_ANY, wxEXPAND, 2, 2,
                                          wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
  controls_.push_back(output_);
  // Converter output lines up in columns only in a fixed-width face.
  output_->SetFont(wxFont(wxFontInfo(output_->GetFont().GetPointSize())
                              .Family(wxFONTFAMILY_TELETYPE)));

  // Every control but the button takes its own cell; Run Script shares its
  // cell with Cancel, which follows it.
  controls::PlaceControls(grid_, {configBox_, svfBox_, qbxBox_, optionsPanel_, output_});
  auto* runRow = new wxBoxSizer(wxHORIZONTAL);
  runRow->Add(runButton_, 0, 0, 0);
  runRow->Add(cancelButton_, 0, wxLEFT, Gap());
  grid_->Add(runRow, runButton_->GetGridPosition(), runButton_->GetGridSpan(),
             runButton_->GetFlag(), 0);
  // The file boxes widen with the window; the output area takes every change
  // of its size, in both directions.
  grid_->AddGrowableCol(0);
  grid_->AddGrowableRow(4);
  grid_->AddGrowableRow(5);
  auto* around = new wxBoxSizer(wxVERTICAL);
  around->Add(grid_, 1, wxEXPAND | wxALL, Gap());
  panel_->SetSizer(around);
  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  frameSizer->Add(panel_, 1, wxEXPAND, 0);
  SetSizer(frameSizer);

  fileMenu_ = new wxMenu;
  for (int id : {wxID_NEW, wxID_OPEN, wxID_SAVE, wxID_SAVEAS, wxID_EXIT}) fileMenu_->Append(id);
  // The stock label of Save As carries no shortcut of its own.
  wxMenuItem* saveAs = fileMenu_->FindItemByPosition(3);
  if (!saveAs->GetItemLabel().Contains("\t")) {
    saveAs->SetItemLabel(saveAs->GetItemLabel() + "\tCtrl+Shift+S");
  }
  helpMenu_ = new wxMenu;
  helpMenu_->Append(wxID_HELP_CONTENTS, "Contents\tF1");
  helpMenu_->AppendSeparator();
  helpMenu_->Append(wxID_ABOUT, wxGetStockLabel(wxID_ABOUT, wxSTOCK_NOFLAGS));
  menus_ = {fileMenu_, helpMenu_};
  menuTitles_ = {"File", "Help"};
  menuBar_ = new wxMenuBar(static_cast<std::size_t>(menus_.size()), menus_.data(),
                           menuTitles_.data());
  SetMenuBar(menuBar_);
  CreateStatusBar(1);

  // Run has no menu item, so its keys live in the window's own table; Escape
  // cancels a run.
  wxAcceleratorEntry keys[] = {
      wxAcceleratorEntry(wxACCEL_CTRL, 'R', runButton_->GetId()),
      wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F5, runButton_->GetId()),
      wxAcceleratorEntry(wxACCEL_NORMAL, WXK_ESCAPE, cancelButton_->GetId())};
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));

  SetIcon(wxIcon(qbxdesk_icon_xpm));

  // The window's smallest size is what its controls need at their initial sizes.
  frameSizer->SetSizeHints(this);
  Show();

  Bind(wxEVT_CLOSE_WINDOW, &QBXFrame::OnCloseWindow, this);
  Bind(wxEVT_MENU, &QBXFrame::OnNew, this, fileMenu_->FindItemByPosition(0)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnOpen, this, fileMenu_->FindItemByPosition(1)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnSave, this, fileMenu_->FindItemByPosition(2)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnSaveAs, this, fileMenu_->FindItemByPosition(3)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnExit, this, fileMenu_->FindItemByPosition(4)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnAbout, this, helpMenu_->FindItemByPosition(2)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnRunScript, this, runButton_->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnCancelRun, this, cancelButton_->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnRecentScript, this, wxID_FILE1, wxID_FILE9);

  // The recent scripts follow the File menu's own items.
  fileHistory_.UseMenu(fileMenu_);
  if (wxConfigBase* config = wxConfigBase::Get()) {
    config->SetPath(kRecentScriptsPath);
    fileHistory_.Load(*config);
    config->SetPath("/");
  }

  // The help window opens at a size its pages read well in.
  helpController_.SetFrameParameters("Help: %s", wxSize(860, 620));

  panel_->SetDropTarget(new ScriptDropTarget(this));
  output_->SetDropTarget(new ScriptDropTarget(this));

  RefreshFromScript();
}

QBXFrame::~QBXFrame() { StopRun(); }

void QBXFrame::RefreshFromScript() {
  configBox_->SetPath(wxString::FromUTF8(script_->ConfigFile()));
  svfBox_->SetPath(wxString::FromUTF8(script_->SvfFile()));
  qbxBox_->SetPath(wxString::FromUTF8(script_->QbxFile()));
  optionsPanel_->ShowOptions(script_->GetOptions());
  UpdateTitle();
}

void QBXFrame::UpdateTitle() {
  const wxString name = wxFileName(wxString::FromUTF8(script_->ScriptFile())).GetFullName();
  SetTitle(wxString(kTitlePrefix) + (name.empty() ? wxString(kUntitled) : name));
}

void QBXFrame::MarkTitle(bool modified) {
  if (script_->ScriptFile().empty()) return;
  wxString title = GetTitle();
  const wxString name = wxFileName(wxString::FromUTF8(script_->ScriptFile())).GetFullName();
  const std::size_t at = title.rfind(name);
  const std::size_t from = (at == wxString::npos || name.empty()) ? 0 : at + name.length() - 1;
  const std::size_t star = title.find('*', from);
  if (modified && star == wxString::npos) {
    title += "*";
  } else if (!modified && star != wxString::npos) {
    title.Truncate(star);
  }
  SetTitle(title);
}

int QBXFrame::AskToSave(const wxString& question, const wxString& caption) {
  const ConversionScript saved(script_->ScriptFile());
  if (ConversionScript::SameContent(*script_, saved)) return wxID_NO;
  wxMessageDialog dialog(this, question, caption, wxYES_NO | wxCANCEL);
  return dialog.ShowModal();
}

int QBXFrame::ChooseSaveFile(wxFileName& chosen) {
  const wxFileName current(wxString::FromUTF8(script_->ScriptFile()));
  wxFileDialog dialog(this, kSaveMessage, current.GetPath(wxPATH_GET_VOLUME),
                      current.GetFullName(), kQbsWildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  int result = dialog.ShowModal();
  if (result == wxID_OK) {
    chosen = wxFileName(controls::DialogPath(dialog));
    // A bare name gets the script extension, or the qbs filter would hide the
    // file. The dialog asked about replacing the name as typed, not this one.
    if (!chosen.HasExt()) {
      chosen.SetExt("qbs");
      if (chosen.FileExists()) {
        wxMessageDialog replace(this, "Warning! File " + chosen.GetFullPath() + " exists!\nReplace?",
                                "File Exists Warning", wxOK | wxCANCEL);
        if (replace.ShowModal() != wxID_OK) result = wxID_CANCEL;
      }
    }
  }
  if (result == wxID_CANCEL) chosen = current;
  return result;
}

wxString QBXFrame::ChooseOpenFile(const wxString& message, const wxString& wildcard, long style) {
  wxFileDialog dialog(this, message, wxEmptyString, wxEmptyString, wildcard, style,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  return dialog.ShowModal() == wxID_OK ? controls::DialogPath(dialog) : wxString();
}

bool QBXFrame::SaveScriptTo(const std::string& path) {
  if (script_->SaveTo(path)) {
    RememberScript();
    return true;
  }
  // A script that was not written must not look saved.
  const int error = errno;
  const wxString target = wxString::FromUTF8(path.empty() ? script_->ScriptFile() : path);
  wxMessageDialog dialog(this,
                         "Warning! Script could not be saved to\n" + target + "\n" +
                             wxString::FromUTF8(std::strerror(error)),
                         "Save Script Warning", wxOK | wxICON_EXCLAMATION);
  dialog.ShowModal();
  return false;
}

bool QBXFrame::SaveScript() {
  if (script_->ScriptFile().empty()) {
    // A new script has nowhere to go yet: ask for a file as Save As does.
    wxFileName chosen;
    if (ChooseSaveFile(chosen) != wxID_OK) return false;
    const bool saved = SaveScriptTo(chosen.GetFullPath().utf8_string());
    UpdateTitle();
    if (!saved) MarkTitle(true);
    return saved;
  }
  if (!SaveScriptTo(std::string())) return false;
  MarkTitle(false);
  return true;
}

// Puts the script's file at the top of the recent scripts and keeps the list
// in the user's settings at once, so that a crash does not lose it.
void QBXFrame::RememberScript() {
  if (script_->ScriptFile().empty()) return;
  fileHistory_.AddFileToHistory(wxString::FromUTF8(script_->ScriptFile()));
  if (wxConfigBase* config = wxConfigBase::Get()) {
    config->SetPath(kRecentScriptsPath);
    fileHistory_.Save(*config);
    config->SetPath("/");
    config->Flush();
  }
}

void QBXFrame::OpenScript(const wxString& path) {
  script_ = std::make_unique<ConversionScript>(path.utf8_string());
  RefreshFromScript();
  RememberScript();
}

void QBXFrame::OnNew(wxCommandEvent& /*event*/) {
  const int answer = AskToSave(kCloseQuestion, kCloseCaption);
  if (answer == wxID_CANCEL) return;
  if (answer == wxID_YES) {
    wxFileName chosen;
    if (ChooseSaveFile(chosen) != wxID_OK) return;
    const bool saved = SaveScriptTo(chosen.GetFullPath().utf8_string());
    UpdateTitle();
    if (!saved) return;
  }
  script_ = std::make_unique<ConversionScript>();
  RefreshFromScript();
}

void QBXFrame::OnOpen(wxCommandEvent& /*event*/) {
  const int answer = AskToSave(kCloseQuestion, kCloseCaption);
  if (answer == wxID_CANCEL) return;
  if (answer == wxID_YES) {
    wxFileName chosen;
    if (ChooseSaveFile(chosen) != wxID_OK) return;
    const bool saved = SaveScriptTo(chosen.GetFullPath().utf8_string());
    UpdateTitle();
    if (!saved) return;
  }
  const wxString path =
      ChooseOpenFile(kOpenMessage, kQbsWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (path.empty()) return;
  OpenScript(path);
}

void QBXFrame::OnRecentScript(wxCommandEvent& event) {
  const std::size_t index = static_cast<std::size_t>(event.GetId() - fileHistory_.GetBaseId());
  if (index >= fileHistory_.GetCount()) return;
  const wxString path = fileHistory_.GetHistoryFile(index);
  if (!wxFileExists(path)) {
    // A script that has gone away leaves the list.
    fileHistory_.RemoveFileFromHistory(index);
    RememberScript();
    wxMessageDialog missing(this, "Error! " + path + " Does Not Exist!", "File Error Warning",
                            wxOK | wxICON_ERROR);
    missing.ShowModal();
    return;
  }
  const int answer = AskToSave(kCloseQuestion, kCloseCaption);
  if (answer == wxID_CANCEL) return;
  if (answer == wxID_YES && !SaveScript()) return;
  OpenScript(path);
}

void QBXFrame::OnSave(wxCommandEvent& /*event*/) { SaveScript(); }

void QBXFrame::OnSaveAs(wxCommandEvent& /*event*/) {
  wxFileName chosen;
  if (ChooseSaveFile(chosen) != wxID_OK) return;
  const bool saved = SaveScriptTo(chosen.GetFullPath().utf8_string());
  UpdateTitle();
  if (!saved) MarkTitle(true);
}

void QBXFrame::OnExit(wxCommandEvent& /*event*/) {
  const int answer = AskToSave(kExitQuestion, kExitCaption);
  if (answer == wxID_CANCEL) return;
  if (answer == wxID_YES && !SaveScript()) return;
  closeAsked_ = true;
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, GetId());
  close.SetEventObject(this);
  GetEventHandler()->ProcessEvent(close);
  closeAsked_ = false;
}

void QBXFrame::OnHelpContents(wxCommandEvent& /*event*/) { helpController_.DisplayContents(); }

void QBXFrame::OnAbout(wxCommandEvent& /*event*/) { wxApp_Qbxdesk::ShowAbout(this); }

void QBXFrame::OnCloseWindow(wxCloseEvent& event) {
  // The close box and the window menu close as Exit does: an edited script
  // is not dropped without the question.
  if (!closeAsked_ && event.CanVeto() && output_ != nullptr) {
    const int answer = AskToSave(kExitQuestion, kExitCaption);
    if (answer == wxID_CANCEL || (answer == wxID_YES && !SaveScript())) {
      event.Veto();
      return;
    }
  }
  StopRun();
  for (wxWindow* control : controls_) control->Destroy();
  controls_.clear();
  if (cancelButton_ != nullptr) cancelButton_->Destroy();
  configBox_ = svfBox_ = qbxBox_ = nullptr;
  optionsPanel_ = nullptr;
  runButton_ = cancelButton_ = nullptr;
  output_ = nullptr;
  event.Skip();
}

void QBXFrame::OnConfigFileChanged(wxCommandEvent& /*event*/) {
  if (configBox_ == nullptr) return;
  script_->SetConfigFile(configBox_->GetFullPath());
  MarkTitle(true);
}

void QBXFrame::OnSvfFileChanged(wxCommandEvent& /*event*/) {
  if (svfBox_ == nullptr) return;
  script_->SetSvfFile(svfBox_->GetFullPath());
  MarkTitle(true);
}

void QBXFrame::OnQbxFileChanged(wxCommandEvent& /*event*/) {
  if (qbxBox_ == nullptr) return;
  script_->SetQbxFile(qbxBox_->GetFullPath());
  MarkTitle(true);
}

void QBXFrame::OnOptionsChanged(wxCommandEvent& /*event*/) {
  if (optionsPanel_ == nullptr) return;
  script_->SetOptions(optionsPanel_->GetOptions());
  MarkTitle(true);
}

bool QBXFrame::DropFiles(const wxArrayString& files) {
  if (output_ == nullptr) return false;
  bool taken = false;
  wxString script;
  for (const wxString& file : files) {
    const wxString extension = wxFileName(file).GetExt().Lower();
    if (extension == "cfg") {
      configBox_->SetPath(file);
    } else if (extension == "svf") {
      svfBox_->SetPath(file);
    } else if (extension == "qbx") {
      qbxBox_->SetPath(file);
    } else if (extension == "qbs" && script.empty()) {
      script = file;
    } else {
      continue;
    }
    taken = true;
  }
  if (!script.empty()) {
    const int answer = AskToSave(kCloseQuestion, kCloseCaption);
    if (answer == wxID_CANCEL || (answer == wxID_YES && !SaveScript())) return taken;
    OpenScript(script);
  }
  return taken;
}

}  // namespace workbench::shell
