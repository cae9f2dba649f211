#include "qbx/program_clocks.h"

#include <optional>

#include "converter/tap/tap_state.h"
#include "qbx/tap_walker.h"

namespace qbx {

ProgramClocks::ProgramClocks(const ByteSource& source)
    : source_(source),
      reader_(source),
      header_(reader_.readHeader()),
      model_(header_),
      tdi_(source, header_.byteOrder),
      tdo_(source, header_.byteOrder),
      mask_(source, header_.byteOrder),
      header_bits_(source, header_.byteOrder),
      trailer_bits_(source, header_.byteOrder) {}

ProgramClocks::ProgramClocks(const ByteSource& source, const QbxReader::Place& place,
                             const ControllerModel& model)
    : ProgramClocks(source) {
  reader_.resumeAt(place);
  model_ = model;
}

const ClockSpan* ProgramClocks::next() {
  while (taken_ == queued_) {
    queued_ = 0;
    taken_ = 0;
    const std::optional<QbxRecord> record = reader_.next();
    if (!record) {
      // What only the whole program shows: the header's counts, the final state.
      reader_.checkTotals();
      model_.finish(source_.size());
      return nullptr;
    }
    const int before = model_.tapState();
    if (const std::optional<TraceEvent> event = model_.apply(*record)) queue(*event, before);
  }
  return &queue_[taken_++];
}

void ProgramClocks::add(const ClockSpan& span) {
  // Paths of no clocks add nothing.
  if (span.kind == ClockSpan::Kind::Clocks && span.count == 0) return;
  queue_[queued_++] = span;
}

void ProgramClocks::addClocks(std::uint64_t count, SignalBits tms, std::uint64_t origin) {
  if (count > 0) queue_[queued_++].setClocks(count, tms, origin);
}

void ProgramClocks::queue(const TraceEvent& event, int tapBefore) {
  switch (event.kind) {
    case TraceEvent::Kind::Register: {
      ClockSpan write;
      write.kind = ClockSpan::Kind::Register;
      write.registerNumber = event.registerNumber;
      write.registerMask = event.registerMask;
      write.registerValue = event.registerValue;
      write.origin = event.recordNumber;
      add(write);
      return;
    }
    case TraceEvent::Kind::State:
      addPath(event.pre, event.recordNumber);
      return;
    case TraceEvent::Kind::Run:
      queueRun(event, tapBefore);
      return;
    case TraceEvent::Kind::Scan:
      queueScan(event);
      return;
  }
}

void ProgramClocks::queueRun(const TraceEvent& event, int tapBefore) {
  TapWalker tap(tapBefore);
  tap.clockPath(event.pre);
  // The run's clocks keep the TAP where it is: TMS high holds
  // Test-Logic-Reset, low holds the other stable states.
  const bool hold = tap.state() == converter::tap::TLR;
  addPath(event.pre, event.recordNumber);
  addClocks(event.length, SignalBits::constant(hold), event.recordNumber);
  addPath(event.post, event.recordNumber);
}

void ProgramClocks::queueScan(const TraceEvent& event) {
  std::array<ShiftSpans::Part, ShiftSpans::kMaxParts> parts;
  std::size_t count = 0;
  if (event.header) {
    header_bits_.setField(*event.header);
    parts[count].bits = event.header->bits;
    parts[count++].tdi = SignalBits::from(header_bits_, 0);
  }
  tdi_.setField(event.tdi);
  ShiftSpans::Part& data = parts[count++];
  data.bits = event.tdi.bits;
  data.tdi = SignalBits::from(tdi_, 0);
  if (event.compare) {
    tdo_.setField(event.tdo);
    mask_.setField(event.mask);
    data.tdo = SignalBits::from(tdo_, 0);
    // Stored as 1 = do not compare.
    data.mask = SignalBits::from(mask_, 0, true);
  }
  if (event.trailer) {
    trailer_bits_.setField(*event.trailer);
    parts[count].bits = event.trailer->bits;
    parts[count++].tdi = SignalBits::from(trailer_bits_, 0);
  }
  addPath(ShiftSpans::throughCapture(event.pre, parts.data(), count), event.recordNumber);
  // Every span of the shift has a clock at least: written in place.
  queued_ += ShiftSpans::write(parts.data(), count, event.recordNumber, queue_.data() + queued_);
  addPath(event.post, event.recordNumber);
}

}  // namespace qbx
