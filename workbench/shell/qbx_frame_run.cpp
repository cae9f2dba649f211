// QBXFrame's output area and Run Script: the converter's text as it arrives,
// coloured by kind, the run's end, and the checks before a run starts.

#include "workbench/shell/qbx_frame.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "converter/console/input_position.h"
#include "converter/console/report_texts.h"
#include "workbench/programview/program_summary.h"
#include "workbench/shell/converter_run.h"

namespace workbench::shell {
namespace {

// The converter's own words for its reports, read as it prints them.
namespace report_texts = converter::console::report_texts;

constexpr const char* kNoConfig = "Config file does not exist!\nCannot perform conversion!";
constexpr const char* kNoSvf = "Input SVF file does not exist!\nCannot perform conversion!";
constexpr const char* kNoQbxDir = "Output QBX directory does not exist!\nCannot perform conversion!";
constexpr const char* kCannotConvert = "\nCannot perform conversion!";

wxString FromBytes(const std::string& bytes) {
  // The converter writes plain ASCII; file names may be UTF-8. Anything that
  // is not valid UTF-8 is shown byte by byte rather than dropped.
  wxString text = wxString::FromUTF8(bytes);
  if (text.empty() && !bytes.empty()) text = wxString::From8BitData(bytes.data(), bytes.size());
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

QBXFrame::LineKind QBXFrame::KindOfLine(std::string_view line, LineKind previous) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  for (const converter::console::ReportStart& start : report_texts::kReportStarts) {
    if (StartsWith(line, start.words)) {
      return start.kind == converter::console::ReportKind::kError ? LineKind::kError : LineKind::kWarning;
    }
  }
  if (line == report_texts::kProcessingFailed) return LineKind::kFailed;
  // The second line of a report is indented.
  if (!line.empty() && line.front() == report_texts::kDetailIndent &&
      (previous == LineKind::kError || previous == LineKind::kWarning)) {
    return previous;
  }
  return LineKind::kPlain;
}

std::optional<std::string> QBXFrame::ReportedPosition(std::string_view text) {
  // "line N" of SVF text (N from 1), or "byte B (instruction N)" of XSVF.
  const std::optional<converter::console::InputPosition> position = converter::console::InputPosition::parse(text);
  if (!position || (position->kind == converter::console::InputPosition::Kind::kLine && position->line == 0)) {
    return std::nullopt;
  }
  return std::string(text);
}

std::optional<std::string> QBXFrame::FirstReportedPosition(std::string_view text, std::string_view svfFile) {
  std::optional<std::string> warning;
  LineKind kind = LineKind::kPlain;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    kind = KindOfLine(line, kind);
    if (line.empty() || line.front() != report_texts::kDetailIndent || kind == LineKind::kPlain) continue;
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::optional<std::string> position;
    using report_texts::kAt;
    using report_texts::kProcessing;
    const std::string inFile = std::string(report_texts::kInFile) + std::string(svfFile);
    if (StartsWith(line, kProcessing)) {
      // An exception report names the file it was reading; only a place in
      // the input file is of use here.
      if (line.size() > inFile.size() && line.substr(line.size() - inFile.size()) == inFile) {
        position = ReportedPosition(line.substr(kProcessing.size(), line.size() - inFile.size() - kProcessing.size()));
      }
    } else if (const std::size_t at = line.rfind(kAt); at != std::string_view::npos) {
      position = ReportedPosition(line.substr(at + kAt.size()));
    }
    if (!position) continue;
    if (kind == LineKind::kError) return position;
    if (!warning) warning = position;
  }
  return warning;
}

void QBXFrame::ShowOutput(const std::string& text) {
  output_->ChangeValue(FromBytes(text));
  pendingLine_.clear();
}

void QBXFrame::AppendLines(LineKind kind, const std::string& bytes) {
  if (bytes.empty()) return;
  wxTextAttr style;
  switch (kind) {
    case LineKind::kPlain:
      break;
    case LineKind::kError:
      style.SetTextColour(wxColour(190, 0, 0));
      break;
    case LineKind::kWarning:
      style.SetTextColour(wxColour(160, 90, 0));
      break;
    case LineKind::kFailed:
      style.SetTextColour(wxColour(190, 0, 0));
      style.SetFontWeight(wxFONTWEIGHT_BOLD);
      break;
    case LineKind::kSucceeded:
      style.SetTextColour(wxColour(0, 120, 0));
      style.SetFontWeight(wxFONTWEIGHT_BOLD);
      break;
  }
  // Styles combine: the empty style after each piece keeps this one from
  // carrying over into the next.
  output_->SetDefaultStyle(style);
  output_->AppendText(FromBytes(bytes));
  output_->SetDefaultStyle(wxTextAttr());
}

// Shows the complete lines of what has arrived, each group of lines in its
// colour; the rest of a line waits for its line end unless this is the end.
void QBXFrame::AppendOutput(const std::string& piece, bool final) {
  if (output_ == nullptr) return;
  pendingLine_ += piece;
  std::string group;
  LineKind groupKind = LineKind::kPlain;
  std::size_t start = 0;
  while (start < pendingLine_.size()) {
    std::size_t end = pendingLine_.find('\n', start);
    if (end == std::string::npos) {
      if (!final) break;
      end = pendingLine_.size() - 1;
    }
    const std::string_view line(pendingLine_.data() + start, end + 1 - start);
    const LineKind kind = KindOfLine(line, lastLineKind_);
    if (kind != groupKind) {
      AppendLines(groupKind, group);
      group.clear();
      groupKind = kind;
    }
    group += line;
    lastLineKind_ = kind;
    start = end + 1;
  }
  AppendLines(groupKind, group);
  pendingLine_.erase(0, start);
  output_->ShowPosition(output_->GetLastPosition());
}

void QBXFrame::FinishRun(const RunOutcome& outcome) {
  AppendOutput(std::string(), true);
  const std::string& text = run_->GetText();
  const std::string status = outcome.StatusLine();
  const bool succeeded = outcome.kind == RunOutcome::kSucceeded;
  AppendLines(succeeded ? LineKind::kSucceeded : LineKind::kFailed,
              (text.empty() || text.back() == '\n' ? "" : "\n") + status + "\n");
  output_->ShowPosition(output_->GetLastPosition());

  wxString summary = status;
  if (outcome.kind == RunOutcome::kFailed) {
    if (const std::optional<std::string> position = FirstReportedPosition(text, runSvfFile_)) {
      summary << " - first report at " << *position;
    }
  }
  SetStatusText(summary);
  if (succeeded) ShowRunProgram();
  const bool hadFocus = FindFocus() == cancelButton_;
  ShowRunning(false);
  if (hadFocus) runButton_->SetFocus();
  wxEndBusyCursor();
}

// The program a run has just written goes to the program page without a box
// in the way of the run's text. One that cannot be shown (a converter that
// ended well but wrote no program) leaves the page as it was; File > Open
// Program tells why.
void QBXFrame::ShowRunProgram() {
  std::string problem;
  programPage_->OpenProgram(runQbxFile_, programview::tckOfConfiguration(runConfigFile_),
                            &problem);
}

void QBXFrame::ShowRunning(bool running) {
  runButton_->Enable(!running);
  cancelButton_->Enable(running);
  runMenu_->Enable(kRunScriptId, !running);
  runMenu_->Enable(kCancelRunId, running);
}

// Ends a run that is still going, waiting for the converter to be gone.
void QBXFrame::StopRun() {
  if (IsRunning()) wxEndBusyCursor();
  run_.reset();
}

void QBXFrame::OnCancelRun(wxCommandEvent& /*event*/) {
  if (!IsRunning()) return;
  SetStatusText("Cancelling the conversion...");
  run_->Cancel();
}

void QBXFrame::ShowNotRegular(const controls::FileSelectBox& box) {
  ShowOutput("'" + box.GetFullPath() + "' is not a regular file" + kCannotConvert);
}

// The checks look at each input without opening anything but a regular
// file, so that a FIFO or device named in a box cannot hold the window.
bool QBXFrame::CheckInput(const controls::FileSelectBox& box, const char* missing) {
  switch (box.CheckFile()) {
    case scripting::FileCheck::kRegular:
      return true;
    case scripting::FileCheck::kNotRegular:
      ShowNotRegular(box);
      return false;
    default:
      ShowOutput(missing);
      return false;
  }
}

// Asks before an existing output is replaced, and offers to create a missing
// output folder; false when the run must not start. The workbench itself
// never creates or empties the output file: only a finished run replaces it.
bool QBXFrame::ConfirmOutput() {
  if (qbxBox_->DirExists()) {
    // The converter writes a program file; a folder, FIFO or device is none.
    const scripting::FileCheck check = qbxBox_->CheckFile();
    if (check == scripting::FileCheck::kNotRegular) {
      ShowNotRegular(*qbxBox_);
      return false;
    }
    if (check != scripting::FileCheck::kRegular) return true;
    wxMessageDialog replace(panel_,
                            "Warning! File " + wxString::FromUTF8(qbxBox_->GetFullPath()) +
                                " exists!\nReplace?",
                            "File Exists Warning", wxOK | wxCANCEL);
    return replace.ShowModal() == wxID_OK;
  }
  const std::string dir = qbxBox_->GetDir();
  wxMessageDialog create(this,
                         "Warning! Directory\n" + wxString::FromUTF8(dir) +
                             "\ndoes not exist!  Create?",
                         "Directory does not exist!", wxYES_NO | wxICON_EXCLAMATION);
  if (create.ShowModal() != wxID_YES) {
    ShowOutput(kNoQbxDir);
    return false;
  }
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    ShowOutput("Output QBX directory " + dir + " could not be created: " + error.message() +
               "\nCannot perform conversion!");
    return false;
  }
  return true;
}

void QBXFrame::OnRunScript(wxCommandEvent& /*event*/) {
  // One run at a time: a click or a key that arrives during a run is ignored.
  if (output_ == nullptr || IsRunning()) return;
  if (!CheckInput(*configBox_, kNoConfig) || !CheckInput(*svfBox_, kNoSvf)) return;
  if (!ConfirmOutput()) return;

  run_.reset();
  // The run's text is what the user wants to see now, whatever page was up.
  notebook_->ChangeSelection(kOutputPage);
  ShowOutput(std::string());
  lastLineKind_ = LineKind::kPlain;
  run_ = std::make_unique<shell::ConverterRun>(panel_, script_.get(), converterPath_);
  runSvfFile_ = script_->SvfFile();
  runQbxFile_ = script_->QbxFile();
  runConfigFile_ = script_->ConfigFile();
  run_->SetOutputHandler([this](const std::string& piece) { AppendOutput(piece, false); });
  run_->SetFinishHandler([this](const RunOutcome& outcome) { FinishRun(outcome); });
  const bool hadFocus = FindFocus() == runButton_;
  ShowRunning(true);
  if (!run_->Start()) {
    AppendOutput(std::string(), true);
    ShowRunning(false);
    SetStatusText("qbxconv could not be started");
    return;
  }
  if (hadFocus) cancelButton_->SetFocus();
  SetStatusText("Converting...");
  // The arrow stays beside the busy sign: the window still takes clicks.
  static const wxCursor* const busy = new wxCursor(wxCURSOR_ARROWWAIT);
  wxBeginBusyCursor(busy);
}

}  // namespace workbench::shell
