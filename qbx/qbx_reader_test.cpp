/*
 * Tests QbxReader on a small sample program built by the test helpers, in both byte orders.
 * readAll runs the sequence a caller uses (readHeader, next() to the end, checkTotals) and turns
 * the first format error into its message, so each test compares exact text. A parameterized suite
 * overwrites one word at a time and expects a message naming the header word or record, its byte
 * offset and the expected value. Further tests cut, extend or rewrite the end of the file to reach
 * the size and user-exec checks.
 */
#include "qbx/qbx_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "qbx/memory_byte_source.h"
#include "qbx/qbx_format_error.h"
#include "qbx/qbx_test_file.h"

namespace qbx {
namespace {

using testing::Bytes;
using testing::sampleProgram;
using testing::setWord;

// Reads the whole file; returns the error message, or "" when it reads cleanly.
std::string readAll(const Bytes& bytes) {
  // A fresh source and reader per call, so each file is checked from its start. Errors other than
  // QbxFormatError are not caught here, so they fail the test.
  MemoryByteSource source(bytes);
  QbxReader reader(source);
  try {
    reader.readHeader();
    while (reader.next()) {
    }
    reader.checkTotals();
  } catch (const QbxFormatError& error) {
    return error.what();
  }
  return "";
}

// The sample's layout: ten records from byte 96, the vector at 240 and the user-exec record at
// 332, ending at byte 356.
TEST(QbxReaderTest, ReadsEveryRecordOfTheSampleInBothByteOrders) {
  for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
    MemoryByteSource source(sampleProgram(order));
    QbxReader reader(source);
    const QbxHeader& header = reader.readHeader();
    EXPECT_EQ(order, header.byteOrder);
    // 99 is what the reader gives for state code 0, not known; state 1 comes from final code 2.
    EXPECT_EQ(99, header.initialState);
    EXPECT_EQ(1, header.finalState);
    std::vector<std::uint64_t> offsets;
    std::optional<QbxRecord> vector;
    while (auto record = reader.next()) {
      offsets.push_back(record->offset);
      // A copy of the vector record is kept so its body can be checked after the walk.
      if (record->offset == 240) vector = record;
    }
    EXPECT_EQ((std::vector<std::uint64_t>{96, 120, 140, 172, 196, 220, 240, 284, 308, 332}),
              offsets);
    ASSERT_TRUE(vector);
    const auto& body = std::get<VectorRecord>(vector->body);
    EXPECT_EQ(3u, body.vectorSlot());
    EXPECT_EQ(1u, body.macroSlot());
    // TDI follows the vector's 32-byte fixed part at 240 + 32. TDO and MASK follow one word apart
    // because each holds 8 bits.
    EXPECT_EQ(272u, body.tdi.offset);
    EXPECT_EQ(276u, body.tdo.offset);
    EXPECT_EQ(280u, body.mask.offset);
    EXPECT_NO_THROW(reader.checkTotals());
    // checkTotals passing shows that the header's counts and longest values agree with the
    // records. The user-exec count has no header word, so it is checked directly.
    EXPECT_EQ(1u, reader.userExecCount());
  }
}

TEST(QbxReaderTest, DetectsTheByteOrderFromTheMagicBytes) {
  Bytes big = sampleProgram(ByteOrder::BigEndian);
  Bytes little = sampleProgram(ByteOrder::LittleEndian);
  // The magic and version words as raw bytes: big-endian keeps 51 42 58 32 and 00 00 01 02, and
  // little-endian reverses each word.
  EXPECT_EQ((Bytes{0x51, 0x42, 0x58, 0x32, 0x00, 0x00, 0x01, 0x02}),
            Bytes(big.begin(), big.begin() + 8));
  EXPECT_EQ((Bytes{0x32, 0x58, 0x42, 0x51, 0x02, 0x01, 0x00, 0x00}),
            Bytes(little.begin(), little.begin() + 8));
  EXPECT_EQ("", readAll(big));
  EXPECT_EQ("", readAll(little));
}

// offset is the byte offset of the word to overwrite. setWord writes the value in the file's byte
// order, so one case serves both orders.
struct Corruption {
  const char* name;
  std::size_t offset;  // word to overwrite
  std::uint32_t value;
  const char* message;
};

// Keeps CTest's names stable: without it the listing shows the struct's bytes,
// pointers included, which change from build to build.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

// Uses the case's name field, such as Version, as the suffix of each instantiated test's name.
std::string caseName(const ::testing::TestParamInfo<Corruption>& test) {
  return test.param.name;
}

class QbxReaderCorruptionTest : public ::testing::TestWithParam<Corruption> {};

// Each corruption is applied to a fresh copy of the sample in each byte order and must give the
// same message in both.
TEST_P(QbxReaderCorruptionTest, NamesTheByteAndWhatWasExpected) {
  for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
    Bytes file = sampleProgram(order);
    setWord(file, GetParam().offset, order, GetParam().value);
    EXPECT_EQ(GetParam().message, readAll(file));
  }
}

// Offsets follow the sample's layout. 100 is record 0's length word (96 + 4) and 228 is record 5's
// index word (220 + 8). 208 and 212 are the buffer's kind and bit-count words (196 + 12 and + 16),
// 252 and 264 the vector's control and TDO-length words (240 + 12 and + 24), and 16 to 28 are
// header count words 4 to 7.
INSTANTIATE_TEST_SUITE_P(
    Words, QbxReaderCorruptionTest,
    ::testing::Values(
        Corruption{"Version", 4, 0x00000103,
                   "header word 1 at byte 4: version word 0x00000103, expected 0x00000102"},
        Corruption{"InitialStateCode", 32, 0x00000211,
                   "header word 8 at byte 32: initial state code 17 is not 0 (unknown) to 16"},
        Corruption{"StateWordHighBits", 32, 0x00010200,
                   "header word 8 at byte 32: state word 0x00010200 sets bits 16-31, which are 0"},
        Corruption{"ReservedHeaderWord", 92, 1,
                   "header word 23 at byte 92: reserved word is 0x00000001, expected 0"},
        Corruption{"UnknownType", 96, 0xFFFF0006,
                   "record 0 at byte 96: type 0xFFFF0006 is not a record type (0xFFFF0001 to "
                   "0xFFFF0005)"},
        Corruption{"LengthNotWordMultiple", 100, 22,
                   "record 0 at byte 96: length 22 is not a multiple of 4"},
        Corruption{"RegisterLength", 100, 28,
                   "record 0 at byte 96: length 28 is not 24, the size of a register record"},
        Corruption{"VectorTooShort", 144, 28,
                   "record 2 at byte 140: length 28 is too short for a vector record (at least 32 "
                   "bytes)"},
        Corruption{"LengthPastTheEnd", 336, 4096,
                   "record 9 at byte 332: length 4096 runs past the end of the file (24 bytes "
                   "left)"},
        Corruption{"IndexOutOfOrder", 228, 0, "record 5 at byte 220: macro index 0, expected 1"},
        Corruption{"BufferKind", 208, 5,
                   "record 4 at byte 196: buffer kind 5 is not 1 (IR header) to 4 (DR trailer)"},
        Corruption{"BufferLength", 212, 33,
                   "record 4 at byte 196: length 24 does not fit 33 bits of data: expected 28"},
        Corruption{"MacroSlotField", 132, 256,
                   "record 1 at byte 120: macro slot field 256 is above 255"},
        Corruption{"MacroReservedBit", 136, 0x0583007C,
                   "record 1 at byte 120: macro code 0x0583007C sets bit 23, which is always 0"},
        Corruption{"VectorDataLengths", 264, 40,
                   "record 6 at byte 240: length 44 does not fit TDI, TDO and MASK of 8, 40 and 8 "
                   "bits: expected 48"},
        Corruption{"VectorSlotBeyondTheStartRegister", 252, 0x000C0208,
                   "record 6 at byte 240: vector slot 8 cannot be started: the start register "
                   "names slots 0 to 7"},
        Corruption{"OnTheFlyInACachedSlot", 252, 0x000E0203,
                   "record 6 at byte 240: load-on-the-fly vector names vector slot 3; such vectors "
                   "go through slot 0"},
        Corruption{"ControlReservedBits", 252, 0x001C0203,
                   "record 6 at byte 240: control word 0x001C0203 sets reserved bits (bit 16 and "
                   "bits 20-31 are 0)"},
        Corruption{"UnknownRegister", 108, 3,
                   "record 0 at byte 96: register 3 is not one of the controller registers 0, 2, "
                   "4 and 5"},
        Corruption{"StartMask", 300, 0xF,
                   "record 7 at byte 284: start-register write has mask 0x0000000F, expected "
                   "0x00000007"},
        Corruption{"UserExecWord3", 344, 1,
                   "record 9 at byte 332: user-exec word 3 is 0x00000001, expected 0"},
        Corruption{"MacroCountDisagrees", 16, 3,
                   "header word 4 at byte 16: header counts 3 macro records, the file holds 2"},
        Corruption{"RegisterCountDisagrees", 28, 5,
                   "header word 7 at byte 28: header counts 5 register records, the file holds 4"},
        Corruption{"LongestVectorDisagrees", 8, 16,
                   "header word 2 at byte 8: header gives the longest vector as 16 bits, the "
                   "longest in the file has 8"},
        Corruption{"LongestBufferDisagrees", 12, 0,
                   "header word 3 at byte 12: header gives the longest buffer as 0 bits, the "
                   "longest in the file has 8"}),
    caseName);

// Both 40 bytes and 0 bytes fall short of the 96-byte header, so the size check fires before any
// word is decoded.
TEST(QbxReaderTest, RejectsATruncatedHeader) {
  Bytes file = sampleProgram(ByteOrder::LittleEndian);
  file.resize(40);
  EXPECT_EQ("header at byte 0: the file has 40 bytes; a QBX header needs 96", readAll(file));
  EXPECT_EQ("header at byte 0: the file has 0 bytes; a QBX header needs 96", readAll({}));
}

TEST(QbxReaderTest, RejectsAMagicInNeitherByteOrder) {
  Bytes file = sampleProgram(ByteOrder::LittleEndian);
  file[0] = 0x51;  // half of each order
  EXPECT_EQ(
      "header word 0 at byte 0: magic bytes 51 58 42 51 are neither 51 42 58 32 (big-endian) "
      "nor 32 58 42 51 (little-endian)",
      readAll(file));
}

// Record 7 starts at 284 with length 24. Cut to 300, it has 16 bytes left and fails the length
// check; cut to 290, only 6 remain, fewer than the 12-byte prefix, so the earlier check fires.
TEST(QbxReaderTest, RejectsAFileCutInsideARecord) {
  Bytes file = sampleProgram(ByteOrder::BigEndian);
  file.resize(300);
  EXPECT_EQ("record 7 at byte 284: length 24 runs past the end of the file (16 bytes left)",
            readAll(file));
  file.resize(290);
  EXPECT_EQ(
      "record 7 at byte 284: only 6 bytes left; a record starts with 12 (type, length, index)",
      readAll(file));
}

// The four zero bytes after byte 356 are read as the start of an eleventh record, which fails for
// lack of a 12-byte prefix.
TEST(QbxReaderTest, RejectsBytesAfterTheLastRecord) {
  Bytes file = sampleProgram(ByteOrder::LittleEndian);
  file.insert(file.end(), {0, 0, 0, 0});
  EXPECT_EQ(
      "record 10 at byte 356: only 4 bytes left; a record starts with 12 (type, length, index)",
      readAll(file));
}

TEST(QbxReaderTest, ChecksUserExecStringsAndPadding) {
  struct Case {
    std::string_view bytes;
    const char* message;
  };
  // Traces: "abc" followed by NULs has end 5, so it needs 8 bytes and 12 fail. a,b,NUL,NUL ends
  // exactly on a word at 4 and still needs a padding word, so 8. In the last case the strings end
  // after byte 2, and byte 4 is 'x'.
  const Case cases[] = {
      {std::string_view("run\0a\0\0\0", 8), ""},
      {std::string_view("\0\0\0\0", 4), ""},
      {std::string_view("abc\0\0\0\0\0", 8), ""},
      {std::string_view("abc\0\0\0\0\0\0\0\0\0", 12),
       "record 9 at byte 332: user-exec strings take 5 bytes, so the record needs 8 bytes of "
       "strings and padding, not 12"},
      {std::string_view("ab\0\0", 4),
       "record 9 at byte 332: user-exec strings take 4 bytes, so the record needs 8 bytes of "
       "strings and padding, not 4"},
      {std::string_view("run\0a\0b\0", 8),
       "record 9 at byte 332: user-exec strings do not end with an empty string (two NULs in a "
       "row)"},
      {std::string_view("a\0\0\0x\0\0\0", 8),
       "record 9 at byte 332: user-exec byte 4 follows the end of the strings but is not a NUL"},
  };
  for (const Case& c : cases) {
    // Keeps the file up to the end of the user-exec record's 16-byte fixed part (332 + 16 = 348),
    // then sets its length word at 336 to 16 plus the case's bytes, which are appended.
    Bytes file = sampleProgram(ByteOrder::LittleEndian);
    file.resize(348);
    setWord(file, 336, ByteOrder::LittleEndian, static_cast<std::uint32_t>(16 + c.bytes.size()));
    testing::appendText(file, c.bytes);
    EXPECT_EQ(c.message, readAll(file)) << "bytes of " << c.bytes.size();
  }
}

}  // namespace
}  // namespace qbx
