/*
 * Builds small QBX programs record by record and checks the writers' output: the shortest TAP
 * paths, the SVF and XSVF for each controller action, the header's options, long-vector wrapping,
 * and where TraceDiff finds two programs first differ. Program assembles records from codes that
 * stateMacro, shiftMacro and runMacro pack, and vector and compare each end with a START write, so
 * each action takes three records.
 */
#include "qbxdump/svf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "qbx/memory_byte_source.h"
#include "qbxdump/qbx_dump.h"
#include "qbx/qbx_test_file.h"
#include "qbxdump/tap_paths.h"
#include "qbxdump/trace_diff.h"
#include "qbxdump/xsvf_writer.h"

namespace qbxdump {
namespace {

using qbx::testing::Bytes;

constexpr ByteOrder kOrder = ByteOrder::LittleEndian;

// TMS paths as '0'/'1' strings, packed the way the controller reads them.
std::uint32_t bits(const std::string& path) {
  // Clock i takes bit i, first clock lowest: "1010" packs to 0x5.
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '1') value |= 1u << i;
  }
  return value;
}
std::uint32_t post(const std::string& path) {
  // The path's bits start at bit 9 and its clock count at bit 27: "0110" gives 0x6 << 9 | 4 << 27
  // = 0x20000C00.
  return bits(path) << 9 | static_cast<std::uint32_t>(path.size()) << 27;
}
std::uint32_t stateMacro(const std::string& tms) {  // up to 7 clocks
  const auto n = static_cast<std::uint32_t>(tms.size());
  // The clocks fill a 7-bit field from its top and the count goes to bit 24: "1010" gives 0x5 << 3
  // | 4 << 24 | 0x00030000 = 0x04030028. Bits 16-17 hold 3, which vector() does not treat as a
  // scan.
  return 0x00030000 | bits(tms) << (7 - n) | n << 24;
}
std::uint32_t shiftMacro(const std::string& pre, const std::string& after) {
  const auto n = static_cast<std::uint32_t>(pre.size());
  // Bits 16-17 hold 1, which vector() treats as a scan: shiftMacro("10", "0") = 0x1 << 5 | 2 << 24
  // | 1 << 27 | 0x00010100 = 0x0A010120.
  return 0x00010100 | bits(pre) << (7 - n) | n << 24 | post(after);
}
std::uint32_t runMacro(const std::string& entry, const std::string& after) {
  const auto n = static_cast<std::uint32_t>(entry.size());
  // The entry fills an 8-bit field from its top and its count is stored less one: runMacro("0",
  // "0") = 0x00200000 | 1 << 27 = 0x08200000.
  return 0x00200000 | bits(entry) << (8 - n) | ((n - 1) & 7) << 24 | post(after);
}

// A program built record by record; the header's counts are filled in at the end.
class Program {
 public:
  // Initial state in bits 0-7, final from bit 8: Program(RTI, PDR) stores 2 | 7 << 8 = 0x0702.
  Program(int initialState, int finalState)
      : states_(code(initialState) | code(finalState) << 8) {}

  // Loads `code` into a macro slot of its own and starts it from vector slot
  // 0 with `length` and, for a scan, `tdi` (up to 32 bits).
  Program& vector(std::uint32_t code, std::uint32_t length, std::uint32_t tdi = 0) {
    const std::uint32_t slot = macros_ + 1;
    // A record's second word is its length in bytes: 20 for these five words, 36 or 32 for the
    // scan and plain vector records below.
    qbx::testing::appendWords(records_, kOrder, {0xFFFF0002, 20, macros_++, slot, code});
    // Bits 16-17 equal to 1 mark a scan: it carries a TDI word and counts toward the header's
    // longest scan.
    const bool scan = ((code >> 16) & 3) == 1;
    if (scan) {
      qbx::testing::appendWords(records_, kOrder,
                           {0xFFFF0003, 36, vectors_++, slot << 8, length, length, 0, 0, tdi});
      longest_ = std::max(longest_, length);
    } else {
      qbx::testing::appendWords(records_, kOrder, {0xFFFF0003, 32, vectors_++, slot << 8, length, 0, 0, 0});
    }
    // START (register 0) written with 1, which registerFields shows as slot=0; it makes each
    // vector three records.
    return reg(0, 0x7, 1);
  }
  // The same for a scan that compares TDO under `ignore` (1 = do not compare).
  Program& compare(std::uint32_t code, std::uint32_t length, std::uint32_t tdi, std::uint32_t tdo,
                   std::uint32_t ignore) {
    const std::uint32_t slot = macros_ + 1;
    qbx::testing::appendWords(records_, kOrder, {0xFFFF0002, 20, macros_++, slot, code});
    // Four length words, then TDI, expected TDO and the ignore mask: eleven words, 44 bytes.
    qbx::testing::appendWords(records_, kOrder, {0xFFFF0003, 44, vectors_++, slot << 8 | 3u << 18, length,
                                                 length, length, length, tdi, tdo, ignore});
    longest_ = std::max(longest_, length);
    return reg(0, 0x7, 1);
  }
  Program& reg(std::uint32_t number, std::uint32_t mask, std::uint32_t value) {
    qbx::testing::appendWords(records_, kOrder, {0xFFFF0004, 24, registers_++, number, mask, value});
    return *this;
  }
  Bytes bytes() const {
    // Counts are read here, so bytes() comes after the last record; longest_ stays 0 without
    // scans.
    Bytes file = qbx::testing::header(kOrder, longest_, 0, macros_, vectors_, 0, registers_, states_);
    file.insert(file.end(), records_.begin(), records_.end());
    return file;
  }

 private:
  // The header's state code: the state plus one, 0 for unknown.
  static std::uint32_t code(int state) {
    // RTI (1) gives 2, TLR (0) gives 1, and UNK (99) gives 0.
    return state >= 0 && state < 16 ? static_cast<std::uint32_t>(state + 1) : 0;
  }

  std::uint32_t states_;
  Bytes records_;
  std::uint32_t macros_ = 0, vectors_ = 0, registers_ = 0, longest_ = 0;
};

// UNK lies outside 0-15, so the header stores it as unknown.
enum : int { TLR = 0, RTI = 1, CDR = 3, PDR = 6, PIR = 13, UNK = 99 };

// The SVF of `bytes` without its opening comment lines.
std::string svfOf(const Bytes& bytes) {
  MemoryByteSource source(bytes);
  QbxDump::validate(source);
  std::ostringstream out;
  SvfWriter(out, source, "p.qbx").write();
  std::string text = out.str();
  // Skips the 24 characters of SvfFormat::begin's two end-state lines; without them the whole text
  // comes back.
  const std::size_t body = text.find("ENDIR IDLE;\nENDDR IDLE;\n");
  return body == std::string::npos ? text : text.substr(body + 24);
}

// From RTI to PDR, "1010" runs SDS, CDR, E1D, PDR; a state the TAP can stay in returns to itself
// in one clock, others only round a loop.
TEST(TapPathsTest, TakesTheShortestPathWithTmsLowFirstOnTies) {
  struct Case {
    int from, to;
    const char* path;
  };
  // States: 0 TLR, 1 RTI, 2 SDS, 3 CDR, 5 E1D, 6 PDR, 8 UDR, 9 SIS, 10 CIR, 13 PIR, 14 E2I, 15 UIR.
  const Case cases[] = {
      {0, 0, "1"},     {1, 1, "0"},         {2, 2, "0111"},    {5, 5, "0101"},
      {10, 10, "11110"}, {15, 15, "11011"}, {3, 3, "1110"},    {9, 8, "101011"},
      {1, 6, "1010"},  {1, 13, "11010"},    {6, 13, "1111010"}, {12, 1, "10"},
      {1, 0, "111"},   {3, 14, "11110101"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.path, shortestPath(c.from, c.to)) << c.from << " to " << c.to;
  }
}

// Notes name the START write of their action, so after no earlier writes the first action is
// record 2, and a leading register write shifts it to 3.
TEST(SvfWriterTest, WritesEachControllerActionAsItsSvfCommand) {
  struct Case {
    const char* what;
    Bytes program;
    std::string svf;
  };
  // In the RESET case, "0111" from RTI first stays in IDLE; back in a stable state the rest equals
  // shortestPath(RTI, TLR), "111", and becomes RESET.
  const Case cases[] = {
      {"the opening reset of an unknown TAP is the player's own",
       Program(UNK, TLR).reg(4, 0x4, 0x4).vector(stateMacro("11111"), 0).bytes(),
       "! record 0: REG 4 mask=0x00000004 value=0x00000004 (controller set-up that qbxconv "
       "writes from its configuration; no SVF form)\n"
       "! record 3: five TMS-high clocks reset the TAP from an unknown state: SVF players reset "
       "the TAP before they start, and qbxconv adds this reset to every program it converts "
       "without -I\n"},
      {"a state move on SVF's path",
       Program(RTI, PDR).vector(stateMacro("1010"), 0).bytes(), "STATE DRPAUSE;\n"},
      {"a state move off SVF's path: every state in turn",
       Program(RTI, PDR).vector(stateMacro("01010"), 0).bytes(),
       "STATE IDLE DRSELECT DRCAPTURE DREXIT1 DRPAUSE;\n"},
      {"TMS-high clocks into Test-Logic-Reset after a stable state: RESET after that state",
       Program(RTI, TLR).vector(stateMacro("0111"), 0).bytes(), "STATE IDLE RESET;\n"},
      {"Test-Logic-Reset entered from a state the TAP cannot stay in",
       Program(RTI, TLR).vector(stateMacro("1011111"), 0).bytes(),
       "! record 2: the path below enters RESET from a state the TAP cannot stay in: players "
       "that reset only after a stable state refuse it\n"
       "STATE DRSELECT DRCAPTURE DREXIT1 DRUPDATE DRSELECT IRSELECT RESET;\n"},
      {"a run clocks once to enter its state and once to leave for the end state",
       Program(RTI, RTI).vector(runMacro("0", "0"), 100).bytes(),
       "RUNTEST IDLE 100 TCK ENDSTATE IDLE;\n"},
      {"a run that ends elsewhere",
       Program(RTI, PDR).vector(runMacro("0", "1010"), 7).bytes(),
       "RUNTEST IDLE 7 TCK ENDSTATE DRPAUSE;\n"},
      {"a DR scan to Pause-DR",
       Program(RTI, PDR).vector(shiftMacro("10", "0"), 8, 0xA5).bytes(),
       "ENDDR DRPAUSE;\nSDR 8 TDI (A5);\n"},
      {"a scan that pauses on its way to Run-Test/Idle",
       Program(RTI, RTI).vector(shiftMacro("10", "0110"), 4, 0x3).bytes(),
       "! record 2: the scan pauses on its way to its end state: SDRP, which only qbxconv "
       "reads\nSDRP 4 TDI (3);\n"},
      {"a scan whose way to Capture-DR first stays in Run-Test/Idle",
       Program(RTI, RTI).vector(shiftMacro("010", "10"), 4, 0x3).bytes(),
       "! record 2: the scan's pre-shift path 010 is not the path SVF takes: an explicit STATE "
       "path leads to it, so the clocks are the same but qbxconv makes two actions of them\n"
       "STATE IDLE;\nSDR 4 TDI (3);\n"},
      {"TRST on and off; other register writes are comments",
       Program(RTI, TLR).vector(stateMacro("0"), 0).reg(4, 0x8, 0x4B).reg(4, 0x8, 0x43)
           .reg(5, 0xFE, 0x4).bytes(),
       "STATE IDLE;\nTRST ON;\nTRST OFF;\n! record 5: REG 5 mask=0x000000FE value=0x00000004 "
       "(controller register; no SVF form)\n"},
  };
  // Each text stops before the end-of-program comment, whose final TAP state differs by case; a
  // missing comment fails the case.
  for (const Case& c : cases) {
    const std::string svf = svfOf(c.program);
    const std::size_t last = svf.rfind("! end of program: the TAP is in ");
    ASSERT_NE(std::string::npos, last) << c.what;
    EXPECT_EQ(c.svf, svf.substr(0, last)) << c.what;
  }
}

TEST(SvfWriterTest, NamesTheOptionsThatGiveTheSameProgramBack) {
  MemoryByteSource source(Program(RTI, PDR).vector(stateMacro("1010"), 0).bytes());
  std::ostringstream out;
  SvfWriter writer(out, source, "p.qbx");
  writer.write();
  EXPECT_EQ(0u, out.str().find("! SVF written by qbxdump --svf from p.qbx (QBX 2.1, "));
  EXPECT_NE(std::string::npos,
            out.str().find("! initial state RTI, final state PDR: convert with -IRTI -FPDR to get "
                           "the same program\n! the program expects the TAP in RTI when it "
                           "starts; SVF cannot say so\n"));
  EXPECT_EQ(1u, writer.inexactActions());
}

TEST(SvfWriterTest, WrapsLongVectorsAtAFixedWidth) {
  // A 300-bit scan, TDI all ones, from Run-Test/Idle.
  Bytes file = qbx::testing::header(kOrder, 300, 0, 1, 1, 0, 1, 0x00000202);
  qbx::testing::appendWords(file, kOrder, {0xFFFF0002, 20, 0, 1, shiftMacro("10", "10")});
  // Eight words plus ten all-ones words of TDI, 320 bits for the 300, make the 72-byte length.
  qbx::testing::appendWords(file, kOrder, {0xFFFF0003, 72, 0, 0x00020100, 300, 300, 0, 0});
  for (int i = 0; i < 10; ++i) qbx::testing::appendWords(file, kOrder, {0xFFFFFFFF});
  qbx::testing::appendWords(file, kOrder, {0xFFFF0004, 24, 0, 0, 0x7, 1});
  // 300 bits are 75 hex digits: 64 on the first line, 11 after an indent of 7 (four plus "TDI");
  // no ENDDR appears because the scan ends in RTI, the writer's starting end state.
  EXPECT_EQ("SDR 300\n  TDI (" + std::string(64, 'F') + "\n       " + std::string(11, 'F') +
                ");\n! end of program: the TAP is in RTI\n",
            svfOf(file));
}

// The XSVF of `bytes` between its opening (the comments and the end states
// and wait it sets) and its closing comment.
std::string xsvfOf(const Bytes& bytes) {
  // Keeps the bytes from after the fixed opening sequence up to the closing comment, so each case
  // sees only its own instructions.
  MemoryByteSource source(bytes);
  QbxDump::validate(source);
  std::ostringstream out;
  XsvfWriter(out, source, "p.qbx").write();
  const std::string text = out.str();
  const std::string begin("\x13\x00\x14\x00\x04\x00\x00\x00\x00", 9);
  const std::size_t body = text.find(begin) + begin.size();
  return text.substr(body, text.rfind("\x16" "end of program") - body);
}

std::string bytesOf(std::initializer_list<int> bytes) {
  // Keeps zero bytes that a string built from a C string literal would cut off.
  std::string text;
  for (int b : bytes) text += static_cast<char>(b);
  return text;
}

TEST(XsvfWriterTest, WritesEachControllerActionAsItsXsvfInstructions) {
  struct Case {
    const char* what;
    Bytes program;
    std::string xsvf;
  };
  const std::string irNote = "\x16record 2: the IR scan's expected TDO and MASK have no XSVF form (XSIR "
                             "compares nothing); the scan is written without them";
  const Case cases[] = {
      {"a state move on the players' path", Program(RTI, PDR).vector(stateMacro("1010"), 0).bytes(),
       bytesOf({0x12, 6})},
      {"a state move off it: one XSTATE a clock",
       Program(RTI, PDR).vector(stateMacro("01010"), 0).bytes(),
       bytesOf({0x12, 1, 0x12, 2, 0x12, 3, 0x12, 5, 0x12, 6})},
      {"a run: XWAITSTATE with its clocks", Program(RTI, RTI).vector(runMacro("0", "0"), 100).bytes(),
       bytesOf({0x18, 1, 1, 0, 0, 0, 100, 0, 0, 0, 0})},
      {"a DR scan: its length, a mask that compares nothing, the data most significant byte first",
       Program(RTI, RTI).vector(shiftMacro("10", "10"), 12, 0xABC).bytes(),
       bytesOf({0x08, 0, 0, 0, 12, 0x01, 0, 0, 0x03, 0x0A, 0xBC})},
      {"a compare, then a scan at that length that compares nothing",
       Program(RTI, RTI).compare(shiftMacro("10", "10"), 12, 0xABC, 0x123, 0xF0F)
           .vector(shiftMacro("10", "10"), 12, 0x456).bytes(),
       bytesOf({0x08, 0, 0, 0, 12, 0x01, 0x00, 0xF0, 0x09, 0x0A, 0xBC, 0x01, 0x23,
                0x01, 0, 0, 0x03, 0x04, 0x56})},
      {"an IR scan to Pause-IR compares nothing",
       Program(RTI, PIR).compare(shiftMacro("110", "0"), 8, 0xA5, 0x5A, 0).bytes(),
       irNote + '\0' + bytesOf({0x13, 1, 0x02, 8, 0xA5})},
      {"TRST", Program(RTI, TLR).vector(stateMacro("0"), 0).reg(4, 0x8, 0x4B).reg(4, 0x8, 0x43).bytes(),
       bytesOf({0x12, 1, 0x1C, 0, 0x1C, 1})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.xsvf, xsvfOf(c.program)) << c.what;
}

TEST(TraceDiffTest, FindsTheFirstDifferenceAndNamesTheRecordsOnBothSides) {
  // a and b differ only in the run's clocks, 10 against 11; with a 96-byte header and a 76-byte
  // first action, the second vector record starts at 96 + 76 + 20 = 192 and its START write at
  // 224.
  const Bytes a = Program(RTI, RTI).vector(stateMacro("0"), 0).vector(runMacro("0", "0"), 10).bytes();
  const Bytes b = Program(RTI, RTI).vector(stateMacro("0"), 0).vector(runMacro("0", "0"), 11).bytes();
  const Bytes shorter = Program(RTI, RTI).vector(stateMacro("0"), 0).bytes();
  MemoryByteSource sa(a), sb(b), sshort(shorter);
  std::ostringstream out;
  // A program against itself matches and writes nothing.
  EXPECT_TRUE(TraceDiff(sa, "a", sa, "a", DiffOptions{}).run(out));
  EXPECT_EQ("", out.str());
  EXPECT_FALSE(TraceDiff(sa, "a", sb, "b", DiffOptions{}).run(out));
  EXPECT_EQ("the programs differ at trace line 3:\n"
            "  a: record 5 at byte 224 (vector record 4 at byte 192): RUN entry=0 clocks=10 "
            "post=0 -> RTI\n"
            "  b: record 5 at byte 224 (vector record 4 at byte 192): RUN entry=0 clocks=11 "
            "post=0 -> RTI\n",
            out.str());
  // Clears the report so the next check sees only its own.
  out.str("");
  EXPECT_FALSE(TraceDiff(sa, "a", sshort, "s", DiffOptions{}).run(out));
  // The program that ends first is reported as ending there.
  EXPECT_NE(std::string::npos, out.str().find("  s: end of program\n")) << out.str();
}

TEST(TraceDiffTest, LeavesOutInterruptWritesOnlyWhenAsked) {
  const Bytes plain = Program(RTI, RTI).vector(stateMacro("0"), 0).bytes();
  // Only ignoreInterruptWrites hides the extra INTCTRL write (register 2) before the vector.
  const Bytes interrupts = Program(RTI, RTI).reg(2, 0x7, 0).vector(stateMacro("0"), 0).bytes();
  MemoryByteSource a(plain), b(interrupts);
  std::ostringstream out;
  EXPECT_FALSE(TraceDiff(a, "a", b, "b", DiffOptions{}).run(out));
  DiffOptions ignore;
  ignore.ignoreInterruptWrites = true;
  EXPECT_TRUE(TraceDiff(a, "a", b, "b", ignore).run(out));
}

}  // namespace
}  // namespace qbxdump
