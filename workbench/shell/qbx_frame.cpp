#include "workbench/shell/qbx_frame.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <boost/filesystem.hpp>
#include <wx/filedlg.h>
#include <wx/icon.h>
#include <wx/msgdlg.h>

#include "workbench/scripting/converter_run.h"
#include "workbench/shell/qbxdesk_icon.xpm"
#include "workbench/shell/wx_app_qbxdesk.h"

namespace workbench::shell {
namespace {

using scripting::ConversionScript;
using scripting::FileSelectBox;

constexpr const char* kUntitled = "Untitled";
constexpr const char* kCloseQuestion = "Warning!  Script has not been saved!\nSave before closing?";
constexpr const char* kCloseCaption = "Unsaved Script Warning!";
constexpr const char* kExitQuestion = "Warning!  Script has not been saved!\nSave before exiting?";
constexpr const char* kExitCaption = "Exit without Save Warning!";
constexpr const char* kOpenMessage = "QBX Conversion Script File";
constexpr const char* kSaveMessage = "Save QBS Script as...";

constexpr const char* kNoConfig = "Config file does not exist!\nCannot perform conversion!";
constexpr const char* kNoSvf = "Input SVF file does not exist!\nCannot perform conversion!";
constexpr const char* kNoQbxDir = "Output QBX directory does not exist!\nCannot perform conversion!";

wxString FromBytes(const std::string& bytes) {
  // The converter writes plain ASCII; file names may be UTF-8. Anything that
  // is not valid UTF-8 is shown byte by byte rather than dropped.
  wxString text = wxString::FromUTF8(bytes);
  if (text.empty() && !bytes.empty()) text = wxString::From8BitData(bytes.data(), bytes.size());
  return text;
}

}  // namespace

wxBEGIN_EVENT_TABLE(QBXFrame, wxFrame)
  EVT_MENU(wxID_HELP_CONTENTS, QBXFrame::OnHelpContents)
wxEND_EVENT_TABLE()

QBXFrame::QBXFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "frame"),
      script_(std::make_unique<ConversionScript>()),
      converterPath_(scripting::ConverterRun::DefaultConverter()) {
  panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
  // The frame's own grid places the panel's children: the panel lies at the
  // top left of the client area, so their positions agree, and the panel is
  // sized to its children by Fit, here and on every resize.
  grid_ = new wxGridBagSizer(0, 0);
  SetSizer(grid_);

  configBox_ = new FileSelectBox(0, 0, panel_, FileSelectBox::kConfiguration);
  controls_.push_back(configBox_);
  Bind(wxEVT_TEXT, &QBXFrame::OnConfigFileChanged, this, configBox_->GetNameField()->GetId());
  svfBox_ = new FileSelectBox(1, 0, panel_, FileSelectBox::kSvfInput);
  controls_.push_back(svfBox_);
  Bind(wxEVT_TEXT, &QBXFrame::OnSvfFileChanged, this, svfBox_->GetNameField()->GetId());
  qbxBox_ = new FileSelectBox(2, 0, panel_, FileSelectBox::kQbxOutput);
  controls_.push_back(qbxBox_);
  Bind(wxEVT_TEXT, &QBXFrame::OnQbxFileChanged, this, qbxBox_->GetNameField()->GetId());
  optionsPanel_ = new scripting::OptionsPanel(0, 1, panel_, 0, 3, 1);
  controls_.push_back(optionsPanel_);
  Bind(wxEVT_RADIOBOX, &QBXFrame::OnOptionsChanged, this, optionsPanel_->GetId());
  Bind(wxEVT_CHECKBOX, &QBXFrame::OnOptionsChanged, this, optionsPanel_->GetId());
  runButton_ = new TopLevelButton(3, 0, panel_, "Run Script", wxID_ANY, 0);
  controls_.push_back(runButton_);
  Bind(wxEVT_BUTTON, &QBXFrame::OnRunScript, this, runButton_->GetId());
  output_ = new TextCtrlWithSizerPosition(4, 0, panel_, wxID_ANY, 0, 2, 2,
                                          wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
  controls_.push_back(output_);

  PlaceControls(grid_, controls_);
  grid_->Layout();

  fileMenu_ = new wxMenu;
  for (int id : {wxID_NEW, wxID_OPEN, wxID_SAVE, wxID_SAVEAS, wxID_EXIT}) fileMenu_->Append(id);
  helpMenu_ = new wxMenu;
  helpMenu_->Append(wxID_HELP_CONTENTS, "Contents");
  helpMenu_->AppendSeparator();
  helpMenu_->Append(wxID_ABOUT, wxGetStockLabel(wxID_ABOUT, wxSTOCK_NOFLAGS));
  menus_ = {fileMenu_, helpMenu_};
  menuTitles_ = {"File", "Help"};
  menuBar_ = new wxMenuBar(static_cast<std::size_t>(menus_.size()), menus_.data(),
                           menuTitles_.data());
  SetMenuBar(menuBar_);

  SetIcon(wxIcon(qbxdesk_icon_xpm));

  Show();
  grid_->Layout();
  // The grid measures the client area; the frame adds its menu bar and border.
  SetMinSize(ClientToWindowSize(grid_->GetMinSize()));
  panel_->Fit();
  Fit();
  const wxSize size = GetSize();
  lastWidth_ = size.x;
  lastHeight_ = size.y;

  Bind(wxEVT_CLOSE_WINDOW, &QBXFrame::OnCloseWindow, this);
  Bind(wxEVT_SIZE, &QBXFrame::OnSize, this);
  Bind(wxEVT_MENU, &QBXFrame::OnNew, this, fileMenu_->FindItemByPosition(0)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnOpen, this, fileMenu_->FindItemByPosition(1)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnSave, this, fileMenu_->FindItemByPosition(2)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnSaveAs, this, fileMenu_->FindItemByPosition(3)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnExit, this, fileMenu_->FindItemByPosition(4)->GetId());
  Bind(wxEVT_MENU, &QBXFrame::OnAbout, this, helpMenu_->FindItemByPosition(2)->GetId());

  RefreshFromScript();
}

QBXFrame::~QBXFrame() = default;

void QBXFrame::RefreshFromScript() {
  configBox_->SetPath(wxString::FromUTF8(script_->ConfigFile()));
  svfBox_->SetPath(wxString::FromUTF8(script_->SvfFile()));
  qbxBox_->SetPath(wxString::FromUTF8(script_->QbxFile()));
  ProbeFiles();
  optionsPanel_->ShowOptions(script_->GetOptions());
  UpdateTitle();
}

// Colour hints for the boxes: inputs that cannot be read, an output that would be replaced.
void QBXFrame::ProbeFiles() {
  if (!std::ifstream(script_->ConfigFile())) configBox_->SetColour("RED");
  if (!std::ifstream(script_->SvfFile())) svfBox_->SetColour("RED");
  if (std::ifstream(script_->QbxFile())) qbxBox_->SetColour("YELLOW");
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
  const int result = dialog.ShowModal();
  if (result == wxID_OK) {
    chosen = wxFileName(scripting::DialogPath(dialog));
  } else if (result == wxID_CANCEL) {
    chosen = current;
  }
  return result;
}

wxString QBXFrame::ChooseOpenFile(const wxString& message, const wxString& wildcard, long style) {
  wxFileDialog dialog(this, message, wxEmptyString, wxEmptyString, wildcard, style,
                      wxDefaultPosition, wxDefaultSize, "filedlg");
  return dialog.ShowModal() == wxID_OK ? scripting::DialogPath(dialog) : wxString();
}

bool QBXFrame::SaveScriptTo(const std::string& path) {
  if (script_->SaveTo(path)) return true;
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
  script_ = std::make_unique<ConversionScript>(path.utf8_string());
  RefreshFromScript();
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
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, GetId());
  close.SetEventObject(this);
  GetEventHandler()->ProcessEvent(close);
}

void QBXFrame::OnHelpContents(wxCommandEvent& /*event*/) { helpController_.DisplayContents(); }

void QBXFrame::OnAbout(wxCommandEvent& /*event*/) { wxApp_Qbxdesk::ShowAbout(this); }

void QBXFrame::OnCloseWindow(wxCloseEvent& event) {
  for (wxWindow* control : controls_) control->Destroy();
  controls_.clear();
  configBox_ = svfBox_ = qbxBox_ = nullptr;
  optionsPanel_ = nullptr;
  runButton_ = nullptr;
  output_ = nullptr;
  event.Skip();
}

void QBXFrame::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (output_ == nullptr) return;
  const int dw = event.GetSize().x - lastWidth_;
  const int dh = event.GetSize().y - lastHeight_;
  panel_->SetMinSize(panel_->GetSize() + wxSize(dw, dh));
  output_->SetMinSize(output_->GetSize() + wxSize(dw, dh));
  panel_->Fit();
  const wxSize size = GetSize();
  lastWidth_ = size.x;
  lastHeight_ = size.y;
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

void QBXFrame::ShowOutput(const std::string& text) { output_->ChangeValue(FromBytes(text)); }

void QBXFrame::OnRunScript(wxCommandEvent& /*event*/) {
  if (!configBox_->FileExists()) {
    ShowOutput(kNoConfig);
    return;
  }
  if (!svfBox_->FileExists()) {
    ShowOutput(kNoSvf);
    return;
  }
  if (qbxBox_->DirExists()) {
    if (qbxBox_->FileExists()) {
      wxMessageDialog replace(panel_,
                              "Warning! File " + wxString::FromUTF8(qbxBox_->GetFullPath()) +
                                  " exists!\nReplace?",
                              "File Exists Warning", wxOK | wxCANCEL);
      if (replace.ShowModal() != wxID_OK) return;
    }
  } else {
    const std::string dir = qbxBox_->GetDir();
    wxMessageDialog create(this,
                           "Warning! Directory\n" + wxString::FromUTF8(dir) +
                               "\ndoes not exist!  Create?",
                           "Directory does not exist!", wxYES_NO | wxICON_EXCLAMATION);
    if (create.ShowModal() != wxID_YES) {
      ShowOutput(kNoQbxDir);
      return;
    }
    boost::system::error_code error;
    boost::filesystem::create_directories(dir, error);
    if (error) {
      ShowOutput("Output QBX directory " + dir + " could not be created: " + error.message() +
                 "\nCannot perform conversion!");
      return;
    }
  }

  std::string text;
  {
    scripting::ConverterRun run(panel_, script_.get(), &text, converterPath_);
    run.Run();
  }
  ShowOutput(text);
}

}  // namespace workbench::shell
