/*
 * Tests checkProgram and checkProgramTape end to end. convert() runs SVF text through the QK502
 * generator in memory and can record a ClockTape on the way; check() writes the SVF to a temporary
 * file, validates the program and checks it. The tests vary conversion options and expect a match,
 * edit one bit or append one line of the SVF to pin the exact mismatch text, and hold the tape
 * path against a second read. They also show that an input that fails to parse is reported as
 * kSvfFailed.
 */
#include "converter/verify/program_check.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "converter/config/qk502_settings.h"
#include "converter/config/tap_configuration.h"
#include "converter/console/console_sink.h"
#include "converter/device/qk502_device.h"
#include "converter/generator/qk502_generator.h"
#include "converter/svf/svf_reader.h"
#include "converter/verify/recording_device.h"
#include "qbx/clock_test_text.h"
#include "qbx/memory_byte_source.h"
#include "qbx/program_clocks.h"
#include "qbx/qbx_test_file.h"
#include "qbx/validate_program.h"

namespace converter::verify {
namespace {

namespace state = converter::tap;
using converter::generator::ByteOrder;
using qbx::testing::Bytes;

// Scans with and without expected data, headers, a pause, runs in several
// states, state moves and TRST: every kind of macro.
constexpr const char* kProgram =
    "TRST OFF;\n"
    "ENDIR IDLE;\nENDDR DRPAUSE;\n"
    "HIR 3 TDI(5);\n"
    "SIR 8 TDI(AB) TDO(CD) MASK(F0);\n"
    "SDR 40 TDI(123456789A) TDO(0FEDCBA987);\n"
    "SDR 40 TDI(1111111111);\n"
    "HIR 0;\nSIRP 8 TDI(02);\n"
    "RUNTEST IDLE 100 TCK 1.0E-4 SEC;\n"
    "RUNTEST RESET 7 TCK ENDSTATE IDLE;\n"
    "STATE DRPAUSE IRPAUSE;\n"
    "TRST ON;\nTRST OFF;\n"
    "SDR 40 TDI(0000000001) TDO(0000000001) MASK(FFFFFFFFFF);\n";

// The defaults are a plain conversion: an unknown start state, a final move to Test-Logic-Reset,
// little-endian bytes and no loading on the fly.
struct Options {
  std::string settings = "DeviceType = QK502\n";
  state::TapState initial = state::UNK;
  state::TapState final = state::TLR;
  ByteOrder order = ByteOrder::LittleEndian;
  bool loadOnTheFly = false;
};

// What qbxconv writes for `svf`, converted in memory; with a `tape`, the
// clocks the SVF asks for are recorded on it as qbxconv -V records them.
Bytes convert(const std::string& svf, const Options& options, ClockTape* tape = nullptr) {
  // The settings text is parsed as a configuration file named test.cfg, so each test can add lines
  // to it.
  std::istringstream text(options.settings);
  const converter::config::QK502Configuration configuration(text, "test.cfg");
  const auto settings = converter::config::QK502Settings::read(configuration);
  std::ostringstream program;
  std::ostringstream console_text;
  // Output and errors share one buffer, which is printed when the read fails.
  converter::console::StreamConsoleSink console(console_text, console_text);
  converter::generator::QK502Generator generator(settings, &program, options.order, console);
  converter::device::QK502Device::Flags flags;
  flags.loadOnTheFly = options.loadOnTheFly;
  converter::device::QK502Device device(&generator, settings, options.initial, options.final, flags);
  std::optional<RecordingDevice> recording;
  if (tape != nullptr) {
    // The tape uses clock settings derived from the same configuration as the conversion, so a
    // later tape check compares as a re-read would.
    recording.emplace(device, *tape, clockSettings(settings, options.initial, options.final));
  }
  converter::svf::SvfReader reader(recording ? static_cast<converter::device::TapDevice&>(*recording) : device,
                                   console, true, true);
  // Set before openText so that every recorded span carries its SVF line.
  if (recording) recording->setLineSource(reader);
  reader.openText(svf);
  EXPECT_TRUE(reader.result()) << console_text.str();
  const std::string bytes = program.str();
  return Bytes(bytes.begin(), bytes.end());
}

struct Checked {
  ProgramCheck check;
  std::string text;  // the mismatch, or the verified line
  std::string console;
};

Checked check(const std::string& svf, const Bytes& program, const Options& options) {
  // checkProgram takes a path, so the SVF goes through a temporary file.
  const qbx::testing::TempFile file(Bytes(svf.begin(), svf.end()));
  const qbx::MemoryByteSource source(program);
  qbx::validateProgram(source);
  std::istringstream text(options.settings);
  const converter::config::QK502Configuration configuration(text, "test.cfg");
  // These settings come from the Options passed here, so a program converted under one
  // configuration can be checked under another.
  const SvfClockSettings settings = clockSettings(
      converter::config::QK502Settings::read(configuration), options.initial, options.final);
  std::ostringstream console_text;
  converter::console::StreamConsoleSink console(console_text, console_text);
  Checked result;
  result.check = checkProgram(file.path(), source, settings, console);
  result.console = console_text.str();
  // A single string, so each test compares one text.
  result.text = result.check.mismatch ? mismatchText(*result.check.mismatch)
                                      : verifiedText(result.check.clocks);
  return result;
}

TEST(ProgramCheckTest, EveryConversionOfAProgramMatchesItsSvf) {
  // Six variants: the defaults, Run-Test/Idle at both ends, -L, big-endian bytes, small vector and
  // macro limits, and interrupt, TRST mode and divider settings.
  std::vector<Options> variants(6);
  variants[1].initial = state::RTI;
  variants[1].final = state::RTI;
  variants[2].loadOnTheFly = true;
  variants[3].order = ByteOrder::BigEndian;
  variants[4].settings += "MaximumVectors = 1\nMaximumMacros = 2\n";
  variants[5].settings += "VectorInterruptEnable = true\nTrstMode = High\nClockDivider = 8\n";
  std::uint64_t plain_clocks = 0;
  for (const Options& options : variants) {
    const Checked c = check(kProgram, convert(kProgram, options), options);
    EXPECT_EQ(ProgramCheck::Outcome::kSame, c.check.outcome) << c.text << c.console;
    // Taken from the first variant, the plain conversion.
    if (plain_clocks == 0) plain_clocks = c.check.clocks;
    EXPECT_GT(c.check.clocks, 290u);
  }
  // Slots, byte order and -L do not show: the same clocks, the same count.
  EXPECT_EQ(plain_clocks, check(kProgram, convert(kProgram, variants[2]), variants[2]).check.clocks);
}

// The check reads a program's short scans as one span each; the clocks and
// the record of each clock must be those the span-by-span walk gives.
TEST(ProgramCheckTest, WholeShortScansGiveTheClocksOfTheSpanBySpanWalk) {
  std::vector<Options> variants(3);
  variants[1].initial = state::RTI;
  variants[2].order = ByteOrder::BigEndian;
  for (const Options& options : variants) {
    const Bytes program = convert(kProgram, options);
    const qbx::MemoryByteSource source(program);
    std::array<qbx::testing::ClockText, 2> texts;
    std::array<std::vector<std::uint64_t>, 2> records;
    // The arrays are indexed by the flag: 0 is the span-by-span walk and 1 is whole short scans.
    for (const bool whole : {false, true}) {
      qbx::ProgramClocks clocks(source);
      clocks.setWholeShortScans(whole);
      while (const qbx::ClockSpan* span = clocks.next()) {
        texts[whole].add(*span);
        // The record of every clock.
        if (span->kind == qbx::ClockSpan::Kind::Clocks) {
          // The resize fills each newly added clock with this span's record. Example: 8 clocks
          // added after 14 set entries 14 to 21 to this span's origin.
          records[whole].resize(texts[whole].tms.size(), span->origin);
        }
      }
    }
    // Fewer spans, yet the same clocks and records.
    EXPECT_LT(texts[1].spans, texts[0].spans);
    EXPECT_EQ(texts[0].tms, texts[1].tms);
    EXPECT_EQ(texts[0].tdi, texts[1].tdi);
    EXPECT_EQ(texts[0].tdo, texts[1].tdo);
    EXPECT_EQ(texts[0].mask, texts[1].mask);
    EXPECT_EQ(texts[0].events, texts[1].events);
    EXPECT_EQ(records[0], records[1]);
  }
}

TEST(ProgramCheckTest, NamesTheFirstClockThatDiffersWithItsLineAndRecord) {
  const Options options;
  const Bytes program = convert(kProgram, options);
  std::string one_tdi_bit = kProgram;
  one_tdi_bit.replace(one_tdi_bit.find("TDI(AB)"), 7, "TDI(AA)");
  std::string one_mask_bit = kProgram;
  // F0 becomes F8, which sets mask bit 3, three clocks after bit 0: clock 14 + 3 = 17.
  one_mask_bit.replace(one_mask_bit.find("MASK(F0)"), 8, "MASK(F8)");
  // Reset (5), TLR to Capture-IR (4), into Shift-IR, header 3 bits: bit 0 of AB is clock 14.
  EXPECT_EQ("Verification failed at clock 14 (SVF line 5, program record 11): TDI is 1, the SVF "
            "asks for 0",
            check(one_tdi_bit, program, options).text);
  EXPECT_EQ("Verification failed at clock 17 (SVF line 5, program record 11): MASK is 0, the SVF "
            "asks for 1",
            check(one_mask_bit, program, options).text);
  // The program's final move from Pause-DR to Test-Logic-Reset is five TMS-high
  // clocks; a STATE IDLE before it gives 1, 1, 0.
  EXPECT_EQ("Verification failed at clock 303 (SVF line 16, program record 36): TMS is 1, the "
            "SVF asks for 0",
            check(std::string(kProgram) + "STATE IDLE;\n", program, options).text);
}

TEST(ProgramCheckTest, AProgramMustEndWhereItsSvfEnds) {
  Options options;
  // With no final move the program ends with its last SVF step, so an appended STATE IDLE asks for
  // clocks the program lacks.
  options.final = state::UNK;
  const Bytes program = convert(kProgram, options);
  EXPECT_EQ("Verification failed at clock 301 (SVF line 16, end of program): the program ends, "
            "the SVF asks for more clocks",
            check(std::string(kProgram) + "STATE IDLE;\n", program, options).text);
  std::string shorter = kProgram;
  shorter.resize(shorter.find("RUNTEST IDLE"));
  EXPECT_EQ("Verification failed at clock 132 (SVF line 10, program record 23): the program goes "
            "on, the SVF asks for no more clocks",
            check(shorter, program, options).text);
}

TEST(ProgramCheckTest, ATrstPulseMustReachTheProgram) {
  const Options options;
  const std::string with_pulse = "SIR 8 TDI(AB);\nTRST ON;\nTRST OFF;\nSIR 8 TDI(AB);\n";
  const std::string without = "SIR 8 TDI(AB);\nSIR 8 TDI(AB);\n";
  // The first scan: reset (5), TLR to Capture-IR (4), into Shift-IR, 8 bits, Exit1-IR to RTI (2).
  EXPECT_EQ("Verification failed at clock 21 (SVF line 2, program record 12): TRST is OFF, the "
            "SVF asks for ON",
            check(with_pulse, convert(without, options), options).text);
  // Swapped, the program has the pulse and the SVF does not. The record numbers differ by the two
  // TRST records.
  EXPECT_EQ("Verification failed at clock 21 (SVF line 2, program record 10): TRST is ON, the "
            "SVF asks for OFF",
            check(without, convert(with_pulse, options), options).text);
}

TEST(ProgramCheckTest, ATdoTheSettingsDoNotCompareIsNotAskedForAndIsCounted) {
  Options options;
  options.settings += "EmulateUnmaskedCompare = false\n";
  // The first scan has TDO without MASK, so with EmulateUnmaskedCompare false it is counted and
  // not compared. The second scan has a MASK and is compared.
  const std::string svf = "SIR 8 TDI(AB) TDO(CD);\nSIR 8 TDI(AB) TDO(CD) MASK(FF);\n";
  const Checked c = check(svf, convert(svf, options), options);
  EXPECT_EQ(ProgramCheck::Outcome::kSame, c.check.outcome) << c.text;
  EXPECT_EQ(1u, c.check.uncomparedScans);
  EXPECT_EQ("NOTE: 1 scan with TDO but no MASK is not compared (EmulateUnmaskedCompare is false)",
            uncomparedText(c.check.uncomparedScans));
  // Read with the default, the SVF's TDO asks for a compare the program does not make.
  EXPECT_EQ("Verification failed at clock 11 (SVF line 1, program record 9): MASK is 0, the SVF "
            "asks for 1",
            check(svf, convert(svf, options), Options{}).text);
}

// qbxconv -V plays the clocks it recorded while converting instead of
// reading the SVF again: the same result, mismatch and all.
TEST(ProgramCheckTest, ATapeRecordedWhileConvertingChecksAsTheSvfReadAgain) {
  // A scan long enough for the converter to keep its TDI in a file.
  std::string long_tdi(201000, 'A');
  // 201000 hex digits make 804000 bits. The MASK has an extra leading digit, and only its final F
  // sets bits, so only bits 0 to 3 of TDO are compared.
  const std::string long_scan = std::string(kProgram) + "SDR 804000 TDI(" + long_tdi + ") TDO(" +
                                long_tdi + ") MASK(" + std::string(201000, '0') + "F);\n";
  long_tdi[1000] = 'B';  // bit 800,000 of the scan
  const std::string long_scan_one_bit = std::string(kProgram) + "SDR 804000 TDI(" + long_tdi +
                                        ") TDO(" + long_tdi + ") MASK(" + std::string(201000, '0') + "F);\n";
  std::string one_mask_bit = kProgram;
  one_mask_bit.replace(one_mask_bit.find("MASK(F0)"), 8, "MASK(F8)");
  // The SVF is the one checked and the program the one converted, so the two can differ.
  struct Case {
    std::string svf;      // checked
    std::string program;  // converted
    Options options;
  };
  Options from_idle;
  from_idle.initial = state::RTI;
  from_idle.final = state::RTI;
  Options uncompared;
  uncompared.settings += "EmulateUnmaskedCompare = false\n";
  const std::vector<Case> cases = {
      {kProgram, kProgram, {}},
      {kProgram, kProgram, from_idle},
      {one_mask_bit, kProgram, {}},
      {std::string(kProgram) + "STATE IDLE;\n", kProgram, {}},
      {long_scan, long_scan, uncompared},
      {long_scan_one_bit, long_scan, {}},
  };
  for (const Case& c : cases) {
    const Bytes program = convert(c.program, c.options);
    // The tape records the checked SVF under the same options, so both paths see the same expected
    // clocks.
    const Checked read_again = check(c.svf, program, c.options);
    ClockTape tape;
    convert(c.svf, c.options, &tape);
    ASSERT_TRUE(tape.complete());
    const qbx::MemoryByteSource source(program);
    const ProgramCheck taped = checkProgramTape(tape, source);
    EXPECT_EQ(read_again.check.outcome, taped.outcome);
    EXPECT_EQ(read_again.text, taped.mismatch ? mismatchText(*taped.mismatch) : verifiedText(taped.clocks));
    EXPECT_EQ(read_again.check.clocks, taped.clocks);
    EXPECT_EQ(read_again.check.uncomparedScans, taped.uncomparedScans);
    // Only presence is compared: both paths name SVF lines.
    EXPECT_EQ(read_again.check.position.has_value(), taped.position.has_value());
  }
  // The long scan's TDI, TDO and MASK are held, not copied onto the tape;
  // the mismatch lies in the TDI.
  ClockTape tape;
  convert(long_scan_one_bit, {}, &tape);
  // The long scan's TDI, TDO and MASK, one held vector each.
  EXPECT_EQ(3u, tape.heldVectors());
  EXPECT_EQ("Verification failed at clock 800302 (SVF line 16, program record 37): TDI is 0, the SVF "
            "asks for 1",
            check(long_scan_one_bit, convert(long_scan, {}), {}).text);
}

TEST(ProgramCheckTest, ReportsAnSvfThatDoesNotParse) {
  const Options options;
  // The program comes from valid SVF, while the checked text adds HALT to the scan so that it
  // fails to parse. The reader's error reaches the console.
  const Checked c = check("SIR 8 TDI(AB) HALT;\n", convert("SIR 8 TDI(AB);\n", options), options);
  EXPECT_EQ(ProgramCheck::Outcome::kSvfFailed, c.check.outcome);
  EXPECT_NE(std::string::npos, c.console.find("ERROR Processing input file")) << c.console;
}

}  // namespace
}  // namespace converter::verify
