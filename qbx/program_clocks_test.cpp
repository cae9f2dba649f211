#include "qbx/program_clocks.h"

#include <gtest/gtest.h>

#include <string>

#include "qbx/clock_test_text.h"
#include "qbx/memory_byte_source.h"
#include "qbx/qbx_test_file.h"
#include "qbx/validate_program.h"

namespace qbx {
namespace {

using testing::appendWords;
using testing::Bytes;
using testing::ClockText;

ClockText clocksOf(const Bytes& bytes) {
  const MemoryByteSource source(bytes);
  const std::uint64_t counted = validateProgram(source);
  ProgramClocks clocks(source);
  ClockText text;
  ClockSpan span;
  while (clocks.next(span)) text.add(span);
  // The check counts the clocks the stream gives.
  EXPECT_EQ(text.tms.size(), counted);
  return text;
}

TEST(ProgramClocksTest, GivesEveryClockOfTheSampleProgramWithItsSignals) {
  for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
    const ClockText c = clocksOf(testing::sampleProgram(order));
    // The reset (5 clocks), then twice the SIR: pre-shift 0110, one clock into
    // Shift-IR, the IR header A5 and the data AB, bit 0 first, the last bit
    // with TMS 1, then the post-shift path 10. TDO CD is compared where the
    // stored mask 0F leaves it: the high four bits.
    const std::string scan_tms = std::string("0110") + "0" + std::string(15, '0') + "1" + "10";
    const std::string scan_tdi = std::string("0000") + "0" + "10100101" + "11010101" + "00";
    const std::string scan_tdo = std::string(4 + 1 + 8, '-') + "----0011" + "--";
    const std::string scan_mask = std::string(4 + 1 + 8, '0') + "00001111" + "00";
    EXPECT_EQ("11111" + scan_tms + scan_tms, c.tms);
    EXPECT_EQ("00000" + scan_tdi + scan_tdi, c.tdi);
    EXPECT_EQ("-----" + scan_tdo + scan_tdo, c.tdo);
    EXPECT_EQ("00000" + scan_mask + scan_mask, c.mask);
    EXPECT_EQ(std::vector<std::string>{"REG 4 4 4 @0"}, c.events);
  }
}

// A program from Run-Test/Idle: one macro and one vector record, started once.
Bytes oneVector(std::uint32_t code, std::uint32_t length, std::uint32_t dataWords) {
  constexpr ByteOrder kOrder = ByteOrder::LittleEndian;
  Bytes file = testing::header(kOrder, dataWords > 0 ? length : 0, 0, 1, 1, 0, 1, 0x00000202);
  appendWords(file, kOrder, {0xFFFF0002, 20, 0, 1, code});
  appendWords(file, kOrder, {0xFFFF0003, 32 + 4 * dataWords, 0, 0x00000100, length,
                             dataWords > 0 ? length : 0, 0, 0});
  for (std::uint32_t i = 0; i < dataWords; ++i) appendWords(file, kOrder, {i % 2 ? 0xFFFFFFFFu : 0u});
  appendWords(file, kOrder, {0xFFFF0004, 24, 0, 0, 0x7, 1});
  return file;
}

TEST(ProgramClocksTest, ALongRunIsOneSpanNotOneObjectPerClock) {
  const MemoryByteSource source(oneVector(0x08200000, 0xFFFFFFFF, 0));  // RUNTEST IDLE from RTI
  ProgramClocks clocks(source);
  ClockSpan span;
  std::uint64_t total = 0;
  int spans = 0;
  while (clocks.next(span)) {
    total += span.count;
    ++spans;
  }
  EXPECT_EQ(3, spans);  // entry path, the run, the path after it
  EXPECT_EQ(0xFFFFFFFFull + 2, total);
}

TEST(ProgramClocksTest, ALongScanIsASpanThatReadsItsDataFromTheFile) {
  // A DR scan of 64000 bits from RTI: words alternate 0 and all ones.
  const MemoryByteSource source(oneVector(0x12010320, 64000, 2000));
  ProgramClocks clocks(source);
  ClockText c;
  ClockSpan span;
  while (clocks.next(span)) c.add(span);
  EXPECT_EQ(4u, c.spans);  // pre-shift path and into Shift, 63999 bits, the last bit, post path
  ASSERT_EQ(2u + 1 + 64000 + 2, c.tdi.size());
  EXPECT_EQ(std::string(32, '0') + std::string(32, '1'), c.tdi.substr(3, 64));
  EXPECT_EQ(std::string(32, '1'), c.tdi.substr(3 + 63968, 32));
  EXPECT_EQ("1", c.tms.substr(3 + 63999, 1));
}

}  // namespace
}  // namespace qbx
