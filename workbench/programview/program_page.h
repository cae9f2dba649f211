#pragma once

// ProgramPage: the "Program" page beside the converter's output. Until there
// is a program to show it holds a short hint on what brings one; then a
// summary of the program, its listing (a row per controller action) and,
// under it, the clocks of the rows selected.
//
// A program opens at once whatever its size: the page reads it a moment on
// the window's thread, so that a fault near its start is told before
// anything changes, and the rest on a thread of its own while the listing
// shows the rows read so far. A malformed program is told in a box with the
// reader's message, and the page goes on showing what it showed before,
// also when the fault shows only later in the file.
//
// Example:
//   auto* page = new ProgramPage(notebook);
//   notebook->AddPage(page, ProgramPage::kTitle);
//   page->OpenProgram("prog.qbx", tckOfConfiguration("qk.cfg"));
//   page->IsEmpty();   // false: the program shows

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "workbench/programview/program_index.h"
#include "workbench/programview/program_list.h"
#include "workbench/programview/program_rows.h"
#include "workbench/programview/waveform_strip.h"

namespace workbench::programview {

/// ProgramPage is the notebook page that shows a QBX program.
class ProgramPage : public wxPanel {
 public:
  /// The page's tab title.
  static constexpr const char* kTitle = "Program";
  /// What the page says while it has no program.
  static constexpr const char* kNoProgramHint =
      "No program yet: run the script, or open a program (File > Open Program...), to see it here.";
  /// Caption of the box that tells why a program cannot be shown.
  static constexpr const char* kProblemCaption = "Open Program Warning";
  /// How long the window's thread reads a program before the page shows it.
  static constexpr std::chrono::milliseconds kOpeningTime{150};
  /// How often the page looks at the reading under way.
  static constexpr int kPollMilliseconds = 100;

  /// Creates the page, empty, as a child of parent (normally a notebook).
  explicit ProgramPage(wxWindow* parent);
  ~ProgramPage() override;

  /// Shows the program at `path`, its run time at `tckHz` when given; false,
  /// after a box with the reader's message, when it cannot be read. With
  /// `problem` the message goes there instead of a box.
  bool OpenProgram(const std::string& path, std::optional<double> tckHz,
                   std::string* problem = nullptr);

  /// IsEmpty is true while the page shows no program, only its hint.
  bool IsEmpty() const { return hint_->IsShown(); }
  /// GetHint returns the text that stands in for a program.
  wxStaticText* GetHint() const { return hint_; }
  /// The summary above the listing.
  wxStaticText* GetSummary() const { return summary_; }
  ProgramList* GetList() const { return list_; }
  WaveformStrip* GetWaveform() const { return waveform_; }
  /// The file shown, or an empty string.
  std::string GetPath() const;
  /// IsReading is true while the walk of the program shown has not ended.
  bool IsReading() const;
  /// What the walk of the program shown has found so far.
  IndexProgress GetProgress() const;
  /// Shows the clocks of the rows selected in the listing.
  void ShowSelectedClocks();
  /// Sets how long the window's thread reads a program before it shows
  /// (kOpeningTime unless a test wants the rest read in the background).
  void SetOpeningTime(std::chrono::milliseconds time) { openingTime_ = time; }

 private:
  // A program on show: its index, the reader of its rows and its TCK.
  struct Shown {
    std::unique_ptr<ProgramIndex> index;
    std::unique_ptr<ProgramRows> rows;
    std::optional<double> tckHz;
  };

  void ShowProblem(const std::string& path, const std::string& message,
                   std::string* problem = nullptr);
  void Show(std::unique_ptr<Shown> shown);
  void UpdateSummary();
  void OnTimer(wxTimerEvent& event);
  void OnSelection(wxListEvent& event);

  wxBoxSizer* sizer_ = nullptr;
  wxStaticText* hint_ = nullptr;
  wxStaticText* summary_ = nullptr;
  wxSplitterWindow* splitter_ = nullptr;
  ProgramList* list_ = nullptr;
  WaveformStrip* waveform_ = nullptr;
  wxTimer timer_;
  std::unique_ptr<Shown> shown_;
  // What showed before, kept until the walk of the program shown has ended
  // well: a fault found later brings it back.
  std::unique_ptr<Shown> previous_;
  std::chrono::milliseconds openingTime_ = kOpeningTime;
  std::uint64_t rowsSeen_ = 0;
  long anchor_ = -1;  // the row last selected
};

}  // namespace workbench::programview
