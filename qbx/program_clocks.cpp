/*
 * Turns a QBX program into ClockSpans by pulling one record at a time from QbxReader, letting
 * ControllerModel turn it into a TraceEvent, and expanding that event into a small fixed queue
 * that next() drains before it reads another record. A run becomes its entry path, held clocks and
 * exit path. A scan becomes its pre-shift path, its ShiftSpans parts and its post-shift path, or
 * one combined span when whole short scans are on.
 */
#include "qbx/program_clocks.h"

#include <optional>

#include "converter/tap/tap_state.h"
#include "qbx/byte_order.h"
#include "qbx/tap_walker.h"

namespace qbx {

// header_ is read through reader_, and model_ and every FieldBits take it or its byte order, so
// these members must stay declared in this order.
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

// The delegating constructor first reads the header from the start of the file; only then is the
// reader moved and the model replaced by the one saved at that place.
ProgramClocks::ProgramClocks(const ByteSource& source, const QbxReader::Place& place,
                             const ControllerModel& model)
    : ProgramClocks(source) {
  reader_.resumeAt(place);
  model_ = model;
}

const ClockSpan* ProgramClocks::next() {
  // A record can yield no spans, either because apply returns false or because its path has no
  // clocks, so reading goes on until the queue holds something or the program ends.
  while (taken_ == queued_) {
    queued_ = 0;
    taken_ = 0;
    if (!reader_.next(record_)) {
      // What only the whole program shows: the header's counts, the final state.
      reader_.checkTotals();
      model_.finish(source_.size());
      return nullptr;
    }
    // The TAP state from before the record is kept because queueRun walks the run's entry path
    // from it.
    const int before = model_.tapState();
    if (model_.apply(record_, event_)) queue(event_, before);
  }
  return &queue_[taken_++];
}

void ProgramClocks::add(const ClockSpan& span) {
  // Paths of no clocks add nothing.
  if (span.kind == ClockSpan::Kind::Clocks && span.count == 0) return;
  queue_[queued_++] = span;
}

void ProgramClocks::addClocks(std::uint64_t count, std::uint64_t tmsPattern, std::uint64_t origin) {
  if (count > 0) queue_[queued_++].setClocks(count, tmsPattern, origin);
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
  addClocks(event.length, constantPattern(hold), event.recordNumber);
  addPath(event.post, event.recordNumber);
}

void ProgramClocks::setField(FieldBits& bits, const DataField& field) {
  const std::uint64_t words = field.words();
  // Fields of up to kHeldWords words take the reader's own bytes when it still holds them;
  // otherwise FieldBits is set from the field alone.
  const std::uint8_t* held =
      words <= FieldBits::kHeldWords ? reader_.heldBytes(field.offset, 4 * words) : nullptr;
  if (held != nullptr) {
    bits.setField(field, held);
  } else {
    bits.setField(field);
  }
}

std::uint64_t ProgramClocks::leadingWord(const DataField& field) const {
  // Fields of up to 64 bits only: two words at most.
  const auto bytes = static_cast<std::size_t>(4 * field.words());
  const std::uint8_t* held = reader_.heldBytes(field.offset, bytes);
  std::array<std::uint8_t, 8> read{};
  if (held == nullptr) {
    if (bytes > 0) source_.read(field.offset, read.data(), bytes);
    held = read.data();
  }
  const std::uint64_t low = bytes >= 4 ? decodeWord(held, header_.byteOrder) : 0;
  const std::uint64_t high = bytes >= 8 ? decodeWord(held + 4, header_.byteOrder) : 0;
  // Bytes the reader no longer holds are copied from the source into an 8-byte buffer first. For a
  // 40-bit field of two words, the first word gives bits 0-31 and the second is shifted to bits
  // 32-63; a one-word field leaves the high half 0.
  return low | high << 32;
}

bool ProgramClocks::queueShortScan(const TraceEvent& event) {
  // A scan of no header or trailer whose bits are at hand: its words go
  // straight into one span, as writeWhole() would lay them out.
  if (event.header || event.trailer || event.tdi.bits > 64) return false;
  ShiftSpans::ShortData data;
  data.bits = event.tdi.bits;
  // The pre-path, one clock into Shift, the data bits and the post-path must all fit in one
  // 64-clock span: 4 + 1 + 16 + 2 = 23 fits, but 8 + 1 + 60 = 69 does not.
  if (event.pre.clocks() + 1 + data.bits + event.post.clocks() > 64) return false;
  data.tdi = leadingWord(event.tdi);
  if (event.compare) {
    data.tdo = leadingWord(event.tdo);
    data.compare = ~leadingWord(event.mask);  // stored as 1 = do not compare
  }
  if (!ShiftSpans::writeShort(event.pre, data, event.post.bits(), event.post.clocks(),
                              event.recordNumber, queue_[queued_])) {
    return false;
  }
  ++queued_;
  return true;
}

void ProgramClocks::queueScan(const TraceEvent& event) {
  if (wholeShortScans_ && queueShortScan(event)) return;
  // Parts go in shift order: header, data, trailer. The data's TDO and MASK are set only when the
  // event compares.
  std::array<ShiftSpans::Part, ShiftSpans::kMaxParts> parts;
  std::size_t count = 0;
  if (event.header) {
    setField(header_bits_, *event.header);
    parts[count].bits = event.header->bits;
    parts[count++].tdi = &header_bits_;
  }
  ShiftSpans::Part& data = parts[count++];
  data.bits = event.tdi.bits;
  data.tdi = &tdi_;
  setField(tdi_, event.tdi);
  if (event.compare) {
    setField(tdo_, event.tdo);
    setField(mask_, event.mask);
    data.tdo = &tdo_;
    data.mask = &mask_;  // stored as 1 = do not compare
  }
  if (event.trailer) {
    setField(trailer_bits_, *event.trailer);
    parts[count].bits = event.trailer->bits;
    parts[count++].tdi = &trailer_bits_;
  }
  const TmsPath to_shift = ShiftSpans::throughCapture(event.pre, parts.data(), count);
  // A scan with a header or trailer, which the short path turns down, may still fit in one whole
  // span here; when writeWhole declines, the code below builds the spans from the same parts.
  if (wholeShortScans_ &&
      ShiftSpans::writeWhole(to_shift, parts.data(), count, event.post.bits(), event.post.clocks(),
                             event.recordNumber, queue_[queued_])) {
    ++queued_;
    return;
  }
  addPath(to_shift, event.recordNumber);
  // Every span of the shift has a clock at least: written in place.
  queued_ += ShiftSpans::write(parts.data(), count, event.recordNumber, queue_.data() + queued_);
  addPath(event.post, event.recordNumber);
}

}  // namespace qbx
