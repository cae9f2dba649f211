// Fuzz target: the configuration loader. The bytes are a configuration file;
// every key it yields is looked up with every typed lookup, and the whole
// table is dumped, for the plain settings and for the QK502 ones with their
// defaults; the QK502 settings are read and checked as a run does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>

#include "converter/config/qk502_settings.h"
#include "converter/config/qk502_warnings.h"
#include "converter/config/tap_configuration.h"
#include "fuzz/null_stream.h"

namespace {

using converter::config::QK502Configuration;
using converter::config::TapConfiguration;
using converter::config::TapConfigurationException;

void lookUpEverything(const TapConfiguration& configuration) {
  fuzz::NullBuffer sink;
  std::ostream null(&sink);
  for (const auto& [key, value] : configuration.entries()) {
    bool flag = false;
    std::int32_t integer = 0;
    std::uint32_t number = 0;
    double real = 0;
    null << configuration.value(key) << configuration.getBoolean(key, flag)
         << configuration.getInteger(key, integer) << configuration.getReal(key, real);
    for (const int base : {0, 2, 8, 10, 16, 36}) {
      null << configuration.getUnsigned(key, number, base);
    }
    // Buffers shorter than, as long as and longer than most values.
    std::array<char, 130> buffer{};
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{8}, buffer.size()}) {
      null << configuration.getString(key, buffer.data(), size);
    }
    null << flag << integer << number << real;
  }
  configuration.dump(null);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    std::istringstream in(text);
    const TapConfiguration configuration(in, "fuzz.cfg");
    lookUpEverything(configuration);
  } catch (const TapConfigurationException&) {
    // A malformed file is reported by exception: an expected outcome.
  }
  try {
    std::istringstream in(text);
    const QK502Configuration configuration(in, "fuzz.cfg");
    lookUpEverything(configuration);
    fuzz::NullBuffer sink;
    std::ostream null(&sink);
    const converter::config::QK502Settings settings = converter::config::QK502Settings::read(configuration);
    null << settings.tdoSmControlMode.value << settings.clockDivider.value;
    if (const auto problem = settings.firstProblem()) null << problem->message;
    for (const converter::config::ConfigurationWarning& warning : converter::config::qk502Warnings(configuration)) {
      null << warning.line << warning.message;
    }
  } catch (const TapConfigurationException&) {
  }
  return 0;
}
