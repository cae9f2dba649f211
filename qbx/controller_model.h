#pragma once

// ControllerModel: replays a QBX program on a model of the QK502 and checks
// that its records fit together: macro slots, the eight vector slots the
// start register can name (each with the control word, length and data it
// was last given), the four header/trailer buffers, and the TAP state walked
// from the header's initial state.
//
// The rules it enforces, each of which a controller would trip over:
// - a vector record is followed by the start-register write that starts it,
//   before any other vector record, and that write names its slot;
// - a start write without a vector record since the last one restarts a
//   slot 1 to 7 that a vector record loaded earlier (slot 0 holds data only
//   for the start right after its vector record);
// - the started vector's macro slot holds a macro code, its header/trailer
//   buffers have been loaded, a scan's pre-shift path can end in Capture-IR or
//   Capture-DR (and in the register its header/trailer selection is for), and
//   its TDI (and, when it compares, TDO and MASK) is as long as the scan;
// - the program ends in the header's final state when both are known.
//
// Example:
//   ControllerModel model(reader.header());
//   while (auto record = reader.next())
//     if (auto event = model.apply(*record)) print(*event);
//   model.finish(source.size());

#include <array>
#include <cstdint>
#include <optional>

#include "qbx/qbx_header.h"
#include "qbx/qbx_record.h"
#include "qbx/tap_walker.h"
#include "qbx/trace_event.h"

namespace qbx {

class ControllerModel {
 public:
  explicit ControllerModel(const QbxHeader& header);

  /// Applies one record in file order; returns what the controller does for
  /// it (a started vector or a register write), if anything. Throws
  /// QbxFormatError when the record does not fit what came before.
  std::optional<TraceEvent> apply(const QbxRecord& record);
  /// The same, written into `event` (true) or nothing to report (false,
  /// `event` untouched): a walk that keeps one event fills it anew each time.
  bool apply(const QbxRecord& record, TraceEvent& event);
  /// After the last record; `endOffset` is the file size. Throws
  /// QbxFormatError for a vector never started or a wrong final state.
  void finish(std::uint64_t endOffset) const;

  /// The TAP state, or UNK (99) while it is not known.
  int tapState() const { return tap_.state(); }

 private:
  struct VectorSlot {
    bool loaded = false;
    VectorRecord vector;
    std::uint64_t number = 0;  // the vector record that set the slot up last
    std::uint64_t offset = 0;
  };
  struct Pending {
    VectorRecord vector;
    std::uint64_t number = 0;
    std::uint64_t offset = 0;
  };

  // A vector record: remembered until its start, and kept in its slot.
  void loadVector(const QbxRecord& record, const VectorRecord& vector);
  // A start-register write: the vector it starts, checked against what was
  // loaded, written into `event` (a new one).
  void startRegister(const QbxRecord& record, const RegisterRecord& reg, TraceEvent& event);
  void start(const QbxRecord& record, std::uint32_t slot, const VectorRecord& vector,
             std::uint64_t vectorNumber, std::uint64_t vectorOffset, TraceEvent& event);
  void scan(const QbxRecord& record, const MacroCode& macro, const VectorRecord& vector,
            TraceEvent& event);

  // The TAP walk of a scan: where it ends and the register it scans, for a
  // macro code started from a set of possible states. A program starts the
  // same few scans from the same state again and again, and the walk, with
  // its checks, is the same every time; a walk that fails is not kept.
  struct ScanWalk {
    std::uint32_t code = 0;
    std::uint16_t before = 0;  // 0: no walk kept here
    std::uint16_t after = 0;
    ScanRegister scanRegister = ScanRegister::None;
  };

  QbxHeader header_;
  TapWalker tap_;
  std::array<ScanWalk, 16> walks_{};  // by the top 4 bits of a hash
  std::array<std::optional<std::uint32_t>, 256> macros_;  // by slot field (slot + 1)
  std::array<VectorSlot, 8> slots_;
  std::array<std::optional<DataField>, 4> buffers_;  // by buffer kind - 1
  // The vector record waiting for its start, while hasPending_.
  Pending pending_;
  bool hasPending_ = false;
};

}  // namespace qbx
