#include "workbench/shell/qbx_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <cstring>

#include <wx/accel.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/splitter.h>
#include <wx/treectrl.h>
#include <wx/icon.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "workbench/programview/program_summary.h"
#include "workbench/scripting/regular_file.h"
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
constexpr const char* kOpenCaption = "Open Script Warning";

// The narrowest a file name field may be made.
constexpr int kNameFieldMinWidth = 140;

// Rows of the window's grid, from the top.
enum Row : int { kConfigRow, kSvfRow, kQbxRow, kRunRow, kNotebookRow };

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

wxHtmlHelpFrame* HelpBookController::CreateHelpFrame(wxHtmlHelpData* data) {
  // The toolkit's own size fits a page but cuts the contents tree short.
  wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
  frame->SetSize(frame->FromDIP(kFrameSize));
  wxHtmlHelpWindow* window = frame->GetHelpWindow();
  if (wxSplitterWindow* splitter = window->GetSplitterWindow(); splitter != nullptr) {
    splitter->SetSashPosition(frame->FromDIP(kContentsWidth));
  }
  if (wxTreeCtrl* tree = window->GetTreeCtrl(); tree != nullptr && tree->GetRootItem().IsOk()) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId book = tree->GetFirstChild(tree->GetRootItem(), cookie); book.IsOk();
         book = tree->GetNextChild(tree->GetRootItem(), cookie)) {
      tree->ExpandAllChildren(book);
    }
  }
  // The help closes on the keys that close a viewer window. Keys that go to
  // one of its own dialogs stay there: a dialog is a window of its own.
  frame->Bind(wxEVT_CHAR_HOOK, [frame](wxKeyEvent& event) {
    const bool escape = event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE;
    const bool close = event.GetKeyCode() == 'W' && event.GetModifiers() == wxMOD_CONTROL;
    if (escape || close) {
      frame->Close();
      return;
    }
    event.Skip();
  });
  return frame;
}

QBXFrame::QBXFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "frame"),
      script_(std::make_unique<ConversionScript>()),
      converterPath_(shell::ConverterRun::DefaultConverter()) {
  CreateControls();
  LayOutControls();
  CreateMenus();
  CreateStatusBar(1);
  SetIcon(wxIcon(qbxdesk_icon_xpm));
  SizeToScreen();
  Show();
  BindHandlers();
  LoadRecentScripts();
  helpController_.SetTitleFormat("Help: %s");
  panel_->SetDropTarget(new ScriptDropTarget(this));
  output_->SetDropTarget(new ScriptDropTarget(this));
  programPage_->SetDropTarget(new ScriptDropTarget(this));
  RefreshFromScript();
}

// The file boxes, the options' header with Run Script and Cancel, the
// options panel and the notebook, all children of the one panel.
void QBXFrame::CreateControls() {
  panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
  const auto file_box = [&](int row, FileSelectBox::Kind kind) {
    auto* box = new FileSelectBox(row, 0, panel_, kind, wxEmptyString, wxEmptyString,
                                  wxEmptyString, wxEmptyString, FileSelectBox::kDefaultDialogStyle,
                                  wxEXPAND);
    // Each box's short label says again what its caption says.
    box->ShowLabel(false);
    // The field starts at its full width but may be narrower, for a small screen.
    box->GetNameField()->SetMinSize(wxSize(kNameFieldMinWidth, -1));
    controls_.push_back(box);
    return box;
  };
  configBox_ = file_box(kConfigRow, FileSelectBox::kConfiguration);
  svfBox_ = file_box(kSvfRow, FileSelectBox::kSvfInput);
  qbxBox_ = file_box(kQbxRow, FileSelectBox::kQbxOutput);
  optionsHeader_ = new wxCollapsibleHeaderCtrl(panel_, wxID_ANY, OptionsHeaderText(),
                                               wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                                               wxDefaultValidator, "optionsHeader");
  optionsPanel_ = new controls::OptionsPanel(kRunRow, 0, panel_, 0, 1, 1);
  controls_.push_back(optionsPanel_);
  runButton_ = new TopLevelButton(kRunRow, 0, panel_, "Run Script", wxID_ANY, 0);
  controls_.push_back(runButton_);
  cancelButton_ = new TopLevelButton(kRunRow, 0, panel_, "Cancel", wxID_ANY, 0);
  cancelButton_->Disable();
  controls_.push_back(optionsHeader_);
  CreateNotebook();
  controls_.push_back(notebook_);
}

// The output area is the first page, where every run shows its text; the
// program page follows.
void QBXFrame::CreateNotebook() {
  notebook_ = new wxNotebook(panel_, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
  output_ = new TextCtrlWithSizerPosition(0, 0, notebook_, wxID_ANY, wxEXPAND, 1, 1,
                                          wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
  // Converter output lines up in columns only in a fixed-width face.
  output_->SetFont(wxFont(wxFontInfo(output_->GetFont().GetPointSize())
                              .Family(wxFONTFAMILY_TELETYPE)));
  notebook_->AddPage(output_, "Output", true);
  programPage_ = new programview::ProgramPage(notebook_);
  notebook_->AddPage(programPage_, programview::ProgramPage::kTitle, false);
}

void QBXFrame::LayOutControls() {
  // The panel fills the client area and its grid fills the panel, so every
  // size the window is given, a passing tiny one included, is laid out from
  // scratch: nothing is remembered from one size to the next.
  grid_ = new wxGridBagSizer(Gap(), Gap());
  // One column: the file boxes; the options' header with the verify box,
  // Run Script and Cancel, and the options under it; and the notebook. The width goes to
  // the file names; the height to the notebook, in both directions. Folded
  // options take no room, the gap above them included.
  controls::PlaceControls(grid_, {configBox_, svfBox_, qbxBox_});
  auto* runRow = new wxBoxSizer(wxHORIZONTAL);
  runRow->Add(optionsHeader_, 1, wxALIGN_CENTER_VERTICAL, 0);
  // Verifying is a choice about the run, made beside its button, and seen
  // with the options folded too.
  runRow->Add(optionsPanel_->GetVerifyBox(), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, Gap());
  runRow->Add(runButton_, 0, wxLEFT, Gap());
  runRow->Add(cancelButton_, 0, wxLEFT, Gap());
  auto* options = new wxBoxSizer(wxVERTICAL);
  options->Add(runRow, 0, wxEXPAND, 0);
  // The panel's caption is gap enough below the row.
  options->Add(optionsPanel_, 0, 0, 0);
  grid_->Add(options, runButton_->GetGridPosition(), runButton_->GetGridSpan(), wxEXPAND, 0);
  grid_->Add(notebook_, wxGBPosition(kNotebookRow, 0), wxDefaultSpan, wxEXPAND, 0);
  grid_->AddGrowableCol(0);
  grid_->AddGrowableRow(kNotebookRow);
  auto* around = new wxBoxSizer(wxVERTICAL);
  around->Add(grid_, 1, wxEXPAND | wxALL, Gap());
  panel_->SetSizer(around);
  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  frameSizer->Add(panel_, 1, wxEXPAND, 0);
  SetSizer(frameSizer);
}

// The window opens with the options open and the output area at its full
// initial size, as far as the screen allows; on a screen too low for both,
// the options start folded. It may be made smaller, down to what the other
// controls need beside a small output area, so that it fits an 800 by 600
// screen with the options open or folded.
void QBXFrame::SizeToScreen() {
  wxSize client = GetSizer()->GetMinSize();
  // The client area is what is asked for: the window manager's frame comes
  // around it. (A whole-window size set here is squeezed once the frame is
  // known, and GTK complains.)
  const wxSize screen = wxDisplay(this).GetClientArea().GetSize();
  const bool open = ClientToWindowSize(client).y <= screen.y;
  if (!open) client.y -= optionsPanel_->GetBestSize().y;
  OpenOptions(open);
  const wxSize excess = ClientToWindowSize(client) - screen;
  client.DecTo(client - wxSize(std::max(excess.x, 0), std::max(excess.y, 0)));
  SetClientSize(client);
}

void QBXFrame::OpenOptions(bool open) {
  optionsHeader_->SetCollapsed(!open);
  optionsPanel_->Show(open);
  // A notebook page's size is also what it asks of the toolkit's notebook,
  // which gives it no less: the page is given its least size, and the
  // notebook then makes it fill the page area.
  output_->SetInitialSize(open ? kOutputMinSizeWithOptions : kOutputMinSize);
  notebook_->InvalidateBestSize();
  // The least size follows what is shown; a window below it grows to it.
  const wxSize least = GetSizer()->GetMinSize();
  SetMinClientSize(least);
  const wxSize client = GetClientSize();
  if (client.x < least.x || client.y < least.y) {
    SetClientSize(wxSize(std::max(client.x, least.x), std::max(client.y, least.y)));
  }
  panel_->Layout();
}

void QBXFrame::CreateMenus() {
  fileMenu_ = new wxMenu;
  for (int id : {wxID_NEW, wxID_OPEN}) fileMenu_->Append(id);
  fileMenu_->Append(kOpenProgramId, "Open &Program...\tCtrl+Shift+O",
                    "Show a QBX program on the Program page");
  for (int id : {wxID_SAVE, wxID_SAVEAS, wxID_EXIT}) fileMenu_->Append(id);
  // The stock label of Save As carries no shortcut of its own.
  wxMenuItem* saveAs = fileMenu_->FindItem(wxID_SAVEAS);
  if (!saveAs->GetItemLabel().Contains("\t")) {
    saveAs->SetItemLabel(saveAs->GetItemLabel() + "\tCtrl+Shift+S");
  }
  // Escape is Cancel's only while it can be used: an open menu or dialog
  // takes the key first, and with no run under way the item is disabled and
  // the key goes on to the control that has the focus (see OnCharHook too).
  runMenu_ = new wxMenu;
  runMenu_->Append(kRunScriptId, "&Run Script\tCtrl+R", "Convert the script with qbxconv")
      ->AddExtraAccel(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F5));
  runMenu_->Append(kCancelRunId, "&Cancel\tEsc", "Stop the conversion under way");
  runMenu_->Enable(kCancelRunId, false);
  helpMenu_ = new wxMenu;
  helpMenu_->Append(wxID_HELP_CONTENTS, "&Contents\tF1");
  helpMenu_->AppendSeparator();
  helpMenu_->Append(wxID_ABOUT, wxGetStockLabel(wxID_ABOUT));
  menus_ = {fileMenu_, runMenu_, helpMenu_};
  menuTitles_ = {"&File", "&Run", "&Help"};
  menuBar_ = new wxMenuBar(static_cast<std::size_t>(menus_.size()), menus_.data(),
                           menuTitles_.data());
  SetMenuBar(menuBar_);
}

void QBXFrame::BindHandlers() {
  Bind(wxEVT_TEXT, &QBXFrame::OnConfigFileChanged, this, configBox_->GetNameField()->GetId());
  Bind(wxEVT_TEXT, &QBXFrame::OnSvfFileChanged, this, svfBox_->GetNameField()->GetId());
  Bind(wxEVT_TEXT, &QBXFrame::OnQbxFileChanged, this, qbxBox_->GetNameField()->GetId());
  Bind(wxEVT_RADIOBOX, &QBXFrame::OnOptionsChanged, this, optionsPanel_->GetId());
  Bind(wxEVT_CHECKBOX, &QBXFrame::OnOptionsChanged, this, optionsPanel_->GetId());
  Bind(wxEVT_BUTTON, &QBXFrame::OnRunScript, this, runButton_->GetId());
  Bind(wxEVT_BUTTON, &QBXFrame::OnCancelRun, this, cancelButton_->GetId());
  Bind(wxEVT_CLOSE_WINDOW, &QBXFrame::OnCloseWindow, this);
  Bind(wxEVT_CHAR_HOOK, &QBXFrame::OnCharHook, this);
  // An open menu does not always hold the keyboard to itself, so the window
  // keeps count of them for Escape.
  Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
    ++openMenus_;
    event.Skip();
  });
  Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
    if (openMenus_ > 0) --openMenus_;
    event.Skip();
  });
  Bind(wxEVT_MENU, &QBXFrame::OnNew, this, wxID_NEW);
  Bind(wxEVT_MENU, &QBXFrame::OnOpen, this, wxID_OPEN);
  Bind(wxEVT_MENU, &QBXFrame::OnOpenProgram, this, kOpenProgramId);
  Bind(wxEVT_MENU, &QBXFrame::OnSave, this, wxID_SAVE);
  Bind(wxEVT_MENU, &QBXFrame::OnSaveAs, this, wxID_SAVEAS);
  Bind(wxEVT_MENU, &QBXFrame::OnExit, this, wxID_EXIT);
  Bind(wxEVT_MENU, &QBXFrame::OnHelpContents, this, wxID_HELP_CONTENTS);
  Bind(wxEVT_MENU, &QBXFrame::OnAbout, this, wxID_ABOUT);
  Bind(wxEVT_MENU, &QBXFrame::OnRunScript, this, kRunScriptId);
  Bind(wxEVT_MENU, &QBXFrame::OnCancelRun, this, kCancelRunId);
  Bind(wxEVT_MENU, &QBXFrame::OnRecentScript, this, wxID_FILE1, wxID_FILE9);
  Bind(wxEVT_COLLAPSIBLEHEADER_CHANGED, &QBXFrame::OnOptionsFolded, this,
       optionsHeader_->GetId());
}

// The recent scripts follow the File menu's own items.
void QBXFrame::LoadRecentScripts() {
  fileHistory_.UseMenu(fileMenu_);
  if (wxConfigBase* config = wxConfigBase::Get()) {
    config->SetPath(kRecentScriptsPath);
    fileHistory_.Load(*config);
    config->SetPath("/");
  }
}

QBXFrame::~QBXFrame() { StopRun(); }

void QBXFrame::RefreshFromScript() {
  configBox_->SetPath(wxString::FromUTF8(script_->ConfigFile()));
  svfBox_->SetPath(wxString::FromUTF8(script_->SvfFile()));
  qbxBox_->SetPath(wxString::FromUTF8(script_->QbxFile()));
  optionsPanel_->ShowOptions(script_->GetOptions());
  UpdateOptionsHeader();
  UpdateTitle();
}

wxString QBXFrame::OptionsHeaderText() const {
  wxString options = wxString::FromUTF8(script_->OptionsText()).Trim();
  if (options.empty()) options = "none";
  return "Conversion options: " + options;
}

void QBXFrame::UpdateOptionsHeader() {
  optionsHeader_->SetLabel(OptionsHeaderText());
  optionsHeader_->Refresh();
}

void QBXFrame::OnOptionsFolded(wxCommandEvent& /*event*/) {
  OpenOptions(!optionsHeader_->IsCollapsed());
}

void QBXFrame::UpdateTitle() {
  const wxString name = wxFileName(wxString::FromUTF8(script_->ScriptFile())).GetFullName();
  SetTitle(wxString(kTitlePrefix) + (name.empty() ? wxString(kUntitled) : name));
}

void QBXFrame::MarkTitle(bool modified) {
  // An untitled script shows its edits too: "Untitled*" is what would be lost.
  wxString title = GetTitle();
  wxString name = wxFileName(wxString::FromUTF8(script_->ScriptFile())).GetFullName();
  if (name.empty()) name = kUntitled;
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

bool QBXFrame::IsUntouchedNewScript() const {
  return script_->ScriptFile().empty() && ConversionScript::SameContent(*script_, ConversionScript());
}

bool QBXFrame::ConfirmDiscard(Leaving why) {
  const bool exiting = why == Leaving::kForExit || why == Leaving::kForClose;
  // New, Open and Exit ask about a new script even when nobody touched it;
  // the ways the window adds of its own ask only when an edit would be lost.
  const bool own_way = why == Leaving::kForScript || why == Leaving::kForClose;
  if (own_way && IsUntouchedNewScript()) return true;
  const int answer = exiting ? AskToSave(kExitQuestion, kExitCaption)
                             : AskToSave(kCloseQuestion, kCloseCaption);
  if (answer == wxID_CANCEL) return false;
  if (answer != wxID_YES) return true;
  if (why != Leaving::kForNew && why != Leaving::kForOpen) return SaveScript();
  // New and Open save through the Save As dialog, whatever the script's file.
  return SaveScriptAs();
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
  const std::string target = path.empty() ? script_->ScriptFile() : path;
  // Only a regular file is written to: a FIFO would hold the window, and a
  // device would swallow the script.
  const wxString reason = scripting::ExistsAsOtherThanRegularFile(target)
                              ? wxString("Not a regular file")
                              : wxString::FromUTF8(std::strerror(error));
  wxMessageDialog dialog(this,
                         "Warning! Script could not be saved to\n" + wxString::FromUTF8(target) +
                             "\n" + reason,
                         "Save Script Warning", wxOK | wxICON_EXCLAMATION);
  dialog.ShowModal();
  return false;
}

bool QBXFrame::SaveScript() {
  if (script_->ScriptFile().empty()) {
    // A new script has nowhere to go yet: ask for a file as Save As does.
    return SaveScriptAs();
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
  SaveRecentScripts();
}

void QBXFrame::SaveRecentScripts() {
  if (wxConfigBase* config = wxConfigBase::Get()) {
    config->SetPath(kRecentScriptsPath);
    fileHistory_.Save(*config);
    config->SetPath("/");
    config->Flush();
  }
}

// Only a file that reads as a script is opened: anything else would show
// as an empty script, and Save would then write a script over it.
std::optional<std::string> QBXFrame::ReadScriptFile(const wxString& path) {
  const scripting::FileContent content =
      scripting::ReadRegularFile(path.utf8_string(), ConversionScript::kMaximumScriptSize);
  wxString problem;
  switch (content.check) {
    case scripting::FileCheck::kRegular:
      if (!content.longer && ConversionScript::IsScript(content.bytes)) return content.bytes;
      problem = "'" + path + "' is not a Qbxdesk script";
      break;
    case scripting::FileCheck::kMissing: {
      wxMessageDialog missing(this, "Error! " + path + " Does Not Exist!", "File Error Warning",
                              wxOK | wxICON_ERROR);
      missing.ShowModal();
      return std::nullopt;
    }
    case scripting::FileCheck::kNotRegular:
      problem = "'" + path + "' is not a regular file";
      break;
    case scripting::FileCheck::kUnreadable:
      problem = "'" + path + "' cannot be read: " + wxString::FromUTF8(std::strerror(content.error));
      break;
  }
  wxMessageDialog refused(this, problem, kOpenCaption, wxOK | wxICON_EXCLAMATION);
  refused.ShowModal();
  return std::nullopt;
}

bool QBXFrame::OpenScriptFile(const wxString& path) {
  const std::optional<std::string> content = ReadScriptFile(path);
  if (!content) return false;
  script_ = std::make_unique<ConversionScript>(path.utf8_string(), *content);
  RefreshFromScript();
  RememberScript();
  return true;
}

void QBXFrame::OnNew(wxCommandEvent& /*event*/) {
  if (!ConfirmDiscard(Leaving::kForNew)) return;
  script_ = std::make_unique<ConversionScript>();
  RefreshFromScript();
}

void QBXFrame::OnOpen(wxCommandEvent& /*event*/) {
  if (!ConfirmDiscard(Leaving::kForOpen)) return;
  const wxString path =
      ChooseOpenFile(kOpenMessage, kQbsWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (path.empty()) return;
  OpenScriptFile(path);
}

void QBXFrame::OnOpenProgram(wxCommandEvent& /*event*/) {
  const wxString path =
      ChooseOpenFile(kOpenProgramMessage, kQbxWildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (!path.empty()) OpenProgram(path);
}

bool QBXFrame::OpenProgram(const wxString& path) {
  if (programPage_ == nullptr) return false;
  // The script's configuration is the controller the program is for, as far
  // as the window knows.
  if (!programPage_->OpenProgram(path.utf8_string(),
                                 programview::tckOfConfiguration(script_->ConfigFile()))) {
    return false;
  }
  notebook_->ChangeSelection(kProgramPage);
  // The listing takes the keys: the arrows walk through the rows at once.
  programPage_->GetList()->SetFocus();
  return true;
}

void QBXFrame::OnRecentScript(wxCommandEvent& event) {
  const std::size_t index = static_cast<std::size_t>(event.GetId() - fileHistory_.GetBaseId());
  if (index >= fileHistory_.GetCount()) return;
  const wxString path = fileHistory_.GetHistoryFile(index);
  // A script that has gone away, or is no script any more, leaves the list
  // (the box has said why); it is looked at before the unsaved-script
  // question, which would be asked for nothing.
  if (!ReadScriptFile(path)) {
    fileHistory_.RemoveFileFromHistory(index);
    SaveRecentScripts();
    return;
  }
  if (!ConfirmDiscard(Leaving::kForScript)) return;
  OpenScriptFile(path);
}

void QBXFrame::OnSave(wxCommandEvent& /*event*/) { SaveScript(); }

void QBXFrame::OnSaveAs(wxCommandEvent& /*event*/) { SaveScriptAs(); }

bool QBXFrame::SaveScriptAs() {
  wxFileName chosen;
  if (ChooseSaveFile(chosen) != wxID_OK) return false;
  const bool saved = SaveScriptTo(chosen.GetFullPath().utf8_string());
  UpdateTitle();
  // The title names the file chosen; a script that did not get there stays
  // marked as edited.
  if (!saved) MarkTitle(true);
  return saved;
}

void QBXFrame::OnExit(wxCommandEvent& /*event*/) {
  if (!ConfirmDiscard(Leaving::kForExit)) return;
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
  if (!closeAsked_ && event.CanVeto() && output_ != nullptr &&
      !ConfirmDiscard(Leaving::kForClose)) {
    event.Veto();
    return;
  }
  StopRun();
  for (wxWindow* control : controls_) control->Destroy();
  controls_.clear();
  if (cancelButton_ != nullptr) cancelButton_->Destroy();
  configBox_ = svfBox_ = qbxBox_ = nullptr;
  optionsPanel_ = nullptr;
  optionsHeader_ = nullptr;
  runButton_ = cancelButton_ = nullptr;
  notebook_ = nullptr;
  output_ = nullptr;
  programPage_ = nullptr;
  event.Skip();
}

void QBXFrame::OnCharHook(wxKeyEvent& event) {
  // Escape closes an open menu or dialog first (a dialog keeps its keys to
  // itself; a menu bar's menu may let them through to the window). In the
  // window itself it stops a run, and otherwise goes on to the control.
  if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && IsRunning() &&
      openMenus_ == 0) {
    wxCommandEvent cancel(wxEVT_BUTTON, cancelButton_->GetId());
    OnCancelRun(cancel);
    return;
  }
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
  UpdateOptionsHeader();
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
    } else if (extension == "svf" || extension == "xsvf") {
      svfBox_->SetPath(file);
    } else if (extension == "qbx") {
      if (!OpenProgram(file)) continue;
    } else {
      if (extension == "qbs" && script.empty()) script = file;
      continue;
    }
    taken = true;
  }
  // A dropped script is taken only when it reads as one; it is looked at
  // before the unsaved-script question.
  if (script.empty() || !ReadScriptFile(script)) return taken;
  if (ConfirmDiscard(Leaving::kForScript)) OpenScriptFile(script);
  return true;
}

}  // namespace workbench::shell
