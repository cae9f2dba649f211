/*
 * Tests that RecordIndex entries read back correctly after spilling to its file, and that a failed
 * spill refuses the append without growing the index.
 */
#include "converter/generator/record_index.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/scoped_tmpdir.h"

namespace converter::generator {
namespace {

TEST(RecordIndexTest, EntriesReadBackAcrossSpilledChunks) {
  RecordIndex index;
  // 3 × 16,384 + 5 = 49,157 entries: three chunks in the file and five in memory; distinct values
  // expose a wrong chunk or offset.
  const std::size_t n = 3 * RecordIndex::kChunkEntries + 5;
  for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(index.append(i * 7919 + 1));
  EXPECT_EQ(n, index.size());
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(i * 7919 + 1, index.at(i)) << i;
  // Out of order, jumping between the file and the newest chunk.
  for (std::size_t i : {n - 1, std::size_t{0}, RecordIndex::kChunkEntries * 2, std::size_t{17}})
    EXPECT_EQ(i * 7919 + 1, index.at(i));
  EXPECT_THROW(index.at(n), std::out_of_range);
}

TEST(RecordIndexTest, AFullChunkWithoutATemporaryFolderFailsTheAppend) {
  RecordIndex index;
  bool all = true;
  {
    testsupport::ScopedTmpdir missing("/nonexistent-folder-for-qbx-tests");
    // The first 16,384 appends fit in memory; the next one needs the missing folder and fails.
    for (std::size_t i = 0; i <= RecordIndex::kChunkEntries && all; ++i) all = index.append(i);
  }
  EXPECT_FALSE(all);
  EXPECT_EQ(RecordIndex::kChunkEntries, index.size());
}

}  // namespace
}  // namespace converter::generator
