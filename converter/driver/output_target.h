#pragma once

// What qbxconv learns about an output name before it writes anything there,
// and the few things it does to the folder that receives the program.
//
// An output name is one of three things:
// - a descriptor name (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N):
//   a stream the process already holds, whatever it leads to;
// - a file that is not regular (a pipe, FIFO, socket or device): a stream
//   opened by its name;
// - a regular file, or none yet: replaced by a new file in its folder.
//
// Example:
//   if (const auto fd = descriptorOfName("/dev/fd/3")) write through *fd;
//   if (holdsOtherData("notes.txt")) refuse to replace it;

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace converter::driver {

/// The descriptor that a descriptor name stands for: 1 for /dev/stdout, 2
/// for /dev/stderr, N for /dev/fd/N and /proc/self/fd/N; nothing for any
/// other name.
std::optional<int> descriptorOfName(std::string_view name);

/// True when `name` (links followed) is an existing regular file that is not
/// empty and does not begin with a QBX header in either byte order, or that
/// cannot be read to tell: replacing it would destroy something else.
bool holdsOtherData(const std::string& name);

/// Splits `path` into its folder ("." for a plain name) and the name within it.
void splitPath(const std::string& path, std::string& folder, std::string& base);

/// Follows the symbolic links at `path` one by one to the name that finally
/// holds (or will hold) the file. 0, or the errno value that stopped the walk.
int followLinks(std::string& path);

/// 0 when the file `base` in the folder `folderFd` (described by `file`) can
/// be replaced by a rename; else EPERM: the folder is sticky and neither it
/// nor the file is ours, or the file is immutable or append-only, or the
/// folder is append-only.
int checkReplaceable(int folderFd, const std::string& base, const struct stat& file);

/// Gives `toFd` every extended attribute of the file at `fromPath` (POSIX
/// ACLs included). Attributes of the security and trusted classes that the
/// system does not let us set are left to the system. 0, or the errno value
/// of the first attribute that could not be copied.
int copyExtendedAttributes(const std::string& fromPath, int toFd);

/// The name of a hidden output file of this process: ".qbxconv-PID-" and six
/// letters or digits, then ".tmp". `letters` supplies them, or "XXXXXX" for
/// a mkstemps pattern.
std::string hiddenOutputName(std::string_view letters);

/// Removes from the folder `folderFd` the hidden output files whose process
/// no longer runs on this machine (a run killed by SIGKILL); every failure is
/// ignored, since nothing depends on it.
void removeAbandonedHiddenFiles(int folderFd);

}  // namespace converter::driver
