#pragma once

// FieldBits: the bits of one data field of a QBX file (a scan's TDI, TDO or
// MASK, a header or trailer pattern) as a BitSource, read from the file a
// piece at a time, so that a field of any length costs a few words of memory.
//
// Example:
//   FieldBits tdi(source, header.byteOrder);
//   tdi.setField(vector.tdi);
//   std::uint64_t words[1];
//   tdi.read(0, 8, words);   // the first eight bits, bit 0 first

#include <cstddef>
#include <cstdint>

#include "qbx/byte_order.h"
#include "qbx/byte_source.h"
#include "qbx/clock_span.h"
#include "qbx/qbx_record.h"

namespace qbx {

class FieldBits : public BitSource {
 public:
  FieldBits(const ByteSource& source, ByteOrder order) : source_(source), order_(order) {}

  /// Reads from `field` from now on.
  void setField(const DataField& field) { field_ = field; }
  void read(std::uint64_t first, std::size_t count, std::uint64_t* words) const override;

 private:
  const ByteSource& source_;
  ByteOrder order_;
  DataField field_;
};

}  // namespace qbx
