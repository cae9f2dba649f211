#include "qbx/clock_span.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "qbx/clock_test_text.h"

namespace qbx {
namespace {

// Five words of bits, either read through read() only or also shown in memory.
class Words : public BitSource {
 public:
  static constexpr std::array<std::uint32_t, 5> kWords = {0x89ABCDEF, 0x01234567, 0xF0F0A5A5,
                                                          0x80000001, 0x7FFFFFFE};
  explicit Words(bool inMemory) {
    if (inMemory) setMemoryWords(kWords.data(), kWords.size());
  }
  void read(std::uint64_t first, std::size_t count, std::uint64_t* words) const override {
    readWordBits(first, count, kWords.size(), words,
                 [](std::uint64_t word, std::size_t n, std::uint32_t* out) {
                   std::memcpy(out, kWords.data() + word, 4 * n);
                 });
  }
  // Bits past the words are 0.
  static bool bit(std::uint64_t i) { return i < 32 * kWords.size() && ((kWords[i / 32] >> (i % 32)) & 1); }
};

// A signal reads its source's words in memory itself: every start, within a
// word, across two and three words and past the last, must give the source's bits.
TEST(SignalBitsTest, ReadsWordsInMemoryAsItsSourceHasThem) {
  for (const bool in_memory : {false, true}) {
    const Words source(in_memory);
    for (const bool invert : {false, true}) {
      for (std::uint64_t first = 0; first < 180; first += 7) {
        const SignalBits signal = SignalBits::from(source, first, invert).after(3);
        for (const std::size_t count : {1, 5, 29, 64, 130}) {
          std::array<std::uint64_t, 3> words{};
          signal.read(0, count, words.data());
          const std::uint64_t one = count <= 64 ? signal.word(0, count) : words[0];
          for (std::size_t i = 0; i < count; ++i) {
            const bool want = Words::bit(first + 3 + i) != invert;
            ASSERT_EQ((words[i / 64] >> (i % 64)) & 1, want ? 1u : 0u)
                << "memory " << in_memory << " first " << first << " count " << count << " clock " << i;
            if (i < 64) {
              ASSERT_EQ((one >> i) & 1, want ? 1u : 0u) << "word(), clock " << i;
            }
          }
        }
      }
    }
  }
}

// A pattern gives its bits, then its last one for ever.
TEST(SignalBitsTest, APatternHoldsItsLastValueWordAfterWord) {
  const SignalBits path = SignalBits::pattern(std::uint64_t{0b1011} | std::uint64_t{1} << 63);
  EXPECT_EQ(path.word(0, 4) & 0xF, 0b1011u);
  EXPECT_EQ(path.after(2).word(0, 2) & 0x3, 0b10u);
  EXPECT_EQ(path.word(64, 64), ~std::uint64_t{0});
  EXPECT_EQ(SignalBits::constant(false).word(1000, 64), 0u);
}

// A short move as one span must put on the pins exactly what its path, its
// shift spans and its post path put there one after the other: the check
// compares spans clock by clock, so any difference would be a false alarm
// or a fault let through.
TEST(ShiftSpansTest, AShortMoveAsOneSpanGivesTheClocksOfItsSpans) {
  const Words in_memory(true);
  const Words by_read(false);
  struct Case {
    const char* what;
    std::uint64_t header;  // bits, 0: none
    std::uint64_t data;
    std::uint64_t trailer;
    bool tdo;
    bool mask;
    int postClocks;
  };
  const Case cases[] = {
      {"8 bits, nothing compared", 0, 8, 0, false, false, 2},
      {"one bit", 0, 1, 0, true, false, 2},
      {"TDO, every bit compared", 0, 13, 0, true, false, 2},
      {"TDO and MASK", 0, 40, 0, true, true, 1},
      {"header and trailer", 3, 20, 5, true, true, 3},
      {"no bits at all", 0, 0, 0, false, false, 2},
      {"no post path", 0, 31, 0, true, true, 0},
      {"64 clocks exactly", 0, 57, 0, true, true, 3},
      {"65 clocks: too long", 0, 58, 0, true, true, 3},
  };
  const TmsPath pre = TmsPath::of(0b001, 3);  // Run-Test/Idle to Capture-DR
  const std::uint64_t post_tms = 0b101;
  for (const Case& c : cases) {
    for (const Words* source : {&in_memory, &by_read}) {
      std::array<ShiftSpans::Part, ShiftSpans::kMaxParts> parts;
      std::size_t count = 0;
      if (c.header > 0) parts[count++] = {c.header, source, nullptr, nullptr};
      parts[count++] = {c.data, source, c.tdo ? source : nullptr,
                        c.tdo && c.mask ? source : nullptr};
      if (c.trailer > 0) parts[count++] = {c.trailer, source, nullptr, nullptr};
      const TmsPath to_shift = ShiftSpans::throughCapture(pre, parts.data(), count);
      testing::ClockText apart;
      apart.add(ClockSpan::path(to_shift, 7));
      std::array<ClockSpan, ShiftSpans::kMaxSpans> spans;
      const std::size_t written = ShiftSpans::write(parts.data(), count, 7, spans.data());
      for (std::size_t i = 0; i < written; ++i) apart.add(spans[i]);
      apart.add(ClockSpan::path(TmsPath::of(post_tms, c.postClocks), 7));

      ClockSpan whole;
      const bool fits =
          ShiftSpans::writeWhole(to_shift, parts.data(), count, post_tms, c.postClocks, 7, whole);
      EXPECT_EQ(fits, apart.tms.size() <= 64) << c.what;
      if (!fits) continue;
      testing::ClockText together;
      together.add(whole);
      EXPECT_EQ(apart.tms, together.tms) << c.what;
      EXPECT_EQ(apart.tdi, together.tdi) << c.what;
      EXPECT_EQ(apart.tdo, together.tdo) << c.what;
      EXPECT_EQ(apart.mask, together.mask) << c.what;
      EXPECT_EQ(7u, whole.origin);

      // Without header or trailer, the words themselves give the same span.
      if (c.header > 0 || c.trailer > 0) continue;
      ShiftSpans::ShortData data;
      data.bits = c.data;
      data.tdi = SignalBits::from(*source, 0).word(0, 64);
      if (c.tdo) {
        data.tdo = data.tdi;
        data.compare = c.mask ? ~data.tdi : ~std::uint64_t{0};
      }
      ClockSpan short_span;
      ASSERT_TRUE(ShiftSpans::writeShort(pre, data, post_tms, c.postClocks, 7, short_span))
          << c.what;
      testing::ClockText from_words;
      from_words.add(short_span);
      EXPECT_EQ(together.tms + together.tdi + together.tdo + together.mask,
                from_words.tms + from_words.tdi + from_words.tdo + from_words.mask)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace qbx
