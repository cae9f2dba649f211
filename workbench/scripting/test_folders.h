#pragma once

// Test helpers for files on disk, shared by the workbench's tests: a private
// folder removed with everything in it, a scoped change of the current
// folder, and writing or reading a whole file.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace workbench::testing_support {

namespace fs = std::filesystem;

/// TempFolder is a private folder below $TMPDIR, removed with its contents.
struct TempFolder {
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "qbxdesk-test-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  fs::path path;
};

/// InFolder makes folder the current folder until it goes out of scope.
struct InFolder {
  explicit InFolder(const fs::path& folder) : previous(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(previous); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  fs::path previous;
};

/// Writes `content` as the whole file.
inline void WriteFile(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

/// The whole file as bytes; empty when it cannot be read.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace workbench::testing_support
