#pragma once

// FileByteSource: a ByteSource over a regular file, read with positioned
// reads so that the record walk and the data fetches never disturb each
// other's file position.
//
// Short reads go through a few cached blocks: a program of millions of short
// records fetches the data of each one by offset, and a system call per
// fetch would cost more than everything else the reader does. Reads of a
// block or more go straight to the file.
//
// Example:
//   FileByteSource file("prog.qbx");
//   std::uint8_t magic[4];
//   file.read(0, magic, 4);

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "qbx/byte_source.h"

namespace qbx {

class FileByteSource : public ByteSource {
 public:
  /// Opens `path` for reading; throws std::runtime_error with the system's
  /// reason when it cannot be opened or is not a regular file.
  explicit FileByteSource(const std::string& path);
  /// Reads the regular file open on `fd` through a descriptor of its own (the
  /// caller keeps `fd`); throws std::runtime_error like the constructor above.
  static std::unique_ptr<FileByteSource> fromDescriptor(int fd);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  std::uint64_t size() const override { return size_; }
  void read(std::uint64_t offset, void* buffer, std::size_t count) const override;

  /// Bytes of one cached block; reads of this size or more are not cached.
  static constexpr std::size_t kBlockBytes = 64 * 1024;

 private:
  struct Adopt {};
  FileByteSource(int fd, Adopt);
  void checkRegular();
  void readFile(std::uint64_t offset, void* buffer, std::size_t count) const;
  // The block holding `offset`, read when it is not cached.
  const std::uint8_t* block(std::uint64_t start) const;

  // Two blocks: the record walk and the data a writer fetches a little behind
  // it each keep one.
  static constexpr std::size_t kBlocks = 2;
  struct Block {
    std::uint64_t start = ~std::uint64_t{0};  // file offset of bytes[0]; none yet
    std::unique_ptr<std::uint8_t[]> bytes;
  };

  int fd_ = -1;
  std::uint64_t size_ = 0;
  mutable std::array<Block, kBlocks> blocks_;
  mutable std::size_t nextVictim_ = 0;
};

}  // namespace qbx
