#pragma once

// ProgramClocks: what a QBX program puts on the TAP pins, clock by clock, as
// the controller model replays it: a stream of ClockSpans in program order,
// each clock with its TMS, TDI, the TDO expected and the MASK, plus the
// controller's register writes (TRST among them) where they fall. Start
// writes do not appear: the vectors they start do.
//
// The stream follows the program record by record; scan data stays in the
// file and is read as the spans are consumed, so a program of any size and
// a scan of any length take the same memory. It checks the program as it
// goes, as validateProgram() does: a malformed program throws QbxFormatError
// where the fault shows, at the latest when the last span has been given.
//
// What a started vector clocks: a state move its whole path; a run its entry
// path, its clocks (TMS high in Test-Logic-Reset, low elsewhere: the TAP
// stays where the entry path took it) and the path after it; a scan its
// pre-shift path, the shift (ShiftSpans: the header, the data, the trailer),
// and its post-shift path.
//
// Example:
//   FileByteSource file("prog.qbx");
//   validateProgram(file);
//   ProgramClocks clocks(file);
//   ClockSpan span;
//   while (clocks.next(span)) { ... }

#include <array>
#include <cstddef>
#include <cstdint>

#include "qbx/byte_source.h"
#include "qbx/clock_span.h"
#include "qbx/controller_model.h"
#include "qbx/field_bits.h"
#include "qbx/qbx_header.h"
#include "qbx/qbx_reader.h"
#include "qbx/trace_event.h"

namespace qbx {

class ProgramClocks {
 public:
  /// Replays the program in `source`.
  explicit ProgramClocks(const ByteSource& source);
  /// Replays the program in `source` from where another walk of it stood:
  /// its reader's place and its controller model there.
  ProgramClocks(const ByteSource& source, const QbxReader::Place& place,
                const ControllerModel& model);

  const QbxHeader& header() const { return header_; }
  /// The next span: clocks, or a register write; null after the last. The
  /// span, and the data its signals read, stay valid until the next call.
  const ClockSpan* next();
  /// The same as a copy; false after the last span.
  bool next(ClockSpan& span) {
    const ClockSpan* taken = next();
    if (taken != nullptr) span = *taken;
    return taken != nullptr;
  }
  /// From now on, a scan of 64 clocks at most (its paths included) comes as
  /// one span of patterns (ShiftSpans::writeWhole) rather than one span per
  /// path and part: the same clocks, for a reader that does not care where
  /// a scan's spans begin.
  void setWholeShortScans(bool whole) { wholeShortScans_ = whole; }
  /// The TAP state after the spans returned so far, UNK while it is not known.
  int tapState() const { return model_.tapState(); }

 private:
  // The spans of one controller action, queued.
  void queue(const TraceEvent& event, int tapBefore);
  void queueRun(const TraceEvent& event, int tapBefore);
  void queueScan(const TraceEvent& event);
  // A scan as one span of words, when it is short (see setWholeShortScans);
  // false, with nothing queued, otherwise.
  bool queueShortScan(const TraceEvent& event);
  // The first (up to) 64 bits of a field of 64 bits at most.
  std::uint64_t leadingWord(const DataField& field) const;
  // Sets `bits` to `field`, from the reader's bytes when it has them.
  void setField(FieldBits& bits, const DataField& field);
  void add(const ClockSpan& span);
  // A span of clocks built in its place in the queue; none for no clocks.
  void addClocks(std::uint64_t count, std::uint64_t tmsPattern, std::uint64_t origin);
  void addPath(TmsPath path, std::uint64_t origin) {
    addClocks(static_cast<std::uint64_t>(path.clocks()), path.bits(), origin);
  }

  const ByteSource& source_;
  QbxReader reader_;
  QbxHeader header_;
  ControllerModel model_;
  // The record and event being worked on, filled anew for each record.
  QbxRecord record_;
  TraceEvent event_;
  FieldBits tdi_;
  FieldBits tdo_;
  FieldBits mask_;
  FieldBits header_bits_;
  FieldBits trailer_bits_;
  // The pre-shift path, the shift and the post-shift path of a scan at most.
  std::array<ClockSpan, ShiftSpans::kMaxSpans + 2> queue_;
  std::size_t queued_ = 0;
  std::size_t taken_ = 0;
  bool wholeShortScans_ = false;
};

}  // namespace qbx
