#pragma once

// ConverterRun: one press of Run Script. It echoes the script's command line,
// starts the converter with the script's arguments and collects everything the
// converter prints, standard output and standard error in the order written.
//
// Example:
//   std::string text;
//   ConverterRun run(panel, &script, &text, ConverterRun::DefaultConverter());
//   run.Run();
//   output->ChangeValue(wxString::FromUTF8(text));

#include <string>

#include <wx/window.h>

#include "workbench/scripting/conversion_script.h"
#include "workbench/scripting/converter_process.h"

namespace workbench::scripting {

/// ConverterRun carries one run of the converter for one script.
class ConverterRun {
 public:
  /// Name of the converter program, looked for beside the workbench.
  static constexpr const char* kConverterName = "qbxconv";
  /// Message and caption of the box shown when the converter cannot be started.
  static constexpr const char* kLaunchMessage =
      "Unable to launch qbxconv.\nVerify that qbxconv is in the same directory as Qbxdesk.";
  static constexpr const char* kLaunchCaption = "Warning! Can't run script!";

  /// Creates the pipes; a pipe that cannot be made ends the process through FailStep.
  /// window is the parent of the launch warning; script and output are not owned.
  ConverterRun(wxWindow* window, const ConversionScript* script, std::string* output,
               std::string converterPath);

  /// Run appends the command line and a line end to the output, starts the
  /// converter and appends everything it prints until it closes its output.
  void Run();

  /// DefaultConverter returns the path of the qbxconv beside the running workbench.
  static std::string DefaultConverter();

  /// FailStep reports a failed pipe operation in a message box and ends the process with status 1.
  [[noreturn]] static void FailStep(const PipeFailure& failure);

 private:
  wxWindow* window_;
  const ConversionScript* script_;
  std::string* output_;
  std::string converterPath_;
  ConverterProcess process_;
};

}  // namespace workbench::scripting
