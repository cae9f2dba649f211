#pragma once

// ScopedTmpdir (tests only): points TMPDIR at another folder for the life of
// the object, then puts back what was there before, unset included. Every
// test that moves the converter's temporary files does it this way, so a
// failing assertion cannot leave the next test with a wrong TMPDIR.
//
// Example:
//   {
//     ScopedTmpdir missing("/nonexistent-folder-for-qbx-tests");
//     EXPECT_THROW(BitVector(900000, false), BitVectorStorageError);
//   }  // TMPDIR as before

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& folder) {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScopedTmpdir(const ScopedTmpdir&) = delete;
  ScopedTmpdir& operator=(const ScopedTmpdir&) = delete;

  /// What TMPDIR was before this object changed it; empty when unset.
  std::optional<std::string> previous() const { return previous_; }

 private:
  std::optional<std::string> previous_;
};

}  // namespace testsupport
