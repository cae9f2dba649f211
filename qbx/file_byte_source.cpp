#include "qbx/file_byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qbx {

FileByteSource::FileByteSource(const std::string& path) {
  // Opened without blocking: opening a FIFO for reading otherwise waits for a
  // writer, and a device may wait for a carrier, before fstat could refuse it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) throw std::runtime_error(std::strerror(errno));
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
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  size_ = static_cast<std::uint64_t>(info.st_size);
}

FileByteSource::~FileByteSource() { ::close(fd_); }

void FileByteSource::read(std::uint64_t offset, void* buffer, std::size_t count) const {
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
