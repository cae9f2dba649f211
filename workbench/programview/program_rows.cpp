/*
 * Turns the rows of a ProgramIndex into listing text. row() finds a row's block in a short
 * most-recently-used list, or replays the file from the block's checkpoint, carrying the clocks,
 * TAP state and TRST forward so that each row knows what stood before it. cell() formats one
 * column of a row, and hex() reads scan bits straight from the file through hexText.
 */
#include "workbench/programview/program_rows.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "converter/tap/tap_state.h"
#include "qbx/field_bits.h"
#include "qbx/qbx_reader.h"

namespace workbench::programview {
namespace {

using qbx::TraceEvent;

// "0x43": a register value without the leading zeros.
std::string shortHex(std::uint32_t value) {
  // Room for "0x", the eight digits of a 32-bit value and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// Scans fall out of the switch and are named by their register; any register but IR and DR shows
// as SXR.
std::string operationText(const TraceEvent& event) {
  switch (event.kind) {
    case TraceEvent::Kind::State:
      return "STATE " + event.pre.text();
    case TraceEvent::Kind::Run:
      return "RUN";
    case TraceEvent::Kind::Register:
      return "REG " + std::to_string(event.registerNumber) + " := " + shortHex(event.registerValue) +
             " (mask " + shortHex(event.registerMask) + ")";
    case TraceEvent::Kind::Scan:
      break;
  }
  return event.scanRegister == qbx::ScanRegister::Ir   ? "SIR"
         : event.scanRegister == qbx::ScanRegister::Dr ? "SDR"
                                                       : "SXR";
}

}  // namespace

const char* const ProgramRows::kColumnTitles[kColumns] = {
    "Record", "Clock", "Operation", "End state", "Length", "TDI", "TDO", "MASK"};

ProgramRows::ProgramRows(const ProgramIndex& index)
    : index_(index), source_(index.openSource()) {}

const ProgramRow* ProgramRows::row(std::uint64_t number) {
  if (number >= index_.rowCount()) return nullptr;
  const std::uint64_t per_block = index_.rowsPerCheckpoint();
  // With 1000 rows a block, row 2345 lies in the block that starts at 2000, at offset 345.
  const std::uint64_t first = number - number % per_block;
  for (auto at = blocks_.begin(); at != blocks_.end(); ++at) {
    if (at->first != first) continue;
    // splice moves the hit to the front without copying and keeps its rows' addresses, so the
    // block dropped below is always the least recently used.
    blocks_.splice(blocks_.begin(), blocks_, at);
    const std::uint64_t offset = number - first;
    // A block ends short when the file or a fault stopped its replay; a row past its end gives
    // nullptr.
    return offset < at->rows.size() ? &at->rows[offset] : nullptr;
  }
  Block block;
  if (!readBlock(number, block)) return nullptr;
  blocks_.push_front(std::move(block));
  // A pointer returned earlier stays valid only until its block is dropped here.
  if (blocks_.size() > kBlocksKept) blocks_.pop_back();
  const Block& taken = blocks_.front();
  return number - first < taken.rows.size() ? &taken.rows[number - first] : nullptr;
}

bool ProgramRows::readBlock(std::uint64_t number, Block& block) {
  const std::optional<ProgramCheckpoint> checkpoint = index_.checkpoint(number);
  if (!checkpoint) return false;
  const std::uint64_t per_block = index_.rowsPerCheckpoint();
  // Rows are numbered from the block's first row, so the checkpoint found for `number` is taken to
  // stand at that row.
  block.first = number - number % per_block;
  block.rows.reserve(static_cast<std::size_t>(per_block));
  qbx::QbxReader reader(*source_);
  qbx::ControllerModel model = checkpoint->model;
  std::uint64_t clocks = checkpoint->clocks;
  int state = model.tapState();
  bool trst = checkpoint->trst;
  try {
    reader.resumeAt(checkpoint->place);
    while (block.rows.size() < per_block) {
      const std::optional<qbx::QbxRecord> record = reader.next();
      if (!record) break;
      const std::optional<TraceEvent> event = model.apply(*record);
      // A record that gives the controller no action only updates the model and makes no row.
      if (!event) continue;
      block.rows.push_back(
          ProgramRow{block.first + block.rows.size(), *event, clocks, state, trst});
      // Clocks, state and TRST advance only after the row is pushed, so each row holds the values
      // from before its event.
      clocks += event->clocks();
      state = event->endState;
      trst = trstAfter(*event, trst);
    }
  } catch (const std::exception&) {
    // The walk reports what is wrong; the rows before the fault still show.
  }
  return true;
}

std::string hexText(std::uint64_t bits, std::size_t limit,
                    const std::function<std::uint64_t(std::uint64_t, std::size_t)>& read) {
  // `count` digits (at most 16) from bit `low` up, highest first.
  const auto digits = [&](std::uint64_t low, std::uint64_t count) {
    std::uint64_t word = read(low, static_cast<std::size_t>(4 * count));
    // Bits past the end are fill: the top digit shows only the bits below it.
    const std::uint64_t valid = std::min<std::uint64_t>(4 * count, bits - low);
    if (valid < 64) word &= (std::uint64_t{1} << valid) - 1;
    std::string text(static_cast<std::size_t>(count), '0');
    for (std::uint64_t i = 0; i < count; ++i) {
      text[static_cast<std::size_t>(count - 1 - i)] = "0123456789ABCDEF"[(word >> (4 * i)) & 0xF];
    }
    return text;
  };
  // Digits, rounded up: 10 bits make 3 digits, and the top digit shows 2 bits.
  const std::uint64_t all = (bits + 3) / 4;
  if (limit != 0 && all > limit) {
    const std::uint64_t half = limit / 2;
    // With 100 bits and limit 16, the 25 digits become the 8 from bit 68 up, then "...", then the
    // 8 from bit 0.
    return digits(4 * (all - half), half) + "..." + digits(0, half);
  }
  std::string text;
  for (std::uint64_t left = all; left > 0;) {
    // The top piece takes the remainder, so the rest are 16 digits, one 64-bit read each, aligned
    // to bit 0: 25 digits are read as 9 from bit 64, then 16 from bit 0. Zero bits give an empty
    // string.
    const std::uint64_t take = left % 16 == 0 ? 16 : left % 16;
    left -= take;
    text += digits(4 * left, take);
  }
  return text;
}

std::string ProgramRows::hex(const qbx::DataField& field, bool invert, std::size_t limit) const {
  qbx::FieldBits bits(*source_, index_.header().byteOrder);
  bits.setField(field);
  return hexText(field.bits, limit, [&](std::uint64_t low, std::size_t count) {
    std::uint64_t word = 0;
    bits.read(low, count, &word);
    // The word is complemented before hexText masks it, so the inverted fill past the field's end
    // is still dropped.
    return invert ? ~word : word;
  });
}

std::string ProgramRows::cell(const ProgramRow& row, Column column) const {
  const TraceEvent& event = row.event;
  const bool scan = event.kind == TraceEvent::Kind::Scan;
  switch (column) {
    case kRecord:
      return std::to_string(event.recordNumber);
    case kClock:
      return std::to_string(row.firstClock);
    case kOperation:
      return operationText(event);
    case kEndState:
      return std::string(converter::tap::tapStateShortName(event.endState));
    case kLength:
      // State moves and register writes leave Length empty, and only scans that compare fill TDO
      // and MASK.
      return event.kind == TraceEvent::Kind::Scan || event.kind == TraceEvent::Kind::Run
                 ? std::to_string(event.length)
                 : std::string();
    case kTdi:
      return scan ? hex(event.tdi, false) : std::string();
    case kTdo:
      return scan && event.compare ? hex(event.tdo, false) : std::string();
    case kMask:
      return scan && event.compare ? hex(event.mask, true) : std::string();
    case kColumns:
      break;
  }
  return std::string();
}

}  // namespace workbench::programview
