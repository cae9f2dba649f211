#include "workbench/scripting/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace workbench::scripting {
namespace {

// Opens path for reading when it is a regular file; -1 otherwise, with check
// and error saying why. O_NONBLOCK keeps the open from waiting should the
// name have become a FIFO since it was looked at; on a regular file it
// changes nothing.
int OpenRegularFile(const std::string& path, FileCheck& check, int& error) {
  struct stat info;
  error = 0;
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    error = path.empty() ? ENOENT : errno;
    check = FileCheck::kMissing;
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    check = FileCheck::kNotRegular;
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    check = FileCheck::kUnreadable;
    return -1;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    check = FileCheck::kNotRegular;
    return -1;
  }
  check = FileCheck::kRegular;
  return fd;
}

}  // namespace

FileCheck CheckRegularFile(const std::string& path, int* error) {
  FileCheck check;
  int failure;
  const int fd = OpenRegularFile(path, check, failure);
  if (fd >= 0) close(fd);
  if (error != nullptr) *error = failure;
  return check;
}

bool ExistsAsOtherThanRegularFile(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

FileContent ReadRegularFile(const std::string& path, std::size_t limit) {
  FileContent content;
  const int fd = OpenRegularFile(path, content.check, content.error);
  if (fd < 0) return content;
  // One byte past the limit tells a file of exactly the limit from a longer one.
  content.bytes.resize(limit + 1);
  std::size_t filled = 0;
  while (filled < content.bytes.size()) {
    const ssize_t got = read(fd, content.bytes.data() + filled, content.bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      content.check = FileCheck::kUnreadable;
      content.error = errno;
      break;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  close(fd);
  content.longer = filled > limit;
  content.bytes.resize(content.longer ? limit : filled);
  return content;
}

bool WriteRegularFile(const std::string& path, std::string_view bytes) {
  if (ExistsAsOtherThanRegularFile(path)) {
    errno = EINVAL;
    return false;
  }
  // O_NONBLOCK: should the name have become a FIFO meanwhile, the open fails
  // at once instead of waiting for a reader.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat info;
  bool written = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!written) errno = EINVAL;
  written = written && ftruncate(fd, 0) == 0;
  for (std::size_t done = 0; written && done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = EIO;
    written = put > 0;
    if (written) done += static_cast<std::size_t>(put);
  }
  const int error = errno;
  const bool closed = close(fd) == 0;
  if (!written) errno = error;
  return written && closed;
}

}  // namespace workbench::scripting
