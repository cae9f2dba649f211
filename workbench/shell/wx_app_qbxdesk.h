#pragma once

// wxApp_Qbxdesk: the workbench application. It creates the main window, checks
// the optional command line (configuration file, SVF file, QBX file, options),
// connects the window to the help book and shows the about box on request.
//
// Command line: Qbxdesk [config file [svf file [qbx file [option...]]]]
// A missing input file ends the program with status 2; refusing to replace an
// existing output file ends it with status 1. "--help" or "-h" prints the
// usage text before the toolkit starts, so it needs no display.

#include <optional>
#include <string>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/cshelp.h>
#include <wx/weakref.h>

#include "workbench/shell/qbx_frame.h"

namespace workbench::shell {

/// wxApp_Qbxdesk is the application object of Qbxdesk.
class wxApp_Qbxdesk : public wxApp {
 public:
  /// Kinds of start-up message box.
  enum ErrorKind : int { kOutputExists = 1, kFileMissing = 2, kUnknownOption = 3, kHelpFailed = 5 };
  /// Help book, relative to the folder the workbench starts in (or to an installation's data folder).
  static constexpr const char* kHelpPath = "./Qbxdesk_Help/Qbxdesk_Help.hhp";
  /// The option tokens the command line accepts, compared exactly.
  static const std::vector<wxString>& ValidOptions();

  /// UsageText is what --help prints: the usage line and the options.
  static std::string UsageText();
  /// AsksForUsage is true when an argument after the program name is "--help" or "-h".
  static bool AsksForUsage(int argc, const char* const* argv);
  /// PrintUsage writes UsageText() to standard output; the exit status: 0,
  /// or 1 (with a word on standard error) when it could not be written.
  static int PrintUsage();

  /// OnInit starts the workbench; the process ends inside it when a command-line check says so.
  bool OnInit() override;
  /// OnExit removes the help provider.
  int OnExit() override;

  /// StartUp creates and shows the main window, checks arguments (the command line
  /// without the program name) and sets up help; returns an exit status when the
  /// process must end at once.
  std::optional<int> StartUp(const std::vector<wxString>& arguments);
  /// CheckArguments checks and stores the command-line arguments; returns an exit status to end with.
  std::optional<int> CheckArguments(const std::vector<wxString>& arguments);
  /// InitHelp installs the help provider and opens the help book; 0, or kHelpFailed.
  int InitHelp();

  /// UseSettingsFolder keeps the workbench's settings (the recent scripts) in
  /// the user's config folder ($XDG_CONFIG_HOME/Qbxdesk, by default ~/.config/Qbxdesk).
  static void UseSettingsFolder();

  /// ShowFileError asks about or reports file name; returns the box's answer.
  int ShowFileError(int kind, const wxString& name);
  /// ShowOptionError reports an unknown option; returns the box's answer.
  int ShowOptionError(int kind, const wxString& option);
  /// ShowHelpError reports that help is not available; returns the box's answer.
  int ShowHelpError(int kind, const wxString& path);

  /// AboutInfo returns the contents of the about box.
  static wxAboutDialogInfo AboutInfo();
  /// ShowAbout shows the about box over parent.
  static void ShowAbout(wxWindow* parent);

  /// GetMainWindow returns the main window, or nullptr before StartUp.
  QBXFrame* GetMainWindow() const { return mainWindow_.get(); }
  /// The SVF file accepted from the command line, or empty.
  const wxString& GetSvfFile() const { return svfFile_; }
  /// The QBX file accepted from the command line, or empty.
  const wxString& GetQbxFile() const { return qbxFile_; }
  /// The configuration file accepted from the command line, or empty.
  const wxString& GetConfigFile() const { return configFile_; }
  /// The option tokens accepted from the command line, in the order given.
  const std::vector<wxString>& GetOptions() const { return options_; }

 private:
  // Fills the first script with the names and options given on the command line.
  void UseArguments();

  // Cleared by the toolkit when the window is destroyed.
  wxWeakRef<QBXFrame> mainWindow_;
  wxString svfFile_;
  wxString qbxFile_;
  wxString configFile_;
  std::vector<wxString> options_;
};

}  // namespace workbench::shell

wxDECLARE_APP(workbench::shell::wxApp_Qbxdesk);
