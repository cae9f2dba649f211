#pragma once

// SvfInputError: the operating system failed to read the SVF input file (an
// I/O error, or a directory given as the input), with the text the scanner
// has always ended the program with. The program prints it and ends with
// status 2 (see InputReadError).

#include "converter/console/input_read_error.h"
#include "converter/svf/svf_messages.h"

namespace converter::svf {

/// Thrown by the scanner when reading the input file fails.
class SvfInputError : public converter::console::InputReadError {
 public:
  SvfInputError() : InputReadError(messages::kInputFailed) {}
};

}  // namespace converter::svf
