#include "converter/driver/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

#include "converter/bitvector/temp_file.h"
#include "converter/driver/driver_messages.h"
#include "converter/driver/output_target.h"

namespace converter::driver {

namespace {

constexpr int kHiddenSuffixLength = 4;  // ".tmp"
constexpr int kHiddenNameAttempts = 100;
// The program goes to a stream in pieces of this size.
constexpr std::size_t kCopyBytes = std::size_t{1} << 20;

// ---- a hidden name outlives no terminating signal ----------------------------
//
// A hidden file has a name from its creation until it is renamed or removed.
// The signals that end a run from outside (the workbench's cancel, Ctrl-C, a
// console that went away) remove it first. Only SIGKILL cannot be caught;
// O_TMPFILE, where the file system has it, closes that gap too, and a later
// run to the same folder removes what a killed one left.

char gHiddenPath[PATH_MAX];
volatile std::sig_atomic_t gHiddenArmed = 0;
constexpr int kTerminationSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

extern "C" void removeHiddenAndDie(int signal) {
  if (gHiddenArmed) ::unlink(gHiddenPath);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void armSignalCleanup(const std::string& path) {
  if (path.size() >= sizeof gHiddenPath) return;
  std::memcpy(gHiddenPath, path.c_str(), path.size() + 1);
  gHiddenArmed = 1;
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal : kTerminationSignals) {
    struct sigaction old {};
    // A signal ignored by whoever started us (nohup, a test) stays ignored.
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removeHiddenAndDie;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

void disarmSignalCleanup() { gHiddenArmed = 0; }

/// Blocks the termination signals; `previous` receives the mask to restore.
void blockTerminationSignals(sigset_t& previous) {
  sigset_t block;
  ::sigemptyset(&block);
  for (const int signal : kTerminationSignals) ::sigaddset(&block, signal);
  ::pthread_sigmask(SIG_BLOCK, &block, &previous);
}

// ---- new files -----------------------------------------------------------------

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string hiddenCandidate() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random{std::random_device{}()};
  std::string letters(6, 'X');
  for (char& c : letters) c = kLetters[random() % (sizeof kLetters - 1)];
  return hiddenOutputName(letters);
}

std::runtime_error namingFailure(const std::string& name, int error) {
  return std::runtime_error(std::string(kUnableToCreateOutput) + name + "': " + std::strerror(error));
}

std::runtime_error writeFailure(const std::string& name, int error) {
  return std::runtime_error(std::string(kOutputWriteFailed) + name + ": " + std::strerror(error));
}

// Writes all of [data, data + size) to `fd`; false, errno set, when it cannot.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// What open() learns about the name before it creates anything.
struct OutputFile::Target {
  std::string path;         // the final target, links followed
  bool exists = false;
  struct stat status {};    // of the existing file
};

OutputFile::OutputFile(Creation creation) : creation_(creation) {}

OutputFile::~OutputFile() { discard(); }

int OutputFile::open(const std::string& name, std::size_t bufferBytes) {
  name_ = name;
  bufferBytes_ = bufferBytes;
  if (const std::optional<int> descriptor = descriptorOfName(name)) {
    // The descriptor the process holds, whatever it leads to: a copy of it
    // shares its position and its append mode.
    const int flags = ::fcntl(*descriptor, F_GETFL);
    if (flags < 0) return errno;
    if ((flags & O_ACCMODE) == O_RDONLY) return EBADF;
    const int fd = ::fcntl(*descriptor, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? errno : openStream(fd, false);
  }
  Target target;
  if (::stat(name.c_str(), &target.status) == 0) {
    if (!S_ISREG(target.status.st_mode)) return openStreamByName(name);
    target.exists = true;
  } else if (errno != ENOENT) {
    return errno;
  }
  target.path = name;
  if (const int error = followLinks(target.path); error != 0) return error;
  if (target.exists) {
    // A name that leads to its file only through a link of /proc names no
    // place to put a new file beside it: it is a stream, like a device.
    struct stat last {};
    if (::lstat(target.path.c_str(), &last) != 0 || last.st_dev != target.status.st_dev ||
        last.st_ino != target.status.st_ino) {
      return openStreamByName(name);
    }
    // A file the user may not write stays protected, as it would be from a
    // write in place.
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  }
  return openBeside(target);
}

int OutputFile::openStreamByName(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  return openStream(fd, S_ISREG(opened.st_mode));
}

int OutputFile::openStream(int fd, bool regular) {
  streamFd_ = fd;
  streamIsRegular_ = regular;
  const int scratch = converter::bitvector::openAnonymousTempFile();
  if (scratch < 0) {
    const int error = errno;
    discard();
    return error;
  }
  attachStream(scratch);
  return 0;
}

int OutputFile::openBeside(const Target& target) {
  splitPath(target.path, folder_, base_);
  if (base_.empty()) return EISDIR;
  folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return errno;
  if (target.exists) {
    // A name the final rename could not take over fails now, not after the
    // whole conversion.
    if (const int error = checkReplaceable(folderFd_, base_, target.status); error != 0) {
      discard();
      return error;
    }
  }
  removeAbandonedHiddenFiles(folderFd_);
  int fd = creation_ == Creation::kAnonymous ? createAnonymous() : -1;
  if (fd < 0) fd = createHidden();
  if (fd < 0) {
    const int error = errno;
    discard();
    return error;
  }
  replacing_ = target.exists;
  int error = 0;
  if (replacing_) {
    error = keepWhatTheOldFileHad(fd, target);
  } else if (!hiddenName_.empty()) {
    // mkstemps makes the file private; a new program gets the usual bits.
    (void)::fchmod(fd, 0666 & ~currentUmask());
  }
  attachStream(fd);
  if (error != 0) discard();
  return error;
}

// The new program takes the old one's place with its owner (as far as we may
// give it away), permission bits, ACLs and other extended attributes. The
// attributes come last: an access ACL sets the group bits of the mode too.
int OutputFile::keepWhatTheOldFileHad(int fd, const Target& target) {
  const struct stat& old = target.status;
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
      ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not ours to give away: the file stays the writer's.
  }
  (void)::fchmod(fd, old.st_mode & 07777);
  return copyExtendedAttributes(target.path, fd);
}

int OutputFile::createAnonymous() {
  // The mode is filtered by the umask like that of any new file; the file is
  // read back when the program is checked before it takes the name.
  return ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

int OutputFile::createHidden() {
  std::string path = folder_ + "/" + hiddenOutputName("XXXXXX");
  const int fd = ::mkostemps(path.data(), kHiddenSuffixLength, O_CLOEXEC);
  if (fd < 0) return -1;
  hiddenName_ = path.substr(folder_.size() + 1);
  armSignalCleanup(path);
  return fd;
}

void OutputFile::attachStream(int fd) {
  fd_ = fd;
  buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out | std::ios::binary, bufferBytes_);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  if (!static_cast<__gnu_cxx::stdio_filebuf<char>*>(buffer_.get())->is_open()) {
    // The descriptor could not be taken over: it is still ours to close, and
    // the stream reports the failure at the first write.
    ::close(fd);
    fd_ = -1;
    stream_->setstate(std::ios::badbit);
  }
}

int OutputFile::readBack() {
  if (fd_ < 0) return -1;
  if (!stream_->flush()) throw std::runtime_error(std::string(kOutputWriteFailed) + name_);
  return fd_;
}

void OutputFile::commit() {
  if (!stream_->flush()) throw std::runtime_error(std::string(kOutputWriteFailed) + name_);
  if (isStream()) {
    copyToStream();
    committed_ = true;
    return;
  }
  // The earlier program goes only when the new one is safely on the disk.
  if (replacing_ && ::fdatasync(fd_) != 0) throw writeFailure(name_, errno);
  sigset_t previous;
  blockTerminationSignals(previous);
  try {
    if (hiddenName_.empty()) {
      nameAnonymous();
    } else {
      renameHidden();
    }
  } catch (...) {
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
}

void OutputFile::copyToStream() {
  // A file reached as a stream gets the program alone, as a replaced file
  // would; a descriptor keeps what is before its position.
  if (streamIsRegular_ && ::ftruncate(streamFd_, 0) != 0) throw writeFailure(name_, errno);
  // A reader that went away makes the write fail with EPIPE, which is
  // reported, instead of ending the process without a word.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous);
  std::vector<char> piece(kCopyBytes);
  int error = 0;
  for (off_t offset = 0; error == 0;) {
    const ssize_t got = ::pread(fd_, piece.data(), piece.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    if (!writeAll(streamFd_, piece.data(), static_cast<std::size_t>(got))) error = errno;
    offset += got;
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  if (error != 0) throw writeFailure(name_, error);
}

void OutputFile::nameAnonymous() {
  // Linking through /proc needs no privilege; AT_EMPTY_PATH is for systems
  // without /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  const auto link = [this, &self](const std::string& name) {
    if (::linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    if (error == ENOENT && ::linkat(fd_, "", folderFd_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    return error;
  };
  if (!replacing_) {
    const int error = link(base_);
    if (error == 0) {
      committed_ = true;
      return;
    }
    // A file that appeared meanwhile (another run) is replaced like any other.
    if (error != EEXIST) throw namingFailure(name_, error);
  }
  // A link cannot replace an existing name: the file gets a hidden name of
  // its own first, which rename() then moves over the target in one step.
  for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
    const std::string hidden = hiddenCandidate();
    const int error = link(hidden);
    if (error == EEXIST) continue;
    if (error != 0) throw namingFailure(name_, error);
    hiddenName_ = hidden;
    armSignalCleanup(folder_ + "/" + hidden);
    renameHidden();
    return;
  }
  throw namingFailure(name_, EEXIST);
}

void OutputFile::renameHidden() {
  if (::renameat(folderFd_, hiddenName_.c_str(), folderFd_, base_.c_str()) != 0) {
    const int error = errno;
    discard();
    throw namingFailure(name_, error);
  }
  hiddenName_.clear();
  disarmSignalCleanup();
  committed_ = true;
}

void OutputFile::discard() {
  if (!hiddenName_.empty()) {
    (void)::unlinkat(folderFd_, hiddenName_.c_str(), 0);
    hiddenName_.clear();
    disarmSignalCleanup();
  }
  // Closing the stream closes the file: an anonymous one vanishes with it.
  stream_.reset();
  buffer_.reset();
  fd_ = -1;
  if (streamFd_ >= 0) {
    ::close(streamFd_);
    streamFd_ = -1;
  }
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
}

}  // namespace converter::driver
