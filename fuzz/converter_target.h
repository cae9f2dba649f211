#pragma once

// What the fuzz targets of the two input readers (SVF text, XSVF) share: the
// reader drives the real QK502 device and generator, as qbxconv wires them.
// The first byte of an input picks one of four set-ups (default capacities,
// tiny capacities, load-on-the-fly with big-endian output, other start and
// end states with unmasked compares off); the rest is the input file. The
// QBX program goes to memory and the console output is dropped.
//
// Every program the converter writes without an exception (after an input
// error too, since what was read is still finished and written) must pass
// qbxdump's checks, and list and trace without an exception: the converter
// and the inspector hold each other to one format. A program converted
// without error must also give, clock by clock, what its input asks for,
// where the target has a check for that.
//
// A few bytes can ask for a scan of four billion bits, which the converter
// handles by streaming it through files, but which would stall the fuzzer for
// minutes on one input. So every file the target writes is capped at 128 MB
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that writes fail instead), and the
// in-memory output at the same size: such inputs end quickly in the storage
// and write failures the converter reports, which are worth reaching too.
//
// Example:
//   extern "C" int LLVMFuzzerInitialize(int*, char***) { fuzz::capFileSize(); return 0; }
//   extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
//     return fuzz::convertInput(data, size, "x_fuzzer",
//         [](QK502Device& device, ConsoleSink& console, std::string_view input,
//            const QK502Settings&) { ...read the input, return whether it was converted... },
//         [](std::string_view input, const qbx::ByteSource& program, const QK502Settings&,
//            const fuzz::SetUp&) { ...hold the program against the input... });
//   }

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/config/qk502_settings.h"
#include "converter/config/tap_configuration.h"
#include "converter/device/qk502_device.h"
#include "converter/generator/qk502_generator.h"
#include "fuzz/null_stream.h"
#include "qbx/memory_byte_source.h"
#include "qbxdump/qbx_dump.h"

namespace fuzz {

struct SetUp {
  const char* settings;
  converter::generator::ByteOrder byteOrder;
  converter::tap::TapState initialState;
  converter::tap::TapState finalState;
  bool loadOnTheFly;
};

inline constexpr SetUp kSetUps[] = {
    {"DeviceType = QK502\n", converter::generator::ByteOrder::LittleEndian, converter::tap::UNK,
     converter::tap::TLR, false},
    {"DeviceType = QK502\nMaximumVectors = 2\nMaximumMacros = 1\nVectorSlotBitWidth = 16\n",
     converter::generator::ByteOrder::LittleEndian, converter::tap::UNK, converter::tap::TLR, false},
    {"DeviceType = QK502\nMaximumVectors = 3\nVectorSlotBitWidth = 100\n",
     converter::generator::ByteOrder::BigEndian, converter::tap::UNK, converter::tap::TLR, true},
    {"DeviceType = QK502\nEmulateUnmaskedCompare = false\nMaximumMacros = 3\n",
     converter::generator::ByteOrder::LittleEndian, converter::tap::TLR, converter::tap::RTI, false},
};

inline constexpr std::streamsize kFileCap = std::streamsize{128} << 20;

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

/// Caps every file the target writes; call from LLVMFuzzerInitialize.
inline void capFileSize() {
  const rlimit limit{static_cast<rlim_t>(kFileCap), RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &limit);
}

/// Checks the written program with qbxdump, then lists and traces it.
inline void inspect(const qbx::ByteSource& source, const char* target) {
  NullBuffer sink;
  std::ostream null(&sink);
  try {
    const std::uint64_t clocks = qbxdump::QbxDump::validate(source);
    qbxdump::DumpOptions options;
    qbxdump::QbxDump::print(source, "fuzz.qbx", options, clocks, null);
    options.mode = qbxdump::DumpMode::Trace;
    qbxdump::QbxDump::print(source, "fuzz.qbx", options, clocks, null);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: qbxdump rejects the converted program: %s\n", target, e.what());
    std::abort();
  }
}

/// Converts one fuzz input: `read(device, console, input, settings)` reads the
/// input (all but the first byte) through the device of the set-up the first
/// byte picks, and says whether it was converted without error; the program
/// written must then pass inspect(), and a converted one
/// `check(input, program, settings, setUp)`.
template <typename Read, typename Check>
int convertInput(const std::uint8_t* data, std::size_t size, const char* target, Read read, Check check) {
  if (size == 0) return 0;
  // Set on every input: libFuzzer installs its own SIGXFSZ handler after
  // initialisation, which would end the run at the cap.
  std::signal(SIGXFSZ, SIG_IGN);
  const SetUp& setUp = kSetUps[data[0] % std::size(kSetUps)];
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::istringstream settingsText(setUp.settings);
  const converter::config::QK502Configuration configuration(settingsText, "fuzz.cfg");
  CappedOutput buffer;
  std::ostream output(&buffer);
  std::optional<converter::config::QK502Settings> read_settings;
  bool converted = false;
  try {
    NullConsole console;
    const auto& settings = read_settings.emplace(converter::config::QK502Settings::read(configuration));
    // The set-ups are all usable; the check is what the driver does first.
    if (settings.firstProblem()) return 0;
    converter::generator::QK502Generator generator(settings, &output, setUp.byteOrder, console);
    converter::device::QK502Device::Flags flags;
    flags.loadOnTheFly = setUp.loadOnTheFly;
    converter::device::QK502Device device(&generator, settings, setUp.initialState, setUp.finalState, flags);
    converted = read(device, console, input, settings);
  } catch (const std::exception&) {
    // Device, generator and vector failures are reported by exception: the
    // driver turns them into "Processing Failed", so they are outcomes here.
    return 0;
  }
  const std::string program = buffer.str();
  const qbx::MemoryByteSource source(std::vector<std::uint8_t>(program.begin(), program.end()));
  inspect(source, target);
  // A file with input errors is written as far as it was read; only a
  // converted one is the whole of its input.
  if (converted) check(input, source, *read_settings, setUp);
  return 0;
}

}  // namespace fuzz
