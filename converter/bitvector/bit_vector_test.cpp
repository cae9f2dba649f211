#include "converter/bitvector/bit_vector.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "converter/bitvector/hex_decode.h"
#include "converter/bitvector/hex_digit_buffer.h"
#include "testsupport/scoped_tmpdir.h"

namespace converter::bitvector {
namespace {

using testsupport::ScopedTmpdir;

std::string bitsHighToLow(const BitVector& v) {
  std::string s;
  for (std::uint32_t i = v.length(); i-- > 0;) s += v.bit(i) ? '1' : '0';
  return s;
}

TEST(BitVectorTest, ZeroLengthVectorsHaveNoWordsAndAreEqualWhateverTheFill) {
  BitVector a(0, false), b(0, true);
  EXPECT_EQ(a.length(), 0u);
  EXPECT_EQ(a.wordCount(), 0u);
  EXPECT_TRUE(a.hasStore());
  EXPECT_EQ(a, b);
  // A cleared vector has no store at all, which is not the same thing.
  BitVector c(0, false);
  c.clear();
  EXPECT_NE(a, c);
  EXPECT_EQ(c, BitVector());
}

TEST(BitVectorTest, BitsBeyondTheLengthReadAsFillAndIgnoreWrites) {
  BitVector v(5, true);
  EXPECT_EQ(v.wordCount(), 1u);
  EXPECT_EQ(v.word(0), 0xFFFFFFFFu);
  EXPECT_TRUE(v.bit(7));
  v.setBit(7, false);
  EXPECT_EQ(v.word(0), 0xFFFFFFFFu);
  v.setBit(2, false);
  EXPECT_EQ(v.word(0), 0xFFFFFFFBu);
}

TEST(BitVectorTest, GrowthFillsNewBitsWithTheFillBit) {
  BitVector a(40, false);
  a.resize(70);
  for (std::uint32_t i = 40; i < 70; ++i) EXPECT_FALSE(a.bit(i)) << i;

  BitVector b(40, true);
  b.invert();
  b.resize(100);
  for (std::uint32_t i = 0; i < 100; ++i) EXPECT_FALSE(b.bit(i)) << i;

  BitVector c(40, false);
  c.invert();
  c.resize(100);
  for (std::uint32_t i = 40; i < 100; ++i) EXPECT_TRUE(c.bit(i)) << i;
}

TEST(BitVectorTest, ShrinkingForgetsTheDroppedBits) {
  BitVector v(64, false);
  for (std::uint32_t i = 0; i < 64; ++i) v.setBit(i, true);
  v.resize(16);
  EXPECT_EQ(v.wordCount(), 2u);
  v.resize(64);
  for (std::uint32_t i = 0; i < 16; ++i) EXPECT_TRUE(v.bit(i));
  for (std::uint32_t i = 16; i < 64; ++i) EXPECT_FALSE(v.bit(i)) << i;
  // Within one word, whatever the fill bit: bits 6 to 13 were 1 and 0, and
  // now read as the fill bit.
  for (bool inverted : {false, true}) {
    BitVector w = BitVector::fromHexText("3FF0");
    if (inverted) w.invert();
    w.resize(6);
    w.resize(14);
    EXPECT_EQ(w.toHexText(), inverted ? "3FCF" : "0030");
  }
}

TEST(BitVectorTest, ShrunkVectorKeepsItsWordsAndDiffersFromAFreshOne) {
  BitVector shrunk(64, false);
  shrunk.resize(16);
  EXPECT_NE(shrunk, BitVector(16, false));
}

TEST(BitVectorTest, EqualityComparesStoredWordsIncludingFill) {
  BitVector a(8, false), b(8, true);
  for (std::uint32_t i = 0; i < 8; ++i) b.setBit(i, false);
  EXPECT_NE(a, b);
  BitVector c(32, false), d(32, true);
  for (std::uint32_t i = 0; i < 32; ++i) d.setBit(i, false);
  EXPECT_EQ(c, d);
  EXPECT_NE(BitVector(8, false), BitVector(9, false));
}

TEST(BitVectorTest, StorageMovesToAFileAboveTheMemoryLimit) {
  BitVector small(800000, false), large(800001, false);
  EXPECT_FALSE(small.isFileBacked());
  EXPECT_TRUE(large.isFileBacked());
  for (BitVector* v : {&small, &large}) {
    v->setBit(0, true);
    v->setBit(799999, true);
    EXPECT_TRUE(v->bit(0));
    EXPECT_TRUE(v->bit(799999));
    EXPECT_FALSE(v->bit(400000));
  }
}

TEST(BitVectorTest, CopyOfAFileBackedVectorIsIndependentAndFileBacked) {
  BitVector source(1000000, false);
  source.setBit(123456, true);
  BitVector copy(source);
  EXPECT_TRUE(copy.isFileBacked());
  EXPECT_EQ(copy, source);
  copy.setBit(999999, true);
  EXPECT_FALSE(source.bit(999999));
  EXPECT_NE(copy, source);
  // A shrunk file-backed copy stays file-backed.
  copy.resize(10);
  BitVector again = copy;
  EXPECT_TRUE(again.isFileBacked());
}

// Copies of a file-backed vector share its file until one of them changes:
// every kind of change must leave the other copy as it was.
TEST(BitVectorTest, EveryChangeToACopyOfAFileBackedVectorLeavesTheSourceAlone) {
  const std::uint32_t n = 1000000;
  const std::uint32_t one = 0x12345678u;
  const std::vector<std::pair<const char*, std::function<void(BitVector&)>>> changes = {
      {"setBit", [](BitVector& v) { v.setBit(0, true); }},
      {"setWord", [](BitVector& v) { v.setWord(0, 0xFFFFFFFFu); }},
      {"writeWords", [](BitVector& v) { const std::uint32_t w[2] = {1, 2}; v.writeWords(0, 2, w); }},
      {"invert", [](BitVector& v) { v.invert(); }},
      {"shrink", [](BitVector& v) { v.resize(4); }},
      {"reshape", [](BitVector& v) { v.reshape(n, false, v.wordCount()); v.setWord(0, 7); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    BitVector source(n, false);
    source.setWord(0, one);
    BitVector copy;
    copy = source;
    BitVector other(source);
    change(copy);
    EXPECT_EQ(source.word(0), one);
    EXPECT_EQ(source.length(), n);
    EXPECT_FALSE(source.fill());
    EXPECT_EQ(source, other);
    EXPECT_NE(copy, source);
  }
}

// Vectors of up to four words live inside the object; growing past that
// moves them to the heap with their bits and fill intact, and back again
// through copies and moves.
// Copies of a long vector read one file; reading it must change nothing in
// it, or two vectors read on two threads would trip over each other.
TEST(BitVectorTest, CopiesOfAFileBackedVectorReadOnTwoThreads) {
  constexpr std::uint32_t kBits = 900000;
  std::vector<std::uint32_t> words((kBits + 31) / 32);
  for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = i * 2654435761u;
  BitVector source(kBits, false);
  source.writeWords(0, static_cast<std::uint32_t>(words.size()), words.data());
  const BitVector a = source;
  const BitVector b = source;
  ASSERT_TRUE(a.isFileBacked());

  // Each thread walks the words its own way: single words and bits from
  // both ends (so each read lands far from the other thread's), and blocks.
  auto walk = [&](const BitVector& v, bool backwards, int& mismatches) {
    std::vector<std::uint32_t> block(4096);
    for (std::uint32_t k = 0; k < words.size(); k += 97) {
      const std::uint32_t i = backwards ? static_cast<std::uint32_t>(words.size()) - 1 - k : k;
      mismatches += v.word(i) != words[i];
      mismatches += v.bit(32 * i + 5) != ((words[i] >> 5) & 1);
      const std::uint32_t first = std::min(i, static_cast<std::uint32_t>(words.size() - block.size()));
      v.readWords(first, static_cast<std::uint32_t>(block.size()), block.data());
      mismatches += !std::equal(block.begin(), block.end(), words.begin() + first);
    }
  };
  int mismatches_a = 0, mismatches_b = 0;
  std::thread ta(walk, std::cref(a), false, std::ref(mismatches_a));
  std::thread tb(walk, std::cref(b), true, std::ref(mismatches_b));
  ta.join();
  tb.join();
  EXPECT_EQ(0, mismatches_a);
  EXPECT_EQ(0, mismatches_b);
  EXPECT_EQ(a, b);
}

TEST(BitVectorTest, GrowingPastTheInlineWordsKeepsBitsAndFill) {
  BitVector v = BitVector::fromHexText("80000000000000000000000000000001");
  ASSERT_EQ(v.length(), 128u);
  v.invert();
  v.resize(100);
  v.resize(200);
  EXPECT_EQ(v.wordCount(), 7u);
  EXPECT_FALSE(v.bit(0));
  EXPECT_TRUE(v.bit(1));
  EXPECT_TRUE(v.bit(99));
  EXPECT_TRUE(v.bit(127));  // dropped by the shrink, back as the fill
  EXPECT_TRUE(v.bit(199));
  BitVector moved(std::move(v));
  EXPECT_EQ(v.length(), 0u);
  EXPECT_FALSE(v.hasStore());
  BitVector small(40, true);
  small.setBit(39, false);
  BitVector copy = small;
  BitVector taken = std::move(small);
  EXPECT_EQ(copy, taken);
  EXPECT_EQ(taken.toHexText(), "7FFFFFFFFF");
  EXPECT_FALSE(small.hasStore());
}

TEST(BitVectorTest, InvertAndResizeWorkTheSameInAFile) {
  const std::uint32_t n = 900000;
  BitVector v(n, false);
  v.setBit(5, true);
  v.invert();
  EXPECT_TRUE(v.fill());
  EXPECT_FALSE(v.bit(5));
  EXPECT_TRUE(v.bit(n - 1));
  v.resize(n + 100);
  EXPECT_TRUE(v.bit(n + 50));
  v.resize(33);
  v.resize(n);
  EXPECT_TRUE(v.bit(40));
  EXPECT_FALSE(v.bit(5));
}

TEST(BitVectorTest, HexTextMapsTheLastDigitToBitZero) {
  EXPECT_EQ(bitsHighToLow(BitVector::fromHexText("A5")), "10100101");
  EXPECT_EQ(bitsHighToLow(BitVector::fromHexText("0")), "0000");
  EXPECT_EQ(bitsHighToLow(BitVector::fromHexText("1")), "0001");
  EXPECT_EQ(bitsHighToLow(BitVector::fromHexText("80")), "10000000");
  EXPECT_EQ(BitVector::fromHexText("aB").toHexText(), "AB");
  EXPECT_EQ(BitVector::fromHexText(std::string(257, 'F')).length(), 1028u);
}

// The text shows the bits below the length only, whatever the fill bit
// beyond it, inline, in an array or in a file.
TEST(BitVectorTest, HexTextOfAVectorShowsItsBitsOnly) {
  BitVector file_backed(900002, true);
  file_backed.setBit(900001, false);
  file_backed.setBit(0, false);
  const std::string file_text = file_backed.toHexText();
  EXPECT_EQ(file_text.size(), 225001u);
  EXPECT_EQ(file_text.substr(0, 3), "1FF");
  EXPECT_EQ(file_text.substr(file_text.size() - 2), "FE");
  BitVector grown = BitVector::fromHexText("A5");
  grown.invert();  // fill 1
  grown.resize(10);
  EXPECT_EQ(grown.toHexText(), "35A");
  EXPECT_EQ(BitVector(5, true).toHexText(), "1F");
  EXPECT_EQ(BitVector(300, true).toHexText(), std::string(75, 'F'));
  EXPECT_EQ(BitVector(0, true).toHexText(), "");
}

std::string randomDigits(std::mt19937& rng, std::size_t n) {
  const char* hex = "0123456789abcdefABCDEF";
  std::string digits;
  for (std::size_t i = 0; i < n; ++i) digits += hex[rng() % 22];
  return digits;
}

// Appends `digits` as a scanner would: in 64-digit lines, as long vectors are
// usually written, or in uneven runs.
void appendDigits(HexDigitBuffer& buffer, const std::string& digits, bool lines, std::mt19937& rng) {
  buffer.start();
  for (std::size_t i = 0; i < digits.size();) {
    const std::size_t k = std::min<std::size_t>(digits.size() - i, lines ? 64 : 1 + rng() % 100);
    buffer.append(digits.data() + i, k);
    i += k;
  }
}

// Builds the same digits through the scanner's buffer and through the plain
// per-bit path, for lengths around word, memory, file and buffer boundaries
// and every count of digits in the last word.
TEST(BitVectorTest, DigitBufferDecodingMatchesTheBitSerialPath) {
  std::mt19937 rng(7);
  HexDigitBuffer buffer;
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 33u, 1023u, 1024u, 1025u, 1031u, 70000u, 200000u,
                        200001u, 200003u, 300000u, 524288u, 524289u, 600005u}) {
    const std::string digits = randomDigits(rng, n);
    const BitVector expected = BitVector::fromHexText(digits);
    for (bool lines : {true, false}) {
      appendDigits(buffer, digits, lines, rng);
      std::optional<BitVector> decoded = BitVector::fromHexDigits(buffer);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(*decoded, expected) << n << " digits";
      EXPECT_EQ(decoded->length(), 4 * n);
      EXPECT_EQ(decoded->isFileBacked(), expected.isFileBacked()) << n << " digits";
    }
  }
}

// appendRun stops at the first character that is not a digit, at the end it
// is given, or after `limit` digits, and decodes exactly what it passed over,
// whatever the digits before it left in a partial word.
TEST(BitVectorTest, AppendRunDecodesExactlyTheRunItPasses) {
  const std::string text = "0123456789abcdefABCDEF0123456789abcdef01x23";  // 'x' at 40
  struct Case {
    std::string before;  // appended first
    std::size_t end;     // characters of `text` the run may see
    std::uint64_t limit;
    std::size_t stop;  // where the run must stop
  };
  for (const Case& c : {Case{"", text.size(), 1000, 40}, Case{"5", text.size(), 1000, 40},
                        Case{"123", text.size(), 17, 17}, Case{"", 33, 1000, 33}, Case{"1234567", 40, 0, 0},
                        Case{"", 16, 1000, 16}}) {
    SCOPED_TRACE(c.before + " end " + std::to_string(c.end) + " limit " + std::to_string(c.limit));
    HexDigitBuffer buffer;
    buffer.start();
    buffer.append(c.before.data(), c.before.size());
    const char* stop = buffer.appendRun(text.data(), text.data() + c.end, c.limit);
    EXPECT_EQ(stop - text.data(), static_cast<std::ptrdiff_t>(c.stop));
    BitVector decoded;
    ASSERT_TRUE(decoded.assignHexDigits(buffer));
    EXPECT_EQ(decoded, BitVector::fromHexText(c.before + text.substr(0, c.stop)));
  }
}

// A long vector reads its digits' file reversed until it first changes; every
// read and change must see the words a vector built bit by bit has.
TEST(BitVectorTest, ADecodedLongVectorReadsAndChangesAsAnyOther) {
  std::mt19937 rng(5);
  HexDigitBuffer buffer;
  for (std::size_t n : {300001u, 524296u}) {
    SCOPED_TRACE(n);
    const std::string digits = randomDigits(rng, n);
    BitVector expected = BitVector::fromHexText(digits);
    appendDigits(buffer, digits, true, rng);
    BitVector decoded;
    ASSERT_TRUE(decoded.assignHexDigits(buffer));
    const std::uint32_t words = decoded.wordCount();
    for (auto [first, count] : {std::pair{0u, 1u}, {words - 3, 3u}, {1000u, 20000u}, {0u, words}}) {
      std::vector<std::uint32_t> got(count), want(count);
      decoded.readWords(first, count, got.data());
      expected.readWords(first, count, want.data());
      EXPECT_EQ(got, want) << first << "+" << count;
    }
    EXPECT_EQ(decoded.word(words / 2), expected.word(words / 2));

    BitVector copy = decoded;
    copy.setBit(5, !copy.bit(5));
    BitVector changed = expected;
    changed.setBit(5, !changed.bit(5));
    EXPECT_EQ(copy, changed);
    EXPECT_EQ(decoded, expected);  // the copy changed alone

    // Each change on a vector of its own: a bit, all words, the length.
    BitVector flipped = std::move(decoded);
    appendDigits(buffer, digits, true, rng);
    ASSERT_TRUE(decoded.assignHexDigits(buffer));
    BitVector inverted = std::move(decoded);
    appendDigits(buffer, digits, true, rng);
    ASSERT_TRUE(decoded.assignHexDigits(buffer));
    BitVector& shortened = decoded;
    flipped.setBit(5, !flipped.bit(5));
    EXPECT_EQ(flipped, changed);
    inverted.invert();
    BitVector expectedInverted = expected;
    expectedInverted.invert();
    EXPECT_EQ(inverted, expectedInverted);
    shortened.resize(shortened.length() - 7);
    expected.resize(expected.length() - 7);
    EXPECT_EQ(shortened, expected);
  }
}

// A vector that held a longer one keeps its array for the next: nothing of
// the old words may show through a copy, a decode or growth.
TEST(BitVectorTest, AReusedArrayShowsNothingOfItsLastVector) {
  const std::string digits40 = "0123456789ABCDEF0123456789ABCDEF01234567";  // 160 bits, 5 words
  const BitVector ones(3000, true);
  BitVector target = ones;

  const BitVector shorter = BitVector::fromHexText(digits40);
  target = shorter;
  EXPECT_EQ(target, shorter);
  target.resize(2000);
  BitVector grown = shorter;
  grown.resize(2000);
  EXPECT_EQ(target, grown);
  EXPECT_FALSE(target.bit(1999));

  // An array let go of serves the next new vector: filled anew.
  BitVector released = ones;
  const BitVector tiny = BitVector::fromHexText("A5");
  released = tiny;
  const BitVector zeros(200, false);
  EXPECT_EQ(zeros.toHexText(), std::string(50, '0'));
  released = ones;
  released.resize(2000);  // shrinks: the dropped bits take the fill bit
  released = tiny;
  BitVector grown_from_spare = shorter;
  grown_from_spare.resize(2000);
  EXPECT_EQ(grown_from_spare, grown);

  std::mt19937 rng(11);
  HexDigitBuffer buffer;
  target = ones;
  // Long, shorter, longer again within the array, then past it and back.
  for (std::size_t n : {700u, 41u, 690u, 33u, 5000u, 300u}) {
    std::string digits;
    for (std::size_t i = 0; i < n; ++i) digits += "0123456789ABCDEF"[rng() % 16];
    buffer.start();
    buffer.append(digits.data(), digits.size());
    ASSERT_TRUE(target.assignHexDigits(buffer));
    EXPECT_EQ(target, BitVector::fromHexText(digits)) << n << " digits";
    EXPECT_EQ(target.toHexText(), digits) << n << " digits";
  }
}

// The arrays of decoded vectors go back to their buffer's spares and serve
// the next decode; a vector built from nothing leaves them alone.
TEST(BitVectorTest, DecodedVectorsReturnTheirArraysToTheirBuffer) {
  HexDigitBuffer buffer;
  const std::string digits(1000, 'C');  // 125 words: an array in memory
  buffer.start();
  buffer.append(digits.data(), digits.size());
  BitVector decoded;
  ASSERT_TRUE(decoded.assignHexDigits(buffer));
  BitVector copy = decoded;  // its array comes from the same spares
  EXPECT_EQ(0u, buffer.spares()->size());
  decoded.clear();
  copy.resize(5000);  // outgrows its array: a new one, the old one a spare
  EXPECT_EQ(2u, buffer.spares()->size());

  buffer.start();
  buffer.append(digits.data(), 800);
  BitVector next;
  ASSERT_TRUE(next.assignHexDigits(buffer));
  EXPECT_EQ(1u, buffer.spares()->size());
  EXPECT_EQ(next, BitVector::fromHexText(digits.substr(0, 800)));

  BitVector plain(5000, false);
  plain.clear();
  EXPECT_EQ(1u, buffer.spares()->size());

  // A vector may outlive the buffer it was decoded from.
  auto owner = std::make_unique<HexDigitBuffer>();
  owner->start();
  owner->append(digits.data(), digits.size());
  BitVector survivor;
  ASSERT_TRUE(survivor.assignHexDigits(*owner));
  owner.reset();
  survivor.clear();
}

TEST(BitVectorTest, ShortHexRefusesMoreDigitsThanTheInlineWordsHold) {
  const std::string digits(BitVector::kInlineDigits + 1, 'F');
  EXPECT_EQ(BitVector::fromShortHex(digits.data(), BitVector::kInlineDigits),
            BitVector::fromHexText(digits.substr(1)));
  EXPECT_THROW(BitVector::fromShortHex(digits.data(), digits.size()), std::length_error);
}

#if defined(QBX_HEX_SSE2)
// A scanner finds and decodes a short vector in one pass: every run length up
// to the inline words and one beyond, each closed by ")" or by something else.
TEST(BitVectorTest, ClosedShortRunsDecodeAsTheirText) {
  std::mt19937 rng(11);
  for (std::size_t n = 0; n <= BitVector::kInlineDigits + 1; ++n) {
    const std::string digits = randomDigits(rng, n);
    for (const char* after : {")", " )", "x", ""}) {
      const std::string text = digits + after + std::string(64, '0');
      std::uint64_t low = 0;
      std::uint64_t high = 0;
      const std::size_t count = hex::closedShortRun(text.data(), low, high);
      const bool closed = n > 0 && n <= BitVector::kInlineDigits && after[0] == ')';
      // "" leaves digits up to the end of the text: no ")" ever comes.
      ASSERT_EQ(count, closed ? n : 0) << n << " digits then '" << after << "'";
      if (!closed) continue;
      BitVector decoded;
      decoded.assignShortHex(count, low, high);
      EXPECT_EQ(decoded, BitVector::fromHexText(digits)) << n << " digits";
    }
  }
}
#endif

// Against a bit-by-bit reading: short vectors, shrunk and grown ones whose
// stored words differ from their length, inverted ones, and one in a file.
TEST(BitVectorTest, AnyBitFromAgreesWithTheBits) {
  std::vector<BitVector> vectors;
  for (const char* text : {"1", "8", "0F", "F0", "123456789", "8000000000000000000000000000000", "FFFFFFFF"}) {
    BitVector v = BitVector::fromHexText(text);
    vectors.push_back(v);
    v.invert();
    vectors.push_back(v);
    v.resize(v.length() - 3);
    vectors.push_back(v);
    v.resize(v.length() + 40);
    vectors.push_back(v);
  }
  for (const BitVector& v : vectors) {
    for (std::uint32_t from : {0u, 1u, 3u, 4u, 7u, 31u, 32u, 33u, 60u, 100u}) {
      for (bool value : {false, true}) {
        bool expected = false;
        for (std::uint32_t i = from; i < v.length() && !expected; ++i) expected = v.bit(i) == value;
        EXPECT_EQ(v.anyBitFrom(from, value), expected) << v.toHexText() << " from " << from << " value " << value;
      }
    }
  }
  BitVector inFile(900000, false);
  inFile.setBit(899990, true);
  EXPECT_TRUE(inFile.anyBitFrom(899990, true));
  EXPECT_FALSE(inFile.anyBitFrom(899991, true));
  EXPECT_TRUE(inFile.anyBitFrom(899991, false));
  EXPECT_FALSE(inFile.anyBitFrom(900000, false));
}

TEST(BitVectorTest, StorageFailureIsAnErrorNotSilentFillBits) {
  ScopedTmpdir tmp("/nonexistent-folder-for-qbx-tests");
  EXPECT_NO_THROW(BitVector(1000, true));  // in memory, no file needed
  EXPECT_THROW(BitVector(900000, false), BitVectorStorageError);
  HexDigitBuffer buffer;
  buffer.start();
  // More digits than the memory part and one staging block hold.
  std::string digits(1000000, 'A');
  EXPECT_THROW(buffer.append(digits.data(), digits.size()), BitVectorStorageError);
}

TEST(BitVectorTest, WordAccessSeesPendingBitWrites) {
  BitVector v(900000, false);
  v.setBit(33, true);
  EXPECT_EQ(v.word(1), 2u);
  std::uint32_t words[2];
  v.readWords(0, 2, words);
  EXPECT_EQ(words[1], 2u);
  const std::uint32_t ones[2] = {0xFFFFFFFFu, 1u};
  v.writeWords(10, 2, ones);
  EXPECT_TRUE(v.bit(320));
  EXPECT_TRUE(v.bit(352));
  EXPECT_FALSE(v.bit(353));
}

}  // namespace
}  // namespace converter::bitvector
