// qbxconv -V: the program is checked against the SVF (or XSVF) before it takes the
// output name. A check that passes adds one line and changes nothing else; one
// that fails is a failed run that leaves the output name as it was. A fault
// put into the generator of a test build shows how a slip is caught.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "converter/driver/qbxconv_fixture.h"

namespace converter::driver {
namespace {

namespace fs = std::filesystem;

// Scans with expected data and a header, a pause, runs, a state list and
// TRST: every kind of macro, on lines 1 to 9.
constexpr const char* kSvf =
    "TRST OFF;\n"
    "HIR 2 TDI(1);\n"
    "SIR 8 TDI(AB) TDO(CD) MASK(F0);\n"
    "SDR 40 TDI(123456789A) TDO(0FEDCBA987);\n"
    "SIRP 8 TDI(02);\n"
    "RUNTEST IDLE 100 TCK 1.0E-4 SEC;\n"
    "STATE DRPAUSE IRPAUSE;\n"
    "TRST ON;\nTRST OFF;\n";

struct VerifyOptionTest : QbxconvTest {
  void SetUp() override {
    QbxconvTest::SetUp();
    write("b.svf", kSvf);
  }
};

TEST_F(VerifyOptionTest, AddsOneLineAndChangesNothingElse) {
  for (const char* settings : {"DeviceType = QK502\n", "DeviceType = QK502\nMaximumVectors = 1\n"}) {
    write("a.cfg", settings);
    for (const std::string option : {"-L", "-EB", "-IRTI", "-FUNK"}) {
      const RunResult plain = run({"a.cfg", "b.svf", "plain.qbx", option});
      const RunResult verified = run({"a.cfg", "b.svf", "checked.qbx", option, "-V"});
      ASSERT_EQ(0, plain.status) << plain.err;
      EXPECT_EQ(0, verified.status) << verified.err;
      EXPECT_EQ(readFile(work_ / "plain.qbx"), readFile(work_ / "checked.qbx"));
      EXPECT_EQ(plain.err, verified.err);
      ASSERT_EQ(0u, verified.out.find(plain.out)) << verified.out;
      const std::string added = verified.out.substr(plain.out.size());
      EXPECT_EQ(0u, added.find("Verified: ")) << added;
      EXPECT_TRUE(added.ends_with(" clocks match the SVF\n")) << added;
      EXPECT_EQ(added.size() - 1, added.find('\n')) << added;
    }
  }
}

TEST_F(VerifyOptionTest, NotesTheScansTheConfigurationLeavesUncompared) {
  write("a.cfg", "DeviceType = QK502\nEmulateUnmaskedCompare = false\n");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx", "-v"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find(" clocks match the SVF\nNOTE: 1 scan with TDO but no MASK is not compared "
                       "(EmulateUnmaskedCompare is false)\n"))
      << r.out;
}

// A device or pipe gets the program only at the end, from a scratch file:
// that file is what is checked, before anything reaches the stream.
TEST_F(VerifyOptionTest, ChecksAProgramBoundForADeviceBeforeItGoesThere) {
  write("a.cfg", "DeviceType = QK502\n");
  const RunResult r = run({"a.cfg", "b.svf", "/dev/null", "-V"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(std::string::npos, r.out.find(" clocks match the SVF\n")) << r.out;
}

// The same operations as XSVF instructions: XSIR 8 (01), XSDRSIZE 8, XSDR
// (AA), XSIR 8 (02), XSDRSIZE 16, XSDR (BBBB) at byte 18 (instruction 6), a
// wait of 10 clocks in Run-Test/Idle, XCOMPLETE.
const std::string kXsvf("\x02\x08\x01" "\x08\x00\x00\x00\x08" "\x03\xAA" "\x02\x08\x02"
                        "\x08\x00\x00\x00\x10" "\x03\xBB\xBB"
                        "\x18\x01\x01\x00\x00\x00\x0A\x00\x00\x00\x00" "\x00",
                        33);

TEST_F(VerifyOptionTest, ChecksAnXsvfInputAgainstItsInstructions) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.xsvf", kXsvf);
  const RunResult plain = run({"a.cfg", "b.xsvf", "plain.qbx"});
  const RunResult r = run({"a.cfg", "b.xsvf", "c.qbx", "-V"});
  ASSERT_EQ(0, plain.status) << plain.err;
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(readFile(work_ / "plain.qbx"), readFile(work_ / "c.qbx"));
  EXPECT_TRUE(r.out.ends_with(" clocks match the XSVF\n")) << r.out;
}

// A test build of qbxconv whose generator gives the fifth vector record the
// macro slot of the first (the reset), as a slip in its slot bookkeeping would.
struct GeneratorFaultTest : QbxconvTest {
  void SetUp() override {
    QbxconvTest::SetUp();
    program_ = "qbxconv_with_generator_fault";
    // The test build needs GNU ld's --wrap; other tool chains go without it.
    if (!fs::exists(fs::path(QBX_BINARY_DIR) / program_)) GTEST_SKIP() << program_ << " is not built";
    ::setenv("QBX_FAULT_VECTOR", "5", 1);
    write("a.cfg", "DeviceType = QK502\n");
    // Vector records: the reset, one per line, the final move.
    write("b.svf", "SIR 8 TDI(01);\nSDR 8 TDI(AA);\nSIR 8 TDI(02);\nSDR 16 TDI(BBBB);\n"
                   "RUNTEST 10 TCK;\n");
  }
  void TearDown() override {
    ::unsetenv("QBX_FAULT_VECTOR");
    QbxconvTest::TearDown();
  }
};

TEST_F(GeneratorFaultTest, VerifyCatchesAWrongMacroSlotAtItsSvfLine) {
  // Unchecked, the faulty program takes the name: well formed, but it resets
  // the TAP where line 4 asks for a DR scan. It stands in as the earlier
  // program a failed run must leave.
  EXPECT_EQ(0, run({"a.cfg", "b.svf", "c.qbx"}).status);
  const std::string earlier = readFile(work_ / "c.qbx");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx", "-V"});
  EXPECT_EQ(255, r.status);
  // Reset (5), line 1 (15), line 2 (13), line 3 (14): line 4 starts at clock
  // 48 with TMS 1 on both sides; its second clock is 0 for Capture-DR, and 1
  // in the reset's path.
  EXPECT_EQ("Verification failed at clock 49 (SVF line 4, program record 17): TMS is 1, the SVF "
            "asks for 0\n",
            r.err);
  EXPECT_TRUE(r.out.ends_with("\nProcessing Failed\n")) << r.out;
  EXPECT_EQ(earlier, readFile(work_ / "c.qbx"));
}

TEST_F(GeneratorFaultTest, VerifyNamesTheXsvfInstructionOfTheMismatch) {
  write("b.xsvf", kXsvf);
  EXPECT_EQ(0, run({"a.cfg", "b.xsvf", "c.qbx"}).status);
  const std::string earlier = readFile(work_ / "c.qbx");
  const RunResult r = run({"a.cfg", "b.xsvf", "c.qbx", "-V"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Verification failed at clock 49 (XSVF byte 18, instruction 6, program record 17): TMS is "
            "1, the XSVF asks for 0\n",
            r.err);
  EXPECT_EQ(earlier, readFile(work_ / "c.qbx"));
}

}  // namespace
}  // namespace converter::driver
