#include "converter/verify/vector_bits.h"

namespace converter::verify {

void VectorBits::read(std::uint64_t first, std::size_t count, std::uint64_t* words) const {
  qbx::readWordBits(first, count, vector_->wordCount(), words,
                    [this](std::uint64_t word, std::size_t n, std::uint32_t* out) {
                      vector_->readWords(static_cast<std::uint32_t>(word),
                                         static_cast<std::uint32_t>(n), out);
                    });
}

}  // namespace converter::verify
