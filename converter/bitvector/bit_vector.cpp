#include "converter/bitvector/bit_vector.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "converter/bitvector/hex_decode.h"
#include "converter/bitvector/hex_digit_buffer.h"
#include "converter/bitvector/temp_file.h"

namespace converter::bitvector {

using hex::kHexValue;

namespace {

constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;
// Words moved per system call when a file-backed store is copied, filled or
// compared; bounds the memory any single operation needs.
// 64 KiB: larger blocks, allocated per operation, would be mapped and
// unmapped by malloc each time at a page fault per 4 KiB.
constexpr std::uint32_t kChunkWords = 16384;

std::uint32_t fillWord(bool fill) { return fill ? kAllOnes : 0u; }

std::uint32_t wordsFor(std::uint32_t bits) { return bits / 32 + (bits % 32 != 0); }

}  // namespace

// The words of one vector: an array in memory, or an anonymous temporary file
// read and written through a one-page cache so that bit-serial walks touch the
// file once per page, not once per bit.
class BitVectorStore {
 public:
  static constexpr std::uint32_t kPageWords = 1024;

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

  static std::shared_ptr<BitVectorStore> create(std::uint32_t words, std::uint32_t fill, bool filled = true) {
    return create(words, fill, static_cast<std::uint64_t>(words) * 4 > BitVector::kMaxMemoryBytes, filled);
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

BitVector::BitVector(std::uint32_t length, bool fill) : length_(length), fill_(fill) {
  makeStore(wordsFor(length), fillWord(fill));
}

void BitVector::makeStore(std::uint32_t words, std::uint32_t fill) {
  if (words <= kInlineWords) {
    store_.reset();
    inlineWords_ = words;
    std::fill_n(inline_, words, fill);
  } else {
    store_ = BitVectorStore::create(words, fill);
    inlineWords_ = kNoInline;
  }
}

const std::uint32_t* BitVector::memoryWords() const {
  if (isInline()) return inline_;
  return store_ ? store_->memory() : nullptr;
}

std::uint32_t* BitVector::memoryWords() {
  if (isInline()) return inline_;
  return store_ ? store_->memory() : nullptr;
}

namespace {

// The store a copy gets: the same file, or an array of its own.
std::shared_ptr<BitVectorStore> copyOf(const std::shared_ptr<BitVectorStore>& store) {
  if (!store) return nullptr;
  if (store->inFile()) return store;
  return store->clone();
}

}  // namespace

void BitVector::releaseStore() { BitVectorStore::release(store_); }

void BitVector::detach() {
  if (store_ && store_.use_count() > 1) store_ = store_->clone();
}

void BitVector::copyStoreFrom(const BitVector& other) { store_ = copyOf(other.store_); }

BitVector& BitVector::assign(const BitVector& other) {
  if (this == &other) return *this;
  if (other.isInline()) {
    BitVectorStore::release(store_);
    std::copy_n(other.inline_, other.inlineWords_, inline_);
  } else if (!other.store_) {
    BitVectorStore::release(store_);
  } else if (store_ && !other.store_->inFile() && store_.use_count() == 1 && store_->reuse(other.store_->words())) {
    // Room in this vector's array: reuse it instead of allocating another.
    other.store_->copyInto(*store_, other.store_->words());
  } else {
    BitVectorStore::release(store_);
    store_ = copyOf(other.store_);
  }
  inlineWords_ = other.inlineWords_;
  length_ = other.length_;
  fill_ = other.fill_;
  return *this;
}

bool BitVector::isFileBacked() const { return store_ && store_->inFile(); }

bool BitVector::bitSlow(std::uint32_t index) const {
  if (index >= length_ || !store_) return fill_;
  return (store_->get(index / 32) >> (index % 32)) & 1u;
}

void BitVector::setBit(std::uint32_t index, bool value) {
  if (!hasStore() || index >= length_) return;
  const std::uint32_t w = word(index / 32);
  const std::uint32_t m = 1u << (index % 32);
  setWord(index / 32, value ? (w | m) : (w & ~m));
}

void BitVector::resizeTo(std::uint32_t newLength) {
  const std::uint32_t fill = fillWord(fill_);
  if (newLength < length_) {
    // The dropped bits take the fill bit, so the words beyond the new length
    // keep the invariant that equality and later growth rely on.
    if (isInline()) {
      const std::uint32_t first = newLength / 32;
      const std::uint32_t last = std::min(wordsFor(length_), inlineWords_);
      if (newLength % 32 != 0 && first < last) {
        const std::uint32_t keep = (1u << (newLength % 32)) - 1;
        inline_[first] = (inline_[first] & keep) | (fill & ~keep);
        std::fill(inline_ + first + 1, inline_ + last, fill);
      } else if (first < last) {
        std::fill(inline_ + first, inline_ + last, fill);
      }
    } else if (store_) {
      detach();
      const std::uint32_t first = newLength / 32;
      const std::uint32_t last = std::min(wordsFor(length_), store_->words());
      if (newLength % 32 != 0 && first < last) {
        const std::uint32_t keep = (1u << (newLength % 32)) - 1;
        store_->set(first, (store_->get(first) & keep) | (fill & ~keep));
        store_->fillRange(first + 1, last, fill);
      } else {
        store_->fillRange(first, last, fill);
      }
    }
    length_ = newLength;
    return;
  }
  const std::uint32_t needed = wordsFor(newLength);
  const std::uint32_t have = wordCount();
  if (!hasStore() || have < needed) {
    if (needed <= kInlineWords) {
      // Only an inline store (or none) can be this small.
      const std::uint32_t kept = isInline() ? inlineWords_ : 0;
      std::fill(inline_ + kept, inline_ + needed, fill);
      inlineWords_ = needed;
    } else if (store_ && store_.use_count() == 1 && store_->reuse(needed)) {
      store_->fillRange(have, needed, fill);
    } else {
      auto grown = BitVectorStore::create(needed, fill);
      if (isInline()) {
        grown->write(0, inlineWords_, inline_);
      } else if (store_) {
        store_->copyInto(*grown, store_->words());
      }
      BitVectorStore::release(store_);
      store_ = std::move(grown);
      inlineWords_ = kNoInline;
    }
  }
  length_ = newLength;
}

void BitVector::invert() {
  if (isInline()) {
    for (std::uint32_t i = 0; i < inlineWords_; ++i) inline_[i] = ~inline_[i];
  } else if (store_) {
    detach();
    store_->invertAll();
  }
  fill_ = !fill_;
}

// Equal lengths: the stores decide.
bool BitVector::sameStore(const BitVector& other) const {
  if (!hasStore() || !other.hasStore()) return !hasStore() && !other.hasStore();
  const std::uint32_t words = wordCount();
  if (words != other.wordCount()) return false;
  const std::uint32_t* a = memoryWords();
  const std::uint32_t* b = other.memoryWords();
  if (a && b) return std::memcmp(a, b, static_cast<std::size_t>(words) * 4) == 0;
  // Equal word counts beyond the inline size: both have a store.
  if (store_ == other.store_) return true;
  return store_->sameWords(*other.store_);
}

std::uint32_t BitVector::storeWordCount() const { return store_ ? store_->words() : 0; }

std::uint32_t BitVector::storeWord(std::uint32_t i) const { return store_->get(i); }

void BitVector::setStoreWord(std::uint32_t i, std::uint32_t value) {
  detach();
  store_->set(i, value);
}

void BitVector::readStoreWords(std::uint32_t first, std::uint32_t count, std::uint32_t* out) const {
  store_->read(first, count, out);
}

void BitVector::writeWords(std::uint32_t first, std::uint32_t count, const std::uint32_t* in) {
  if (count == 0) return;
  if (isInline()) {
    std::copy_n(in, count, inline_ + first);
  } else {
    detach();
    store_->write(first, count, in);
  }
}

void BitVector::reshapeStore(std::uint32_t length, bool fill, std::uint32_t words) {
  if (words == 0) {
    BitVectorStore::release(store_);
    inlineWords_ = kNoInline;
  } else if (words <= kInlineWords) {
    BitVectorStore::release(store_);
    inlineWords_ = words;
  } else if (!store_ || store_.use_count() > 1 || (store_->words() != words && !store_->reuse(words))) {
    BitVectorStore::release(store_);
    store_ = BitVectorStore::create(words, 0, false);
    inlineWords_ = kNoInline;
  }
  length_ = length;
  fill_ = fill;
}

void BitVector::flush() const {
  if (store_) store_->flush();
}

std::optional<BitVector> BitVector::fromHexDigits(HexDigitBuffer& digits) {
  BitVector v;
  if (!v.assignHexDigits(digits)) return std::nullopt;
  return v;
}

bool BitVector::assignHexDigits(HexDigitBuffer& digits) {
  const std::uint64_t n = digits.size();
  // Lengths are 32-bit: a vector of 2^30 or more digits cannot be held.
  if (n * 4 > 0xFFFFFFFFull) return false;
  if (n == 0) {
    // "()": a store of no words, as BitVector(0, false) has.
    assignShortHex("", 0);
    return true;
  }
  const auto bits = static_cast<std::uint32_t>(n * 4);
  const std::uint32_t words = wordsFor(bits);
  // The buffer's words hold the digits from the top of its first word down,
  // so the vector's words are theirs moved down past the zeros that follow
  // the last digit.
  const unsigned shift = 4 * static_cast<unsigned>((8 - n % 8) % 8);
  const bool inFile = static_cast<std::uint64_t>(words) * 4 > kMaxMemoryBytes;
  digits.finish(inFile);
  if (inFile) {
    BitVectorStore::release(store_);
    store_ = BitVectorStore::fromArrivalOrder(digits.takeFile(), words, shift);
    inlineWords_ = kNoInline;
    length_ = bits;
    fill_ = false;
    return true;
  }
  if (store_ && store_->inFile()) store_.reset();
  // Every word is written below, so the store need not be cleared first.
  reshape(bits, false, words);
  std::uint32_t* __restrict out = memoryWords();
  const std::uint32_t* __restrict in = digits.newestWords();
  if (shift == 0) {
    std::memcpy(out, in, static_cast<std::size_t>(words) * 4);
  } else {
    const unsigned up = 32 - shift;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i down_count = _mm_cvtsi32_si128(static_cast<int>(shift));
    const __m128i up_count = _mm_cvtsi32_si128(static_cast<int>(up));
    for (; i + 4 < words; i += 4) {
      const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                       _mm_or_si128(_mm_srl_epi32(low, down_count), _mm_sll_epi32(high, up_count)));
    }
#endif
    for (; i + 1 < words; ++i) out[i] = in[i] >> shift | in[i + 1] << up;
    out[words - 1] = in[words - 1] >> shift;
  }
  return true;
}

BitVector BitVector::fromShortHex(const char* digits, std::size_t count) {
  BitVector v(0, false);
  v.assignShortHex(digits, count);
  return v;
}

void BitVector::assignShortHex(const char* digits, std::size_t count) {
  static_assert(kInlineWords == 4, "two 64-bit halves fill the inline words");
  // The last 16 digits make the low 64 bits, any before them the high ones;
  // the first digit is the highest.
  const std::size_t high_digits = count > 16 ? count - 16 : 0;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  for (std::size_t i = 0; i < high_digits; ++i) {
    high = high << 4 | (kHexValue[static_cast<unsigned char>(digits[i])] & 0xF);
  }
  for (std::size_t i = high_digits; i < count; ++i) {
    low = low << 4 | (kHexValue[static_cast<unsigned char>(digits[i])] & 0xF);
  }
  const auto bits = static_cast<std::uint32_t>(count * 4);
  const std::uint32_t words = wordsFor(bits);
  if (store_) BitVectorStore::release(store_);
  // No digits: the empty inline store BitVector(0, false) has.
  inlineWords_ = words;
  length_ = bits;
  fill_ = false;
  const std::uint32_t parts[kInlineWords] = {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32),
                                             static_cast<std::uint32_t>(high),
                                             static_cast<std::uint32_t>(high >> 32)};
  for (std::uint32_t i = 0; i < words; ++i) inline_[i] = parts[i];
}

BitVector BitVector::fromHexText(std::string_view text) {
  // Other characters are skipped, but still count as positions, as when
  // digits are read back from the scanner's buffer.
  BitVector v(static_cast<std::uint32_t>(text.size() * 4), false);
  std::uint32_t p = static_cast<std::uint32_t>(text.size() * 4);
  for (char c : text) {
    const std::uint8_t d = kHexValue[static_cast<unsigned char>(c)];
    if (d == 0xFF) continue;
    for (int b = 3; b >= 0; --b) v.setBit(--p, (d >> b) & 1);
  }
  return v;
}

std::string BitVector::toHexText() const {
  const std::uint32_t digits = length_ / 4 + (length_ % 4 != 0);
  std::string text(digits, '0');
  for (std::uint32_t d = 0; d < digits; ++d) {
    unsigned value = 0;
    for (int b = 3; b >= 0; --b) {
      const std::uint32_t i = 4 * d + static_cast<std::uint32_t>(b);
      value = value << 1 | (i < length_ && bit(i));
    }
    text[digits - 1 - d] = "0123456789ABCDEF"[value];
  }
  return text;
}

}  // namespace converter::bitvector
