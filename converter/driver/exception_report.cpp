/*
 * Turns the exception being handled into the two report lines by rethrowing it inside a try and
 * matching its kind from the most specific class down to std::exception, then a catch-all. A
 * configuration failure is placed at its own file and line. Every other kind is placed at the
 * caller's input position and input file. print writes the two lines one after the other.
 */
#include "converter/driver/exception_report.h"

#include <exception>

#include "converter/config/tap_configuration.h"
#include "converter/console/report_texts.h"
#include "converter/device/tap_device.h"
#include "converter/generator/tap_generator.h"

namespace converter::driver {

namespace {

using namespace converter::console::report_texts;

std::string place(const converter::console::InputPosition& where, const std::string& file) {
  return std::string(kProcessing) + where.text() + std::string(kInFile) + file;
}

}  // namespace

ExceptionReport ExceptionReport::describeCurrent(const converter::console::InputPosition& where,
                                                 const std::string& inputFile) {
  const std::string inputPlace = place(where, inputFile);
  // The kinds are told apart in this order; the device and generator
  // exceptions are standard exceptions too, so they must come first.
  try {
    // Rethrowing with no exception active calls std::terminate, which is why this may only be
    // called inside a catch block.
    throw;
  } catch (const converter::config::TapConfigurationException& e) {
    return {std::string(kConfigException.words) + e.message(), place(converter::console::InputPosition::atLine(e.line()), e.fileName())};
  } catch (const converter::device::TapDeviceException& e) {
    return {std::string(kDeviceException.words) + e.what(), inputPlace};
  } catch (const converter::generator::TapGeneratorException& e) {
    return {std::string(kGeneratorException.words) + e.what(), inputPlace};
  } catch (const std::exception& e) {
    return {std::string(kStandardException.words) + e.what(), inputPlace};
  } catch (...) {
    return {std::string(kUnknownException.words), inputPlace};
  }
}

void ExceptionReport::print(std::ostream& out) const {
  out << first << std::endl;
  out << second << std::endl;
}

}  // namespace converter::driver
