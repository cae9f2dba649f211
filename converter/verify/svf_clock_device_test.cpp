#include "converter/verify/svf_clock_device.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "converter/console/console_sink.h"
#include "converter/svf/svf_reader.h"
#include "qbx/clock_test_text.h"

namespace converter::verify {
namespace {

namespace state = converter::tap;

// Records the stream a device sends, clock by clock.
struct Recorder : qbx::ClockSink {
  void take(const qbx::ClockSpan& span) override {
    text.add(span);
    if (span.kind != qbx::ClockSpan::Kind::Trst) lines.push_back(span.origin);
  }
  qbx::testing::ClockText text;
  std::vector<std::uint64_t> lines;
};

struct Stream {
  qbx::testing::ClockText clocks;
  std::vector<std::uint64_t> lines;
  std::uint64_t uncompared = 0;
};

Stream clocksOf(const std::string& svf, SvfClockSettings settings = {}) {
  Recorder recorder;
  SvfClockDevice device(recorder, settings);
  std::ostringstream out;
  std::ostringstream err;
  converter::console::StreamConsoleSink console(out, err);
  converter::svf::SvfReader reader(device, console, false, false);
  device.setLineSource(reader);
  reader.openText(svf);
  EXPECT_TRUE(reader.result()) << err.str();
  return {recorder.text, recorder.lines, device.uncomparedScans()};
}

SvfClockSettings from(state::TapState initial, state::TapState final) {
  SvfClockSettings settings;
  settings.initialState = initial;
  settings.finalState = final;
  return settings;
}

TEST(SvfClockDeviceTest, AScanWithTheResetAndTheFinalMoveOfAPlainConversion) {
  const Stream s = clocksOf("SIR 8 TDI(AB) TDO(CD) MASK(F0);\n");
  // Reset; TLR to Capture-IR; into Shift-IR; AB bit 0 first, the last with
  // TMS high; Exit1-IR to Run-Test/Idle; to Test-Logic-Reset for -FTLR.
  EXPECT_EQ("11111" "0110" "0" "00000001" "10" "111", s.clocks.tms);
  EXPECT_EQ("00000" "0000" "0" "11010101" "00" "000", s.clocks.tdi);
  EXPECT_EQ("-----" "----" "-" "----0011" "--" "---", s.clocks.tdo);
  // Each span carries its SVF line: the reset, the scan (short enough to
  // be one span, paths and all), and the final move after the last line.
  EXPECT_EQ((std::vector<std::uint64_t>{1, 1, 2}), s.lines);
}

TEST(SvfClockDeviceTest, RunsClockToEnterTheirStateHoldItAndLeaveIt) {
  struct Case {
    const char* svf;
    const char* tms;
  };
  const Case cases[] = {
      // Entering the state the TAP is in, and ending there, are a clock each.
      {"RUNTEST IDLE 3 TCK;\n", "0" "000" "0"},
      // Test-Logic-Reset is held with TMS high.
      {"RUNTEST RESET 2 TCK ENDSTATE IDLE;\n", "111" "11" "0"},
      // 10 us at 500 kHz is 5 clocks, more than the count asks for.
      {"RUNTEST 2 TCK 1.0E-5 SEC;\n", "0" "00000" "0"},
      // A maximum time cuts the count: 2 us is one clock.
      {"RUNTEST 9 TCK 0 SEC MAXIMUM 2.0E-6 SEC;\n", "0" "0" "0"},
      {"RUNTEST DRPAUSE 1 TCK ENDSTATE IDLE;\n", "1010" "0" "110"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.tms, clocksOf(c.svf, from(state::RTI, state::RTI)).clocks.tms) << c.svf;
  }
}

TEST(SvfClockDeviceTest, ARunTestTimeBeyondTheCounterFails) {
  Recorder recorder;
  SvfClockDevice device(recorder, from(state::RTI, state::RTI));
  std::ostringstream out;
  converter::console::StreamConsoleSink console(out, out);
  converter::svf::SvfReader reader(device, console, false, false);
  EXPECT_THROW(reader.openText("RUNTEST 9000 SEC;\n"), converter::device::TapDeviceException);
}

TEST(SvfClockDeviceTest, KeepsTdiAndMaskPerRegisterAndTdoForItsOwnScan) {
  const Stream s = clocksOf(
      "SDR 4 TDI(3) TDO(1) MASK(E);\n"  // compares bits 1 to 3
      "SDR 4 TDO(2);\n"                 // the same TDI and MASK
      "SDR 4;\n"                        // compares nothing
      "SDR 2 TDI(1) TDO(1);\n",         // a MASK of another length goes: every bit
      from(state::RTI, state::RTI));
  // Each scan: RTI to Capture-DR and into Shift-DR (3 clocks), its bits, Exit1-DR to RTI (2).
  EXPECT_EQ("000" "1100" "00" "000" "1100" "00" "000" "1100" "00" "000" "10" "00", s.clocks.tdi);
  EXPECT_EQ("---" "-000" "--" "---" "-100" "--" "---" "----" "--" "---" "10" "--", s.clocks.tdo);
}

TEST(SvfClockDeviceTest, ATdoWithoutMaskIsComparedOnlyWhenTheSettingsEmulateIt) {
  SvfClockSettings settings = from(state::RTI, state::RTI);
  const Stream emulated = clocksOf("SIR 2 TDI(1) TDO(2);\n", settings);
  EXPECT_EQ("----" "01" "--", emulated.clocks.tdo);
  EXPECT_EQ(0u, emulated.uncompared);
  settings.emulateUnmaskedCompare = false;
  const Stream plain = clocksOf("SIR 2 TDI(1) TDO(2);\n", settings);
  EXPECT_EQ("----" "--" "--", plain.clocks.tdo);
  EXPECT_EQ(1u, plain.uncompared);
}

TEST(SvfClockDeviceTest, PausesHeadersTrailersAndStateListsFollowThePathTable) {
  const Stream s = clocksOf(
      "HIR 2 TDI(1);\nTIR 1 TDI(1);\nSIRP 3 TDI(0);\n"  // header 10, data 000, trailer 1
      "HIR 0;\nTIR 0;\nSTATE DRPAUSE IRPAUSE;\n",
      from(state::RTI, state::RTI));
  // To Capture-IR, into Shift-IR, 6 bits, Exit1-IR to Pause-IR to RTI, then
  // RTI to Pause-DR and Pause-DR to Pause-IR, then back for -FRTI.
  EXPECT_EQ("110" "0" "000001" "0" "110" "1010" "1111010" "110", s.clocks.tms);
  EXPECT_EQ("000" "0" "100001" "0" "000" "0000" "0000000" "000", s.clocks.tdi);
}

TEST(SvfClockDeviceTest, TrstChangesAreSentAndTrstOnResetsTheTap) {
  const Stream s = clocksOf("TRST ON;\nTRST Z;\nTRST ABSENT;\nSDR 1 TDI(1);\n",
                            from(state::RTI, state::UNK));
  EXPECT_EQ((std::vector<std::string>{"TRST 1 @0", "TRST 0 @0"}), s.clocks.events);
  EXPECT_EQ("0100" "1" "10", s.clocks.tms);  // from Test-Logic-Reset
}

}  // namespace
}  // namespace converter::verify
