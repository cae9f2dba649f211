#pragma once

// SvfInputError: the operating system failed to read the SVF input file (an
// I/O error, or a directory given as the input). The run cannot go on; the
// program's entry point prints what() on standard error and ends with status
// 2. It travels as an exception, not as an exit from inside the scanner, so
// that the device and the generator are destroyed on the way out and leave no
// temporary files behind.

#include <stdexcept>

#include "converter/svf/svf_messages.h"

namespace converter::svf {

/// Thrown by the scanner when reading the input file fails.
class SvfInputError : public std::runtime_error {
 public:
  SvfInputError() : std::runtime_error(messages::kInputFailed) {}
};

}  // namespace converter::svf
