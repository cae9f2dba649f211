#include "workbench/scripting/converter_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

extern char** environ;

namespace workbench::scripting {
namespace {

void CloseEnd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The ends the workbench keeps must not reach the child; the child's own ends
// are passed to it explicitly on descriptors 0, 1 and 2.
bool KeepFromChild(int fd) { return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

}  // namespace

std::string PipeFailure::Message() const {
  const char* system_text = std::strerror(error);
  // Room for the step, the system text and the fixed words with the number.
  std::vector<char> buffer(std::strlen(system_text) + step.size() + 40);
  std::snprintf(buffer.data(), buffer.size(), "%s failed with error %d: %s", step.c_str(), error,
                system_text);
  return buffer.data();
}

ConverterProcess::~ConverterProcess() {
  CloseAll();
  if (child_ > 0 && !reaped_) {
    // Whoever drops a run that is still going wants it gone, not left behind
    // writing a file nobody waits for.
    kill(-child_, SIGKILL);
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void ConverterProcess::CloseAll() {
  CloseEnd(outputRead_);
  CloseEnd(outputWrite_);
  CloseEnd(inputRead_);
  CloseEnd(inputWrite_);
}

std::optional<PipeFailure> ConverterProcess::OpenPipes() {
  int output[2];
  if (pipe(output) != 0) return PipeFailure{"StdoutRd CreatePipe", errno};
  outputRead_ = output[0];
  outputWrite_ = output[1];
  if (!KeepFromChild(outputRead_)) return PipeFailure{"Stdout SetHandleInformation", errno};
  // The workbench reads only what is there and goes back to its window.
  const int flags = fcntl(outputRead_, F_GETFL);
  if (flags < 0 || fcntl(outputRead_, F_SETFL, flags | O_NONBLOCK) != 0) {
    return PipeFailure{"Stdout SetHandleInformation", errno};
  }

  int input[2];
  if (pipe(input) != 0) return PipeFailure{"Stdin CreatePipe", errno};
  inputRead_ = input[0];
  inputWrite_ = input[1];
  if (!KeepFromChild(inputWrite_)) return PipeFailure{"Stdin SetHandleInformation", errno};
  return std::nullopt;
}

int ConverterProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  if (int error = posix_spawn_file_actions_init(&actions)) return error;
  posix_spawnattr_t attributes;
  if (int error = posix_spawnattr_init(&attributes)) {
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }
  int error = posix_spawn_file_actions_adddup2(&actions, inputRead_, STDIN_FILENO);
  if (!error) error = posix_spawn_file_actions_adddup2(&actions, outputWrite_, STDOUT_FILENO);
  if (!error) error = posix_spawn_file_actions_adddup2(&actions, outputWrite_, STDERR_FILENO);
  // Nothing else of the workbench (its display connection, open files) is
  // handed down; without this the child could also hold the pipe open.
  if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // A group of its own, so that Cancel ends whatever the child started too.
  if (!error) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  if (!error) error = posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (!error) error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error) return error;
  child_ = pid;
  return 0;
}

std::optional<PipeFailure> ConverterProcess::CloseWriteEnd() {
  if (outputWrite_ < 0) return std::nullopt;
  const int result = close(outputWrite_);
  outputWrite_ = -1;
  if (result != 0) return PipeFailure{"StdOutWr CloseHandle", errno};
  return std::nullopt;
}

ConverterProcess::PipeState ConverterProcess::ReadAvailable(std::string& text, std::size_t limit) {
  if (outputRead_ < 0) return kEnded;
  char block[kReadBlockSize];
  std::size_t taken = 0;
  while (taken < limit) {
    const ssize_t count = read(outputRead_, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kOpen;
    if (count <= 0) {
      CloseAll();
      return kEnded;
    }
    text.append(block, static_cast<std::size_t>(count));
    taken += static_cast<std::size_t>(count);
  }
  return kOpen;
}

std::optional<PipeFailure> ConverterProcess::ReadOutput(std::string& text) {
  // Our copy of the write end must go first, or the read would never see the
  // end of the output.
  if (auto failure = CloseWriteEnd()) return failure;
  while (ReadAvailable(text) == kOpen) {
    pollfd wait_for{outputRead_, POLLIN, 0};
    while (poll(&wait_for, 1, -1) < 0 && errno == EINTR) {
    }
  }
  CloseAll();
  return std::nullopt;
}

bool ConverterProcess::Reap(int& status) {
  status = 0;
  if (child_ <= 0 || reaped_) return true;
  const pid_t result = waitpid(child_, &status, WNOHANG);
  if (result == 0 || (result < 0 && errno == EINTR)) return false;
  reaped_ = true;
  return true;
}

void ConverterProcess::Signal(int signal) {
  if (child_ > 0 && !reaped_) kill(-child_, signal);
}

std::string ConverterProcess::BesideThisProgram(std::string_view name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::string(name);
  return (self.parent_path() / name).string();
}

}  // namespace workbench::scripting
