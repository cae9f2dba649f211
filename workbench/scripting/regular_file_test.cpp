/*
 * Checks the regular-file helpers against real files, a symbolic link, a folder, a FIFO and
 * /dev/null. Every FIFO is made through FifoWatchdog, so an open that waits on the FIFO fails the
 * test through Blocked() instead of hanging it. Reads are traced just below, at and above a
 * ten-byte file's size, and writes are shown to truncate, create, or refuse a name with EINVAL.
 */
#include "workbench/scripting/regular_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "workbench/scripting/test_folders.h"

namespace workbench::scripting {
namespace {

namespace fs = std::filesystem;

using workbench::testing_support::FifoWatchdog;
using workbench::testing_support::ReadFile;
using workbench::testing_support::TempFolder;
using workbench::testing_support::WriteFile;

struct RegularFileTest : testing::Test {
  std::string Path(const char* name) const { return (folder.path / name).string(); }
  TempFolder folder;
};

TEST_F(RegularFileTest, OnlyARegularFileCountsAndNothingElseIsWaitedOn) {
  WriteFile(folder.path / "a.svf", "TRST OFF;\n");
  fs::create_directory(folder.path / "folder");
  // The link is followed, so it counts as the regular file it points to.
  fs::create_symlink(folder.path / "a.svf", folder.path / "link.svf");
  FifoWatchdog fifo(folder.path / "fifo.svf");
  ASSERT_TRUE(fifo.Made());
  struct Case {
    std::string path;
    FileCheck check;
  };
  const Case cases[] = {
      {Path("a.svf"), FileCheck::kRegular},     {Path("link.svf"), FileCheck::kRegular},
      {Path("missing.svf"), FileCheck::kMissing}, {"", FileCheck::kMissing},
      {Path("folder"), FileCheck::kNotRegular}, {Path("fifo.svf"), FileCheck::kNotRegular},
      {"/dev/null", FileCheck::kNotRegular},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.check, CheckRegularFile(c.path)) << c.path;
    EXPECT_EQ(c.check, ReadRegularFile(c.path, 100).check) << c.path;
    // Missing and empty names are not "there", so only the kNotRegular cases give true.
    EXPECT_EQ(c.check == FileCheck::kNotRegular, ExistsAsOtherThanRegularFile(c.path)) << c.path;
  }
  EXPECT_FALSE(fifo.Blocked());
}

TEST_F(RegularFileTest, FileWithoutReadPermissionIsUnreadable) {
  // Root ignores permission bits, so the open would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteFile(folder.path / "secret.cfg", "x");
  // The name still looks up fine; only the open fails, with EACCES, giving kUnreadable rather than
  // kMissing.
  fs::permissions(folder.path / "secret.cfg", fs::perms::owner_write);
  int error = 0;
  EXPECT_EQ(FileCheck::kUnreadable, CheckRegularFile(Path("secret.cfg"), &error));
  EXPECT_EQ(EACCES, error);
}

TEST_F(RegularFileTest, ReadTakesUpToTheLimitAndTellsALongerFile) {
  WriteFile(folder.path / "s.qbs", "0123456789");
  // With limit 9 the 10-byte buffer fills, so longer is true and 012345678 is kept; with 10 the
  // 11-byte buffer takes only 10 and longer is false; with 11 the whole file is kept.
  for (const std::size_t limit : {9u, 10u, 11u}) {
    const FileContent content = ReadRegularFile(Path("s.qbs"), limit);
    EXPECT_EQ(FileCheck::kRegular, content.check);
    EXPECT_EQ(std::string("0123456789").substr(0, limit), content.bytes) << limit;
    EXPECT_EQ(limit < 10, content.longer) << limit;
  }
}

TEST_F(RegularFileTest, WriteReplacesARegularFileAndLeavesAnythingElseAlone) {
  WriteFile(folder.path / "s.qbs", "an older and longer script");
  // A shorter text must truncate the old content, not overwrite just its start.
  ASSERT_TRUE(WriteRegularFile(Path("s.qbs"), "new"));
  EXPECT_EQ("new", ReadFile(folder.path / "s.qbs"));
  ASSERT_TRUE(WriteRegularFile(Path("made.qbs"), "made"));
  EXPECT_EQ("made", ReadFile(folder.path / "made.qbs"));

  // A FIFO nobody reads would hold a plain open for ever.
  FifoWatchdog fifo(folder.path / "fifo.qbs");
  ASSERT_TRUE(fifo.Made());
  fs::create_directory(folder.path / "folder.qbs");
  // Each non-regular name is refused with EINVAL before any open for writing.
  for (const std::string& path : {Path("fifo.qbs"), Path("folder.qbs"), std::string("/dev/null")}) {
    errno = 0;
    EXPECT_FALSE(WriteRegularFile(path, "x")) << path;
    EXPECT_EQ(EINVAL, errno) << path;
  }
  EXPECT_FALSE(fifo.Blocked());
  // A missing parent folder makes the open itself fail, leaving open's ENOENT.
  EXPECT_FALSE(WriteRegularFile(Path("missing/x.qbs"), "x"));
  EXPECT_EQ(ENOENT, errno);
}

}  // namespace
}  // namespace workbench::scripting
