#pragma once

// RecordingDevice: converts with one device while an SvfClockDevice, driven
// by the same calls, records the clocks the SVF asks for on a ClockTape. A
// check of the program then plays the tape instead of reading the SVF again.
//
// The converting device is called first, and its exceptions end the
// conversion as they would without the recording. The clock device's own
// failures (a RUNTEST time too long to run) only stop the tape: a check
// without a tape reads the SVF again and meets them there, where they have
// always been reported.
//
// Example:
//   ClockTape tape;
//   RecordingDevice recording(device, tape, settings);
//   SvfReader reader(recording, console, ...);
//   recording.setLineSource(reader);
//   reader.open("board.svf");   // the tape is closed when the device finishes

#include <string>
#include <vector>

#include "converter/device/tap_device.h"
#include "converter/verify/clock_tape.h"
#include "converter/verify/svf_clock_device.h"

namespace converter::verify {

class RecordingDevice : private detail::StubGenerator, public converter::device::TapDevice {
 public:
  using BitVector = converter::bitvector::BitVector;
  using TapState = converter::tap::TapState;
  using TapRegister = converter::device::TapRegister;
  using TapSignal = converter::device::TapSignal;
  using SignalMode = converter::device::SignalMode;
  using StateTiming = converter::device::StateTiming;

  RecordingDevice(converter::device::TapDevice& device, ClockTape& tape,
                  const SvfClockSettings& settings);

  /// The reader whose lines the recorded spans carry.
  void setLineSource(const converter::svf::SvfReader& reader);

  void setHeaderTrailer(const BitVector& pattern, converter::tap::HeaderTrailerKind kind) override;
  void shiftRegister(TapRegister reg, const BitVector* tdi, const BitVector* tdo,
                     const BitVector* mask, bool pause) override;
  void clockTms(const BitVector& tmsBits, StateTiming timing) override;
  void goToStates(const std::vector<TapState>& states, StateTiming timing) override;
  void setEndState(TapState state, TapRegister reg) override;
  void setSignal(TapSignal signal, SignalMode mode) override;
  void runTestMinMaxTime(TapState runState, TapState endState, TapSignal clock,
                         std::uint32_t count, double minSeconds, double maxSeconds) override;
  void runTestMinTime(TapState runState, TapState endState, TapSignal clock,
                      std::uint32_t count, double minSeconds) override;
  void runTest(TapState runState, TapState endState, TapSignal clock,
               std::uint32_t count) override;
  void userExec(const std::string& name, const std::vector<std::string>& args) override;
  void halt() override;
  void reset() override;

 protected:
  void onBegin() override;
  void onFinish() override;

 private:
  // Gives `operation` to the clock device while the tape records.
  template <typename Operation>
  void record(Operation operation) {
    if (!tape_.recording()) return;
    try {
      operation(clocks_);
    } catch (...) {
      tape_.abandon();
    }
  }

  converter::device::TapDevice& device_;
  ClockTape& tape_;
  SvfClockDevice clocks_;
  const converter::svf::SvfReader* reader_ = nullptr;
};

}  // namespace converter::verify
