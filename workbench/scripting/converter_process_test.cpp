/*
 * Tests ConverterProcess by starting real system programs, mostly /bin/sh with a short script, and
 * checking the shared output pipe, argument passing, descriptor hand-down, process groups, the
 * destructor and pipe-creation failures. RunToEnd follows the order the class needs: OpenPipes,
 * Start, then ReadOutput, which closes the write end and drains the pipe. The group-signal test
 * instead calls CloseWriteEnd and polls ReadAvailable through ReadFor, as a window would between
 * events.
 */
#include "workbench/scripting/converter_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace workbench::scripting {
namespace {

// A failed start still leads to ReadOutput: with the write end closed and no child holding it, the
// read ends at once with empty text, and the start error comes back through start_error when
// asked.
std::string RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                     int* start_error = nullptr) {
  ConverterProcess process;
  EXPECT_FALSE(process.OpenPipes().has_value());
  const int error = process.Start(program, arguments);
  if (start_error != nullptr) *start_error = error;
  std::string text;
  EXPECT_FALSE(process.ReadOutput(text).has_value());
  return text;
}

// Both streams share one pipe, so lines written alternately to standard output and standard error
// keep their order.
TEST(ConverterProcessTest, BothOutputStreamsArriveInTheOrderWritten) {
  const std::string text = RunToEnd(
      "/bin/sh", {"sh", "-c", "printf 'out1\\n'; printf 'err1\\n' >&2; printf 'out2\\n'; "
                              "printf 'err2\\n' 1>&2"});
  EXPECT_EQ("out1\nerr1\nout2\nerr2\n", text);
}

TEST(ConverterProcessTest, OutputArrivesByteForByteAcrossManyBlocks) {
  // Carriage returns, zero bytes and bytes above 127 pass unchanged, and the
  // text is longer than several read blocks.
  const std::string text = RunToEnd(
      "/bin/sh", {"sh", "-c", "printf 'a\\r\\n\\000\\377'; i=0; while [ $i -lt 1000 ]; do "
                              "printf '0123456789'; i=$((i+1)); done"});
  // The explicit length 5 keeps the zero byte inside the expected string.
  std::string expected("a\r\n\0\xff", 5);
  for (int i = 0; i < 1000; ++i) expected += "0123456789";
  EXPECT_EQ(expected, text);
}

// Blanks, $(...), quotes and * reach printf as given, since no shell sits between Start and the
// program.
TEST(ConverterProcessTest, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  const std::string text =
      RunToEnd("/usr/bin/printf", {"printf", "%s|", "a b", "$(touch x)", "'q'", "*"});
  EXPECT_EQ("a b|$(touch x)|'q'|*|", text);
}

// posix_spawn reports a missing program as ENOENT, and nothing is read.
TEST(ConverterProcessTest, ProgramThatCannotStartGivesAnErrorAndNoOutput) {
  int error = 0;
  EXPECT_EQ("", RunToEnd("/nonexistent/qbxconv", {"qbxconv"}, &error));
  EXPECT_EQ(ENOENT, error);
}

TEST(ConverterProcessTest, ChildGetsNoOtherDescriptorsOfTheWorkbench) {
  // An inheritable descriptor well above those the shell opens for itself.
  const int null_file = open("/dev/null", O_RDONLY);
  // F_DUPFD gives the lowest free descriptor at or above 100, without close-on-exec, so the child
  // would inherit it unless Start closes descriptors above 2.
  const int open_file = fcntl(null_file, F_DUPFD, 100);
  close(null_file);
  ASSERT_GE(open_file, 100);
  const std::string text = RunToEnd(
      "/bin/sh", {"sh", "-c", "for f in /proc/$$/fd/*; do printf '%s ' \"${f##*/}\"; done"});
  close(open_file);
  // The listing must begin with the three standard descriptors and must not contain the high one.
  EXPECT_EQ(0u, text.rfind("0 1 2 ", 0)) << text;
  EXPECT_EQ(std::string::npos, text.find(" " + std::to_string(open_file) + " ")) << text;
}

// Start sets no folder, so the child's $PWD matches the test's current path.
TEST(ConverterProcessTest, ChildRunsInTheCurrentFolder) {
  EXPECT_EQ(std::filesystem::current_path().string(), RunToEnd("/bin/sh", {"sh", "-c", "printf %s \"$PWD\""}));
}

// Reads what is there until the pipe ends or the deadline passes.
ConverterProcess::PipeState ReadFor(ConverterProcess& process, std::string& text,
                                    std::chrono::milliseconds limit,
                                    const std::string& until = std::string()) {
  // Polls every 5 ms; a non-empty until stops early, returning kOpen, once that text has arrived.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (process.ReadAvailable(text) == ConverterProcess::kEnded) return ConverterProcess::kEnded;
    if (!until.empty() && text.find(until) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return ConverterProcess::kOpen;
}

TEST(ConverterProcessTest, ReadingTakesWhatIsThereAndSignalEndsTheWholeGroup) {
  ConverterProcess process;
  ASSERT_FALSE(process.OpenPipes().has_value());
  // The shell's sleep holds the pipe open too: only a signal to the whole
  // group ends the output before the sleep would.
  ASSERT_EQ(0, process.Start("/bin/sh", {"sh", "-c", "printf first; sleep 30; printf never"}));
  ASSERT_FALSE(process.CloseWriteEnd().has_value());
  std::string text;
  EXPECT_EQ(ConverterProcess::kOpen,
            ReadFor(process, text, std::chrono::seconds(10), "first"));
  EXPECT_EQ("first", text);
  int status = 0;
  // Reap does not wait, so it is false while the shell sleeps.
  EXPECT_FALSE(process.Reap(status));

  // Sent to the group, SIGTERM ends both the shell and its sleep, closing every write end so the
  // read sees the end.
  process.Signal(SIGTERM);
  EXPECT_EQ(ConverterProcess::kEnded, ReadFor(process, text, std::chrono::seconds(10)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!process.Reap(status) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The shell itself was ended by SIGTERM, and "never" was not printed.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ("first", text);
}

// Leaving the block runs the destructor, which kills the group with SIGKILL and waits, so kill
// with signal 0 then fails with ESRCH.
TEST(ConverterProcessTest, DroppingARunningChildEndsIt) {
  pid_t child = -1;
  {
    ConverterProcess process;
    ASSERT_FALSE(process.OpenPipes().has_value());
    ASSERT_EQ(0, process.Start("/bin/sleep", {"sleep", "30"}));
    child = process.ProcessId();
    ASSERT_GT(child, 0);
  }
  errno = 0;
  EXPECT_EQ(-1, kill(child, 0));
  EXPECT_EQ(ESRCH, errno);
}

// Lowers the open-file limit so that only `spare` more descriptors can be
// opened, and restores it afterwards.
struct DescriptorLimit {
  // dup(0) returns the lowest free descriptor and closing it restores the count; the soft limit
  // becomes that number plus spare.
  explicit DescriptorLimit(int spare) {
    getrlimit(RLIMIT_NOFILE, &saved);
    const int lowest_free = dup(0);
    close(lowest_free);
    rlimit lowered = saved;
    lowered.rlim_cur = static_cast<rlim_t>(lowest_free + spare);
    setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
  rlimit saved{};
};

// With one spare descriptor the first pipe, needing two, fails with EMFILE; with three, the output
// pipe succeeds and the input pipe fails.
TEST(ConverterProcessTest, PipeThatCannotBeMadeNamesItsStep) {
  {
    DescriptorLimit limit(1);
    ConverterProcess process;
    const std::optional<PipeFailure> failure = process.OpenPipes();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ("StdoutRd CreatePipe", failure->step);
    EXPECT_EQ(EMFILE, failure->error);
  }
  {
    DescriptorLimit limit(3);
    ConverterProcess process;
    const std::optional<PipeFailure> failure = process.OpenPipes();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ("Stdin CreatePipe", failure->step);
  }
}

// 24 is EMFILE's number on Linux, whose strerror text this expects.
TEST(ConverterProcessTest, FailureMessageNamesStepNumberAndSystemText) {
  EXPECT_EQ("StdoutRd CreatePipe failed with error 24: Too many open files",
            (PipeFailure{"StdoutRd CreatePipe", EMFILE}.Message()));
}

// The test binary lies in its own folder, so its name resolves to an existing file, while a
// made-up name does not.
TEST(ConverterProcessTest, BesideThisProgramNamesAFileInTheExecutablesFolder) {
  EXPECT_TRUE(std::filesystem::exists(ConverterProcess::BesideThisProgram("workbench_scripting_tests")));
  EXPECT_FALSE(std::filesystem::exists(ConverterProcess::BesideThisProgram("no-such-program")));
}

}  // namespace
}  // namespace workbench::scripting
