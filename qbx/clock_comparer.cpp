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

// One signal on both sides over a run of clocks: its words a read at a time,
// or, where both sides keep one value through the run, those values once.
struct SignalRun {
  SignalRun(const SignalBits& expectedBits, const SignalBits& gotBits)
      : expected(&expectedBits), got(&gotBits) {}

  const SignalBits* expected;
  const SignalBits* got;
  bool constant = false;
  Words e;  // filled as far as a run needs
  Words g;

  // `words`: how many words of a read the run needs.
  void start(std::uint64_t expectedOffset, std::uint64_t gotOffset, std::size_t words) {
    bool ev = false;
    bool gv = false;
    constant = expected->constantFrom(expectedOffset, ev) && got->constantFrom(gotOffset, gv);
    if (constant) hold(ev, gv, words);
  }
  void hold(bool ev, bool gv, std::size_t words) {
    constant = true;
    std::fill_n(e.begin(), words, ev ? ~std::uint64_t{0} : 0);
    std::fill_n(g.begin(), words, gv ? ~std::uint64_t{0} : 0);
  }
  void read(std::uint64_t expectedOffset, std::uint64_t gotOffset, std::size_t count) {
    if (constant) return;
    expected->read(expectedOffset, count, e.data());
    got->read(gotOffset, count, g.data());
  }
};

// The signals in the order a difference at one clock names them.
enum Signals { kTms, kTdi, kMask, kTdo, kSignals };

// The OR of the two sides' differences over `words` words of one signal.
std::uint64_t differences(const SignalRun& run, std::size_t words) {
  std::uint64_t differ = 0;
  for (std::size_t w = 0; w < words; ++w) differ |= run.e[w] ^ run.g[w];
  return differ;
}

// True when the runs' words agree over `count` clocks: the quick test of a
// long scan, word after word, before any word is looked at closely. A
// signal that holds one value on both sides through the run is left out
// (`held`): a long scan mostly differs from its neighbours in TDI alone.
template <typename Runs>
bool sameWords(const Runs& runs, const std::array<bool, kSignals>& held, std::size_t count) {
  const std::size_t whole = count / 64;
  std::uint64_t differ = 0;
  for (const Signals s : {kTms, kTdi, kMask}) {
    if (!held[s]) differ |= differences(runs[s], whole);
  }
  if (!held[kTdo]) {
    for (std::size_t w = 0; w < whole; ++w) {
      differ |= (runs[kTdo].e[w] ^ runs[kTdo].g[w]) & runs[kMask].e[w] & runs[kMask].g[w];
    }
  }
  // A last part word is left to the close look.
  return differ == 0 && count % 64 == 0;
}

constexpr std::array<ClockMismatch::Signal, kSignals> kSignalNames = {
    ClockMismatch::Signal::Tms, ClockMismatch::Signal::Tdi, ClockMismatch::Signal::Mask,
    ClockMismatch::Signal::Tdo};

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

std::optional<bool> trstLevel(const ClockSpan& write) {
  if (write.kind != ClockSpan::Kind::Register || write.registerNumber != kSetupRegister ||
      (write.registerMask & kSetupTrstBit) == 0) {
    return std::nullopt;
  }
  return (write.registerValue & kSetupTrstBit) != 0;
}

// Where the comparer stands before the program's first span: no clocks left.
const ClockSpan kNoSpan;

ClockComparer::ClockComparer(ProgramClocks& program) : program_(program), current_(&kNoSpan) {
  // Where a span starts within a scan does not matter here, only its clocks.
  program_.setWholeShortScans(true);
  if (program_.header().initialState != converter::tap::UNK) return;
  // A program that cannot know the TAP state sets the controller up first;
  // the TRST level it leaves is where both streams start.
  while (advance()) {
    if (current_->kind != ClockSpan::Kind::Register) return;
    if (const std::optional<bool> level = trstLevel(*current_)) trst_ = *level;
  }
}

bool ClockComparer::advance() {
  const ClockSpan* next = ended_ ? nullptr : program_.next();
  if (next == nullptr) {
    ended_ = true;
    return false;
  }
  current_ = next;
  offset_ = 0;
  return true;
}

bool ClockComparer::programClocks(std::uint64_t expectedOrigin) {
  while (current_->kind != ClockSpan::Kind::Clocks || offset_ == current_->count) {
    if (!advance()) return false;
    if (current_->kind == ClockSpan::Kind::Register) programRegister(*current_, expectedOrigin);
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
    const bool clocks_left = current_->kind == ClockSpan::Kind::Clocks && offset_ < current_->count;
    if (clocks_left) fail(ClockMismatch::Signal::Trst, clocks_ + 1, span.origin, trst_, span.trst);
    if (!advance()) fail(ClockMismatch::Signal::Trst, clocks_ + 1, span.origin, trst_, span.trst);
    if (current_->kind != ClockSpan::Kind::Register) continue;
    if (const std::optional<bool> level = trstLevel(*current_); level && *level == span.trst) {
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
    const std::uint64_t count = std::min(span.count - done, current_->count - offset_);
    compareRun(span, done, count);
    done += count;
    offset_ += count;
    clocks_ += count;
  }
}

void ClockComparer::compareRun(const ClockSpan& span, std::uint64_t offset, std::uint64_t count) {
  if (count <= 64) {
    // Most runs are a path or a short scan: one word of each signal, looked
    // at closely only when they differ.
    const auto n = static_cast<std::size_t>(count);
    const ClockSpan& got = *current_;
    const std::array<std::uint64_t, kSignals> e = {
        span.tms.word(offset, n), span.tdi.word(offset, n), span.mask.word(offset, n),
        span.tdo.word(offset, n)};
    const std::array<std::uint64_t, kSignals> g = {
        got.tms.word(offset_, n), got.tdi.word(offset_, n), got.mask.word(offset_, n),
        got.tdo.word(offset_, n)};
    const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
    const std::uint64_t differ = (e[kTms] ^ g[kTms]) | (e[kTdi] ^ g[kTdi]) | (e[kMask] ^ g[kMask]) |
                                 ((e[kTdo] ^ g[kTdo]) & e[kMask] & g[kMask]);
    if ((differ & valid) != 0) compareWord(e, g, n, span.origin, clocks_);
    return;
  }
  std::array<SignalRun, kSignals> runs = {
      SignalRun(span.tms, current_->tms), SignalRun(span.tdi, current_->tdi),
      SignalRun(span.mask, current_->mask), SignalRun(span.tdo, current_->tdo)};
  for (SignalRun& run : runs) run.start(offset, offset_, kRunWords);
  // TDO counts only where both sides compare it: not at all when a side never does.
  if (runs[kMask].constant && (runs[kMask].e[0] == 0 || runs[kMask].g[0] == 0)) {
    runs[kTdo].hold(false, false, kRunWords);
  }
  // Constant through the run: its first clock stands for all.
  if (std::all_of(runs.begin(), runs.end(), [](const SignalRun& run) { return run.constant; })) {
    count = 1;
  }
  // Signals that keep one and the same value on both sides need no look
  // word by word; one that keeps different values differs at the first clock.
  std::array<bool, kSignals> held;
  for (std::size_t s = 0; s < kSignals; ++s) {
    held[s] = runs[s].constant && runs[s].e[0] == runs[s].g[0];
  }
  for (std::uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(BitSource::kMaxReadBits, count - done));
    for (SignalRun& run : runs) run.read(offset + done, offset_ + done, n);
    if (sameWords(runs, held, n)) {
      done += n;
      continue;
    }
    for (std::size_t w = 0; w < (n + 63) / 64; ++w) {
      const std::array<std::uint64_t, kSignals> e = {runs[0].e[w], runs[1].e[w], runs[2].e[w],
                                                     runs[3].e[w]};
      const std::array<std::uint64_t, kSignals> g = {runs[0].g[w], runs[1].g[w], runs[2].g[w],
                                                     runs[3].g[w]};
      compareWord(e, g, std::min<std::size_t>(64, n - 64 * w), span.origin, clocks_ + done + 64 * w);
    }
    done += n;
  }
}

void ClockComparer::compareWord(const std::array<std::uint64_t, 4>& expected,
                                const std::array<std::uint64_t, 4>& got, std::size_t count,
                                std::uint64_t expectedOrigin, std::uint64_t clocksBefore) {
  const std::uint64_t valid = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  std::array<std::uint64_t, kSignals> differ;
  for (std::size_t s = 0; s < kSignals; ++s) differ[s] = (expected[s] ^ got[s]) & valid;
  differ[kTdo] &= expected[kMask] & got[kMask];
  const std::uint64_t any = differ[kTms] | differ[kTdi] | differ[kMask] | differ[kTdo];
  if (any == 0) return;
  const int bit = std::countr_zero(any);
  std::size_t s = 0;
  while (((differ[s] >> bit) & 1) == 0) ++s;
  fail(kSignalNames[s], clocksBefore + static_cast<std::uint64_t>(bit) + 1, expectedOrigin,
       ((got[s] >> bit) & 1) != 0, ((expected[s] >> bit) & 1) != 0);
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
  if (!ended_) mismatch.programRecord = current_->origin;
  mismatch.programValue = programValue;
  mismatch.expectedValue = expectedValue;
  throw ClockMismatchFound(mismatch);
}

}  // namespace qbx
