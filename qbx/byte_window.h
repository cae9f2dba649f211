#pragma once

// ByteWindow: sequential reads of small pieces of a ByteSource through one
// fixed buffer, so that walking millions of short records costs a read call
// per buffer, not per record, and memory stays the same for any file size.
//
// Example:
//   ByteWindow window(source);
//   const std::uint8_t* p = window.bytes(96, 12);  // type, length, index

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qbx/byte_source.h"

namespace qbx {

class ByteWindow {
 public:
  /// Default buffer size; also the largest piece bytes() can return.
  static constexpr std::size_t kDefaultCapacity = 64 * 1024;

  explicit ByteWindow(const ByteSource& source, std::size_t capacity = kDefaultCapacity);

  /// `count` bytes at `offset`, valid until the next call. The range must lie
  /// within the source and `count` must not exceed the capacity.
  const std::uint8_t* bytes(std::uint64_t offset, std::size_t count) {
    if (const std::uint8_t* at = held(offset, count)) return at;
    return fill(offset, count);
  }

  /// `count` bytes at `offset` if the window holds them now, else null; the
  /// window stays where it is.
  const std::uint8_t* held(std::uint64_t offset, std::size_t count) const {
    if (offset < start_ || offset - start_ > filled_ || count > filled_ - (offset - start_)) {
      return nullptr;
    }
    return buffer_.data() + (offset - start_);
  }

  std::size_t capacity() const { return buffer_.size(); }

 private:
  // Moves the window to `offset` and returns its start.
  const std::uint8_t* fill(std::uint64_t offset, std::size_t count);

  const ByteSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t start_ = 0;   // file offset of buffer_[0]
  std::size_t filled_ = 0;    // valid bytes in buffer_
};

}  // namespace qbx
