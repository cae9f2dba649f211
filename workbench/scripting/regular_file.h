#pragma once

// Looking at a user's file without waiting on it. The workbench checks and
// reads the files a user names on its window's thread, where a plain open of
// a FIFO waits for a writer that never comes, and a device may do anything
// on open. So a name is first looked at (links followed) and only a regular
// file is opened, without blocking, and looked at again through the open
// descriptor in case the name changed meanwhile.
//
// Example:
//   const FileContent script = ReadRegularFile("demo.qbs", kMaximumScriptSize);
//   if (script.check == FileCheck::kNotRegular) ...   // "'demo.qbs' is not a regular file"

#include <cstddef>
#include <string>
#include <string_view>

namespace workbench::scripting {

/// FileCheck is what a look at a named file found.
enum class FileCheck {
  kRegular,     // a regular file that opens for reading
  kMissing,     // no such file, or a folder on the way cannot be searched
  kNotRegular,  // a folder, FIFO, socket or device
  kUnreadable,  // a regular file that does not open for reading
};

/// FileContent is the answer of ReadRegularFile.
struct FileContent {
  FileCheck check = FileCheck::kMissing;
  int error = 0;           // errno of a failed look, open or read; 0 otherwise
  std::string bytes;       // the file's first bytes, at most the limit given
  bool longer = false;     // the file holds more than the limit given
};

/// CheckRegularFile tells whether path names a regular file that opens for
/// reading; error, when given, receives errno of a failed look or open.
FileCheck CheckRegularFile(const std::string& path, int* error = nullptr);

/// ExistsAsOtherThanRegularFile is true when path names something that is
/// there but is not a regular file (a folder, FIFO, socket or device).
bool ExistsAsOtherThanRegularFile(const std::string& path);

/// ReadRegularFile reads up to limit bytes of a regular file; anything else
/// is not opened. A read error after the open gives kUnreadable.
FileContent ReadRegularFile(const std::string& path, std::size_t limit);

/// WriteRegularFile makes bytes the whole content of path, creating a
/// missing file. A name that is there but is not a regular file is not
/// opened for writing (errno EINVAL); false, with errno set, when the bytes
/// were not all written.
[[nodiscard]] bool WriteRegularFile(const std::string& path, std::string_view bytes);

}  // namespace workbench::scripting
