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
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "qbx/clock_span.h"

namespace converter::verify {

class VectorBits : public qbx::BitSource {
 public:
  /// Reads from `vector` (not owned; it must outlive the reads) from now on.
  void setVector(const converter::bitvector::BitVector& vector) {
    vector_ = &vector;
    windowWords_ = 0;
    setMemoryWords(vector.wordsInMemory(), vector.wordCount());
  }
  void read(std::uint64_t first, std::size_t count, std::uint64_t* words) const override;
  /// The vector read from (null before setVector).
  const converter::bitvector::BitVector* vector() const { return vector_; }

 private:
  // Words of a vector kept in a file come through a window of this many, so
  // that a long scan is read in large pieces rather than a system call a read.
  static constexpr std::uint32_t kWindowWords = 16 * 1024;

  // Copies words [word, word + n) of a vector kept in a file.
  void fetch(std::uint64_t word, std::size_t n, std::uint32_t* out) const;

  const converter::bitvector::BitVector* vector_ = nullptr;
  mutable std::vector<std::uint32_t> window_;
  mutable std::uint32_t windowStart_ = 0;
  mutable std::uint32_t windowWords_ = 0;  // valid words in window_
};

}  // namespace converter::verify
