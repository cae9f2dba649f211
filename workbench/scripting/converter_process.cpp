#include "workbench/scripting/converter_process.h"

#include <fcntl.h>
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
  if (child_ > 0) {
    // The exit status is not looked at; the child is only collected so that
    // no finished converter lingers as a zombie while the workbench runs on.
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
  int error = posix_spawn_file_actions_adddup2(&actions, inputRead_, STDIN_FILENO);
  if (!error) error = posix_spawn_file_actions_adddup2(&actions, outputWrite_, STDOUT_FILENO);
  if (!error) error = posix_spawn_file_actions_adddup2(&actions, outputWrite_, STDERR_FILENO);
  // Nothing else of the workbench (its display connection, open files) is
  // handed down; without this the child could also hold the pipe open.
  if (!error) error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (!error) error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error) return error;
  child_ = pid;
  return 0;
}

std::optional<PipeFailure> ConverterProcess::ReadOutput(std::string& text) {
  // Our copy of the write end must go first, or the read would never see the
  // end of the output.
  if (close(outputWrite_) != 0) {
    outputWrite_ = -1;
    return PipeFailure{"StdOutWr CloseHandle", errno};
  }
  outputWrite_ = -1;
  char block[kReadBlockSize];
  for (;;) {
    const ssize_t count = read(outputRead_, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(block, static_cast<std::size_t>(count));
  }
  CloseAll();
  return std::nullopt;
}

std::string ConverterProcess::BesideThisProgram(std::string_view name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::string(name);
  return (self.parent_path() / name).string();
}

}  // namespace workbench::scripting
