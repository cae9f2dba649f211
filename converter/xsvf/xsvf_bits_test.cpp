/*
 * Checks the bit helpers on vectors that cross 32-bit word boundaries and on bits stored beyond a
 * vector's length.
 */
#include "converter/xsvf/xsvf_bits.h"

#include <gtest/gtest.h>

namespace converter::xsvf {
namespace {

using converter::bitvector::BitVector;

TEST(XsvfBitsTest, MaskComparesWhenABitBelowTheLengthIsZero) {
  EXPECT_FALSE(comparesAnyBit(BitVector(40, true)));
  EXPECT_TRUE(comparesAnyBit(BitVector(40, false)));
  // An empty mask has no bits, so nothing is compared.
  EXPECT_FALSE(comparesAnyBit(BitVector(0, false)));
  BitVector mask(70, true);
  mask.setBit(69, false);
  EXPECT_TRUE(comparesAnyBit(mask));
  // Stored bits beyond the length (zeros here) do not count.
  BitVector shrunk = BitVector::fromHexText("0F");
  shrunk.resize(4);
  EXPECT_FALSE(comparesAnyBit(shrunk));
}

TEST(XsvfBitsTest, CountsAndSetsBitRanges) {
  BitVector vector(100, false);
  // Bits 3 to 62 span the boundary between words 0 and 1.
  setBits(vector, 3, 60, true);
  EXPECT_EQ(countOnes(vector), 60u);
  EXPECT_FALSE(vector.bit(2));
  EXPECT_TRUE(vector.bit(3));
  EXPECT_TRUE(vector.bit(62));
  EXPECT_FALSE(vector.bit(63));
  setBits(vector, 10, 5, false);
  EXPECT_EQ(countOnes(vector), 55u);
  EXPECT_FALSE(vector.bit(14));
  EXPECT_TRUE(vector.bit(15));
}

TEST(XsvfBitsTest, StepAddsTheAddressAndFillsInTheData) {
  // Address in bits 8..11 (add 0x100), data in bits 0..3 and 36..39.
  BitVector tdi = BitVector::fromHexText("0FFFFFFFFF");
  tdi.resize(40);
  const BitVector address = BitVector::fromHexText("0000000100");
  const BitVector dataMask = BitVector::fromHexText("F00000000F");
  const BitVector data = BitVector::fromHexText("A5");
  stepAddress(tdi, address, dataMask, data);
  // 0x0FFFFFFFFF + 0x100 = 0x10000000FF; low nibble 5, top nibble A.
  EXPECT_EQ(tdi.toHexText(), "A0000000F5");
}

TEST(XsvfBitsTest, StepLosesTheCarryOutOfTheTopBit) {
  BitVector tdi = BitVector::fromHexText("FF");
  tdi.resize(6);
  BitVector address = BitVector::fromHexText("01");
  address.resize(6);
  stepAddress(tdi, address, BitVector(6, false), BitVector(0, false));
  // Six one bits plus 1 give 0x40, whose set bit lies above the length and is masked off, leaving
  // 0.
  EXPECT_EQ(tdi.word(0), 0u);
}

}  // namespace
}  // namespace converter::xsvf
