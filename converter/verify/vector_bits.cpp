/*
 * Serves a BitVector's 32-bit words to qbx::readWordBits, copying them straight from memory when
 * the vector holds them there and otherwise through a cached window of file reads.
 */
#include "converter/verify/vector_bits.h"

#include <algorithm>
#include <cstring>

namespace converter::verify {

void VectorBits::read(std::uint64_t first, std::size_t count, std::uint64_t* words) const {
  const std::uint32_t* memory = vector_->wordsInMemory();
  qbx::readWordBits(first, count, vector_->wordCount(), words,
                    [this, memory](std::uint64_t word, std::size_t n, std::uint32_t* out) {
                      if (memory != nullptr) {
                        std::memcpy(out, memory + word, 4 * n);
                      } else {
                        fetch(word, n, out);
                      }
                    });
}

void VectorBits::fetch(std::uint64_t word, std::size_t n, std::uint32_t* out) const {
  const auto first = static_cast<std::uint32_t>(word);
  // Refills only when [first, first + n) is not wholly inside the window, with the sum taken in 64
  // bits. The new window starts at first, so a forward walk refills once per kWindowWords words.
  if (first < windowStart_ || first + n > std::uint64_t{windowStart_} + windowWords_) {
    window_.resize(kWindowWords);
    windowStart_ = first;
    windowWords_ = std::min(kWindowWords, vector_->wordCount() - first);
    vector_->readWords(windowStart_, windowWords_, window_.data());
  }
  std::memcpy(out, window_.data() + (first - windowStart_), 4 * n);
}

}  // namespace converter::verify
