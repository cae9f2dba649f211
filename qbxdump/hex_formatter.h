#pragma once

// HexFormatter: writes a data field of the file the way SVF writes hex:
// ceil(n / 4) upper-case digits, the last digit holding bits 3..0 and the
// first digit only the bits below n. The words are read from the file in
// small chunks, highest first, so a vector of any length costs a fixed buffer.
//
// Example:
//   HexFormatter hex(source, ByteOrder::LittleEndian);
//   hex.write(std::cout, field, /*invert=*/false);   // "A5" for an 8-bit field

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "qbx/byte_order.h"
#include "qbx/byte_source.h"
#include "qbx/hex_word.h"
#include "qbx/qbx_record.h"
#include "qbxdump/output_buffer.h"

namespace qbxdump {

using namespace qbx;

class HexFormatter {
 public:
  HexFormatter(const ByteSource& source, ByteOrder order) : source_(source), order_(order) {}

  /// Writes `field` in hex; `invert` complements every bit first (a stored
  /// MASK, 1 = do not compare, becomes SVF's 1 = compare). With `limit` above 0
  /// and more digits than that, only the first and last limit / 2 digits are
  /// written, joined by "...". A field of 0 bits writes nothing.
  void write(std::ostream& out, const DataField& field, bool invert, std::size_t limit = 0) const;
  /// The same into an OutputBuffer.
  void write(OutputBuffer& out, const DataField& field, bool invert, std::size_t limit = 0) const;
  /// The same, as a string.
  std::string text(const DataField& field, bool invert, std::size_t limit = 0) const;

 private:
  template <typename Out>
  void writeField(Out& out, const DataField& field, bool invert, std::size_t limit) const;
  template <typename Out>
  void writeDigits(Out& out, const DataField& field, bool invert, std::uint64_t high,
                   std::uint64_t low) const;

  const ByteSource& source_;
  ByteOrder order_;
};

}  // namespace qbxdump
