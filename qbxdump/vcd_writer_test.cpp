#include "qbxdump/vcd_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converter/tap/tap_state.h"
#include "qbx/memory_byte_source.h"
#include "qbxdump/qbx_dump.h"
#include "qbx/qbx_test_file.h"

namespace qbxdump {
namespace {

using qbx::testing::appendWords;
using qbx::testing::Bytes;

constexpr ByteOrder kOrder = ByteOrder::LittleEndian;

// The dump read back as a waveform viewer reads it: the values of tms, tdi,
// tdo, mask and scan at every rising edge of tck, as one string of '0'/'1'
// each, and the TAP state just after it.
struct Waveform {
  std::string timescale;
  std::string tms, tdi, tdo, mask, scan;
  std::string trstAtRise;  // trst at every rising edge
  std::vector<std::string> tapAfterRise;  // short state names, UNK for x
  std::vector<std::uint64_t> riseTimes;
  std::vector<std::string> comments;
  std::vector<std::string> scope;  // signal names in declaration order
  bool dataChangesWithRise = false;  // a data signal changed where tck rose
  bool tapChangesWithoutRise = false;  // tap_state changed where tck did not rise

  static Waveform parse(const std::string& vcd) {
    Waveform w;
    std::istringstream in(vcd);
    std::string token;
    std::map<char, std::string> names;
    std::map<std::string, char> values;
    std::uint64_t now = 0;
    std::uint64_t lastRise = ~std::uint64_t{0};
    std::map<std::uint64_t, bool> dataChangedAt;
    while (in >> token) {
      if (token == "$comment") {
        std::string text, word;
        while (in >> word && word != "$end") text += (text.empty() ? "" : " ") + word;
        w.comments.push_back(text);
      } else if (token == "$timescale") {
        std::string a, b;
        in >> a >> b;
        w.timescale = a + " " + b;
      } else if (token == "$var") {
        std::string type, width, code, name, word;
        in >> type >> width >> code >> name;
        while (in >> word && word != "$end") name += word;  // "tap_state" "[3]"
        names[code[0]] = name;
        w.scope.push_back(name);
      } else if (token[0] == '#') {
        now = std::stoull(token.substr(1));
        w.noteTap(values);
      } else if (token[0] == '0' || token[0] == '1' || token[0] == 'x') {
        const std::string& name = names.at(token[1]);
        values[name] = token[0];
        if (name == "tck" && token[0] == '1') {
          lastRise = now;
          w.riseTimes.push_back(now);
          w.tms += values["tms"];
          w.tdi += values["tdi"];
          w.tdo += values["tdo"];
          w.mask += values["mask"];
          w.scan += values["scan"];
          w.trstAtRise += values["trst"];
          w.tapPending = true;
          if (dataChangedAt[now]) w.dataChangesWithRise = true;
        } else if (name.rfind("tap_state", 0) == 0) {
          if (now != lastRise && !w.riseTimes.empty()) w.tapChangesWithoutRise = true;
        } else if (name != "tck") {
          dataChangedAt[now] = true;
          if (now == lastRise) w.dataChangesWithRise = true;
        }
      }
    }
    w.noteTap(values);
    return w;
  }

  bool hasComment(const std::string& start) const {
    for (const std::string& c : comments) {
      if (c.rfind(start, 0) == 0) return true;
    }
    return false;
  }

 private:
  bool tapPending = false;
  // The state after the last rise, once all of that time's changes are read.
  void noteTap(std::map<std::string, char>& values) {
    if (!tapPending) return;
    tapPending = false;
    std::string bits;
    for (int bit = 3; bit >= 0; --bit) bits += values["tap_state[" + std::to_string(bit) + "]"];
    tapAfterRise.push_back(bits.find('x') != std::string::npos
                               ? "UNK"
                               : std::string(converter::tap::tapStateShortName(std::stoi(bits, nullptr, 2))));
  }
};

std::string vcdOf(const Bytes& file, std::uint64_t maxClocks = 0) {
  MemoryByteSource source(file);
  QbxDump::validate(source);
  std::ostringstream out;
  VcdWriter(out, source, "t.qbx", maxClocks).write();
  return out.str();
}

// LSB-first bit string of the low `n` bits of `value`.
std::string bitsOf(std::uint32_t value, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += ((value >> i) & 1) ? '1' : '0';
  return text;
}

TEST(VcdWriterTest, ScanShiftsHeaderThenDataWithTheExpectedResponseUnderItsMask) {
  // The sample program: reset 11111, then an 8-bit IR scan with header A5,
  // TDI AB, TDO CD, stored mask 0F (SVF mask F0), path 0110 / 10, started twice.
  const Waveform w = Waveform::parse(vcdOf(qbx::testing::sampleProgram(kOrder)));
  EXPECT_EQ((std::vector<std::string>{"tck", "tms", "tdi", "tdo", "mask", "trst", "tap_state[3]",
                                      "tap_state[2]", "tap_state[1]", "tap_state[0]", "scan"}),
            w.scope);

  const std::string scanTms = "0110" + std::string("0") + std::string(15, '0') + "1" + "10";
  EXPECT_EQ("11111" + scanTms + scanTms, w.tms);

  // Capture to Shift shifts nothing; then header bits, then data bits.
  const std::string shifted = "0" + bitsOf(0xA5, 8) + bitsOf(0xAB, 8);
  const std::string idle4 = "0000", idle2 = "00";
  EXPECT_EQ("00000" + idle4 + shifted + idle2 + idle4 + shifted + idle2, w.tdi);

  // The header is not compared; the data is compared where the stored mask is 0.
  const std::string mask = "0" + std::string(8, '0') + bitsOf(~0x0Fu, 8);
  const std::string tdo = "0" + std::string(8, '0') + bitsOf(0xCD & ~0x0Fu, 8);
  EXPECT_EQ("00000" + idle4 + mask + idle2 + idle4 + mask + idle2, w.mask);
  EXPECT_EQ("00000" + idle4 + tdo + idle2 + idle4 + tdo + idle2, w.tdo);

  EXPECT_FALSE(w.dataChangesWithRise);
  EXPECT_TRUE(w.hasComment("end of program after 51 clocks; the TAP is in RTI"));
}

TEST(VcdWriterTest, TapStateChangesAsTckRisesAndScanCoversTheClocksInShift) {
  const Waveform w = Waveform::parse(vcdOf(qbx::testing::sampleProgram(kOrder)));
  // Unknown until the reset's fifth clock; then the path to Capture-IR, one
  // clock into Shift-IR, 16 clocks in it (the last leaves for Exit1-IR), and
  // the path to Run-Test/Idle: twice.
  std::vector<std::string> expected = {"UNK", "UNK", "UNK", "UNK", "TLR"};
  for (const char* from : {"RTI", "RTI"}) {
    expected.push_back(from);  // TMS 0 holds TLR -> RTI (first) and RTI (second)
    for (const char* s : {"SDS", "SIS", "CIR", "SIR"}) expected.push_back(s);
    expected.insert(expected.end(), 15, "SIR");
    for (const char* s : {"E1I", "UIR", "RTI"}) expected.push_back(s);
  }
  EXPECT_EQ(expected, w.tapAfterRise);
  EXPECT_FALSE(w.tapChangesWithoutRise);
  const std::string scanned = "00000" + std::string(5, '0') + std::string(16, '1') + "00";
  EXPECT_EQ(scanned + std::string(5, '0') + std::string(16, '1') + "00", w.scan);
}

// A reset, a divider write when `divider` is above 0, and one run of
// `clocks` in Run-Test/Idle (entry 0 from Test-Logic-Reset, post 0).
Bytes runProgram(std::uint32_t divider, std::uint32_t clocks, bool trst = false) {
  std::uint32_t registers = 2;
  Bytes records;
  if (divider > 0) {
    appendWords(records, kOrder, {0xFFFF0004, 24, 0, 5, 0xFE, divider});
    registers = 3;
  }
  const std::uint32_t first = registers - 2;
  appendWords(records, kOrder, {0xFFFF0002, 20, 0, 1, 0x0503007C});
  appendWords(records, kOrder, {0xFFFF0003, 32, 0, 0x100, 0, 0, 0, 0});
  appendWords(records, kOrder, {0xFFFF0004, 24, first, 0, 0x7, 1});
  // Run: entry path "0" (bit 7 clear, count 0, bit 21), post "0" (count 1).
  appendWords(records, kOrder, {0xFFFF0002, 20, 1, 2, 0x08200000});
  appendWords(records, kOrder, {0xFFFF0003, 32, 1, 0x200, clocks, 0, 0, 0});
  appendWords(records, kOrder, {0xFFFF0004, 24, first + 1, 0, 0x7, 1});
  if (trst) {
    appendWords(records, kOrder, {0xFFFF0004, 24, first + 2, 4, 0x8, 0x4B});
    ++registers;
  }
  // Final state RTI, or TLR after TRST.
  Bytes file = qbx::testing::header(kOrder, 0, 0, 2, 2, 0, registers, trst ? 0x100 : 0x200);
  file.insert(file.end(), records.begin(), records.end());
  return file;
}

TEST(VcdWriterTest, ViewHoldsTheFirstScansFromTheClockBeforeTheirRecord) {
  MemoryByteSource source(qbx::testing::sampleProgram(kOrder));
  QbxDump::validate(source);
  std::ostringstream out;
  VcdWriter writer(out, source, "t.qbx", 0);
  writer.write();
  // 1 MHz without a divider: 100 ns steps, 10 a clock. The scan's record
  // starts at clock 5, its first bit goes out at clock 10; two scans in 51 clocks.
  const VcdView& view = writer.view();
  EXPECT_EQ("100 ns", view.timescale);
  EXPECT_EQ(100'000'000u, view.unitFemtoseconds);
  EXPECT_EQ(40u, view.from);
  EXPECT_EQ(100u, view.firstScan);
  EXPECT_EQ(510u, view.to);
  EXPECT_EQ(2, view.scans);

  // Without scans: the first kViewClocks clocks (1 us steps at divider 2).
  MemoryByteSource runs(runProgram(2, 1000));
  QbxDump::validate(runs);
  VcdWriter idle(out, runs, "t.qbx", 0);
  idle.write();
  EXPECT_EQ(0u, idle.view().from);
  EXPECT_EQ(2 * VcdWriter::kViewClocks, idle.view().to);
  EXPECT_FALSE(idle.view().firstScan);
}

TEST(VcdWriterTest, RunClocksAreRealAndTimeFollowsTheClockDividerAndTheTckGiven) {
  struct Case {
    std::uint32_t divider;
    double tckHz;  // 0: not given
    const char* timescale;
    double halfPeriod;  // in time steps
    const char* clockComment;
  };
  const Case cases[] = {
      {0, 0, "100 ns", 5,
       "TCK 1 MHz: the program sets no clock divider before its first clock; --tck or --config "
       "give the real time scale"},
      {2, 0, "1 us", 1,
       "TCK 500 kHz: the controller clock divided by 2 (CLKDIV, record 0); the file does not hold "
       "the controller clock, taken as 1 MHz (qbxconv's default ClockFrequency); --tck or "
       "--config give the real time scale"},
      {128, 0, "1 us", 64, "TCK 7.8125 kHz: the controller clock divided by 128 (CLKDIV, record 0)"},
      // The TCK given is the one at the first clock, whatever the divider.
      {2, 5e6, "100 ns", 1,
       "TCK 5 MHz (said): the controller clock divided by 2 (CLKDIV, record 0); the controller "
       "clock 10 MHz"},
      {0, 2e6, "10 ns", 25, "TCK 2 MHz (said): the program sets no clock divider before its first clock"},
      {128, 12.5, "10 ms", 4, "TCK 12.5 Hz (said): the controller clock divided by 128"},
      // No unit takes a third of a microsecond whole: edges are rounded to
      // units of a thousandth of a half period or less.
      {4, 3e6, "100 ps", 1e4 / 6, "TCK 3 MHz (said): the controller clock divided by 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clockComment);
    MemoryByteSource source(runProgram(c.divider, 100));
    QbxDump::validate(source);
    std::ostringstream out;
    VcdWriter writer(out, source, "t.qbx", 0);
    if (c.tckHz > 0) writer.setTck(c.tckHz, "said");
    writer.write();
    const Waveform w = Waveform::parse(out.str());
    EXPECT_EQ(c.timescale, w.timescale);
    EXPECT_TRUE(w.hasComment(c.clockComment));
    // Reset, entry clock, 100 run clocks with TMS low, post clock.
    EXPECT_EQ("11111" + std::string(102, '0'), w.tms);
    ASSERT_EQ(107u, w.riseTimes.size());
    for (std::size_t i = 0; i < w.riseTimes.size(); ++i) {
      ASSERT_EQ(static_cast<std::uint64_t>(std::llround(double(2 * i + 1) * c.halfPeriod)), w.riseTimes[i])
          << "clock " << i;
    }
  }
}

TEST(VcdWriterTest, TrstFollowsTheSetupRegister) {
  const std::string vcd = vcdOf(runProgram(2, 3, /*trst=*/true));
  EXPECT_EQ(std::string(10, '0'), Waveform::parse(vcd).trstAtRise);
  // Asserted after the last clock, with TCK falling.
  EXPECT_NE(std::string::npos, vcd.find("#20\n0c\n1r\n"));
  // TRST takes the TAP from Run-Test/Idle (0001) to Test-Logic-Reset at once.
  EXPECT_NE(std::string::npos, vcd.find("#20\n0c\n1r\n0D\n"));
  EXPECT_TRUE(Waveform::parse(vcd).hasComment("end of program after 10 clocks; the TAP is in TLR"));
}

TEST(VcdWriterTest, ClockBoundEndsTheDumpWithACommentOnlyWhenItCutsTheProgramShort) {
  const Bytes file = runProgram(2, 1'000'000);
  MemoryByteSource source(file);
  std::ostringstream out;
  VcdWriter writer(out, source, "t.qbx", 50);
  writer.write();
  EXPECT_TRUE(writer.stopped());
  EXPECT_EQ(50u, writer.clocks());
  const Waveform w = Waveform::parse(out.str());
  EXPECT_EQ(50u, w.riseTimes.size());
  EXPECT_TRUE(w.hasComment("stopped at --max-clocks 50; the program goes on"));
  // TCK falls after the last clock.
  EXPECT_NE(std::string::npos, out.str().find("#100\n0c\n$comment stopped"));

  // A program of exactly the bound's length is not cut short.
  const Waveform whole = Waveform::parse(vcdOf(runProgram(2, 10), 17));
  EXPECT_EQ(17u, whole.riseTimes.size());
  EXPECT_FALSE(whole.hasComment("stopped"));
}

TEST(VcdWriterTest, MainWritesTheDumpOfAValidFileOnly) {
  // Through the command line, with a file name that would end a VCD comment.
  const std::string name = ::testing::TempDir() + "vcd_$end_test.qbx";
  {
    const Bytes bytes = qbx::testing::sampleProgram(kOrder);
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(0, QbxDump::main({"--vcd", "--max-clocks", "5", name}, out, err));
  EXPECT_EQ("", err.str());
  const Waveform w = Waveform::parse(out.str());
  EXPECT_EQ("11111", w.tms);
  EXPECT_TRUE(w.hasComment("qbxdump --vcd of"));
  EXPECT_EQ(std::string::npos, out.str().find("$end_test"));
  std::remove(name.c_str());
}

}  // namespace
}  // namespace qbxdump
