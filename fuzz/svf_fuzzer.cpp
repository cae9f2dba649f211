// Fuzz target: the SVF reader driving the real QK502 device and generator
// (see converter_target.h); the input after the set-up byte is SVF text.
// A converted file must also give, clock by clock, what its SVF asks for,
// and the clocks recorded as qbxconv -V records them must say the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "converter/config/qk502_settings.h"
#include "converter/svf/svf_reader.h"
#include "converter/verify/clock_tape.h"
#include "converter/verify/program_check.h"
#include "converter/verify/recording_device.h"
#include "fuzz/converter_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::capFileSize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The clocks recorded while the SVF is converted, as qbxconv -V records
  // them, must check the program exactly as a second reading of the SVF does.
  std::optional<converter::verify::ClockTape> tape;
  return fuzz::convertInput(
      data, size, "svf_fuzzer",
      [&tape](converter::device::QK502Device& device, converter::console::ConsoleSink& console,
              std::string_view text, const converter::config::QK502Settings& settings) {
        tape.emplace();
        converter::verify::RecordingDevice recording(
            device, *tape, converter::verify::clockSettings(settings, device.initialState(), device.finalState()));
        converter::console::InputPosition exceptionPosition;
        converter::svf::SvfReader reader(recording, console, true, true, &exceptionPosition);
        recording.setLineSource(reader);
        // The FREQUENCY check runs as in qbxconv.
        reader.setTestClock({settings.clockFrequency.valueOr(0.0), device.tckFrequency()});
        reader.openText(text);
        return reader.result();
      },
      [&tape](std::string_view text, const qbx::ByteSource& program, const converter::config::QK502Settings& settings,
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
        if (!tape || !tape->complete()) return;
        const converter::verify::ProgramCheck taped = converter::verify::checkProgramTape(*tape, program);
        if (taped.outcome != check.outcome || taped.clocks != check.clocks ||
            taped.uncomparedScans != check.uncomparedScans) {
          std::fprintf(stderr, "svf_fuzzer: the recorded clocks check otherwise than the SVF: %s\n",
                       taped.mismatch ? converter::verify::mismatchText(*taped.mismatch).c_str()
                                      : converter::verify::verifiedText(taped.clocks).c_str());
          std::abort();
        }
      });
}
