#pragma once

// QbxconvTest (tests only): runs the built qbxconv in a scratch folder, with
// TMPDIR pointing at a folder of its own that must still be empty when the test
// ends, and collects what it prints, its exit status and its files.
//
// Example:
//   TEST_F(QbxconvTest, Converts) {
//     write("a.cfg", "DeviceType = QK502\n");
//     write("b.svf", "HALT;\n");
//     EXPECT_EQ(0, run({"a.cfg", "b.svf", "c.qbx"}).status);
//   }

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace converter::driver {

/// What one qbxconv run printed and how it ended.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

/// The whole content of a file, or an empty string when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The names in a folder, sorted.
inline std::set<std::string> names(const std::filesystem::path& folder) {
  std::set<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    result.insert(entry.path().filename().string());
  }
  return result;
}

/// A scratch folder with a work folder (the current folder of every run) and a
/// temporary folder (TMPDIR of every run unless a test names another).
struct QbxconvTest : testing::Test {
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qbxconv_test_XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    scratch_ = pattern;
    work_ = scratch_ / "work";
    tmp_ = scratch_ / "tmp";
    std::filesystem::create_directory(work_);
    std::filesystem::create_directory(tmp_);
  }

  void TearDown() override {
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "a temporary file was left behind";
    std::filesystem::remove_all(scratch_);
  }

  /// Writes a file into the work folder.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(work_ / name, std::ios::binary) << text;
  }

  /// Starts qbxconv in the work folder and returns its process id; `tmpdir`
  /// replaces the scratch TMPDIR, and `fileSizeLimit` caps every file the
  /// program writes (a full disk, in effect). What it prints goes through pipes,
  /// which no file size limit cuts short; finish() or wait() collects it.
  pid_t start(const std::vector<std::string>& args,
              const std::optional<std::filesystem::path>& tmpdir = std::nullopt,
              std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    const std::string exe = QBX_BINARY_DIR "/" + program_;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::string tmp = tmpdir.value_or(tmp_).string();

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return -1;
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      ::close(out_pipe[0]);
      ::close(out_pipe[1]);
      return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(work_.c_str()) != 0 || ::setenv("TMPDIR", tmp.c_str(), 1) != 0 ||
          ::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0 || !prepareChild()) {
        ::_exit(127);
      }
      if (fileSizeLimit) {
        // SIGXFSZ keeps its default: ending the process is what the program
        // itself must prevent.
        const rlimit limit{*fileSizeLimit, *fileSizeLimit};
        if (::signal(SIGXFSZ, SIG_DFL) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
          ::_exit(127);
        }
      }
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    outFd_ = out_pipe[0];
    errFd_ = err_pipe[0];
    return pid;
  }

  /// Reads everything a run begun with start() prints until it ends, then
  /// reaps it; returns the raw wait status, or -1 when it could not be reaped.
  int wait(pid_t pid, RunResult& result) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          texts[i]->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
    for (const pollfd& fd : fds) {
      if (fd.fd >= 0) ::close(fd.fd);
    }
    outFd_ = errFd_ = -1;
    int wait_status = 0;
    if (pid < 0 || ::waitpid(pid, &wait_status, 0) != pid) return -1;
    return wait_status;
  }

  /// Waits for a run begun with start() to exit and collects what it printed.
  RunResult finish(pid_t pid) {
    RunResult result;
    const int wait_status = wait(pid, result);
    if (wait_status == -1 || !WIFEXITED(wait_status)) {
      ADD_FAILURE() << "qbxconv did not run to an exit";
      result.status = -1;
      return result;
    }
    result.status = WEXITSTATUS(wait_status);
    return result;
  }

  /// Runs qbxconv to its end; the arguments are those of start().
  RunResult run(const std::vector<std::string>& args,
                const std::optional<std::filesystem::path>& tmpdir = std::nullopt,
                std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    return finish(start(args, tmpdir, fileSizeLimit));
  }

  /// In the child, after the console pipes: the descriptors, environment and
  /// user that tests ask for.
  bool prepareChild() const {
    for (const auto& [childFd, parentFd] : descriptors_) {
      // dup2 onto itself would keep the close-on-exec flag.
      if (childFd == parentFd ? ::fcntl(childFd, F_SETFD, 0) != 0 : ::dup2(parentFd, childFd) < 0) return false;
    }
    for (const auto& [name, value] : environment_) {
      if (::setenv(name.c_str(), value.c_str(), 1) != 0) return false;
    }
    return !runAs_ || (::setgid(*runAs_) == 0 && ::setuid(*runAs_) == 0);
  }

  // The program run, in the build folder: qbxconv, or a test build of it.
  std::string program_ = "qbxconv";
  std::filesystem::path scratch_;
  std::filesystem::path work_;
  std::filesystem::path tmp_;
  /// Descriptors each run gets besides its console: {number in the run, descriptor here}.
  std::vector<std::pair<int, int>> descriptors_;
  /// Environment variables each run gets besides TMPDIR.
  std::vector<std::pair<std::string, std::string>> environment_;
  /// The user (and group of the same number) each run has, when set (root only).
  std::optional<uid_t> runAs_;
  // Read ends of the pipes of the run in progress.
  int outFd_ = -1;
  int errFd_ = -1;
};

}  // namespace converter::driver
