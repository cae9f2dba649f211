#include "qbx/clock_span.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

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

}  // namespace
}  // namespace qbx
