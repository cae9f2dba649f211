#include "converter/generator/qk502_generator.h"

#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>

#include <gtest/gtest.h>

#include "converter/config/tap_configuration.h"
#include "converter/generator/file_size_limit.h"
#include "converter/generator/scratch_temp_folder.h"
#include "converter/generator/test_bytes.h"

namespace converter::generator {
namespace {

using converter::bitvector::BitVectorStorageError;
using converter::config::QK502Configuration;
using converter::config::QK502Settings;
using converter::config::TapConfiguration;
using test_bytes::bytes;
using test_bytes::hex;

std::unique_ptr<QK502Configuration> qk502(const std::string& text) {
  std::istringstream in("DeviceType = QK502\n" + text);
  return std::make_unique<QK502Configuration>(in, "test.cfg");
}

std::string constructionError(const TapConfiguration& configuration) {
  std::stringstream out;
  std::ostringstream console_text;
  converter::console::StreamConsoleSink console(console_text, console_text);
  try {
    QK502Generator generator(&configuration, QK502Settings::read(configuration), &out, ByteOrder::LittleEndian,
                             console);
  } catch (const TapGeneratorException& e) {
    return e.what();
  }
  return "";
}

// One record of a QBX file as its words (a user exec's bytes read as words).
using Record = std::vector<std::uint32_t>;

// The records after the header, split by their length words.
std::vector<Record> records(const std::string& file, bool little = true) {
  std::vector<Record> result;
  std::size_t at = 24;
  while (at * 4 < file.size()) {
    const std::uint32_t length = test_bytes::word(file, at + 1, little);
    Record r;
    for (std::size_t i = 0; i < length / 4; ++i) r.push_back(test_bytes::word(file, at + i, little));
    result.push_back(r);
    at += length / 4;
  }
  return result;
}

// A stream buffer in memory that can refuse to write, refuse to seek, or
// refuse every write after a seek.
class TestSink : public std::streambuf {
 public:
  bool refuseWrites = false;
  bool seekable = true;
  bool refuseAfterSeek = false;
  std::string data;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (refuseWrites) return 0;
    data.resize(std::max(data.size(), position_ + static_cast<std::size_t>(n)));
    data.replace(position_, static_cast<std::size_t>(n), s, static_cast<std::size_t>(n));
    position_ += static_cast<std::size_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return 0;
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    if (!seekable) return pos_type(off_type(-1));
    if (dir == std::ios_base::beg) position_ = static_cast<std::size_t>(off);
    if (dir == std::ios_base::end) position_ = data.size() + static_cast<std::size_t>(off);
    if (dir == std::ios_base::cur) position_ += static_cast<std::size_t>(off);
    if (refuseAfterSeek && position_ == 0) refuseWrites = true;
    return pos_type(off_type(position_));
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override {
    return seekoff(off_type(pos), std::ios_base::beg, mode);
  }

 private:
  std::size_t position_ = 0;
};

struct QK502GeneratorTest : testing::Test {
  ScratchTempFolder temp;
  std::unique_ptr<QK502Configuration> configuration = qk502("");
  std::stringstream out{std::ios::in | std::ios::out | std::ios::binary};
  // What the generator reports (its statistics) lands here.
  std::ostringstream console_text;
  converter::console::StreamConsoleSink console{console_text, console_text};
  std::unique_ptr<QK502Generator> generator;

  void SetUp() override { make(""); }
  // No temporary file may outlive a test, however it ended.
  void TearDown() override {
    generator.reset();
    EXPECT_TRUE(temp.entries().empty()) << "left " << temp.entries().front();
  }

  void make(const std::string& settings, ByteOrder order = ByteOrder::LittleEndian,
            std::ostream* stream = nullptr) {
    generator.reset();
    configuration = qk502(settings);
    generator = std::make_unique<QK502Generator>(configuration.get(), QK502Settings::read(*configuration),
                                                 stream ? stream : &out, order, console);
  }

  // Runs writeOutput and returns what it printed.
  std::string write() {
    console_text.str("");
    generator->writeOutput();
    return console_text.str();
  }

  std::string writeError() {
    console_text.str("");
    std::string message;
    try {
      generator->writeOutput();
    } catch (const TapGeneratorException& e) {
      message = e.what();
    }
    printed = console_text.str();
    return message;
  }
  std::string printed;

  ExecutionBlock& block() { return *generator->blocks().front(); }
};

// ---- construction --------------------------------------------------------------

TEST_F(QK502GeneratorTest, ReadsItsCapacityFromTheConfiguration) {
  EXPECT_EQ(16, generator->maximumMacros());
  EXPECT_EQ(4, generator->maximumVectors());
  EXPECT_EQ(3584, generator->vectorSlotBitWidth());
  EXPECT_EQ(converter::tap::UNK, generator->initialState());
  EXPECT_EQ(converter::tap::UNK, generator->finalState());
  EXPECT_EQ(ByteOrder::LittleEndian, generator->byteOrder());
}

TEST_F(QK502GeneratorTest, RejectsUnusableCapacitiesInLookupOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"MaximumVectors = four\n", "MaximumVectors missing or invlaid in configuration"},
      {"VectorSlotBitWidth = wide\n", "VectorSlotBitWidth missing or invalid in configuration"},
      {"VectorSlotBitWidth = 0\n", "VectorSlotBitWidth must be at least 1 in configuration"},
      {"VectorSlotBitWidth = -3584\n", "VectorSlotBitWidth must be at least 1 in configuration"},
      {"MaximumMacros = many\n", "MaximumMacros missing or invalid in configuration"},
      {"MaximumMacros = 0\n", "MaximumMacros must be at least 1 in configuration"},
      {"MaximumMacros = -1\n", "MaximumMacros must be at least 1 in configuration"},
      // The first bad key in lookup order is the one reported.
      {"MaximumVectors = four\nVectorSlotBitWidth = 0\nMaximumMacros = 0\n",
       "MaximumVectors missing or invlaid in configuration"},
      {"VectorSlotBitWidth = 0\nMaximumMacros = many\n",
       "VectorSlotBitWidth must be at least 1 in configuration"},
      // MaximumVectors below 1 only means a cache without entries.
      {"MaximumVectors = -3\n", ""},
      {"MaximumVectors = 0\nMaximumMacros = 1\nVectorSlotBitWidth = 1\n", ""},
      // The start register names slots 0 to 7 only.
      {"MaximumVectors = 8\n", ""},
      {"MaximumVectors = 9\n", "MaximumVectors must be at most 8 in configuration"},
      {"MaximumVectors = 100000000\nVectorSlotBitWidth = 0\n", "MaximumVectors must be at most 8 in configuration"},
  };
  for (const auto& [settings, message] : cases) {
    EXPECT_EQ(message, constructionError(*qk502(settings))) << settings;
  }
  std::istringstream plain("DeviceType = QK502\nMaximumMacros = 16\nVectorSlotBitWidth = 3584\n");
  EXPECT_EQ("MaximumVectors missing or invlaid in configuration",
            constructionError(TapConfiguration(plain, "plain.cfg")));
}

// ---- recording -----------------------------------------------------------------

TEST_F(QK502GeneratorTest, RecordingNeedsAnOpenBlockExceptTheSetupReset) {
  const BitVector v(8, true);
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"trst 3", [&] { generator->insertTrstSetting(static_cast<TrstSetting>(3)); }},
      {"buffer", [&] { generator->insertBuffer(v, HeaderTrailerKind::IRHeader); }},
      {"ones", [&] { generator->insertOnesVector(1, 8); }},
      {"macro", [&] { generator->insertMacro(1, v, v, v, false, false, false); }},
      {"empty", [&] { generator->insertEmptyVector(1, 0); }},
      {"user exec", [&] { generator->insertUserExec("x", {}); }},
      {"tag", [&] { generator->tagExecutionBlockLocation("A"); }},
      {"registers", [&] { generator->insertConfigurationRegisters(); }},
  };
  for (const auto& [what, operation] : operations) {
    try {
      operation();
      ADD_FAILURE() << what << ": no exception";
    } catch (const TapGeneratorException& e) {
      EXPECT_STREQ("Execution block not established", e.what()) << what;
    }
  }
  EXPECT_NO_THROW(generator->insertSetupReset());
  EXPECT_TRUE(generator->macroUses().uses().empty());
}

TEST_F(QK502GeneratorTest, RecordsEachOperationInTheCurrentBlock) {
  generator->openExecutionBlock("MAIN");
  generator->insertTrstSetting(TrstSetting::Assert);
  generator->insertTrstSetting(TrstSetting::Release);
  generator->insertTrstSetting(static_cast<TrstSetting>(3));  // TRST Z: nothing
  generator->insertSetupReset();
  generator->insertBuffer(BitVector(4, true), static_cast<HeaderTrailerKind>(0));
  generator->insertBuffer(BitVector(4, true), static_cast<HeaderTrailerKind>(5));
  generator->insertBuffer(BitVector::fromHexText("A"), HeaderTrailerKind::DRTrailer);
  generator->insertOnesVector(7, 5);
  generator->insertOnesVector(7, 0);
  generator->insertEmptyVector(8, 100);
  const BitVector tdi = BitVector::fromHexText("12");
  const BitVector tdo = BitVector::fromHexText("345");
  generator->insertMacro(9, tdi, tdo, BitVector(), true, false, true);
  generator->insertUserExec("run", {"a", "bc"});

  ExecutionBlock& b = block();
  ASSERT_EQ(9u, b.recordCount());
  QbxRegister reg;
  ASSERT_TRUE(b.readRegister(0, reg));
  EXPECT_EQ((QbxRegister{4, 0x8, 0x4B}), reg);
  ASSERT_TRUE(b.readRegister(1, reg));
  EXPECT_EQ((QbxRegister{4, 0x8, 0x43}), reg);
  ASSERT_TRUE(b.readRegister(2, reg));
  EXPECT_EQ((QbxRegister{4, 0x4, 0x4}), reg);
  QbxBuffer buffer;
  ASSERT_TRUE(b.readBuffer(3, buffer));
  EXPECT_EQ(4, buffer.kind);
  EXPECT_EQ(BitVector::fromHexText("A"), buffer.data);

  QbxVector v;
  ASSERT_TRUE(b.readVector(4, v));
  EXPECT_EQ(7u, v.macroCode);
  EXPECT_EQ(5u, v.length);
  EXPECT_EQ(BitVector(5, true), v.tdi);
  EXPECT_EQ(BitVector(5, true), v.tdo);
  EXPECT_EQ(BitVector(5, true), v.mask);
  EXPECT_FALSE(v.expectTdo || v.useMask || v.loadOnTheFly);
  ASSERT_TRUE(b.readVector(5, v));
  EXPECT_EQ(0u, v.length);
  EXPECT_TRUE(v.tdi.empty() && v.tdo.empty() && v.mask.empty());
  ASSERT_TRUE(b.readVector(6, v));
  EXPECT_EQ(8u, v.macroCode);
  EXPECT_EQ(100u, v.length);  // a run: the clock count
  EXPECT_TRUE(v.tdi.empty() && v.tdo.empty() && v.mask.empty());
  ASSERT_TRUE(b.readVector(7, v));
  EXPECT_EQ(8u, v.length);  // the TDI length, whatever the TDO length
  EXPECT_EQ(tdi, v.tdi);
  EXPECT_EQ(tdo, v.tdo);
  EXPECT_TRUE(v.expectTdo);
  EXPECT_FALSE(v.useMask);
  EXPECT_TRUE(v.loadOnTheFly);
  QbxUserExec exec;
  ASSERT_TRUE(b.readUserExec(8, exec));
  EXPECT_EQ(std::string("run\0a\0bc\0\0", 10), exec.bytes);

  EXPECT_EQ(2u, generator->macroUses().uses().at(7).useCount);
  EXPECT_EQ(1u, generator->macroUses().uses().at(8).useCount);
  EXPECT_EQ(1u, generator->macroUses().uses().at(9).useCount);
}

TEST_F(QK502GeneratorTest, OpensAndClosesBlocksByName) {
  try {
    generator->closeExecutionBlock("MAIN");
    ADD_FAILURE() << "no exception";
  } catch (const TapGeneratorException& e) {
    EXPECT_STREQ("Attempted to close unopened execution block", e.what());
  }
  generator->openExecutionBlock("MAIN");
  generator->openExecutionBlock("SUB");
  EXPECT_EQ("SUB", generator->currentBlock()->name());
  try {
    generator->closeExecutionBlock("MAIN");
    ADD_FAILURE() << "no exception";
  } catch (const TapGeneratorException& e) {
    EXPECT_STREQ("Attempted to close wrong execution block", e.what());
  }
  EXPECT_THROW(generator->closeExecutionBlock("sub"), TapGeneratorException);
  generator->closeExecutionBlock("SUB");
  EXPECT_EQ(nullptr, generator->currentBlock());
  EXPECT_EQ(2u, generator->blocks().size());
  EXPECT_THROW(generator->closeExecutionBlock("SUB"), TapGeneratorException);
}

TEST_F(QK502GeneratorTest, TaggingANameTwiceInABlockFails) {
  generator->openExecutionBlock("MAIN");
  generator->tagExecutionBlockLocation("A");
  try {
    generator->tagExecutionBlockLocation("A");
    ADD_FAILURE() << "no exception";
  } catch (const TapGeneratorException& e) {
    EXPECT_STREQ("Failed to tag execution block location", e.what());
  }
  generator->openExecutionBlock("SUB");
  EXPECT_NO_THROW(generator->tagExecutionBlockLocation("A"));
}

TEST_F(QK502GeneratorTest, MissingTemporaryFolderFailsTheBlockWithAStandardException) {
  ::setenv("TMPDIR", (temp.path() + "/missing").c_str(), 1);
  try {
    generator->openExecutionBlock("MAIN");
    ADD_FAILURE() << "no exception";
  } catch (const TapGeneratorException&) {
    ADD_FAILURE() << "reported as a generator exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Unable to create temporary ExecutionBlock file", e.what());
  }
  EXPECT_TRUE(generator->blocks().empty());
}

TEST_F(QK502GeneratorTest, BitVectorStorageFailurePassesThroughUnchanged) {
  generator->openExecutionBlock("MAIN");
  ::setenv("TMPDIR", (temp.path() + "/missing").c_str(), 1);
  // A million one bits need a file of their own, which cannot be made now.
  EXPECT_THROW(generator->insertOnesVector(1, 1'000'000), BitVectorStorageError);
}

// Once the block's file cannot take more (a full disk), each operation
// reports its own insertion failure.
TEST_F(QK502GeneratorTest, FailedAppendThrowsTheOperationsInsertionMessage) {
  generator->openExecutionBlock("MAIN");
  const BitVector big(600'000, true);  // 75 kB, kept in memory
  {
    FileSizeLimit limit(100'000);
    try {
      generator->insertMacro(1, big, big, big, false, false, true);
      ADD_FAILURE() << "no exception";
    } catch (const TapGeneratorException& e) {
      EXPECT_STREQ("Qbx macro failed insertion", e.what());
    }
  }
  EXPECT_EQ(1u, generator->macroUses().uses().at(1).useCount);  // counted before the append

  const BitVector v(8, true);
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"Setup register failed insertion", [&] { generator->insertTrstSetting(TrstSetting::Assert); }},
      {"Qbx buffer failed insertion", [&] { generator->insertBuffer(v, HeaderTrailerKind::IRHeader); }},
      {"Qbx vector failed insertion", [&] { generator->insertOnesVector(1, 8); }},
      {"Qbx vector failed insertion", [&] { generator->insertEmptyVector(1, 0); }},
      {"Qbx macro failed insertion", [&] { generator->insertMacro(1, v, v, v, false, false, false); }},
      {"Qbx user exec failed insertion", [&] { generator->insertUserExec("x", {}); }},
      {"Failed to tag execution block location", [&] { generator->tagExecutionBlockLocation("A"); }},
      {"Qbx SETUPR register failed insertion", [&] { generator->insertSetupReset(); }},
      {"Qbx SETUPR register failed insertion", [&] { generator->insertConfigurationRegisters(); }},
  };
  for (const auto& [message, operation] : operations) {
    try {
      operation();
      ADD_FAILURE() << message << ": no exception";
    } catch (const TapGeneratorException& e) {
      EXPECT_STREQ(message, e.what());
    }
  }
}

// ---- controller registers --------------------------------------------------------

TEST_F(QK502GeneratorTest, ProgramsTheControllerFromTheConfiguration) {
  struct Case {
    const char* settings;
    QbxRegister clock;
    QbxRegister setup;
    QbxRegister interrupts;
  };
  const Case cases[] = {
      // The defaults alone: loopback Normal clears bits 0-1, divider 2.
      {"", {5, 0xFE, 0x2}, {4, 0x3, 0x40}, {2, 0x1E00, 0x0}},
      // Settings equal to the reset value change nothing and mask nothing.
      {"TestLoopbackMode = Safe\nTDODefaultValue = High\n", {5, 0xFE, 0x2}, {4, 0x0, 0x43}, {2, 0x1E00, 0}},
      {"TestLoopbackMode = normal\n", {5, 0xFE, 0x2}, {4, 0x3, 0x40}, {2, 0x1E00, 0}},
      {"TestLoopbackMode = TMStoTDI\n", {5, 0xFE, 0x2}, {4, 0x3, 0x42}, {2, 0x1E00, 0}},
      {"TestLoopbackMode = sideways\n", {5, 0xFE, 0x2}, {4, 0x0, 0x43}, {2, 0x1E00, 0}},
      // TRST always masks its bit, even when it does not change it.
      {"TrstMode = Low\n", {5, 0xFE, 0x2}, {4, 0xB, 0x40}, {2, 0x1E00, 0}},
      {"TrstMode = HIGH\n", {5, 0xFE, 0x2}, {4, 0xB, 0x48}, {2, 0x1E00, 0}},
      {"TDODefaultValue = low\nTDOSMControlMode = Tristate\n", {5, 0xFE, 0x2}, {4, 0xC43, 0xC00}, {2, 0x1E00, 0}},
      {"TDOSMControlMode = default2\n", {5, 0xFE, 0x2}, {4, 0xC03, 0x840}, {2, 0x1E00, 0}},
      {"Use32BitInterface = TRUE\nScanBridgeSupport = true\n", {5, 0xFE, 0x2}, {4, 0x8013, 0x8050}, {2, 0x1E00, 0}},
      {"Use32BitInterface = maybe\n", {5, 0xFE, 0x2}, {4, 0x3, 0x40}, {2, 0x1E00, 0}},
      {"ClockDivider = 128\n", {5, 0xFE, 0x80}, {4, 0x3, 0x40}, {2, 0x1E00, 0}},
      {"ClockDivider = 3\n", {5, 0x0, 0x0}, {4, 0x3, 0x40}, {2, 0x1E00, 0}},
      {"ClockDivider = 1\n", {5, 0x0, 0x0}, {4, 0x3, 0x40}, {2, 0x1E00, 0}},
      {"TDIFullInterruptEnable = true\nTDOHalfEmptyInterruptEnable = True\n",
       {5, 0xFE, 0x2}, {4, 0x3, 0x40}, {2, 0x1E00, 0x1400}},
      {"TDIHalfFullInterruptEnable = true\nTDOEmptyInterruptEnable = true\n",
       {5, 0xFE, 0x2}, {4, 0x3, 0x40}, {2, 0x1E00, 0x0A00}},
  };
  for (const Case& c : cases) {
    make(c.settings);
    generator->openExecutionBlock("MAIN");
    generator->insertConfigurationRegisters();
    ExecutionBlock& b = block();
    ASSERT_EQ(4u, b.recordCount()) << c.settings;
    QbxRegister reg[4];
    for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(b.readRegister(i, reg[i]));
    EXPECT_EQ((QbxRegister{4, 0x4, 0x4}), reg[0]) << c.settings;
    EXPECT_EQ(c.clock, reg[1]) << c.settings;
    EXPECT_EQ(c.setup, reg[2]) << c.settings;
    EXPECT_EQ(c.interrupts, reg[3]) << c.settings;
  }
}

// ---- the QBX file ----------------------------------------------------------------

// Two identical scans from Run-Test/Idle, then the move to Test-Logic-Reset:
// the second scan is already in its slot and only gets a start write.
void recordSameScanTwice(QK502Generator& generator) {
  generator.setInitialState(converter::tap::RTI);
  generator.setFinalState(converter::tap::TLR);
  generator.openExecutionBlock("MAIN");
  const BitVector tdi = BitVector::fromHexText("12345678");
  const BitVector tdo = BitVector::fromHexText("87654321");
  const BitVector mask = BitVector::fromHexText("0000FFFF");
  generator.insertMacro(0xD2020320, tdi, tdo, mask, true, true, false);
  generator.insertMacro(0xD2020320, tdi, tdo, mask, true, true, false);
  generator.insertEmptyVector(0x03030070, 0);
}

TEST_F(QK502GeneratorTest, WritesALittleEndianFile) {
  recordSameScanTwice(*generator);
  EXPECT_EQ("\nLongest Vector Bit Length: 32\nLongest Buffered Bit Length: 0\n", write());
  generator->closeExecutionBlock("MAIN");

  std::string header = bytes({
      0x32, 0x58, 0x42, 0x51, 0x02, 0x01, 0x00, 0x00,  // magic, version
      0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // longest vector 32, longest buffer 0
      0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // 2 macros, 2 vectors
      0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // 0 buffers, 3 registers
      0x02, 0x01, 0x00, 0x00,                          // RTI + 1, TLR + 1
  });
  header.resize(96, '\0');
  const std::string body = bytes({
      // macro 0: slot 0 (field 1) loads the scan's code
      0x02, 0x00, 0xff, 0xff, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x20, 0x03, 0x02, 0xd2,
      // vector 0: slot 3, macro field 1, expect TDO, use mask; 32 bits of each part
      0x03, 0x00, 0xff, 0xff, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x03, 0x01, 0x0c, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,
      0x20, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0x21, 0x43, 0x65, 0x87, 0xff, 0xff, 0x00, 0x00,
      // start register: slot 3 + 1
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
      // the second scan: the same start write and nothing else
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x07, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
      // macro 1: slot 1 (field 2) loads the state move
      0x02, 0x00, 0xff, 0xff, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
      0x70, 0x00, 0x03, 0x03,
      // vector 1: no slot, macro field 2, no data
      0x03, 0x00, 0xff, 0xff, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      // start register: slot 0 + 1
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
  });
  EXPECT_EQ(hex(header + body), hex(out.str()));
}

TEST_F(QK502GeneratorTest, WritesABigEndianFile) {
  make("", ByteOrder::BigEndian);
  recordSameScanTwice(*generator);
  write();

  std::string header = bytes({
      0x51, 0x42, 0x58, 0x32, 0x00, 0x00, 0x01, 0x02,
      0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
      0x00, 0x00, 0x01, 0x02,
  });
  header.resize(96, '\0');
  const std::string body = bytes({
      0xff, 0xff, 0x00, 0x02, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
      0xd2, 0x02, 0x03, 0x20,
      0xff, 0xff, 0x00, 0x03, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x0c, 0x01, 0x03, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20,
      0x00, 0x00, 0x00, 0x20, 0x12, 0x34, 0x56, 0x78, 0x87, 0x65, 0x43, 0x21, 0x00, 0x00, 0xff, 0xff,
      0xff, 0xff, 0x00, 0x04, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x04,
      0xff, 0xff, 0x00, 0x04, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x04,
      0xff, 0xff, 0x00, 0x02, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02,
      0x03, 0x03, 0x00, 0x70,
      0xff, 0xff, 0x00, 0x03, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0xff, 0xff, 0x00, 0x04, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01,
  });
  EXPECT_EQ(hex(header + body), hex(out.str()));
}

// Every kind of record once: controller registers, a 33-bit header pattern,
// a marker (which writes nothing), a user exec that needs padding, and a
// vector sent on the fly with vector interrupts enabled.
TEST_F(QK502GeneratorTest, WritesEveryRecordKindWithItsFields) {
  make("VectorInterruptEnable = true\n");
  generator->setFinalState(converter::tap::TLR);
  generator->openExecutionBlock("MAIN");
  generator->insertConfigurationRegisters();
  BitVector pattern(33, true);
  pattern.setBit(0, false);
  pattern.setBit(32, false);
  generator->insertBuffer(pattern, HeaderTrailerKind::DRHeader);
  generator->tagExecutionBlockLocation("start");
  generator->insertUserExec("run", {"ab"});
  generator->insertMacro(0x13010320, BitVector::fromHexText("01"), BitVector(), BitVector(), false, false, true);
  generator->insertEmptyVector(0x03030070, 0);
  EXPECT_EQ("\nLongest Vector Bit Length: 8\nLongest Buffered Bit Length: 33\n", write());

  std::string header = bytes({
      0x32, 0x58, 0x42, 0x51, 0x02, 0x01, 0x00, 0x00,
      0x08, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00,  // longest vector 8, longest buffer 33
      0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // 2 macros, 2 vectors
      0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // 1 buffer, 7 registers; the user exec is not counted
      0x00, 0x01, 0x00, 0x00,                          // initial unknown: 0; final TLR + 1
  });
  header.resize(96, '\0');
  const std::string body = bytes({
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // setup reset
      0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // clock divider 2
      0x05, 0x00, 0x00, 0x00, 0xfe, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  // SETUPR
      0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // INTCTRL
      0x02, 0x00, 0x00, 0x00, 0x00, 0x1e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x01, 0x00, 0xff, 0xff, 0x1c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // buffer, DR header
      0x03, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00,
      0xfe, 0xff, 0xff, 0xff, 0xfe, 0xff, 0xff, 0xff,  // bit 32 is 0, the fill fills the rest
      0x05, 0x00, 0xff, 0xff, 0x1c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // user exec: 8 bytes + 4 NULs
      0x00, 0x00, 0x00, 0x00, 'r', 'u', 'n', 0x00, 'a', 'b', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x02, 0x00, 0xff, 0xff, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // macro: slot 1
      0x02, 0x00, 0x00, 0x00, 0x20, 0x03, 0x01, 0x13,
      0x03, 0x00, 0xff, 0xff, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // vector on the fly
      0x00, 0x02, 0x02, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,  // INTCTRL slot 0
      0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // start slot 0
      0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x02, 0x00, 0xff, 0xff, 0x14, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // macro: slot 0
      0x01, 0x00, 0x00, 0x00, 0x70, 0x00, 0x03, 0x03,
      0x03, 0x00, 0xff, 0xff, 0x20, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // state move
      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00,
      0x04, 0x00, 0xff, 0xff, 0x18, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,  // start slot 0
      0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
  });
  EXPECT_EQ(hex(header + body), hex(out.str()));
}

TEST_F(QK502GeneratorTest, UserExecOfNineBytesGetsThreeNuls) {
  generator->openExecutionBlock("MAIN");
  generator->insertUserExec("run", {"a", "bc"});
  write();
  EXPECT_EQ(hex(bytes({0x05, 0x00, 0xff, 0xff, 0x1c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 'r', 'u', 'n', 0x00, 'a', 0x00, 'b', 'c', 0x00, 0x00, 0x00, 0x00})),
            hex(out.str().substr(96)));
}

TEST_F(QK502GeneratorTest, ReadsEveryBlockInOpeningOrder) {
  generator->openExecutionBlock("MAIN");
  generator->insertSetupReset();
  generator->openExecutionBlock("SUB");
  generator->insertTrstSetting(TrstSetting::Assert);
  generator->closeExecutionBlock("SUB");
  write();
  const std::vector<Record> expected = {{0xFFFF0004, 24, 0, 4, 4, 4}, {0xFFFF0004, 24, 1, 4, 8, 0x4B}};
  EXPECT_EQ(expected, records(out.str()));
}

// ---- mended faults --------------------------------------------------------------

// A vector that needs more vector slots than the cache has goes through slot
// 0 with all its data and its own flags, every time, and the cache keeps what
// it held.
TEST_F(QK502GeneratorTest, VectorTooBigForTheCacheGoesThroughSlotZero) {
  struct Case {
    const char* settings;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"", 10730},                    // four entries of 3584 bits, three in the cache
      {"MaximumVectors = 1\n", 8},    // no cached slots at all
      {"MaximumVectors = -3\n", 8},   // below 1: no cached slots either
  };
  for (const Case& c : cases) {
    make(c.settings);
    out.str("");
    generator->openExecutionBlock("MAIN");
    const BitVector tdi(c.bits, true), tdo(c.bits, false), mask(c.bits, false);
    generator->insertMacro(0xD3020320, tdi, tdo, mask, true, true, false);
    generator->insertMacro(0xD3020320, tdi, tdo, mask, true, true, false);
    write();
    const std::vector<Record> written = records(out.str());
    ASSERT_EQ(5u, written.size()) << c.settings;  // macro, then vector and start twice
    const std::uint32_t words = (c.bits + 31) / 32;
    for (std::size_t i : {1, 3}) {
      const Record& v = written[i];
      EXPECT_EQ(0xFFFF0003u, v[0]);
      EXPECT_EQ(32 + 12 * words, v[1]) << c.settings;
      EXPECT_EQ(0x000C0100u, v[3]) << c.settings;  // slot 0, macro field 1, expect TDO, use mask
      EXPECT_EQ((Record{c.bits, c.bits, c.bits, c.bits}), Record(v.begin() + 4, v.begin() + 8));
      EXPECT_EQ((Record{0xFFFF0004, 24, i == 1 ? 0u : 1u, 0, 7, 1}), written[i + 1]);
    }
  }
}

TEST_F(QK502GeneratorTest, OversizedVectorLeavesTheCacheAsItWas) {
  generator->openExecutionBlock("MAIN");
  const BitVector small = BitVector::fromHexText("5A");
  const BitVector big(10730, true);
  generator->insertMacro(1, small, small, small, false, false, false);
  generator->insertMacro(1, big, big, big, false, false, false);
  generator->insertMacro(1, small, small, small, false, false, false);
  write();
  const std::vector<Record> written = records(out.str());
  ASSERT_EQ(6u, written.size());
  EXPECT_EQ(0x00000103u, written[1][3]);                      // cached in slot 3
  EXPECT_EQ(0x00000100u, written[3][3]);                      // through slot 0
  EXPECT_EQ((Record{0xFFFF0004, 24, 2, 0, 7, 4}), written[5]);  // still in slot 3: only a start
}

// Many codes used once each would push the last ones past the last macro
// slot; they share it, and it is reloaded whenever its code changes.
TEST_F(QK502GeneratorTest, RarestMacroCodesShareTheLastMacroSlot) {
  generator->openExecutionBlock("MAIN");
  for (std::uint32_t code = 0x100; code < 0x100 + 20; ++code) generator->insertEmptyVector(code, 0);
  ASSERT_NO_THROW(write());
  std::vector<std::uint32_t> slot_fields;
  for (const Record& r : records(out.str())) {
    if (r[0] == 0xFFFF0002) slot_fields.push_back(r[3]);
  }
  const std::vector<std::uint32_t> expected = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 16, 16};
  EXPECT_EQ(expected, slot_fields);
  EXPECT_EQ(20u, test_bytes::word(out.str(), 4));  // macro count in the header
}

TEST_F(QK502GeneratorTest, FailedHeaderRewriteIsReported) {
  TestSink sink;
  sink.refuseAfterSeek = true;
  std::ostream stream(&sink);
  make("", ByteOrder::LittleEndian, &stream);
  generator->openExecutionBlock("MAIN");
  generator->insertSetupReset();
  EXPECT_EQ("Failed writing qbx header", writeError());
}

TEST_F(QK502GeneratorTest, StreamThatCannotSeekFailsTheRewind) {
  TestSink sink;
  sink.seekable = false;
  std::ostream stream(&sink);
  make("", ByteOrder::LittleEndian, &stream);
  generator->openExecutionBlock("MAIN");
  generator->insertSetupReset();
  EXPECT_EQ("Failed to rewind for header update", writeError());
  EXPECT_EQ("\nLongest Vector Bit Length: 0\nLongest Buffered Bit Length: 0\n", printed);
  EXPECT_EQ(96u + 24u, sink.data.size());
}

// A write failure is reported with the kind of record being written when the
// bytes reached the stream, and no statistics are printed.
TEST_F(QK502GeneratorTest, FailedOutputWriteIsReportedWithTheRecordKind) {
  const BitVector huge(10'000'000, true);  // more than the writer buffers
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"Failed writing qbx register", [&] { generator->insertSetupReset(); }},
      {"Failed writing qbx start register", [&] { generator->insertEmptyVector(1, 0); }},
      {"Failed writing qbx user exec", [&] { generator->insertUserExec("x", {}); }},
      {"Failed writing qbx buffer", [&] { generator->insertBuffer(huge, HeaderTrailerKind::IRHeader); }},
      {"Failed writing qbx vector",
       [&] { generator->insertMacro(1, huge, BitVector(), BitVector(), false, false, true); }},
  };
  for (const auto& [message, record] : cases) {
    TestSink sink;
    sink.refuseWrites = true;
    std::ostream stream(&sink);
    make("", ByteOrder::LittleEndian, &stream);
    generator->openExecutionBlock("MAIN");
    record();
    EXPECT_EQ(message, writeError());
    EXPECT_EQ("", printed) << message;
  }
}

TEST_F(QK502GeneratorTest, BlockThatCannotBeReadBackFailsTheWrite) {
  generator->openExecutionBlock("MAIN");
  const BitVector big(600'000, true);
  generator->insertMacro(1, big, big, big, false, false, true);
  // The tail of the record is still buffered: the read flushes it into a full disk.
  FileSizeLimit limit(block().fileBytes() - 1);
  EXPECT_EQ("Failed reading QbxVector from execution block", writeError());
}

}  // namespace
}  // namespace converter::generator
