#pragma once

// SvfReaderFixture: runs SVF text through an SvfReader on a RecordingTapDevice
// and captures what the reader prints, for the reader's tests.
//
// Example:
//   TEST_F(SvfReaderFixture, Halts) {
//     SvfRun run = read("HALT;\n");
//     EXPECT_EQ(run.commands(), (std::vector<std::string>{"halt"}));
//   }

#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "converter/device/recording_tap_device.h"
#include "converter/svf/svf_reader.h"

namespace converter::svf {

using converter::device::RecordingBlockGenerator;
using converter::device::RecordingTapDevice;

/// What one read produced.
struct SvfRun {
  std::vector<std::string> log;  // every device and block call, in order
  std::string err;               // standard error
  std::string out;               // standard output
  bool result = false;
  converter::svf::SvfLine line = 0;

  /// The device calls of the commands: the log without the bracket of
  /// openExecutionBlock, begin, finish and closeExecutionBlock.
  std::vector<std::string> commands() const {
    std::vector<std::string> calls = log;
    if (calls.size() >= 4 && calls[0] == "openExecutionBlock MAIN" && calls[1] == "begin" &&
        calls[calls.size() - 2] == "finish" && calls.back() == "closeExecutionBlock MAIN") {
      calls.erase(calls.end() - 2, calls.end());
      calls.erase(calls.begin(), calls.begin() + 2);
    }
    return calls;
  }
};

/// The two lines of an error report, as the reader prints them.
inline std::string errorReport(std::string_view message, int line) {
  return "ERROR Processing input file\n\t" + std::string(message) + " at line " + std::to_string(line) + "\n";
}

/// The two lines of a warning report, as the reader prints them.
inline std::string warningReport(std::string_view message, int line) {
  return "WARNING in input file\n\t" + std::string(message) + " at line " + std::to_string(line) + "\n";
}

/// Names a parameterised test after its case's `name` field.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class SvfReaderFixture : public testing::Test {
 protected:
  /// Reads `text` with a fresh recording device; `clock`, when given, is
  /// what FREQUENCY commands are checked against.
  SvfRun read(std::string_view text, bool quietWarnings = false, bool quietErrors = false,
              std::optional<TestClock> clock = std::nullopt) {
    SvfRun run;
    RecordingBlockGenerator generator(run.log);
    RecordingTapDevice device(generator, run.log);
    std::ostringstream out;
    std::ostringstream err;
    converter::console::StreamConsoleSink console(out, err);
    SvfReader reader(device, console, quietWarnings, quietErrors);
    if (clock) reader.setTestClock(*clock);
    reader.openText(text);
    run.err = err.str();
    run.out = out.str();
    run.result = reader.result();
    run.line = reader.line();
    return run;
  }
};

}  // namespace converter::svf
