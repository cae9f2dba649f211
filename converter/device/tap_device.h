#pragma once

// TapDevice: the abstract boundary-scan controller that the SVF reader drives.
// Every SVF command becomes exactly one call; the reader brackets a file with
// begin() and finish(). A device keeps the TAP state and the SVF settings that
// persist between commands and hands what it produces to its TapGenerator.
//
// The enumerations cross the interface as numbers with fixed codes, so the
// reader can pass them through unchanged; values outside a table are legal
// and ignored by the devices.
//
// Errors in this layer: a device operation that cannot be done throws
// TapDeviceException with one fixed message; the generator's exceptions pass
// through unchanged. The settings a device is built on are checked before it
// is (QK502Settings::firstProblem()).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/tap/tap_kinds.h"
#include "converter/tap/tap_state.h"

namespace converter::config {
class TapConfiguration;
}
namespace converter::generator {
class TapGenerator;
}

namespace converter::device {

using converter::bitvector::BitVector;
// The device model speaks in TAP states and header/trailer kinds throughout.
using converter::tap::HeaderTrailerKind;
using converter::tap::isTapState;
using converter::tap::kTapStateCount;
using converter::tap::TapState;
using enum converter::tap::TapState;

enum class TapRegister : int { Undefined = 0, IR = 1, DR = 2 };
/// The reader passes Immediate only; the other codes belong to the interface
/// and both devices ignore a move with any of them.
enum class StateTiming : int { Immediate = 0, PreDRShift = 1, PostDRShift = 2, PreIRShift = 3, PostIRShift = 4 };
enum class TapSignal : int { Unknown = 0, TRST = 1, TDI = 2, TDO = 3, TMS = 4, TCK = 5, SCK = 6 };
enum class SignalMode : int { Undefined = 0, On = 1, Off = 2, Tristate = 3, Absent = 4 };

/// Display names indexed by code ("IR Header", "TRISTATE", ...); "" when out of
/// range. (The converter prints none of them; the reader's tests log calls
/// with them.)
const char* displayName(TapRegister value);
const char* displayName(HeaderTrailerKind value);
const char* displayName(StateTiming value);
const char* displayName(TapSignal value);
const char* displayName(SignalMode value);

/// A failure of the device model, with one fixed message.
class TapDeviceException : public std::exception {
 public:
  explicit TapDeviceException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class TapDevice {
 public:
  /// Stores the members and copies both states into the generator.
  TapDevice(converter::generator::TapGenerator* generator,
            const converter::config::TapConfiguration* configuration,
            TapState initialState, TapState finalState);
  virtual ~TapDevice();
  TapDevice(const TapDevice&) = delete;
  TapDevice& operator=(const TapDevice&) = delete;

  // Vectors are lent for the call only; a device that needs one later copies it.
  // A null pointer or a vector of length 0 means the command did not give it.
  virtual void setHeaderTrailer(const BitVector& pattern, HeaderTrailerKind kind) = 0;
  virtual void shiftRegister(TapRegister reg, const BitVector* tdi, const BitVector* tdo,
                             const BitVector* mask, bool pause) = 0;
  virtual void clockTms(const BitVector& tmsBits, StateTiming timing) = 0;
  virtual void goToStates(const std::vector<TapState>& states, StateTiming timing) = 0;
  virtual void setEndState(TapState state, TapRegister reg) = 0;
  virtual void setSignal(TapSignal signal, SignalMode mode) = 0;
  virtual void runTestMinMaxTime(TapState runState, TapState endState, TapSignal clock,
                                 std::uint32_t count, double minSeconds, double maxSeconds) = 0;
  virtual void runTestMinTime(TapState runState, TapState endState, TapSignal clock,
                              std::uint32_t count, double minSeconds) = 0;
  virtual void runTest(TapState runState, TapState endState, TapSignal clock,
                       std::uint32_t count) = 0;
  /// Forwards to the generator's insertUserExec.
  virtual void userExec(const std::string& name, const std::vector<std::string>& args);
  virtual void halt() = 0;
  virtual void reset() = 0;
  /// Opens the program's main execution block, then sets the device up for
  /// the first command (onBegin).
  void begin();
  /// Lets the device finish the program (onFinish: final state move, the
  /// output file), then closes the main execution block.
  void finish();

  converter::generator::TapGenerator* generator() const { return generator_; }
  const converter::config::TapConfiguration* configuration() const { return configuration_; }
  TapState initialState() const { return initialState_; }
  TapState finalState() const { return finalState_; }

 protected:
  virtual void onBegin() = 0;
  virtual void onFinish() = 0;

  TapState initialState_;
  TapState finalState_;
  converter::generator::TapGenerator* generator_;
  const converter::config::TapConfiguration* configuration_;
};

/// The generic device: accepts every operation and does nothing, not even
/// forwarding XUSER calls.
class TapStubDevice : public TapDevice {
 public:
  using TapDevice::TapDevice;

  void setHeaderTrailer(const BitVector&, HeaderTrailerKind) override {}
  void shiftRegister(TapRegister, const BitVector*, const BitVector*, const BitVector*, bool) override {}
  void clockTms(const BitVector&, StateTiming) override {}
  void goToStates(const std::vector<TapState>&, StateTiming) override {}
  void setEndState(TapState, TapRegister) override {}
  void setSignal(TapSignal, SignalMode) override {}
  void runTestMinMaxTime(TapState, TapState, TapSignal, std::uint32_t, double, double) override {}
  void runTestMinTime(TapState, TapState, TapSignal, std::uint32_t, double) override {}
  void runTest(TapState, TapState, TapSignal, std::uint32_t) override {}
  void userExec(const std::string&, const std::vector<std::string>&) override {}
  void halt() override {}
  void reset() override {}
  void onBegin() override {}
  void onFinish() override {}
};

}  // namespace converter::device
