#pragma once

// QK502Device: the TapDevice for the QK502 scan controller. It follows the
// TAP with a TapStateSequence, keeps the SVF settings that persist between
// commands (end states, headers and trailers, stored TDI/TDO/MASK), and turns
// every operation into one 32-bit macro code, plus the data vectors of a scan,
// for its generator.
//
// Example:
//   QK502Device device(&generator, settings, UNK, TLR);
//   device.begin();                                  // reset: code 0x0503007C
//   device.shiftRegister(TapRegister::IR, &tdi, &tdo, nullptr, false);
//   device.finish();                                 // final move, writeOutput()
//
// The macro code (bit 0 is the least significant bit):
//   0-6   pre-shift TMS path, aligned to bit 6 (run entry of a BistMacro: 0-7)
//   7     eighth clock of a state move; last run-entry clock of a BistMacro
//   8     ninth clock of a state move; always set in the two shift kinds
//   9-15  post-shift TMS path, clock i at bit 9 + i
//   16-17 kind: 0 run, 1 shift, 2 shift with capture, 3 state move
//   18-20 header/trailer selection
//   21    bit 7 is part of the path      22  bit 8 is part of the path
//   24-26 pre-shift clock count (run entry: count - 1)
//   27-29 post-shift clock count
//   30    compare TDO                    31  data held in vector memory

#include <cstdint>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/config/qk502_settings.h"
#include "converter/device/qk502_macro_code.h"
#include "converter/device/tap_device.h"
#include "converter/device/tap_state_sequence.h"
#include "converter/generator/vector_memory.h"

namespace converter::device {

/// What a QK502Device keeps between scans and how it loads data. The defaults
/// are the converter's; the converter sets only loadOnTheFly (-L), and the
/// other settings are used by the tests alone.
struct QK502DeviceFlags {
  bool deferExpectedUpdate = false;
  bool keepTdi = true;
  bool keepTdo = false;
  bool keepMask = true;
  bool loadOnTheFly = false;
};

class QK502Device : public TapDevice {
 public:
  /// A 32-bit QK502 macro code under construction; the kinds below start from
  /// their own fixed codes. Macros are small values: fill one, take code().
  class TapMacro {
   public:
    /// A macro starting from `initialCode`.
    explicit TapMacro(std::uint32_t initialCode = 0) : code_(initialCode) {}
    virtual ~TapMacro() = default;
    TapMacro(const TapMacro&) = default;
    TapMacro& operator=(const TapMacro&) = default;

    /// The path clocked before the shift, up to 7 clocks, clock 0 in bit 0.
    virtual void setPreShift(const BitVector& tms);
    /// The path clocked after the shift (or run), up to 7 clocks.
    virtual void setPostShift(const BitVector& tms);
    /// Selection 0 to 3 for an IR scan with or without header and trailer.
    void selectIrHeaderTrailer(bool header, bool trailer);
    /// Selection 0, 4, 5 or 6 for a DR scan with or without header and trailer.
    void selectDrHeaderTrailer(bool header, bool trailer);

    /// The code as built so far.
    std::uint32_t code() const { return code_; }

   protected:
    /// The code's kind field: 0 run, 1 shift, 2 shift with capture, 3 state move.
    static constexpr std::uint32_t kind(std::uint32_t k) {
      return k << macro_code::kKindShift;
    }

    std::uint32_t code_;
  };

  /// A run in a TAP state (RUNTEST), kind 0.
  class BistMacro : public TapMacro {
   public:
    BistMacro() : TapMacro(kind(0)) {}
    /// The path clocked to enter the run state, 1 to 8 clocks.
    virtual void setRunStatePath(const BitVector& tms);
  };

  /// A scan without expected TDO, kind 1.
  class ShiftMacro : public TapMacro {
   public:
    ShiftMacro() : TapMacro(kind(1) | macro_code::kClock9Bit) {}
  };

  /// A scan with expected TDO, kind 2.
  class ShiftCaptureMacro : public TapMacro {
   public:
    ShiftCaptureMacro() : TapMacro(kind(2) | macro_code::kClock9Bit) {}
  };

  /// A pure state move (STATE, raw TMS, the reset of begin(), the final move), kind 3.
  class StateMacro : public TapMacro {
   public:
    StateMacro() : TapMacro(kind(3)) {}
    /// Up to 9 clocks before the shift; clocks 7 and 8 use bits 7 and 8.
    void setPreShift(const BitVector& tms) override;
    /// All clocks of a state move, up to 16, spread over every path field.
    void setTotalShift(const BitVector& tms);
  };

  using Flags = QK502DeviceFlags;

  /// A device on `settings` that QK502Settings::firstProblem() accepts (its
  /// clock is not checked again); the generator is not owned.
  QK502Device(converter::generator::TapGenerator* generator, const converter::config::QK502Settings& settings,
              TapState initialState, TapState finalState, Flags flags = {});
  ~QK502Device() override;

  void setHeaderTrailer(const BitVector& pattern, HeaderTrailerKind kind) override;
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
  void halt() override;
  void reset() override;

  /// True when scans with TDO but no MASK still compare (EmulateUnmaskedCompare).
  bool emulateUnmaskedCompare() const { return emulateUnmaskedCompare_; }
  /// The longest TDI that may be held in vector memory.
  std::uint32_t maxPreloadBits() const { return vectorMemory_.preloadBits(); }
  /// TCK frequency in Hz (ClockFrequency / ClockDivider).
  double tckFrequency() const { return tckFrequency_; }
  /// The current TAP state.
  TapState currentState() const { return sequence_.currentState(); }

 protected:
  void onBegin() override;
  void onFinish() override;

 private:
  // What a scan register keeps between commands. An empty vector (length 0)
  // means nothing is stored.
  struct ScanSettings {
    BitVector tdi;
    BitVector tdo;
    BitVector mask;
    BitVector header;   // last non-empty HIR/HDR pattern
    BitVector trailer;  // last non-empty TIR/TDR pattern
    bool headerOn = false;
    bool trailerOn = false;
    TapState endState = RTI;
  };
  // The fixed states a scan of one register passes through.
  struct ScanStates {
    TapState capture;
    TapState exit;
    TapState pause;
  };
  // The macro codes of a scan follow from where it starts and what it is
  // asked for; a register's scans mostly repeat the last one's, so its
  // codes are kept, with what they were made from.
  struct ScanCodes {
    bool valid = false;
    TapState start = UNK;
    TapState endState = UNK;
    bool pause = false;
    bool headerOn = false;
    bool trailerOn = false;
    TapState after = UNK;  // where the scan leaves the TAP
    std::uint32_t capture = 0;
    std::uint32_t plain = 0;
  };

  void resetState();
  void shiftIr(const BitVector* tdi, const BitVector* tdo, const BitVector* mask, bool pause);
  void shiftDr(const BitVector* tdi, const BitVector* tdo, const BitVector* mask, bool pause);
  void shift(TapRegister reg, const ScanStates& states, const BitVector* tdi,
             const BitVector* tdo, const BitVector* mask, bool pause);
  // The codes of a scan of `reg` from the sequence's current state, moving
  // the sequence to the scan's end state.
  // The kept codes are checked inline: a scan mostly repeats the last one of
  // its register.
  const ScanCodes& scanCodes(TapRegister reg, const ScanStates& states, const ScanSettings& scan, bool pause) {
    ScanCodes& codes = reg == TapRegister::IR ? irCodes_ : drCodes_;
    // Only a sequence without pending clocks starts where the kept codes did.
    if (codes.valid && sequence_.entryCount() == 1 && codes.start == sequence_.currentState() &&
        codes.endState == scan.endState && codes.pause == pause && codes.headerOn == scan.headerOn &&
        codes.trailerOn == scan.trailerOn) {
      sequence_.resetTo(codes.after);
      return codes;
    }
    return makeScanCodes(reg, codes, states, scan, pause);
  }
  const ScanCodes& makeScanCodes(TapRegister reg, ScanCodes& codes, const ScanStates& states,
                                 const ScanSettings& scan, bool pause);
  void updateTdi(TapRegister reg, const BitVector* tdi);
  void updateTdoMask(TapRegister reg, const BitVector* tdo, const BitVector* mask);
  // The settings of IR or DR; null for any other register.
  ScanSettings* settings(TapRegister reg);
  // Packs the clocks recorded since the last restart into a StateMacro and sends it.
  void sendStateMove();
  // A RUNTEST minimum time as TCK clocks; throws when the counter cannot hold it.
  std::uint32_t minimumClocksFor(double seconds) const;
  // A RUNTEST maximum time as TCK clocks; beyond the counter it bounds nothing.
  std::uint32_t maximumClocksFor(double seconds) const;
  // An all-zero mask of `length` bits, kept for the next scan of that length.
  const BitVector& zeroMask(std::uint32_t length);

  bool emulateUnmaskedCompare_ = true;
  bool deferExpectedUpdate_;
  bool keepTdi_;
  bool keepTdo_;
  bool keepMask_;
  bool loadOnTheFly_;
  // What the vector slots hold; scans longer than that are loaded on the fly.
  converter::generator::VectorMemory vectorMemory_;
  double tckFrequency_ = 0.0;
  ScanSettings ir_;
  ScanSettings dr_;
  TapStateSequence sequence_{TLR};
  ScanCodes irCodes_;
  ScanCodes drCodes_;
  BitVector zeroMask_;
  const BitVector noVector_;
};

}  // namespace converter::device
