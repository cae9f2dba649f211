/*
 * Tests writeUserExecStrings and quoted through a helper that puts the bytes in a memory source as
 * one record, with lead "[" and separator ", ". The cases cover the NUL-separated list that ends
 * at an empty string, well-formed UTF-8 passed through and everything else escaped, a character
 * split across the 4096-byte reads, and the byte limit with its cut flag.
 */
#include "qbxdump/user_exec_strings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "qbx/memory_byte_source.h"

namespace qbxdump {
namespace {

// Returns the written text; when cut is given it receives whether the limit cut the strings.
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
  // The explicit length keeps the embedded NULs: 16 bytes are three strings, then an empty one
  // that ends the list.
  EXPECT_EQ("[\"prog\", \"a;b\", \"\\\"x y\\\"\"",
            written(std::string_view("prog\0a;b\0\"x y\"\0\0", 16), 0));
  EXPECT_EQ("", written(std::string_view("\0\0", 2), 0));  // an empty command ends the list
  EXPECT_EQ("[\"tab\\u0009\\u00E9\"", written(std::string_view("tab\t\xE9\0\0", 7), 0));
}

TEST(UserExecStringsTest, PassesWellFormedUtf8AndEscapesEverythingElse) {
  struct Case {
    std::string_view text;
    const char* quoted;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      {"bell\x07 del\x7F", "\"bell\\u0007 del\\u007F\""},
      {"csi\xC2\x9B", "\"csi\\u009B\""},              // a C1 control character
      {"nbsp\xC2\xA0", "\"nbsp\xC2\xA0\""},           // the first character after C1
      {"latin1 \xE9t\xE9", "\"latin1 \\u00E9t\\u00E9\""},
      {"overlong \xC0\xAF", "\"overlong \\u00C0\\u00AF\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \\u00ED\\u00A0\\u0080\""},
      {"too high \xF4\x90\x80\x80", "\"too high \\u00F4\\u0090\\u0080\\u0080\""},
      {"cut \xE2\x82", "\"cut \\u00E2\\u0082\""},
      {"cut then ascii \xE2\x82z", "\"cut then ascii \\u00E2\\u0082z\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.quoted, quoted(c.text)) << c.text;
    std::string record(c.text);
    record += std::string_view("\0\0", 2);
    // Each case again as a record ended by two NULs, so both paths must escape alike.
    EXPECT_EQ(std::string("[") + c.quoted, written(record, 0)) << c.text;
  }
}

TEST(UserExecStringsTest, KeepsACharacterWholeAcrossTheReadPieces) {
  // The strings are read 4096 bytes at a time; the euro sign spans two reads.
  std::string record(4095, 'x');
  record += "\xE2\x82\xAC";
  record += std::string_view("\0\0", 2);
  // 4095 x's put 0xE2 last in the first read and 0x82 0xAC in the second; the pending byte carries
  // over.
  EXPECT_EQ("[\"" + std::string(4095, 'x') + "\xE2\x82\xAC\"", written(record, 0));
}

TEST(UserExecStringsTest, CutsAtTheLimitAndSaysSo) {
  bool cut = false;
  // A limit of 7 reads "prog\0a;", so the second string is cut and closed by the final flush, and
  // cut is true.
  EXPECT_EQ("[\"prog\", \"a;\"", written(std::string_view("prog\0a;b\0\0", 10), 7, &cut));
  EXPECT_TRUE(cut);
  // A limit equal to the byte count is no cut, since cut needs more bytes than the limit.
  EXPECT_EQ("[\"prog\", \"a;b\"", written(std::string_view("prog\0a;b\0\0", 10), 10, &cut));
  EXPECT_FALSE(cut);
}

}  // namespace
}  // namespace qbxdump
