#include "converter/generator/byte_writer.h"

#include <functional>
#include <sstream>
#include <streambuf>

#include <gtest/gtest.h>

#include "converter/generator/test_bytes.h"

namespace converter::generator {
namespace {

using test_bytes::bytes;
using test_bytes::hex;

std::string written(ByteOrder order, const std::function<void(ByteWriter&)>& write) {
  std::ostringstream stream;
  {
    ByteWriter out(stream, order);
    write(out);
    EXPECT_TRUE(out.flush());
  }
  return stream.str();
}

TEST(ByteWriterTest, WritesWordsInEitherOrder) {
  const auto write = [](ByteWriter& out) {
    out.putU32(0x51425832);
    out.putU32(0x00000102);
  };
  EXPECT_EQ(hex(bytes({0x32, 0x58, 0x42, 0x51, 0x02, 0x01, 0x00, 0x00})),
            hex(written(ByteOrder::LittleEndian, write)));
  EXPECT_EQ(hex(bytes({0x51, 0x42, 0x58, 0x32, 0x00, 0x00, 0x01, 0x02})),
            hex(written(ByteOrder::BigEndian, write)));
}

TEST(ByteWriterTest, WritesRawBytesAndZerosUnchangedInEitherOrder) {
  for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
    EXPECT_EQ(hex(bytes({'r', 'u', 'n', 0, 0, 0, 0})), hex(written(order, [](ByteWriter& out) {
                out.putBytes("run", 3);
                out.putZeros(4);
              })));
  }
}

TEST(ByteWriterTest, VectorOf33BitsGivesTwoWordsWithFillInTheUnusedBits) {
  BitVector v(33, true);
  v.setBit(32, false);
  v.setBit(0, false);
  v.setBit(7, false);
  const auto write = [&](ByteWriter& out) { out.putBitVector(v); };
  EXPECT_EQ(hex(bytes({0x7E, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF})),
            hex(written(ByteOrder::LittleEndian, write)));
  EXPECT_EQ(hex(bytes({0xFF, 0xFF, 0xFF, 0x7E, 0xFF, 0xFF, 0xFF, 0xFE})),
            hex(written(ByteOrder::BigEndian, write)));
}

TEST(ByteWriterTest, EmptyVectorGivesNoWords) {
  EXPECT_EQ("", written(ByteOrder::LittleEndian, [](ByteWriter& out) { out.putBitVector(BitVector()); }));
  EXPECT_EQ("", written(ByteOrder::BigEndian,
                        [](ByteWriter& out) { out.putBitVector(BitVector(0, true)); }));
}

// Longer vectors in memory go out straight from their words: the bits past
// the length read as the fill bit, and a shrunk vector sends only the words
// its length needs.
TEST(ByteWriterTest, VectorsInMemoryGoOutWithTheFillBeyondTheirLength) {
  const auto ones_every_third = [](std::uint32_t length, bool fill) {
    BitVector v(length, fill);
    for (std::uint32_t i = 0; i < length; i += 3) v.setBit(i, !fill);
    return v;
  };
  BitVector shrunk = ones_every_third(300, false);
  shrunk.setBit(250, true);  // dropped by the shrink below
  shrunk.resize(200);
  BitVector emptied = ones_every_third(300, true);
  emptied.resize(0);
  for (const BitVector& v : {ones_every_third(300, true), ones_every_third(160, false), shrunk, emptied}) {
    std::string expected;
    for (std::uint32_t w = 0; w < (v.length() + 31) / 32; ++w) {
      std::uint32_t word = 0;
      for (std::uint32_t b = 0; b < 32; ++b) word |= static_cast<std::uint32_t>(v.bit(32 * w + b)) << b;
      for (int shift = 0; shift < 32; shift += 8) expected += static_cast<char>(word >> shift & 0xFF);
    }
    EXPECT_EQ(hex(expected), hex(written(ByteOrder::LittleEndian, [&](ByteWriter& out) { out.putBitVector(v); })))
        << v.length() << " bits";
  }
}

// A record of short vectors is encoded in place in one piece; each vector
// must give the words putBitVector() gives, fill and masking included.
TEST(ByteWriterTest, ShortVectorsEncodedInPlaceMatchPutBitVector) {
  BitVector stray(5, false);
  stray.setWord(0, 0xFFFFFFE5);  // stored bits beyond the length differ from the fill
  BitVector shrunk(128, true);
  shrunk.resize(33);
  BitVector inverted = BitVector::fromHexText("12345");
  inverted.invert();
  const BitVector vectors[] = {BitVector(), BitVector(0, true), BitVector(1, true), stray, shrunk, inverted,
                               BitVector::fromHexText("0123456789ABCDEF0123456789ABCDEF")};
  for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
    for (const BitVector& v : vectors) {
      ASSERT_TRUE(ByteWriter::isShort(v));
      const std::string in_place = written(order, [&](ByteWriter& out) {
        unsigned char* at = out.room(4 * ByteWriter::kShortWords);
        out.commit(4 * out.encodeShortVector(v, at));
      });
      EXPECT_EQ(hex(written(order, [&](ByteWriter& out) { out.putBitVector(v); })), hex(in_place))
          << v.length() << " bits";
    }
  }
}

// Long vectors go out in chunks and through several buffer flushes; every
// word must still land in order and in the right byte order.
TEST(ByteWriterTest, LongVectorCrossesChunkAndBufferBoundariesIntact) {
  const std::uint32_t words = 3 * ByteWriter::kWordChunk + 17;
  BitVector v(words * 32 - 5, false);
  std::vector<std::uint32_t> pattern(words);
  for (std::uint32_t i = 0; i < words; ++i) pattern[i] = i * 0x01000193u + 7;
  pattern.back() &= 0x07FFFFFF;  // the 5 bits beyond the length hold the fill bit 0
  v.writeWords(0, words, pattern.data());

  for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
    std::ostringstream stream;
    {
      ByteWriter out(stream, order, 1);  // the smallest buffer the writer allows
      out.putU32(0xA1B2C3D4);
      out.putBitVector(v);
      ASSERT_TRUE(out.flush());
      EXPECT_EQ(4u + 4u * words, out.bytesPut());
    }
    const std::string data = stream.str();
    ASSERT_EQ(4u + 4u * words, data.size());
    const bool little = order == ByteOrder::LittleEndian;
    EXPECT_EQ(0xA1B2C3D4u, test_bytes::word(data, 0, little));
    for (std::uint32_t i = 0; i < words; ++i) {
      ASSERT_EQ(pattern[i], test_bytes::word(data, i + 1, little)) << "word " << i;
    }
  }
}

// A stream buffer that accepts nothing.
class RefusingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(ByteWriterTest, ReportsAFailedStreamWhenBytesReachIt) {
  RefusingBuffer refusing;
  std::ostream stream(&refusing);
  ByteWriter out(stream, ByteOrder::LittleEndian);
  out.putU32(1);
  EXPECT_TRUE(out.good());  // still buffered
  EXPECT_FALSE(out.flush());
  EXPECT_FALSE(out.good());
}

}  // namespace
}  // namespace converter::generator
