/*
 * Each device operation goes first to the wrapped converting device and then, while the tape still
 * records, to an SvfClockDevice whose spans land on the ClockTape. An exception from the
 * converting device leaves before anything is recorded. A failure of the clock device only
 * abandons the tape, and the conversion goes on. setLineSource must come before the reader drives
 * commands, so that spans carry SVF lines. onFinish closes the tape with the reader's last line
 * and the count of uncompared scans.
 */
#include "converter/verify/recording_device.h"

#include "converter/svf/svf_reader.h"

namespace converter::verify {

// The stub generator comes from the privately inherited StubGenerator, built first as the earlier
// base. The states come from the wrapped device, and clocks_ sends its spans to tape_.
RecordingDevice::RecordingDevice(converter::device::TapDevice& device, ClockTape& tape,
                                 const SvfClockSettings& settings)
    : TapDevice(&stubGenerator, nullptr, device.initialState(), device.finalState()),
      device_(device),
      tape_(tape),
      clocks_(tape, settings) {}

void RecordingDevice::setLineSource(const converter::svf::SvfReader& reader) {
  reader_ = &reader;
  clocks_.setLineSource(reader);
}

void RecordingDevice::setHeaderTrailer(const BitVector& pattern,
                                       converter::tap::HeaderTrailerKind kind) {
  device_.setHeaderTrailer(pattern, kind);
  record([&](SvfClockDevice& clocks) { clocks.setHeaderTrailer(pattern, kind); });
}

void RecordingDevice::shiftRegister(TapRegister reg, const BitVector* tdi, const BitVector* tdo,
                                    const BitVector* mask, bool pause) {
  // The tdi, tdo and mask pointers pass through unchanged to both devices; the clock device treats
  // null or empty as not given.
  device_.shiftRegister(reg, tdi, tdo, mask, pause);
  record([&](SvfClockDevice& clocks) { clocks.shiftRegister(reg, tdi, tdo, mask, pause); });
}

void RecordingDevice::clockTms(const BitVector& tmsBits, StateTiming timing) {
  device_.clockTms(tmsBits, timing);
  record([&](SvfClockDevice& clocks) { clocks.clockTms(tmsBits, timing); });
}

void RecordingDevice::goToStates(const std::vector<TapState>& states, StateTiming timing) {
  device_.goToStates(states, timing);
  record([&](SvfClockDevice& clocks) { clocks.goToStates(states, timing); });
}

void RecordingDevice::setEndState(TapState state, TapRegister reg) {
  device_.setEndState(state, reg);
  record([&](SvfClockDevice& clocks) { clocks.setEndState(state, reg); });
}

void RecordingDevice::setSignal(TapSignal signal, SignalMode mode) {
  device_.setSignal(signal, mode);
  record([&](SvfClockDevice& clocks) { clocks.setSignal(signal, mode); });
}

void RecordingDevice::runTestMinMaxTime(TapState runState, TapState endState, TapSignal clock,
                                        std::uint32_t count, double minSeconds,
                                        double maxSeconds) {
  // A minimum time of 2^32 clocks or more at the TCK frequency throws in the clock device;
  // record() catches it and abandons the tape.
  device_.runTestMinMaxTime(runState, endState, clock, count, minSeconds, maxSeconds);
  record([&](SvfClockDevice& clocks) {
    clocks.runTestMinMaxTime(runState, endState, clock, count, minSeconds, maxSeconds);
  });
}

void RecordingDevice::runTestMinTime(TapState runState, TapState endState, TapSignal clock,
                                     std::uint32_t count, double minSeconds) {
  device_.runTestMinTime(runState, endState, clock, count, minSeconds);
  record([&](SvfClockDevice& clocks) {
    clocks.runTestMinTime(runState, endState, clock, count, minSeconds);
  });
}

void RecordingDevice::runTest(TapState runState, TapState endState, TapSignal clock,
                              std::uint32_t count) {
  device_.runTest(runState, endState, clock, count);
  record([&](SvfClockDevice& clocks) { clocks.runTest(runState, endState, clock, count); });
}

void RecordingDevice::userExec(const std::string& name, const std::vector<std::string>& args) {
  device_.userExec(name, args);
  record([&](SvfClockDevice& clocks) { clocks.userExec(name, args); });
}

void RecordingDevice::halt() {
  device_.halt();
  record([](SvfClockDevice& clocks) { clocks.halt(); });
}

void RecordingDevice::reset() {
  device_.reset();
  record([](SvfClockDevice& clocks) { clocks.reset(); });
}

void RecordingDevice::onBegin() {
  // The hooks forward as begin() and finish(), so the clock device's own onBegin, with its reset
  // clocks, runs.
  device_.begin();
  record([](SvfClockDevice& clocks) { clocks.begin(); });
}

void RecordingDevice::onFinish() {
  device_.finish();
  // Recorded before the close, so the move to the final state is on the tape.
  record([](SvfClockDevice& clocks) { clocks.finish(); });
  // The expected clocks end on the line the reader stands on once it is done.
  tape_.close(reader_ != nullptr ? std::uint64_t{reader_->line()} : 0, clocks_.uncomparedScans());
}

}  // namespace converter::verify
