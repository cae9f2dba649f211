// Fuzz target: the SVF reader driving the real QK502 device and generator
// (see converter_target.h); the input after the set-up byte is SVF text.
// A converted file must also give, clock by clock, what its SVF asks for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "converter/config/qk502_settings.h"
#include "converter/svf/svf_reader.h"
#include "converter/verify/program_check.h"
#include "fuzz/converter_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::capFileSize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::convertInput(
      data, size, "svf_fuzzer",
      [](converter::device::QK502Device& device, converter::console::ConsoleSink& console, std::string_view text,
         const converter::config::QK502Settings& settings) {
        converter::console::InputPosition exceptionPosition;
        converter::svf::SvfReader reader(device, console, true, true, &exceptionPosition);
        // The FREQUENCY check runs as in qbxconv.
        reader.setTestClock({settings.clockFrequency.valueOr(0.0), device.tckFrequency()});
        reader.openText(text);
        return reader.result();
      },
      [](std::string_view text, const qbx::ByteSource& program, const converter::config::QK502Settings& settings,
         const fuzz::SetUp& setUp) {
        fuzz::NullConsole console;
        const converter::verify::ProgramCheck check = converter::verify::checkProgramText(
            text, program, converter::verify::clockSettings(settings, setUp.initialState, setUp.finalState),
            console, true);
        if (check.outcome == converter::verify::ProgramCheck::Outcome::kDifferent) {
          std::fprintf(stderr, "svf_fuzzer: the program differs from its SVF: %s\n",
                       converter::verify::mismatchText(*check.mismatch).c_str());
          std::abort();
        }
      });
}
