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
#include "converter/bitvector/temp_file.h"

namespace converter::bitvector {

// The words of one vector: an array in memory, or an anonymous temporary file
// read and written through a one-page cache so that bit-serial walks touch the
// file once per page, not once per bit.
class BitVectorStore {
 public:
  static constexpr std::uint32_t kPageWords = 1024;
  /// Words moved per system call when a file-backed store is copied, filled
  /// or compared; bounds the memory any single operation needs. 64 KiB:
  /// larger blocks, allocated per operation, would be mapped and unmapped by
  /// malloc each time at a page fault per 4 KiB.
  static constexpr std::uint32_t kChunkWords = 16384;

  /// A store of `words` words, each `fill`; with `filled` false the words of
  /// a store in memory are left as they come (the caller writes them all).
  /// A store in memory comes from the thread's spares when one has room.
  static std::shared_ptr<BitVectorStore> create(std::uint32_t words, std::uint32_t fill, bool inFile,
                                                bool filled) {
    if (!inFile) {
      if (std::shared_ptr<BitVectorStore> spare = takeSpare(words)) {
        if (filled) std::fill_n(spare->memory_.get(), words, fill);
        return spare;
      }
    }
    auto store = std::shared_ptr<BitVectorStore>(new BitVectorStore(words));
    if (inFile) {
      if (!store->file_.openAnonymous()) throw BitVectorStorageError("Unable to create temporary bit vector file");
      store->fillFile(fill);
    } else {
      store->memory_.reset(new (std::nothrow) std::uint32_t[words ? words : 1]);
      if (!store->memory_) throw BitVectorStorageError("Out of memory for bit vector");
      store->capacity_ = words;
      if (filled) std::fill_n(store->memory_.get(), words, fill);
    }
    return store;
  }

  static std::shared_ptr<BitVectorStore> create(std::uint32_t words, std::uint32_t fill, bool filled = true) {
    return create(words, fill, static_cast<std::uint64_t>(words) * 4 > BitVector::kMaxMemoryBytes, filled);
  }

  /// Lets go of a vector's store: an array in memory that no other vector
  /// holds joins the thread's spares (the oldest spare goes when they are
  /// full), anything else is released.
  static void release(std::shared_ptr<BitVectorStore>& store) {
    if (store && !store->inFile() && store.use_count() == 1) {
      std::vector<std::shared_ptr<BitVectorStore>>& spares = spareStores();
      if (spares.size() == kSpareStores) spares.erase(spares.begin());
      spares.push_back(std::move(store));
    }
    store.reset();
  }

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
    auto copy = create(words_, 0, inFile(), false);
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
    loadPage(i / kPageWords);
    return page_[i % kPageWords];
  }

  void set(std::uint32_t i, std::uint32_t value) {
    if (!inFile()) {
      memory_[i] = value;
      return;
    }
    if (arrivalOrder_) rewriteInOrder(false);
    loadPage(i / kPageWords);
    page_[i % kPageWords] = value;
    pageDirty_ = true;
  }

  void read(std::uint32_t first, std::uint32_t count, std::uint32_t* out) const {
    if (!inFile()) {
      std::memcpy(out, memory_.get() + first, static_cast<std::size_t>(count) * 4);
      return;
    }
    flush();
    readFile(first, count, out);
  }

  void write(std::uint32_t first, std::uint32_t count, const std::uint32_t* in) {
    if (!inFile()) {
      std::memcpy(memory_.get() + first, in, static_cast<std::size_t>(count) * 4);
      return;
    }
    if (arrivalOrder_) rewriteInOrder(false);
    flush();
    pageValid_ = false;  // the page may hold stale copies of these words
    if (!file_.write(in, static_cast<std::uint64_t>(count) * 4, static_cast<long long>(first) * 4))
      throw BitVectorStorageError("Failed writing temporary bit vector file");
  }

  void flush() const {
    if (!pageDirty_) return;
    const std::uint32_t first = pageIndex_ * kPageWords;
    const std::uint32_t count = std::min(kPageWords, words_ - first);
    if (!file_.write(page_.get(), static_cast<std::uint64_t>(count) * 4, static_cast<long long>(first) * 4))
      throw BitVectorStorageError("Failed writing temporary bit vector file");
    pageDirty_ = false;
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

  // Arrays of vectors that went short, were reassigned or changed length,
  // kept for the next vectors that need one: a file of scans of varying
  // lengths would otherwise allocate and free three blocks for most copies,
  // decodes and read-backs of a vector. At most kSpareStores of at most
  // kMaxMemoryBytes each; per thread, since a thread's vectors are its own.
  static constexpr std::size_t kSpareStores = 8;
  static std::vector<std::shared_ptr<BitVectorStore>>& spareStores() {
    thread_local std::vector<std::shared_ptr<BitVectorStore>> spares;
    return spares;
  }

  /// A spare with room for `words` words, resized to them; else null.
  static std::shared_ptr<BitVectorStore> takeSpare(std::uint32_t words) {
    std::vector<std::shared_ptr<BitVectorStore>>& spares = spareStores();
    for (auto it = spares.end(); it != spares.begin();) {
      --it;
      if ((*it)->reuse(words)) {
        std::shared_ptr<BitVectorStore> spare = std::move(*it);
        spares.erase(it);
        return spare;
      }
    }
    return nullptr;
  }

  void fillFile(std::uint32_t fill) {
    if (words_ == 0) return;
    if (!file_.resize(static_cast<std::uint64_t>(words_) * 4))
      throw BitVectorStorageError("Failed writing temporary bit vector file");
    // A fresh file reads as zeros already; only a fill of ones needs writing.
    if (fill != 0) fillRange(0, words_, fill);
  }

  void loadPage(std::uint32_t page) const {
    if (pageValid_ && pageIndex_ == page) return;
    flush();
    if (!page_) page_.reset(new std::uint32_t[kPageWords]);
    const std::uint32_t first = page * kPageWords;
    const std::uint32_t count = std::min(kPageWords, words_ - first);
    pageValid_ = false;
    readFile(first, count, page_.get());
    pageIndex_ = page;
    pageValid_ = true;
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
    pageValid_ = false;
  }

  std::uint32_t words_;
  std::uint32_t capacity_ = 0;  // words the array in memory holds
  bool arrivalOrder_ = false;   // a file as HexDigitBuffer wrote it (see fromArrivalOrder)
  unsigned arrivalShift_ = 0;
  std::unique_ptr<std::uint32_t[]> memory_;
  // Written from const member functions too: the page cache writes back when it moves.
  mutable ScratchFile file_;
  mutable std::unique_ptr<std::uint32_t[]> page_;
  mutable std::uint32_t pageIndex_ = 0;
  mutable bool pageValid_ = false;
  mutable bool pageDirty_ = false;
};

}  // namespace converter::bitvector
