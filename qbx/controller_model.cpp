/*
 * Replays QBX records on a model of the controller and turns each register write into a
 * TraceEvent, checking on the way that the records fit together. Buffer, macro and vector records
 * only fill state (buffers_, macros_, slots_ and the single pending_ vector), while a
 * start-register write joins a vector with its macro and buffers, walks tap_ through the macro's
 * paths and fills the event. Other register writes report themselves, and a TRST assertion resets
 * tap_. Scan walks are cached in walks_ by macro code and starting state set, and finish() checks
 * what is left once the records are spent.
 */
#include "qbx/controller_model.h"

#include <string>

#include "converter/tap/tap_state.h"
#include "qbx/qbx_format_error.h"
#include "qbx/qbx_layout.h"

namespace qbx {
namespace {

using converter::tap::tapStateShortName;
namespace state = converter::tap;

// A set of TAP states as a 16-bit mask with one bit per state number, the form that TapWalker's
// possible() returns and restrictTo() takes.
constexpr std::uint16_t bitOf(int s) { return static_cast<std::uint16_t>(1u << s); }
constexpr std::uint16_t kCaptureStates = bitOf(state::CIR) | bitOf(state::CDR);

// Indexed as buffers_ is, by buffer kind minus one. scan() computes the index as 0 for IR or 2 for
// DR, plus 1 for a trailer.
constexpr std::array<const char*, 4> kBufferNames = {"IR header", "IR trailer", "DR header",
                                                     "DR trailer"};

// Copies made field by field: records and events are filled in place just
// before they are copied, and a whole-struct copy reads them back in wider
// pieces than they were written in, which stalls until the stores land.
void copyField(const DataField& from, DataField& to) {
  to.offset = from.offset;
  to.bits = from.bits;
}

void copyVector(const VectorRecord& from, VectorRecord& to) {
  to.control = from.control;
  to.length = from.length;
  copyField(from.tdi, to.tdi);
  copyField(from.tdo, to.tdo);
  copyField(from.mask, to.mask);
}

// UNK is spelled out in words for error text and is never passed to tapStateShortName.
std::string stateText(int s) {
  return s == state::UNK ? std::string("an unknown state") : std::string(tapStateShortName(s));
}

}  // namespace

// The initial state may be UNK. The first scan then narrows it down to a known state.
ControllerModel::ControllerModel(const QbxHeader& header)
    : header_(header), tap_(header.initialState) {}

std::optional<TraceEvent> ControllerModel::apply(const QbxRecord& record) {
  // One event, built in place and returned by every path: a started vector
  // is written where the caller receives it, never copied on the way.
  std::optional<TraceEvent> event(std::in_place);
  // False means there is nothing to report, so the optional is emptied rather than returning a
  // cleared event.
  if (!apply(record, *event)) event.reset();
  return event;
}

// Buffer, macro and vector records only store state and report nothing, and any other body that is
// not a register write is ignored. For a register write the event is cleared first, so both the
// start path and the plain register path fill a fresh one.
bool ControllerModel::apply(const QbxRecord& record, TraceEvent& event) {
  if (const auto* buffer = std::get_if<BufferRecord>(&record.body)) {
    buffers_[buffer->kind - 1] = buffer->data;
    return false;
  }
  if (const auto* macro = std::get_if<MacroRecord>(&record.body)) {
    // Indexed by slot field, the macro slot plus one. A vector's macro is looked up only when the
    // vector starts, so replacing a macro also changes later restarts of slots that use it.
    macros_[macro->slotField] = macro->code;
    return false;
  }
  if (const auto* vector = std::get_if<VectorRecord>(&record.body)) {
    loadVector(record, *vector);
    return false;
  }
  const auto* reg = std::get_if<RegisterRecord>(&record.body);
  if (reg == nullptr) return false;  // user exec: nothing for the controller's TAP
  event.clear();
  if (reg->number == kStartRegister) {
    startRegister(record, *reg, event);
    return true;
  }
  // Both mask and value must carry the TRST bit. A write that leaves the bit unmasked, or clears
  // it, leaves the TAP where it is.
  if (reg->number == kSetupRegister && (reg->mask & reg->value & kSetupTrstBit) != 0) {
    // Asserting TRST puts the TAP into Test-Logic-Reset without a clock.
    tap_.resetTo(state::TLR);
  }
  event.kind = TraceEvent::Kind::Register;
  event.recordNumber = record.number;
  event.offset = record.offset;
  event.registerNumber = reg->number;
  event.registerMask = reg->mask;
  event.registerValue = reg->value;
  // Taken after any TRST reset, so the event shows the state the write leaves.
  event.endState = tap_.state();
  return true;
}

void ControllerModel::loadVector(const QbxRecord& record, const VectorRecord& vector) {
  // Only one vector can wait for its start. A second vector record is reported against itself,
  // with the byte of the one still waiting.
  if (hasPending_) {
    throw recordError(record.number, record.offset,
                      "vector record follows the vector record at byte " +
                          std::to_string(pending_.offset) + ", which was never started");
  }
  hasPending_ = true;
  copyVector(vector, pending_.vector);
  pending_.number = record.number;
  pending_.offset = record.offset;
  const std::uint32_t v = vector.vectorSlot();
  // Slot 0 is not kept in slots_: its data lives only in pending_ until the start that follows.
  if (v == 0) return;
  // A slot keeps the data the record does not resend.
  VectorSlot& slot = slots_[v];
  slot.loaded = true;
  slot.number = record.number;
  slot.offset = record.offset;
  slot.vector.control = vector.control;
  slot.vector.length = vector.length;
  // A field with zero bits is one the record did not resend, so the slot keeps its earlier field.
  // Control and length are always replaced.
  if (vector.tdi.bits != 0) copyField(vector.tdi, slot.vector.tdi);
  if (vector.tdo.bits != 0) copyField(vector.tdo, slot.vector.tdo);
  if (vector.mask.bits != 0) copyField(vector.mask, slot.vector.mask);
}

void ControllerModel::startRegister(const QbxRecord& record, const RegisterRecord& reg,
                                    TraceEvent& event) {
  // This is the start value minus one, wrapped by the mask: value 1 names slot 0, 2 names slot 1,
  // and 5 names slot 4.
  const std::uint32_t v = (reg.value + kStartValueMask) & kStartValueMask;
  if (hasPending_) {
    const std::uint32_t set_up = pending_.vector.vectorSlot();
    if (set_up != v) {
      throw recordError(record.number, record.offset,
                        "start value " + std::to_string(reg.value) + " names vector slot " +
                            std::to_string(v) + ", but the vector record at byte " +
                            std::to_string(pending_.offset) + " set up slot " +
                            std::to_string(set_up));
    }
    // Started now, whatever start() finds; its data stays where it is until
    // the next vector record.
    hasPending_ = false;
    // Slot 0 runs from pending_ itself. Any other slot runs from slots_[v], whose fields
    // loadVector() merged, so a field that was not resent comes from an earlier record. Either way
    // the event names the waiting vector record.
    start(record, v, v == 0 ? pending_.vector : slots_[v].vector, pending_.number,
          pending_.offset, event);
    return;
  }
  if (v == 0) {
    throw recordError(record.number, record.offset,
                      "start value 1 names vector slot 0 without a vector record before it; "
                      "slot 0 holds data only for the start that follows its vector record");
  }
  if (!slots_[v].loaded) {
    throw recordError(record.number, record.offset,
                      "start value " + std::to_string(reg.value) + " names vector slot " +
                          std::to_string(v) + ", which no vector record has loaded");
  }
  // A restart reports the vector record that last set the slot up.
  start(record, v, slots_[v].vector, slots_[v].number, slots_[v].offset, event);
}

void ControllerModel::start(const QbxRecord& record, std::uint32_t slot,
                            const VectorRecord& vector, std::uint64_t vectorNumber,
                            std::uint64_t vectorOffset, TraceEvent& event) {
  const std::uint32_t field = vector.macroSlotField();
  if (!macros_[field]) {
    throw recordError(record.number, record.offset,
                      "vector slot " + std::to_string(slot) + " uses macro slot " +
                          std::to_string(vector.macroSlot()) +
                          ", which no macro record has loaded");
  }
  const MacroCode macro(*macros_[field]);
  // Fields common to every kind are filled before the switch. scan() reads event.vectorSlot for
  // its error text, so this order matters.
  event.recordNumber = record.number;
  event.offset = record.offset;
  event.vectorRecordNumber = vectorNumber;
  event.vectorRecordOffset = vectorOffset;
  event.vectorSlot = slot;
  event.macroSlot = vector.macroSlot();
  event.macroCode = macro.code();
  event.length = vector.length;
  switch (macro.kind()) {
    case MacroKind::State: {
      event.kind = TraceEvent::Kind::State;
      const TmsPath path = macro.tmsPath();
      event.pre = path;
      // A state macro is a single TMS path, clocked from wherever tap_ stands, even an unknown
      // state.
      tap_.clockPath(path);
      break;
    }
    case MacroKind::Run: {
      // The run's own clocks keep the TAP where the entry path took it.
      event.kind = TraceEvent::Kind::Run;
      const TmsPath pre = macro.prePath();
      const TmsPath post = macro.postPath();
      event.pre = pre;
      event.post = post;
      // Only the two paths move tap_. The run's length is reported but never walked, so even a
      // long run costs nothing here.
      tap_.clockPath(pre);
      tap_.clockPath(post);
      break;
    }
    case MacroKind::Shift:
    case MacroKind::ShiftCapture:
      event.kind = TraceEvent::Kind::Scan;
      scan(record, macro, vector, event);
      break;
  }
  event.endState = tap_.state();
}

void ControllerModel::scan(const QbxRecord& record, const MacroCode& macro,
                           const VectorRecord& vector, TraceEvent& event) {
  auto fail = [&](const std::string& what) {
    throw recordError(record.number, record.offset,
                      "vector slot " + std::to_string(event.vectorSlot) + ": " + what);
  };
  const TmsPath pre = macro.prePath();
  const TmsPath post = macro.postPath();
  event.pre = pre;
  event.post = post;
  const ScanRegister selected = macro.selectionRegister();
  // The set of states tap_ may be in, which keys the cached walk together with the macro code.
  const std::uint16_t before = tap_.possible();
  // The top bits of a multiplicative hash spread codes that differ anywhere.
  const std::uint32_t key = (macro.code() ^ std::uint32_t{before} << 7) * 0x9E3779B1u;
  ScanWalk& walk = walks_[key >> 28];
  // A hit needs the same code and the same starting set, and before 0 marks an empty entry. A kept
  // walk has already passed every check below, because a failing walk throws before it is stored,
  // so only its end set and register are replayed.
  if (before != 0 && walk.before == before && walk.code == macro.code()) {
    tap_.assume(walk.after);
    event.scanRegister = walk.scanRegister;
  } else {
    // From an unknown state the pre path may end in several states. It is enough that one of them
    // is a capture state.
    tap_.clockPath(pre);
    if ((tap_.possible() & kCaptureStates) == 0) {
      fail("the scan's pre-shift path " + pre.text() + " ends in " + stateText(tap_.state()) +
           ", not in Capture-IR or Capture-DR");
    }
    // Where the state was not known, the scan itself tells where the TAP is.
    tap_.restrictTo(kCaptureStates);
    if (selected != ScanRegister::None) {
      const int capture = selected == ScanRegister::Ir ? state::CIR : state::CDR;
      // A selection must agree with where the pre path can end. Passing this check then fixes the
      // state to that capture state.
      if (!tap_.canBe(capture)) {
        fail("header/trailer selection " +
             std::string(MacroCode::selectionName(macro.selection())) + " is for " +
             (selected == ScanRegister::Ir ? "IR" : "DR") +
             " scans, but the pre-shift path ends in " + stateText(tap_.state()));
      }
      tap_.restrictTo(bitOf(capture));
    }
    // With no selection and both capture states still possible, state() is neither CIR nor CDR,
    // and the register is reported as None.
    const int capture_state = tap_.state();
    event.scanRegister = capture_state == state::CIR   ? ScanRegister::Ir
                         : capture_state == state::CDR ? ScanRegister::Dr
                                                       : ScanRegister::None;
    // Capture to Shift, shift, and the last bit leaves Shift for Exit1.
    tap_.clock(false);
    tap_.clock(true);
    tap_.clockPath(post);
    // Stored only after all the checks pass. A different walk whose key has the same top 4 bits
    // overwrites the entry.
    walk = ScanWalk{macro.code(), before, tap_.possible(), event.scanRegister};
  }

  copyField(vector.tdi, event.tdi);
  copyField(vector.tdo, event.tdo);
  copyField(vector.mask, event.mask);
  event.compare = vector.expectTdo() && vector.useMask();
  // TDI must cover every scanned bit. TDO and MASK are checked only when the scan compares,
  // because only then are they used.
  if (vector.tdi.bits != vector.length) {
    fail("a scan of " + std::to_string(vector.length) + " bits has " +
         std::to_string(vector.tdi.bits) + " bits of TDI");
  }
  if (event.compare && vector.tdo.bits != vector.length) {
    fail("a scan of " + std::to_string(vector.length) + " bits expects " +
         std::to_string(vector.tdo.bits) + " bits of TDO");
  }
  if (event.compare && vector.mask.bits != vector.length) {
    fail("a scan of " + std::to_string(vector.length) + " bits has " +
         std::to_string(vector.mask.bits) + " bits of MASK");
  }
  const bool ir = selected == ScanRegister::Ir;
  // Indices 0 and 1 are the IR header and trailer, 2 and 3 the DR pair. Any selection other than
  // IR picks the DR pair.
  auto buffer = [&](bool trailer) {
    const int kind = (ir ? 0 : 2) + (trailer ? 1 : 0);
    if (!buffers_[kind]) {
      fail(std::string("the macro selects the ") + kBufferNames[kind] + ", but no " +
           kBufferNames[kind] + " buffer has been loaded");
    }
    return *buffers_[kind];
  };
  if (macro.selectsHeader()) event.header = buffer(false);
  if (macro.selectsTrailer()) event.trailer = buffer(true);
}

void ControllerModel::finish(std::uint64_t endOffset) const {
  // A vector still waiting at the end is reported at its own record, not at the end of the file.
  if (hasPending_) {
    throw recordError(pending_.number, pending_.offset,
                      "vector record is never started (no start-register write follows it)");
  }
  const int final_state = header_.finalState;
  // The final state is checked only when it names a TAP state, and it passes whenever tap_ can be
  // in it, so a program that ends in an unknown state always passes.
  if (converter::tap::isTapState(final_state) && !tap_.canBe(final_state)) {
    throw QbxFormatError(endOffset, "end of file at byte " + std::to_string(endOffset) +
                                        ": the program ends in " + stateText(tap_.state()) +
                                        ", but the header's final state is " +
                                        std::string(tapStateShortName(final_state)));
  }
}

}  // namespace qbx
