#pragma once

// Hex digits to words, shared by the vector decoders: a table for single
// digits and whole-word packers for runs of valid digits.
//
// QBX_HEX_SSE2 marks the paths that take sixteen characters at a time. They
// are x86-64 only: SSE2 is part of that architecture, and
// _mm_cvtsi128_si64 does not exist on 32-bit x86. A build configured with
// QBX_SIMD off leaves them out, so that the scalar paths every other machine
// runs are compiled and tested here too.
#if defined(__x86_64__) && !defined(QBX_NO_SIMD)
#define QBX_HEX_SSE2 1
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>

namespace converter::bitvector::hex {

// Value of each byte as a hex digit, or 0xFF.
constexpr std::array<std::uint8_t, 256> makeHexTable() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = 0xFF;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kHexValue = makeHexTable();

// Eight hex digits, first digit most significant, to one word. The digits
// are known to be valid: letters have bit 6 set and a low nibble one below
// their value minus nine.
inline std::uint32_t packEightDigits(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  const std::uint64_t v = (x & 0x0F0F0F0F0F0F0F0Full) + 9 * ((x >> 6) & 0x0101010101010101ull);
  // Byte j holds digit j; fold pairs into bytes (digit 2k high), then reverse.
  const std::uint64_t pairs = ((v & 0x000F000F000F000Full) << 4) | ((v & 0x0F000F000F000F00ull) >> 8);
  const std::uint32_t packed = static_cast<std::uint32_t>((pairs & 0xFF) | ((pairs >> 8) & 0xFF00) |
                                                          ((pairs >> 16) & 0xFF0000) |
                                                          ((pairs >> 24) & 0xFF000000));
  return __builtin_bswap32(packed);
}

#if defined(QBX_HEX_SSE2)
// Sixteen hex digits (loaded in `c`), first digit most significant, to two
// words: the first eight digits' word in `high`, the next eight's in `low`.
// Same arithmetic as packEightDigits, sixteen bytes at a time (SSE2 is
// always there on x86-64).
inline void packSixteenDigits(__m128i c, std::uint32_t& high, std::uint32_t& low) {
  const __m128i nibble = _mm_and_si128(c, _mm_set1_epi8(0x0F));
  const __m128i letter = _mm_and_si128(_mm_srli_epi16(c, 6), _mm_set1_epi8(0x01));
  const __m128i value = _mm_add_epi8(nibble, _mm_add_epi8(letter, _mm_slli_epi16(letter, 3)));
  // 16-bit lane k holds digit 2k in its low byte and digit 2k + 1 in its high byte.
  const __m128i pairs =
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(value, 4), _mm_set1_epi16(0x00F0)), _mm_srli_epi16(value, 8));
  const auto bytes = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(pairs, pairs)));
  high = __builtin_bswap32(static_cast<std::uint32_t>(bytes));
  low = __builtin_bswap32(static_cast<std::uint32_t>(bytes >> 32));
}

// A bit per character of `c`, set for the hex digits.
inline unsigned hexDigitMask(__m128i c) {
  // Signed compares: bytes from 0x80 up are negative and fail both ranges.
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
  const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
  const __m128i letter =
      _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
}
#endif

#if defined(QBX_HEX_SSE2)
// The value of the first `count` characters of `c` (1 to 16 hex digits),
// first digit most significant; the characters after them are ignored.
inline std::uint64_t valueOfDigits(__m128i c, std::size_t count) {
  // Sixteen 0xFF then sixteen 0x00: from kKeep + 16 - count, the first
  // `count` bytes are kept and the rest taken as the digit 0.
  alignas(16) static constexpr unsigned char kKeep[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeep + 16 - count));
  const __m128i digits = _mm_or_si128(_mm_and_si128(keep, c), _mm_andnot_si128(keep, _mm_set1_epi8('0')));
  std::uint32_t high;
  std::uint32_t low;
  packSixteenDigits(digits, high, low);
  // The zeros that stand in for the characters after the digits are shifted out.
  return (std::uint64_t{high} << 32 | low) >> (4 * (16 - count));
}

// The run of 1 to 32 hex digits at `p` when ")" closes it: its length, with
// the value of its last sixteen digits in `low` and of those before them in
// `high`; 0 for any other text. Reads 48 bytes from `p`.
inline std::size_t closedShortRun(const char* p, std::uint64_t& low, std::uint64_t& high) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned first_digits = hexDigitMask(first);
  if (first_digits != 0xFFFFu) {
    const auto count = static_cast<std::size_t>(__builtin_ctz(~first_digits));
    if (count == 0 || p[count] != ')') return 0;
    low = valueOfDigits(first, count);
    high = 0;
    return count;
  }
  const unsigned second_digits = hexDigitMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
  const std::size_t count = second_digits == 0xFFFFu ? 32 : 16 + static_cast<std::size_t>(__builtin_ctz(~second_digits));
  if (p[count] != ')') return 0;
  low = valueOfDigits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + count - 16)), 16);
  high = count > 16 ? valueOfDigits(first, count - 16) : 0;
  return count;
}
#endif

// The end of the run of hex digits that starts at `p`: the first other
// character, or `end`. SSE2 looks at 16 characters at a time while they lie
// before `end`.
inline const char* runEnd(const char* p, const char* end) {
#if defined(QBX_HEX_SSE2)
  while (end - p >= 16) {
    const unsigned hex = hexDigitMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (hex != 0xFFFFu) return p + __builtin_ctz(~hex);
    p += 16;
  }
#endif
  while (p < end && kHexValue[static_cast<unsigned char>(*p)] != 0xFF) ++p;
  return p;
}

}  // namespace converter::bitvector::hex
