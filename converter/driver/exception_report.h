#pragma once

// ExceptionReport: the two lines qbxconv prints on err for a failure that
// ends the run. Failures of every layer travel as exceptions to the one guard
// in the driver, which describes them here.
//
// Example:
//   try { ... } catch (...) {
//     const ExceptionReport report = ExceptionReport::describeCurrent(position, inputName);
//     if (!quietErrors) report.print(std::cerr);
//   }

#include <cstdint>
#include <ostream>
#include <string>

#include "converter/console/input_position.h"

namespace converter::driver {

struct ExceptionReport {
  /// The kind and message: "Config Exception: Syntax error", "TapDevice exception: ...", ...
  std::string first;
  /// The place: "\tprocessing line N in FILE", or for XSVF input
  /// "\tprocessing byte B (instruction N) in FILE".
  std::string second;

  /// Describes the exception being handled; call only inside a catch block.
  /// A configuration failure names its own file and line; every other kind
  /// names `where` (line 0 when the failure arose outside reading) and `inputFile`.
  static ExceptionReport describeCurrent(const converter::console::InputPosition& where,
                                         const std::string& inputFile);

  /// Writes both lines, each ended and flushed.
  void print(std::ostream& out) const;
};

}  // namespace converter::driver
