#include "converter/bitvector/bit_vector.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "converter/bitvector/bit_vector_store.h"
#include "converter/bitvector/hex_decode.h"
#include "converter/bitvector/hex_digit_buffer.h"
#include "converter/bitvector/temp_file.h"

namespace converter::bitvector {

using hex::kHexValue;

namespace {

constexpr std::uint32_t kAllOnes = 0xFFFFFFFFu;

std::uint32_t fillWord(bool fill) { return fill ? kAllOnes : 0u; }

std::uint32_t wordsFor(std::uint32_t bits) { return bits / 32 + (bits % 32 != 0); }

// `words` words from `in` to `out`, each moved down by `shift` bits (below
// 32) with the low bits of the next word coming in on top; zeros come in
// above the last.
void copyShiftedDown(std::uint32_t* __restrict out, const std::uint32_t* __restrict in, std::uint32_t words,
                     unsigned shift) {
  if (shift == 0) {
    std::memcpy(out, in, static_cast<std::size_t>(words) * 4);
    return;
  }
  const unsigned up = 32 - shift;
  std::uint32_t i = 0;
#if defined(QBX_HEX_SSE2)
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

}  // namespace

BitVector::BitVector(std::uint32_t length, bool fill) : length_(length), fill_(fill) {
  makeStore(wordsFor(length), fillWord(fill));
}

void BitVector::makeStore(std::uint32_t words, std::uint32_t fill) {
  if (words <= kInlineWords) {
    store_.reset();
    inlineWords_ = words;
    std::fill_n(inline_, words, fill);
  } else {
    store_ = BitVectorStore::create(words, fill, BitVectorStore::placementFor(words), BitVectorStore::Contents::Fill);
    inlineWords_ = kNoInline;
  }
}

const std::uint32_t* BitVector::wordsInMemory() const {
  if (isInline()) return inline_;
  return store_ ? store_->memory() : nullptr;
}

std::uint32_t* BitVector::wordsInMemory() {
  if (isInline()) return inline_;
  return store_ ? store_->memory() : nullptr;
}

namespace {

// The store a copy gets: the same file, or an array of its own. A shared
// file is only ever read: a vector that changes its words detaches first.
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

bool BitVector::storeInFile() const { return store_->inFile(); }

bool BitVector::bitSlow(std::uint32_t index) const {
  if (index >= length_ || !store_) return fill_;
  return (store_->get(index / 32) >> (index % 32)) & 1u;
}

bool BitVector::anyBitFromSlow(std::uint32_t from, bool value) const {
  const std::uint32_t words = wordsFor(length_);
  const std::uint32_t stored = std::min(wordCount(), words);
  // Bits equal to `value` read as 1.
  const std::uint32_t flip = value ? 0u : kAllOnes;
  for (std::uint32_t i = from / 32; i < words; ++i) {
    std::uint32_t bits = (i < stored ? word(i) : fillWord(fill_)) ^ flip;
    if (i == from / 32) bits &= kAllOnes << (from % 32);
    if (i == words - 1 && length_ % 32 != 0) bits &= kAllOnes >> (32 - length_ % 32);
    if (bits != 0) return true;
  }
  return false;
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
      shrinkInline(newLength);
      return;
    }
    if (store_) {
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
      auto grown = BitVectorStore::create(needed, fill, BitVectorStore::placementFor(needed),
                                          BitVectorStore::Contents::Fill, store_ ? store_->spares() : nullptr);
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

void BitVector::invertStore() {
  if (store_) {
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
  const std::uint32_t* a = wordsInMemory();
  const std::uint32_t* b = other.wordsInMemory();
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

void BitVector::copyStoreShortWords(void* out) const {
  std::uint32_t words[kInlineWords];
  readWords(0, std::min(wordCount(), kInlineWords), words);
  std::memcpy(out, words, std::min(wordCount(), kInlineWords) * sizeof(std::uint32_t));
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
  reshapeStore(length, fill, words, nullptr);
}

void BitVector::reshapeStore(std::uint32_t length, bool fill, std::uint32_t words,
                             const std::shared_ptr<SpareArrays>& spares) {
  if (words == 0) {
    BitVectorStore::release(store_);
    inlineWords_ = kNoInline;
  } else if (words <= kInlineWords) {
    BitVectorStore::release(store_);
    inlineWords_ = words;
  } else if (!store_ || store_.use_count() > 1 || (store_->words() != words && !store_->reuse(words))) {
    // The new array comes from the spares given, else from those of the store it replaces.
    const std::shared_ptr<SpareArrays> from = spares ? spares : (store_ ? store_->spares() : nullptr);
    BitVectorStore::release(store_);
    store_ = BitVectorStore::create(words, 0, BitVectorStore::placementFor(words),
                                    BitVectorStore::Contents::Unspecified, from);
    inlineWords_ = kNoInline;
  }
  length_ = length;
  fill_ = fill;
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
  const bool inFile = BitVectorStore::placementFor(words) == BitVectorStore::Placement::File;
  digits.finish(inFile);
  if (inFile) {
    BitVectorStore::release(store_);
    store_ = BitVectorStore::fromArrivalOrder(digits.takeFile(), words, shift);
    inlineWords_ = kNoInline;
    length_ = bits;
    fill_ = false;
    return true;
  }
  // A vector small enough for memory never made the buffer spill its words
  // to its file, so they are all still in its memory.
  static_assert(kMaxMemoryBytes / 4 < HexDigitBuffer::kMemoryWords, "a vector in memory fits the buffer's memory");
  if (store_ && store_->inFile()) store_.reset();
  // Every word is written below, so the store need not be cleared first.
  if (!store_ && words <= kInlineWords) {
    reshape(bits, false, words);
  } else {
    reshapeStore(bits, false, words, digits.spares());
  }
  copyShiftedDown(wordsInMemory(), digits.newestWords(), words, shift);
  return true;
}

BitVector BitVector::fromShortHex(const char* digits, std::size_t count) {
  BitVector v(0, false);
  v.assignShortHex(digits, count);
  return v;
}

void BitVector::assignShortHex(const char* digits, std::size_t count) {
  // More digits would write past the inline words.
  if (count > kInlineDigits) throw std::length_error("too many hex digits for a short vector");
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
  assignShortHex(count, low, high);
}

BitVector BitVector::fromHexText(std::string_view text) {
  // Other characters are skipped, but still count as positions, as when
  // digits are read back from the scanner's buffer.
  // The words are built here and stored in one go: a long text would cost a
  // file access per bit otherwise.
  const auto bits = static_cast<std::uint32_t>(text.size() * 4);
  std::vector<std::uint32_t> words(wordsFor(bits), 0);
  std::uint32_t p = bits;
  for (char c : text) {
    p -= 4;
    const std::uint8_t d = kHexValue[static_cast<unsigned char>(c)];
    if (d != 0xFF) words[p / 32] |= static_cast<std::uint32_t>(d) << (p % 32);
  }
  BitVector v(bits, false);
  v.writeWords(0, static_cast<std::uint32_t>(words.size()), words.data());
  return v;
}

std::string BitVector::toHexText() const {
  const std::uint32_t digits = length_ / 4 + (length_ % 4 != 0);
  std::string text(digits, '0');
  if (wordCount() < wordsFor(length_)) {
    // Fewer words than bits (a vector read back without its words): bit by
    // bit, the missing ones reading as the fill bit.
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
  // A digit never straddles two words; the words are read in blocks, since a
  // long vector's may be in a file.
  constexpr std::uint32_t kBlockWords = 4096;
  std::vector<std::uint32_t> block(std::min(kBlockWords, wordsFor(length_)));
  for (std::uint32_t first = 0; first < wordsFor(length_); first += kBlockWords) {
    const std::uint32_t count = std::min(kBlockWords, wordsFor(length_) - first);
    readWords(first, count, block.data());
    for (std::uint32_t d = first * 8; d < std::min(digits, (first + count) * 8); ++d) {
      unsigned value = (block[d / 8 - first] >> (4 * (d % 8))) & 0xF;
      // Bits beyond the length show as zeros.
      if (4 * d + 4 > length_) value &= (1u << (length_ - 4 * d)) - 1;
      text[digits - 1 - d] = "0123456789ABCDEF"[value];
    }
  }
  return text;
}

}  // namespace converter::bitvector
