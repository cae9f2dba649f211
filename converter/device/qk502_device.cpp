#include "converter/device/qk502_device.h"

#include <cassert>
#include <cmath>
#include <cstdint>

#include "converter/device/qk502_macro_code.h"
#include "converter/generator/tap_generator.h"

namespace converter::device {

namespace {

constexpr const char* kRunTestTooLong = "RUNTEST time exceeds 4294967295 clocks";

// The controller counts run clocks in a 32-bit register.
constexpr double kClockCounterLimit = 4294967296.0;
constexpr std::uint32_t kMaximumClocks = 0xFFFFFFFFU;

// A divider that is not positive falls back to the controller's reset value.
constexpr std::int32_t kDefaultClockDivider = 2;

// Bits 30 and 31 of a shift macro: compare TDO, and data held in vector memory.
using macro_code::kCompareBit;
using macro_code::kPreloadedBit;

// Five clocks with TMS 1 reach Test-Logic-Reset from any state.
constexpr int kResetClocks = 5;

}  // namespace

QK502Device::QK502Device(converter::generator::TapGenerator* generator,
                         const converter::config::QK502Settings& settings, TapState initialState,
                         TapState finalState, Flags flags)
    : TapDevice(generator, nullptr, initialState, finalState),
      deferExpectedUpdate_(flags.deferExpectedUpdate),
      keepTdi_(flags.keepTdi),
      keepTdo_(flags.keepTdo),
      keepMask_(flags.keepMask),
      loadOnTheFly_(flags.loadOnTheFly),
      vectorMemory_(settings.maximumVectors.value, settings.vectorSlotBitWidth.value) {
  assert(!settings.firstProblem());
  const double clock_frequency = settings.clockFrequency.value;
  const std::int32_t clock_divider = settings.clockDivider.value;
  // A missing or unreadable value means true: comparing is the safe side for
  // a test program.
  emulateUnmaskedCompare_ = settings.emulateUnmaskedCompare.valueOr(true);

  const std::int32_t divider = clock_divider > 0 ? clock_divider : kDefaultClockDivider;
  tckFrequency_ = clock_frequency / divider;
  resetState();
}

QK502Device::~QK502Device() = default;

void QK502Device::resetState() {
  ir_ = ScanSettings{};
  dr_ = ScanSettings{};
  sequence_.resetTo(TLR);
  generator_->insertSetupReset();
}

void QK502Device::setEndState(TapState state, TapRegister reg) {
  if (ScanSettings* scan = settings(reg)) scan->endState = state;
}

void QK502Device::setHeaderTrailer(const BitVector& pattern, HeaderTrailerKind kind) {
  bool* on = nullptr;
  BitVector* stored = nullptr;
  switch (kind) {
    case HeaderTrailerKind::IRHeader: on = &ir_.headerOn; stored = &ir_.header; break;
    case HeaderTrailerKind::IRTrailer: on = &ir_.trailerOn; stored = &ir_.trailer; break;
    case HeaderTrailerKind::DRHeader: on = &dr_.headerOn; stored = &dr_.header; break;
    case HeaderTrailerKind::DRTrailer: on = &dr_.trailerOn; stored = &dr_.trailer; break;
    default: return;
  }
  *on = pattern.length() > 0;
  // The generator keeps the last buffer of each kind, so an unchanged pattern
  // (or one switched back on after a length-0 command) needs no new buffer.
  if (pattern.length() > 0 && pattern != *stored) {
    *stored = pattern;
    generator_->insertBuffer(*stored, kind);
  }
}

void QK502Device::shiftRegister(TapRegister reg, const BitVector* tdi, const BitVector* tdo,
                                const BitVector* mask, bool pause) {
  switch (reg) {
    case TapRegister::IR: shiftIr(tdi, tdo, mask, pause); break;
    case TapRegister::DR: shiftDr(tdi, tdo, mask, pause); break;
    default: break;
  }
}

void QK502Device::shiftIr(const BitVector* tdi, const BitVector* tdo, const BitVector* mask,
                          bool pause) {
  shift(TapRegister::IR, ScanStates{CIR, E1I, PIR}, tdi, tdo, mask, pause);
}

void QK502Device::shiftDr(const BitVector* tdi, const BitVector* tdo, const BitVector* mask,
                          bool pause) {
  shift(TapRegister::DR, ScanStates{CDR, E1D, PDR}, tdi, tdo, mask, pause);
}

const QK502Device::ScanCodes& QK502Device::makeScanCodes(TapRegister reg, ScanCodes& codes, const ScanStates& states,
                                                         const ScanSettings& scan, bool pause) {
  const TapState start = sequence_.currentState();
  codes.valid = false;
  ShiftCaptureMacro capture;
  ShiftMacro plain;

  const bool fresh = sequence_.entryCount() == 1;
  sequence_.goToState(states.capture);
  const BitVector pre = sequence_.tmsBits();
  capture.setPreShift(pre);
  plain.setPreShift(pre);
  // Capture, Shift and the last bit into Exit1 belong to the macro itself;
  // the sequence only has to know the TAP is in Exit1 now.
  sequence_.goToState(states.exit);
  sequence_.restart();
  if (pause && scan.endState != states.pause) sequence_.goToState(states.pause);
  sequence_.goToState(scan.endState);
  const BitVector post = sequence_.tmsBits();
  capture.setPostShift(post);
  plain.setPostShift(post);
  if (reg == TapRegister::IR) {
    capture.selectIrHeaderTrailer(scan.headerOn, scan.trailerOn);
    plain.selectIrHeaderTrailer(scan.headerOn, scan.trailerOn);
  } else {
    capture.selectDrHeaderTrailer(scan.headerOn, scan.trailerOn);
    plain.selectDrHeaderTrailer(scan.headerOn, scan.trailerOn);
  }
  sequence_.restart();
  // A path that could not be packed threw above and keeps nothing.
  codes.valid = fresh && isTapState(start);
  codes.start = start;
  codes.endState = scan.endState;
  codes.pause = pause;
  codes.headerOn = scan.headerOn;
  codes.trailerOn = scan.trailerOn;
  codes.after = sequence_.currentState();
  codes.capture = capture.code();
  codes.plain = plain.code();
  return codes;
}

void QK502Device::shift(TapRegister reg, const ScanStates& states, const BitVector* tdi,
                        const BitVector* tdo, const BitVector* mask, bool pause) {
  ScanSettings& scan = *settings(reg);
  const ScanCodes& codes = scanCodes(reg, states, scan, pause);

  updateTdi(reg, tdi);
  const bool on_the_fly = loadOnTheFly_ || !vectorMemory_.preloads(scan.tdi.length());
  if (!deferExpectedUpdate_) updateTdoMask(reg, tdo, mask);

  if (!scan.tdo.empty()) {
    const bool compare = !scan.mask.empty() || emulateUnmaskedCompare_;
    std::uint32_t code = codes.capture & ~(kCompareBit | kPreloadedBit);
    if (!on_the_fly) code |= kPreloadedBit;
    if (compare && !on_the_fly) code |= kCompareBit;
    // Without a MASK an emulated compare checks every bit: a mask of zeros.
    const BitVector& used_mask =
        compare && scan.mask.empty() ? zeroMask(scan.tdo.length()) : scan.mask;
    generator_->insertMacro(code, scan.tdi, scan.tdo, used_mask,
                            {.expectTdo = true, .useMask = compare, .loadOnTheFly = on_the_fly});
  } else {
    generator_->insertMacro(codes.plain, scan.tdi, scan.tdo, noVector_, {.loadOnTheFly = on_the_fly});
  }

  if (deferExpectedUpdate_) updateTdoMask(reg, tdo, mask);
}

namespace {

bool given(const BitVector* vector) { return vector != nullptr && vector->length() > 0; }

// A given vector replaces the stored one; a missing one keeps or empties it.
// A long one is copied only when it differs: scan data can be millions of
// bits in a file. A short one is copied outright, which costs less than
// comparing it first.
void updateStored(BitVector& stored, const BitVector* vector, bool keep) {
  if (given(vector)) {
    if (vector->wordCount() <= BitVector::kInlineWords || stored != *vector) stored = *vector;
  } else if (!keep) {
    stored.clear();
  }
}

}  // namespace

void QK502Device::updateTdi(TapRegister reg, const BitVector* tdi) {
  if (ScanSettings* scan = settings(reg)) updateStored(scan->tdi, tdi, keepTdi_);
}

void QK502Device::updateTdoMask(TapRegister reg, const BitVector* tdo, const BitVector* mask) {
  ScanSettings* scan = settings(reg);
  if (scan == nullptr) return;
  // A MASK belongs to scans of its own length: after a length change a scan
  // without MASK compares every bit, so a kept MASK of another length goes.
  if (given(tdo) && !given(mask) && !scan->mask.empty() && scan->mask.length() != tdo->length()) {
    scan->mask.clear();
  }
  updateStored(scan->tdo, tdo, keepTdo_);
  updateStored(scan->mask, mask, keepMask_);
}

QK502Device::ScanSettings* QK502Device::settings(TapRegister reg) {
  switch (reg) {
    case TapRegister::IR: return &ir_;
    case TapRegister::DR: return &dr_;
    default: return nullptr;
  }
}

const BitVector& QK502Device::zeroMask(std::uint32_t length) {
  if (zeroMask_.length() != length) zeroMask_ = BitVector(length, false);
  return zeroMask_;
}

void QK502Device::runTest(TapState runState, TapState endState, TapSignal /*clock*/,
                          std::uint32_t count) {
  // TCK and SCK counts are run alike: the controller has one clock.
  BistMacro run;
  if (runState != UNK) sequence_.goToState(runState);
  run.setRunStatePath(sequence_.tmsBits());
  sequence_.restart();
  if (endState != UNK) sequence_.goToState(endState);
  run.setPostShift(sequence_.tmsBits());
  sequence_.restart();
  generator_->insertEmptyVector(run.code(), count);
}

void QK502Device::runTestMinTime(TapState runState, TapState endState, TapSignal clock,
                                 std::uint32_t count, double minSeconds) {
  const std::uint32_t min_clocks = minimumClocksFor(minSeconds);
  runTest(runState, endState, clock, count > min_clocks ? count : min_clocks);
}

void QK502Device::runTestMinMaxTime(TapState runState, TapState endState, TapSignal clock,
                                    std::uint32_t count, double minSeconds, double maxSeconds) {
  const std::uint32_t min_clocks = minimumClocksFor(minSeconds);
  const std::uint32_t max_clocks = maximumClocksFor(maxSeconds);
  std::uint32_t clocks = count > min_clocks ? count : min_clocks;
  if (clocks > max_clocks) clocks = max_clocks;
  runTest(runState, endState, clock, clocks);
}

std::uint32_t QK502Device::minimumClocksFor(double seconds) const {
  // A time the counter cannot hold must not wrap into a shorter run: the
  // target would get less time than the test asks for. A negative product
  // only comes from an integer time that wrapped before it got here.
  const double clocks = tckFrequency_ * seconds;
  if (!std::isfinite(clocks) || clocks < 0.0 || clocks >= kClockCounterLimit) {
    throw TapDeviceException(kRunTestTooLong);
  }
  return static_cast<std::uint32_t>(clocks);
}

std::uint32_t QK502Device::maximumClocksFor(double seconds) const {
  // A bound beyond the counter bounds nothing.
  const double clocks = tckFrequency_ * seconds;
  if (!std::isfinite(clocks) || clocks < 0.0 || clocks >= kClockCounterLimit) {
    return kMaximumClocks;
  }
  return static_cast<std::uint32_t>(clocks);
}

void QK502Device::goToStates(const std::vector<TapState>& states, StateTiming timing) {
  if (timing != StateTiming::Immediate) return;
  sequence_.goThroughStates(states);
  sendStateMove();
}

void QK502Device::clockTms(const BitVector& tmsBits, StateTiming timing) {
  if (timing != StateTiming::Immediate) return;
  sequence_.appendTmsBits(tmsBits);
  sendStateMove();
}

void QK502Device::sendStateMove() {
  StateMacro move;
  move.setTotalShift(sequence_.tmsBits());
  sequence_.restart();
  generator_->insertEmptyVector(move.code(), 0);
}

void QK502Device::setSignal(TapSignal signal, SignalMode mode) {
  if (signal != TapSignal::TRST) return;
  switch (mode) {
    case SignalMode::On:
      generator_->insertTrstSetting(converter::tap::TrstSetting::Assert);
      // An asserted TRST holds the TAP in Test-Logic-Reset without a clock.
      sequence_.resetTo(TLR);
      break;
    case SignalMode::Off:
    // A tri-stated TRST is pulled up, so it no longer holds the TAP in reset.
    case SignalMode::Tristate:
      generator_->insertTrstSetting(converter::tap::TrstSetting::Release);
      break;
    default:
      break;
  }
}

void QK502Device::halt() {}

void QK502Device::reset() {
  resetState();
  generator_->insertSetupReset();
}

void QK502Device::onBegin() {
  if (initialState_ != UNK) {
    // The TAP is taken to be there already: nothing to program or clock.
    sequence_.goToState(initialState_);
    sequence_.restart();
    return;
  }
  generator_->insertConfigurationRegisters();
  sequence_.goToState(TLR);
  sequence_.restart();
  for (int i = 0; i < kResetClocks; ++i) sequence_.appendTms(true);
  sendStateMove();
}

void QK502Device::onFinish() {
  if (finalState_ != UNK && sequence_.currentState() != finalState_) {
    sequence_.goToState(finalState_);
  }
  if (sequence_.entryCount() > 1) sendStateMove();
  generator_->writeOutput();
}

}  // namespace converter::device
