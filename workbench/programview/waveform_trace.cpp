/*
 * Builds a WaveformTrace for a range of listing rows by replaying the program's clock stream from
 * the checkpoint before the first row. Each ClockSpan whose origin lies within the rows' record
 * numbers becomes one WavePiece. A span is a register write, a span of up to kLongClocks clocks
 * unpacked clock by clock, or a longer span summarised as text. One TapWalker and one TRST flag
 * run through the pieces in stream order, so each piece's states depend on every span before it.
 */
#include "workbench/programview/waveform_trace.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "converter/tap/tap_state.h"
#include "qbx/program_clocks.h"
#include "qbx/qbx_layout.h"
#include "qbx/tap_walker.h"

namespace workbench::programview {
namespace {

using qbx::ClockSpan;
using qbx::SignalBits;

// A run of TMS clocks this long ends in a state that further clocks of the
// same TMS keep (five ones reach Test-Logic-Reset): a long piece's TAP state
// is followed this far.
constexpr std::uint64_t kSettlingClocks = 72;

// Reads the single bit into the low bit of a zeroed word.
bool bitAt(const SignalBits& signal, std::uint64_t clock) {
  std::uint64_t word = 0;
  signal.read(clock, 1, &word);
  return (word & 1) != 0;
}

// A signal constant over the span becomes one digit; otherwise hexText gets the bits through a
// callback that reads n bits starting at clock low.
std::string signalText(const SignalBits& signal, std::uint64_t count) {
  bool value = false;
  if (signal.constantFrom(0, value)) return value ? "1" : "0";
  return hexText(count, ProgramRows::kCellDigits, [&](std::uint64_t low, std::size_t n) {
    std::uint64_t word = 0;
    signal.read(low, n, &word);
    return word;
  });
}

// Only reached with count at most kLongClocks (40), so each signal fits one 64-bit word read at
// once.
void readClocks(const ClockSpan& span, qbx::TapWalker& tap, WavePiece& piece) {
  piece.kind = WavePiece::Kind::Clocks;
  const auto n = static_cast<std::size_t>(span.count);
  std::uint64_t tms = 0, tdi = 0, tdo = 0, mask = 0;
  span.tms.read(0, n, &tms);
  span.tdi.read(0, n, &tdi);
  span.tdo.read(0, n, &tdo);
  span.mask.read(0, n, &mask);
  for (std::size_t i = 0; i < n; ++i) {
    const auto bit = [i](std::uint64_t word, std::uint8_t flag) {
      return static_cast<std::uint8_t>(((word >> i) & 1) != 0 ? flag : 0);
    };
    piece.clocks.push_back(bit(tms, WavePiece::kTms) | bit(tdi, WavePiece::kTdi) |
                           bit(tdo, WavePiece::kTdo) | bit(mask, WavePiece::kMask));
    // The state is recorded before clocking, so states[i] is the state clock i runs in, and TMS of
    // clock i then moves the walker on.
    piece.states.push_back(static_cast<std::uint8_t>(tap.state()));
    tap.clock((tms >> i) & 1);
  }
}

void readLong(const ClockSpan& span, qbx::TapWalker& tap, WavePiece& piece) {
  piece.kind = WavePiece::Kind::Long;
  piece.state = tap.state();
  piece.text = {signalText(span.tms, span.count), signalText(span.tdi, span.count),
                signalText(span.tdo, span.count), signalText(span.mask, span.count)};
  // Only the first kSettlingClocks TMS bits are stepped: a 1000-clock span steps 72 of them.
  for (std::uint64_t i = 0; i < std::min(span.count, kSettlingClocks); ++i) {
    tap.clock(bitAt(span.tms, i));
  }
}

void readRegister(const ClockSpan& span, qbx::TapWalker& tap, bool& trst, WavePiece& piece) {
  piece.kind = WavePiece::Kind::Register;
  piece.label = "REG " + std::to_string(span.registerNumber);
  // Only a setup-register write whose mask covers the TRST bit changes trst; other writes leave it
  // as it was.
  if (span.registerNumber == qbx::kSetupRegister &&
      (span.registerMask & qbx::kSetupTrstBit) != 0) {
    trst = (span.registerValue & qbx::kSetupTrstBit) != 0;
    // Asserting TRST puts the TAP into Test-Logic-Reset without a clock.
    if (trst) tap.resetTo(converter::tap::TLR);
  }
}

}  // namespace

WaveformTrace WaveformTrace::read(ProgramRows& rows, std::uint64_t first, std::uint64_t last) {
  WaveformTrace trace;
  // Caps the range at kMaxRows: first 3, last 100 gives last 66.
  last = std::min(last, first + kMaxRows - 1);
  const std::optional<ProgramCheckpoint> checkpoint = rows.index().checkpoint(first);
  const ProgramRow* last_row = rows.row(last);
  const ProgramRow* first_row = rows.row(first);
  if (!checkpoint || first_row == nullptr || last_row == nullptr) return trace;
  trace.firstRow = first;
  trace.lastRow = last;
  const std::uint64_t from = first_row->event.recordNumber;
  const std::uint64_t to = last_row->event.recordNumber;
  qbx::TapWalker tap(first_row->stateBefore);
  bool trst = first_row->trstBefore;
  std::uint64_t row = first;
  // All ones, so the first span taken counts as a row's start.
  std::uint64_t origin = ~std::uint64_t{0};
  try {
    qbx::ProgramClocks clocks(rows.source(), checkpoint->place, checkpoint->model);
    while (const ClockSpan* span = clocks.next()) {
      if (span->origin < from) continue;
      if (span->origin > to) break;
      while (row < last && rows.row(row)->event.recordNumber < span->origin) ++row;
      WavePiece piece;
      piece.row = row;
      piece.rowStart = span->origin != origin;
      origin = span->origin;
      if (piece.rowStart) piece.label = rows.cell(*rows.row(row), ProgramRows::kOperation);
      if (span->kind != ClockSpan::Kind::Clocks) {
        readRegister(*span, tap, trst, piece);
      } else if (span->count > kLongClocks) {
        piece.count = span->count;
        readLong(*span, tap, piece);
      } else {
        piece.count = span->count;
        readClocks(*span, tap, piece);
      }
      piece.trst = trst;
      trace.pieces.push_back(std::move(piece));
    }
  } catch (const std::exception&) {
    // A fault further on is the walk's to report; the pieces so far still show.
  }
  return trace;
}

}  // namespace workbench::programview
