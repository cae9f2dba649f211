#pragma once

// VectorBits: the bits of a BitVector (a scan's TDI, TDO or MASK as the SVF
// gives it) as a qbx::BitSource, so that the clocks an SVF file asks for can
// be laid out with the same spans as a program's.
//
// Example:
//   VectorBits tdi;
//   tdi.setVector(stored_tdi);
//   ClockSpan span = ...; span.tdi = qbx::SignalBits::from(tdi, 0);

#include <cstddef>
#include <cstdint>

#include "converter/bitvector/bit_vector.h"
#include "qbx/clock_span.h"

namespace converter::verify {

class VectorBits : public qbx::BitSource {
 public:
  /// Reads from `vector` (not owned; it must outlive the reads) from now on.
  void setVector(const converter::bitvector::BitVector& vector) { vector_ = &vector; }
  void read(std::uint64_t first, std::size_t count, std::uint64_t* words) const override;

 private:
  const converter::bitvector::BitVector* vector_ = nullptr;
};

}  // namespace converter::verify
