#include "qbx/field_bits.h"

#include <algorithm>
#include <array>

namespace qbx {

void FieldBits::read(std::uint64_t first, std::size_t count, std::uint64_t* words) const {
  // The 32-bit words the bits lie in, and two more of zeros for extractBits.
  constexpr std::size_t kMaxWords = BitSource::kMaxReadBits / 32 + 1;
  std::array<std::uint8_t, 4 * kMaxWords> bytes;
  std::array<std::uint32_t, kMaxWords + 2> words32{};
  const std::uint64_t word = first / 32;
  const unsigned shift = static_cast<unsigned>(first % 32);
  const std::size_t needed = (shift + count + 31) / 32;
  const std::size_t present =
      static_cast<std::size_t>(std::min<std::uint64_t>(needed, field_.words() - word));
  source_.read(field_.offset + 4 * word, bytes.data(), 4 * present);
  for (std::size_t i = 0; i < present; ++i) words32[i] = decodeWord(bytes.data() + 4 * i, order_);
  extractBits(words32.data(), shift, count, words);
}

}  // namespace qbx
