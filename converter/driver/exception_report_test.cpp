#include "converter/driver/exception_report.h"

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "converter/bitvector/bit_vector.h"
#include "converter/config/tap_configuration.h"
#include "converter/device/tap_device.h"
#include "converter/generator/tap_generator.h"

namespace converter::driver {
namespace {

using converter::console::InputPosition;

// Returns the description of whatever `thrower` throws. A thrower that throws nothing records a
// test failure and yields an empty report.
ExceptionReport reportFor(const std::function<void()>& thrower,
                          const InputPosition& where = InputPosition::atLine(12)) {
  try {
    thrower();
  } catch (...) {
    return ExceptionReport::describeCurrent(where, "in.svf");
  }
  ADD_FAILURE() << "nothing was thrown";
  return {};
}

TEST(ExceptionReportTest, ConfigurationFailureNamesItsOwnFileAndLine) {
  const ExceptionReport report = reportFor([] {
    throw converter::config::TapConfigurationException("Syntax error", "a.cfg", 2);
  });
  EXPECT_EQ("Config Exception: Syntax error", report.first);
  EXPECT_EQ("\tprocessing line 2 in a.cfg", report.second);
}

TEST(ExceptionReportTest, OtherKindsNameTheSvfLineAndInputFile) {
  struct Case {
    std::function<void()> thrower;
    const char* first;
  };
  // BitVectorStorageError is expected to fall to the std::exception branch, while the thrown int
  // reaches the catch-all, which adds no message.
  const std::vector<Case> cases = {
      {[] { throw converter::device::TapDeviceException("Scan too long"); },
       "TapDevice exception: Scan too long"},
      {[] { throw converter::generator::TapGeneratorException("Failed writing qbx header"); },
       "TapGenerator exception: Failed writing qbx header"},
      {[] { throw converter::bitvector::BitVectorStorageError("no temporary file"); },
       "STDC++ Exception: no temporary file"},
      {[] { throw std::bad_alloc(); }, "STDC++ Exception: std::bad_alloc"},
      {[] { throw 42; }, "Unknown exception"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    const ExceptionReport report = reportFor(c.thrower);
    EXPECT_EQ(c.first, report.first);
    EXPECT_EQ("\tprocessing line 12 in in.svf", report.second);
  }
}

TEST(ExceptionReportTest, XsvfInputNamesTheInstruction) {
  const ExceptionReport report =
      reportFor([] { throw converter::device::TapDeviceException("x"); }, InputPosition::atInstruction(40, 7));
  EXPECT_EQ("\tprocessing byte 40 (instruction 7) in in.svf", report.second);
}

TEST(ExceptionReportTest, PrintsBothLines) {
  std::ostringstream err;
  reportFor([] { throw converter::device::TapDeviceException("x"); }, InputPosition::atLine(0)).print(err);
  EXPECT_EQ("TapDevice exception: x\n\tprocessing line 0 in in.svf\n", err.str());
}

}  // namespace
}  // namespace converter::driver
