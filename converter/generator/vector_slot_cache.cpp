#include "converter/generator/vector_slot_cache.h"

#include <algorithm>

#include "converter/generator/binary_format.h"
#include "converter/generator/vector_memory.h"

namespace converter::generator {

namespace {

// Makes `e` a blank entry, as Entry{} would, without building and zeroing a
// temporary one (it was a tenth of the time of a file of short scans).
// clear() lets the vectors' arrays serve the vectors placed next.
void blank(VectorSlotCache::Entry& e) {
  e.macroKey = 0;
  e.lengthKey = 0;
  for (BitVector* v : {&e.tdi, &e.tdo, &e.mask}) {
    v->clear();
    *v = BitVector();
  }
  e.state = VectorSlotCache::kFree;
  e.length = 0;
  e.lastUse = 0;
}

// How much a stored vector shares with a new one: each shared part weighs
// more than all the lighter ones together, so data outranks the keys, and a
// score below kSameMask shares no data at all.
constexpr std::uint32_t kSameTdi = 16;
constexpr std::uint32_t kSameTdo = 8;
constexpr std::uint32_t kSameMask = 4;
constexpr std::uint32_t kSameMacro = 2;
constexpr std::uint32_t kSameLength = 1;

}  // namespace

VectorSlotCache::VectorSlotCache(std::uint32_t slotCount, std::uint32_t slotWidth)
    : slotWidth_(slotWidth), entries_(slotCount) {}

// The steps of place(), inline: each runs once per vector of a file that
// may hold millions, and calls cost more than a short scan's comparisons.
inline VectorSlotCache::Placement VectorSlotCache::sendAll(const BitVector& tdi, const BitVector& tdo,
                                                    const BitVector& mask) {
  Placement result;
  result.sendTdi = tdi.length() > 0;
  result.sendTdo = tdo.length() > 0;
  result.sendMask = mask.length() > 0;
  result.sendControl = true;
  return result;
}

inline VectorSlotCache::Match VectorSlotCache::bestMatch(const BitVector& tdi, const BitVector& tdo, const BitVector& mask,
                                                  std::uint16_t macroKey, std::uint32_t lengthKey,
                                                  std::uint32_t n) const {
  // The first of the highest scores; a score of 0 is no match. An entry that
  // shares no data scores below kSameMask whatever its keys, and is never
  // reused (place() stores anew then), so its keys are not looked at.
  Match best;
  const Entry* const entries = entries_.data();
  const auto count = static_cast<std::uint32_t>(entries_.size());
  for (std::uint32_t j = 0; j < count; ++j) {
    const Entry& e = entries[j];
    if (e.state != kFirst || e.length < n) continue;
    const std::uint32_t data = (e.tdi == tdi ? kSameTdi : 0u) + (e.tdo == tdo ? kSameTdo : 0u) +
                               (e.mask == mask ? kSameMask : 0u);
    if (data == 0) continue;
    const std::uint32_t score =
        data + (e.macroKey == macroKey ? kSameMacro : 0u) + (e.lengthKey == lengthKey ? kSameLength : 0u);
    if (score > best.score) best = Match{j, score};
  }
  return best;
}

inline VectorSlotCache::Placement VectorSlotCache::storeAnew(const BitVector& tdi, const BitVector& tdo,
                                                      const BitVector& mask, std::uint16_t macroKey,
                                                      std::uint32_t lengthKey, std::uint32_t n,
                                                      std::uint32_t count) {
  // The least recently used start index that leaves room for all the
  // vector's entries (the higher index on a tie, so an empty cache fills
  // from the top).
  const std::uint32_t top = static_cast<std::uint32_t>(entries_.size()) - count;
  std::uint32_t h = top;
  std::uint32_t oldest = entries_[top].lastUse;
  for (std::uint32_t i = top; i-- > 0;) {
    if (entries_[i].lastUse < oldest) {
      h = i;
      oldest = entries_[i].lastUse;
    }
  }
  evict(h);

  ++useCounter_;
  Entry& head = entries_[h];
  head.macroKey = static_cast<std::uint16_t>(macroKey & qbx::kControlSlotMask);
  head.lengthKey = lengthKey;
  head.tdi = tdi;
  head.tdo = tdo;
  head.mask = mask;
  head.state = kFirst;
  head.length = n;
  head.lastUse = useCounter_;
  for (std::uint32_t i = h + 1; i < h + count; ++i) {
    blank(entries_[i]);
    entries_[i].state = kContinuation;
    entries_[i].lastUse = useCounter_;
  }
  Placement result = sendAll(tdi, tdo, mask);
  result.slot = h + 1;
  return result;
}

inline void VectorSlotCache::evict(std::uint32_t h) {
  // The vector that occupies h goes, from its first entry on. Entry h is
  // about to be written whole and keeps its arrays for the new vector:
  // passing them through the spare arrays cost 2% of a file of long scans.
  std::uint32_t first = h;
  while (first > 0 && entries_[first].state == kContinuation) --first;
  if (first != h) blank(entries_[first]);
  for (std::uint32_t i = first + 1; i < entries_.size() && entries_[i].state == kContinuation; ++i) {
    if (i != h) blank(entries_[i]);
  }
}

inline VectorSlotCache::Placement VectorSlotCache::reuse(std::uint32_t index, const BitVector& tdi, const BitVector& tdo,
                                                  const BitVector& mask, std::uint16_t macroKey,
                                                  std::uint32_t lengthKey, std::uint32_t n) {
  // Only what the entry does not hold already is sent; its continuation
  // entries stay as they are.
  Placement result;
  Entry& e = entries_[index];
  if (e.tdi != tdi) {
    e.tdi = tdi;
    result.sendTdi = true;
  }
  if (e.tdo != tdo) {
    e.tdo = tdo;
    result.sendTdo = true;
  }
  if (e.mask != mask) {
    e.mask = mask;
    result.sendMask = true;
  }
  if (e.macroKey != macroKey) {
    e.macroKey = macroKey;
    result.sendControl = true;
  }
  if (e.lengthKey != lengthKey) {
    e.lengthKey = lengthKey;
    result.sendControl = true;
  }
  ++useCounter_;
  e.lastUse = useCounter_;
  e.length = n;
  result.slot = index + 1;
  return result;
}

VectorSlotCache::Placement VectorSlotCache::place(const BitVector& tdi, const BitVector& tdo,
                                                  const BitVector& mask, std::uint16_t macroKey,
                                                  std::uint32_t lengthKey, bool loadOnTheFly) {
  const std::uint32_t n = std::max({tdi.length(), tdo.length(), mask.length()});
  longest_ = std::max(longest_, n);

  // A vector of n bits, with its slot header, spans this many entries.
  const std::uint64_t needed = VectorMemory::slotsFor(n, slotWidth_);

  // A vector that needs more entries than the cache has (VectorMemory::fits)
  // is sent through slot 0 like one loaded on the fly; placing it would write
  // past the last entry.
  if (n == 0 || loadOnTheFly || needed > entries_.size()) {
    Placement whole = sendAll(tdi, tdo, mask);
    whole.slot = 0;
    return whole;
  }
  const Match best = bestMatch(tdi, tdo, mask, macroKey, lengthKey, n);
  if (best.score < kSameMask) {
    return storeAnew(tdi, tdo, mask, macroKey, lengthKey, n, static_cast<std::uint32_t>(needed));
  }
  return reuse(best.index, tdi, tdo, mask, macroKey, lengthKey, n);
}

}  // namespace converter::generator
