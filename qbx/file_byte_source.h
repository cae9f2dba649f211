#pragma once

// FileByteSource: a ByteSource over a regular file, read with positioned
// reads so that the record walk and the data fetches never disturb each
// other's file position.

#include <string>

#include "qbx/byte_source.h"

namespace qbx {

class FileByteSource : public ByteSource {
 public:
  /// Opens `path` for reading; throws std::runtime_error with the system's
  /// reason when it cannot be opened or is not a regular file.
  explicit FileByteSource(const std::string& path);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  std::uint64_t size() const override { return size_; }
  void read(std::uint64_t offset, void* buffer, std::size_t count) const override;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace qbx
