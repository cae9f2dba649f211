#pragma once

// ConverterProcess: one run of a console program whose standard output and
// standard error share a single pipe, so that its text arrives in the order
// in which it was written.
//
// Example:
//   ConverterProcess process;
//   if (auto failure = process.OpenPipes()) Fatal(failure->Message());
//   if (int error = process.Start(ConverterProcess::BesideThisProgram("qbxconv"), args))
//     Warn(error);
//   std::string text;
//   if (auto failure = process.ReadOutput(text)) Fatal(failure->Message());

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

  ConverterProcess() = default;
  ConverterProcess(const ConverterProcess&) = delete;
  ConverterProcess& operator=(const ConverterProcess&) = delete;
  /// Closes every pipe end still open and reaps a child that was started.
  ~ConverterProcess();

  /// OpenPipes creates the output pipe and the input pipe; returns the failed step, if any.
  [[nodiscard]] std::optional<PipeFailure> OpenPipes();

  /// Start runs program (a path, never searched and never given to a shell)
  /// with arguments, in the current folder, with the pipes as its standard
  /// streams. Returns 0, or the system's error number when it cannot be started.
  [[nodiscard]] int Start(const std::string& program, const std::vector<std::string>& arguments);

  /// ReadOutput closes the workbench's copy of the output pipe's write end and
  /// appends everything the child writes to text, until the pipe is closed.
  [[nodiscard]] std::optional<PipeFailure> ReadOutput(std::string& text);

  /// BesideThisProgram returns the path of name in the folder of the running executable.
  static std::string BesideThisProgram(std::string_view name);

 private:
  void CloseAll();

  int outputRead_ = -1;   // kept by the workbench
  int outputWrite_ = -1;  // the child's standard output and standard error
  int inputRead_ = -1;    // the child's standard input
  int inputWrite_ = -1;   // kept by the workbench; nothing is ever written to it
  pid_t child_ = -1;
};

}  // namespace workbench::scripting
