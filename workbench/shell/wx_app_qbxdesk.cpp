/*
 * Builds the workbench's application object: static helpers answer --help before the toolkit runs,
 * and OnInit, once the toolkit is up, points settings at the user's config folder and hands the
 * arguments to StartUp. StartUp creates the main window first, so that every message box has a
 * parent. It then lets CheckArguments validate and store the arguments, copies them into the
 * window's script through UseArguments, shows the window, and only then opens the help book. The
 * stored names and options are shared state that CheckArguments resets and UseArguments reads, so
 * the two must run in that order.
 */
#include "workbench/shell/wx_app_qbxdesk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "qbx_version.h"
#include "workbench/scripting/conversion_options.h"
#include "workbench/scripting/data_files.h"

namespace workbench::shell {
namespace {

constexpr const char* kDevelopers = "The qbx-tools developers";

// The package's licence, under its name.
constexpr const char* kLicence =
    "MIT License (Expat)\n"
    "\n"
    "Copyright (c) 2026 The qbx-tools developers\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a copy\n"
    "of this software and associated documentation files (the \"Software\"), to deal\n"
    "in the Software without restriction, including without limitation the rights\n"
    "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included in all\n"
    "copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
    "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
    "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
    "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
    "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
    "SOFTWARE.\n";

}  // namespace

// Built once, on the first call, and reused by every later call; matching is exact and
// case-sensitive, so "-qw" is not accepted.
const std::vector<wxString>& wxApp_Qbxdesk::ValidOptions() {
  static const std::vector<wxString> options = [] {
    // The five fixed options come first; the -I and -F forms follow, with all -I forms before any
    // -F form.
    std::vector<wxString> list{"-QW", "-QE", "-EL", "-EB", "-L"};
    for (const char* prefix : {"-I", "-F"}) {
      // Each state name gives one option per prefix; a state named "SDR" adds "-ISDR" and "-FSDR".
      for (const workbench::scripting::StateName& state : workbench::scripting::kStateNames) {
        // The name is taken by pointer and length, so it needs no terminating null.
        list.push_back(prefix + wxString(state.name.data(), state.name.size()));
      }
    }
    return list;
  }();
  return options;
}

std::string wxApp_Qbxdesk::UsageText() {
  std::string states;
  // Each name is preceded by one space, so states "A" and "B" yield the line "  state: A B".
  for (const workbench::scripting::StateName& state : workbench::scripting::kStateNames) {
    states += ' ';
    states += state.name;
  }
  return "Usage: Qbxdesk [config file [svf file [qbx file [option...]]]]\n"
         "Opens the workbench window; the files and options given fill its first script.\n"
         "Options (upper case): -QW -QE -EL -EB -L -I<state> -F<state>\n"
         "  state:" + states + "\n"
         "  -h, --help   print this text and exit\n";
}

bool wxApp_Qbxdesk::AsksForUsage(int argc, const char* const* argv) {
  // Every argument is searched, not only the first, so "Qbxdesk a.cfg -h" also prints the usage;
  // "-H" or "-help" do not match.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

int wxApp_Qbxdesk::PrintUsage() {
  const std::string text = UsageText();
  // fwrite reports a short write by returning fewer items than the text's length.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fflush is the left operand, so it runs even after a short write; success needs both the flush
  // and the full write.
  if (std::fflush(stdout) == 0 && written) return 0;
  // errno comes from whichever call failed last.
  std::fprintf(stderr, "Qbxdesk: the usage text could not be written: %s\n", std::strerror(errno));
  return 1;
}

bool wxApp_Qbxdesk::OnInit() {
  // The base class's command-line parser is not used: the workbench's own
  // options ("-QW", ...) are not options it knows.
  std::vector<wxString> arguments;
  // Argument 0 is the program name, so arguments[0] is the configuration file.
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  // Runs before StartUp, so the configuration object is in place before the window is created.
  UseSettingsFolder();
  if (const std::optional<int> status = StartUp(arguments)) {
    // The window is up but not asked to close: the answer given ends the program.
    std::_Exit(*status);
  }
  return true;
}

void wxApp_Qbxdesk::UseSettingsFolder() {
  // wxTheApp is used because this method is static and has no this.
  wxTheApp->SetAppName("Qbxdesk");
  // The XDG rule: $XDG_CONFIG_HOME when it names an absolute folder, else ~/.config.
  wxString base;
  // A relative XDG_CONFIG_HOME is treated like an unset one; with HOME=/home/u the file becomes
  // /home/u/.config/Qbxdesk/Qbxdesk.conf.
  if (!wxGetEnv("XDG_CONFIG_HOME", &base) || !wxIsAbsolutePath(base)) {
    base = wxGetHomeDir() + "/.config";
  }
  const wxFileName file(base + "/Qbxdesk", "Qbxdesk.conf");
  // The settings file is written whole into a temporary file beside it, so
  // its folder must be there before the first write.
  wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
  // Set returns the configuration object it replaces, which is deleted here; the new one now
  // belongs to the toolkit.
  delete wxConfigBase::Set(new wxFileConfig("Qbxdesk", wxEmptyString, file.GetFullPath(),
                                            wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
}

int wxApp_Qbxdesk::OnExit() {
  // Set returns the provider installed by InitHelp, which is deleted here; leaving nullptr in its
  // place lets a later InitHelp install a new one.
  delete wxHelpProvider::Set(nullptr);
  return 0;
}

std::optional<int> wxApp_Qbxdesk::StartUp(const std::vector<wxString>& arguments) {
  // The window exists before the checks, so their message boxes have a parent, but it is not shown
  // when a check ends start-up.
  mainWindow_ = new QBXFrame(wxString(QBXFrame::kTitlePrefix) + "Untitled");
  if (std::optional<int> status = CheckArguments(arguments)) return status;
  UseArguments();
  mainWindow_->Show();
  SetTopWindow(mainWindow_);
  // Help is set up after Show, so a failure warning appears over a visible window; a nonzero
  // result is the kind of failure.
  if (const int kind = InitHelp()) ShowHelpError(kind, kHelpPath);
  return std::nullopt;
}

std::optional<int> wxApp_Qbxdesk::CheckArguments(const std::vector<wxString>& arguments) {
  // Resetting every field first keeps a second call from inheriting names or options from the
  // first.
  configFile_.clear();
  svfFile_.clear();
  qbxFile_.clear();
  options_.clear();
  if (arguments.size() > 0) {
    // The configuration file is checked first, and a missing one ends the checks before the SVF
    // file is looked at.
    if (!wxFileExists(arguments[0])) {
      ShowFileError(kFileMissing, arguments[0]);
      return 2;
    }
    // Stored before the SVF check, so after a missing SVF file the configuration name is still
    // available.
    configFile_ = arguments[0];
  }
  if (arguments.size() > 1) {
    if (!wxFileExists(arguments[1])) {
      ShowFileError(kFileMissing, arguments[1]);
      return 2;
    }
    svfFile_ = arguments[1];
  }
  if (arguments.size() > 2) {
    if (!wxFileExists(arguments[2])) {
      // An output file that does not exist yet is accepted without a question.
      qbxFile_ = arguments[2];
    } else {
      const int answer = ShowFileError(kOutputExists, arguments[2]);
      // Yes keeps the name and No ends the program; any other answer leaves qbxFile_ empty and
      // start-up goes on.
      if (answer == wxID_YES) {
        qbxFile_ = arguments[2];
      } else if (answer == wxID_NO) {
        return 1;
      }
    }
  }
  const std::vector<wxString>& valid = ValidOptions();
  // Options start at the fourth argument; each unknown one gets its own box and is skipped, and
  // none of them ends the program.
  for (std::size_t i = 3; i < arguments.size(); ++i) {
    if (std::find(valid.begin(), valid.end(), arguments[i]) != valid.end()) {
      options_.push_back(arguments[i]);
    } else {
      ShowOptionError(kUnknownOption, arguments[i]);
    }
  }
  return std::nullopt;
}

void wxApp_Qbxdesk::UseArguments() {
  scripting::ConversionScript& script = mainWindow_->GetScript();
  // Only fields given on the command line overwrite the script, so an empty run keeps the script
  // the window started with.
  if (!configFile_.empty()) script.SetConfigFile(configFile_.utf8_string());
  if (!svfFile_.empty()) script.SetSvfFile(svfFile_.utf8_string());
  if (!qbxFile_.empty()) script.SetQbxFile(qbxFile_.utf8_string());
  if (!options_.empty()) {
    wxString text;
    // Each option is followed by one space, so {"-QE", "-FSDR"} becomes "-QE -FSDR ".
    for (const wxString& option : options_) text += option + " ";
    script.SetOptionsText(text.utf8_string(), 0);
  }
  // The window is refreshed only when the script was changed.
  if (!configFile_.empty() || !svfFile_.empty() || !qbxFile_.empty() || !options_.empty()) {
    mainWindow_->RefreshFromScript();
  }
}

int wxApp_Qbxdesk::InitHelp() {
  // The previous provider, normally none, stays where it is.
  auto* provider = new wxHelpControllerHelpProvider;
  wxHelpProvider::Set(provider);
  // The provider and the frame share one controller, so context help and the Help menu use the
  // same book.
  provider->SetHelpController(&mainWindow_->GetHelpController());
  const std::string book = scripting::DataFile(kHelpPath);
  // Returns 0 when the book opens, else kHelpFailed, which StartUp turns into the warning box.
  return mainWindow_->GetHelpController().Initialize(wxString::FromUTF8(book)) ? 0 : kHelpFailed;
}

int wxApp_Qbxdesk::ShowFileError(int kind, const wxString& name) {
  wxString message;
  long style = wxOK | wxICON_ERROR;
  // An existing output is a yes/no question; every other kind is a plain error with only OK.
  if (kind == kOutputExists) {
    message = "Warning! " + name + " Exists!\nReplace?";
    style = wxYES_NO | wxICON_EXCLAMATION;
  } else {
    message = "Error! " + name + " Does Not Exist!";
  }
  wxMessageDialog box(mainWindow_, message, "File Error Warning", style);
  // The answer is the button's id, such as wxID_YES, wxID_NO or wxID_OK.
  return box.ShowModal();
}

// The kind is not used: every option problem gets the same box.
int wxApp_Qbxdesk::ShowOptionError(int /*kind*/, const wxString& option) {
  wxMessageDialog box(mainWindow_, "Warning! Unrecognized Option \n" + option + "\nOption Ignored!",
                      "Option Error Warning", wxOK | wxICON_EXCLAMATION);
  return box.ShowModal();
}

// Neither argument is used: the warning does not name the book.
int wxApp_Qbxdesk::ShowHelpError(int /*kind*/, const wxString& /*path*/) {
  wxMessageDialog box(mainWindow_,
                      "Warning! Failed to initialize \nHelp System! \nHelp will not be available!",
                      "Help System Warning", wxOK | wxICON_EXCLAMATION);
  return box.ShowModal();
}

wxAboutDialogInfo wxApp_Qbxdesk::AboutInfo() {
  wxAboutDialogInfo info;
  info.SetName("Qbxdesk");
  info.SetVersion(QBX_WORKBENCH_VERSION);
  info.SetDescription("Graphical User Interface for qbxconv");
  info.SetCopyright(wxString::FromUTF8("\xC2\xA9 2026 ") + kDevelopers);
  info.SetLicence(kLicence);
  info.AddDeveloper(kDevelopers);
  return info;
}

void wxApp_Qbxdesk::ShowAbout(wxWindow* parent) { wxAboutBox(AboutInfo(), parent); }

}  // namespace workbench::shell
