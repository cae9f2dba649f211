/*
 * Tests ControllerModel in two ways. Sample programs from qbx_test_file, each with one word
 * overwritten, go through validateProgram in both byte orders and must give the exact error text
 * for each rule. Records built in memory are fed to apply() one at a time to check the events and
 * TAP states that come out. The in-memory tests never call finish(), so the header's final state
 * does not matter there.
 */
#include "qbx/controller_model.h"

#include <gtest/gtest.h>

#include <string>

#include "converter/tap/tap_state.h"
#include "qbx/memory_byte_source.h"
#include "qbx/qbx_format_error.h"
#include "qbx/qbx_test_file.h"
#include "qbx/validate_program.h"

namespace qbx {
namespace {

namespace state = converter::tap;
using testing::Bytes;
using testing::sampleProgram;
using testing::setWord;

// Runs the whole check; returns the error message, or "" for a valid file.
std::string validateBytes(const Bytes& bytes) {
  MemoryByteSource source(bytes);
  try {
    // Any other exception escapes and fails the test instead of being read as a message.
    validateProgram(source);
  } catch (const QbxFormatError& error) {
    return error.what();
  }
  return "";
}

// The offset is of a 32-bit word in the sample file. setWord writes the value in the file's own
// byte order, so one case serves both orders.
struct Corruption {
  const char* name;
  std::size_t offset;  // of the word to overwrite
  std::uint32_t value;
  const char* message;
};

// Stable names in test listings (the default prints the struct's bytes).
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

// Test names come from Corruption::name, so each case is listed by the rule it breaks.
std::string caseName(const ::testing::TestParamInfo<Corruption>& test) {
  return test.param.name;
}

class ControllerModelRuleTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(ControllerModelRuleTest, RejectsRecordsThatDoNotFitTogether) {
  for (ByteOrder order : {ByteOrder::LittleEndian, ByteOrder::BigEndian}) {
    Bytes file = sampleProgram(order);
    // The sample must validate cleanly first, so that any error comes only from the changed word.
    ASSERT_EQ("", validateBytes(file));
    setWord(file, GetParam().offset, order, GetParam().value);
    EXPECT_EQ(GetParam().message, validateBytes(file));
  }
}

// Each message names the record the model rejects and its byte. The start cases rewrite a start
// value (2 names slot 1, 5 slot 4, 1 slot 0), and FinalStateDisagrees reports at byte 356, the end
// of the sample file.
INSTANTIATE_TEST_SUITE_P(
    Words, ControllerModelRuleTest,
    ::testing::Values(
        Corruption{"StartNamesAnotherSlot", 192, 2,
                   "record 3 at byte 172: start value 2 names vector slot 1, but the vector "
                   "record at byte 140 set up slot 0"},
        Corruption{"StartOfAnUnloadedSlot", 328, 5,
                   "record 8 at byte 308: start value 5 names vector slot 4, which no vector "
                   "record has loaded"},
        Corruption{"SlotZeroStartedTwice", 328, 1,
                   "record 8 at byte 308: start value 1 names vector slot 0 without a vector "
                   "record before it; slot 0 holds data only for the start that follows its "
                   "vector record"},
        Corruption{"MacroSlotNeverLoaded", 252, 0x000C0503,
                   "record 7 at byte 284: vector slot 3 uses macro slot 4, which no macro record "
                   "has loaded"},
        Corruption{"HeaderBufferNeverLoaded", 208, 3,
                   "record 7 at byte 284: vector slot 3: the macro selects the IR header, but no "
                   "IR header buffer has been loaded"},
        Corruption{"PrePathMissesCapture", 236, 0xD3060330,
                   "record 7 at byte 284: vector slot 3: the scan's pre-shift path 110 ends in "
                   "RTI, not in Capture-IR or Capture-DR"},
        Corruption{"SelectionForTheOtherRegister", 236, 0xD4120330,
                   "record 7 at byte 284: vector slot 3: header/trailer selection dr-hdr is for "
                   "DR scans, but the pre-shift path ends in CIR"},
        Corruption{"ScanLongerThanItsTdi", 256, 9,
                   "record 7 at byte 284: vector slot 3: a scan of 9 bits has 8 bits of TDI"},
        Corruption{"VectorRecordNotStarted", 184, 2,
                   "record 6 at byte 240: vector record follows the vector record at byte 140, "
                   "which was never started"},
        Corruption{"FinalStateDisagrees", 32, 0x00000100,
                   "end of file at byte 356: the program ends in RTI, but the header's final "
                   "state is TLR"}),
    caseName);

TEST(ControllerModelTest, RejectsAVectorRecordAtTheEndWithoutItsStart) {
  Bytes file = sampleProgram(ByteOrder::LittleEndian);
  // Cut at byte 284, where record 7 begins, so the vector record at byte 240 is left with no start
  // after it. The error comes from finish() and names that record, not the end of the file.
  file.resize(284);
  setWord(file, 28, ByteOrder::LittleEndian, 2);
  EXPECT_EQ(
      "record 6 at byte 240: vector record is never started (no start-register write follows it)",
      validateBytes(file));
}

// Records built in memory: the model never reads data words, only their sizes.
QbxRecord macroRecord(std::uint32_t slotField, std::uint32_t code) {
  return QbxRecord{0, 0, 0xFFFF0002, 20, 0, MacroRecord{slotField, code}};
}

QbxRecord vectorRecord(std::uint32_t control, std::uint32_t length, std::uint32_t tdi,
                       std::uint32_t tdo, std::uint32_t mask) {
  VectorRecord body;
  body.control = control;
  body.length = length;
  // Distinct offsets for the three fields let a test tell which field, from which record, reached
  // the event.
  body.tdi = {1000, tdi};
  body.tdo = {2000, tdo};
  body.mask = {3000, mask};
  return QbxRecord{0, 0, 0xFFFF0003, 0, 0, body};
}

QbxRecord registerRecord(std::uint32_t number, std::uint32_t mask, std::uint32_t value) {
  return QbxRecord{0, 0, 0xFFFF0004, 24, 0, RegisterRecord{number, mask, value}};
}

// This is the inverse of the model's mapping: slot 0 is written as value 1, and slot 7 as 0.
QbxRecord startRecord(std::uint32_t slot) { return registerRecord(0, 0x7, (slot + 1) & 7); }

// Only the initial state is set. These tests never call finish(), so the final state keeps its
// default.
QbxHeader headerFrom(int initialState) {
  QbxHeader header;
  header.initialState = initialState;
  return header;
}

TEST(ControllerModelTest, AScanFromAnUnknownStateFixesTheStateItEndsIn) {
  // With UNK at the start, the scan's walk begins from every state at once.
  ControllerModel model(headerFrom(state::UNK));
  model.apply(macroRecord(1, 0x13010330));  // shift, pre 110, post 10, no selection
  model.apply(vectorRecord(0x00000100, 8, 8, 0, 0));
  const auto event = model.apply(startRecord(0));
  ASSERT_TRUE(event);
  // 1, 1, 0 can end in Capture-IR or Capture-DR; either way Exit1, 1, 0 ends in Run-Test/Idle.
  EXPECT_EQ(ScanRegister::None, event->scanRegister);
  EXPECT_EQ(state::RTI, event->endState);
}

TEST(ControllerModelTest, AHeaderSelectionTellsTheRegisterOfAScanFromAnUnknownState) {
  ControllerModel model(headerFrom(state::UNK));
  // Buffer kind 3 lands at index 2, the DR header, matching the macro's DR header selection. That
  // selection narrows the pre path's end to Capture-DR.
  model.apply(QbxRecord{0, 0, 0xFFFF0001, 24, 0, BufferRecord{3, {500, 8}}});
  model.apply(macroRecord(1, 0x13110330));  // as above with a DR header
  model.apply(vectorRecord(0x00000100, 8, 8, 0, 0));
  const auto event = model.apply(startRecord(0));
  ASSERT_TRUE(event);
  EXPECT_EQ(ScanRegister::Dr, event->scanRegister);
  ASSERT_TRUE(event->header);
  EXPECT_EQ(500u, event->header->offset);
  EXPECT_FALSE(event->trailer);
}

TEST(ControllerModelTest, AssertingTrstResetsTheTapWithoutClocks) {
  ControllerModel model(headerFrom(state::RTI));
  // 0x4B has bit 0x8 set, so under mask 0x8 this write asserts TRST. 0x43 clears that bit.
  const auto trst = model.apply(registerRecord(4, 0x8, 0x4B));
  ASSERT_TRUE(trst);
  EXPECT_EQ(TraceEvent::Kind::Register, trst->kind);
  EXPECT_EQ(state::TLR, model.tapState());
  model.apply(registerRecord(4, 0x8, 0x43));  // released: no move
  EXPECT_EQ(state::TLR, model.tapState());
}

TEST(ControllerModelTest, ASlotKeepsTheDataARecordDoesNotResend) {
  ControllerModel model(headerFrom(state::RTI));
  model.apply(macroRecord(1, 0xD3020330));  // capture, compare: RTI to Capture-IR and back
  // All three fields are sent, 8 bits each, and slot 2 keeps them.
  model.apply(vectorRecord(0x000C0102, 8, 8, 8, 8));
  model.apply(startRecord(2));
  // Only the TDI changes; TDO and MASK stay in slot 2.
  model.apply(vectorRecord(0x000C0102, 8, 8, 0, 0));
  const auto event = model.apply(startRecord(2));
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->compare);
  // Offsets 2000 and 3000 come from the first record, because the second record sent zero bits of
  // TDO and MASK.
  EXPECT_EQ(2000u, event->tdo.offset);
  EXPECT_EQ(3000u, event->mask.offset);
}

TEST(ControllerModelTest, ARestartedSlotUsesTheMacroItsSlotHoldsAtTheStart) {
  ControllerModel model(headerFrom(state::RTI));
  model.apply(macroRecord(1, 0xD3020330));  // SIR from RTI
  model.apply(vectorRecord(0x000C0101, 8, 8, 8, 8));
  model.apply(startRecord(1));
  // Same slot field 1 as before. The restart of slot 1 looks the macro up again.
  model.apply(macroRecord(1, 0xD2020320));  // slot 0 now holds an SDR from RTI
  const auto event = model.apply(startRecord(1));
  ASSERT_TRUE(event);
  // Pre path 1, 0 from Run-Test/Idle reaches Capture-DR, so the restart scans DR instead of IR.
  EXPECT_EQ(ScanRegister::Dr, event->scanRegister);
  EXPECT_EQ("10", event->pre.text());
}

TEST(ControllerModelTest, RunsStayInTheStateTheirEntryPathReaches) {
  ControllerModel model(headerFrom(state::RTI));
  model.apply(macroRecord(1, 0x0B200050));  // entry 1, 0, 1, 0 (to Pause-DR), post 0
  // The 500000 clocks of the run are only reported as a length. The model never walks them.
  model.apply(vectorRecord(0x00000100, 500000, 0, 0, 0));
  const auto event = model.apply(startRecord(0));
  ASSERT_TRUE(event);
  EXPECT_EQ(TraceEvent::Kind::Run, event->kind);
  EXPECT_EQ("1010", event->pre.text());
  EXPECT_EQ(500000u, event->length);
  // From RTI, 1, 0, 1, 0 passes Select-DR, Capture-DR and Exit1-DR to Pause-DR, and post 0 stays
  // there.
  EXPECT_EQ(state::PDR, event->endState);
}

}  // namespace
}  // namespace qbx
