#pragma once

// FieldBits: the bits of one data field of a QBX file (a scan's TDI, TDO or
// MASK, a header or trailer pattern) as a BitSource, read from the file a
// piece at a time, so that a field of any length costs a few words of memory.
// A short field (most scans are a few dozen bits) is read whole when it is
// set and held in memory, where the signals taken from it read it directly.
//
// Example:
//   FieldBits tdi(source, header.byteOrder);
//   tdi.setField(vector.tdi);
//   std::uint64_t words[1];
//   tdi.read(0, 8, words);   // the first eight bits, bit 0 first

#include <array>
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

  /// Fields of up to this many words are held in memory.
  static constexpr std::size_t kHeldWords = 8;

  /// Reads from `field` from now on; a short one is read here, whole.
  void setField(const DataField& field);
  /// The same for a field of kHeldWords words at most whose stored bytes the
  /// caller has at hand already (`bytes`, 4 a word), such as a program
  /// reader's window over the record just read.
  void setField(const DataField& field, const std::uint8_t* bytes);
  void read(std::uint64_t first, std::size_t count, std::uint64_t* words) const override;

 private:
  // Turns `count` words read as the file's bytes into this machine's order.
  void toNative(std::uint32_t* words, std::size_t count) const;

  const ByteSource& source_;
  ByteOrder order_;
  DataField field_;
  std::array<std::uint32_t, kHeldWords> held_{};
};

}  // namespace qbx
