// Fuzz target: the SVF reader driving the real QK502 device and generator
// (see converter_target.h); the input after the set-up byte is SVF text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/config/qk502_settings.h"
#include "converter/svf/svf_reader.h"
#include "fuzz/converter_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::capFileSize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::convertInput(data, size, "svf_fuzzer",
                            [](converter::device::QK502Device& device, converter::console::ConsoleSink& console,
                               std::string_view text, const converter::config::QK502Settings& settings) {
                              converter::console::InputPosition exceptionPosition;
                              converter::svf::SvfReader reader(device, console, true, true, &exceptionPosition);
                              // The FREQUENCY check runs as in qbxconv.
                              reader.setTestClock({settings.clockFrequency.valueOr(0.0), device.tckFrequency()});
                              reader.openText(text);
                            });
}
