#include "qbxdump/hex_formatter.h"

#include <gtest/gtest.h>

#include "qbx/memory_byte_source.h"

namespace qbxdump {
namespace {

// Two little-endian words: 0x89ABCDEF, then 0xFFFFFFF5 (fill bits set above bit 32).
const std::vector<std::uint8_t> kLittle = {0xEF, 0xCD, 0xAB, 0x89, 0xF5, 0xFF, 0xFF, 0xFF};
// The same words big-endian.
const std::vector<std::uint8_t> kBig = {0x89, 0xAB, 0xCD, 0xEF, 0xFF, 0xFF, 0xFF, 0xF5};

TEST(HexFormatterTest, WritesSvfHexWithTheLastDigitHoldingBitZero) {
  for (const auto& [bytes, order] : {std::pair{kLittle, ByteOrder::LittleEndian},
                                     std::pair{kBig, ByteOrder::BigEndian}}) {
    MemoryByteSource source(bytes);
    const HexFormatter hex(source, order);
    EXPECT_EQ("89ABCDEF", hex.text({0, 32}, false));
    EXPECT_EQ("F", hex.text({0, 4}, false));
    EXPECT_EQ("7", hex.text({0, 3}, false));  // only bits 0-2 of the digit belong to the field
    EXPECT_EQ("1EF", hex.text({0, 9}, false));
    // Bit 32 lies in the second word; the fill above it is not part of the field.
    EXPECT_EQ("189ABCDEF", hex.text({0, 33}, false));
    EXPECT_EQ("", hex.text({0, 0}, false));
  }
}

TEST(HexFormatterTest, InvertsAStoredMaskIntoSvfSense) {
  MemoryByteSource source(kLittle);
  const HexFormatter hex(source, ByteOrder::LittleEndian);
  EXPECT_EQ("76543210", hex.text({0, 32}, true));
  EXPECT_EQ("076543210", hex.text({0, 33}, true));
  EXPECT_EQ("0", hex.text({0, 1}, true));
}

TEST(HexFormatterTest, WritesLongDataAcrossReadChunksAndShortensItToItsEnds) {
  // 3000 words; word w holds the byte w mod 256 four times, so every word is recognisable.
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w = 0; w < 3000; ++w) {
    const auto b = static_cast<std::uint8_t>(w);
    bytes.insert(bytes.end(), {b, b, b, b});
  }
  MemoryByteSource source(bytes);
  const HexFormatter hex(source, ByteOrder::LittleEndian);
  const DataField field{0, 3000 * 32};
  const std::string full = hex.text(field, false);
  ASSERT_EQ(24000u, full.size());
  EXPECT_EQ("B7B7B7B7B6B6B6B6", full.substr(0, 16));       // words 2999, 2998
  EXPECT_EQ("B8B8B8B8B7B7B7B7", full.substr(8 * 1023, 16));  // words 1976, 1975
  EXPECT_EQ("0101010100000000", full.substr(24000 - 16));    // words 1, 0
  EXPECT_EQ("B7B7B7B7B6B6B6B6...0101010100000000", hex.text(field, false, 32));
}

}  // namespace
}  // namespace qbxdump
