#pragma once

// SvfClockDevice: a TapDevice that packs nothing. Driven by the converter's
// own SvfReader, it turns each SVF command into the clocks the command asks
// the TAP for, as ClockSpans (the stream a program's clocks are held
// against, see qbx::ClockComparer), with the SVF line of each.
//
// An XSVF reader drives it as well (the same device operations); each span
// then carries the XSVF instruction's number where an SVF line would stand.
//
// It reads the SVF as qbxconv does, from the same rules and the TAP path
// table, but makes no macro codes, slots or records:
// - a move to a state takes the path table's path, at least one clock even
//   to the state the TAP is in (a RUNTEST in its own run state clocks once
//   to enter it and once for its end state);
// - a scan goes to Capture-IR or Capture-DR, shifts the header, the data and
//   the trailer (ShiftSpans), then goes from Exit1 to its end state (through
//   Pause first for SIRP and SDRP);
// - TDI and MASK persist per register until a scan gives new ones, TDO
//   belongs to its own scan, a stored MASK of another length than a scan's
//   new TDO is dropped; a scan with TDO compares when a MASK is stored or
//   `emulateUnmaskedCompare` is set (no MASK then compares every bit);
// - a run clocks in its run state with TMS high in Test-Logic-Reset and low
//   elsewhere; its length is the larger of its count and its minimum time at
//   the TCK frequency, cut to its maximum time (RUNTEST times of 2^32 clocks
//   or more fail, maximum times of that many bound nothing);
// - TRST ON puts the TAP into Test-Logic-Reset; OFF and Z release TRST;
// - without a known initial state the stream starts with the five TMS-high
//   clocks that reset the TAP from anywhere, and with a final state it ends
//   with the path there unless the TAP is there already.
//
// Example:
//   ClockComparer comparer(program);
//   SvfClockDevice device(comparer, settings);
//   SvfReader reader(device, console, true, false);
//   device.setLineSource(reader);
//   reader.open("board.svf");

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/device/tap_device.h"
#include "converter/generator/tap_generator.h"
#include "converter/verify/vector_bits.h"
#include "qbx/clock_span.h"

namespace converter::svf {
class SvfReader;
}

namespace converter::verify {

/// What an SVF file's clocks depend on beyond the file: the controller's TCK
/// (for RUNTEST times), whether a TDO without MASK is compared, and the
/// states -I and -F give.
struct SvfClockSettings {
  double tckFrequency = 500000.0;
  bool emulateUnmaskedCompare = true;
  converter::tap::TapState initialState = converter::tap::UNK;
  converter::tap::TapState finalState = converter::tap::TLR;
};

namespace detail {
// The generator a TapDevice must have; this device gives it nothing.
struct StubGenerator {
  converter::generator::TapStubGenerator stubGenerator{converter::generator::ByteOrder::LittleEndian,
                                                   nullptr, nullptr};
};
}  // namespace detail

class SvfClockDevice : private detail::StubGenerator, public converter::device::TapDevice {
 public:
  using BitVector = converter::bitvector::BitVector;
  using TapState = converter::tap::TapState;
  using TapRegister = converter::device::TapRegister;
  using TapSignal = converter::device::TapSignal;
  using SignalMode = converter::device::SignalMode;
  using StateTiming = converter::device::StateTiming;

  /// Sends the clocks to `sink`.
  SvfClockDevice(qbx::ClockSink& sink, const SvfClockSettings& settings);

  /// The reader whose line each span carries (none: line 0).
  void setLineSource(const converter::svf::SvfReader& reader);
  /// Where each span's origin comes from when the input is not SVF text (an
  /// XSVF reader's instruction number); called once per span.
  void setOriginSource(std::function<std::uint64_t()> origin) { origin_ = std::move(origin); }
  /// Scans with TDO that the settings leave uncompared (no MASK, no emulated compare).
  std::uint64_t uncomparedScans() const { return uncompared_; }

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
  void userExec(const std::string&, const std::vector<std::string>&) override {}
  void halt() override {}
  void reset() override;

 protected:
  void onBegin() override;
  void onFinish() override;

 private:
  // What the SVF keeps for scans of one register.
  struct ScanSettings {
    BitVector tdi;
    BitVector tdo;
    BitVector mask;     // 1 = do not compare, as the reader passes it
    BitVector header;
    BitVector trailer;
    bool headerOn = false;
    bool trailerOn = false;
    TapState endState = converter::tap::RTI;
  };

  std::uint64_t line() const;
  void send(const qbx::ClockSpan& span);
  // Clocks with nothing shifted, in a span kept from call to call.
  void sendClocks(std::uint64_t count, std::uint64_t tmsPattern);
  void sendPath(qbx::TmsPath path) {
    sendClocks(static_cast<std::uint64_t>(path.clocks()), path.bits());
  }
  // The path from the current state to `state`, at least one clock.
  void moveTo(TapState state);
  ScanSettings* settings(TapRegister reg);
  void store(ScanSettings& scan, const BitVector* tdi, const BitVector* tdo, const BitVector* mask);
  void shift(ScanSettings& scan, bool ir, bool pause);
  // The scan's header, data and trailer as parts (room for kMaxParts in
  // `parts`); returns how many. Counts a TDO the settings leave uncompared.
  std::size_t shiftParts(ScanSettings& scan, qbx::ShiftSpans::Part* parts);
  // The scan as one span of words, sent, when it is short and in memory;
  // false, with nothing sent, otherwise.
  bool shiftShort(ScanSettings& scan, qbx::TmsPath toCapture, std::uint64_t postTms,
                  int postClocks, std::uint64_t origin);
  std::uint32_t clocksFor(double seconds, bool minimum) const;

  qbx::ClockSink& sink_;
  SvfClockSettings settings_;
  std::function<std::uint64_t()> origin_;
  TapState state_ = converter::tap::TLR;
  ScanSettings ir_;
  ScanSettings dr_;
  // The bits of the scan being sent.
  VectorBits tdiBits_;
  VectorBits tdoBits_;
  VectorBits maskBits_;
  VectorBits headerBits_;
  VectorBits trailerBits_;
  // The spans being sent, kept from command to command.
  std::array<qbx::ClockSpan, qbx::ShiftSpans::kMaxSpans> shiftSpans_;
  qbx::ClockSpan clocks_;
  std::uint64_t uncompared_ = 0;
};

}  // namespace converter::verify
