// Fuzz target: the SVF reader driving the real QK502 device and generator, as
// qbxconv wires them. The first byte picks one of four set-ups (default
// capacities, tiny capacities, load-on-the-fly with big-endian output, other
// start and end states with unmasked compares off); the rest is the SVF text.
// The QBX program goes to memory and the console output is dropped.
//
// Every program the converter writes without an exception (after a syntax
// error too, since what was read is still finished and written) must pass
// qbxdump's checks, and list and trace without an exception: the converter and
// the inspector hold each other to one format. A program converted without
// error must also give, clock by clock, what its SVF asks for.
//
// A few bytes can ask for a scan of four billion bits, which the converter
// handles by streaming it through files, but which would stall the fuzzer for
// minutes on one input. So every file the target writes is capped at 128 MB
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that writes fail instead), and the
// in-memory output at the same size: such inputs end quickly in the storage
// and write failures the converter reports, which are worth reaching too.

#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/config/tap_configuration.h"
#include "converter/config/qk502_settings.h"
#include "converter/device/qk502_device.h"
#include "converter/generator/qk502_generator.h"
#include "converter/svf/svf_reader.h"
#include "converter/verify/program_check.h"
#include "fuzz/null_stream.h"
#include "qbx/memory_byte_source.h"
#include "qbxdump/qbx_dump.h"

namespace {

using converter::config::QK502Configuration;
using converter::config::QK502Settings;
using converter::device::QK502Device;
using converter::tap::TapState;
using converter::generator::ByteOrder;
using converter::generator::QK502Generator;

struct SetUp {
  const char* settings;
  ByteOrder byteOrder;
  TapState initialState;
  TapState finalState;
  bool loadOnTheFly;
};

constexpr SetUp kSetUps[] = {
    {"DeviceType = QK502\n", ByteOrder::LittleEndian, converter::tap::UNK,
     converter::tap::TLR, false},
    {"DeviceType = QK502\nMaximumVectors = 2\nMaximumMacros = 1\nVectorSlotBitWidth = 16\n",
     ByteOrder::LittleEndian, converter::tap::UNK, converter::tap::TLR, false},
    {"DeviceType = QK502\nMaximumVectors = 3\nVectorSlotBitWidth = 100\n", ByteOrder::BigEndian,
     converter::tap::UNK, converter::tap::TLR, true},
    {"DeviceType = QK502\nEmulateUnmaskedCompare = false\nMaximumMacros = 3\n",
     ByteOrder::LittleEndian, converter::tap::TLR, converter::tap::RTI, false},
};

constexpr std::streamsize kFileCap = std::streamsize{128} << 20;

// An in-memory output file that refuses to grow past kFileCap, as a file does
// under RLIMIT_FSIZE.
class CappedOutput : public std::stringbuf {
 protected:
  int_type overflow(int_type c) override {
    if (pptr() - pbase() >= kFileCap) return traits_type::eof();
    return std::stringbuf::overflow(c);
  }
  std::streamsize xsputn(const char_type* text, std::streamsize count) override {
    const std::streamsize room = kFileCap - (pptr() - pbase());
    return std::stringbuf::xsputn(text, std::max<std::streamsize>(0, std::min(count, room)));
  }
};

// Checks the written program with qbxdump, then lists and traces it; and
// holds it against the SVF it came from, clock by clock.
void inspect(const std::string& program, std::string_view svf, const QK502Settings& settings,
             const SetUp& setUp) {
  const qbx::MemoryByteSource source(std::vector<std::uint8_t>(program.begin(), program.end()));
  fuzz::NullBuffer sink;
  std::ostream null(&sink);
  try {
    const std::uint64_t clocks = qbxdump::QbxDump::validate(source);
    qbxdump::DumpOptions options;
    qbxdump::QbxDump::print(source, "fuzz.qbx", options, clocks, null);
    options.mode = qbxdump::DumpMode::Trace;
    qbxdump::QbxDump::print(source, "fuzz.qbx", options, clocks, null);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "svf_fuzzer: qbxdump rejects the converted program: %s\n", e.what());
    std::abort();
  }
  // A file with syntax errors is written as far as it was read; only a
  // converted one is the whole of its SVF.
  if (svf.empty()) return;
  fuzz::NullConsole console;
  const converter::verify::ProgramCheck check = converter::verify::checkProgramText(
      svf, source,
      converter::verify::clockSettings(settings, setUp.initialState, setUp.finalState), console,
      true);
  if (check.outcome == converter::verify::ProgramCheck::Outcome::kDifferent) {
    std::fprintf(stderr, "svf_fuzzer: the program differs from its SVF: %s\n",
                 converter::verify::mismatchText(*check.mismatch).c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const rlimit limit{static_cast<rlim_t>(kFileCap), RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &limit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Set on every input: libFuzzer installs its own SIGXFSZ handler after
  // initialisation, which would end the run at the cap.
  std::signal(SIGXFSZ, SIG_IGN);
  const SetUp& setUp = kSetUps[data[0] % std::size(kSetUps)];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::istringstream settingsText(setUp.settings);
  const QK502Configuration configuration(settingsText, "fuzz.cfg");
  const QK502Settings settings = QK502Settings::read(configuration);
  CappedOutput buffer;
  std::ostream output(&buffer);
  bool converted = false;
  try {
    fuzz::NullConsole console;
    QK502Generator generator(&configuration, settings, &output, setUp.byteOrder, console);
    QK502Device::Flags flags;
    flags.loadOnTheFly = setUp.loadOnTheFly;
    QK502Device device(&generator, &configuration, settings, setUp.initialState, setUp.finalState, flags);
    converter::svf::SvfLine exceptionLine = 0;
    converter::svf::SvfReader reader(device, console, true, true, &exceptionLine);
    reader.openText(text);
    converted = reader.result();
  } catch (const std::exception&) {
    // Device, generator and vector failures are reported by exception: the
    // driver turns them into "Processing Failed", so they are outcomes here.
    return 0;
  }
  inspect(buffer.str(), converted ? text : std::string_view(), settings, setUp);
  return 0;
}
