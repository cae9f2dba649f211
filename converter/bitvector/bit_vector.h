#pragma once

// BitVector: the one type that holds scan data (TDI, TDO, MASK, header and
// trailer patterns, TMS sequences, recorded vectors).
//
// Bit i lives in 32-bit word i / 32 at position i % 32, least significant bit
// first. Vectors of up to kInlineWords words keep them inside the object (most
// scans of real files are that short, and a heap block per vector would cost
// more than the scan itself); longer ones keep them in a heap array; a vector
// whose store needs more than kMaxMemoryBytes lives in an anonymous temporary
// file that vanishes when it is closed, so memory stays flat however long a
// scan chain is.
//
// Example:
//   BitVector tdi = BitVector::fromHexText("A5");   // 8 bits, bit 0 is 1
//   tdi.resize(12);                                 // bits 8..11 take the fill bit
//   bool b = tdi.bit(0);
//
// Storage that cannot be obtained or accessed (no memory, no temporary file, a
// failed read or write) throws BitVectorStorageError: reading such a vector as
// its fill bit would put wrong data into a test program and still report
// success.
//
// Errors in this layer: storage that fails throws BitVectorStorageError, a
// call that breaks its contract a std::logic_error kind; a result that may
// not exist (digits too many for a vector) is std::optional or a
// [[nodiscard]] bool. The temporary-file helpers (temp_file.h) report like
// the system calls they wrap, with a [[nodiscard]] bool or -1, to the stores
// that turn a failure into the exception.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace converter::bitvector {

class HexDigitBuffer;
class BitVectorStore;
class SpareArrays;

/// Thrown when a vector's memory or temporary file cannot be obtained or used.
class BitVectorStorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class BitVector {
 public:
  /// Stores of more than this many bytes of words live in a temporary file.
  static constexpr std::uint32_t kMaxMemoryBytes = 100000;
  /// Stores of up to this many words live inside the vector itself.
  static constexpr std::uint32_t kInlineWords = 4;
  /// Hex digits that fill the inline words.
  static constexpr std::uint32_t kInlineDigits = 8 * kInlineWords;

  /// An empty vector without a store (length 0, fill 0).
  BitVector() noexcept {}
  /// `length` bits, each equal to `fill`; the store gets ceil(length / 32) words.
  BitVector(std::uint32_t length, bool fill);
  ~BitVector() = default;

  /// Copy: same fill, length, word count and words; file-backed if the
  /// source is file-backed, whatever its size (the file is then shared until
  /// either vector changes).
  BitVector(const BitVector& other)
      : length_(other.length_), inlineWords_(other.inlineWords_), fill_(other.fill_) {
    if (isInline()) {
      copyInlineFrom(other);
    } else if (other.store_) {
      copyStoreFrom(other);
    }
  }
  BitVector& operator=(const BitVector& other) {
    // Inline into inline (short scans): no store to release or share.
    if (other.isInline() && !store_) {
      inlineWords_ = other.inlineWords_;
      copyInlineFrom(other);
      length_ = other.length_;
      fill_ = other.fill_;
      return *this;
    }
    return assign(other);
  }
  /// Moves leave the source without a store, length 0.
  BitVector(BitVector&& other) noexcept
      : store_(std::move(other.store_)),
        length_(other.length_),
        inlineWords_(other.inlineWords_),
        fill_(other.fill_) {
    if (isInline()) copyInlineFrom(other);
    other.length_ = 0;
    other.inlineWords_ = kNoInline;
  }
  BitVector& operator=(BitVector&& other) noexcept {
    if (this == &other) return *this;
    store_ = std::move(other.store_);
    inlineWords_ = other.inlineWords_;
    if (isInline()) copyInlineFrom(other);
    length_ = other.length_;
    fill_ = other.fill_;
    other.length_ = 0;
    other.inlineWords_ = kNoInline;
    return *this;
  }

  /// Releases the store; length becomes 0; the fill bit stays.
  void clear() {
    if (store_) releaseStore();
    inlineWords_ = kNoInline;
    length_ = 0;
  }

  std::uint32_t length() const { return length_; }
  bool fill() const { return fill_; }
  bool empty() const { return length_ == 0; }
  /// True when the vector has a store (even one of 0 words).
  bool hasStore() const { return store_ != nullptr || inlineWords_ != kNoInline; }
  /// True when the store lives in a temporary file.
  bool isFileBacked() const { return store_ && storeInFile(); }

  /// The bit at `index`; at or beyond the length, or without a store, the fill bit.
  bool bit(std::uint32_t index) const {
    if (index < length_ && index < 32 * kInlineWords && isInline()) return (inline_[index / 32] >> (index % 32)) & 1u;
    return bitSlow(index);
  }
  /// True when a bit from `from` up to the length equals `value`.
  bool anyBitFrom(std::uint32_t from, bool value) const {
    if (from >= length_) return false;
    // Short scans: the bits from `from` on mostly lie in the last word.
    const std::uint32_t word = from / 32;
    if (isInline() && word == (length_ - 1) / 32 && word < inlineWords_ && word < kInlineWords) {
      const std::uint32_t bits = (value ? inline_[word] : ~inline_[word]) & (~0u << (from % 32));
      return (length_ % 32 == 0 ? bits : bits & ~(~0u << (length_ % 32))) != 0;
    }
    return anyBitFromSlow(from, value);
  }
  /// Sets the bit; a write at or beyond the length has no effect.
  void setBit(std::uint32_t index, bool value);

  /// Shrinking sets the dropped bits to the fill bit and keeps the word count;
  /// growing reallocates only when the store is too small, new bits read as fill.
  void resize(std::uint32_t newLength) {
    if (newLength == length_) return;
    // Short scans: both lengths end in the same stored inline word. Its bits
    // beyond the length hold the fill bit already, so growing only moves the
    // length, and shrinking sets the dropped bits to the fill bit.
    const std::uint32_t last = (length_ - 1) / 32;
    if (isInline() && newLength != 0 && length_ != 0 && (newLength - 1) / 32 == last && last < inlineWords_ &&
        last < kInlineWords) {
      if (newLength < length_) {
        const std::uint32_t keep = (1u << (newLength % 32)) - 1;
        inline_[last] = (inline_[last] & keep) | ((fill_ ? ~0u : 0u) & ~keep);
      }
      length_ = newLength;
      return;
    }
    if (newLength < length_ && isInline()) {
      // Cut across words: the dropped bits still lie in the inline words.
      shrinkInline(newLength);
      return;
    }
    resizeTo(newLength);
  }
  /// Complements every stored word and the fill bit.
  void invert() {
    if (isInline()) {
      // All inline words, used or not: a fixed-size loop the compiler turns
      // into a few moves.
      for (std::uint32_t& word : inline_) word = ~word;
      fill_ = !fill_;
      return;
    }
    invertStore();
  }

  /// Equality over stored words (see the class comment in bit_vector.cpp):
  /// different lengths differ; no store equals no store; word counts must match.
  bool operator==(const BitVector& other) const {
    if (length_ != other.length_) return false;
    if (isInline() && other.isInline()) {
      // Short scans: a few words, compared in place.
      if (inlineWords_ != other.inlineWords_) return false;
      for (std::uint32_t i = 0; i < inlineWords_ && i < kInlineWords; ++i) {
        if (inline_[i] != other.inline_[i]) return false;
      }
      return true;
    }
    return sameStore(other);
  }
  bool operator!=(const BitVector& other) const { return !(*this == other); }
  /// True when both vectors read the very same store (a copy not changed since).
  bool sharesStoreWith(const BitVector& other) const { return store_ != nullptr && store_ == other.store_; }

  /// Number of stored 32-bit words (0 without a store).
  std::uint32_t wordCount() const { return isInline() ? inlineWords_ : storeWordCount(); }
  /// Stored word i, for i below wordCount().
  std::uint32_t word(std::uint32_t i) const {
    return isInline() && i < kInlineWords ? inline_[i] : storeWord(i);
  }
  /// Replaces stored word i, for i below wordCount().
  void setWord(std::uint32_t i, std::uint32_t value) {
    if (isInline()) {
      inline_[i] = value;
      return;
    }
    setStoreWord(i, value);
  }
  /// Bulk word access: words [first, first + count), all below wordCount().
  void readWords(std::uint32_t first, std::uint32_t count, std::uint32_t* out) const {
    if (isInline()) {
      for (std::uint32_t i = 0; i < count && first + i < kInlineWords; ++i) out[i] = inline_[first + i];
    } else if (count) {
      readStoreWords(first, count, out);
    }
  }
  void writeWords(std::uint32_t first, std::uint32_t count, const std::uint32_t* in);
  /// The stored words of a vector of at most kInlineWords words, in the
  /// machine's order, to `out`, which has room for kInlineWords words (and
  /// need not be aligned): one fixed-size copy for the short scans records
  /// are made of. Words of `out` beyond wordCount() are unspecified.
  void copyShortWords(void* out) const {
    if (isInline()) {
      std::memcpy(out, inline_, sizeof inline_);
    } else {
      copyStoreShortWords(out);
    }
  }
  /// What reshape(length, fill, words) and writeWords(0, words, in) make, for
  /// at most kInlineWords words; `in` must hold kInlineWords readable words.
  void assignShortWords(std::uint32_t length, bool fill, std::uint32_t words, const std::uint32_t* in) {
    if (!store_) {
      inlineWords_ = words ? words : kNoInline;
      length_ = length;
      fill_ = fill;
      std::memcpy(inline_, in, sizeof inline_);
      return;
    }
    reshape(length, fill, words);
    writeWords(0, words, in);
  }
  /// The stored words when they are in memory (inline or on the heap), else
  /// null, for moving many words at once. Stores in memory are never shared,
  /// so writing through the pointer changes this vector only.
  const std::uint32_t* wordsInMemory() const;
  std::uint32_t* wordsInMemory();

  /// Gives the vector a store of exactly `words` words (none when 0), with the
  /// given length and fill bit; the words' contents are unspecified until
  /// written. Used when a vector is read back from a serialised form.
  void reshape(std::uint32_t length, bool fill, std::uint32_t words) {
    // Short vectors without a store to drop (read-back records, decoded
    // scans): nothing to allocate or release.
    if (!store_ && words <= kInlineWords) {
      inlineWords_ = words ? words : kNoInline;
      length_ = length;
      fill_ = fill;
      return;
    }
    reshapeStore(length, fill, words);
  }
  /// The same, a new array coming from `spares` (for a reader of many vectors).
  void reshape(std::uint32_t length, bool fill, std::uint32_t words, const std::shared_ptr<SpareArrays>& spares) {
    if (!store_ && words <= kInlineWords) {
      reshape(length, fill, words);
      return;
    }
    reshapeStore(length, fill, words, spares);
  }

  /// Makes this vector what fromShortHex(digits, count) returns, in place.
  /// Throws std::length_error for more than kInlineDigits digits.
  void assignShortHex(const char* digits, std::size_t count);
  /// Makes this vector the one of `count` hex digits (at most kInlineDigits)
  /// whose last sixteen have the value `low` and whose others the value
  /// `high`: for readers that decode the digits themselves.
  void assignShortHex(std::size_t count, std::uint64_t low, std::uint64_t high) {
    static_assert(kInlineWords == 4, "two 64-bit halves fill the inline words");
    if (count > kInlineDigits) throw std::length_error("too many hex digits for a short vector");
    if (store_) releaseStore();
    // No digits: the empty inline store BitVector(0, false) has.
    length_ = static_cast<std::uint32_t>(count * 4);
    inlineWords_ = (length_ + 31) / 32;
    fill_ = false;
    // Words past inlineWords_ are never read: all four are written at once.
    inline_[0] = static_cast<std::uint32_t>(low);
    inline_[1] = static_cast<std::uint32_t>(low >> 32);
    inline_[2] = static_cast<std::uint32_t>(high);
    inline_[3] = static_cast<std::uint32_t>(high >> 32);
  }

  /// Builds a vector from SVF hex digits: 4 bits per digit, the first digit
  /// supplies the highest bits and the last digit's weight-1 bit is bit 0.
  /// Returns no vector when there are 2^30 digits or more, too many for a
  /// 32-bit length; throws BitVectorStorageError when the buffer's words
  /// cannot be stored.
  static std::optional<BitVector> fromHexDigits(HexDigitBuffer& digits);
  /// Makes this vector what fromHexDigits returns, in place, keeping its
  /// array in memory when it has room; false (the vector then unspecified)
  /// when there are too many digits.
  [[nodiscard]] bool assignHexDigits(HexDigitBuffer& digits);
  /// The same, from `count` hex digits ('0'-'9', 'A'-'F', 'a'-'f' only),
  /// count at most kInlineDigits (more throw std::length_error): the
  /// scanner's way for the short vectors it finds whole in its input buffer.
  static BitVector fromShortHex(const char* digits, std::size_t count);
  /// The same, from text (tests and small patterns).
  static BitVector fromHexText(std::string_view digits);

  /// The vector as SVF writes it: ceil(length / 4) upper-case digits, the last
  /// digit holding bit 0. Meant for tests and diagnostics.
  std::string toHexText() const;

 private:
  // inlineWords_ when the words live in inline_ rather than in store_.
  static constexpr std::uint32_t kNoInline = 0xFFFFFFFFu;

  bool isInline() const { return inlineWords_ != kNoInline; }
  /// Drops the store; an array in memory is kept for the next vector that needs one.
  void releaseStore();
  bool bitSlow(std::uint32_t index) const;
  bool anyBitFromSlow(std::uint32_t from, bool value) const;
  BitVector& assign(const BitVector& other);
  void copyStoreFrom(const BitVector& other);
  // All of them, used or not: a fixed-size copy costs a few moves, a loop
  // over the used ones several times that.
  void copyInlineFrom(const BitVector& other) { std::memcpy(inline_, other.inline_, sizeof inline_); }
  bool sameStore(const BitVector& other) const;
  std::uint32_t storeWord(std::uint32_t i) const;
  std::uint32_t storeWordCount() const;
  void resizeTo(std::uint32_t newLength);
  void shrinkInline(std::uint32_t newLength) {
    const std::uint32_t fill = fill_ ? 0xFFFFFFFFu : 0u;
    const std::uint32_t first = newLength / 32;
    const std::uint32_t used = length_ / 32 + (length_ % 32 != 0);
    const std::uint32_t last = used < inlineWords_ ? used : inlineWords_;
    for (std::uint32_t i = first; i < last && i < kInlineWords; ++i) {
      // The first word keeps its bits below the new length.
      const std::uint32_t keep = i == first ? (1u << (newLength % 32)) - 1 : 0u;
      inline_[i] = (inline_[i] & keep) | (fill & ~keep);
    }
    length_ = newLength;
  }
  void invertStore();
  bool storeInFile() const;
  void setStoreWord(std::uint32_t i, std::uint32_t value);
  void reshapeStore(std::uint32_t length, bool fill, std::uint32_t words);
  void reshapeStore(std::uint32_t length, bool fill, std::uint32_t words,
                    const std::shared_ptr<SpareArrays>& spares);
  void readStoreWords(std::uint32_t first, std::uint32_t count, std::uint32_t* out) const;
  void copyStoreShortWords(void* out) const;
  /// Gives the vector a store of `words` words, each set to `fillWord`.
  void makeStore(std::uint32_t words, std::uint32_t fillWord);

  /// Gives the vector a store of its own before its words change.
  void detach();

  // A file-backed store is shared between copies until one of them changes
  // (a copy of a long scan is then free); nothing in it changes on a read, so
  // distinct vectors may read it on different threads. Stores in memory are
  // never shared.
  std::shared_ptr<BitVectorStore> store_;
  std::uint32_t length_ = 0;
  std::uint32_t inlineWords_ = kNoInline;
  std::uint32_t inline_[kInlineWords];
  bool fill_ = false;
};

}  // namespace converter::bitvector
