#include "converter/xsvf/xsvf_interpreter.h"

#include <array>
#include <cstdio>
#include <string>

#include "converter/tap/tap_state_table.h"
#include "converter/xsvf/xsvf_bits.h"
#include "converter/xsvf/xsvf_codes.h"
#include "converter/xsvf/xsvf_input.h"
#include "converter/xsvf/xsvf_messages.h"
#include "converter/xsvf/xsvf_reader.h"

namespace converter::xsvf {

using converter::device::SignalMode;
using converter::device::StateTiming;
using converter::device::TapRegister;
using converter::device::TapSignal;
using enum XsvfCode;

namespace {

// A QK502 state macro clocks at most this many TMS values, and the path from
// any state to any other takes at most kLongestPath of them.
constexpr unsigned kStateMacroClocks = 16;
constexpr unsigned kLongestPath = 8;
// A scan's length is a 32-bit number.
constexpr std::uint64_t kMaxScanBits = 0xFFFFFFFFu;

constexpr std::uint64_t bytesOf(std::uint64_t bits) { return (bits + 7) / 8; }

double seconds(std::uint32_t microseconds) { return microseconds / 1e6; }

std::string name(std::uint8_t code) { return std::string(xsvfName(code)); }

std::string hexByte(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// "Invalid state 0x10 in XSTATE".
std::string invalidOperand(std::string_view what, std::uint8_t value, std::uint8_t code) {
  return std::string(what) + hexByte(value) + std::string(messages::kIn) + name(code);
}

constexpr bool isExpectedPiece(std::uint8_t code) {
  return code == +XSDRTDOB || code == +XSDRTDOC || code == +XSDRTDOE;
}
constexpr bool isLastPiece(std::uint8_t code) { return code == +XSDRE || code == +XSDRTDOE; }
constexpr bool isLaterPiece(std::uint8_t code) {
  return code == +XSDRC || code == +XSDRE || code == +XSDRTDOC || code == +XSDRTDOE;
}

}  // namespace

XsvfInterpreter::XsvfInterpreter(XsvfInput& input, converter::device::TapDevice& device, XsvfReader& reader)
    : input_(input), device_(device), reader_(reader) {}

bool XsvfInterpreter::run() {
  for (;;) {
    if (input_.remaining() == 0) {
      reader_.setPosition(input_.position(), number_ + 1);
      return fail(messages::kNoComplete);
    }
    startInstruction();
    code_ = input_.byte();
    if (code_ != +XSTATE && code_ != +XCOMMENT) flushStates();
    switch (execute(code_)) {
      case Step::kNext:
        break;
      case Step::kComplete:
        return true;
      case Step::kFailed:
        return false;
    }
  }
}

XsvfInterpreter::Step XsvfInterpreter::execute(std::uint8_t code) {
  switch (static_cast<XsvfCode>(code)) {
    case XCOMPLETE: return Step::kComplete;
    case XTDOMASK: return tdoMask();
    case XSIR: return irScan(1);
    case XSIR2: return irScan(2);
    case XSDR: return drScan(false);
    case XSDRTDO: return drScan(true);
    case XRUNTEST: return runTime();
    case XREPEAT: return repeat();
    case XSDRSIZE: return drSize();
    case XSETSDRMASKS: return sdrMasks();
    case XSDRINC: return addressScans();
    case XSDRB:
    case XSDRTDOB: return piecesScan(code);
    case XSTATE: return state();
    case XENDIR: return endState(TapRegister::IR);
    case XENDDR: return endState(TapRegister::DR);
    case XCOMMENT: return comment();
    case XWAIT: return wait(false);
    case XWAITSTATE: return wait(true);
    case XTRST: return trst();
    default: return refuse(code);
  }
}

void XsvfInterpreter::startInstruction() {
  start_ = input_.position();
  ++number_;
  reader_.setPosition(start_, number_);
}

bool XsvfInterpreter::need(std::uint64_t bytes) {
  if (input_.remaining() >= bytes) return true;
  return fail(name(code_) + std::string(messages::kPastEnd));
}

bool XsvfInterpreter::fail(std::string_view message) {
  reader_.error(message);
  return false;
}

bool XsvfInterpreter::readState(TapState& state) {
  if (!need(1)) return false;
  const std::uint8_t code = input_.byte();
  if (!converter::tap::isTapState(code)) {
    return fail(invalidOperand(messages::kInvalidState, code, code_));
  }
  state = static_cast<TapState>(code);
  return true;
}

XsvfInterpreter::Step XsvfInterpreter::refuse(std::uint8_t code) {
  if (isLaterPiece(code)) fail(name(code) + std::string(messages::kPieceWithoutBegin));
  else if (code == +XLCOUNT || code == +XLDELAY || code == +XLSDR) fail(messages::kLoopNotSupported);
  else fail(std::string(messages::kUnknownCode) + hexByte(code));
  return Step::kFailed;
}

// ---- settings ----------------------------------------------------------------

XsvfInterpreter::Step XsvfInterpreter::tdoMask() {
  if (!need(bytesOf(drLength_))) return Step::kFailed;
  maskGiven_ = true;
  maskAtLengthValid_ = false;
  // Writers put a mask of zeros before every scan that compares nothing: it
  // is kept as that alone, with no vector of its length to store.
  maskZero_ = input_.skipZeros(bytesOf(drLength_));
  if (maskZero_) {
    ignoreMask_ = BitVector();
    return Step::kNext;
  }
  BitVector mask(drLength_, false);
  input_.readBits(drLength_, mask, 0);
  // XSVF marks the bits to compare with 1; the device the bits to ignore.
  mask.invert();
  ignoreMask_ = std::move(mask);
  return Step::kNext;
}

XsvfInterpreter::Step XsvfInterpreter::runTime() {
  if (!need(4)) return Step::kFailed;
  runMicroseconds_ = static_cast<std::uint32_t>(input_.number(4));
  return Step::kNext;
}

// The controller compares a scan once; retries on a mismatch have no form in
// its program, so the count is dropped, and said so once.
XsvfInterpreter::Step XsvfInterpreter::repeat() {
  if (!need(1)) return Step::kFailed;
  if (input_.byte() > 0 && !repeatWarned_) {
    reader_.warning(messages::kRepeatIgnored);
    repeatWarned_ = true;
  }
  return Step::kNext;
}

XsvfInterpreter::Step XsvfInterpreter::drSize() {
  if (!need(4)) return Step::kFailed;
  setDrLength(static_cast<std::uint32_t>(input_.number(4)));
  return Step::kNext;
}

void XsvfInterpreter::setDrLength(std::uint32_t bits) {
  if (bits == drLength_) return;
  drLength_ = bits;
  maskAtLengthValid_ = false;
}

XsvfInterpreter::Step XsvfInterpreter::sdrMasks() {
  if (!need(2 * bytesOf(drLength_))) return Step::kFailed;
  addressMask_ = BitVector(drLength_, false);
  input_.readBits(drLength_, addressMask_, 0);
  dataMask_ = BitVector(drLength_, false);
  input_.readBits(drLength_, dataMask_, 0);
  return Step::kNext;
}

XsvfInterpreter::Step XsvfInterpreter::endState(TapRegister reg) {
  if (!need(1)) return Step::kFailed;
  const std::uint8_t code = input_.byte();
  if (code > 1) {
    fail(invalidOperand(messages::kInvalidEndState, code, code_));
    return Step::kFailed;
  }
  const TapState pause = reg == TapRegister::IR ? converter::tap::PIR : converter::tap::PDR;
  device_.setEndState(code == 0 ? converter::tap::RTI : pause, reg);
  return Step::kNext;
}

XsvfInterpreter::Step XsvfInterpreter::comment() {
  if (input_.skipText()) return Step::kNext;
  fail(name(code_) + std::string(messages::kPastEnd));
  return Step::kFailed;
}

XsvfInterpreter::Step XsvfInterpreter::trst() {
  static constexpr std::array<SignalMode, 4> kModes = {SignalMode::On, SignalMode::Off, SignalMode::Tristate,
                                                       SignalMode::Absent};
  if (!need(1)) return Step::kFailed;
  const std::uint8_t code = input_.byte();
  if (code >= kModes.size()) {
    fail(invalidOperand(messages::kInvalidTrstMode, code, code_));
    return Step::kFailed;
  }
  device_.setSignal(TapSignal::TRST, kModes[code]);
  return Step::kNext;
}

// ---- scans -------------------------------------------------------------------

XsvfInterpreter::Step XsvfInterpreter::irScan(unsigned lengthBytes) {
  if (!need(lengthBytes)) return Step::kFailed;
  const auto bits = static_cast<std::uint32_t>(input_.number(lengthBytes));
  if (!need(bytesOf(bits))) return Step::kFailed;
  // A scan of no bits shifts nothing; XSVF players still wait after it.
  if (bits > 0) {
    BitVector tdi(bits, false);
    input_.readBits(bits, tdi, 0);
    device_.shiftRegister(TapRegister::IR, &tdi, nullptr, nullptr, false);
  }
  waitAfterScan();
  return Step::kNext;
}

XsvfInterpreter::Step XsvfInterpreter::drScan(bool withExpected) {
  if (!need((withExpected ? 2 : 1) * bytesOf(drLength_))) return Step::kFailed;
  BitVector tdi(drLength_, false);
  input_.readBits(drLength_, tdi, 0);
  if (withExpected) {
    BitVector expected(drLength_, false);
    input_.readBits(drLength_, expected, 0);
    expected_ = std::move(expected);
    expectedGiven_ = true;
  }
  scanDr(tdi);
  waitAfterScan();
  return Step::kNext;
}

// A DR scan compares the last expected value wherever the mask says so; a
// scan whose mask compares nothing (svf2xsvf's form of a scan without TDO)
// is a scan that expects nothing.
void XsvfInterpreter::scanDr(const BitVector& tdi) {
  if (tdi.length() == 0) return;
  const BitVector* mask = expectedGiven_ ? comparedMask() : nullptr;
  if (!mask) {
    device_.shiftRegister(TapRegister::DR, &tdi, nullptr, nullptr, false);
  } else if (expected_.length() == tdi.length()) {
    device_.shiftRegister(TapRegister::DR, &tdi, &expected_, mask, false);
  } else {
    // XSDRSIZE changed since the value was given: it is cut or padded with
    // zeros, and the mask decides whether the new bits count.
    BitVector expected(expected_);
    expected.resize(tdi.length());
    device_.shiftRegister(TapRegister::DR, &tdi, &expected, mask, false);
  }
}

const converter::bitvector::BitVector* XsvfInterpreter::comparedMask() {
  if (!maskAtLengthValid_) {
    if (maskGiven_ && maskZero_) {
      maskComparesAny_ = false;
    } else if (maskGiven_) {
      // Bits the mask did not cover when it was given are not compared.
      maskAtLength_ = ignoreMask_;
      maskAtLength_.resize(drLength_);
      maskComparesAny_ = comparesAnyBit(maskAtLength_);
    } else {
      maskAtLength_ = BitVector(drLength_, false);
      maskComparesAny_ = drLength_ > 0;
    }
    maskAtLengthValid_ = true;
  }
  return maskComparesAny_ ? &maskAtLength_ : nullptr;
}

void XsvfInterpreter::waitAfterScan() {
  if (runMicroseconds_ == 0) return;
  device_.runTestMinTime(converter::tap::RTI, converter::tap::RTI, TapSignal::Unknown, 0,
                         seconds(runMicroseconds_));
}

XsvfInterpreter::Step XsvfInterpreter::addressScans() {
  if (!need(bytesOf(drLength_) + 1)) return Step::kFailed;
  BitVector tdi(drLength_, false);
  input_.readBits(drLength_, tdi, 0);
  scanDr(tdi);
  waitAfterScan();
  const unsigned count = input_.byte();
  BitVector address = addressMask_;
  address.resize(drLength_);
  BitVector dataMask = dataMask_;
  dataMask.resize(drLength_);
  const std::uint32_t dataBits = countOnes(dataMask);
  for (unsigned i = 0; i < count; ++i) {
    if (!need(bytesOf(dataBits))) return Step::kFailed;
    BitVector data(dataBits, false);
    input_.readBits(dataBits, data, 0);
    stepAddress(tdi, address, dataMask, data);
    scanDr(tdi);
    waitAfterScan();
  }
  return Step::kNext;
}

// ---- waits and state moves ---------------------------------------------------

XsvfInterpreter::Step XsvfInterpreter::wait(bool withClocks) {
  TapState waitState = converter::tap::UNK;
  TapState endState = converter::tap::UNK;
  if (!readState(waitState) || !readState(endState) || !need(withClocks ? 8 : 4)) return Step::kFailed;
  const auto clocks = withClocks ? static_cast<std::uint32_t>(input_.number(4)) : 0;
  const auto microseconds = static_cast<std::uint32_t>(input_.number(4));
  if (!withClocks) {
    device_.runTestMinTime(waitState, endState, TapSignal::Unknown, 0, seconds(microseconds));
  } else if (microseconds == 0) {
    device_.runTest(waitState, endState, TapSignal::TCK, clocks);
  } else {
    device_.runTestMinTime(waitState, endState, TapSignal::TCK, clocks, seconds(microseconds));
  }
  return Step::kNext;
}

XsvfInterpreter::Step XsvfInterpreter::state() {
  TapState target = converter::tap::UNK;
  if (!readState(target)) return Step::kFailed;
  addState(target);
  return Step::kNext;
}

// XSVF walks the TAP through states it cannot stay in one XSTATE at a time,
// as SVF lists them in one STATE command; such a walk up to the next stable
// state becomes one state move, cut where it might outgrow one state macro
// (the first step of a walk counts as the longest path).
void XsvfInterpreter::addState(TapState state) {
  if (!states_.empty()) {
    const unsigned clocks = converter::tap::tapPath(states_.back(), state).clocks;
    if (statesClocks_ + clocks <= kStateMacroClocks) {
      statesClocks_ += clocks;
    } else {
      flushStates();
    }
  }
  if (states_.empty()) statesClocks_ = kLongestPath;
  states_.push_back(state);
  statesStart_ = start_;
  statesNumber_ = number_;
  if (converter::tap::isStableTapState(state)) flushStates();
}

void XsvfInterpreter::flushStates() {
  if (states_.empty()) return;
  // A failure names the last XSTATE of the move.
  reader_.setPosition(statesStart_, statesNumber_);
  device_.goToStates(states_, StateTiming::Immediate);
  states_.clear();
  reader_.setPosition(start_, number_);
}

// ---- scans in pieces -----------------------------------------------------------

// XSDRB (or XSDRTDOB), any XSDRC, XSDRE: one DR scan in pieces, each of the
// XSDRSIZE in force when it comes, the first piece shifted first. The pieces
// are measured before any data is read, so that the scan is made in one
// vector of its full length; XSDRSIZE and XCOMMENT may stand between them.
XsvfInterpreter::Step XsvfInterpreter::piecesScan(std::uint8_t begin) {
  const std::uint64_t afterBegin = input_.position();
  const std::uint64_t beginStart = start_;
  const std::uint64_t beginNumber = number_;
  Pieces pieces;
  if (!surveyPieces(begin, pieces)) return Step::kFailed;
  input_.seek(afterBegin);
  start_ = beginStart;
  number_ = beginNumber;
  reader_.setPosition(start_, number_);

  const auto bits = static_cast<std::uint32_t>(pieces.bits);
  BitVector tdi(bits, false);
  BitVector tdo;
  BitVector ignore;
  if (pieces.anyExpected) {
    tdo = BitVector(bits, false);
    // Pieces without an expected value are not compared.
    ignore = BitVector(bits, !pieces.allExpected);
  }
  readPieces(begin, pieces, tdi, tdo, ignore);
  if (bits > 0) {
    device_.shiftRegister(TapRegister::DR, &tdi, pieces.anyExpected ? &tdo : nullptr,
                          pieces.anyExpected ? &ignore : nullptr, false);
  }
  return Step::kNext;
}

bool XsvfInterpreter::surveyPieces(std::uint8_t begin, Pieces& pieces) {
  std::uint32_t length = drLength_;
  bool first = true;
  for (std::uint8_t code = begin;; first = false) {
    if (code == +XSDRSIZE) {
      if (!need(4)) return false;
      length = static_cast<std::uint32_t>(input_.number(4));
    } else if (code == +XCOMMENT) {
      if (!input_.skipText()) return fail(name(code) + std::string(messages::kPastEnd));
    } else if (!first && !isLaterPiece(code)) {
      return fail(name(code) + std::string(messages::kInsidePieces) + name(begin));
    } else {
      const bool expected = isExpectedPiece(code);
      const std::uint64_t bytes = (expected ? 2 : 1) * bytesOf(length);
      if (!need(bytes)) return false;
      input_.skip(bytes);
      pieces.bits += length;
      if (pieces.bits > kMaxScanBits) return fail(name(begin) + std::string(messages::kPiecesTooLong));
      pieces.anyExpected = pieces.anyExpected || expected;
      pieces.allExpected = pieces.allExpected && expected;
      if (isLastPiece(code)) return true;
    }
    if (input_.remaining() == 0) {
      reader_.setPosition(input_.position(), number_ + 1);
      return fail(messages::kNoComplete);
    }
    startInstruction();
    code = code_ = input_.byte();
  }
}

void XsvfInterpreter::readPieces(std::uint8_t begin, const Pieces& pieces, BitVector& tdi, BitVector& tdo,
                                 BitVector& ignore) {
  std::uint32_t offset = 0;
  std::uint64_t lastExpectedAt = 0;
  std::uint32_t lastExpectedBits = 0;
  for (std::uint8_t code = begin;;) {
    if (code == +XSDRSIZE) {
      setDrLength(static_cast<std::uint32_t>(input_.number(4)));
    } else if (code == +XCOMMENT) {
      (void)input_.skipText();
    } else {
      input_.readBits(drLength_, tdi, offset);
      if (isExpectedPiece(code)) {
        lastExpectedAt = input_.position();
        lastExpectedBits = drLength_;
        input_.readBits(drLength_, tdo, offset);
        if (!pieces.allExpected) setBits(ignore, offset, drLength_, false);
      }
      offset += drLength_;
      if (isLastPiece(code)) break;
    }
    startInstruction();
    code = code_ = input_.byte();
  }
  if (!pieces.anyExpected) return;
  // As for XSDRTDO, a later XSDR compares against the last expected value.
  const std::uint64_t end = input_.position();
  input_.seek(lastExpectedAt);
  expected_ = BitVector(lastExpectedBits, false);
  input_.readBits(lastExpectedBits, expected_, 0);
  expectedGiven_ = true;
  input_.seek(end);
}

}  // namespace converter::xsvf
