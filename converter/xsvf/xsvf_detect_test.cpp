#include "converter/xsvf/xsvf_detect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "converter/xsvf/xsvf_test_files.h"

namespace converter::xsvf {
namespace {

TEST(XsvfDetectTest, ContentRule) {
  using namespace std::string_literals;
  struct Case {
    std::string head;
    bool xsvf;
  };
  const Case cases[] = {
      {"\x07\x00\x13\x00"s, true},          // XREPEAT 0: codes below tab are binary themselves
      {"\x00"s, true},                      // XCOMPLETE alone
      {"\x12\x01\x00"s, true},              // XSTATE IDLE
      {"\x1C\x01\x00"s, true},              // XTRST OFF
      {"\x09\x00\x01"s, true},              // XSDRTDO: white space in SVF, but binary bytes follow
      {"\nSIR 8 TDI (01);\n"s, false},      // SVF after an empty line
      {"\tSDR 8 TDI (01);\r\n"s, false},    // SVF after a tab
      {"\x0C\x0B\x0D text"s, false},        // white space and text only
      {"SIR 8 TDI (01);\x01"s, false},      // does not begin with a code
      {"\x05\x00"s, false},                 // 0x05 is no instruction code
      {"\x1D\x00"s, false},                 // nor is anything above XTRST
      {""s, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looksLikeXsvf(c.head), c.xsvf) << testing::PrintToString(c.head);
  }
}

class XsvfDetectFileTest : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) { return folder_.write(name, bytes); }

  TestFolder folder_;
};

TEST_F(XsvfDetectFileTest, NameEndingInXsvfInAnyCaseIsEnough) {
  EXPECT_TRUE(isXsvfInput(write("a.xsvf", "SIR 8 TDI (01);\n")));
  EXPECT_TRUE(isXsvfInput(write("B.XSvf", "")));
  EXPECT_TRUE(isXsvfInput(folder_.path() + "/missing.xsvf"));
  EXPECT_FALSE(isXsvfInput(write("a.xsvf.svf", "SIR 8 TDI (01);\n")));
}

TEST_F(XsvfDetectFileTest, ContentDecidesWhateverTheName) {
  const std::string xsvf("\x12\x00\x02\x08\x01\x00", 6);
  EXPECT_TRUE(isXsvfInput(write("prog.bin", xsvf)));
  EXPECT_TRUE(isXsvfInput(write("prog.svf", xsvf)));
  EXPECT_FALSE(isXsvfInput(write("text.svf", "\n\nSIR 8 TDI (01);\n")));
  EXPECT_FALSE(isXsvfInput(folder_.path() + "/missing.svf"));
  EXPECT_FALSE(isXsvfInput(folder_.path()));
}

TEST_F(XsvfDetectFileTest, PipeIsNotLookedInto) {
  const std::string fifo = folder_.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // No writer: looking into it would block or use up its bytes.
  EXPECT_FALSE(isXsvfInput(fifo));
}

}  // namespace
}  // namespace converter::xsvf
