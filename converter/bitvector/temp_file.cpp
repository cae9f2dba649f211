/*
 * Creates temporary files that have no name in $TMPDIR or /tmp, and moves whole buffers to and
 * from them at given offsets. openAnonymousTempFile tries O_TMPFILE first, then falls back to a
 * named file that it unlinks straight away. ScratchFile owns the resulting descriptor and closes
 * it on destruction or move-assignment. Its reads and writes go through readFully and writeFully,
 * which loop until every byte is moved.
 */
#include "converter/bitvector/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace converter::bitvector {

const char* tempFolder() {
  const char* dir = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty also falls back to /tmp.
  return dir && *dir ? dir : "/tmp";
}

int openAnonymousTempFile() {
  const char* dir = tempFolder();
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // Some file systems do not support O_TMPFILE (EOPNOTSUPP, EISDIR on old
  // kernels); a missing or unwritable folder fails the fallback the same way.
#endif
  std::string name = std::string(dir) + "/qbxXXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(name.c_str());
  return fd;
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    // The file this object already holds is closed before it takes the other's, so move-assignment
    // does not leak a descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool ScratchFile::openAnonymous() {
  fd_ = openAnonymousTempFile();
  return fd_ >= 0;
}

bool ScratchFile::resize(unsigned long long size) {
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool readFully(int fd, void* buffer, unsigned long long size, long long offset) {
  char* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero bytes means the file ended before `size` bytes came, so the call fails rather
    // than looping forever.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<unsigned long long>(n);
    offset += n;
  }
  return true;
}

bool writeFully(int fd, const void* buffer, unsigned long long size, long long offset) {
  const char* p = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<unsigned long long>(n);
    offset += n;
  }
  return true;
}

}  // namespace converter::bitvector
