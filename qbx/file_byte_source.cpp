#include "qbx/file_byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qbx {

FileByteSource::FileByteSource(const std::string& path) {
  // Opened without blocking: opening a FIFO for reading otherwise waits for a
  // writer, and a device may wait for a carrier, before fstat could refuse it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw std::runtime_error(std::strerror(errno));
  checkRegular();
}

FileByteSource::FileByteSource(int fd, Adopt) : fd_(fd) { checkRegular(); }

std::unique_ptr<FileByteSource> FileByteSource::fromDescriptor(int fd) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) throw std::runtime_error(std::strerror(errno));
  return std::unique_ptr<FileByteSource>(new FileByteSource(own, Adopt{}));
}

void FileByteSource::checkRegular() {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error(std::strerror(error));
  }
  // The walk reads the file twice and fetches data by offset, so a pipe or a
  // device will not do.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw std::runtime_error("not a regular file");
  }
  // Regular files never block; the flag is dropped only to leave plain reads.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  size_ = static_cast<std::uint64_t>(info.st_size);
}

FileByteSource::~FileByteSource() { ::close(fd_); }

void FileByteSource::read(std::uint64_t offset, void* buffer, std::size_t count) const {
  // Past the end (a file cut short while it was read) the file itself answers.
  if (count >= kBlockBytes || offset > size_ || count > size_ - offset) {
    readFile(offset, buffer, count);
    return;
  }
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const std::uint64_t start = offset - offset % kBlockBytes;
    const std::size_t within = static_cast<std::size_t>(offset - start);
    const std::size_t n = std::min(count, kBlockBytes - within);
    std::memcpy(out, block(start) + within, n);
    out += n;
    offset += n;
    count -= n;
  }
}

const std::uint8_t* FileByteSource::block(std::uint64_t start) const {
  for (const Block& b : blocks_) {
    if (b.start == start) return b.bytes.get();
  }
  Block& victim = blocks_[nextVictim_];
  nextVictim_ = (nextVictim_ + 1) % kBlocks;
  if (!victim.bytes) victim.bytes = std::make_unique<std::uint8_t[]>(kBlockBytes);
  // The last block of the file is short; read() never asks past its end.
  victim.start = ~std::uint64_t{0};
  const std::size_t fill = static_cast<std::size_t>(
      std::min<std::uint64_t>(kBlockBytes, size_ > start ? size_ - start : 0));
  readFile(start, victim.bytes.get(), fill);
  victim.start = start;
  return victim.bytes.get();
}

void FileByteSource::readFile(std::uint64_t offset, void* buffer, std::size_t count) const {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("read failed at byte " + std::to_string(offset) + ": " +
                               std::strerror(errno));
    }
    if (got == 0) {
      // Only a file that shrank while we read it gets here.
      throw std::runtime_error("file ended early at byte " + std::to_string(offset) +
                               ": was it changed while being read?");
    }
    out += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
}

}  // namespace qbx
