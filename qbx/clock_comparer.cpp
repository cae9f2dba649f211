#include "qbx/clock_comparer.h"

#include <algorithm>
#include <array>
#include <bit>

#include "converter/tap/tap_state.h"
#include "qbx/qbx_layout.h"

namespace qbx {
namespace {

constexpr std::size_t kRunWords = BitSource::kMaxReadBits / 64;
using Words = std::array<std::uint64_t, kRunWords>;

// A write of the TRST bit: the level it sets, if it sets one.
std::optional<bool> trstLevel(const ClockSpan& write) {
  if (write.registerNumber != kSetupRegister || (write.registerMask & kSetupTrstBit) == 0) {
    return std::nullopt;
  }
  return (write.registerValue & kSetupTrstBit) != 0;
}

// The four signals of a span over a run of clocks.
struct RunBits {
  Words tms;
  Words tdi;
  Words tdo;
  Words mask;

  void read(const ClockSpan& span, std::uint64_t offset, std::size_t count) {
    span.tms.read(offset, count, tms.data());
    span.tdi.read(offset, count, tdi.data());
    span.tdo.read(offset, count, tdo.data());
    span.mask.read(offset, count, mask.data());
  }
};

}  // namespace

const char* ClockMismatch::signalName(Signal signal) {
  switch (signal) {
    case Signal::Tms: return "TMS";
    case Signal::Tdi: return "TDI";
    case Signal::Tdo: return "TDO";
    case Signal::Mask: return "MASK";
    case Signal::Trst: return "TRST";
    case Signal::ProgramEnds:
    case Signal::ProgramGoesOn: break;
  }
  return "TCK";
}

ClockComparer::ClockComparer(ProgramClocks& program) : program_(program) {
  if (program_.header().initialState != converter::tap::UNK) return;
  // A program that cannot know the TAP state sets the controller up first;
  // the TRST level it leaves is where both streams start.
  while (program_.next(current_)) {
    if (current_.kind != ClockSpan::Kind::Register) return;
    if (const std::optional<bool> level = trstLevel(current_)) trst_ = *level;
  }
  ended_ = true;
}

bool ClockComparer::programClocks(std::uint64_t expectedOrigin) {
  while (current_.kind != ClockSpan::Kind::Clocks || offset_ == current_.count) {
    if (ended_ || !program_.next(current_)) {
      ended_ = true;
      return false;
    }
    offset_ = 0;
    if (current_.kind == ClockSpan::Kind::Register) programRegister(current_, expectedOrigin);
  }
  return true;
}

void ClockComparer::programRegister(const ClockSpan& write, std::uint64_t expectedOrigin) {
  const std::optional<bool> level = trstLevel(write);
  if (level && *level != trst_) {
    fail(ClockMismatch::Signal::Trst, clocks_ + 1, expectedOrigin, *level, trst_);
  }
}

void ClockComparer::take(const ClockSpan& span) {
  switch (span.kind) {
    case ClockSpan::Kind::Clocks:
      compareClocks(span);
      return;
    case ClockSpan::Kind::Trst:
      expectTrst(span);
      return;
    case ClockSpan::Kind::Register:
      return;  // no pin moves
  }
}

void ClockComparer::expectTrst(const ClockSpan& span) {
  if (span.trst == trst_) return;
  // The program's next move of a pin must be this one, before its next clock.
  while (true) {
    const bool clocks_left = current_.kind == ClockSpan::Kind::Clocks && offset_ < current_.count;
    if (clocks_left) fail(ClockMismatch::Signal::Trst, clocks_ + 1, span.origin, trst_, span.trst);
    if (ended_ || !program_.next(current_)) {
      ended_ = true;
      fail(ClockMismatch::Signal::Trst, clocks_ + 1, span.origin, trst_, span.trst);
    }
    offset_ = 0;
    if (current_.kind != ClockSpan::Kind::Register) continue;
    if (const std::optional<bool> level = trstLevel(current_); level && *level == span.trst) {
      trst_ = span.trst;
      return;
    }
  }
}

void ClockComparer::compareClocks(const ClockSpan& span) {
  for (std::uint64_t done = 0; done < span.count;) {
    if (!programClocks(span.origin)) {
      fail(ClockMismatch::Signal::ProgramEnds, clocks_ + 1, span.origin, false, true);
    }
    const std::uint64_t count = std::min(span.count - done, current_.count - offset_);
    compareRun(span, done, count);
    done += count;
    offset_ += count;
    clocks_ += count;
  }
}

bool ClockComparer::constantRun(const ClockSpan& span, std::uint64_t offset, std::uint64_t count) {
  std::array<bool, 8> v{};
  const bool constant =
      span.tms.constantFrom(offset, v[0]) && span.tdi.constantFrom(offset, v[1]) &&
      span.tdo.constantFrom(offset, v[2]) && span.mask.constantFrom(offset, v[3]) &&
      current_.tms.constantFrom(offset_, v[4]) && current_.tdi.constantFrom(offset_, v[5]) &&
      current_.tdo.constantFrom(offset_, v[6]) && current_.mask.constantFrom(offset_, v[7]);
  if (!constant || count == 0) return false;
  using Signal = ClockMismatch::Signal;
  const std::uint64_t clock = clocks_ + 1;
  if (v[0] != v[4]) fail(Signal::Tms, clock, span.origin, v[4], v[0]);
  if (v[1] != v[5]) fail(Signal::Tdi, clock, span.origin, v[5], v[1]);
  if (v[3] != v[7]) fail(Signal::Mask, clock, span.origin, v[7], v[3]);
  if (v[3] && v[2] != v[6]) fail(Signal::Tdo, clock, span.origin, v[6], v[2]);
  return true;
}

void ClockComparer::compareRun(const ClockSpan& span, std::uint64_t offset, std::uint64_t count) {
  if (constantRun(span, offset, count)) return;
  RunBits expected;
  RunBits got;
  for (std::uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(BitSource::kMaxReadBits, count - done));
    expected.read(span, offset + done, n);
    got.read(current_, offset_ + done, n);
    for (std::size_t w = 0; w < (n + 63) / 64; ++w) {
      const std::uint64_t valid = n - 64 * w >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (n - 64 * w)) - 1;
      const std::uint64_t tms = (expected.tms[w] ^ got.tms[w]) & valid;
      const std::uint64_t tdi = (expected.tdi[w] ^ got.tdi[w]) & valid;
      const std::uint64_t mask = (expected.mask[w] ^ got.mask[w]) & valid;
      const std::uint64_t tdo = (expected.tdo[w] ^ got.tdo[w]) & expected.mask[w] & got.mask[w] & valid;
      const std::uint64_t any = tms | tdi | mask | tdo;
      if (any == 0) continue;
      const int bit = std::countr_zero(any);
      const std::uint64_t clock = clocks_ + done + 64 * w + static_cast<std::uint64_t>(bit) + 1;
      const auto at = [bit](const Words& words, std::size_t word) { return ((words[word] >> bit) & 1) != 0; };
      using Signal = ClockMismatch::Signal;
      const Signal signal = ((tms >> bit) & 1)    ? Signal::Tms
                            : ((tdi >> bit) & 1)  ? Signal::Tdi
                            : ((mask >> bit) & 1) ? Signal::Mask
                                                  : Signal::Tdo;
      const Words& mine = signal == Signal::Tms   ? got.tms
                          : signal == Signal::Tdi ? got.tdi
                          : signal == Signal::Mask ? got.mask
                                                   : got.tdo;
      const Words& asked = signal == Signal::Tms   ? expected.tms
                           : signal == Signal::Tdi ? expected.tdi
                           : signal == Signal::Mask ? expected.mask
                                                    : expected.tdo;
      fail(signal, clock, span.origin, at(mine, w), at(asked, w));
    }
    done += n;
  }
}

void ClockComparer::finish(std::uint64_t origin) {
  if (programClocks(origin)) {
    fail(ClockMismatch::Signal::ProgramGoesOn, clocks_ + 1, origin, true, false);
  }
}

void ClockComparer::fail(ClockMismatch::Signal signal, std::uint64_t clock,
                         std::uint64_t expectedOrigin, bool programValue, bool expectedValue) {
  ClockMismatch mismatch;
  mismatch.signal = signal;
  mismatch.clock = clock;
  mismatch.expectedOrigin = expectedOrigin;
  if (!ended_) mismatch.programRecord = current_.origin;
  mismatch.programValue = programValue;
  mismatch.expectedValue = expectedValue;
  throw ClockMismatchFound(mismatch);
}

}  // namespace qbx
