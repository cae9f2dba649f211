/*
 * Writes a small text file by creating a hidden file beside the target, writing and syncing it,
 * then renaming it over the target, so the name holds the old file or the whole new one. check()
 * refuses anything that is not a regular file, the file standard output goes to, and a non-empty
 * file whose first 64 bytes the caller's predicate rejects; it then creates and removes a probe
 * file to show the folder takes new files. write() runs check() again, resolves a symbolic link
 * first so the link itself survives, and removes the hidden file on any failure.
 */
#include "qbxdump/text_file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qbxdump {
namespace {

// Enough of a file's start to tell its kind.
constexpr std::size_t kHeadBytes = 64;

std::string reason(int error) { return std::strerror(error); }

// "out/a.gtkw" gives "out", "a.gtkw" gives ".", and "/a.gtkw" gives "/", since the slash at 0
// would leave an empty folder.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string headOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A file that cannot be opened or read gives an empty head, which the caller's predicate then
  // judges.
  if (fd < 0) return {};
  char bytes[kHeadBytes];
  // One read of at most 64 bytes; a shorter read just gives a shorter head.
  const ssize_t n = ::read(fd, bytes, sizeof bytes);
  ::close(fd);
  return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    // A write cut by a signal is retried; a partial write loops on the rest; a zero-byte write
    // counts as failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

mode_t currentUmask() {
  // The umask can only be read by setting it, so it is set to 0 and put back at once; with 022 a
  // new file gets 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

TextFileOutput::TextFileOutput(std::string path, Replaceable replaceable, std::string kind)
    : path_(std::move(path)), replaceable_(replaceable), kind_(std::move(kind)) {}

std::string TextFileOutput::target() const {
  struct stat link;
  // lstat sees the link itself; realpath follows every link in the chain. If it fails, the name as
  // given is used.
  if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path_.c_str(), resolved) != nullptr) return resolved;
  }
  return path_;
}

std::string TextFileOutput::absolutePath() const {
  char resolved[PATH_MAX];
  // Only the folder is resolved, so the last part may be a link or not exist yet.
  if (::realpath(folderOf(path_).c_str(), resolved) == nullptr) return path_;
  const std::string folder = resolved;
  // A root folder gives "/name" rather than "//name".
  return (folder == "/" ? "" : folder) + "/" + baseOf(path_);
}

void TextFileOutput::check() const {
  const std::string file = target();
  struct stat status;
  if (::stat(file.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) throw OutputFileError(path_, "not a regular file; it is left as it is");
    struct stat out;
    // Matching device and inode catches standard output redirected to this file under any other
    // name.
    if (::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == status.st_dev && out.st_ino == status.st_ino) {
      throw OutputFileError(path_, "standard output goes there; it is left as it is");
    }
    // An empty existing file is replaceable without asking the predicate.
    if (status.st_size > 0 && !replaceable_(headOf(file))) {
      throw OutputFileError(path_, "exists and is not " + kind_ + "; it is left as it is");
    }
  } else if (errno != ENOENT) {
    throw OutputFileError(path_, reason(errno));
  }
  std::string hidden;
  const int fd = createBeside(file, hidden);
  ::close(fd);
  ::unlink(hidden.c_str());
}

int TextFileOutput::createBeside(const std::string& file, std::string& name) const {
  // "out/a.gtkw" gives "out/.a.gtkw.XXXXXX"; mkostemp rewrites the six X's in place through the
  // string's buffer.
  name = folderOf(file) + "/." + baseOf(file) + ".XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw OutputFileError(path_, "cannot create a file in its folder: " + reason(errno));
  return fd;
}

void TextFileOutput::write(std::string_view text) const {
  check();
  const std::string file = target();
  std::string hidden;
  const int fd = createBeside(file, hidden);
  // mkostemp makes the file private: it takes the bits of the file it
  // replaces, or those of any new file.
  struct stat old;
  const mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
  int error = 0;
  // fsync puts the data on disk before the rename makes the name point at it.
  if (!writeAll(fd, text) || ::fsync(fd) != 0) error = errno != 0 ? errno : EIO;
  (void)::fchmod(fd, mode);
  if (::close(fd) != 0 && error == 0) error = errno;
  // The rename is tried only when every earlier step succeeded; within one folder it replaces the
  // old file in one step.
  if (error == 0 && ::rename(hidden.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(hidden.c_str());
    throw OutputFileError(path_, reason(error));
  }
}

}  // namespace qbxdump
