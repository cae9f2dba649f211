#pragma once

// MemoryByteSource: a ByteSource over bytes held in memory, for tests.

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "qbx/byte_source.h"

namespace qbx {

class MemoryByteSource : public ByteSource {
 public:
  /// Takes a copy of `bytes`.
  explicit MemoryByteSource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::uint64_t size() const override { return bytes_.size(); }

  void read(std::uint64_t offset, void* buffer, std::size_t count) const override {
    if (offset > bytes_.size() || count > bytes_.size() - offset) {
      throw std::runtime_error("read beyond the end of the data");
    }
    if (count > 0) std::memcpy(buffer, bytes_.data() + offset, count);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace qbx
