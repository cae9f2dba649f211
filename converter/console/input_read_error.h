#pragma once

// InputReadError: the operating system failed to read the input file (an I/O
// error, or a folder given as the input). The run cannot go on; the program
// prints what() on standard error and ends with its own exit status. It
// travels as an exception, not as an exit from inside a reader, so that the
// device and the generator are destroyed on the way out and leave no
// temporary files behind. Each reader throws its own kind with its own text.

#include <stdexcept>

namespace converter::console {

class InputReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace converter::console
