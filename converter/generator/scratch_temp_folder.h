#pragma once

// ScratchTempFolder (tests only): points TMPDIR at a fresh empty folder for
// the life of the object and tells whether anything was left in it, so a test
// can prove that no temporary file outlives the code under test.

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/scoped_tmpdir.h"

namespace converter::generator {

class ScratchTempFolder {
 public:
  ScratchTempFolder() : path_(makeFolder()), tmpdir_(path_) {}
  ~ScratchTempFolder() {
    for (const std::string& name : entries()) ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
  }
  ScratchTempFolder(const ScratchTempFolder&) = delete;
  ScratchTempFolder& operator=(const ScratchTempFolder&) = delete;

  /// The folder TMPDIR names while this object lives.
  const std::string& path() const { return path_; }

  /// Names of the files in the folder.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      ::closedir(dir);
    }
    return names;
  }

 private:
  // A fresh folder in the temporary folder of the moment.
  static std::string makeFolder() {
    const char* current = std::getenv("TMPDIR");
    std::string pattern = std::string(current && *current ? current : "/tmp") + "/qbxtestXXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
  }

  std::string path_;
  testsupport::ScopedTmpdir tmpdir_;  // after path_: it points TMPDIR there
};

}  // namespace converter::generator
