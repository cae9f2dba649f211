#include "converter/bitvector/hex_digit_buffer.h"

#include <algorithm>
#include <utility>

#include "converter/bitvector/bit_vector.h"
#include "converter/bitvector/hex_decode.h"

namespace converter::bitvector {

HexDigitBuffer::HexDigitBuffer() : spares_(std::make_shared<SpareArrays>()) {}

HexDigitBuffer::~HexDigitBuffer() = default;

void HexDigitBuffer::start() {
  used_ = 0;
  written_ = 0;
  count_ = 0;
  partial_ = 0;
  partialDigits_ = 0;
}

void HexDigitBuffer::append(char digit) { append(&digit, 1); }

void HexDigitBuffer::append(const char* digits, std::size_t count) {
  if (!memory_) memory_ = std::make_unique_for_overwrite<std::uint32_t[]>(kMemoryWords);
  count_ += count;
  if (partialDigits_ == 0 && count >= 8) {
    // Whole words while the words so far are whole (the scanner's long runs
    // take appendRun's wider path). The words go down from the last one
    // stored; locals, since stores through a word pointer could change any
    // member.
    std::uint32_t* const bottom = memory_.get();
    std::uint32_t* next = bottom + (kMemoryWords - used_);  // the newest word
    while (count >= 8) {
      if (next == bottom) {
        used_ = kMemoryWords;
        spill();
        next = bottom + kMemoryWords;
      }
      *--next = hex::packEightDigits(digits);
      digits += 8;
      count -= 8;
    }
    used_ = static_cast<std::uint32_t>(bottom + kMemoryWords - next);
  }
  if (count) appendSlow(digits, count);
}

const char* HexDigitBuffer::appendRun(const char* p, const char* end, std::uint64_t limit) {
  if (static_cast<std::uint64_t>(end - p) > limit) end = p + limit;
#if defined(QBX_HEX_SSE2)
  if (partialDigits_ == 0 && end - p >= 16) {
    const char* const start = p;
    if (!memory_) memory_ = std::make_unique_for_overwrite<std::uint32_t[]>(kMemoryWords);
    std::uint32_t* const bottom = memory_.get();
    std::uint32_t* next = bottom + (kMemoryWords - used_);  // the newest word
    while (end - p >= 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (hex::hexDigitMask(c) != 0xFFFFu) break;
      if (next - bottom < 2) {
        used_ = static_cast<std::uint32_t>(bottom + kMemoryWords - next);
        spill();
        next = bottom + kMemoryWords;
      }
      std::uint32_t high, low;
      hex::packSixteenDigits(c, high, low);
      next[-1] = high;
      next[-2] = low;
      next -= 2;
      p += 16;
    }
    used_ = static_cast<std::uint32_t>(bottom + kMemoryWords - next);
    count_ += static_cast<std::uint64_t>(p - start);
  }
#endif
  // The rest of the run: fewer than 16 digits, or digits after a partial word.
  const char* stop = hex::runEnd(p, end);
  append(p, static_cast<std::size_t>(stop - p));
  return stop;
}

void HexDigitBuffer::appendSlow(const char* digits, std::size_t count) {
  // After a partial word, each word of eight digits straddles two stored
  // words: its top part completes the partial one, the rest starts the next.
  while (count >= 8 && partialDigits_ != 0) {
    const std::uint32_t word = hex::packEightDigits(digits);
    const unsigned shift = 4 * partialDigits_;
    emit(partial_ | word >> shift);
    partial_ = word << (32 - shift);
    digits += 8;
    count -= 8;
  }
  for (; count > 0; --count, ++digits) {
    partial_ |= static_cast<std::uint32_t>(hex::kHexValue[static_cast<unsigned char>(*digits)] & 0xF)
                << (28 - 4 * partialDigits_);
    if (++partialDigits_ == 8) {
      emit(partial_);
      partial_ = 0;
      partialDigits_ = 0;
    }
  }
}

void HexDigitBuffer::spill() {
  if (!file_.isOpen() && !file_.openAnonymous()) {
    throw BitVectorStorageError("Unable to create temporary hex digit file");
  }
  // The file holds the words in arrival order.
  std::uint32_t* const first = memory_.get() + (kMemoryWords - used_);
  std::reverse(first, memory_.get() + kMemoryWords);
  if (!file_.write(first, std::uint64_t{used_} * 4, static_cast<long long>(written_ * 4)))
    throw BitVectorStorageError("Failed writing temporary hex digit file");
  written_ += used_;
  used_ = 0;
}

void HexDigitBuffer::finish(bool toFile) {
  if (!memory_) memory_ = std::make_unique_for_overwrite<std::uint32_t[]>(kMemoryWords);
  if (partialDigits_ != 0) {
    emit(partial_);
    partial_ = 0;
    partialDigits_ = 0;
  }
  if ((toFile || written_ > 0) && used_ > 0) spill();
}

ScratchFile HexDigitBuffer::takeFile() {
  return std::move(file_);
}

}  // namespace converter::bitvector
