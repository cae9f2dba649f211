/*
 * Runs one converter process for a script without blocking the window. The constructor makes the
 * pipes, Start echoes the command line and launches the converter, and a timer then polls: each
 * tick drains available output through Emit into text_ and onOutput_. Once the output has ended
 * and the process is reaped, the tick classifies the exit status as a RunOutcome for onFinish_.
 * Cancel asks with SIGTERM and escalates to SIGKILL after kCancelGrace.
 */
#include "workbench/shell/converter_run.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>

#include <wx/msgdlg.h>

namespace workbench::shell {

std::string RunOutcome::StatusLine() const {
  switch (kind) {
    case kSucceeded:
      return "Conversion succeeded";
    case kFailed:
      return "Conversion failed (exit status " + std::to_string(code) + ")";
    case kKilled:
      return "Conversion failed (ended by signal " + std::to_string(code) + ")";
    case kCancelled:
      return "Conversion cancelled";
  }
  // Reached only for a kind outside the four listed.
  return "";
}

ConverterRun::ConverterRun(wxWindow* window, const ConversionScript* script,
                           std::string converterPath)
    : window_(window), script_(script), converterPath_(std::move(converterPath)), timer_(this) {
  // Any pipe failure ends the process here, before the timer is bound.
  if (auto failure = process_.OpenPipes()) FailStep(*failure);
  Bind(wxEVT_TIMER, &ConverterRun::OnTimer, this);
}

ConverterRun::~ConverterRun() { timer_.Stop(); }

void ConverterRun::Emit(const std::string& piece) {
  // Ticks that read nothing yield empty pieces, which never reach onOutput_.
  if (piece.empty()) return;
  text_ += piece;
  if (onOutput_) onOutput_(piece);
}

bool ConverterRun::Start() {
  Emit(script_->CommandLine() + "\n");
  const bool started = process_.Start(converterPath_, script_->CommandArguments()) == 0;
  // The write end is closed whether or not the start worked; a failure there also ends the
  // process.
  if (auto failure = process_.CloseWriteEnd()) FailStep(*failure);
  if (!started) {
    wxMessageDialog warning(window_, kLaunchMessage, kLaunchCaption, wxOK);
    warning.ShowModal();
    return false;
  }
  running_ = true;
  timer_.Start(kPollMilliseconds);
  return true;
}

void ConverterRun::Cancel() {
  // Ignored before the start, after the finish, and on repeats, so cancelledAt_ marks the first
  // request only.
  if (!running_ || cancelled_) return;
  cancelled_ = true;
  cancelledAt_ = std::chrono::steady_clock::now();
  process_.Signal(SIGTERM);
}

void ConverterRun::OnTimer(wxTimerEvent& /*event*/) {
  if (!running_) return;
  if (!pipeEnded_) {
    std::string piece;
    pipeEnded_ = process_.ReadAvailable(piece) == ConverterProcess::kEnded;
    Emit(piece);
  }
  // Later ticks keep polling, so a converter that outlives the grace period after SIGTERM gets a
  // single SIGKILL.
  if (cancelled_ && !killed_ && std::chrono::steady_clock::now() - cancelledAt_ > kCancelGrace) {
    process_.Signal(SIGKILL);
    killed_ = true;
  }
  int status = 0;
  // Reaping waits until the output has ended, so every byte is emitted before onFinish_ runs.
  if (!pipeEnded_ || !process_.Reap(status)) return;

  timer_.Stop();
  running_ = false;
  RunOutcome outcome;
  // Exit status 2 gives kFailed and "Conversion failed (exit status 2)", even after a Cancel.
  if (WIFEXITED(status)) {
    // A converter that finished on its own before Cancel reached it has its
    // result like any other.
    outcome.code = WEXITSTATUS(status);
    outcome.kind = outcome.code == 0 ? RunOutcome::kSucceeded : RunOutcome::kFailed;
  } else if (cancelled_) {
    outcome.kind = RunOutcome::kCancelled;
  } else {
    outcome.kind = RunOutcome::kKilled;
    // An uncancelled converter ended by signal 15 reports "ended by signal 15"; a status that is
    // neither exit nor signal reports code 0.
    outcome.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  if (onFinish_) onFinish_(outcome);
}

std::string ConverterRun::DefaultConverter() {
  return ConverterProcess::BesideThisProgram(kConverterName);
}

void ConverterRun::FailStep(const PipeFailure& failure) {
  wxMessageDialog box(nullptr, wxString::FromUTF8(failure.Message()), "Error", wxOK);
  box.ShowModal();
  // Leave at once: the window cannot go on without a working pipe, and an
  // orderly shutdown from inside an event handler could not be completed.
  std::_Exit(1);
}

}  // namespace workbench::shell
