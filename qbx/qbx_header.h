#pragma once

// QbxHeader: the 96-byte header of a QBX file, decoded and checked by QbxReader.

#include <cstdint>

#include "qbx/byte_order.h"

namespace qbx {

struct QbxHeader {
  ByteOrder byteOrder = ByteOrder::LittleEndian;
  std::uint32_t formatVersion = 0;   // bits 0-7 of word 1
  std::uint32_t formatRevision = 0;  // bits 8-15 of word 1
  std::uint32_t longestVector = 0;   // bits
  std::uint32_t longestBuffer = 0;   // bits
  std::uint32_t macroCount = 0;
  std::uint32_t vectorCount = 0;
  std::uint32_t bufferCount = 0;
  std::uint32_t registerCount = 0;
  int initialState = 99;  // TAP state code 0-15, or 99 (UNK)
  int finalState = 99;
};

}  // namespace qbx
