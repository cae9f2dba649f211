#pragma once

// RecordingTapDevice: a TapDevice for the readers' tests that writes every
// call, with its arguments, as one line of text into a shared log. Its generator,
// RecordingBlockGenerator, logs the execution-block bracket into the same log,
// so a test sees the whole sequence a reader produces in order.
//
// Vectors print as their bits, highest first ("10101011"), "-" when absent
// and "()" when empty; vectors longer than 64 bits print as "<length>:<hex>".
//
// Example:
//   std::vector<std::string> log;
//   RecordingBlockGenerator generator(log);
//   RecordingTapDevice device(generator, log);
//   device.halt();                       // log: {"halt"}

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/device/tap_device.h"
#include "converter/generator/tap_generator.h"

namespace converter::device {

/// A do-nothing generator that logs the opening and closing of execution blocks.
class RecordingBlockGenerator : public converter::generator::TapStubGenerator {
 public:
  explicit RecordingBlockGenerator(std::vector<std::string>& log)
      : TapStubGenerator(converter::generator::ByteOrder::LittleEndian, nullptr, nullptr),
        log_(log) {}

  void openExecutionBlock(const std::string& name) override { log_.push_back("openExecutionBlock " + name); }
  void closeExecutionBlock(const std::string& name) override { log_.push_back("closeExecutionBlock " + name); }

 private:
  std::vector<std::string>& log_;
};

class RecordingTapDevice : public converter::device::TapDevice {
 public:
  using BitVector = converter::bitvector::BitVector;
  using HeaderTrailerKind = converter::tap::HeaderTrailerKind;
  using SignalMode = converter::device::SignalMode;
  using StateTiming = converter::device::StateTiming;
  using TapRegister = converter::device::TapRegister;
  using TapSignal = converter::device::TapSignal;
  using TapState = converter::tap::TapState;

  RecordingTapDevice(RecordingBlockGenerator& generator, std::vector<std::string>& log)
      : TapDevice(&generator, nullptr, converter::tap::UNK, converter::tap::UNK), log_(log) {}

  /// Makes the call that writes the `count`-th log line (1-based) throw a TapDeviceException.
  void failAtLogLine(std::size_t count) { failAt_ = count; }

  /// The text form of a vector argument.
  static std::string bits(const BitVector* vector) {
    if (!vector) return "-";
    if (vector->length() == 0) return "()";
    if (vector->length() > 64) return std::to_string(vector->length()) + ":" + vector->toHexText();
    std::string text;
    for (std::uint32_t i = vector->length(); i-- > 0;) text += vector->bit(i) ? '1' : '0';
    return text;
  }

  void setHeaderTrailer(const BitVector& pattern, HeaderTrailerKind kind) override {
    log("setHeaderTrailer " + bits(&pattern) + " " + converter::device::displayName(kind));
  }
  void shiftRegister(TapRegister reg, const BitVector* tdi, const BitVector* tdo, const BitVector* mask,
                     bool pause) override {
    log(std::string("shiftRegister ") + displayName(reg) + " tdi=" + bits(tdi) + " tdo=" + bits(tdo) +
        " mask=" + bits(mask) + (pause ? " pause" : ""));
  }
  void clockTms(const BitVector& tmsBits, StateTiming timing) override {
    log("clockTms " + bits(&tmsBits) + " " + displayName(timing));
  }
  void goToStates(const std::vector<TapState>& states, StateTiming timing) override {
    std::string text = "goToStates";
    for (TapState state : states) text += " " + std::to_string(state);
    log(text + " " + displayName(timing));
  }
  void setEndState(TapState state, TapRegister reg) override {
    log("setEndState " + std::to_string(state) + " " + displayName(reg));
  }
  void setSignal(TapSignal signal, SignalMode mode) override {
    log(std::string("setSignal ") + displayName(signal) + " " + displayName(mode));
  }
  void runTestMinMaxTime(TapState runState, TapState endState, TapSignal clock, std::uint32_t count,
                         double minSeconds, double maxSeconds) override {
    log("runTestMinMaxTime " + run(runState, endState, clock, count) + " " + number(minSeconds) + " " +
        number(maxSeconds));
  }
  void runTestMinTime(TapState runState, TapState endState, TapSignal clock, std::uint32_t count,
                      double minSeconds) override {
    log("runTestMinTime " + run(runState, endState, clock, count) + " " + number(minSeconds));
  }
  void runTest(TapState runState, TapState endState, TapSignal clock, std::uint32_t count) override {
    log("runTest " + run(runState, endState, clock, count));
  }
  void userExec(const std::string& name, const std::vector<std::string>& args) override {
    std::string text = "userExec " + name;
    for (const std::string& arg : args) text += " [" + arg + "]";
    log(text);
  }
  void halt() override { log("halt"); }
  void reset() override { log("reset"); }

 protected:
  void onBegin() override { log("begin"); }
  void onFinish() override { log("finish"); }

 private:
  static std::string run(TapState runState, TapState endState, TapSignal clock, std::uint32_t count) {
    return std::to_string(runState) + " " + std::to_string(endState) + " " + displayName(clock) + " " +
           std::to_string(count);
  }
  static std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  void log(std::string line) {
    log_.push_back(std::move(line));
    if (log_.size() == failAt_) throw converter::device::TapDeviceException("recording device failure");
  }

  std::vector<std::string>& log_;
  std::size_t failAt_ = 0;
};

}  // namespace converter::device
