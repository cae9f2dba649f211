#include "converter/xsvf/xsvf_input.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace converter::xsvf {
namespace {

using converter::bitvector::BitVector;

// Deterministic bytes that look like scan data.
std::string dataBytes(std::size_t count, std::uint32_t seed) {
  std::string bytes(count, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// Bit k of a value of `bits` bits written most significant byte first.
bool valueBit(const std::string& bytes, std::uint32_t k) {
  const auto byte = static_cast<unsigned char>(bytes[bytes.size() - 1 - k / 8]);
  return ((byte >> (k % 8)) & 1u) != 0;
}

// One value of scan data placed in a vector.
struct Placed {
  const std::string& bytes;
  std::uint32_t bits;
  std::uint32_t offset;
};

// Checks every bit of `target` against the values placed in it (zero
// elsewhere), reading its words in one go: bit by bit, a file-backed vector
// would cost a system call per word change.
void expectPlaced(const BitVector& target, std::initializer_list<Placed> values) {
  std::vector<std::uint32_t> words(target.wordCount());
  target.readWords(0, target.wordCount(), words.data());
  for (std::uint32_t i = 0; i < target.length(); ++i) {
    bool expected = false;
    for (const Placed& value : values) {
      if (i >= value.offset && i - value.offset < value.bits) expected = valueBit(value.bytes, i - value.offset);
    }
    if ((((words[i / 32] >> (i % 32)) & 1u) != 0) != expected) {
      ADD_FAILURE() << "bit " << i << " of " << target.length();
      return;
    }
  }
}

TEST(XsvfInputTest, ReadsNumbersMostSignificantByteFirst) {
  XsvfInput input;
  const std::string bytes("\x12\x00\x00\x01\x02\xAB", 6);
  input.openBytes(bytes);
  EXPECT_EQ(input.byte(), 0x12);
  EXPECT_EQ(input.number(4), 0x00000102u);
  EXPECT_EQ(input.remaining(), 1u);
  EXPECT_EQ(input.position(), 5u);
}

TEST(XsvfInputTest, SkipsTextUpToItsZeroByte) {
  XsvfInput input;
  const std::string bytes("ab\0c", 4);
  input.openBytes(bytes);
  EXPECT_TRUE(input.skipText());
  EXPECT_EQ(input.position(), 3u);
  EXPECT_FALSE(input.skipText());
  EXPECT_EQ(input.remaining(), 0u);
}

// Short and long data at offsets on and off word and byte boundaries, two
// pieces side by side as a scan in pieces puts them, and data longer than
// one window, whose chunks meet inside a word.
TEST(XsvfInputTest, PlacesDataAtAnyOffset) {
  struct Case {
    std::uint32_t bits;
    std::uint32_t offset;
  };
  const Case cases[] = {{1, 0}, {8, 0}, {13, 3}, {32, 32}, {33, 31}, {100, 7},
                        {XsvfInput::kWindowBytes * 8 + 5, 0}, {XsvfInput::kWindowBytes * 8 * 2 + 11, 29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits at " + std::to_string(c.offset));
    const std::string first = dataBytes((c.bits + 7) / 8, c.bits);
    const std::string second = dataBytes((c.bits + 7) / 8, c.offset + 1);
    XsvfInput input;
    const std::string bytes = first + second;
    input.openBytes(bytes);
    BitVector target(c.offset + 2 * c.bits + 9, false);
    input.readBits(c.bits, target, c.offset);
    input.readBits(c.bits, target, c.offset + c.bits);
    EXPECT_EQ(input.remaining(), 0u);
    expectPlaced(target, {{first, c.bits, c.offset}, {second, c.bits, c.offset + c.bits}});
  }
}

// A scan too long for memory goes to a file-backed vector chunk by chunk.
TEST(XsvfInputTest, LongScanGoesStraightIntoAFileBackedVector) {
  const std::uint32_t bits = 1000003;
  const std::string bytes = dataBytes((bits + 7) / 8, 7);
  XsvfInput input;
  input.openBytes(bytes);
  BitVector target(bits + 5, false);
  ASSERT_TRUE(target.isFileBacked());
  input.readBits(bits, target, 5);
  expectPlaced(target, {{bytes, bits, 5}});
}

}  // namespace
}  // namespace converter::xsvf
