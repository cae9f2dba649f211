/*
 * Checks the QK502 macro codes bit for bit. Each test builds a macro of one kind, feeds it TMS
 * paths or header/trailer selections, and compares code() with a full hex constant. The path
 * helper turns readable clock lists into BitVectors with clock i at bit i. messageOf turns a
 * thrown TapDeviceException into its message, so length limits can be compared as text.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "converter/device/qk502_device.h"

namespace converter::device {
namespace {

using converter::bitvector::BitVector;
using Macro = QK502Device::TapMacro;

// A TMS path written first clock first, as in "1,1,0".
BitVector path(const std::string& clocks) {
  BitVector tms;
  std::uint32_t n = 0;
  // Only the 0 and 1 characters are counted, so commas and spaces may separate clocks freely; the
  // vector is sized once and then filled.
  for (char c : clocks) n += (c == '0' || c == '1') ? 1 : 0;
  tms = BitVector(n, false);
  std::uint32_t i = 0;
  for (char c : clocks) {
    if (c == '0' || c == '1') tms.setBit(i++, c == '1');
  }
  return tms;
}

template <typename Call>
std::string messageOf(Call call) {
  // Only TapDeviceException is caught; any other exception escapes the helper and fails the test
  // itself.
  try {
    call();
  } catch (const TapDeviceException& e) {
    return e.what();
  }
  return "no exception";
}

TEST(QK502MacroTest, KindsStartFromTheirOwnCodes) {
  // The kind sits in bits 16-17 (0 to 3); the two shift kinds also start with bit 8 set.
  EXPECT_EQ(QK502Device::BistMacro().code(), 0x00000000u);
  EXPECT_EQ(QK502Device::ShiftMacro().code(), 0x00010100u);
  EXPECT_EQ(QK502Device::ShiftCaptureMacro().code(), 0x00020100u);
  EXPECT_EQ(QK502Device::StateMacro().code(), 0x00030000u);
}

TEST(QK502MacroTest, PreShiftIsAlignedToBitSixAndPostShiftToBitNine) {
  Macro macro;
  macro.setPreShift(path("1,1,0"));  // RTI to Capture-IR
  // Worked: clocks 1,1,0 pack to 0b011, are shifted up by 7-3=4 to 0x30, and count 3 goes into
  // bits 24-26.
  EXPECT_EQ(macro.code(), 0x03000030u);
  macro.setPostShift(path("1,0"));  // Exit1-IR to RTI
  EXPECT_EQ(macro.code(), 0x13000230u);
  macro.setPreShift(path("1,0,0,0,0,0,1"));
  EXPECT_EQ(macro.code(), 0x17000241u);
}

TEST(QK502MacroTest, EmptyPathsClearTheirFieldsOnly) {
  QK502Device::ShiftCaptureMacro macro;
  macro.setPreShift(path("0,1,1,0"));
  macro.setPostShift(path("0,1,1,0"));
  macro.selectIrHeaderTrailer(true, true);
  macro.setPreShift(BitVector());
  macro.setPostShift(BitVector());
  // Only the selection (3 << 18 = 0xC0000) remains on top of the kind's starting code 0x00020100.
  EXPECT_EQ(macro.code(), 0x000E0100u);
}

TEST(QK502MacroTest, RunStatePathIsEightBitsWideWithCountMinusOne) {
  QK502Device::BistMacro run;
  run.setRunStatePath(path("0"));  // RTI to RTI
  // One clock stores a count of (1+7)%8 = 0, and bit 21 is set whatever the path.
  EXPECT_EQ(run.code(), 0x00200000u);
  run.setRunStatePath(path("1,0,1,0"));  // RTI to Pause-DR: bits 4-7
  EXPECT_EQ(run.code(), 0x03200050u);
  run.setRunStatePath(path("1,1,1,1,0,1,0,1"));  // eight clocks fill bits 0-7
  EXPECT_EQ(run.code(), 0x072000AFu);
  run.setRunStatePath(BitVector());  // never passed by the device
  // An empty path wraps to a count of (0+7)%8 = 7, the same field value that eight clocks give.
  EXPECT_EQ(run.code(), 0x07200000u);
}

TEST(QK502MacroTest, RunStatePathClearsBit22) {
  QK502Device::BistMacro run;
  QK502Device::StateMacro state;
  state.setTotalShift(path("1,1,1,1,1,1,1,1,1"));
  ASSERT_NE(state.code() & (1U << 22), 0u);
  // A BistMacro never sets bit 22 itself, so start from a code that has it.
  struct Probe : QK502Device::BistMacro {
    // The derived struct writes code_ directly, so it can seed a code that a BistMacro would never
    // build on its own.
    explicit Probe(std::uint32_t initial) { code_ = initial; }
  } probe(state.code());
  probe.setRunStatePath(path("0"));
  EXPECT_EQ(probe.code() & (1U << 22), 0u);
  EXPECT_NE(probe.code() & (1U << 21), 0u);
}

TEST(QK502MacroTest, TotalShiftSpreadsSixteenClocksOverEveryPathField) {
  QK502Device::StateMacro move;
  // Pre clocks 1,0,0,0,0,0,0; bit 7 gets 1, bit 8 gets 0; post 1,1,0,0,0,0,1.
  move.setTotalShift(path("1,0,0,0,0,0,0, 1, 0, 1,1,0,0,0,0,1"));
  // Sum: counts 0x3F000000, bits 21-22 0x600000, kind 0x30000, post clocks 0x43<<9 = 0x8600, bit 7
  // 0x80, clock 0 at bit 0.
  EXPECT_EQ(move.code(), 0x3F638681u);
  move.setTotalShift(path("1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"));
  EXPECT_EQ(move.code(), 0x3F63FFFFu);
}

TEST(QK502MacroTest, TotalShiftCountsAndLengthFlags) {
  // Worked: 1,0,1,0 packs to 5, shifted by 3 to 0x28, with count 4. From ten clocks on, the post
  // count in bits 27-29 counts the clocks past the ninth.
  const struct {
    const char* clocks;
    std::uint32_t code;
  } cases[] = {
      {"", 0x00030000},                    // an empty STATE list
      {"0", 0x01030000},                   // STATE IDLE while in Run-Test/Idle
      {"1,0,1,0", 0x04030028},             // Run-Test/Idle to Pause-DR
      {"1,1,1", 0x03030070},               // Run-Test/Idle to Test-Logic-Reset
      {"1,1,1,1,1", 0x0503007C},           // the reset of begin()
      {"0,0,0,0,0,0,0,1", 0x07230080},     // clock 8 in bit 7, bit 21 set
      {"0,0,0,0,0,0,0,0,1", 0x07630100},   // clock 9 in bit 8, bits 21 and 22 set
      {"0,0,0,0,0,0,0,0,0,1", 0x0F630200}, // clock 10 is the first post clock
  };
  for (const auto& c : cases) {
    QK502Device::StateMacro move;
    move.setTotalShift(path(c.clocks));
    EXPECT_EQ(move.code(), c.code) << c.clocks;
  }
}

TEST(QK502MacroTest, TotalShiftRewritesBitsSevenAndEight) {
  QK502Device::StateMacro move;
  move.setTotalShift(path("0,0,0,0,0,0,0,1,1"));
  move.setTotalShift(path("0,0,0,0,0,0,0,0,0"));
  // The clearing mask covers only bits 0-6 of the pre field, so writeBit must clear bits 7 and 8
  // when the new path has zeros there.
  EXPECT_EQ(move.code(), 0x07630000u);
}

TEST(QK502MacroTest, StatePreShiftTakesNineClocks) {
  QK502Device::StateMacro move;
  move.setPreShift(path("1,0,1"));
  EXPECT_EQ(move.code(), 0x03030050u);
  move.setPreShift(path("0,0,0,0,0,0,1,1,1"));
  // Nine clocks: clocks 6, 7 and 8 land in bits 6, 7 and 8 (0x1C0), the count stays 7, and both
  // valid bits 21 and 22 are set.
  EXPECT_EQ(move.code(), 0x076301C0u);
}

TEST(QK502MacroTest, SelectionCodes) {
  const struct {
    bool header;
    bool trailer;
    std::uint32_t ir;
    std::uint32_t dr;
  } cases[] = {{false, false, 0, 0}, {true, false, 1, 4}, {false, true, 2, 5}, {true, true, 3, 6}};
  for (const auto& c : cases) {
    QK502Device::ShiftMacro macro;
    macro.selectDrHeaderTrailer(true, true);  // replaced, not or-ed
    macro.selectIrHeaderTrailer(c.header, c.trailer);
    // IR selections 0-3 and DR selections 0 and 4-6 land in bits 18-20.
    EXPECT_EQ(macro.code(), 0x00010100u | (c.ir << 18));
    macro.selectDrHeaderTrailer(c.header, c.trailer);
    EXPECT_EQ(macro.code(), 0x00010100u | (c.dr << 18));
  }
}

TEST(QK502MacroTest, LimitsThrowAfterClearingTheirFields) {
  QK502Device::ShiftCaptureMacro shift;
  shift.setPreShift(path("1,1,0"));
  shift.setPostShift(path("1,0"));
  EXPECT_EQ(messageOf([&] { shift.setPreShift(path("0,0,0,0,0,0,0,0")); }),
            "Excess pre-shift bits in QK502::TapMacro");
  // The failed call cleared the pre fields before throwing, leaving 0x20100 plus the post path
  // 0x200 and count 2<<27.
  EXPECT_EQ(shift.code(), 0x10020300u);  // the post path is still there
  EXPECT_EQ(messageOf([&] { shift.setPostShift(path("0,0,0,0,0,0,0,0")); }),
            "Excess post-shift bits in QK502::TapMacro");
  EXPECT_EQ(shift.code(), 0x00020100u);
  EXPECT_EQ(messageOf([&] { shift.setPostShift(path("1,1,1,1,1,1,1")); }), "no exception");

  QK502Device::BistMacro run;
  // An overflow in a BistMacro reports the StateMacro pre-shift message.
  EXPECT_EQ(messageOf([&] { run.setRunStatePath(path("0,0,0,0,0,0,0,0,0")); }),
            "Excess pre-shift bits in QK502::StateMacro");

  QK502Device::StateMacro move;
  EXPECT_EQ(messageOf([&] { move.setPreShift(path("0,0,0,0,0,0,0,0,0,0")); }),
            "Excess pre-shift bits in QK502::StateMacro");
  EXPECT_EQ(messageOf([&] { move.setTotalShift(path("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0")); }),
            "Excess total shift bits in QK502::StateMacro");
  // Failed calls on a fresh StateMacro leave only the kind bits.
  EXPECT_EQ(move.code(), 0x00030000u);
}

TEST(QK502MacroTest, LongPathsAreRejectedWithoutReadingThem) {
  // A million-bit TMS vector fails the length check before any bit is read.
  QK502Device::StateMacro move;
  EXPECT_EQ(messageOf([&] { move.setTotalShift(BitVector(1000000, true)); }),
            "Excess total shift bits in QK502::StateMacro");
}

}  // namespace
}  // namespace converter::device
