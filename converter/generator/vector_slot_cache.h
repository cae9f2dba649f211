#pragma once

// VectorSlotCache: a model of what the controller's vector slots hold while
// the QBX file is written. For each vector it picks a slot and tells the
// writer which parts must be sent; what a slot already holds is not sent
// again. Entry i stands for vector slot i + 1; slot 0 is no slot at all: such
// a vector is sent whole and used once.
//
// Example:
//   VectorSlotCache cache(3, 3584);
//   VectorSlotCache::Placement p = cache.place(tdi, tdo, mask, 1, 32, false);  // slot 3
//   p = cache.place(tdi, tdo, mask, 1, 32, false);  // slot 3 again, nothing to send

#include <cstdint>
#include <vector>

#include "converter/bitvector/bit_vector.h"

namespace converter::generator {

using converter::bitvector::BitVector;

class VectorSlotCache {
 public:
  /// Where a vector goes and what of it must be written.
  struct Placement {
    std::uint32_t slot = 0;
    bool sendTdi = false;
    bool sendTdo = false;
    bool sendMask = false;
    bool sendControl = false;
    bool operator==(const Placement&) const = default;
  };

  /// Entry states.
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kFirst = 1;
  static constexpr std::uint32_t kContinuation = 2;

  /// The modelled contents of one vector slot.
  struct Entry {
    std::uint16_t macroKey = 0;
    std::uint32_t lengthKey = 0;
    BitVector tdi;
    BitVector tdo;
    BitVector mask;
    std::uint32_t state = kFree;
    std::uint32_t length = 0;
    std::uint32_t lastUse = 0;
  };

  /// `slotCount` blank entries of `slotWidth` bits each.
  VectorSlotCache(std::uint32_t slotCount, std::uint32_t slotWidth);

  /// Places one vector. `macroKey` is its macro slot + 1 and `lengthKey` the
  /// record's length field. A vector that is empty, loaded on the fly, or too
  /// big for the whole cache goes through slot 0 with every non-empty part sent,
  /// and the cache stays as it was.
  Placement place(const BitVector& tdi, const BitVector& tdo, const BitVector& mask,
                  std::uint16_t macroKey, std::uint32_t lengthKey, bool loadOnTheFly);

  /// The longest vector placed so far, in bits.
  std::uint32_t longest() const { return longest_; }
  /// Number of entries (vector slots 1 to slotCount()).
  std::uint32_t slotCount() const { return static_cast<std::uint32_t>(entries_.size()); }
  /// Entry i, which models vector slot i + 1.
  const Entry& entry(std::uint32_t i) const { return entries_.at(i); }

 private:
  // The stored vector that shares most with a new one; score 0 when none.
  struct Match {
    std::uint32_t index = 0;
    std::uint32_t score = 0;
  };
  // Every non-empty part and the control word, as for slot 0.
  static Placement sendAll(const BitVector& tdi, const BitVector& tdo, const BitVector& mask);
  Match bestMatch(const BitVector& tdi, const BitVector& tdo, const BitVector& mask, std::uint16_t macroKey,
                  std::uint32_t lengthKey, std::uint32_t n) const;
  // Stores a vector of `n` bits over `count` entries, evicting what is there.
  Placement storeAnew(const BitVector& tdi, const BitVector& tdo, const BitVector& mask, std::uint16_t macroKey,
                      std::uint32_t lengthKey, std::uint32_t n, std::uint32_t count);
  // Blanks the vector that occupies entry `h`, except entry h itself.
  void evict(std::uint32_t h);
  Placement reuse(std::uint32_t index, const BitVector& tdi, const BitVector& tdo, const BitVector& mask,
                  std::uint16_t macroKey, std::uint32_t lengthKey, std::uint32_t n);

  std::uint32_t slotWidth_;
  std::uint32_t longest_ = 0;
  std::uint32_t useCounter_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace converter::generator
