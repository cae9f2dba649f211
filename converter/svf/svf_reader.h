#pragma once

// SvfReader converts one SVF file through a TapDevice: it opens the file,
// brackets the parse with the device's begin() and finish() (which open and
// close the program's execution block), owns the line counter the scanner
// advances, and prints the line-numbered error and warning reports.
//
// Example:
//   SvfReader reader(device, console, quietWarnings, quietErrors, &exceptionPosition);
//   reader.open("board.svf");          // device exceptions pass through
//   if (!reader.result()) { /* syntax errors were reported */ }
//
// Errors in this layer: what is wrong with the input is reported, not thrown:
// error() and warning() print it with its line, the grammar's actions return
// false to end the parse after a report, and result() is then false. The
// device's, the generator's and storage exceptions pass through (the reader
// notes the line on the way); input the system cannot read throws
// SvfInputError.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "converter/bitvector/hex_digit_buffer.h"
#include "converter/console/console_sink.h"
#include "converter/console/input_position.h"
#include "converter/console/input_reports.h"

namespace converter::device {
class TapDevice;
}

namespace converter::svf {

/// An SVF line number. Wide enough that no input can make it wrap.
using SvfLine = std::uint64_t;

/// The controller's clocks, in Hz, against which FREQUENCY commands are
/// checked: the controller clock and the test clock (TCK) it divides it to.
struct TestClock {
  double controllerHertz;
  double tckHertz;
};

class SvfReader {
 public:
  /// A reader for `device`; `exceptionPosition`, when given, receives the SVF
  /// line at which an exception left open().
  SvfReader(converter::device::TapDevice& device, converter::console::ConsoleSink& console,
            bool quietWarnings, bool quietErrors,
            converter::console::InputPosition* exceptionPosition = nullptr);
  ~SvfReader();
  SvfReader(const SvfReader&) = delete;
  SvfReader& operator=(const SvfReader&) = delete;

  /// Reads and converts the file; a file that cannot be opened is reported and
  /// leaves result() false without touching the device.
  void open(const std::string& fileName);
  /// Converts SVF text held in memory exactly as open() converts a file.
  void openText(std::string_view text);

  /// True only when the whole input was parsed.
  bool result() const { return result_; }
  /// The current SVF line (1 on the first line).
  SvfLine line() const { return line_; }

  /// Prints an error report with the current line (unless errors are quiet).
  void error(std::string_view message);
  /// Prints a warning report with the current line (unless warnings are quiet).
  void warning(std::string_view message);
  /// True when warnings are not printed.
  bool warningsQuiet() const { return reports_.warningsQuiet(); }
  /// Checks the FREQUENCY commands against `clock`: a file that allows a
  /// slower TCK than the controller's gets a warning.
  void setTestClock(const TestClock& clock) { testClock_ = clock; }
  /// The clock to check FREQUENCY commands against, when there is one.
  const std::optional<TestClock>& testClock() const { return testClock_; }
  /// Advances the line counter by `newlines` consumed by the scanner.
  void countLines(std::int32_t newlines) { line_ += static_cast<SvfLine>(newlines); }

 private:
  void convert(std::FILE* input);

  converter::device::TapDevice& device_;
  converter::console::InputReports reports_;
  converter::console::InputPosition* exceptionPosition_;
  SvfLine line_ = 1;
  bool result_ = false;
  std::optional<TestClock> testClock_;
  // Reused for every vector: the scanner collects the digits of one vector here.
  converter::bitvector::HexDigitBuffer digits_;
};

}  // namespace converter::svf
