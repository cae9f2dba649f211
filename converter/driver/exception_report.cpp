#include "converter/driver/exception_report.h"

#include <exception>

#include "converter/config/tap_configuration.h"
#include "converter/device/tap_device.h"
#include "converter/driver/driver_messages.h"
#include "converter/generator/tap_generator.h"

namespace converter::driver {

namespace {

std::string place(std::uint64_t line, const std::string& file) {
  return std::string(kProcessingLine) + std::to_string(line) + std::string(kInFile) + file;
}

}  // namespace

ExceptionReport ExceptionReport::describeCurrent(std::uint64_t svfLine, const std::string& inputFile) {
  const std::string svfPlace = place(svfLine, inputFile);
  // The kinds are told apart in this order; the device and generator
  // exceptions are standard exceptions too, so they must come first.
  try {
    throw;
  } catch (const converter::config::TapConfigurationException& e) {
    return {std::string(kConfigException) + e.message(), place(e.line(), e.fileName())};
  } catch (const converter::device::TapDeviceException& e) {
    return {std::string(kDeviceException) + e.what(), svfPlace};
  } catch (const converter::generator::TapGeneratorException& e) {
    return {std::string(kGeneratorException) + e.what(), svfPlace};
  } catch (const std::exception& e) {
    return {std::string(kStandardException) + e.what(), svfPlace};
  } catch (...) {
    return {std::string(kUnknownException), svfPlace};
  }
}

void ExceptionReport::print(std::ostream& out) const {
  out << first << std::endl;
  out << second << std::endl;
}

}  // namespace converter::driver
