#pragma once

// Test helpers for files on disk, shared by the workbench's tests: a private
// folder removed with everything in it, a scoped change of the current
// folder, writing or reading a whole file, and a FIFO that cannot hang a test.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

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

/// FifoWatchdog makes a FIFO at path and, should the test still be running
/// after a few seconds, opens each end of it in turn without waiting: a
/// reader or writer stuck in its open of the FIFO is set free, so a
/// regression fails the test instead of hanging it. Blocked() tells whether
/// anyone was stuck.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(fs::path path) : path_(std::move(path)) {
    made_ = mkfifo(path_.c_str(), 0600) == 0;
    watcher_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (done_cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) return;
      FreeStuckOpens();
    });
  }
  ~FifoWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    watcher_.join();
  }
  FifoWatchdog(const FifoWatchdog&) = delete;
  FifoWatchdog& operator=(const FifoWatchdog&) = delete;

  /// Made is true when the FIFO was made.
  bool Made() const { return made_; }
  /// Blocked is true when a reader or writer was still waiting on the FIFO when time ran out.
  bool Blocked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocked_;
  }

 private:
  // Runs with the lock held, so that Blocked() waits for the verdict.
  void FreeStuckOpens() {
    // The write end opens at once only while a reader has the FIFO open.
    int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      blocked_ = true;
      close(fd);
    }
    // The read end always opens, and lets a waiting writer go on; it shows
    // by what it writes, or by keeping its end open (nothing to read yet).
    fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char byte;
    const ssize_t got = read(fd, &byte, 1);
    if (got > 0 || (got < 0 && errno == EAGAIN)) blocked_ = true;
    close(fd);
  }

  fs::path path_;
  bool made_ = false;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool blocked_ = false;
  std::thread watcher_;
};

}  // namespace workbench::testing_support
