#include "qbxdump/user_exec_strings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "qbxdump/memory_byte_source.h"

namespace qbxdump {
namespace {

std::string written(std::string_view bytes, std::size_t limit, bool* cut = nullptr) {
  MemoryByteSource source(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  UserExecRecord body;
  body.byteCount = static_cast<std::uint32_t>(bytes.size());
  std::ostringstream out;
  const bool was_cut = writeUserExecStrings(out, source, body, limit, "[", ", ");
  if (cut != nullptr) *cut = was_cut;
  return out.str();
}

TEST(UserExecStringsTest, QuotesEachStringUpToTheEmptyOne) {
  EXPECT_EQ("[\"prog\", \"a;b\", \"\\\"x y\\\"\"",
            written(std::string_view("prog\0a;b\0\"x y\"\0\0", 16), 0));
  EXPECT_EQ("", written(std::string_view("\0\0", 2), 0));  // an empty command ends the list
  EXPECT_EQ("[\"tab\\u0009\\u00E9\"", written(std::string_view("tab\t\xE9\0\0", 7), 0));
}

TEST(UserExecStringsTest, CutsAtTheLimitAndSaysSo) {
  bool cut = false;
  EXPECT_EQ("[\"prog\", \"a;\"", written(std::string_view("prog\0a;b\0\0", 10), 7, &cut));
  EXPECT_TRUE(cut);
  EXPECT_EQ("[\"prog\", \"a;b\"", written(std::string_view("prog\0a;b\0\0", 10), 10, &cut));
  EXPECT_FALSE(cut);
}

}  // namespace
}  // namespace qbxdump
