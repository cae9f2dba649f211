#include "converter/verify/svf_clock_device.h"

#include <array>
#include <cmath>

#include "converter/svf/svf_reader.h"
#include "converter/tap/tap_state_table.h"

namespace converter::verify {

namespace {

using converter::tap::TapState;
using qbx::ClockSpan;
namespace state = converter::tap;

// The controller counts run clocks in 32 bits: a time of more clocks cannot be run.
constexpr double kClockCounterLimit = 4294967296.0;
constexpr std::uint32_t kMaximumClocks = 0xFFFFFFFFU;
constexpr const char* kRunTestTooLong = "RUNTEST time exceeds 4294967295 clocks";

// Five clocks with TMS high reach Test-Logic-Reset from any state.
constexpr int kResetClocks = 5;

bool given(const converter::bitvector::BitVector* vector) {
  return vector != nullptr && vector->length() > 0;
}

qbx::TmsPath pathBetween(TapState from, TapState to) {
  const state::TapPath path = state::tapPath(from, to);
  return qbx::TmsPath::of(path.tms, path.clocks);
}

}  // namespace

SvfClockDevice::SvfClockDevice(qbx::ClockSink& sink, const SvfClockSettings& settings)
    : TapDevice(&stubGenerator, nullptr, settings.initialState, settings.finalState),
      sink_(sink),
      settings_(settings) {}

void SvfClockDevice::setLineSource(const converter::svf::SvfReader& reader) {
  origin_ = [&reader] { return std::uint64_t{reader.line()}; };
}

std::uint64_t SvfClockDevice::line() const { return origin_ ? origin_() : 0; }

void SvfClockDevice::send(const ClockSpan& span) {
  if (span.kind == ClockSpan::Kind::Clocks && span.count == 0) return;
  sink_.take(span);
}

void SvfClockDevice::sendClocks(std::uint64_t count, std::uint64_t tmsPattern) {
  clocks_.setClocks(count, tmsPattern, line());
  send(clocks_);
}

void SvfClockDevice::moveTo(TapState to) {
  if (!state::isTapState(to)) return;
  sendPath(pathBetween(state_, to));
  state_ = to;
}

SvfClockDevice::ScanSettings* SvfClockDevice::settings(TapRegister reg) {
  switch (reg) {
    case TapRegister::IR: return &ir_;
    case TapRegister::DR: return &dr_;
    default: return nullptr;
  }
}

void SvfClockDevice::setEndState(TapState state, TapRegister reg) {
  if (ScanSettings* scan = settings(reg)) scan->endState = state;
}

void SvfClockDevice::setHeaderTrailer(const BitVector& pattern,
                                      converter::tap::HeaderTrailerKind kind) {
  using Kind = converter::tap::HeaderTrailerKind;
  ScanSettings& scan = kind == Kind::IRHeader || kind == Kind::IRTrailer ? ir_ : dr_;
  const bool header = kind == Kind::IRHeader || kind == Kind::DRHeader;
  if (kind != Kind::IRHeader && kind != Kind::IRTrailer && kind != Kind::DRHeader &&
      kind != Kind::DRTrailer) {
    return;
  }
  // A pattern of no bits switches the header or trailer off and keeps the
  // last one, which the same pattern switches on again.
  (header ? scan.headerOn : scan.trailerOn) = pattern.length() > 0;
  if (pattern.length() > 0) (header ? scan.header : scan.trailer) = pattern;
}

void SvfClockDevice::store(ScanSettings& scan, const BitVector* tdi, const BitVector* tdo,
                           const BitVector* mask) {
  if (given(tdi)) scan.tdi = *tdi;
  // A MASK belongs to scans of its own length: a kept one of another length
  // than the new TDO goes, and the scan compares every bit.
  if (given(tdo) && !given(mask) && !scan.mask.empty() && scan.mask.length() != tdo->length()) {
    scan.mask.clear();
  }
  if (given(tdo)) {
    scan.tdo = *tdo;
  } else {
    scan.tdo.clear();
  }
  if (given(mask)) scan.mask = *mask;
}

void SvfClockDevice::shiftRegister(TapRegister reg, const BitVector* tdi, const BitVector* tdo,
                                   const BitVector* mask, bool pause) {
  ScanSettings* scan = settings(reg);
  if (scan == nullptr) return;
  store(*scan, tdi, tdo, mask);
  shift(*scan, reg == TapRegister::IR, pause);
}

namespace {

// The first (up to) 64 bits of a vector held in memory.
std::uint64_t leadingWord(const converter::bitvector::BitVector& vector) {
  const std::uint32_t* words = vector.wordsInMemory();
  const std::uint32_t count = vector.wordCount();
  return (count > 0 ? words[0] : 0) | std::uint64_t{count > 1 ? words[1] : 0u} << 32;
}

bool inMemory(const converter::bitvector::BitVector& vector) {
  return vector.wordsInMemory() != nullptr || vector.wordCount() == 0;
}

}  // namespace

bool SvfClockDevice::shiftShort(ScanSettings& scan, qbx::TmsPath toCapture, std::uint64_t postTms,
                                int postClocks, std::uint64_t origin) {
  // A scan of no header or trailer whose bits are in memory: its words go
  // straight into one span, as writeWhole() would lay them out.
  if (scan.headerOn || scan.trailerOn || scan.tdi.length() > 64 || !inMemory(scan.tdi)) return false;
  const bool compared = !scan.tdo.empty() && (!scan.mask.empty() || settings_.emulateUnmaskedCompare);
  if (compared && (!inMemory(scan.tdo) || !inMemory(scan.mask))) return false;
  qbx::ShiftSpans::ShortData data;
  data.bits = scan.tdi.length();
  data.tdi = leadingWord(scan.tdi);
  if (compared) {
    data.tdo = leadingWord(scan.tdo);
    // No MASK compares every bit; a MASK holds 1 where a bit is not compared.
    data.compare = scan.mask.empty() ? ~std::uint64_t{0} : ~leadingWord(scan.mask);
  }
  if (!qbx::ShiftSpans::writeShort(toCapture, data, postTms, postClocks, origin, clocks_)) return false;
  if (!scan.tdo.empty() && !compared) ++uncompared_;
  return true;
}

std::size_t SvfClockDevice::shiftParts(ScanSettings& scan, qbx::ShiftSpans::Part* parts) {
  std::size_t count = 0;
  if (scan.headerOn) {
    headerBits_.setVector(scan.header);
    parts[count].bits = scan.header.length();
    parts[count++].tdi = &headerBits_;
  }
  tdiBits_.setVector(scan.tdi);
  qbx::ShiftSpans::Part& data = parts[count++];
  data.bits = scan.tdi.length();
  data.tdi = &tdiBits_;
  if (!scan.tdo.empty()) {
    if (!scan.mask.empty() || settings_.emulateUnmaskedCompare) {
      tdoBits_.setVector(scan.tdo);
      maskBits_.setVector(scan.mask);
      data.tdo = &tdoBits_;
      // No MASK compares every bit; a MASK holds 1 where a bit is not compared.
      if (!scan.mask.empty()) data.mask = &maskBits_;
    } else {
      ++uncompared_;
    }
  }
  if (scan.trailerOn) {
    trailerBits_.setVector(scan.trailer);
    parts[count].bits = scan.trailer.length();
    parts[count++].tdi = &trailerBits_;
  }
  return count;
}

void SvfClockDevice::shift(ScanSettings& scan, bool ir, bool pause) {
  // The path to the capture state, the bits, then from Exit1 to the end
  // state (through Pause first for SIRP and SDRP).
  const TapState capture = ir ? state::CIR : state::CDR;
  const qbx::TmsPath to_capture = pathBetween(state_, capture);
  const TapState exit1 = ir ? state::E1I : state::E1D;
  const TapState pause_state = ir ? state::PIR : state::PDR;
  const bool through_pause = pause && scan.endState != pause_state;
  const qbx::TmsPath to_pause = through_pause ? pathBetween(exit1, pause_state) : qbx::TmsPath();
  const qbx::TmsPath to_end = state::isTapState(scan.endState)
                                  ? pathBetween(through_pause ? pause_state : exit1, scan.endState)
                                  : qbx::TmsPath();
  const std::uint64_t post_tms = to_pause.bits() | std::uint64_t{to_end.bits()} << to_pause.clocks();
  const int post_clocks = to_pause.clocks() + to_end.clocks();
  const std::uint64_t origin = line();
  const TapState end = state::isTapState(scan.endState) ? scan.endState
                       : through_pause                  ? pause_state
                                                        : exit1;
  if (shiftShort(scan, to_capture, post_tms, post_clocks, origin)) {
    state_ = end;
    send(clocks_);
    return;
  }
  std::array<qbx::ShiftSpans::Part, qbx::ShiftSpans::kMaxParts> parts;
  const std::size_t count = shiftParts(scan, parts.data());
  const qbx::TmsPath to_shift = qbx::ShiftSpans::throughCapture(to_capture, parts.data(), count);
  if (qbx::ShiftSpans::writeWhole(to_shift, parts.data(), count, post_tms, post_clocks, origin,
                                  clocks_)) {
    // A short scan, as one span.
    state_ = end;
    send(clocks_);
    return;
  }
  sendPath(to_shift);
  const std::size_t written = qbx::ShiftSpans::write(parts.data(), count, origin, shiftSpans_.data());
  for (std::size_t i = 0; i < written; ++i) send(shiftSpans_[i]);
  state_ = exit1;
  if (through_pause) moveTo(pause_state);
  moveTo(scan.endState);
}

void SvfClockDevice::runTest(TapState runState, TapState endState, TapSignal /*clock*/,
                             std::uint32_t count) {
  // TCK and SCK counts are run alike: the controller has one clock.
  moveTo(runState);
  // TMS high holds Test-Logic-Reset, low every other state.
  sendClocks(count, qbx::constantPattern(state_ == state::TLR));
  moveTo(endState);
}

std::uint32_t SvfClockDevice::clocksFor(double seconds, bool minimum) const {
  const double clocks = settings_.tckFrequency * seconds;
  if (!std::isfinite(clocks) || clocks < 0.0 || clocks >= kClockCounterLimit) {
    // A minimum the counter cannot hold cannot be run; a maximum that large bounds nothing.
    if (minimum) throw converter::device::TapDeviceException(kRunTestTooLong);
    return kMaximumClocks;
  }
  return static_cast<std::uint32_t>(clocks);
}

void SvfClockDevice::runTestMinTime(TapState runState, TapState endState, TapSignal clock,
                                    std::uint32_t count, double minSeconds) {
  const std::uint32_t at_least = clocksFor(minSeconds, true);
  runTest(runState, endState, clock, count > at_least ? count : at_least);
}

void SvfClockDevice::runTestMinMaxTime(TapState runState, TapState endState, TapSignal clock,
                                       std::uint32_t count, double minSeconds,
                                       double maxSeconds) {
  const std::uint32_t at_least = clocksFor(minSeconds, true);
  const std::uint32_t at_most = clocksFor(maxSeconds, false);
  const std::uint32_t clocks = count > at_least ? count : at_least;
  runTest(runState, endState, clock, clocks < at_most ? clocks : at_most);
}

void SvfClockDevice::goToStates(const std::vector<TapState>& states, StateTiming timing) {
  if (timing != StateTiming::Immediate) return;
  for (const TapState s : states) moveTo(s);
}

void SvfClockDevice::clockTms(const BitVector& tmsBits, StateTiming timing) {
  if (timing != StateTiming::Immediate) return;
  for (std::uint32_t i = 0; i < tmsBits.length(); ++i) {
    sendClocks(1, qbx::constantPattern(tmsBits.bit(i)));
    state_ = state::nextTapState(state_, tmsBits.bit(i));
  }
}

void SvfClockDevice::setSignal(TapSignal signal, SignalMode mode) {
  if (signal != TapSignal::TRST) return;
  ClockSpan trst;
  trst.kind = ClockSpan::Kind::Trst;
  trst.origin = line();
  switch (mode) {
    case SignalMode::On:
      trst.trst = true;
      // An asserted TRST holds the TAP in Test-Logic-Reset without a clock.
      state_ = state::TLR;
      break;
    case SignalMode::Off:
    // A tri-stated TRST is pulled up, so it no longer holds the TAP in reset.
    case SignalMode::Tristate:
      trst.trst = false;
      break;
    default:
      return;
  }
  send(trst);
}

void SvfClockDevice::reset() {
  ir_ = ScanSettings{};
  dr_ = ScanSettings{};
  state_ = state::TLR;
}

void SvfClockDevice::onBegin() {
  if (initialState_ != state::UNK) {
    // The TAP is taken to be there already.
    state_ = initialState_;
    return;
  }
  sendClocks(kResetClocks, qbx::constantPattern(true));
  state_ = state::TLR;
}

void SvfClockDevice::onFinish() {
  if (finalState_ != state::UNK && state_ != finalState_) moveTo(finalState_);
}

}  // namespace converter::verify
