#include "converter/generator/vector_slot_cache.h"

#include <gtest/gtest.h>

#include "converter/generator/vector_memory.h"

namespace converter::generator {
namespace {

using Placement = VectorSlotCache::Placement;

BitVector hexVector(const char* digits) { return BitVector::fromHexText(digits); }

// A scan whose three parts differ from those of any other `distinct(i)`.
struct Scan {
  BitVector tdi, tdo, mask;
};
Scan distinct(std::uint32_t i) {
  BitVector tdi(32, false), tdo(32, false), mask(32, false);
  tdi.setWord(0, 0x10000 + i);
  tdo.setWord(0, 0x20000 + i);
  mask.setWord(0, 0x30000 + i);
  return {tdi, tdo, mask};
}

Placement place(VectorSlotCache& cache, const Scan& s, std::uint16_t macroKey = 1,
                std::uint32_t lengthKey = 32, bool onTheFly = false) {
  return cache.place(s.tdi, s.tdo, s.mask, macroKey, lengthKey, onTheFly);
}

constexpr Placement kAllNew(std::uint32_t slot) { return {slot, true, true, true, true}; }

TEST(VectorSlotCacheTest, FillsAnEmptyCacheFromTheTopThenReplacesTheLeastRecentlyUsed) {
  VectorSlotCache cache(3, 3584);
  EXPECT_EQ(kAllNew(3), place(cache, distinct(1)));
  EXPECT_EQ(kAllNew(2), place(cache, distinct(2)));
  EXPECT_EQ(kAllNew(1), place(cache, distinct(3)));
  EXPECT_EQ(kAllNew(3), place(cache, distinct(4)));  // slot 3 held the oldest
  // Using slot 2 again makes slot 1 the oldest.
  EXPECT_EQ((Placement{2, false, false, false, false}), place(cache, distinct(2)));
  EXPECT_EQ(kAllNew(1), place(cache, distinct(5)));
  EXPECT_EQ(kAllNew(3), place(cache, distinct(6)));
}

TEST(VectorSlotCacheTest, SameVectorTwiceSendsNothingTheSecondTime) {
  VectorSlotCache cache(3, 3584);
  const Scan s = distinct(1);
  EXPECT_EQ(kAllNew(3), place(cache, s));
  EXPECT_EQ((Placement{3, false, false, false, false}), place(cache, s));
  // Another macro or length field only resends the control.
  EXPECT_EQ((Placement{3, false, false, false, true}), place(cache, s, 2));
  EXPECT_EQ((Placement{3, false, false, false, true}), place(cache, s, 2, 33));
}

TEST(VectorSlotCacheTest, EntryThatSharesOnlyTheMaskIsReusedWithItsDataResent) {
  VectorSlotCache cache(3, 3584);
  const Scan first = distinct(1);
  Scan second = distinct(2);
  second.mask = first.mask;
  EXPECT_EQ(kAllNew(3), place(cache, first));
  EXPECT_EQ((Placement{3, true, true, false, false}), place(cache, second));
  EXPECT_EQ(second.tdi, cache.entry(2).tdi);
}

TEST(VectorSlotCacheTest, MatchingOnlyMacroAndLengthDoesNotReuseAnEntry) {
  VectorSlotCache cache(3, 3584);
  EXPECT_EQ(kAllNew(3), place(cache, distinct(1)));
  EXPECT_EQ(kAllNew(2), place(cache, distinct(2)));  // score 3 is below any data match
}

TEST(VectorSlotCacheTest, OnTheFlyAndEmptyVectorsGoThroughSlotZeroAndLeaveTheCacheAlone) {
  VectorSlotCache cache(3, 3584);
  const Scan s = distinct(1);
  EXPECT_EQ(kAllNew(3), place(cache, s));
  EXPECT_EQ(kAllNew(0), place(cache, s, 1, 32, true));  // even though slot 3 holds it
  const BitVector empty;
  EXPECT_EQ((Placement{0, false, false, false, true}), cache.place(empty, empty, empty, 1, 100, false));
  // Only the non-empty parts of an on-the-fly vector are sent.
  EXPECT_EQ((Placement{0, true, false, false, true}),
            cache.place(hexVector("FF"), empty, empty, 1, 8, true));
  EXPECT_EQ((Placement{3, false, false, false, false}), place(cache, s));
  EXPECT_EQ(VectorSlotCache::kFree, cache.entry(0).state);
  EXPECT_EQ(VectorSlotCache::kFree, cache.entry(1).state);
}

TEST(VectorSlotCacheTest, LongVectorTakesContinuationEntriesBelowTheTop) {
  VectorSlotCache cache(3, 3584);
  const BitVector tdi(3552, true);  // 3552 + 32 bits need two entries
  const BitVector empty;
  EXPECT_EQ((Placement{2, true, false, false, true}), cache.place(tdi, empty, empty, 1, 3552, false));
  EXPECT_EQ(VectorSlotCache::kFirst, cache.entry(1).state);
  EXPECT_EQ(3552u, cache.entry(1).length);
  EXPECT_EQ(VectorSlotCache::kContinuation, cache.entry(2).state);
  EXPECT_EQ(VectorSlotCache::kFree, cache.entry(0).state);

  // Entry 0 is the oldest; after it, entries 1 and 2 tie and the higher index
  // wins: that is the continuation, so the whole long vector is evicted.
  EXPECT_EQ(kAllNew(1), place(cache, distinct(1)));
  EXPECT_EQ(kAllNew(3), place(cache, distinct(2)));
  EXPECT_EQ(VectorSlotCache::kFree, cache.entry(1).state);
  EXPECT_EQ(0u, cache.entry(1).tdi.length());
  EXPECT_EQ(VectorSlotCache::kFirst, cache.entry(2).state);
}

// A vector that needs more entries than the cache has cannot be placed
// without running past the last entry: it goes through slot 0 with its own
// data, and whatever the cache held stays.
TEST(VectorSlotCacheTest, VectorBiggerThanTheWholeCacheGoesThroughSlotZero) {
  const BitVector empty;
  {
    VectorSlotCache cache(3, 3584);
    EXPECT_EQ(kAllNew(3), place(cache, distinct(1)));
    const BitVector big(10720, true);  // needs four entries
    EXPECT_EQ((Placement{0, true, true, false, true}), cache.place(big, big, empty, 1, 10720, false));
    EXPECT_EQ((Placement{3, false, false, false, false}), place(cache, distinct(1)));
    EXPECT_EQ(VectorSlotCache::kFree, cache.entry(0).state);
    EXPECT_EQ(10720u, cache.longest());
    // 10719 bits still fit in three entries.
    const BitVector fits(10719, true);
    EXPECT_EQ((Placement{1, true, false, false, true}), cache.place(fits, empty, empty, 1, 10719, false));
  }
  {
    VectorSlotCache none(0, 3584);  // MaximumVectors of 1 or less
    EXPECT_EQ(kAllNew(0), place(none, distinct(1)));
    EXPECT_EQ(kAllNew(0), place(none, distinct(1)));
  }
  {
    // A TDO longer than its TDI counts with its own length.
    VectorSlotCache cache(1, 64);
    EXPECT_EQ((Placement{0, true, true, false, true}),
              cache.place(BitVector(8, true), BitVector(40, true), empty, 1, 8, false));
    EXPECT_EQ(VectorSlotCache::kFree, cache.entry(0).state);
  }
}

// The capacity rule the device and the cache share. A vector fits the cached
// slots with its 32-bit slot header; a scan may be held in vector memory up
// to the memory's whole size, which is worked out in 32 bits.
TEST(VectorMemoryTest, FitsAndPreloadsUpToTheirEdges) {
  struct Case {
    std::int32_t maximumVectors;
    std::int32_t width;
    std::uint32_t bits;
    bool fits;
    bool preloads;
  };
  const Case cases[] = {
      {4, 3584, 10719, true, true},     // three slots: 10719 + 32 < 10752
      {4, 3584, 10720, false, true},    // four slots: held, but through slot 0
      {4, 3584, 10752, false, true},    // the whole memory
      {4, 3584, 10753, false, false},   // loaded on the fly
      {2, 64, 31, true, true},
      {2, 64, 32, false, true},         // 32 + 32 bits end on a slot boundary: two slots
      {1, 3584, 0, false, true},        // no cached slot, no memory
      {1, 3584, 1, false, false},
      {-3, 3584, 1, false, false},
      {8, 1 << 30, 0xC0000001u, true, false},  // 7 x 2^30 wraps to 0xC0000000
  };
  for (const Case& c : cases) {
    const VectorMemory memory(c.maximumVectors, c.width);
    EXPECT_EQ(c.fits, memory.fits(c.bits)) << c.maximumVectors << " x " << c.width << ", " << c.bits << " bits";
    EXPECT_EQ(c.preloads, memory.preloads(c.bits)) << c.maximumVectors << " x " << c.width << ", " << c.bits;
  }
  EXPECT_EQ(3u, VectorMemory(4, 3584).cachedSlots());
  EXPECT_EQ(0u, VectorMemory(0, 3584).cachedSlots());
}

TEST(VectorSlotCacheTest, LongestCountsEveryVectorPlaced) {
  VectorSlotCache cache(3, 3584);
  EXPECT_EQ(0u, cache.longest());
  const BitVector empty;
  cache.place(BitVector(8, true), BitVector(300, true), empty, 1, 8, true);
  cache.place(BitVector(16, true), empty, empty, 1, 16, false);
  EXPECT_EQ(300u, cache.longest());
}

}  // namespace
}  // namespace converter::generator
