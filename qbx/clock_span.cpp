#include "qbx/clock_span.h"

#include <cstring>

namespace qbx {
namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

}  // namespace

void extractBits(const std::uint32_t* words32, unsigned shift, std::size_t count,
                 std::uint64_t* out) {
  const std::size_t words = (count + 63) / 64;
  for (std::size_t k = 0; k < words; ++k) {
    const std::uint64_t low = words32[2 * k] | std::uint64_t{words32[2 * k + 1]} << 32;
    out[k] = shift == 0 ? low : (low >> shift) | std::uint64_t{words32[2 * k + 2]} << (64 - shift);
  }
}

void SignalBits::read(std::uint64_t offset, std::size_t count, std::uint64_t* words) const {
  const std::size_t n = (count + 63) / 64;
  if (source_ == nullptr) {
    for (std::size_t k = 0; k < n; ++k) words[k] = patternWord(value_, offset + 64 * k);
    return;
  }
  if (words_ != nullptr) {
    readWordBits(value_ + offset, count, wordCount_, words,
                 [this](std::uint64_t word, std::size_t k, std::uint32_t* out) {
                   std::memcpy(out, words_ + word, 4 * k);
                 });
  } else {
    source_->read(value_ + offset, count, words);
  }
  if (invert_) {
    for (std::size_t k = 0; k < n; ++k) words[k] = ~words[k];
  }
}

bool SignalBits::constantFrom(std::uint64_t offset, bool& value) const {
  if (source_ != nullptr) return false;
  const std::uint64_t rest = patternWord(value_, offset);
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
  std::size_t last = count;  // the last part with bits
  for (std::size_t i = 0; i < count; ++i) {
    if (parts[i].bits > 0) last = i;
  }
  std::size_t spans = 0;
  const auto add = [&](const Part& part, std::uint64_t offset, std::uint64_t clocks, SignalBits tms) {
    ClockSpan& span = out[spans++];
    span.kind = ClockSpan::Kind::Clocks;
    span.count = clocks;
    span.tms = tms;
    span.tdi = part.tdi.after(offset);
    span.tdo = part.tdo.after(offset);
    span.mask = part.mask.after(offset);
    span.origin = origin;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const Part& part = parts[i];
    if (part.bits == 0) continue;
    if (i != last) {
      add(part, 0, part.bits, SignalBits::constant(false));
    } else if (part.bits < 64) {
      // TMS 0 and a last 1 as one pattern.
      add(part, 0, part.bits, SignalBits::pattern(std::uint64_t{1} << (part.bits - 1)));
    } else {
      add(part, 0, part.bits - 1, SignalBits::constant(false));
      add(part, part.bits - 1, 1, SignalBits::constant(true));
    }
  }
  return spans;
}

}  // namespace qbx
