/*
 * Walks BitVectors in blocks of kBlockWords 32-bit words through readWords and writeWords, masking
 * each word with bitsBelow so that stored bits at or above a vector's length are never counted,
 * compared or changed. forEachBlock drives the read-only walks. setBits and stepAddress read,
 * modify and write back each block, and BitStream hands out one vector's bits in order for
 * stepAddress.
 */
#include "converter/xsvf/xsvf_bits.h"

#include <algorithm>
#include <array>
#include <bit>

namespace converter::xsvf {

using converter::bitvector::BitVector;

namespace {

// Words moved at a time: a few kilobytes on the stack, and a file-backed
// vector is still read in blocks rather than word by word.
constexpr std::uint32_t kBlockWords = 1024;
using Block = std::array<std::uint32_t, kBlockWords>;

// Words needed for `bits` bits, rounding up: 33 bits give 2 and 0 gives 0.
std::uint32_t wordsOf(std::uint32_t bits) { return bits / 32 + (bits % 32 != 0); }

// The bits of word `index` that lie below `length`.
std::uint32_t bitsBelow(std::uint32_t length, std::uint32_t index) {
  if (index < length / 32) return ~0u;
  // For length 40, word 0 gives all ones, word 1 gives (1 << 8) - 1 = 0xFF and words 2 on give 0.
  // A length that is a multiple of 32 gives 0 for word length / 32, so the shift never reaches 32.
  return index == length / 32 ? (1u << (length % 32)) - 1 : 0;
}

// Calls visit(first, words, count) for each block of the words that hold
// `vector`'s bits, until visit returns false.
template <typename Visit>
void forEachBlock(const BitVector& vector, Visit visit) {
  Block block;
  const std::uint32_t words = wordsOf(vector.length());
  for (std::uint32_t first = 0; first < words; first += kBlockWords) {
    const std::uint32_t count = std::min(kBlockWords, words - first);
    vector.readWords(first, count, block.data());
    if (!visit(first, block.data(), count)) return;
  }
}

// Reads a vector's bits one after the other, a block of words at a time.
class BitStream {
 public:
  explicit BitStream(const BitVector& vector) : vector_(vector) {}

  bool next() {
    const std::uint32_t word = index_ / 32;
    // Reads a new block starting at the needed word whenever the next bit's word lies outside the
    // block held; the first call always reads, since count_ starts at 0.
    if (word < base_ || word >= base_ + count_) {
      base_ = word;
      count_ = std::min(kBlockWords, vector_.wordCount() - word);
      vector_.readWords(base_, count_, block_.data());
    }
    const bool bit = ((block_[word - base_] >> (index_ % 32)) & 1u) != 0;
    ++index_;
    return bit;
  }

 private:
  const BitVector& vector_;
  Block block_;
  std::uint32_t base_ = 0;
  std::uint32_t count_ = 0;
  std::uint32_t index_ = 0;
};

}  // namespace

bool comparesAnyBit(const BitVector& ignoreMask) {
  bool any = false;
  forEachBlock(ignoreMask, [&](std::uint32_t first, const std::uint32_t* words, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count && !any; ++k) {
      // Bits above the length are masked off; the inner loop and the block walk both stop at the
      // first compared bit.
      any = (~words[k] & bitsBelow(ignoreMask.length(), first + k)) != 0;
    }
    return !any;
  });
  return any;
}

std::uint32_t countOnes(const BitVector& vector) {
  std::uint32_t ones = 0;
  forEachBlock(vector, [&](std::uint32_t first, const std::uint32_t* words, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
      ones += static_cast<std::uint32_t>(std::popcount(words[k] & bitsBelow(vector.length(), first + k)));
    }
    return true;
  });
  return ones;
}

void setBits(BitVector& vector, std::uint32_t first, std::uint32_t count, bool value) {
  if (count == 0) return;
  const std::uint32_t end = first + count;
  Block block;
  // Only the words holding [first, end) are touched: first 3 and count 60 give end 63 and words 0
  // to 1, with masks 0xFFFFFFF8 and 0x7FFFFFFF.
  for (std::uint32_t word = first / 32; word <= (end - 1) / 32; word += kBlockWords) {
    const std::uint32_t words = std::min(kBlockWords, (end - 1) / 32 + 1 - word);
    vector.readWords(word, words, block.data());
    for (std::uint32_t k = 0; k < words; ++k) {
      // The bits of this word inside [first, end).
      const std::uint32_t bits = bitsBelow(end, word + k) & ~bitsBelow(first, word + k);
      block[k] = value ? block[k] | bits : block[k] & ~bits;
    }
    vector.writeWords(word, words, block.data());
  }
}

void stepAddress(BitVector& tdi, const BitVector& address, const BitVector& dataMask, const BitVector& data) {
  Block value;
  Block add;
  Block mask;
  BitStream next(data);
  std::uint64_t carry = 0;
  const std::uint32_t words = wordsOf(tdi.length());
  for (std::uint32_t first = 0; first < words; first += kBlockWords) {
    const std::uint32_t count = std::min(kBlockWords, words - first);
    tdi.readWords(first, count, value.data());
    address.readWords(first, count, add.data());
    dataMask.readWords(first, count, mask.data());
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::uint32_t below = bitsBelow(tdi.length(), first + k);
      // The carry runs from each word into the next, across block boundaries too; masking with
      // below drops sum bits above the length, so the carry out of the top bit is lost.
      const std::uint64_t sum = std::uint64_t{value[k]} + add[k] + carry;
      carry = sum >> 32;
      std::uint32_t word = static_cast<std::uint32_t>(sum) & below;
      for (std::uint32_t places = mask[k] & below; places != 0; places &= places - 1) {
        // places & (~places + 1) isolates the lowest 1 bit and places &= places - 1 clears it, so
        // data bits land from the lowest mask place up.
        const std::uint32_t place = places & (~places + 1);
        word = next.next() ? word | place : word & ~place;
      }
      value[k] = word;
    }
    tdi.writeWords(first, count, value.data());
  }
}

}  // namespace converter::xsvf
