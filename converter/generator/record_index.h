#pragma once

// RecordIndex: the append-only list of 64-bit index entries of an execution
// block. A program of millions of short scans has millions of records, so
// only the newest chunk of entries and one chunk read back stay in memory;
// full chunks go to an anonymous temporary file. Memory stays flat however
// many records a block holds.
//
// Example:
//   RecordIndex index;
//   if (!index.append(entry)) { /* the temporary file failed */ }
//   std::uint64_t e = index.at(0);

#include <cstddef>
#include <cstdint>
#include <memory>

#include "converter/bitvector/temp_file.h"

namespace converter::generator {

class RecordIndex {
 public:
  /// Entries per chunk, in memory and per transfer to the file.
  static constexpr std::size_t kChunkEntries = 16384;

  RecordIndex();
  ~RecordIndex();
  RecordIndex(const RecordIndex&) = delete;
  RecordIndex& operator=(const RecordIndex&) = delete;

  /// Appends an entry; false when a full chunk could not be moved to the file.
  [[nodiscard]] bool append(std::uint64_t entry);
  std::size_t size() const { return size_; }
  /// Entry i, for i below size(); throws std::runtime_error when the file
  /// cannot be read back.
  std::uint64_t at(std::size_t i) const;

 private:
  std::size_t size_ = 0;
  std::size_t spilled_ = 0;  // entries already in the file
  converter::bitvector::ScratchFile file_;
  std::unique_ptr<std::uint64_t[]> tail_;
  mutable std::unique_ptr<std::uint64_t[]> cache_;
  mutable std::size_t cacheChunk_ = 0;
  mutable bool cacheValid_ = false;
};

}  // namespace converter::generator
