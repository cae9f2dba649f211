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

namespace converter::generator {

class ScratchTempFolder {
 public:
  ScratchTempFolder() {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    std::string pattern = std::string(previous_ ? previous_->c_str() : "/tmp") + "/qbxtestXXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~ScratchTempFolder() {
    for (const std::string& name : entries()) ::unlink((path_ + "/" + name).c_str());
    ::rmdir(path_.c_str());
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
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
  std::optional<std::string> previous_;
  std::string path_;
};

}  // namespace converter::generator
