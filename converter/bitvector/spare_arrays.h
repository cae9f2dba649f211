#pragma once

// SpareArrays: arrays in memory of vectors that went short, were reassigned
// or changed length, kept for the next vectors that need one. A file of
// scans of varying lengths would otherwise allocate and free a store, its
// array and its shared pointer's block for most copies, decodes and
// read-backs of a vector.
//
// Whoever makes vectors in bulk owns the spares (HexDigitBuffer for the
// scanner's vectors); a store made from them goes back to them when its
// vector lets go of it, and the stores of copies, growth and reshaping of
// such a vector come from them too. Vectors built from nothing use plain
// allocation. Stores hold the spares by shared pointer, so a vector may
// outlive its spares' owner.
//
// Example:
//   auto spares = std::make_shared<SpareArrays>();
//   auto store = BitVectorStore::create(words, 0, Placement::Memory, Contents::Fill, spares);
//   BitVectorStore::release(store);   // the array waits in `spares`

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace converter::bitvector {

class BitVectorStore;

class SpareArrays {
 public:
  /// At most this many spares, of at most BitVector::kMaxMemoryBytes each;
  /// the oldest goes when a new one arrives.
  static constexpr std::size_t kMaxSpares = 8;

  SpareArrays();
  ~SpareArrays();
  SpareArrays(const SpareArrays&) = delete;
  SpareArrays& operator=(const SpareArrays&) = delete;

  /// A spare with room for `words` words, resized to them; else null.
  std::shared_ptr<BitVectorStore> take(std::uint32_t words);
  /// Keeps `store`, a store in memory that no vector holds.
  void give(std::shared_ptr<BitVectorStore>&& store);
  /// Number of spares kept.
  std::size_t size() const;

 private:
  // Vectors that share spares may be let go of on different threads.
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<BitVectorStore>> spares_;
};

}  // namespace converter::bitvector
