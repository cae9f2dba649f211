#pragma once

// ProgramRows: reads the rows of a ProgramIndex on demand, a block of rows
// from the checkpoint before it, and keeps the last few blocks, so that a
// list scrolling through millions of rows reads each block once and holds a
// few thousand rows at most. Scan data stays in the file: a cell's hex is
// read by offset, and only its ends when it is long.
//
// Example:
//   ProgramRows rows(index);
//   if (const ProgramRow* row = rows.row(7)) rows.cell(*row, ProgramRows::kTdi);

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "qbx/byte_source.h"
#include "qbx/file_byte_source.h"
#include "qbx/qbx_record.h"
#include "qbx/trace_event.h"
#include "workbench/programview/program_index.h"

namespace workbench::programview {

/// `bits` bits in hex as SVF writes them, highest digit first: at most
/// `limit` digits (0: all), a longer string as its first and last limit / 2
/// digits around "...". `read(low, count)` gives bits [low, low + count) from
/// bit 0 up, count at most 64; bits past `bits` are not shown.
std::string hexText(std::uint64_t bits, std::size_t limit,
                    const std::function<std::uint64_t(std::uint64_t, std::size_t)>& read);

/// One row of the listing: what the controller does for one register record.
struct ProgramRow {
  std::uint64_t number = 0;
  qbx::TraceEvent event;
  std::uint64_t firstClock = 0;  // TCK clocks of the program before it
  int stateBefore = 99;          // the TAP state before it, 99 when not known
  bool trstBefore = false;       // TRST asserted before it
};

class ProgramRows {
 public:
  /// The listing's columns, in order.
  enum Column : int { kRecord, kClock, kOperation, kEndState, kLength, kTdi, kTdo, kMask, kColumns };
  /// Column titles, by Column.
  static const char* const kColumnTitles[kColumns];
  /// The most hex digits a cell shows; a longer field shows its two ends.
  static constexpr std::size_t kCellDigits = 16;
  /// Blocks of rows kept.
  static constexpr std::size_t kBlocksKept = 6;

  explicit ProgramRows(const ProgramIndex& index);

  /// Row `number`, or nullptr while the walk has not got to it (or past the end).
  const ProgramRow* row(std::uint64_t number);
  /// The text of one cell.
  std::string cell(const ProgramRow& row, Column column) const;
  /// `field` in hex as SVF writes it, highest digit first; at most `digits`
  /// digits (0: all), a longer field as its first and last digits around
  /// "...". `invert` complements the bits (a stored MASK).
  std::string hex(const qbx::DataField& field, bool invert, std::size_t digits = kCellDigits) const;

  const qbx::ByteSource& source() const { return *source_; }
  const ProgramIndex& index() const { return index_; }

 private:
  struct Block {
    std::uint64_t first = 0;
    std::vector<ProgramRow> rows;
  };
  // Reads the block holding row `number` from its checkpoint; false when
  // the walk has not got there.
  bool readBlock(std::uint64_t number, Block& block);

  const ProgramIndex& index_;
  std::unique_ptr<qbx::FileByteSource> source_;
  std::list<Block> blocks_;  // most recently used first
};

}  // namespace workbench::programview
