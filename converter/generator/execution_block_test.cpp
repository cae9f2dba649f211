#include "converter/generator/execution_block.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "converter/generator/file_size_limit.h"
#include "converter/generator/scratch_temp_folder.h"
#include "converter/generator/test_bytes.h"
#include "testsupport/scoped_tmpdir.h"

namespace converter::generator {
namespace {

using test_bytes::bytes;
using test_bytes::hex;

// Tags in the temporary file (machine order, little-endian here).
constexpr std::uint32_t kRE = 0x5245, kBU = 0x4255, kVE = 0x5645, kMK = 0x4D4B, kEX = 0x4558;

struct ExecutionBlockTest : testing::Test {
  ScratchTempFolder temp;
  void TearDown() override { EXPECT_TRUE(temp.entries().empty()) << "left " << temp.entries().front(); }
};

TEST_F(ExecutionBlockTest, NewBlockIsEmptyAndLeavesNoFileInTheTemporaryFolder) {
  ExecutionBlock block("MAIN");
  EXPECT_EQ("MAIN", block.name());
  EXPECT_EQ(0u, block.recordCount());
  EXPECT_EQ("", block.fileContents());
  EXPECT_TRUE(temp.entries().empty());  // the file has no name even while it is in use
}

// Not even for a moment: a run killed between the creation of a named file
// and its removal would leave the file behind.
TEST_F(ExecutionBlockTest, FileNeverHasANameInTheTemporaryFolder) {
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, temp.path().c_str(), IN_CREATE), 0);
  {
    ExecutionBlock block("MAIN");
    EXPECT_TRUE(block.appendRegister({4, 0x8, 0x4B}));
  }
  char event[4096];
  EXPECT_EQ(-1, ::read(watch, event, sizeof event)) << "a file was created by name";
  ::close(watch);
}

TEST_F(ExecutionBlockTest, MissingTemporaryFolderCannotCreateTheFile) {
  testsupport::ScopedTmpdir missing(temp.path() + "/missing");
  try {
    ExecutionBlock block("MAIN");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Unable to create temporary ExecutionBlock file", e.what());
  }
}

// Vector records of short vectors (up to four words each) take the compact
// form, longer ones the long form with "STIB" vectors.
TEST_F(ExecutionBlockTest, StoresRecordsInTheirFileLayout) {
  ExecutionBlock block("MAIN");
  ASSERT_TRUE(block.appendRegister({4, 0x8, 0x4B}));
  ASSERT_TRUE(block.appendBuffer(3, BitVector::fromHexText("A5")));
  ASSERT_TRUE(block.appendVector(0x0503007C, 0, false, false, false, BitVector(), BitVector(), BitVector()));
  BitVector tdi = BitVector::fromHexText("1");  // 4 bits, fill 0
  BitVector tdo(4, true);
  ASSERT_TRUE(block.appendVector(0x12345678, 4, true, false, true, tdi, tdo, BitVector()));
  BitVector wide(160, false);  // five words
  wide.setWord(0, 1);
  ASSERT_TRUE(block.appendVector(0x00010100, 160, false, false, false, wide, BitVector(), BitVector()));
  ASSERT_TRUE(block.appendMarker("L1"));
  ASSERT_TRUE(block.appendUserExec(QbxUserExec::build("x", {})));

  const std::string expected =
      bytes({0x45, 0x52, 0x04, 0x00, 0x08, 0, 0, 0, 0x4B, 0, 0, 0}) +                       // register
      bytes({0x55, 0x42, 0x03, 0x00, 'S', 'T', 'I', 'B', 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // buffer
             0xA5, 0, 0, 0}) +
      bytes({0x53, 0x56, 0, 0, 0, 0, 0, 0, 0x7C, 0x00, 0x03, 0x05, 0, 0, 0, 0}) +  // state move, compact
      // Compact scan: shape 0x255 = flags 101, TDO fill 1, one TDI and one TDO word.
      bytes({0x53, 0x56, 0x55, 0x02, 4, 4, 0, 0, 0x78, 0x56, 0x34, 0x12, 4, 0, 0, 0,
             0x01, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) +
      bytes({0x45, 0x56, 0x00, 0x01, 0x01, 0x00, 160, 0, 0, 0, 0, 0, 0, 0,  // long scan
             'S', 'T', 'I', 'B', 160, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0,
             1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             'S', 'T', 'I', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             'S', 'T', 'I', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      bytes({0x4B, 0x4D, 'L', '1', 0}) +     // marker
      bytes({0x58, 0x45, 'x', 0, 0});        // user exec
  EXPECT_EQ(hex(expected), hex(block.fileContents()));
  EXPECT_EQ(expected.size(), block.fileBytes());

  ASSERT_EQ(7u, block.recordCount());
  const std::uint32_t tags[] = {kRE, kBU, kVE, kVE, kVE, kMK, kEX};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(tags[i], block.recordTag(i)) << i;
  // Out of order too: each walks from the first record.
  EXPECT_EQ(kMK, block.recordTag(5));
  EXPECT_EQ(kBU, block.recordTag(1));
  EXPECT_THROW(block.recordTag(7), std::out_of_range);
}

TEST_F(ExecutionBlockTest, ReadsEveryKindOfRecordBack) {
  ExecutionBlock block("MAIN");
  BitVector tdi = BitVector::fromHexText("123456789");
  BitVector tdo = BitVector::fromHexText("ABCDEF012");
  BitVector mask(36, true);
  ASSERT_TRUE(block.appendRegister({5, 0xFE, 0x2}));
  ASSERT_TRUE(block.appendBuffer({2, BitVector::fromHexText("3C")}));
  ASSERT_TRUE(block.appendVector({tdi, tdo, mask, 0xD2020320, 36, true, true, false}));
  ASSERT_TRUE(block.appendMarker("here"));

  QbxRegister reg;
  ASSERT_TRUE(block.readRegister(0, reg));
  EXPECT_EQ((QbxRegister{5, 0xFE, 0x2}), reg);

  QbxBuffer buffer;
  ASSERT_TRUE(block.readBuffer(1, buffer));
  EXPECT_EQ(2, buffer.kind);
  EXPECT_EQ(BitVector::fromHexText("3C"), buffer.data);

  QbxVector vector;
  ASSERT_TRUE(block.readVector(2, vector));
  EXPECT_EQ(0xD2020320u, vector.macroCode);
  EXPECT_EQ(36u, vector.length);
  EXPECT_TRUE(vector.expectTdo);
  EXPECT_TRUE(vector.useMask);
  EXPECT_FALSE(vector.loadOnTheFly);
  EXPECT_EQ(tdi, vector.tdi);
  EXPECT_EQ(tdo, vector.tdo);
  EXPECT_EQ(mask, vector.mask);
  EXPECT_TRUE(vector.mask.fill());

  std::string name;
  int ordinal = 0;
  ASSERT_TRUE(block.readMarker(3, name, ordinal));
  EXPECT_EQ("here", name);
  EXPECT_EQ(1, ordinal);
}

TEST_F(ExecutionBlockTest, ReadsBackAVectorLongerThanAnyBuffer) {
  ExecutionBlock block("MAIN");
  const std::uint32_t bits = 1'000'003;  // beyond the in-memory limit of a vector
  BitVector tdi(bits, false);
  for (std::uint32_t i = 0; i < bits; i += 7919) tdi.setBit(i, true);
  tdi.setBit(bits - 1, true);
  ASSERT_TRUE(block.appendRegister({0, 7, 1}));  // puts the vector at an odd offset
  ASSERT_TRUE(block.appendVector(1, bits, false, false, false, tdi, BitVector(), tdi));
  ASSERT_TRUE(block.appendRegister({0, 7, 2}));

  QbxVector vector;
  ASSERT_TRUE(block.readVector(1, vector));
  EXPECT_EQ(tdi, vector.tdi);
  EXPECT_EQ(tdi, vector.mask);
  EXPECT_EQ(0u, vector.tdo.length());
  QbxRegister reg;
  ASSERT_TRUE(block.readRegister(2, reg));
  EXPECT_EQ((QbxRegister{0, 7, 2}), reg);
}

// Vectors in files of their own are kept by reference up to a limit, copied
// beyond it; either way each reads back as it was when appended, even when
// its owner changes it afterwards.
TEST_F(ExecutionBlockTest, LongVectorsReadBackAsAppendedWhetherSharedOrCopied) {
  ExecutionBlock block("MAIN");
  const std::uint32_t bits = 900'001;  // just beyond the in-memory limit
  const std::size_t count = ExecutionBlock::kMaxSharedVectors + 2;
  BitVector owner(bits, false);
  for (std::size_t i = 0; i < count; ++i) {
    owner.setBit(static_cast<std::uint32_t>(i * 1000), true);
    ASSERT_TRUE(block.appendVector(1, bits, false, false, false, owner, BitVector(), BitVector()));
  }
  // Two records hold their words; the others hold references.
  EXPECT_GT(block.fileBytes(), 2 * bits / 8);
  EXPECT_LT(block.fileBytes(), 3 * bits / 8);
  owner.setBit(bits - 1, true);            // changed after the last append

  QbxVector vector;
  BitVector expected(bits, false);
  for (std::size_t i = 0; i < count; ++i) {
    expected.setBit(static_cast<std::uint32_t>(i * 1000), true);
    ASSERT_TRUE(block.readVector(i, vector)) << i;
    EXPECT_EQ(expected, vector.tdi) << i;
    EXPECT_EQ(0u, vector.tdo.length()) << i;
  }
}

// Short vectors read back as the long form gives them: same lengths, fill
// bits and word counts (equality compares the words), whatever the mix.
TEST_F(ExecutionBlockTest, CompactRecordsReadBackAsTheLongFormWould) {
  BitVector shrunk(128, true);  // four words, length 3: equality sees all four
  shrunk.resize(3);
  BitVector inverted = BitVector::fromHexText("0F0F0F0F0F");
  inverted.invert();
  const std::vector<BitVector> vectors = {BitVector(),        BitVector(0, true), BitVector(1, true), shrunk,
                                          inverted,           BitVector(128, false),
                                          BitVector::fromHexText("123456789ABCDEF0123456789ABCDEF0")};
  ExecutionBlock block("MAIN");
  // First a long record, so that the short ones are read into vectors that
  // hold arrays of their own.
  const BitVector wide(200, true);
  ASSERT_TRUE(block.appendVector(1, 200, false, false, false, wide, wide, wide));
  for (const BitVector& a : vectors) {
    for (const BitVector& b : vectors) {
      ASSERT_TRUE(block.appendVector(0xC0020100, a.length(), true, true, false, a, b, a));
    }
  }
  QbxVector v;
  ASSERT_TRUE(block.readVector(0, v));
  EXPECT_EQ(wide, v.mask);
  std::size_t i = 1;
  for (const BitVector& a : vectors) {
    for (const BitVector& b : vectors) {
      ASSERT_TRUE(block.readVector(i++, v));
      EXPECT_EQ(0xC0020100u, v.macroCode);
      EXPECT_EQ(a.length(), v.length);
      EXPECT_TRUE(v.expectTdo && v.useMask && !v.loadOnTheFly);
      for (const auto& [read, wanted] : {std::pair{&v.tdi, &a}, {&v.tdo, &b}, {&v.mask, &a}}) {
        EXPECT_EQ(wanted->length(), read->length()) << i;
        EXPECT_EQ(wanted->fill(), read->fill()) << i;
        EXPECT_EQ(wanted->wordCount(), read->wordCount()) << i;
        for (std::uint32_t w = 0; w < wanted->wordCount(); ++w) EXPECT_EQ(wanted->word(w), read->word(w)) << i;
      }
    }
  }
}

// A state move or a run: three empty vectors, the compact form's 16 bytes.
TEST_F(ExecutionBlockTest, EmptyVectorRecordTakes16Bytes) {
  ExecutionBlock block("MAIN");
  ASSERT_TRUE(block.appendVector(QbxVector{}));
  EXPECT_EQ(16u, block.fileBytes());
}

TEST_F(ExecutionBlockTest, UserExecReadsBackUpToTwoNulsInARow) {
  struct Case {
    std::string command;
    std::vector<std::string> arguments;
    std::string stored;
    std::string readBack;
    std::uint32_t strings;
  };
  const Case cases[] = {
      {"run", {"a", "bc"}, std::string("run\0a\0bc\0\0", 10), std::string("run\0a\0bc\0\0", 10), 3},
      {"x", {}, std::string("x\0\0", 3), std::string("x\0\0", 3), 1},
      {"", {"a"}, std::string("\0a\0\0", 4), std::string("\0", 1), 0},
      {"run", {"", "b"}, std::string("run\0\0b\0\0", 8), std::string("run\0\0", 5), 1},
  };
  for (const Case& c : cases) {
    ExecutionBlock block("MAIN");
    const QbxUserExec built = QbxUserExec::build(c.command, c.arguments);
    EXPECT_EQ(hex(c.stored), hex(built.bytes));
    EXPECT_EQ(c.arguments.size(), built.stringCount);
    ASSERT_TRUE(block.appendUserExec(built));
    ASSERT_TRUE(block.appendRegister({0, 7, 1}));  // follows the user exec in the file

    QbxUserExec read;
    read.bytes = "stale";
    ASSERT_TRUE(block.readUserExec(0, read)) << c.command;
    EXPECT_EQ(hex(c.readBack), hex(read.bytes)) << c.command;
    EXPECT_EQ(c.strings, read.stringCount) << c.command;
  }
}

TEST_F(ExecutionBlockTest, MarkerNamesAreUniquePerBlockAndCountUserExecs) {
  ExecutionBlock main("MAIN");
  ExecutionBlock other("OTHER");
  ASSERT_TRUE(main.appendUserExec(QbxUserExec::build("x", {})));
  ASSERT_TRUE(main.appendMarker("A"));
  const std::uint64_t size = main.fileBytes();
  EXPECT_FALSE(main.appendMarker("A"));
  EXPECT_EQ(size, main.fileBytes());
  EXPECT_EQ(2u, main.recordCount());
  EXPECT_TRUE(other.appendMarker("A"));
  ASSERT_TRUE(main.appendMarker("B"));

  std::string name;
  int ordinal = 0;
  ASSERT_TRUE(main.readMarker(1, name, ordinal));
  EXPECT_EQ(2, ordinal);  // after one user exec
  ASSERT_TRUE(main.readMarker(2, name, ordinal));
  EXPECT_EQ("B", name);
  EXPECT_EQ(3, ordinal);
}

TEST_F(ExecutionBlockTest, ReadWithWrongTagOrIndexFailsAndLeavesTheBlockUsable) {
  ExecutionBlock block("MAIN");
  ASSERT_TRUE(block.appendRegister({4, 4, 4}));
  QbxVector vector;
  QbxRegister reg;
  std::string name;
  int ordinal = 0;
  EXPECT_FALSE(block.readVector(0, vector));
  EXPECT_FALSE(block.readMarker(0, name, ordinal));
  EXPECT_FALSE(block.readRegister(1, reg));
  ASSERT_TRUE(block.readRegister(0, reg));
  EXPECT_EQ((QbxRegister{4, 4, 4}), reg);
  EXPECT_TRUE(block.appendRegister({0, 7, 1}));
  EXPECT_TRUE(block.readRegister(1, reg));
  EXPECT_EQ((QbxRegister{0, 7, 1}), reg);
}

// A full disk: the write that does not fit fails the append, and the block
// stays failed, so nothing after it can be mistaken for a complete record.
TEST_F(ExecutionBlockTest, FailedWriteFailsTheAppendAndEverythingAfterIt) {
  ExecutionBlock block("MAIN");
  ASSERT_TRUE(block.appendRegister({4, 4, 4}));
  const BitVector big(600'000, true);  // 75 kB, kept in memory
  {
    FileSizeLimit limit(100'000);
    EXPECT_FALSE(block.appendVector(1, 600'000, false, false, false, big, big, big));
  }
  EXPECT_EQ(1u, block.recordCount());
  EXPECT_FALSE(block.appendRegister({4, 4, 4}));
  EXPECT_FALSE(block.appendMarker("A"));
  EXPECT_FALSE(block.appendUserExec(QbxUserExec::build("x", {})));
  QbxRegister reg;
  EXPECT_FALSE(block.readRegister(0, reg));
  EXPECT_EQ(1u, block.recordCount());
}

}  // namespace
}  // namespace converter::generator
