#include "qbx/field_bits.h"

#include <array>

namespace qbx {

void FieldBits::setField(const DataField& field) {
  field_ = field;
  const std::uint64_t words = field.words();
  if (words > kHeldWords) {
    setMemoryWords(nullptr, 0);
    return;
  }
  std::array<std::uint8_t, 4 * kHeldWords> bytes;
  if (words > 0) source_.read(field.offset, bytes.data(), static_cast<std::size_t>(4 * words));
  setField(field, bytes.data());
}

void FieldBits::setField(const DataField& field, const std::uint8_t* bytes) {
  field_ = field;
  const std::uint64_t words = field.words();
  for (std::size_t i = 0; i < words; ++i) held_[i] = decodeWord(bytes + 4 * i, order_);
  setMemoryWords(held_.data(), static_cast<std::uint32_t>(words));
}

void FieldBits::read(std::uint64_t first, std::size_t count, std::uint64_t* words) const {
  readWordBits(first, count, field_.words(), words,
               [this](std::uint64_t word, std::size_t n, std::uint32_t* out) {
                 std::array<std::uint8_t, 4 * (BitSource::kMaxReadBits / 32 + 1)> bytes;
                 source_.read(field_.offset + 4 * word, bytes.data(), 4 * n);
                 for (std::size_t i = 0; i < n; ++i) out[i] = decodeWord(bytes.data() + 4 * i, order_);
               });
}

}  // namespace qbx
