#pragma once

// ConverterProcess: one run of a console program whose standard output and
// standard error share a single pipe, so that its text arrives in the order
// in which it was written. The pipe is read without blocking, a piece at a
// time, so that a window can go on serving its user while the child runs.
//
// Example:
//   ConverterProcess process;
//   if (auto failure = process.OpenPipes()) Fatal(failure->Message());
//   if (int error = process.Start(ConverterProcess::BesideThisProgram("qbxconv"), args))
//     Warn(error);
//   if (auto failure = process.CloseWriteEnd()) Fatal(failure->Message());
//   std::string text;
//   while (process.ReadAvailable(text) == ConverterProcess::kOpen) WaitABit();
//   int status;
//   while (!process.Reap(status)) WaitABit();

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workbench::scripting {

/// PipeFailure names a pipe operation that failed and the system's error number.
struct PipeFailure {
  std::string step;
  int error = 0;

  /// Message returns "<step> failed with error <number>: <system text>".
  std::string Message() const;
};

/// ConverterProcess starts one child and collects everything it writes.
class ConverterProcess {
 public:
  /// Read size of one block of the child's output.
  static constexpr std::size_t kReadBlockSize = 4096;
  /// What ReadAvailable found: more may come, or the pipe is closed.
  enum PipeState { kOpen, kEnded };

  ConverterProcess() = default;
  ConverterProcess(const ConverterProcess&) = delete;
  ConverterProcess& operator=(const ConverterProcess&) = delete;
  /// Closes every pipe end still open; a child still running is killed with
  /// everything it started, and collected.
  ~ConverterProcess();

  /// OpenPipes creates the output pipe and the input pipe; returns the failed step, if any.
  [[nodiscard]] std::optional<PipeFailure> OpenPipes();

  /// Start runs program (a path, never searched and never given to a shell)
  /// with arguments, in the current folder, with the pipes as its standard
  /// streams, as the leader of a process group of its own. Returns 0, or the
  /// system's error number when it cannot be started.
  [[nodiscard]] int Start(const std::string& program, const std::vector<std::string>& arguments);

  /// CloseWriteEnd closes the workbench's copy of the output pipe's write end,
  /// so that the pipe ends when the child and everything it started have closed theirs.
  [[nodiscard]] std::optional<PipeFailure> CloseWriteEnd();

  /// ReadAvailable appends what the pipe holds now, at most limit bytes, to
  /// text without waiting; kEnded once the pipe is closed (its read end is then closed too).
  PipeState ReadAvailable(std::string& text, std::size_t limit = 256 * 1024);

  /// ReadOutput closes the write end and appends everything the child writes
  /// to text, waiting until the pipe is closed.
  [[nodiscard]] std::optional<PipeFailure> ReadOutput(std::string& text);

  /// Reap is true once the child has ended (or none was started), with its
  /// wait status in status; it does not wait.
  bool Reap(int& status);

  /// Signal sends signal to the child's whole process group, if it still runs.
  void Signal(int signal);

  /// ProcessId returns the child's id (also its process group), or -1.
  pid_t ProcessId() const { return child_; }

  /// BesideThisProgram returns the path of name in the folder of the running executable.
  static std::string BesideThisProgram(std::string_view name);

 private:
  void CloseAll();

  int outputRead_ = -1;   // kept by the workbench
  int outputWrite_ = -1;  // the child's standard output and standard error
  int inputRead_ = -1;    // the child's standard input
  int inputWrite_ = -1;   // kept by the workbench; nothing is ever written to it
  pid_t child_ = -1;
  bool reaped_ = false;
};

}  // namespace workbench::scripting
