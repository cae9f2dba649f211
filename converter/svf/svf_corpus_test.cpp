// Real SVF files from other tools, read to the end with the do-nothing device.
// Each must be accepted, except those that use forms outside the accepted
// subset, which must be rejected with the grammar's own reports.

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "converter/device/tap_device.h"
#include "converter/generator/tap_generator.h"
#include "converter/svf/svf_reader.h"
#include "converter/svf/svf_reader_fixture.h"

namespace converter::svf {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(QBX_SOURCE_DIR) / ".." / "shared" / "svf-corpus";

// Files outside the accepted subset and the first error report they end with.
// None at present: the last one, svfparser__bitstream_test.svf, writes its
// keywords in mixed case (RunTeST, SeC), which SVF allows.
const std::map<std::string, std::string> kRejected = {};

TEST(SvfCorpusTest, ReadsEveryFileOrRejectsItWithTheGrammarsMessages) {
  if (!fs::is_directory(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kCorpus)) {
    if (entry.path().extension() != ".svf") continue;
    const std::string name = entry.path().filename().string();
    ++files;
    converter::generator::TapStubGenerator generator(converter::generator::ByteOrder::LittleEndian, nullptr,
                                                     nullptr);
    converter::device::TapStubDevice device(&generator, nullptr, converter::tap::UNK, converter::tap::UNK);
    std::ostringstream out;
    std::ostringstream errors;
    converter::console::StreamConsoleSink console(out, errors);
    SvfReader reader(device, console, true, false);
    reader.open(entry.path().string());
    const std::string err = errors.str();
    const auto rejected = kRejected.find(name);
    if (rejected == kRejected.end()) {
      EXPECT_TRUE(reader.result()) << name << ":\n" << err;
      EXPECT_EQ(err, "") << name;
    } else {
      EXPECT_FALSE(reader.result()) << name;
      EXPECT_EQ(err, rejected->second) << name;
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace converter::svf
