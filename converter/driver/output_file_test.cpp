#include "converter/driver/output_file.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace converter::driver {
namespace {

namespace fs = std::filesystem;
using Creation = OutputFile::Creation;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both ways of making the new file: O_TMPFILE and the hidden name where a
// file system has no O_TMPFILE.
class OutputFileTest : public testing::TestWithParam<Creation> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "output_file_test_XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    folder_ = pattern;
    target_ = (folder_ / "c.qbx").string();
    std::ofstream(target_) << "an earlier program";
    fs::permissions(target_, static_cast<fs::perms>(0604));
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The names in the folder other than c.qbx.
  std::set<std::string> others() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename() != "c.qbx") names.insert(entry.path().filename().string());
    }
    return names;
  }

  fs::path folder_;
  std::string target_;
};

TEST_P(OutputFileTest, NameGetsTheProgramOnlyAtCommit) {
  {
    OutputFile output(GetParam());
    ASSERT_EQ(0, output.open(target_));
    EXPECT_FALSE(output.isStream());
    output.stream() << "half a program";
    output.stream().flush();
    // Only the fallback's file has a name before the end, and a hidden one.
    const std::set<std::string> during = others();
    if (GetParam() == Creation::kAnonymous) {
      EXPECT_TRUE(during.empty());
    } else {
      ASSERT_EQ(1u, during.size());
      EXPECT_EQ(0u, during.begin()->find(".qbxconv-"));
    }
    EXPECT_EQ("an earlier program", read(target_));
  }
  EXPECT_EQ("an earlier program", read(target_));
  EXPECT_TRUE(others().empty());

  OutputFile output(GetParam());
  ASSERT_EQ(0, output.open(target_));
  output.stream() << "the new program";
  // The header is written again at the end: the new file must seek.
  output.stream().seekp(4);
  output.stream() << "NEW";
  output.commit();
  EXPECT_EQ("the NEW program", read(target_));
  EXPECT_EQ(static_cast<fs::perms>(0604), fs::status(target_).permissions());
  EXPECT_TRUE(others().empty());
}

TEST_P(OutputFileTest, FailedRenameLeavesTheTargetAndNoOtherFile) {
  OutputFile output(GetParam());
  ASSERT_EQ(0, output.open(target_));
  output.stream() << "the new program";
  // Something the new file cannot replace takes the name meanwhile.
  fs::remove(target_);
  fs::create_directories(folder_ / "c.qbx" / "inside");
  try {
    output.commit();
    ADD_FAILURE() << "commit() did not fail";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(0u, std::string(e.what()).find("Unable to create output file '" + target_ + "': ")) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(folder_ / "c.qbx" / "inside"));
  EXPECT_TRUE(others().empty());
}

// A run ended by a signal it can catch (the workbench's cancel, Ctrl-C)
// leaves no file, hidden name or not.
TEST_P(OutputFileTest, TerminatingSignalLeavesNoFile) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    OutputFile output(GetParam());
    if (output.open((folder_ / "new.qbx").string()) != 0) ::_exit(1);
    output.stream() << "half a program";
    ::raise(SIGTERM);
    ::_exit(2);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(others().empty());
}

INSTANTIATE_TEST_SUITE_P(Creations, OutputFileTest, testing::Values(Creation::kAnonymous, Creation::kHiddenName),
                         [](const testing::TestParamInfo<Creation>& param) {
                           return param.param == Creation::kAnonymous ? std::string("Anonymous")
                                                                      : std::string("HiddenName");
                         });

}  // namespace
}  // namespace converter::driver
