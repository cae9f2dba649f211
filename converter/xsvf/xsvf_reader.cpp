#include "converter/xsvf/xsvf_reader.h"

#include <cerrno>
#include <cstring>

#include "converter/device/tap_device.h"
#include "converter/xsvf/xsvf_input.h"
#include "converter/xsvf/xsvf_interpreter.h"

namespace converter::xsvf {

XsvfReader::XsvfReader(converter::device::TapDevice& device, converter::console::ConsoleSink& console,
                       bool quietWarnings, bool quietErrors,
                       converter::console::InputPosition* exceptionPosition)
    : device_(device),
      console_(console),
      quietWarnings_(quietWarnings),
      quietErrors_(quietErrors),
      exceptionPosition_(exceptionPosition) {}

void XsvfReader::open(const std::string& fileName) {
  result_ = false;
  XsvfInput input;
  if (!input.open(fileName)) {
    const int cause = errno;
    if (!quietErrors_) console_.inputNotOpened(fileName, std::strerror(cause));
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
  setPosition(0, 1);
  try {
    device_.begin();
    XsvfInterpreter interpreter(input, device_, *this);
    result_ = interpreter.run();
    // Whatever was applied before an error is still finished, as for SVF.
    device_.finish();
  } catch (...) {
    result_ = false;
    if (exceptionPosition_) *exceptionPosition_ = position_;
    throw;
  }
}

void XsvfReader::error(std::string_view message) {
  if (!quietErrors_) console_.inputError(message, position_);
}

void XsvfReader::warning(std::string_view message) {
  if (!quietWarnings_) console_.inputWarning(message, position_);
}

}  // namespace converter::xsvf
