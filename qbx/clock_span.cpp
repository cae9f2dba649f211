/*
 * Turns a scan's bits into clock spans and reads a signal's values back as 64-bit words.
 * SignalBits::read takes a signal's values from a repeating pattern, from a source's words held in
 * memory, or from the source's own read(), and complements them afterwards when the signal is
 * inverted. ShiftSpans either writes one span per part that has bits, to follow the path from
 * throughCapture, or, through writeWhole or writeShort, packs path, bits and post clocks into one
 * pattern span of at most 64 clocks.
 */
#include "qbx/clock_span.h"

#include <cstring>

namespace qbx {
namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// The first `count` bits (fewer than 64) of `source`, bit 0 in bit 0; bits
// past `count` are unspecified.
[[gnu::always_inline]] inline std::uint64_t leadingBits(const BitSource& source, std::size_t count) {
  // Only the first two memory words are read, whatever `count` is, so the caller must mask off
  // bits past `count`.
  if (const std::uint32_t* words = source.memoryWords()) {
    const std::uint32_t n = source.memoryWordCount();
    const std::uint64_t low = n > 0 ? words[0] : 0;
    const std::uint64_t high = n > 1 ? words[1] : 0;
    return low | high << 32;
  }
  std::uint64_t word = 0;
  source.read(0, count, &word);
  return word;
}

}  // namespace

void extractBits(const std::uint32_t* words32, unsigned shift, std::size_t count,
                 std::uint64_t* out) {
  // One output word per 64 bits, rounded up: a count of 100 gives 2 words.
  const std::size_t words = (count + 63) / 64;
  // Two loops, so that each is one simple pass the compiler can widen.
  if (shift == 0) {
    for (std::size_t k = 0; k < words; ++k) {
      out[k] = words32[2 * k] | std::uint64_t{words32[2 * k + 1]} << 32;
    }
    return;
  }
  for (std::size_t k = 0; k < words; ++k) {
    const std::uint64_t low = words32[2 * k] | std::uint64_t{words32[2 * k + 1]} << 32;
    // With shift 5, low >> 5 holds 59 bits and words32[2k + 2] << 59 supplies the top 5, which is
    // why two words past the bits must be readable.
    out[k] = (low >> shift) | std::uint64_t{words32[2 * k + 2]} << (64 - shift);
  }
}

void SignalBits::read(std::uint64_t offset, std::size_t count, std::uint64_t* words) const {
  const std::size_t n = (count + 63) / 64;
  if (source_ == nullptr) {
    // Offsets past bit 63 of a pattern give its last bit in every position.
    for (std::size_t k = 0; k < n; ++k) words[k] = patternWord(value_, offset + 64 * k);
    return;
  }
  if (words_ != nullptr) {
    // readWordBits reads words past wordCount_ as 0, so a read past the end of the memory words
    // stays in bounds.
    readWordBits(value_ + offset, count, wordCount_, words,
                 [this](std::uint64_t word, std::size_t k, std::uint32_t* out) {
                   std::memcpy(out, words_ + word, 4 * k);
                 });
  } else {
    source_->read(value_ + offset, count, words);
  }
  // Inverting after the read also flips the bits past `count`, which are unspecified anyway.
  if (invert_) {
    for (std::size_t k = 0; k < n; ++k) words[k] = ~words[k];
  }
}

bool SignalBits::constantFrom(std::uint64_t offset, bool& value) const {
  // A signal taken from a source is never reported constant, even when its bits happen to be.
  if (source_ != nullptr) return false;
  const std::uint64_t rest = patternWord(value_, offset);
  // Pattern 0b1011 with bit 63 set gives all ones from offset 63, but at offset 4 bits 4 to 62 are
  // 0, so it is not constant there.
  if (rest != 0 && rest != kAllOnes) return false;
  value = rest != 0;
  return true;
}

TmsPath ShiftSpans::throughCapture(TmsPath pre, const Part* parts, std::size_t count) {
  bool bits = false;
  for (std::size_t i = 0; i < count; ++i) bits = bits || parts[i].bits > 0;
  pre.append(!bits);
  return pre;
}

std::size_t ShiftSpans::write(const Part* parts, std::size_t count, std::uint64_t origin,
                              ClockSpan* out) {
  // With no part holding bits, `last` stays `count` and every part is skipped below, so no span is
  // written.
  std::size_t last = count;  // the last part with bits
  for (std::size_t i = 0; i < count; ++i) {
    if (parts[i].bits > 0) last = i;
  }
  std::size_t spans = 0;
  // Each span is written field by field in its place (see SignalBits::setFrom).
  const auto add = [&](const Part& part, std::uint64_t offset, std::uint64_t clocks,
                       std::uint64_t tms) {
    ClockSpan& span = out[spans++];
    span.kind = ClockSpan::Kind::Clocks;
    span.count = clocks;
    span.tms.setPattern(tms);
    span.tdi.setFrom(*part.tdi, offset);
    // Without TDO, TDO and MASK are both 0, so nothing is compared.
    if (part.tdo == nullptr) {
      span.tdo.setConstant(false);
      span.mask.setConstant(false);
    } else {
      span.tdo.setFrom(*part.tdo, offset);
      if (part.mask == nullptr) {
        span.mask.setConstant(true);
      } else {
        // The part's mask marks bits to skip, so it is read inverted to give the span's
        // 1-where-compared.
        span.mask.setFrom(*part.mask, offset, true);
      }
    }
    span.origin = origin;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Part& part = parts[i];
    if (part.bits == 0) continue;
    if (i != last) {
      add(part, 0, part.bits, constantPattern(false));
    } else if (part.bits < 64) {
      // TMS 0 and a last 1 as one pattern.
      add(part, 0, part.bits, std::uint64_t{1} << (part.bits - 1));
    } else {
      // A pattern cannot put the 1 at clock 64 or later, because bit 63 repeats, so the last bit
      // gets a span of its own.
      add(part, 0, part.bits - 1, constantPattern(false));
      add(part, part.bits - 1, 1, constantPattern(true));
    }
  }
  return spans;
}

namespace {

// The n low bits of a word (n up to 64).
std::uint64_t lowBits(std::uint64_t n) { return n >= 64 ? kAllOnes : (std::uint64_t{1} << n) - 1; }

}  // namespace

bool ShiftSpans::writeWhole(TmsPath toShift, const Part* parts, std::size_t count,
                            std::uint64_t postTms, int postClocks, std::uint64_t origin,
                            ClockSpan& out) {
  const auto before = static_cast<std::uint64_t>(toShift.clocks());
  ShortData data;
  for (std::size_t i = 0; i < count; ++i) {
    const Part& part = parts[i];
    if (part.bits == 0) continue;
    // Gives up before reading any bits once the path and the bits so far would pass 64 clocks.
    if (part.bits > 64 - before - data.bits) return false;
    const std::uint64_t field = lowBits(part.bits);
    const auto n = static_cast<std::size_t>(part.bits);
    const std::uint64_t at = data.bits;
    // leadingBits may return bits past n; `field` drops them before they are shifted to `at`,
    // which stays below 64.
    data.tdi |= (leadingBits(*part.tdi, n) & field) << at;
    if (part.tdo != nullptr) {
      data.tdo |= (leadingBits(*part.tdo, n) & field) << at;
      const std::uint64_t skip = part.mask == nullptr ? 0 : leadingBits(*part.mask, n);
      data.compare |= (~skip & field) << at;
    }
    data.bits += part.bits;
  }
  return layOut(toShift, data, postTms, postClocks, origin, out);
}

bool ShiftSpans::writeShort(TmsPath pre, const ShortData& data, std::uint64_t postTms,
                            int postClocks, std::uint64_t origin, ClockSpan& out) {
  pre.append(data.bits == 0);  // throughCapture
  return layOut(pre, data, postTms, postClocks, origin, out);
}

bool ShiftSpans::layOut(TmsPath toShift, const ShortData& data, std::uint64_t postTms,
                        int postClocks, std::uint64_t origin, ClockSpan& out) {
  const auto before = static_cast<std::uint64_t>(toShift.clocks());
  const auto post = static_cast<std::uint64_t>(postClocks);
  // The checks come in this order so no subtraction wraps: 4 path clocks, 57 bits and 3 post
  // clocks make exactly 64, while 58 bits fail.
  if (data.bits > 64 || before > 64 - data.bits || post > 64 - before - data.bits) return false;
  // Below 64 clocks before the data (the clock into Shift comes first), so
  // every shift here is below 64.
  const std::uint64_t field = lowBits(data.bits);
  const std::uint64_t end = before + data.bits;
  std::uint64_t tms = toShift.bits();
  // The last bit leaves Shift with TMS 1.
  if (data.bits > 0) tms |= std::uint64_t{1} << (end - 1);
  if (post > 0) tms |= (postTms & lowBits(post)) << end;
  out.kind = ClockSpan::Kind::Clocks;
  out.count = end + post;
  out.tms.setPattern(tms);
  // Shifting by `before` leaves TDI, TDO and MASK at 0 during the path clocks.
  out.tdi.setPattern((data.tdi & field) << before);
  out.tdo.setPattern((data.tdo & field) << before);
  out.mask.setPattern((data.compare & field) << before);
  out.origin = origin;
  return true;
}

}  // namespace qbx
