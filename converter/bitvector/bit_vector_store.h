#pragma once

// BitVectorStore: the words behind a BitVector that are too many to keep
// inside it. Only bit_vector.cpp uses it; it lives apart so that the vector's
// own logic reads on its own.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/bitvector/spare_arrays.h"
#include "converter/bitvector/temp_file.h"

namespace converter::bitvector {

// The words of one vector: an array in memory, or an anonymous temporary file.
//
// A file-backed store is shared by the copies of a vector until one of them
// changes (a copy of a long scan is then free), so nothing in it changes on
// a read: words are read straight from the file, and distinct vectors may
// read one store from different threads. Single words cost a system call
// each; the converter moves long vectors in blocks (readWords, writeWords),
// never bit by bit.
//
// An array in memory that no vector holds any more goes back to the
// SpareArrays it came from, when it came from one.
class BitVectorStore {
 public:
  /// Words moved per system call when a file-backed store is copied, filled
  /// or compared; bounds the memory any single operation needs. 64 KiB:
  /// larger blocks, allocated per operation, would be mapped and unmapped by
  /// malloc each time at a page fault per 4 KiB.
  static constexpr std::uint32_t kChunkWords = 16384;

  /// Where a store keeps its words.
  enum class Placement { Memory, File };
  /// What a new store's words hold: the fill word, or whatever the memory
  /// held (for a caller that writes every word before reading any).
  enum class Contents { Fill, Unspecified };

  /// The placement a store of `words` words gets.
  static Placement placementFor(std::uint32_t words) {
    return static_cast<std::uint64_t>(words) * 4 > BitVector::kMaxMemoryBytes ? Placement::File : Placement::Memory;
  }

  /// A store of `words` words in `placement`, each `fill` unless `contents`
  /// says otherwise. A store in memory comes from `spares` when they have
  /// one with room, and goes back to them when it is released.
  static std::shared_ptr<BitVectorStore> create(std::uint32_t words, std::uint32_t fill, Placement placement,
                                                Contents contents,
                                                const std::shared_ptr<SpareArrays>& spares = nullptr) {
    const bool filled = contents == Contents::Fill;
    if (placement == Placement::Memory && spares) {
      if (std::shared_ptr<BitVectorStore> spare = spares->take(words)) {
        spare->spares_ = spares;
        if (filled) std::fill_n(spare->memory_.get(), words, fill);
        return spare;
      }
    }
    auto store = std::shared_ptr<BitVectorStore>(new BitVectorStore(words));
    if (placement == Placement::File) {
      if (!store->file_.openAnonymous()) throw BitVectorStorageError("Unable to create temporary bit vector file");
      store->fillFile(fill);
    } else {
      store->memory_.reset(new (std::nothrow) std::uint32_t[words ? words : 1]);
      if (!store->memory_) throw BitVectorStorageError("Out of memory for bit vector");
      store->capacity_ = words;
      store->spares_ = spares;
      if (filled) std::fill_n(store->memory_.get(), words, fill);
    }
    return store;
  }

  /// Lets go of a vector's store: an array in memory that no other vector
  /// holds goes back to its spares, when it has some; anything else is
  /// released.
  static void release(std::shared_ptr<BitVectorStore>& store) {
    if (store && store->spares_ && store.use_count() == 1) {
      // The spares must not hold themselves through a parked store; they
      // may go with the last store that held them, after this.
      std::shared_ptr<SpareArrays> spares = std::move(store->spares_);
      spares->give(std::move(store));
    }
    store.reset();
  }

  /// The spares this store's array goes back to (null when none).
  const std::shared_ptr<SpareArrays>& spares() const { return spares_; }

  /// A store in `file` as HexDigitBuffer leaves it: `words` words in arrival
  /// order, the first digit on top of word 0, and `shift` bits of zeros below
  /// the last digit. It is read turned round, and rewritten in the usual
  /// order only before its first change, which few long vectors ever see.
  static std::unique_ptr<BitVectorStore> fromArrivalOrder(ScratchFile&& file, std::uint32_t words, unsigned shift) {
    auto store = std::unique_ptr<BitVectorStore>(new BitVectorStore(words));
    store->file_ = std::move(file);
    store->arrivalOrder_ = true;
    store->arrivalShift_ = shift;
    return store;
  }

  std::shared_ptr<BitVectorStore> clone() const {
    auto copy = create(words_, 0, inFile() ? Placement::File : Placement::Memory, Contents::Unspecified, spares_);
    copyInto(*copy, words_);
    return copy;
  }

  bool inFile() const { return file_.isOpen(); }
  std::uint32_t words() const { return words_; }

  /// Becomes a store of `words` words when its array in memory has room for
  /// them, so that a vector taking scan after scan of varying lengths keeps
  /// one array instead of allocating one per scan. Words beyond the old count
  /// are unspecified. False for a file or a smaller array.
  bool reuse(std::uint32_t words) {
    if (inFile() || words > capacity_) return false;
    words_ = words;
    return true;
  }
  /// The words of a store in memory; null for one in a file.
  std::uint32_t* memory() const { return memory_.get(); }

  std::uint32_t get(std::uint32_t i) const {
    if (!inFile()) return memory_[i];
    std::uint32_t word;
    readFile(i, 1, &word);
    return word;
  }

  void set(std::uint32_t i, std::uint32_t value) { write(i, 1, &value); }

  void read(std::uint32_t first, std::uint32_t count, std::uint32_t* out) const {
    if (!inFile()) {
      std::memcpy(out, memory_.get() + first, static_cast<std::size_t>(count) * 4);
      return;
    }
    readFile(first, count, out);
  }

  void write(std::uint32_t first, std::uint32_t count, const std::uint32_t* in) {
    if (!inFile()) {
      std::memcpy(memory_.get() + first, in, static_cast<std::size_t>(count) * 4);
      return;
    }
    if (arrivalOrder_) rewriteInOrder(false);
    if (!file_.write(in, static_cast<std::uint64_t>(count) * 4, static_cast<long long>(first) * 4))
      throw BitVectorStorageError("Failed writing temporary bit vector file");
  }

  /// Sets words [first, last) to `value`.
  void fillRange(std::uint32_t first, std::uint32_t last, std::uint32_t value) {
    if (first >= last) return;
    if (!inFile()) {
      std::fill(memory_.get() + first, memory_.get() + last, value);
      return;
    }
    std::unique_ptr<std::uint32_t[]> chunk(new std::uint32_t[std::min(kChunkWords, last - first)]);
    std::fill_n(chunk.get(), std::min(kChunkWords, last - first), value);
    for (std::uint32_t i = first; i < last;) {
      const std::uint32_t n = std::min(kChunkWords, last - i);
      write(i, n, chunk.get());
      i += n;
    }
  }

  /// Copies this store's first `count` words into `target`.
  void copyInto(BitVectorStore& target, std::uint32_t count) const {
    if (!inFile() && !target.inFile()) {
      std::memcpy(target.memory_.get(), memory_.get(), static_cast<std::size_t>(count) * 4);
      return;
    }
    std::unique_ptr<std::uint32_t[]> chunk(new std::uint32_t[std::min(kChunkWords, std::max(count, 1u))]);
    for (std::uint32_t i = 0; i < count;) {
      const std::uint32_t n = std::min(kChunkWords, count - i);
      read(i, n, chunk.get());
      target.write(i, n, chunk.get());
      i += n;
    }
  }

  void invertAll() {
    if (!inFile()) {
      for (std::uint32_t i = 0; i < words_; ++i) memory_[i] = ~memory_[i];
      return;
    }
    if (arrivalOrder_) {
      // A long MASK is inverted as soon as it is read: one pass does both.
      rewriteInOrder(true);
      return;
    }
    std::unique_ptr<std::uint32_t[]> chunk(new std::uint32_t[std::min(kChunkWords, std::max(words_, 1u))]);
    for (std::uint32_t i = 0; i < words_;) {
      const std::uint32_t n = std::min(kChunkWords, words_ - i);
      read(i, n, chunk.get());
      for (std::uint32_t k = 0; k < n; ++k) chunk[k] = ~chunk[k];
      write(i, n, chunk.get());
      i += n;
    }
  }

  bool sameWords(const BitVectorStore& other) const {
    if (words_ != other.words_) return false;
    if (!inFile() && !other.inFile())
      return std::memcmp(memory_.get(), other.memory_.get(), static_cast<std::size_t>(words_) * 4) == 0;
    const std::uint32_t chunkWords = std::min(kChunkWords / 2, std::max(words_, 1u));
    std::unique_ptr<std::uint32_t[]> a(new std::uint32_t[chunkWords]);
    std::unique_ptr<std::uint32_t[]> b(new std::uint32_t[chunkWords]);
    for (std::uint32_t i = 0; i < words_;) {
      const std::uint32_t n = std::min(chunkWords, words_ - i);
      read(i, n, a.get());
      other.read(i, n, b.get());
      if (std::memcmp(a.get(), b.get(), static_cast<std::size_t>(n) * 4) != 0) return false;
      i += n;
    }
    return true;
  }

 private:
  explicit BitVectorStore(std::uint32_t words) : words_(words) {}

  void fillFile(std::uint32_t fill) {
    if (words_ == 0) return;
    if (!file_.resize(static_cast<std::uint64_t>(words_) * 4))
      throw BitVectorStorageError("Failed writing temporary bit vector file");
    // A fresh file reads as zeros already; only a fill of ones needs writing.
    if (fill != 0) fillRange(0, words_, fill);
  }

  /// Words [first, first + count) of a file-backed store.
  void readFile(std::uint32_t first, std::uint32_t count, std::uint32_t* out) const {
    if (count == 0) return;
    if (!arrivalOrder_) {
      if (!file_.read(out, static_cast<std::uint64_t>(count) * 4, static_cast<long long>(first) * 4))
        throw BitVectorStorageError("Failed reading temporary bit vector file");
      return;
    }
    // Word i is made of file words words_ - 1 - i (its high part) and
    // words_ - 2 - i (the bits the shift brings down); the file holds them in
    // the opposite order.
    const std::uint32_t lowest = words_ - first - count;
    if (!file_.read(out, static_cast<std::uint64_t>(count) * 4, static_cast<long long>(lowest) * 4))
      throw BitVectorStorageError("Failed reading temporary bit vector file");
    std::reverse(out, out + count);
    if (arrivalShift_ == 0) return;
    std::uint32_t below = 0;
    if (lowest > 0 && !file_.read(&below, 4, static_cast<long long>(lowest - 1) * 4))
      throw BitVectorStorageError("Failed reading temporary bit vector file");
    const unsigned up = 32 - arrivalShift_;
    for (std::uint32_t k = 0; k + 1 < count; ++k) out[k] = out[k] >> arrivalShift_ | out[k + 1] << up;
    out[count - 1] = out[count - 1] >> arrivalShift_ | below << up;
  }

  /// Rewrites a store in arrival order into a new file in the usual order,
  /// inverting every word with `invert`.
  void rewriteInOrder(bool invert) {
    ScratchFile ordered;
    if (!ordered.openAnonymous()) throw BitVectorStorageError("Unable to create temporary bit vector file");
    std::unique_ptr<std::uint32_t[]> chunk(new std::uint32_t[std::min(kChunkWords, std::max(words_, 1u))]);
    for (std::uint32_t i = 0; i < words_;) {
      const std::uint32_t n = std::min(kChunkWords, words_ - i);
      readFile(i, n, chunk.get());
      if (invert) {
        for (std::uint32_t k = 0; k < n; ++k) chunk[k] = ~chunk[k];
      }
      if (!ordered.write(chunk.get(), static_cast<std::uint64_t>(n) * 4, static_cast<long long>(i) * 4))
        throw BitVectorStorageError("Failed writing temporary bit vector file");
      i += n;
    }
    file_ = std::move(ordered);
    arrivalOrder_ = false;
  }

  std::uint32_t words_;
  std::uint32_t capacity_ = 0;  // words the array in memory holds
  bool arrivalOrder_ = false;   // a file as HexDigitBuffer wrote it (see fromArrivalOrder)
  unsigned arrivalShift_ = 0;
  std::unique_ptr<std::uint32_t[]> memory_;
  ScratchFile file_;
  std::shared_ptr<SpareArrays> spares_;  // where memory_ goes when the store is released
};

}  // namespace converter::bitvector
