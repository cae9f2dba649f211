#pragma once

// ByteSource: random access to the bytes of one QBX file.
//
// The inspector never holds a file in memory: records are read through a
// small window and scan data is fetched again, by offset, only when it is
// printed. Tests use MemoryByteSource; the tool uses FileByteSource.
//
// Example:
//   FileByteSource file("prog.qbx");
//   std::uint8_t magic[4];
//   file.read(0, magic, 4);

#include <cstddef>
#include <cstdint>

namespace qbx {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  /// Size of the file in bytes.
  virtual std::uint64_t size() const = 0;
  /// Copies `count` bytes from `offset` into `buffer`; the range must lie within
  /// size(). Throws std::runtime_error when the bytes cannot be read.
  virtual void read(std::uint64_t offset, void* buffer, std::size_t count) const = 0;
};

}  // namespace qbx
