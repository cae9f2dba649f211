#pragma once

// InputReports: how a reader of the input file reports to the console. It
// keeps the -QW and -QE choices, so that every reader honours them alike:
// under -QE no error report and no "cannot open" report, under -QW no
// warning.
//
// Example:
//   InputReports reports(console, quietWarnings, quietErrors);
//   reports.error("syntax error", InputPosition::atLine(7));

#include <cstring>
#include <string>
#include <string_view>

#include "converter/console/console_sink.h"
#include "converter/console/input_position.h"

namespace converter::console {

class InputReports {
 public:
  InputReports(ConsoleSink& console, bool quietWarnings, bool quietErrors)
      : console_(console), quietWarnings_(quietWarnings), quietErrors_(quietErrors) {}

  /// An error in the input at `where`.
  void error(std::string_view message, const InputPosition& where) const {
    if (!quietErrors_) console_.inputError(message, where);
  }
  /// A warning about the input at `where`.
  void warning(std::string_view message, const InputPosition& where) const {
    if (!quietWarnings_) console_.inputWarning(message, where);
  }
  /// True when warnings are not printed: a warning need not even be looked for.
  bool warningsQuiet() const { return quietWarnings_; }
  /// The input file could not be opened; `cause` is the errno value of the failure.
  void notOpened(const std::string& fileName, int cause) const {
    if (!quietErrors_) console_.inputNotOpened(fileName, std::strerror(cause));
  }

 private:
  ConsoleSink& console_;
  bool quietWarnings_;
  bool quietErrors_;
};

}  // namespace converter::console
