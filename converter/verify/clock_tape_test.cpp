#include "converter/verify/clock_tape.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "converter/console/console_sink.h"
#include "converter/svf/svf_reader.h"
#include "converter/verify/svf_clock_device.h"
#include "qbx/clock_test_text.h"

namespace converter::verify {
namespace {

// A stream written out clock by clock, with the origin of every span.
struct Recorder : qbx::ClockSink {
  void take(const qbx::ClockSpan& span) override {
    text.add(span, std::uint64_t{1} << 20);
    origins.push_back(span.origin);
  }
  qbx::testing::ClockText text;
  std::vector<std::uint64_t> origins;
};

std::string hexDigits(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string digits(count, '0');
  for (char& digit : digits) digit = "0123456789ABCDEF"[random() % 16];
  return digits;
}

// Every kind of span a tape records: short scans, a scan of data in memory,
// scans of data the converter keeps in files (TDI, TDO and MASK, then a scan
// that repeats only TDO, behind a header), a long run of idle clocks, TRST,
// and lines a byte's and two bytes' step apart.
std::string everyKindOfSpan() {
  constexpr std::size_t kLong = 804000;  // bits: more than a vector keeps in memory
  const std::string bits = std::to_string(kLong);
  return "TRST OFF;\nENDIR IDLE;\nENDDR DRPAUSE;\n"
         "SIR 8 TDI(AB) TDO(CD) MASK(F0);\n" + std::string(300, '\n') +
         "SIR 8 TDI(5A);\n"
         "SDR 200 TDI(" + hexDigits(50, 1) + ") TDO(" + hexDigits(50, 2) + ") MASK(" +
         hexDigits(50, 3) + ");\n"
         "RUNTEST IDLE 300000 TCK;\n"
         "TRST ON;\nTRST OFF;\n" + std::string(70000, '\n') +
         "SIR 8 TDI(A5);\n"
         "SDR " + bits + " TDI(" + hexDigits(kLong / 4, 4) + ") TDO(" + hexDigits(kLong / 4, 5) +
         ") MASK(" + hexDigits(kLong / 4, 6) + ");\n"
         "HDR 5 TDI(1F);\n"
         "SDR " + bits + " TDO(" + hexDigits(kLong / 4, 7) + ");\n"
         "SIR 8 TDI(02);\n";
}

// The clocks a device sends for `svf`: straight to the recorder, or through
// `tape` when there is one.
Recorder clocksOf(const std::string& svf, ClockTape* tape) {
  Recorder recorder;
  SvfClockDevice device(tape != nullptr ? static_cast<qbx::ClockSink&>(*tape) : recorder, {});
  std::ostringstream out;
  std::ostringstream err;
  converter::console::StreamConsoleSink console(out, err);
  converter::svf::SvfReader reader(device, console, false, false);
  device.setLineSource(reader);
  reader.openText(svf);
  EXPECT_TRUE(reader.result()) << err.str();
  if (tape != nullptr) {
    tape->close(reader.line(), device.uncomparedScans());
    EXPECT_TRUE(tape->complete());
    EXPECT_EQ(reader.line(), tape->endOrigin());
    tape->play(recorder);
  }
  return recorder;
}

TEST(ClockTapeTest, PlaysTheClocksItRecordedWithTheirLines) {
  const std::string svf = everyKindOfSpan();
  const Recorder direct = clocksOf(svf, nullptr);
  ClockTape holding;
  ClockTape copying(0);
  for (ClockTape* tape : {&holding, &copying}) {
    const Recorder played = clocksOf(svf, tape);
    EXPECT_EQ(direct.text.tms, played.text.tms);
    EXPECT_EQ(direct.text.tdi, played.text.tdi);
    EXPECT_EQ(direct.text.tdo, played.text.tdo);
    EXPECT_EQ(direct.text.mask, played.text.mask);
    EXPECT_EQ(direct.text.events, played.text.events);
    EXPECT_EQ(direct.origins, played.origins);
  }
  EXPECT_GT(direct.text.tms.size(), 1900000u);
  // The first long scan's TDI, TDO and MASK, and the second's TDO: its TDI
  // and MASK are those of the first, held once.
  EXPECT_EQ(4u, holding.heldVectors());
  EXPECT_EQ(0u, copying.heldVectors());
}

}  // namespace
}  // namespace converter::verify
