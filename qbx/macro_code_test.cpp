#include "qbx/macro_code.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

struct Decoded {
  std::uint32_t code;
  MacroKind kind;
  const char* pre;
  const char* post;
};

// Codes as the converter's macro classes pack them.
TEST(MacroCodeTest, DecodesThePathsOfEveryKindInClockOrder) {
  const Decoded cases[] = {
      {0xD3020330, MacroKind::ShiftCapture, "110", "10"},      // SIR from RTI with TDO
      {0x13010330, MacroKind::Shift, "110", "10"},             // the same without TDO
      {0xE3020D30, MacroKind::ShiftCapture, "110", "0110"},    // SIRP ending in RTI
      {0x12190320, MacroKind::Shift, "10", "10"},              // SDR with header and trailer
      {0x08200000, MacroKind::Run, "0", "0"},                  // RUNTEST IDLE from RTI
      {0x0B200050, MacroKind::Run, "1010", "0"},               // run in Pause-DR from RTI
      {0x3D205E5C, MacroKind::Run, "111010", "1111010"},       // Pause-IR to Pause-DR and back
      {0x0503007C, MacroKind::State, "11111", ""},             // the reset at the start
      {0x04030028, MacroKind::State, "1010", ""},              // STATE DRPAUSE from RTI
      {0x00030000, MacroKind::State, "", ""},                  // STATE with no states
      {0x072300C1, MacroKind::State, "10000011", ""},          // 8 clocks: bit 7 with bit 21
      {0x3F63B1CD, MacroKind::State, "101100111", "0001101"},  // 16 clocks, every field
  };
  for (const Decoded& c : cases) {
    const MacroCode macro(c.code);
    EXPECT_EQ(c.kind, macro.kind()) << std::hex << c.code;
    EXPECT_EQ(c.pre, macro.prePath().text()) << std::hex << c.code;
    EXPECT_EQ(c.post, macro.postPath().text()) << std::hex << c.code;
    EXPECT_EQ("", macro.problem()) << std::hex << c.code;
  }
}

TEST(MacroCodeTest, DecodesSelectionCompareAndMemoryBits) {
  const MacroCode ir(0xD30E0330);  // IR header and trailer
  EXPECT_EQ(3, ir.selection());
  EXPECT_EQ(ScanRegister::Ir, ir.selectionRegister());
  EXPECT_TRUE(ir.selectsHeader());
  EXPECT_TRUE(ir.selectsTrailer());
  EXPECT_TRUE(ir.compareTdo());
  EXPECT_TRUE(ir.heldInMemory());
  EXPECT_EQ("ir-hdr+trl", MacroCode::selectionName(ir.selection()));

  const MacroCode dr(0x12150320);  // DR trailer only, loaded on the fly
  EXPECT_EQ(ScanRegister::Dr, dr.selectionRegister());
  EXPECT_FALSE(dr.selectsHeader());
  EXPECT_TRUE(dr.selectsTrailer());
  EXPECT_FALSE(dr.compareTdo());
  EXPECT_FALSE(dr.heldInMemory());
}

TEST(MacroCodeTest, NamesWhatIsWrongWithAMalformedCode) {
  EXPECT_EQ("macro code 0x0083007C sets bit 23, which is always 0",
            MacroCode(0x0083007C).problem());
  EXPECT_EQ("macro code 0xD31E0330 selects header/trailer code 7; codes run from 0 to 6",
            MacroCode(0xD31E0330).problem());
  EXPECT_EQ("run macro 0x08000000 lacks bit 21, which every run-entry path sets",
            MacroCode(0x08000000).problem());
  EXPECT_EQ("run macro 0x08600000 sets bit 22; a run-entry path has at most 8 clocks",
            MacroCode(0x08600000).problem());
  EXPECT_EQ("shift macro 0xD3220330 sets bit 21 or 22; a pre-shift path has at most 7 clocks",
            MacroCode(0xD3220330).problem());
}

}  // namespace
}  // namespace qbx
