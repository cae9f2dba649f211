/*
 * Converts XSVF input, from a named file or from bytes in memory, through a TapDevice. Both entry
 * points clear result_ and hand the opened input to convert(), which brackets one XsvfInterpreter
 * run with the device's begin() and finish(). The interpreter moves this reader's position to each
 * instruction and reports errors and warnings back through it, so every report carries that place.
 */
#include "converter/xsvf/xsvf_reader.h"

#include <cerrno>

#include "converter/device/tap_device.h"
#include "converter/xsvf/xsvf_input.h"
#include "converter/xsvf/xsvf_interpreter.h"

namespace converter::xsvf {

XsvfReader::XsvfReader(converter::device::TapDevice& device, converter::console::ConsoleSink& console,
                       bool quietWarnings, bool quietErrors,
                       converter::console::InputPosition* exceptionPosition)
    : device_(device), reports_(console, quietWarnings, quietErrors), exceptionPosition_(exceptionPosition) {}

void XsvfReader::open(const std::string& fileName) {
  result_ = false;
  XsvfInput input;
  if (!input.open(fileName)) {
    reports_.notOpened(fileName, errno);
    return;
  }
  convert(input);
}

void XsvfReader::openBytes(std::string_view bytes) {
  result_ = false;
  XsvfInput input;
  input.openBytes(bytes);
  convert(input);
}

void XsvfReader::convert(XsvfInput& input) {
  // Reset before begin(), so anything reported or thrown before the first instruction is placed at
  // byte 0, instruction 1.
  setPosition(0, 1);
  try {
    device_.begin();
    XsvfInterpreter interpreter(input, device_, *this);
    result_ = interpreter.run();
    // Whatever was applied before an error is still finished, as for SVF.
    device_.finish();
  } catch (...) {
    // The exception is rethrown after finish() is skipped; the caller gets the position of the
    // instruction being applied.
    result_ = false;
    if (exceptionPosition_) *exceptionPosition_ = position_;
    throw;
  }
}

void XsvfReader::error(std::string_view message) { reports_.error(message, position_); }

void XsvfReader::warning(std::string_view message) { reports_.warning(message, position_); }

}  // namespace converter::xsvf
