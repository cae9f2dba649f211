#pragma once

// XsvfReader converts one XSVF file through a TapDevice, as SvfReader does
// for SVF text: it opens the file, brackets the instructions with the
// device's begin() and finish() (which open and close the program's
// execution block), keeps the position of the instruction being read, and
// prints the error and warning reports with that position ("at byte 40
// (instruction 7)"). Everything after reading is the same for both formats.
//
// Example:
//   XsvfReader reader(device, console, quietWarnings, quietErrors, &exceptionPosition);
//   reader.open("board.xsvf");          // device exceptions pass through
//   if (!reader.result()) { /* an error was reported */ }
//
// Errors in this layer: as in the SVF reader. What is wrong with the input is
// reported with its byte and instruction and ends the reading with result()
// false; the device's, the generator's and storage exceptions pass through;
// input the system cannot read throws XsvfInputError.

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/console/console_sink.h"
#include "converter/console/input_position.h"
#include "converter/console/input_reports.h"

namespace converter::device {
class TapDevice;
}

namespace converter::xsvf {

class XsvfInput;

class XsvfReader {
 public:
  /// A reader for `device`; `exceptionPosition`, when given, receives the
  /// position of the instruction at which an exception left open().
  XsvfReader(converter::device::TapDevice& device, converter::console::ConsoleSink& console,
             bool quietWarnings, bool quietErrors,
             converter::console::InputPosition* exceptionPosition = nullptr);
  XsvfReader(const XsvfReader&) = delete;
  XsvfReader& operator=(const XsvfReader&) = delete;

  /// Reads and converts the file; a file that cannot be opened is reported
  /// and leaves result() false without touching the device. A file that
  /// cannot be read throws XsvfInputError.
  void open(const std::string& fileName);
  /// Converts XSVF bytes held in memory exactly as open() converts a file.
  void openBytes(std::string_view bytes);

  /// True only when the input was read up to its XCOMPLETE without an error.
  bool result() const { return result_; }
  /// The instruction being read.
  const converter::console::InputPosition& position() const { return position_; }
  /// Moves the position to the instruction numbered `instruction` at `byte`.
  void setPosition(std::uint64_t byte, std::uint64_t instruction) {
    position_ = converter::console::InputPosition::atInstruction(byte, instruction);
  }

  /// Prints an error report at the current position (unless errors are quiet).
  void error(std::string_view message);
  /// Prints a warning report at the current position (unless warnings are quiet).
  void warning(std::string_view message);

 private:
  void convert(XsvfInput& input);

  converter::device::TapDevice& device_;
  converter::console::InputReports reports_;
  converter::console::InputPosition* exceptionPosition_;
  converter::console::InputPosition position_ = converter::console::InputPosition::atInstruction(0, 1);
  bool result_ = false;
};

}  // namespace converter::xsvf
