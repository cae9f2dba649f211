// The generator: construction, recording into blocks, controller registers.

#include "converter/generator/qk502_generator.h"

#include <gtest/gtest.h>

#include "converter/generator/qk502_generator_fixture.h"
#include "testsupport/scoped_tmpdir.h"

namespace converter::generator {
namespace {

using namespace converter::generator::testing_support;

// ---- construction --------------------------------------------------------------

TEST_F(QK502GeneratorTest, ReadsItsCapacityFromTheConfiguration) {
  // The fixture's configuration gives 4 slots of 3584 bits, the demo memory VectorMemory
  // describes, so 3 × 3584 = 10,752 bits may be preloaded.
  EXPECT_EQ(16, generator->maximumMacros());
  EXPECT_EQ(4, generator->maximumVectors());
  EXPECT_EQ(3584, generator->vectorSlotBitWidth());
  EXPECT_EQ(converter::tap::UNK, generator->initialState());
  EXPECT_EQ(converter::tap::UNK, generator->finalState());
  EXPECT_EQ(ByteOrder::LittleEndian, generator->byteOrder());
}

// ---- recording -----------------------------------------------------------------

TEST_F(QK502GeneratorTest, RecordingNeedsAnOpenBlockExceptTheSetupReset) {
  // Each operation must throw exactly this message; an exception of another type escapes the try
  // and fails the test, and returning normally is reported by ADD_FAILURE.
  const BitVector v(8, true);
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"trst 3", [&] { generator->insertTrstSetting(static_cast<TrstSetting>(3)); }},
      {"buffer", [&] { generator->insertBuffer(v, HeaderTrailerKind::IRHeader); }},
      {"ones", [&] { generator->insertOnesVector(1, 8); }},
      {"macro", [&] { generator->insertMacro(1, v, v, v, ScanFlags{false, false, false}); }},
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
  // The setup reset is the one operation accepted with no block open, and it records no macro use.
  EXPECT_NO_THROW(generator->insertSetupReset());
  EXPECT_TRUE(generator->macroUses().uses().empty());
}

TEST_F(QK502GeneratorTest, RecordsEachOperationInTheCurrentBlock) {
  // Of the twelve calls below, TRST 3 and the buffers of kinds 0 and 5 add no record, so nine
  // remain: three registers, one buffer, four vectors and one user exec, read back in call order.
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
  generator->insertMacro(9, tdi, tdo, BitVector(), ScanFlags{true, false, true});
  generator->insertUserExec("run", {"a", "bc"});

  ExecutionBlock& b = block();
  ASSERT_EQ(9u, b.recordCount());
  QbxRegister reg;
  // Records 0 and 1 come from Assert and Release; record 2, from the setup reset, equals the first
  // record insertConfigurationRegisters writes in the last test.
  ASSERT_TRUE(b.readRegister(0, reg));
  EXPECT_EQ((QbxRegister{4, 0x8, 0x4B}), reg);
  ASSERT_TRUE(b.readRegister(1, reg));
  EXPECT_EQ((QbxRegister{4, 0x8, 0x43}), reg);
  ASSERT_TRUE(b.readRegister(2, reg));
  EXPECT_EQ((QbxRegister{4, 0x4, 0x4}), reg);
  QbxBuffer buffer;
  // The only buffer kept is the DR trailer one.
  ASSERT_TRUE(b.readBuffer(3, buffer));
  EXPECT_EQ(4, buffer.kind);
  EXPECT_EQ(BitVector::fromHexText("A"), buffer.data);

  QbxVector v;
  // A ones vector fills TDI, TDO and mask with ones of the given length, and leaves every flag
  // off.
  ASSERT_TRUE(b.readVector(4, v));
  EXPECT_EQ(7u, v.macroCode);
  EXPECT_EQ(5u, v.length);
  EXPECT_EQ(BitVector(5, true), v.tdi);
  EXPECT_EQ(BitVector(5, true), v.tdo);
  EXPECT_EQ(BitVector(5, true), v.mask);
  EXPECT_FALSE(v.expectTdo || v.useMask || v.loadOnTheFly);
  // A length of 0 still adds a record, with empty data, and still counts a use of macro 7.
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
  // The command and each argument end in a NUL and a last NUL ends the list: 3 + 1 + 1 + 1 + 2 + 1
  // + 1 = 10 bytes.
  EXPECT_EQ(std::string("run\0a\0bc\0\0", 10), exec.bytes);

  // Uses are counted per macro code: code 7 twice from the two ones vectors, 8 from the empty
  // vector, 9 from the macro.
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
  // Opening SUB while MAIN is open makes SUB current, and only the current block's name closes it.
  generator->openExecutionBlock("MAIN");
  generator->openExecutionBlock("SUB");
  EXPECT_EQ("SUB", generator->currentBlock()->name());
  try {
    generator->closeExecutionBlock("MAIN");
    ADD_FAILURE() << "no exception";
  } catch (const TapGeneratorException& e) {
    EXPECT_STREQ("Attempted to close wrong execution block", e.what());
  }
  // Names match case-sensitively.
  EXPECT_THROW(generator->closeExecutionBlock("sub"), TapGeneratorException);
  generator->closeExecutionBlock("SUB");
  // Closing SUB leaves no current block rather than returning to MAIN, yet both blocks are kept.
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
  // Tags are checked per block, so the same name is free again in a new block.
  EXPECT_NO_THROW(generator->tagExecutionBlockLocation("A"));
}

TEST_F(QK502GeneratorTest, MissingTemporaryFolderFailsTheBlockWithAStandardException) {
  // TMPDIR now names a folder that does not exist, so the block's temporary file cannot be made.
  testsupport::ScopedTmpdir missing(temp.path() + "/missing");
  try {
    generator->openExecutionBlock("MAIN");
    ADD_FAILURE() << "no exception";
  } catch (const TapGeneratorException&) {
    // TapGeneratorException derives from std::exception, not std::runtime_error, so this catch
    // only reports a failure of the wrong kind.
    ADD_FAILURE() << "reported as a generator exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Unable to create temporary ExecutionBlock file", e.what());
  }
  // A block whose file failed is not added to the list.
  EXPECT_TRUE(generator->blocks().empty());
}

TEST_F(QK502GeneratorTest, BitVectorStorageFailurePassesThroughUnchanged) {
  // The block is opened before TMPDIR changes, so its own files exist; only the vector's storage
  // fails.
  generator->openExecutionBlock("MAIN");
  testsupport::ScopedTmpdir missing(temp.path() + "/missing");
  // A million one bits need a file of their own, which cannot be made now.
  EXPECT_THROW(generator->insertOnesVector(1, 1'000'000), BitVectorStorageError);
}

// Once the block's file cannot take more (a full disk), each operation
// reports its own insertion failure.
TEST_F(QK502GeneratorTest, FailedAppendThrowsTheOperationsInsertionMessage) {
  generator->openExecutionBlock("MAIN");
  // Three such vectors, TDI, TDO and mask, come to 225,000 bytes, above the 100,000 the limit
  // names.
  const BitVector big(600'000, true);  // 75 kB, kept in memory
  {
    FileSizeLimit limit(100'000);
    try {
      generator->insertMacro(1, big, big, big, ScanFlags{false, false, true});
      ADD_FAILURE() << "no exception";
    } catch (const TapGeneratorException& e) {
      EXPECT_STREQ("Qbx macro failed insertion", e.what());
    }
  }
  EXPECT_EQ(1u, generator->macroUses().uses().at(1).useCount);  // counted before the append

  // The limit's scope has ended here, yet every operation below still fails, so after one failed
  // append the block refuses further records.
  const BitVector v(8, true);
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"Setup register failed insertion", [&] { generator->insertTrstSetting(TrstSetting::Assert); }},
      {"Qbx buffer failed insertion", [&] { generator->insertBuffer(v, HeaderTrailerKind::IRHeader); }},
      {"Qbx vector failed insertion", [&] { generator->insertOnesVector(1, 8); }},
      {"Qbx vector failed insertion", [&] { generator->insertEmptyVector(1, 0); }},
      {"Qbx macro failed insertion", [&] { generator->insertMacro(1, v, v, v, ScanFlags{false, false, false}); }},
      {"Qbx user exec failed insertion", [&] { generator->insertUserExec("x", {}); }},
      {"Failed to tag execution block location", [&] { generator->tagExecutionBlockLocation("A"); }},
      {"Qbx SETUPR register failed insertion", [&] { generator->insertSetupReset(); }},
      {"Qbx SETUPR register failed insertion", [&] { generator->insertConfigurationRegisters(); }},
  };
  // Ones and empty vectors share one message, as do the setup reset and the configuration
  // registers.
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
  // Setting values match case-insensitively ("normal", "HIGH", "TRUE"); unknown values such as
  // "sideways" and "maybe" give the same records as Safe and the defaults, and dividers 3 and 1
  // both give an all-zero clock record.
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
    // insertConfigurationRegisters writes four registers: the setup-reset record, then the clock,
    // setup and interrupt records each case compares whole.
    ASSERT_EQ(4u, b.recordCount()) << c.settings;
    QbxRegister reg[4];
    for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(b.readRegister(i, reg[i]));
    EXPECT_EQ((QbxRegister{4, 0x4, 0x4}), reg[0]) << c.settings;
    EXPECT_EQ(c.clock, reg[1]) << c.settings;
    EXPECT_EQ(c.setup, reg[2]) << c.settings;
    EXPECT_EQ(c.interrupts, reg[3]) << c.settings;
  }
}

}  // namespace
}  // namespace converter::generator
