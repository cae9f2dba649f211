#pragma once

// ConversionDriver: drives one run of qbxconv from the scanned command line
// to the exit status. It prepares the output file (which takes the output
// name only when the run succeeds), loads the configuration, picks the device
// and generator by DeviceType, lets an SvfReader or, for XSVF input, an
// XsvfReader convert the input through them, and reports every failure that
// reaches it.
//
// Example:
//   return ConversionDriver::main({argv + 1, argv + argc}, std::cout, std::cerr);
//
// Errors in this layer: the process's edge. Every exception of the layers
// below ends in the one guard of convertAndRelease(), which prints its report
// and fails the run; what comes out is the exit status. The system calls that
// prepare the output file return the system's error number (0 for success),
// which is reported at once, before anything is read; a write that fails
// once the run is under way throws like any other failure.

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "converter/console/console_sink.h"
#include "converter/console/input_position.h"
#include "converter/driver/command_line.h"
#include "converter/driver/output_file.h"
#include "converter/svf/svf_reader.h"
#include "converter/verify/clock_tape.h"
#include "converter/verify/svf_clock_device.h"

namespace converter::config {
class TapConfiguration;
class QK502Configuration;
}  // namespace converter::config
namespace converter::device {
class TapDevice;
}
namespace converter::generator {
class TapGenerator;
}

namespace converter::driver {

class ConversionDriver {
 public:
  /// Exit statuses: converted (or usage shown), any reported failure (255 to a
  /// shell), an -I/-F name not in the table.
  static constexpr int kSuccess = 0;
  static constexpr int kFailure = -1;
  static constexpr int kInvalidStateOption = 1;
  /// The operating system failed to read the input file.
  static constexpr int kInputReadFailed = 2;

  /// The whole program: scan, usage, the run, "Processing Failed"; returns the exit status.
  static int main(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

  /// A run for a command line that names all three files; `out` and `err`
  /// are the console streams; the reader and the generator report to them too.
  ConversionDriver(const ConverterOptions& options, std::ostream& out, std::ostream& err);
  ~ConversionDriver();
  ConversionDriver(const ConversionDriver&) = delete;
  ConversionDriver& operator=(const ConversionDriver&) = delete;

  /// Prepares the output (reporting at once when it cannot be created), then
  /// runs once under the exception guard; true when the input was converted
  /// and the program took the output name.
  [[nodiscard]] bool execute();
  /// True when execute() ended because the input file could not be read.
  bool inputReadFailed() const { return inputReadFailed_; }

  /// The message for an output name that names the configuration or the input
  /// file (the same file by any name, links included), or empty.
  static std::string_view outputAliasMessage(const ConverterOptions& options);

 private:
  bool convertAndRelease();
  bool selectAndConvert();
  bool convertForQK502();
  bool readInput(const converter::svf::TestClock& clock);
  // -V: holds the program written against the SVF; true when they agree.
  bool verifyProgram();
  void buildGenericPair();
  void releaseDeviceObjects();
  void releaseAll();

  const ConverterOptions& options_;
  const std::string configFile_;
  const std::string inputFile_;
  const std::string outputFile_;
  std::ostream& out_;
  std::ostream& err_;
  // What the reader and the generator report goes to the same two streams.
  converter::console::StreamConsoleSink console_;
  // Where in the input an exception left the reader; line 0 outside reading.
  converter::console::InputPosition inputPosition_;
  bool inputReadFailed_ = false;
  // What -V checks the program with, read from the configuration.
  std::optional<converter::verify::SvfClockSettings> verifySettings_;
  // With -V, the clocks the SVF asks for, recorded while it is converted.
  std::unique_ptr<converter::verify::ClockTape> tape_;

  // Declared in the reverse of the order of destruction: the device refers to
  // the generator, both refer to a configuration, and the generator writes to
  // the output stream, which is closed last of all.
  std::unique_ptr<OutputFile> output_;
  std::unique_ptr<converter::config::TapConfiguration> configuration_;
  std::unique_ptr<converter::config::QK502Configuration> qk502Configuration_;
  std::unique_ptr<converter::generator::TapGenerator> generator_;
  std::unique_ptr<converter::device::TapDevice> device_;
};

}  // namespace converter::driver
