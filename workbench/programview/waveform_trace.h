#pragma once

// WaveformTrace: the clocks of a few rows of the listing, as the waveform
// strip draws them: short stretches clock by clock (TMS, TDI, the TDO
// expected and MASK of each clock, and the TAP state it is in), a long one
// (the data of a long scan, the clocks of a long run) as one piece with its
// data as text, and register writes where they fall. The clocks come from
// the program's own clock stream, replayed from the checkpoint before the
// first row.
//
// Example:
//   const WaveformTrace trace = WaveformTrace::read(rows, 10, 12);
//   for (const WavePiece& piece : trace.pieces) ...

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "workbench/programview/program_rows.h"

namespace workbench::programview {

struct WavePiece {
  enum class Kind { Clocks, Long, Register };
  /// Signals of a clock, as bits of WavePiece::clocks.
  enum Signal : std::uint8_t { kTms = 1, kTdi = 2, kTdo = 4, kMask = 8 };

  Kind kind = Kind::Clocks;
  std::uint64_t row = 0;          // the listing row it belongs to
  bool rowStart = false;          // the first piece of its row
  std::uint64_t count = 0;        // clocks (Clocks and Long)
  std::vector<std::uint8_t> clocks;  // Clocks: the signals of each clock
  std::vector<std::uint8_t> states;  // Clocks: the TAP state during each clock
  int state = 99;                 // Long: the TAP state during it
  std::array<std::string, 4> text;   // Long: TMS, TDI, TDO, MASK as text
  bool trst = false;              // TRST asserted (after a Register piece)
  std::string label;              // Register: the write; a row's first piece: the row's operation
};

struct WaveformTrace {
  /// A stretch of clocks longer than this is drawn as one piece.
  static constexpr std::uint64_t kLongClocks = 40;
  /// The most rows one trace holds.
  static constexpr std::uint64_t kMaxRows = 64;

  std::vector<WavePiece> pieces;
  std::uint64_t firstRow = 0;
  std::uint64_t lastRow = 0;

  /// The clocks of rows first to last (at most kMaxRows of them); empty when
  /// the rows have not been read yet.
  static WaveformTrace read(ProgramRows& rows, std::uint64_t first, std::uint64_t last);
};

}  // namespace workbench::programview
