#pragma once

// QBXFrame: the workbench's only window. It owns the current conversion
// script, shows it in three file boxes and the options panel, runs it with
// Run Script into a read-only output area, and offers the File menu (new,
// open, save, save as, exit of QBS scripts, recent scripts), the Run menu
// (run, cancel) and the Help menu. The title names the script file and
// carries "*" after an unsaved edit; the status bar tells how the last run
// ended.
//
// From the top: the three file boxes across the whole width; a row with the
// options' fold header on the left and Run Script with Cancel on the right;
// the options panel, which folds away; and a notebook whose first page is the
// output area and whose second shows the program. Width goes to the file
// names, height to the notebook. On a screen too low for the options beside a
// readable output they start folded, their header naming the options in force.
//
// The converter runs beside the window: its output streams into the output
// area while the window stays usable, Cancel ends it, and a second run cannot
// start before the first has ended.
//
// Example:
//   auto* frame = new QBXFrame("Qbxdesk V1.0 - Untitled");   // shows the demo script
//   wxCommandEvent run(wxEVT_BUTTON, frame->GetRunButton()->GetId());
//   frame->OnRunScript(run);            // returns at once; frame->IsRunning()
//
// Errors in this layer: failures reach the user, never a caller. A file that
// cannot be read or written, or a converter that cannot be started, is named
// in a message box or in the output area; a pipe to the converter that fails
// ends the program with status 1 after a box (ConverterRun::FailStep). The
// converter's own failures are its text and its exit status.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/collheaderctrl.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/gbsizer.h>
#include <wx/html/helpctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include "qbx_version.h"
#include "workbench/scripting/conversion_script.h"
#include "workbench/shell/converter_run.h"
#include "workbench/controls/file_select_box.h"
#include "workbench/controls/options_panel.h"
#include "workbench/controls/text_ctrl_with_sizer_position.h"
#include "workbench/controls/top_level_button.h"
#include "workbench/programview/program_page.h"

namespace workbench::shell {

using workbench::controls::TextCtrlWithSizerPosition;
using workbench::controls::TopLevelButton;

/// HelpBookController opens the help book's window large enough to read: the
/// contents tree wide and unfolded, so that every page title shows.
class HelpBookController : public wxHtmlHelpController {
 public:
  /// Size of the help window when it opens, and width of its contents tree.
  static inline const wxSize kFrameSize{980, 680};
  static constexpr int kContentsWidth = 350;

 protected:
  wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override;
};

/// QBXFrame is the main window: script editing, File and Help menus, Run Script.
class QBXFrame : public wxFrame {
 public:
  /// Start of every title; the script's file name (or "Untitled") follows.
  static constexpr const char* kTitlePrefix = "Qbxdesk V" QBX_WORKBENCH_VERSION " - ";
  /// Choices of the QBS file dialogs.
  static constexpr const char* kQbsWildcard =
      "qbs files (*.qbs)|*.qbs|txt files (*.txt, *.asc, *.rtf)|*.txt;*.asc;*.rtf|All Files|*";
  /// The smallest the output area may be made, so that the window fits an 800 by 600 screen.
  static inline const wxSize kOutputMinSize{320, 80};
  /// The same with the options open: they take the room of all but a line.
  static inline const wxSize kOutputMinSizeWithOptions{320, 48};
  /// Where the recent scripts are kept in the user's settings.
  static constexpr const char* kRecentScriptsPath = "/RecentScripts";
  /// Ids of the Run menu's items (none of the toolkit's stock ids, which
  /// bring labels and help texts of their own).
  static constexpr int kRunScriptId = wxID_HIGHEST + 1;
  static constexpr int kCancelRunId = wxID_HIGHEST + 2;
  /// Id of File > Open Program...
  static constexpr int kOpenProgramId = wxID_HIGHEST + 3;
  /// Message and choices of the Open Program dialog.
  static constexpr const char* kOpenProgramMessage = "Open QBX Program";
  static constexpr const char* kQbxWildcard = "qbx files (*.qbx)|*.qbx|All Files|*";
  /// Notebook pages, in order: the converter's output, then the program.
  enum Page : int { kOutputPage = 0, kProgramPage = 1 };

  /// How a line of the output area is shown.
  enum class LineKind { kPlain, kError, kWarning, kFailed, kSucceeded };

  /// Builds, lays out and shows the window with the demo script.
  explicit QBXFrame(const wxString& title);
  ~QBXFrame() override;

  /// OnNew replaces the script with the demo script, after the unsaved-script question.
  void OnNew(wxCommandEvent& event);
  /// OnOpen reads a chosen QBS file, after the unsaved-script question; a file
  /// that is no script is refused with a box.
  void OnOpen(wxCommandEvent& event);
  /// OnOpenProgram shows a chosen QBX program on the program page.
  void OnOpenProgram(wxCommandEvent& event);
  /// OpenProgram shows the program at path on the program page, with its run
  /// time at the TCK of the script's configuration; a program that cannot be
  /// read is refused with a box and the page keeps what it showed.
  bool OpenProgram(const wxString& path);
  /// OnRecentScript reads a script of the recent-scripts list, after the unsaved-script question.
  void OnRecentScript(wxCommandEvent& event);
  /// OnSave writes the script to its file (asking for one when it has none).
  void OnSave(wxCommandEvent& event);
  /// OnSaveAs writes the script to a chosen file, which becomes its file.
  void OnSaveAs(wxCommandEvent& event);
  /// OnExit closes the window, after the unsaved-script question.
  void OnExit(wxCommandEvent& event);
  /// OnHelpContents shows the help book's contents.
  void OnHelpContents(wxCommandEvent& event);
  /// OnAbout shows the about box.
  void OnAbout(wxCommandEvent& event);
  /// OnRunScript checks the three files, then starts the converter; its output follows as it comes.
  void OnRunScript(wxCommandEvent& event);
  /// OnCancelRun ends a running converter.
  void OnCancelRun(wxCommandEvent& event);
  /// OnCharHook cancels a run on Escape; any other key, and Escape with no run
  /// under way, goes on to the control that has the focus.
  void OnCharHook(wxKeyEvent& event);
  /// OnCloseWindow asks the unsaved-script question (unless Exit just did) when
  /// an edit would be lost, ends a running converter and lets the frame close.
  void OnCloseWindow(wxCloseEvent& event);
  /// OnConfigFileChanged takes the configuration box's name into the script and marks the title.
  void OnConfigFileChanged(wxCommandEvent& event);
  /// OnSvfFileChanged takes the SVF box's name into the script and marks the title.
  void OnSvfFileChanged(wxCommandEvent& event);
  /// OnQbxFileChanged takes the QBX box's name into the script and marks the title.
  void OnQbxFileChanged(wxCommandEvent& event);
  /// OnOptionsChanged takes the options panel's values into the script and marks the title.
  void OnOptionsChanged(wxCommandEvent& event);
  /// OnOptionsFolded shows or hides the options as their header was clicked.
  void OnOptionsFolded(wxCommandEvent& event);
  /// OpenOptions shows (or folds away) the options panel and lays the window
  /// out again; a window too low for the open options grows.
  void OpenOptions(bool open);

  /// Why the current script is about to be dropped; each way has its question
  /// and its way of saving on Yes.
  enum class Leaving {
    kForNew,     // File > New
    kForOpen,    // File > Open
    kForScript,  // a recent script or a dropped one takes its place
    kForExit,    // File > Exit
    kForClose,   // the close box or the window menu
  };

  /// AskToSave returns wxID_NO without asking when the script equals its file, else the answer.
  int AskToSave(const wxString& question, const wxString& caption);
  /// ConfirmDiscard asks whether to save the script before it is dropped, and
  /// saves it on Yes; true when the caller may go on and drop it.
  bool ConfirmDiscard(Leaving why);
  /// IsUntouchedNewScript is true for an untitled script nobody has edited since New.
  bool IsUntouchedNewScript() const;
  /// ChooseSaveFile asks for a QBS file to save to (".qbs" is added to a name
  /// without extension); on cancel chosen is the script's own file.
  int ChooseSaveFile(wxFileName& chosen);
  /// ChooseOpenFile returns the chosen path, or an empty string.
  wxString ChooseOpenFile(const wxString& message, const wxString& wildcard, long style);
  /// UpdateTitle names the script file (or "Untitled") in the title, without "*".
  void UpdateTitle();
  /// MarkTitle adds or removes the "*" after the script file's name (or "Untitled").
  void MarkTitle(bool modified);
  /// RefreshFromScript shows the script in the boxes and the panel and updates the title.
  void RefreshFromScript();
  /// DropFiles puts dropped .cfg and .svf (or .xsvf) files into their boxes,
  /// shows a dropped .qbx program on the program page and opens a dropped .qbs
  /// script; false when no file was taken (a .qbs file that is no script, or a
  /// .qbx file that is no program, is refused with a box).
  bool DropFiles(const wxArrayString& files);

  /// IsRunning is true while a converter started by Run Script has not ended.
  bool IsRunning() const { return run_ != nullptr && run_->IsRunning(); }
  /// GetRun returns the last run (running or ended), or nullptr.
  const shell::ConverterRun* GetRun() const { return run_.get(); }

  /// GetScript returns the current script; never null.
  scripting::ConversionScript& GetScript() { return *script_; }
  /// The controls, null once the window has closed.
  controls::FileSelectBox* GetConfigBox() const { return configBox_; }
  /// The SVF input box.
  controls::FileSelectBox* GetSvfBox() const { return svfBox_; }
  /// The QBX output box.
  controls::FileSelectBox* GetQbxBox() const { return qbxBox_; }
  /// The options panel.
  controls::OptionsPanel* GetOptionsPanel() const { return optionsPanel_; }
  /// The header that folds the options panel away and opens it again.
  wxCollapsibleHeaderCtrl* GetOptionsHeader() const { return optionsHeader_; }
  /// The notebook of the output and program pages.
  wxNotebook* GetNotebook() const { return notebook_; }
  /// The program page.
  programview::ProgramPage* GetProgramPage() const { return programPage_; }
  /// The read-only output area.
  TextCtrlWithSizerPosition* GetOutput() const { return output_; }
  /// The Run Script button.
  TopLevelButton* GetRunButton() const { return runButton_; }
  /// The Cancel button beside Run Script, enabled while a run is under way.
  TopLevelButton* GetCancelButton() const { return cancelButton_; }
  /// The panel that is the parent of every control.
  wxPanel* GetPanel() const { return panel_; }
  /// The File menu.
  wxMenu* GetFileMenu() const { return fileMenu_; }
  /// The Run menu.
  wxMenu* GetRunMenu() const { return runMenu_; }
  /// The Help menu.
  wxMenu* GetHelpMenu() const { return helpMenu_; }
  /// The recent-scripts list shown at the end of the File menu.
  wxFileHistory& GetFileHistory() { return fileHistory_; }
  /// GetHelpController returns the controller behind Help > Contents.
  wxHtmlHelpController& GetHelpController() { return helpController_; }
  /// SetConverterPath chooses the converter Run Script starts (by default the qbxconv beside the workbench).
  void SetConverterPath(std::string path) { converterPath_ = std::move(path); }

  /// KindOfLine tells how a line of converter output is shown; previous is the
  /// kind of the line before it (an indented line continues an error or warning report).
  static LineKind KindOfLine(std::string_view line, LineKind previous);
  /// FirstReportedPosition returns where in the input file the first error
  /// the converter reported in text lies ("... at line N" for SVF, "... at
  /// byte B (instruction N)" for XSVF, as "line N" or "byte B (instruction
  /// N)"), else the first warning, else an exception report that names
  /// svfFile; nothing when no place was named.
  static std::optional<std::string> FirstReportedPosition(std::string_view text, std::string_view svfFile);
  /// ReportedPosition returns `text` when it is a place in an input file
  /// ("line 5" with a line above 0, "byte 40 (instruction 7)"), else nothing.
  static std::optional<std::string> ReportedPosition(std::string_view text);

 private:
  // The steps of construction, in order.
  void CreateControls();
  void CreateNotebook();
  void LayOutControls();
  void CreateMenus();
  void SizeToScreen();
  void BindHandlers();
  void LoadRecentScripts();

  // Saves to the script's own file (asking for one when it has none);
  // false when nothing was saved.
  bool SaveScript();
  // Asks for a file, as Save As does, and saves there; false when nothing
  // was saved.
  bool SaveScriptAs();
  bool SaveScriptTo(const std::string& path);
  // The content of the file at path when it reads as a script; otherwise a
  // box says why and the answer is empty.
  std::optional<std::string> ReadScriptFile(const wxString& path);
  // Opens the script at path in place of the current one; false, after a
  // box that says why, when the file is no script.
  bool OpenScriptFile(const wxString& path);
  void RememberScript();
  void SaveRecentScripts();
  bool CheckInput(const controls::FileSelectBox& box, const char* missing);
  void ShowNotRegular(const controls::FileSelectBox& box);
  bool ConfirmOutput();
  void ShowOutput(const std::string& text);
  void AppendOutput(const std::string& piece, bool final);
  void AppendLines(LineKind kind, const std::string& bytes);
  void FinishRun(const RunOutcome& outcome);
  void ShowRunProgram();
  void StopRun();
  // Enables what may be used while a run is under way (Cancel) or not (Run Script).
  void ShowRunning(bool running);
  // The options' header names the option tokens in force.
  wxString OptionsHeaderText() const;
  void UpdateOptionsHeader();

  std::vector<wxWindow*> controls_;
  wxPanel* panel_ = nullptr;
  wxGridBagSizer* grid_ = nullptr;
  controls::FileSelectBox* configBox_ = nullptr;
  controls::FileSelectBox* svfBox_ = nullptr;
  controls::FileSelectBox* qbxBox_ = nullptr;
  controls::OptionsPanel* optionsPanel_ = nullptr;
  wxCollapsibleHeaderCtrl* optionsHeader_ = nullptr;
  wxNotebook* notebook_ = nullptr;
  TextCtrlWithSizerPosition* output_ = nullptr;
  programview::ProgramPage* programPage_ = nullptr;
  wxMenu* fileMenu_ = nullptr;
  wxMenu* runMenu_ = nullptr;
  wxMenu* helpMenu_ = nullptr;
  std::vector<wxMenu*> menus_;
  std::vector<wxString> menuTitles_;
  wxMenuBar* menuBar_ = nullptr;
  std::unique_ptr<scripting::ConversionScript> script_;
  TopLevelButton* runButton_ = nullptr;
  TopLevelButton* cancelButton_ = nullptr;
  HelpBookController helpController_;
  wxFileHistory fileHistory_;
  std::string converterPath_;
  std::unique_ptr<shell::ConverterRun> run_;
  std::string runSvfFile_;                 // the SVF file of the last run, whatever the script became
  std::string runQbxFile_;                 // its program file
  std::string runConfigFile_;              // and its configuration
  std::string pendingLine_;               // output bytes after the last line end
  LineKind lastLineKind_ = LineKind::kPlain;
  bool closeAsked_ = false;                // Exit asked already; the close box must not ask again
  int openMenus_ = 0;                      // menus of the menu bar shown now
};

}  // namespace workbench::shell
