#pragma once

// TraceEvent: what the controller does when a vector is started or a
// register is written, as ControllerModel works it out and the writers print it.

#include <cstdint>
#include <optional>

#include "qbx/macro_code.h"
#include "qbx/qbx_record.h"
#include "qbx/tms_path.h"

namespace qbx {

struct TraceEvent {
  enum class Kind { State, Run, Scan, Register };

  Kind kind = Kind::State;
  std::uint64_t recordNumber = 0;  // the start-register or register record
  std::uint64_t offset = 0;

  // Started vectors (State, Run, Scan).
  std::uint64_t vectorRecordNumber = 0;  // the vector record that last set up the slot
  std::uint64_t vectorRecordOffset = 0;
  std::uint32_t vectorSlot = 0;
  std::uint32_t macroSlot = 0;
  std::uint32_t macroCode = 0;
  TmsPath pre;   // State: every clock; Run: the entry path; Scan: the pre-shift path
  TmsPath post;  // Run and Scan: the clocks after the run or shift
  std::uint32_t length = 0;  // Run: clocks; Scan: bits
  int endState = 99;         // TAP state after the vector, 99 when not known

  // Scans.
  ScanRegister scanRegister = ScanRegister::None;
  DataField tdi;
  bool compare = false;  // when false, tdo and mask carry no meaning
  DataField tdo;
  DataField mask;  // as stored in the file: 1 = do not compare
  std::optional<DataField> header;
  std::optional<DataField> trailer;

  // Register writes.
  std::uint32_t registerNumber = 0;
  std::uint32_t registerMask = 0;
  std::uint32_t registerValue = 0;

  /// Back to a new event's values, field by field in place: an event filled
  /// again and again is not copied from a fresh one, whose fields the
  /// processor would have to wait for.
  void clear() {
    kind = Kind::State;
    recordNumber = 0;
    offset = 0;
    vectorRecordNumber = 0;
    vectorRecordOffset = 0;
    vectorSlot = 0;
    macroSlot = 0;
    macroCode = 0;
    pre = TmsPath();
    post = TmsPath();
    length = 0;
    endState = 99;
    scanRegister = ScanRegister::None;
    tdi = DataField();
    compare = false;
    tdo = DataField();
    mask = DataField();
    header.reset();
    trailer.reset();
    registerNumber = 0;
    registerMask = 0;
    registerValue = 0;
  }

  /// The TCK clocks the controller gives for it: every clock of a state move;
  /// a run's entry path, its clocks and the path after it; a scan's paths, one
  /// clock into Shift and its header, data and trailer bits (or the one clock
  /// from Capture to Exit1 of a scan of no bits); none for a register write.
  std::uint64_t clocks() const {
    const std::uint64_t paths = static_cast<std::uint64_t>(pre.clocks() + post.clocks());
    switch (kind) {
      case Kind::State:
      case Kind::Register:
        return paths;
      case Kind::Run:
        return paths + length;
      case Kind::Scan:
        break;
    }
    const std::uint64_t bits = std::uint64_t{tdi.bits} + (header ? header->bits : 0) +
                               (trailer ? trailer->bits : 0);
    return paths + 1 + bits;
  }
};

}  // namespace qbx
