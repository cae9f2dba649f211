#include "converter/driver/output_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "converter/generator/qbx_magic.h"

namespace converter::driver {

namespace {

// As many links as the system itself follows before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

constexpr std::string_view kHiddenPrefix = ".qbxconv-";
constexpr std::string_view kHiddenSuffix = ".tmp";
constexpr std::size_t kHiddenLetters = 6;

// A descriptor number written out in full, or nothing.
std::optional<int> descriptorNumber(std::string_view digits) {
  int fd = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || fd < 0) return std::nullopt;
  return fd;
}

// The process id of a hidden output file's name, or nothing for any other name.
std::optional<pid_t> hiddenFileProcess(std::string_view name) {
  if (!name.starts_with(kHiddenPrefix) || !name.ends_with(kHiddenSuffix)) return std::nullopt;
  name.remove_prefix(kHiddenPrefix.size());
  name.remove_suffix(kHiddenSuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || name.size() - dash - 1 != kHiddenLetters) return std::nullopt;
  for (const char c : name.substr(dash + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  }
  const std::optional<int> pid = descriptorNumber(name.substr(0, dash));
  if (!pid || *pid == 0) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

// The inode flags of the file `name` in `folderFd` (FS_APPEND_FL, ...); 0
// when they cannot be read, which leaves the rename to speak for itself.
long inodeFlags(int folderFd, const char* name, int openFlags) {
  const int fd = ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | openFlags);
  if (fd < 0) return 0;
  long flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  ::close(fd);
  return flags;
}

// The names of the extended attributes of a file; false, errno set, on failure.
bool attributeNames(const std::function<ssize_t(char*, std::size_t)>& list, std::vector<std::string>& names) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const ssize_t size = list(nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them has none
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    const ssize_t got = list(buffer.data(), static_cast<std::size_t>(size));
    if (got < 0 && errno == ERANGE) continue;  // one was added meanwhile
    if (got < 0) return false;
    names.clear();
    for (const char* p = buffer.data(); p < buffer.data() + got; p += std::strlen(p) + 1) names.emplace_back(p);
    return true;
  }
  errno = ERANGE;
  return false;
}

// Attributes that the system keeps for itself (a security label, a trusted
// note) may be refused to us; the new file then has what the system gives it.
bool systemMayRefuse(const std::string& name, int error) {
  const bool systemClass = name.starts_with("security.") || name.starts_with("trusted.");
  return systemClass && (error == EPERM || error == EACCES || error == ENOTSUP);
}

int copyAttribute(const std::string& fromPath, const std::string& name, int toFd) {
  std::vector<char> value;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const ssize_t size = ::getxattr(fromPath.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return errno == ENODATA ? 0 : errno;  // removed meanwhile: nothing to keep
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::getxattr(fromPath.c_str(), name.c_str(), value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return errno == ENODATA ? 0 : errno;
    if (::fsetxattr(toFd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) != 0 &&
        !systemMayRefuse(name, errno)) {
      return errno;
    }
    return 0;
  }
  return ERANGE;
}

}  // namespace

std::optional<int> descriptorOfName(std::string_view name) {
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (name.starts_with(prefix)) return descriptorNumber(name.substr(prefix.size()));
  }
  return std::nullopt;
}

bool holdsOtherData(const std::string& name) {
  struct stat file {};
  if (::stat(name.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size == 0) return false;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  std::array<unsigned char, 4> head{};
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  ::close(fd);
  if (got != static_cast<ssize_t>(head.size())) return true;
  std::uint32_t bigEndian = 0;
  std::uint32_t littleEndian = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    bigEndian = (bigEndian << 8) | head[i];
    littleEndian |= static_cast<std::uint32_t>(head[i]) << (8 * i);
  }
  return bigEndian != converter::generator::qbx::kMagic && littleEndian != converter::generator::qbx::kMagic;
}

void splitPath(const std::string& path, std::string& folder, std::string& base) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    base = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
  }
}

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
      splitPath(path, folder, base);
      path = folder + "/" + target.string();
    }
  }
  return ELOOP;
}

int checkReplaceable(int folderFd, const std::string& base, const struct stat& file) {
  struct stat folder {};
  if (::fstat(folderFd, &folder) != 0) return errno;
  // In a sticky folder (such as /tmp) only the file's owner, the folder's
  // owner or root may rename over a file.
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && file.st_uid != user && folder.st_uid != user) return EPERM;
  if ((inodeFlags(folderFd, base.c_str(), 0) & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) return EPERM;
  // An append-only folder takes new names but gives none up.
  if ((inodeFlags(folderFd, ".", O_DIRECTORY) & FS_APPEND_FL) != 0) return EPERM;
  return 0;
}

int copyExtendedAttributes(const std::string& fromPath, int toFd) {
  std::vector<std::string> kept;
  std::vector<std::string> given;
  if (!attributeNames([&](char* list, std::size_t size) { return ::listxattr(fromPath.c_str(), list, size); },
                      kept) ||
      !attributeNames([&](char* list, std::size_t size) { return ::flistxattr(toFd, list, size); }, given)) {
    return errno;
  }
  for (const std::string& name : kept) {
    if (const int error = copyAttribute(fromPath, name, toFd); error != 0) return error;
  }
  // What the new file got from its folder alone (a default ACL) and the old
  // one did not have goes again, so the file is the old one's in every respect.
  const std::set<std::string> old(kept.begin(), kept.end());
  for (const std::string& name : given) {
    if (old.count(name) == 0 && ::fremovexattr(toFd, name.c_str()) != 0 && errno != ENODATA &&
        !systemMayRefuse(name, errno)) {
      return errno;
    }
  }
  return 0;
}

std::string hiddenOutputName(std::string_view letters) {
  return std::string(kHiddenPrefix) + std::to_string(::getpid()) + "-" + std::string(letters) +
         std::string(kHiddenSuffix);
}

void removeAbandonedHiddenFiles(int folderFd) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* folder = ::fdopendir(listFd);
  if (!folder) {
    ::close(listFd);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::optional<pid_t> pid = hiddenFileProcess(entry->d_name);
    // A process id that is in use may belong to another program by now; the
    // file then waits for a later run.
    if (!pid || *pid == ::getpid() || ::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    struct stat file {};
    if (::fstatat(folderFd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode)) {
      (void)::unlinkat(folderFd, entry->d_name, 0);
    }
  }
  ::closedir(folder);
}

}  // namespace converter::driver
