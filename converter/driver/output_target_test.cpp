/*
 * Tests the two checks that run before anything is written: descriptorOfName, which accepts four
 * spellings of a held descriptor and nothing else, and holdsOtherData, which decides whether an
 * existing file may be replaced. Each test walks a table of cases under SCOPED_TRACE, so a failing
 * row names itself.
 */
#include "converter/driver/output_target.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace converter::driver {
namespace {

namespace fs = std::filesystem;

// "/dev/fd/-1" parses but is refused for being negative, "/dev/fd/99999999999" overflows int so
// from_chars fails, and "/proc/1/fd/1" matches neither prefix.
TEST(OutputTargetTest, DescriptorNamesAreTheFourSpellings) {
  const struct {
    const char* name;
    std::optional<int> fd;
  } cases[] = {
      {"/dev/stdout", 1},         {"/dev/stderr", 2},        {"/dev/fd/0", 0},
      {"/dev/fd/3", 3},           {"/proc/self/fd/12", 12},  {"/dev/fd/", std::nullopt},
      {"/dev/fd/3x", std::nullopt}, {"/dev/fd/-1", std::nullopt}, {"/dev/fd/99999999999", std::nullopt},
      {"/dev/stdin", std::nullopt}, {"/proc/1/fd/1", std::nullopt}, {"dev/stdout", std::nullopt},
      {"c.qbx", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.fd, descriptorOfName(c.name));
  }
}

// Only a QBX program (either byte order) or an empty file may be replaced;
// anything else, or what cannot be read to tell, holds other data.
TEST(OutputTargetTest, OtherDataIsAnythingButAnEmptyFileOrAProgram) {
  std::string pattern = (fs::temp_directory_path() / "output_target_test_XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  const struct {
    const char* name;
    const char* content;  // nullptr: no file
    bool other;
  } cases[] = {
      {"missing.qbx", nullptr, false},   {"empty.qbx", "", false},
      {"big.qbx", "QBX2\x01\x02", false}, {"little.qbx", "2XBQ", false},
      {"short.qbx", "QBX", true},        {"notes.txt", "meeting notes\n", true},
      {"lower.qbx", "qbx2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null content leaves no file, so stat fails and holdsOtherData answers false; "QBX" gives
    // pread three bytes of four, which counts as other data.
    if (c.content) std::ofstream(folder / c.name, std::ios::binary) << c.content;
    EXPECT_EQ(c.other, holdsOtherData((folder / c.name).string()));
  }
  // Links are followed; a folder is no file to replace.
  fs::create_symlink("notes.txt", folder / "link.qbx");
  EXPECT_TRUE(holdsOtherData((folder / "link.qbx").string()));
  // A folder fails the S_ISREG test, so it is never other data.
  EXPECT_FALSE(holdsOtherData(folder.string()));
  // Root is skipped because it can open the file despite its mode, so the unreadable case would
  // not arise.
  if (::geteuid() != 0) {
    fs::permissions(folder / "big.qbx", fs::perms::owner_write);
    EXPECT_TRUE(holdsOtherData((folder / "big.qbx").string())) << "an unreadable file cannot be told apart";
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace converter::driver
