#include "workbench/scripting/converter_run.h"

#include <cstdlib>

#include <wx/msgdlg.h>

namespace workbench::scripting {

ConverterRun::ConverterRun(wxWindow* window, const ConversionScript* script, std::string* output,
                           std::string converterPath)
    : window_(window), script_(script), output_(output), converterPath_(std::move(converterPath)) {
  if (auto failure = process_.OpenPipes()) FailStep(*failure);
}

void ConverterRun::Run() {
  *output_ += script_->CommandLine();
  *output_ += '\n';
  if (process_.Start(converterPath_, script_->CommandArguments()) != 0) {
    wxMessageDialog warning(window_, kLaunchMessage, kLaunchCaption, wxOK);
    warning.ShowModal();
  }
  // Blocks until the converter closes its output; the window does not repaint
  // meanwhile, and only one run can be under way.
  if (auto failure = process_.ReadOutput(*output_)) FailStep(*failure);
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

}  // namespace workbench::scripting
