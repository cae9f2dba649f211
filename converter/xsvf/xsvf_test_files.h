#pragma once

// Helpers for the XSVF reader's tests: XSVF bytes written as hex text, and a
// folder of test files that goes with the test.
//
// Example:
//   TestFolder folder;
//   const std::string path = folder.write("a.xsvf", xsvfBytes("02 08 A5 00"));

#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace converter::xsvf {

/// The bytes of hex text; blanks only make the instructions readable.
inline std::string xsvfBytes(std::string_view hex) {
  std::string digits;
  for (char c : hex) {
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  }
  std::string bytes;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

/// A new folder below the test's temporary folder, removed with the object.
class TestFolder {
 public:
  TestFolder() : path_(testing::TempDir() + "xsvf_XXXXXX") {
    if (!mkdtemp(path_.data())) ADD_FAILURE() << "cannot create " << path_;
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& path() const { return path_; }
  /// Writes `bytes` to the file `name` in the folder; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::string path_;
};

}  // namespace converter::xsvf
