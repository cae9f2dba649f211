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
#include <filesystem>
#include <random>
#include <stdexcept>

#include "converter/driver/driver_messages.h"

namespace converter::driver {

namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;
// The fallback's hidden name: mkstemps fills the six X.
constexpr char kHiddenPattern[] = ".qbxconv-XXXXXX.tmp";
constexpr int kHiddenSuffixLength = 4;  // ".tmp"
constexpr int kHiddenNameAttempts = 100;

// ---- a hidden name outlives no terminating signal ----------------------------
//
// A hidden file has a name from its creation until it is renamed or removed.
// The signals that end a run from outside (the workbench's cancel, Ctrl-C, a
// console that went away) remove it first. Only SIGKILL cannot be caught;
// O_TMPFILE, where the file system has it, closes that gap too.

char gHiddenPath[PATH_MAX];
volatile std::sig_atomic_t gHiddenArmed = 0;
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ};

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
  for (const int signal : kCleanupSignals) {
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

// ---- the final target ----------------------------------------------------------

// The folder and the name within it of `path` ("." for a plain name).
void split(const std::string& path, std::string& folder, std::string& base) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    base = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
  }
}

// Follows the symbolic links at `path` one by one to the name that finally
// holds (or will hold) the file, so that a link keeps pointing at the new
// program. 0, or the errno value that stopped the walk.
int followLinks(std::string& path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(entry.st_mode)) return 0;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return error.value();
    if (target.is_absolute()) {
      path = target.string();
    } else {
      std::string folder;
      std::string base;
      split(path, folder, base);
      path = folder + "/" + target.string();
    }
  }
  return ELOOP;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string hiddenCandidate() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 random{std::random_device{}()};
  std::string name = kHiddenPattern;
  for (char& c : name) {
    if (c == 'X') c = kLetters[random() % (sizeof kLetters - 1)];
  }
  return name;
}

std::runtime_error namingFailure(const std::string& name, int error) {
  return std::runtime_error(std::string(kUnableToCreateOutput) + name + "': " + std::strerror(error));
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
  Target target;
  if (::stat(name.c_str(), &target.status) == 0) {
    if (!S_ISREG(target.status.st_mode)) return openDirect(name);
    target.exists = true;
  } else if (errno != ENOENT) {
    return errno;
  }
  target.path = name;
  if (const int error = followLinks(target.path); error != 0) return error;
  if (target.exists) {
    // A name that leads to the file only through a link of /proc (the
    // console's /dev/stdout) names no place to put a new file beside it.
    struct stat last {};
    if (::lstat(target.path.c_str(), &last) != 0 || last.st_dev != target.status.st_dev ||
        last.st_ino != target.status.st_ino) {
      return openDirect(name);
    }
    // A file the user may not write stays protected, as it would be from a
    // write in place.
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  }
  return openBeside(target);
}

int OutputFile::openDirect(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  direct_ = true;
  attachStream(fd);
  return 0;
}

int OutputFile::openBeside(const Target& target) {
  split(target.path, folder_, base_);
  if (base_.empty()) return EISDIR;
  folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return errno;
  int fd = creation_ == Creation::kAnonymous ? createAnonymous() : -1;
  if (fd < 0) fd = createHidden();
  if (fd < 0) {
    const int error = errno;
    discard();
    return error;
  }
  replacing_ = target.exists;
  if (replacing_) {
    // The new program takes the old one's place, owner and permission bits
    // included as far as we may set them.
    const struct stat& old = target.status;
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) && ::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Not ours to give away: the file stays the writer's.
    }
    (void)::fchmod(fd, old.st_mode & 07777);
  } else if (!hiddenName_.empty()) {
    // mkstemps makes the file private; a new program gets the usual bits.
    (void)::fchmod(fd, 0666 & ~currentUmask());
  }
  attachStream(fd);
  return 0;
}

int OutputFile::createAnonymous() {
  // The mode is filtered by the umask like that of any new file; the file is
  // read back when the program is checked before it takes the name.
  return ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

int OutputFile::createHidden() {
  std::string path = folder_ + "/" + kHiddenPattern;
  const int fd = ::mkostemps(path.data(), kHiddenSuffixLength, O_CLOEXEC);
  if (fd < 0) return -1;
  hiddenName_ = path.substr(path.size() - (sizeof kHiddenPattern - 1));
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
  if (direct_ || fd_ < 0) return -1;
  if (!stream_->flush()) throw std::runtime_error(std::string(kOutputWriteFailed) + name_);
  return fd_;
}

void OutputFile::commit() {
  if (!stream_->flush()) throw std::runtime_error(std::string(kOutputWriteFailed) + name_);
  if (direct_) {
    committed_ = true;
    return;
  }
  // The earlier program goes only when the new one is safely on the disk.
  if (replacing_ && ::fdatasync(fd_) != 0) {
    throw std::runtime_error(std::string(kOutputWriteFailed) + name_ + ": " + std::strerror(errno));
  }
  if (hiddenName_.empty()) {
    nameAnonymous();
  } else {
    renameHidden();
  }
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
  if (folderFd_ >= 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
}

}  // namespace converter::driver
