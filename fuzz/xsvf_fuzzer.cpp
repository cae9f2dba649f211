// Fuzz target: the XSVF reader driving the real QK502 device and generator
// (see converter_target.h); the input after the set-up byte is an XSVF file.
// A converted file must also give, clock by clock, what its XSVF asks for.
// Seeds: the files of the shared XSVF corpus and a few made by hand, each
// behind its set-up byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "converter/verify/program_check.h"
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
                            [](std::string_view bytes, const qbx::ByteSource& program,
                               const converter::config::QK502Settings& settings, const fuzz::SetUp& setUp) {
                              fuzz::NullConsole console;
                              const converter::verify::ProgramCheck check = converter::verify::checkProgramXsvf(
                                  bytes, program,
                                  converter::verify::clockSettings(settings, setUp.initialState, setUp.finalState),
                                  console, true);
                              if (check.outcome == converter::verify::ProgramCheck::Outcome::kDifferent) {
                                std::fprintf(stderr, "xsvf_fuzzer: the program differs from its XSVF: %s\n",
                                             converter::verify::mismatchText(check).c_str());
                                std::abort();
                              }
                            });
}
