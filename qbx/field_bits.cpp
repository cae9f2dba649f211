#include "qbx/field_bits.h"

#include <array>
#include <bit>
#include <cstring>

namespace qbx {

void FieldBits::toNative(std::uint32_t* words, std::size_t count) const {
  // Words read as bytes are already right when the file's order is this
  // machine's: only the other order turns each word round.
  const bool native = (order_ == ByteOrder::LittleEndian) == (std::endian::native == std::endian::little);
  if (native) return;
  for (std::size_t i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
}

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
  // Word by word: a copy of a few bytes, without a call.
  for (std::size_t i = 0; i < words; ++i) std::memcpy(&held_[i], bytes + 4 * i, 4);
  toNative(held_.data(), static_cast<std::size_t>(words));
  setMemoryWords(held_.data(), static_cast<std::uint32_t>(words));
}

void FieldBits::read(std::uint64_t first, std::size_t count, std::uint64_t* words) const {
  readWordBits(first, count, field_.words(), words,
               [this](std::uint64_t word, std::size_t n, std::uint32_t* out) {
                 source_.read(field_.offset + 4 * word, out, 4 * n);
                 toNative(out, n);
               });
}

}  // namespace qbx
