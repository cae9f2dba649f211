#pragma once

// ConverterRun: one press of Run Script. It echoes the script's command line,
// starts the converter with the script's arguments and hands on everything
// the converter prints, standard output and standard error in the order
// written, piece by piece as it arrives. The pipe is looked at from the
// window's event loop, so the window keeps painting and answering while the
// converter works, and the run can be cancelled.
//
// Example:
//   auto run = std::make_unique<ConverterRun>(panel, &script, ConverterRun::DefaultConverter());
//   run->SetOutputHandler([&](const std::string& piece) { Append(piece); });
//   run->SetFinishHandler([&](const RunOutcome& outcome) { Report(outcome); });
//   if (run->Start()) { /* the finish handler follows later */ }

#include <chrono>
#include <functional>
#include <string>

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "workbench/scripting/conversion_script.h"
#include "workbench/scripting/converter_process.h"

namespace workbench::shell {

using workbench::scripting::ConversionScript;
using workbench::scripting::ConverterProcess;
using workbench::scripting::PipeFailure;

/// RunOutcome says how a started converter ended.
struct RunOutcome {
  enum Kind { kSucceeded, kFailed, kKilled, kCancelled };
  Kind kind = kSucceeded;
  /// The exit status for kSucceeded and kFailed, the signal for kKilled.
  int code = 0;

  /// StatusLine is the line the output area ends with, without a line end:
  /// "Conversion succeeded", "Conversion failed (exit status N)", ...
  std::string StatusLine() const;
};

/// ConverterRun carries one run of the converter for one script.
class ConverterRun : public wxEvtHandler {
 public:
  /// Name of the converter program, looked for beside the workbench.
  static constexpr const char* kConverterName = "qbxconv";
  /// Message and caption of the box shown when the converter cannot be started.
  static constexpr const char* kLaunchMessage =
      "Unable to launch qbxconv.\nVerify that qbxconv is in the same directory as Qbxdesk.";
  static constexpr const char* kLaunchCaption = "Warning! Can't run script!";
  /// How often the pipe and the child are looked at while the converter runs.
  static constexpr int kPollMilliseconds = 15;
  /// A child that outlives Cancel's polite request this long is killed.
  static constexpr std::chrono::milliseconds kCancelGrace{400};

  using OutputHandler = std::function<void(const std::string& piece)>;
  using FinishHandler = std::function<void(const RunOutcome& outcome)>;

  /// Creates the pipes; a pipe that cannot be made ends the process through FailStep.
  /// window is the parent of the launch warning; script is not owned.
  ConverterRun(wxWindow* window, const ConversionScript* script, std::string converterPath);
  /// A converter still running is killed with everything it started.
  ~ConverterRun() override;

  /// SetOutputHandler receives the command line with its line end, then the converter's text.
  void SetOutputHandler(OutputHandler handler) { onOutput_ = std::move(handler); }
  /// SetFinishHandler is called once, when the converter has ended and its output is all read.
  void SetFinishHandler(FinishHandler handler) { onFinish_ = std::move(handler); }

  /// Start echoes the command line and starts the converter. When it cannot
  /// be started the launch warning is shown, nothing more follows and Start
  /// returns false.
  bool Start();
  /// Cancel asks the converter (and whatever it started) to end at once.
  void Cancel();
  /// IsRunning is true from a successful Start until the finish handler has been called.
  bool IsRunning() const { return running_; }
  /// GetText returns everything handed to the output handler so far.
  const std::string& GetText() const { return text_; }
  /// GetProcessId returns the converter's process id (and process group), or -1.
  pid_t GetProcessId() const { return process_.ProcessId(); }

  /// DefaultConverter returns the path of the qbxconv beside the running workbench.
  static std::string DefaultConverter();

  /// FailStep reports a failed pipe operation in a message box and ends the process with status 1.
  [[noreturn]] static void FailStep(const PipeFailure& failure);

 private:
  void OnTimer(wxTimerEvent& event);
  void Emit(const std::string& piece);

  wxWindow* window_;
  const ConversionScript* script_;
  std::string converterPath_;
  ConverterProcess process_;
  wxTimer timer_;
  OutputHandler onOutput_;
  FinishHandler onFinish_;
  std::string text_;
  bool running_ = false;
  bool pipeEnded_ = false;
  bool cancelled_ = false;
  bool killed_ = false;
  std::chrono::steady_clock::time_point cancelledAt_;
};

}  // namespace workbench::shell
