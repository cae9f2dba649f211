/*
 * writeField chooses which digits to write and writeDigits produces them, and the stream and
 * OutputBuffer overloads share both templates while text() wraps the stream form. writeDigits
 * reads the field's words from the source in chunks, highest chunk first, decodes each word in the
 * formatter's byte order, and emits digits from most to least significant. The output therefore
 * comes out in SVF order while memory use stays fixed whatever the field's length.
 */
#include "qbxdump/hex_formatter.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <string_view>

namespace qbxdump {
namespace {

// Words read per chunk; the byte buffer holds 4 bytes per word and the text buffer 8 digits per
// word.
constexpr std::size_t kChunkWords = 1024;
constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

void HexFormatter::write(std::ostream& out, const DataField& field, bool invert,
                         std::size_t limit) const {
  writeField(out, field, invert, limit);
}

void HexFormatter::write(OutputBuffer& out, const DataField& field, bool invert,
                         std::size_t limit) const {
  writeField(out, field, invert, limit);
}

template <typename Out>
void HexFormatter::writeField(Out& out, const DataField& field, bool invert,
                              std::size_t limit) const {
  // One digit per started group of four bits: 33 bits give 9 digits, 0 bits give none.
  const std::uint64_t digits = (std::uint64_t{field.bits} + 3) / 4;
  if (digits == 0) return;
  if (limit > 0 && digits > limit) {
    // For 24000 digits and limit 32, half is 16: digits 23999 to 23984, "...", then 15 to 0. half
    // is at least 1, so a limit of 1 still writes one digit at each end.
    const std::uint64_t half = std::max<std::uint64_t>(limit / 2, 1);
    writeDigits(out, field, invert, digits - 1, digits - half);
    out << std::string_view("...");
    writeDigits(out, field, invert, half - 1, 0);
    return;
  }
  writeDigits(out, field, invert, digits - 1, 0);
}

std::string HexFormatter::text(const DataField& field, bool invert, std::size_t limit) const {
  std::ostringstream out;
  write(out, field, invert, limit);
  return out.str();
}

template <typename Out>
void HexFormatter::writeDigits(Out& out, const DataField& field, bool invert,
                               std::uint64_t high, std::uint64_t low) const {
  // Digit d holds bits 4d to 4d + 3, which lie in word d / 8.
  const std::uint64_t top_digit = (std::uint64_t{field.bits} + 3) / 4 - 1;
  // For 33 bits, top_digit is 8 and top_bits is 1, so only bit 32 of that digit is kept.
  const unsigned top_bits = field.bits - 4 * static_cast<unsigned>(top_digit);  // 1 to 4
  const unsigned top_mask = (1u << top_bits) - 1;
  std::array<std::uint8_t, kChunkWords * 4> bytes;
  std::array<char, kChunkWords * 8> text;
  std::uint64_t word_high = high / 8;
  const std::uint64_t word_low = low / 8;
  while (true) {
    // For 3000 words the chunks cover words 1976 to 2999, then 952 to 1975, then 0 to 951.
    const std::uint64_t count = std::min<std::uint64_t>(kChunkWords, word_high - word_low + 1);
    const std::uint64_t first = word_high + 1 - count;
    source_.read(field.offset + 4 * first, bytes.data(), static_cast<std::size_t>(count * 4));
    std::size_t size = 0;
    // Words go highest first within the chunk, matching the digit order of the whole field.
    for (std::uint64_t w = word_high + 1; w-- > first;) {
      std::uint32_t value = decodeWord(bytes.data() + 4 * (w - first), order_);
      if (invert) value = ~value;
      // Clamps the word's eight digits to the requested range, so a shortened field writes only
      // part of its end words.
      const std::uint64_t d_high = std::min(high, 8 * w + 7);
      const std::uint64_t d_low = std::max(low, 8 * w);
      for (std::uint64_t d = d_high + 1; d-- > d_low;) {
        unsigned nibble = (value >> (4 * (d % 8))) & 0xF;
        if (d == top_digit) nibble &= top_mask;  // bits past the length are fill
        text[size++] = kDigits[nibble];
      }
    }
    out << std::string_view(text.data(), size);
    // The chunk that holds word_low was the last one; otherwise the next chunk ends just below
    // this one.
    if (first == word_low) break;
    word_high = first - 1;
  }
}

}  // namespace qbxdump
