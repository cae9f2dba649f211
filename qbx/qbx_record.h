#pragma once

// QbxRecord: one record of a QBX file as QbxReader found it. Scan data is not
// copied: a DataField names where its words lie in the file, so a record is a
// few dozen bytes whatever its vectors hold.

#include <cstdint>
#include <variant>

#include "qbx/qbx_layout.h"

namespace qbx {

/// A bit string stored in the file as ceil(bits / 32) words from `offset`,
/// bit 0 first; bits at or beyond `bits` are fill and carry no meaning.
struct DataField {
  std::uint64_t offset = 0;
  std::uint32_t bits = 0;

  /// Number of 32-bit words the field occupies in the file.
  std::uint64_t words() const { return (std::uint64_t{bits} + 31) / 32; }
};

/// A header or trailer pattern; `kind` 1 IR header, 2 IR trailer, 3 DR header, 4 DR trailer.
struct BufferRecord {
  std::uint32_t kind = 0;
  DataField data;
};

/// Loads a macro code into a macro slot; the file stores the slot number plus one, modulo 256.
struct MacroRecord {
  std::uint32_t slotField = 0;
  std::uint32_t code = 0;

  /// The macro slot number the field names (0 stands for slot 255).
  std::uint32_t slot() const { return (slotField + 255) & 0xFF; }
};

/// Sets up one vector: its control word, length and whatever data it sends.
/// A data field of 0 bits was not sent: a slot keeps what it held before.
struct VectorRecord {
  std::uint32_t control = 0;
  std::uint32_t length = 0;  // scan length, run clocks, or 0 for a state move
  DataField tdi;
  DataField tdo;
  DataField mask;  // as stored: 1 = do not compare

  std::uint32_t vectorSlot() const { return control & kControlVectorSlotMask; }
  std::uint32_t macroSlotField() const { return (control >> kControlMacroSlotShift) & 0xFF; }
  /// The macro slot number the control word names.
  std::uint32_t macroSlot() const { return (macroSlotField() + 255) & 0xFF; }
  bool loadOnTheFly() const { return (control & kControlLoadOnTheFly) != 0; }
  bool expectTdo() const { return (control & kControlExpectTdo) != 0; }
  bool useMask() const { return (control & kControlUseMask) != 0; }
};

/// A masked write to a controller register.
struct RegisterRecord {
  std::uint32_t number = 0;
  std::uint32_t mask = 0;
  std::uint32_t value = 0;
};

/// A user command: NUL-terminated strings ending in an empty one, then padding.
struct UserExecRecord {
  std::uint64_t bytesOffset = 0;
  std::uint32_t byteCount = 0;  // the strings and the final NUL, without padding
};

struct QbxRecord {
  std::uint64_t number = 0;  // position among all records, from 0
  std::uint64_t offset = 0;  // byte offset of the type word
  std::uint32_t type = 0;
  std::uint32_t length = 0;  // bytes, type word included
  std::uint32_t index = 0;   // position among the records of its type
  std::variant<BufferRecord, MacroRecord, VectorRecord, RegisterRecord, UserExecRecord> body;
};

}  // namespace qbx
