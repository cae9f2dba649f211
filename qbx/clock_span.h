#pragma once

// The clocks a controller puts on the TAP pins, as runs: a ClockSpan is a
// stretch of clocks over which each of TMS, TDI, the expected TDO and MASK
// either follows a short pattern, stays constant, or follows the bits of a
// source (a scan's data in a file or a vector). A scan of 10^9 bits or a run
// of 10^9 idle clocks is then one span, never 10^9 objects.
//
// Example:
//   ClockSpan idle = ClockSpan::clocks(500000, SignalBits::constant(false), origin);
//   SignalBits tdi = SignalBits::from(data, 0);   // bit i of `data` at clock i
//   std::uint64_t words[2];
//   tdi.read(0, 100, words);                       // clocks 0 to 99, 64 a word

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "qbx/tms_path.h"

namespace qbx {

/// The TMS pattern of a signal that holds `value` at every clock.
constexpr std::uint64_t constantPattern(bool value) { return value ? ~std::uint64_t{0} : 0; }

/// Bits that a span takes from elsewhere: the data of a scan.
class BitSource {
 public:
  /// The most bits one read() asks for.
  static constexpr std::size_t kMaxReadBits = 4096;

  virtual ~BitSource() = default;
  /// Copies bits [first, first + count) into `words`, 64 a word, bit `first`
  /// in bit 0 of words[0]; count is at most kMaxReadBits and the bits lie
  /// within the source. Bits of the last word past `count` are unspecified.
  virtual void read(std::uint64_t first, std::size_t count, std::uint64_t* words) const = 0;

  /// The source's bits as 32-bit words in memory (bit i in word i / 32 at bit
  /// i % 32), when it holds them there; null otherwise. A signal taken from a
  /// source with words in memory reads them itself, without a call: a scan of
  /// a few bits costs a few instructions, not a read through the source.
  const std::uint32_t* memoryWords() const { return memoryWords_; }
  /// How many words memoryWords() holds.
  std::uint32_t memoryWordCount() const { return memoryWordCount_; }

 protected:
  /// Says where the source's words lie in memory from now on (null: not in memory).
  void setMemoryWords(const std::uint32_t* words, std::uint32_t count) {
    memoryWords_ = words;
    memoryWordCount_ = count;
  }

 private:
  const std::uint32_t* memoryWords_ = nullptr;
  std::uint32_t memoryWordCount_ = 0;
};

/// Takes `count` bits, from bit `shift` (0 to 31) of words32[0] on, into
/// `out`, 64 a word. words32 must hold two words past the last one the bits
/// touch (zeros will do).
void extractBits(const std::uint32_t* words32, unsigned shift, std::size_t count,
                 std::uint64_t* out);

/// BitSource::read for a store of `available` 32-bit words, bit i in word
/// i / 32 at bit i % 32: `fetch(word, n, out)` copies words [word, word + n).
template <typename Fetch>
void readWordBits(std::uint64_t first, std::size_t count, std::uint64_t available,
                  std::uint64_t* words, Fetch fetch) {
  constexpr std::size_t kMaxWords = BitSource::kMaxReadBits / 32 + 1;
  std::uint32_t words32[kMaxWords + 2];
  const std::uint64_t word = first / 32;
  const auto shift = static_cast<unsigned>(first % 32);
  const std::uint64_t needed = (shift + count + 31) / 32;
  const std::uint64_t present = word < available ? std::min(needed, available - word) : 0;
  if (present > 0) fetch(word, static_cast<std::size_t>(present), words32);
  // extractBits reads up to two words past the bits; beyond the store they are 0.
  const std::size_t touched = 2 * ((count + 63) / 64) + 1;
  for (std::size_t i = static_cast<std::size_t>(present); i < touched && i < kMaxWords + 2; ++i) {
    words32[i] = 0;
  }
  extractBits(words32, shift, count, words);
}

/// The values one signal takes over the clocks of a span.
class SignalBits {
 public:
  /// 0 or 1 at every clock.
  static constexpr SignalBits constant(bool value) {
    SignalBits s;
    s.setConstant(value);
    return s;
  }
  /// Clock i takes bit min(i, 63) of `pattern`: a short path, then its last value.
  static constexpr SignalBits pattern(std::uint64_t pattern) {
    SignalBits s;
    s.setPattern(pattern);
    return s;
  }
  /// Clock i takes bit first + i of `source`, complemented when `invert`.
  /// The source's words in memory, if it has them now, are read directly.
  static SignalBits from(const BitSource& source, std::uint64_t first, bool invert = false) {
    SignalBits s;
    s.setFrom(source, first, invert);
    return s;
  }

  // The same, in place. The spans of a stream are made with these, field by
  // field, rather than copied whole from signals made just before: a copy
  // reads in 16-byte pieces what was just written in 8-byte ones, and the
  // processor waits for the stores to land before it can read them back.
  constexpr void setConstant(bool value) { setPattern(value ? ~std::uint64_t{0} : 0); }
  constexpr void setPattern(std::uint64_t pattern) {
    source_ = nullptr;
    words_ = nullptr;
    value_ = pattern;
    wordCount_ = 0;
    invert_ = false;
  }
  void setFrom(const BitSource& source, std::uint64_t first, bool invert = false) {
    source_ = &source;
    words_ = source.memoryWords();
    value_ = first;
    wordCount_ = source.memoryWordCount();
    invert_ = invert;
  }

  /// True when the values follow a pattern (constant() or pattern()), which
  /// patternBits() then gives; false for bits taken from a source, which
  /// source(), firstBit() and inverted() then describe.
  bool isPattern() const { return source_ == nullptr; }
  std::uint64_t patternBits() const { return value_; }
  const BitSource* source() const { return source_; }
  std::uint64_t firstBit() const { return value_; }
  bool inverted() const { return invert_; }

  /// The same values from clock `offset` on.
  SignalBits after(std::uint64_t offset) const {
    SignalBits s = *this;
    s.value_ = source_ != nullptr ? value_ + offset : patternWord(value_, offset);
    return s;
  }
  /// Clocks [offset, offset + count) into `words`, 64 a word, clock `offset`
  /// in bit 0; count at most BitSource::kMaxReadBits. Bits past count: unspecified.
  void read(std::uint64_t offset, std::size_t count, std::uint64_t* words) const;
  /// Clocks [offset, offset + count) as one word, count at most 64: read()
  /// for the short runs most spans are, without a call where the bits are at hand.
  std::uint64_t word(std::uint64_t offset, std::size_t count) const {
    if (source_ == nullptr) return patternWord(value_, offset);
    if (words_ != nullptr) return memoryWord(offset);
    std::uint64_t out;
    read(offset, count, &out);
    return out;
  }
  /// True, with the value, when every clock from `offset` on has the same value.
  bool constantFrom(std::uint64_t offset, bool& value) const;

 private:
  // Clocks start to start + 63 of a pattern, whose bit 63 repeats for ever.
  static std::uint64_t patternWord(std::uint64_t pattern, std::uint64_t start) {
    // Bit 63 copied into every bit from 63 - start up (it is there already).
    const std::uint64_t last = 0 - (pattern >> 63);
    return start >= 63 ? last : (pattern >> start) | (last << (63 - start));
  }
  // 64 clocks from `offset` of a source with its words in memory; words past
  // the source's read as 0.
  std::uint64_t memoryWord(std::uint64_t offset) const {
    const std::uint64_t bit = value_ + offset;
    const std::uint64_t w = bit / 32;
    const auto at = [this](std::uint64_t i) -> std::uint64_t { return i < wordCount_ ? words_[i] : 0; };
    const std::uint64_t low = at(w) | at(w + 1) << 32;
    const auto shift = static_cast<unsigned>(bit % 32);
    const std::uint64_t word = shift == 0 ? low : (low >> shift) | at(w + 2) << (64 - shift);
    return invert_ ? ~word : word;
  }

  const BitSource* source_ = nullptr;   // null: a pattern
  const std::uint32_t* words_ = nullptr;  // the source's words, when in memory
  std::uint64_t value_ = 0;             // the pattern, or the source's first bit
  std::uint32_t wordCount_ = 0;
  bool invert_ = false;
};

/// A stretch of the clock stream.
struct ClockSpan {
  enum class Kind {
    Clocks,    // `count` clocks
    Register,  // a controller register write (a program's own stream): no clock
    Trst,      // TRST set to `trst` (an SVF's stream): no clock
  };

  Kind kind = Kind::Clocks;
  std::uint64_t count = 0;
  SignalBits tms;
  SignalBits tdi;
  SignalBits tdo;   // the response expected, where `mask` is 1
  SignalBits mask;  // 1 where TDO is compared
  bool trst = false;
  // Register writes.
  std::uint32_t registerNumber = 0;
  std::uint32_t registerMask = 0;
  std::uint32_t registerValue = 0;
  /// Where the span comes from: a program's record, an SVF's line.
  std::uint64_t origin = 0;

  /// `count` clocks of TMS `tms` with nothing shifted or compared.
  static ClockSpan clocks(std::uint64_t count, SignalBits tms, std::uint64_t origin) {
    ClockSpan span;
    span.setClocks(count, 0, origin);
    span.tms = tms;
    return span;
  }
  /// Makes this span, in place, `count` clocks of TMS pattern `tmsPattern`
  /// (see SignalBits::pattern) with nothing shifted or compared.
  void setClocks(std::uint64_t clocks, std::uint64_t tmsPattern, std::uint64_t from) {
    kind = Kind::Clocks;
    count = clocks;
    tms.setPattern(tmsPattern);
    tdi.setConstant(false);
    tdo.setConstant(false);
    mask.setConstant(false);
    origin = from;
  }
  /// The clocks of `path`; no clocks for an empty path.
  static ClockSpan path(TmsPath path, std::uint64_t origin) {
    return clocks(static_cast<std::uint64_t>(path.clocks()), SignalBits::pattern(path.bits()),
                  origin);
  }
};

/// Where a stream of expected clocks goes, span by span.
class ClockSink {
 public:
  virtual ~ClockSink() = default;
  /// The next span; the span and what its signals read are valid for the call only.
  virtual void take(const ClockSpan& span) = 0;
};

/// The clocks of a scan from its capture state to Exit1: one clock into
/// Shift, then its parts (a header, the data, a trailer) in order, every
/// clock with TMS 0 but the last, which leaves Shift for Exit1 with TMS 1. A
/// scan of no bits at all goes from Capture to Exit1 in one clock.
class ShiftSpans {
 public:
  /// One part of `bits` clocks: the sources its signals read from bit 0 on.
  struct Part {
    std::uint64_t bits = 0;
    const BitSource* tdi = nullptr;
    const BitSource* tdo = nullptr;   // null: TDO is not compared
    const BitSource* mask = nullptr;  // with TDO: 1 where a bit is not compared; null: all are
  };
  static constexpr std::size_t kMaxParts = 3;
  static constexpr std::size_t kMaxSpans = kMaxParts + 1;

  /// The path `pre` to the capture state and the clock that leaves it: into
  /// Shift (TMS 0), or to Exit1 (TMS 1) when the parts have no bits.
  static TmsPath throughCapture(TmsPath pre, const Part* parts, std::size_t count);
  /// The spans of the bits of `parts` (at most kMaxParts), written to `out`
  /// (room for kMaxSpans): one span per part with bits, the last bit of the
  /// last with TMS 1, in a span of its own when the part is too long for a
  /// pattern. Returns the number of spans written (none without bits).
  static std::size_t write(const Part* parts, std::size_t count, std::uint64_t origin,
                           ClockSpan* out);
  /// The whole move as one span when it has 64 clocks at most: the path
  /// `toShift` (throughCapture's), the bits of `parts`, then `postClocks`
  /// clocks of TMS `postTms` (clock i in bit i), every signal a pattern.
  /// False, with `out` untouched, for a longer move. A short scan is most of
  /// what a program does: one span of words in place of four spans that read
  /// their sources.
  static bool writeWhole(TmsPath toShift, const Part* parts, std::size_t count,
                         std::uint64_t postTms, int postClocks, std::uint64_t origin,
                         ClockSpan& out);

  /// The bits of a scan without header or trailer as words, bit 0 first.
  struct ShortData {
    std::uint64_t bits = 0;  // 64 at most
    std::uint64_t tdi = 0;
    std::uint64_t tdo = 0;
    std::uint64_t compare = 0;  // 1 where TDO is compared
  };
  /// writeWhole() for such a scan whose words are at hand: `pre` is the path
  /// to the capture state (throughCapture is taken here).
  static bool writeShort(TmsPath pre, const ShortData& data, std::uint64_t postTms,
                         int postClocks, std::uint64_t origin, ClockSpan& out);

 private:
  static bool layOut(TmsPath toShift, const ShortData& data, std::uint64_t postTms,
                     int postClocks, std::uint64_t origin, ClockSpan& out);
};

}  // namespace qbx
