#include "qbx/clock_comparer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "qbx/memory_byte_source.h"
#include "qbx/qbx_test_file.h"

namespace qbx {
namespace {

using testing::appendWords;
using testing::Bytes;
constexpr ByteOrder kOrder = ByteOrder::LittleEndian;

// From Run-Test/Idle: a run of 2^32 - 1 clocks, then a DR scan of 64000 bits
// that compares every bit (words alternate 0 and all ones, TDO the same).
Bytes longProgram() {
  Bytes file = testing::header(kOrder, 64000, 0, 2, 2, 0, 2, 0x00000202);
  appendWords(file, kOrder, {0xFFFF0002, 20, 0, 1, 0x08200000});  // run in RTI, back to RTI
  appendWords(file, kOrder, {0xFFFF0003, 32, 0, 0x00000100, 0xFFFFFFFF, 0, 0, 0});
  appendWords(file, kOrder, {0xFFFF0004, 24, 0, 0, 0x7, 1});
  appendWords(file, kOrder, {0xFFFF0002, 20, 1, 2, 0x12020320});  // compare, RTI to RTI
  appendWords(file, kOrder, {0xFFFF0003, 32 + 3 * 8000, 1, 0x000C0200, 64000, 64000, 64000, 64000});
  for (int field = 0; field < 2; ++field) {
    for (std::uint32_t i = 0; i < 2000; ++i) appendWords(file, kOrder, {i % 2 ? 0xFFFFFFFFu : 0u});
  }
  for (std::uint32_t i = 0; i < 2000; ++i) appendWords(file, kOrder, {0});  // compare all
  appendWords(file, kOrder, {0xFFFF0004, 24, 1, 0, 0x7, 1});
  return file;
}

// Feeds `expected`'s clocks to a comparer of `program`, every span cut in
// pieces of at most `piece` clocks; the first mismatch, if any.
std::optional<ClockMismatch> compare(const Bytes& program, const Bytes& expected,
                                     std::uint64_t piece, std::uint64_t* clocks = nullptr) {
  const MemoryByteSource program_source(program);
  const MemoryByteSource expected_source(expected);
  ProgramClocks program_clocks(program_source);
  ProgramClocks expected_clocks(expected_source);
  ClockComparer comparer(program_clocks);
  try {
    ClockSpan span;
    while (expected_clocks.next(span)) {
      if (span.kind != ClockSpan::Kind::Clocks) {
        comparer.take(span);
        continue;
      }
      for (std::uint64_t done = 0; done < span.count; done += piece) {
        ClockSpan part = span;
        part.count = std::min(piece, span.count - done);
        part.tms = span.tms.after(done);
        part.tdi = span.tdi.after(done);
        part.tdo = span.tdo.after(done);
        part.mask = span.mask.after(done);
        comparer.take(part);
      }
    }
    comparer.finish(0);
  } catch (const ClockMismatchFound& found) {
    return found.mismatch();
  }
  if (clocks != nullptr) *clocks = comparer.clocks();
  return std::nullopt;
}

TEST(ClockComparerTest, LongRunsCompareInWordsWhereverTheSpansAreCut) {
  const Bytes program = longProgram();
  for (std::uint64_t piece : {std::uint64_t{1} << 40, std::uint64_t{1000}, std::uint64_t{4097}}) {
    std::uint64_t clocks = 0;
    const std::optional<ClockMismatch> mismatch = compare(program, program, piece, &clocks);
    EXPECT_FALSE(mismatch) << piece;
    // Entry and exit of the run (2), the run, then RTI to Capture-DR (2), into
    // Shift-DR (1), the bits, Exit1-DR to RTI (2).
    EXPECT_EQ(2 + 0xFFFFFFFFull + 5 + 64000, clocks);
  }
}

TEST(ClockComparerTest, FindsOneBitDeepInALongScan) {
  const Bytes program = longProgram();
  Bytes expected = program;
  // Bit 50001 of the TDI: word 1562 of the data, bit 17 (a word of zeros).
  const std::size_t tdi = 96 + 20 + 32 + 24 + 20 + 32;
  expected[tdi + 4 * 1562 + 2] ^= 0x02;
  const std::optional<ClockMismatch> found = compare(program, expected, 3000);
  ASSERT_TRUE(found);
  EXPECT_EQ(ClockMismatch::Signal::Tdi, found->signal);
  EXPECT_EQ(2 + 0xFFFFFFFFull + 3 + 50001 + 1, found->clock);
  EXPECT_FALSE(found->programValue);
  EXPECT_TRUE(found->expectedValue);
  EXPECT_EQ(5u, found->programRecord);  // the start of the scan
}

TEST(ClockComparerTest, ATdoDifferenceCountsOnlyWhereBothCompare) {
  const Bytes program = longProgram();
  const std::size_t tdo = 96 + 20 + 32 + 24 + 20 + 32 + 8000;
  const std::size_t mask = tdo + 8000;
  Bytes expected = program;
  expected[tdo] ^= 0x01;  // TDO bit 0 differs ...
  Bytes masked = expected;
  masked[mask] |= 0x01;   // ... and is not compared on the expected side: MASK differs there
  const std::optional<ClockMismatch> plain = compare(program, expected, 1u << 20);
  ASSERT_TRUE(plain);
  EXPECT_EQ(ClockMismatch::Signal::Tdo, plain->signal);
  const std::optional<ClockMismatch> with_mask = compare(program, masked, 1u << 20);
  ASSERT_TRUE(with_mask);
  EXPECT_EQ(ClockMismatch::Signal::Mask, with_mask->signal);
  EXPECT_EQ(plain->clock, with_mask->clock);
}

}  // namespace
}  // namespace qbx
