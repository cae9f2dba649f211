#include "qbx/field_bits.h"

#include <array>

namespace qbx {

void FieldBits::read(std::uint64_t first, std::size_t count, std::uint64_t* words) const {
  readWordBits(first, count, field_.words(), words,
               [this](std::uint64_t word, std::size_t n, std::uint32_t* out) {
                 std::array<std::uint8_t, 4 * (BitSource::kMaxReadBits / 32 + 1)> bytes;
                 source_.read(field_.offset + 4 * word, bytes.data(), 4 * n);
                 for (std::size_t i = 0; i < n; ++i) out[i] = decodeWord(bytes.data() + 4 * i, order_);
               });
}

}  // namespace qbx
