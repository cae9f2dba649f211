/*
 * Stores an append-only list of 64-bit entries with only the newest chunk of 16,384 entries in
 * memory. When that chunk is full, the next append writes it to an anonymous scratch file at its
 * position. Reads of older entries come back through a one-chunk cache. A failed append leaves
 * size() unchanged.
 */
#include "converter/generator/record_index.h"

#include <stdexcept>

#include "converter/bitvector/temp_file.h"

namespace converter::generator {

namespace {
// 16,384 entries × 8 bytes = 131,072 bytes per chunk.
constexpr std::size_t kChunkBytes = RecordIndex::kChunkEntries * sizeof(std::uint64_t);
}  // namespace

RecordIndex::RecordIndex() : tail_(new std::uint64_t[kChunkEntries]) {}

RecordIndex::~RecordIndex() = default;

bool RecordIndex::append(std::uint64_t entry) {
  // Spilling waits until the next append, so a full tail is still read from memory. Example: the
  // 16,385th append writes entries 0–16,383 at offset 0 and stores its entry in tail_[0].
  if (size_ - spilled_ == kChunkEntries) {
    // The file is opened only at the first spill, so small blocks never touch the disk.
    if (!file_.isOpen() && !file_.openAnonymous()) return false;
    if (!file_.write(tail_.get(), kChunkBytes, static_cast<long long>(spilled_ * sizeof(std::uint64_t)))) {
      return false;
    }
    spilled_ += kChunkEntries;
  }
  tail_[size_ - spilled_] = entry;
  ++size_;
  return true;
}

std::uint64_t RecordIndex::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("execution block record index out of range");
  // Entries past spilled_ are still in the tail.
  if (i >= spilled_) return tail_[i - spilled_];
  const std::size_t chunk = i / kChunkEntries;
  if (!cacheValid_ || cacheChunk_ != chunk) {
    if (!cache_) cache_.reset(new std::uint64_t[kChunkEntries]);
    // The read may overwrite part of the cache, so it is marked invalid first, and a failed read
    // cannot leave a stale chunk trusted by the next call.
    cacheValid_ = false;
    if (!file_.read(cache_.get(), kChunkBytes, static_cast<long long>(chunk * kChunkBytes))) {
      throw std::runtime_error("Failed reading execution block index");
    }
    cacheChunk_ = chunk;
    cacheValid_ = true;
  }
  return cache_[i % kChunkEntries];
}

}  // namespace converter::generator
