// Fuzz target: the XSVF reader driving the real QK502 device and generator
// (see converter_target.h); the input after the set-up byte is an XSVF file.
// Seeds: the files of the shared XSVF corpus and a few made by hand, each
// behind its set-up byte.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/xsvf/xsvf_reader.h"
#include "fuzz/converter_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::capFileSize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::convertInput(data, size, "xsvf_fuzzer",
                            [](converter::device::QK502Device& device, converter::console::ConsoleSink& console,
                               std::string_view bytes, const converter::config::QK502Settings&) {
                              converter::console::InputPosition exceptionPosition;
                              converter::xsvf::XsvfReader reader(device, console, true, true, &exceptionPosition);
                              reader.openBytes(bytes);
                              return reader.result();
                            },
                            [](std::string_view, const qbx::ByteSource&, const converter::config::QK502Settings&,
                               const fuzz::SetUp&) {});
}
