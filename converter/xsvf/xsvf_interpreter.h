#pragma once

// XsvfInterpreter: what each XSVF instruction does with the TapDevice, the
// same operations the SVF actions call, so that device, generator and writer
// treat both formats alike. It keeps the settings XSVF carries from one
// instruction to the next that the device does not keep: XSDRSIZE, the
// XTDOMASK, the last expected value of XSDRTDO, XRUNTEST, XSDRINC's masks.
//
// How the instructions map, in short (XSVF players do the same on a TAP):
//   XSIR, XSIR2          IR scan, expecting nothing; then the XRUNTEST wait
//   XSDR, XSDRTDO        DR scan of XSDRSIZE bits, comparing the last XSDRTDO
//                        value where XTDOMASK has a 1; then the XRUNTEST wait
//   XRUNTEST n           after every later scan: a run of at least n
//                        microseconds in Run-Test/Idle (none when n is 0)
//   XENDIR, XENDDR       setEndState: 0 Run-Test/Idle, 1 the register's Pause
//   XSTATE               goToStates; a run of them that passes through
//                        states a TAP cannot stay in is one state move
//   XWAIT, XWAITSTATE    a run in the wait state for the time (and clocks),
//                        then the move to the end state
//   XTRST                setSignal(TRST, ...)
//   XSDRB ... XSDRE      one DR scan of all the pieces, the first piece
//                        shifted first; XSDRTDOB ... XSDRTDOE compare every
//                        bit of their pieces
//   XSDRINC              the first scan, then one per data value, each with
//                        the next address
//   XREPEAT              nothing (one warning per file when above 0)
//   XCOMMENT             nothing
//   XLCOUNT, XLDELAY, XLSDR   refused
//
// Example:
//   XsvfInterpreter interpreter(input, device, reader);
//   const bool converted = interpreter.run();   // errors reported through reader

#include <cstdint>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/device/tap_device.h"

namespace converter::xsvf {

class XsvfInput;
class XsvfReader;

class XsvfInterpreter {
 public:
  XsvfInterpreter(XsvfInput& input, converter::device::TapDevice& device, XsvfReader& reader);

  /// Applies the instructions up to XCOMPLETE; false, after the report, at
  /// the first one that cannot be converted. The reader's position follows
  /// the instruction being applied.
  bool run();

 private:
  enum class Step { kNext, kComplete, kFailed };
  using BitVector = converter::bitvector::BitVector;
  using TapState = converter::tap::TapState;

  // Where a scan in pieces lies in the file, found before its data is read.
  struct Pieces {
    std::uint64_t bits = 0;
    bool anyExpected = false;
    bool allExpected = true;
  };

  Step execute(std::uint8_t code);
  void startInstruction();
  bool need(std::uint64_t bytes);
  bool fail(std::string_view message);
  bool readState(TapState& state);

  Step tdoMask();
  Step irScan(unsigned lengthBytes);
  Step drScan(bool withExpected);
  Step runTime();
  Step repeat();
  Step drSize();
  void setDrLength(std::uint32_t bits);
  Step sdrMasks();
  Step addressScans();
  Step piecesScan(std::uint8_t begin);
  Step state();
  Step endState(converter::device::TapRegister reg);
  Step comment();
  Step wait(bool withClocks);
  Step trst();
  Step refuse(std::uint8_t code);

  void scanDr(const BitVector& tdi);
  void waitAfterScan();
  const BitVector* comparedMask();
  bool surveyPieces(std::uint8_t begin, Pieces& pieces);
  void readPieces(std::uint8_t begin, const Pieces& pieces, BitVector& tdi, BitVector& tdo, BitVector& ignore);
  void addState(TapState state);
  void flushStates();

  XsvfInput& input_;
  converter::device::TapDevice& device_;
  XsvfReader& reader_;

  // The instruction being applied.
  std::uint8_t code_ = 0;
  std::uint64_t start_ = 0;
  std::uint64_t number_ = 0;

  std::uint32_t drLength_ = 0;
  std::uint32_t runMicroseconds_ = 0;
  bool repeatWarned_ = false;
  // XTDOMASK as the device takes a mask (1 = do not compare), at the length
  // it was given; before the first one every bit is compared.
  BitVector ignoreMask_;
  bool maskGiven_ = false;
  // The mask given compares no bit (and ignoreMask_ is empty).
  bool maskZero_ = false;
  // ignoreMask_ at drLength_, made when a scan first needs it.
  BitVector maskAtLength_;
  bool maskAtLengthValid_ = false;
  bool maskComparesAny_ = false;
  // The expected value of the last XSDRTDO (or last XSDRTDOB/C/E piece),
  // which XSDR and XSDRINC compare against.
  BitVector expected_;
  bool expectedGiven_ = false;
  BitVector addressMask_;
  BitVector dataMask_;
  // XSTATE instructions not yet handed to the device, and where the last was.
  std::vector<TapState> states_;
  unsigned statesClocks_ = 0;
  std::uint64_t statesStart_ = 0;
  std::uint64_t statesNumber_ = 0;
};

}  // namespace converter::xsvf
