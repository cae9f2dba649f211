#pragma once

// Word-level work on scan vectors that the XSVF instructions need beyond
// reading them: whether a mask compares anything, counting and setting bits,
// and XSDRINC's next address. Each walks a vector in blocks of words, so a
// vector of any length costs a few kilobytes of memory.

#include <cstdint>

#include "converter/bitvector/bit_vector.h"

namespace converter::xsvf {

/// True when `ignoreMask` (1 = do not compare) has a 0 among its bits.
bool comparesAnyBit(const converter::bitvector::BitVector& ignoreMask);

/// The number of 1 bits of `vector`.
std::uint32_t countOnes(const converter::bitvector::BitVector& vector);

/// Sets bits first to first + count - 1 of `vector` to `value`.
void setBits(converter::bitvector::BitVector& vector, std::uint32_t first, std::uint32_t count, bool value);

/// XSDRINC's step from one scan to the next: adds `address` to `tdi` (the
/// carry out of its top bit is lost), then puts the bits of `data`, from bit
/// 0 up, into the places of the 1 bits of `dataMask`, from the lowest up.
/// `address` and `dataMask` have the length of `tdi`; `data` has one bit per
/// 1 bit of `dataMask`.
void stepAddress(converter::bitvector::BitVector& tdi, const converter::bitvector::BitVector& address,
                 const converter::bitvector::BitVector& dataMask, const converter::bitvector::BitVector& data);

}  // namespace converter::xsvf
