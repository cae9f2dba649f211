// Fault injection: qbxconv meets an output it cannot create or fill, a
// temporary folder it cannot use, an input it cannot read or that stalls, a
// SIGKILL in the middle of a conversion, and a second run to the same output.
// Every failing run must end with a message and a failing status, never a
// success, leave the output name as it was, and leave nothing in TMPDIR (the
// fixture checks that after each test). The missing and non-folder TMPDIR, the full
// TMPDIR and the directory given as input are covered in qbxconv_test.cpp.

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "converter/driver/qbxconv_fixture.h"

namespace converter::driver {
namespace {

namespace fs = std::filesystem;

// Ends in "HALT" on line 2, so the final move and the writing of the file are
// reported at line 3.
constexpr std::string_view kShortProgram = "SIR 8 TDI(AB);\nHALT;\n";

struct QbxconvFaultTest : QbxconvTest {
  void SetUp() override {
    QbxconvTest::SetUp();
    write("a.cfg", "DeviceType = QK502\n");
    write("b.svf", std::string(kShortProgram));
  }

  // A reported failure: the converter's exception report on standard error,
  // "Processing Failed" last on standard output, status -1.
  static void expectReportedFailure(const RunResult& r, const std::string& report) {
    EXPECT_EQ(255, r.status);
    ASSERT_GE(r.out.size(), 18u) << r.out;
    EXPECT_EQ("Processing Failed\n", r.out.substr(r.out.size() - 18));
    EXPECT_EQ(report, r.err);
  }

  // `count` scans of 4096 bits, each with other data, so that the slot cache
  // shares none of them and the QBX file grows past the driver's 1 MB output
  // buffer; the last command is on line count + 1.
  void writeDistinctScans(const std::string& name, int count) const {
    std::ofstream out(work_ / name, std::ios::binary);
    out << "SIR 8 TDI(AB);\n";
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    char digits[17];
    for (int i = 0; i < count; ++i) {
      out << "SDR 4096 TDI(";
      for (int word = 0; word < 64; ++word) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(state));
        out << digits;
      }
      out << ");\n";
    }
  }
};

// ---- the output file ---------------------------------------------------------

struct UnusableOutput {
  const char* name;
  std::string path;  // relative to the work folder
  const char* reason;
};

void PrintTo(const UnusableOutput& c, std::ostream* os) { *os << c.path; }

class OutputThatCannotBeCreated : public QbxconvFaultTest,
                                  public testing::WithParamInterface<UnusableOutput> {};

// An output that cannot be created stops the run before the configuration is
// read, with the system's reason, even under -QE; nothing is created.
TEST_P(OutputThatCannotBeCreated, FailsAtOnceWithTheReason) {
  fs::create_directory(work_ / "dir.qbx");
  fs::create_symlink("missing/c.qbx", work_ / "dangling.qbx");
  for (const char* quiet : {"-QW", "-QE"}) {
    SCOPED_TRACE(quiet);
    const RunResult r = run({"a.cfg", "b.svf", GetParam().path, quiet});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("Processing Failed\n", r.out);
    EXPECT_EQ("Unable to create output file '" + GetParam().path + "': " + GetParam().reason + "\n", r.err);
  }
  EXPECT_EQ((std::set<std::string>{"a.cfg", "b.svf", "dangling.qbx", "dir.qbx"}), names(work_));
  EXPECT_TRUE(fs::is_empty(work_ / "dir.qbx"));
  EXPECT_EQ("DeviceType = QK502\n", readFile(work_ / "a.cfg"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputThatCannotBeCreated,
    testing::Values(UnusableOutput{"MissingFolder", "no_such_folder/c.qbx", "No such file or directory"},
                    UnusableOutput{"LinkIntoAMissingFolder", "dangling.qbx", "No such file or directory"},
                    UnusableOutput{"ParentIsARegularFile", "a.cfg/c.qbx", "Not a directory"},
                    // Even root cannot create files in /proc.
                    UnusableOutput{"ReadOnlyFileSystem", "/proc/qbxconv_fault_test.qbx", "No such file or directory"},
                    UnusableOutput{"ExistingFolder", "dir.qbx", "Is a directory"},
                    UnusableOutput{"NameTooLong", std::string(300, 'n') + ".qbx", "File name too long"}),
    [](const testing::TestParamInfo<UnusableOutput>& param) { return param.param.name; });

// A device cannot be replaced by a file: it is written in place, and stays a
// device, also behind a link.
TEST_F(QbxconvFaultTest, DeviceOutputIsWrittenInPlace) {
  fs::create_symlink("/dev/null", work_ / "null.qbx");
  for (const char* output : {"/dev/null", "null.qbx"}) {
    SCOPED_TRACE(output);
    const RunResult r = run({"a.cfg", "b.svf", output});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_EQ("/dev/null", fs::read_symlink(work_ / "null.qbx").string());
  }
}

// /dev/full takes the program like any device, and every write fails with
// ENOSPC: a full file system under the output alone, with TMPDIR still usable.
// The program is built aside and goes there only at the end, so even a long
// one fails in the one write that hands it over.
TEST_F(QbxconvFaultTest, OutputOnAFullDeviceFailsTheRun) {
  expectReportedFailure(run({"a.cfg", "b.svf", "/dev/full"}),
                        "STDC++ Exception: Failed writing output file /dev/full: No space left on device\n"
                        "\tprocessing line 0 in b.svf\n");
  writeDistinctScans("long.svf", 2500);
  expectReportedFailure(run({"a.cfg", "long.svf", "/dev/full"}),
                        "STDC++ Exception: Failed writing output file /dev/full: No space left on device\n"
                        "\tprocessing line 0 in long.svf\n");
}

struct SizeLimitCase {
  const char* name;
  rlim_t limit;
  const char* report;
};

void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << c.limit << " bytes"; }

class OutputBeyondTheFileSizeLimit : public QbxconvFaultTest,
                                     public testing::WithParamInterface<SizeLimitCase> {};

// RLIMIT_FSIZE (ulimit -f) caps the output and the temporary files alike.
// The write beyond it fails instead of ending the process by SIGXFSZ, and the
// report names the cause. The short program's QBX file has 424 bytes. The
// earlier program stays.
TEST_P(OutputBeyondTheFileSizeLimit, FailsTheRunAndKeepsTheEarlierProgram) {
  write("c.qbx", "QBX2 an earlier program");
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"}, std::nullopt, GetParam().limit);
  expectReportedFailure(r, std::string(GetParam().report) + "\tFile too large\n");
  EXPECT_EQ("QBX2 an earlier program", readFile(work_ / "c.qbx"));
  EXPECT_EQ((std::set<std::string>{"a.cfg", "b.svf", "c.qbx"}), names(work_));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, OutputBeyondTheFileSizeLimit,
    testing::Values(
        // Nothing can be written: the execution block's file is already short.
        SizeLimitCase{"NothingFits", 0,
                      "TapGenerator exception: Failed reading QbxRegister from execution block\n"
                      "\tprocessing line 3 in b.svf\n"},
        // The records fit, but the rewrite of the header needs the whole file out.
        SizeLimitCase{"HeaderRewriteStopped", 300,
                      "TapGenerator exception: Failed to rewind for header update\n"
                      "\tprocessing line 3 in b.svf\n"},
        SizeLimitCase{"OneByteShort", 423,
                      "TapGenerator exception: Failed to rewind for header update\n"
                      "\tprocessing line 3 in b.svf\n"}),
    [](const testing::TestParamInfo<SizeLimitCase>& param) { return param.param.name; });

TEST_F(QbxconvFaultTest, ExactlyEnoughRoomForTheOutputSucceeds) {
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"}, std::nullopt, 424);
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(424u, fs::file_size(work_ / "c.qbx"));
}

// ---- the temporary folder ----------------------------------------------------

// Every conversion needs a file for its main execution block, so even the
// shortest program fails in a folder that takes no files.
TEST_F(QbxconvFaultTest, TemporaryFolderThatTakesNoFilesFailsEvenAShortProgram) {
  expectReportedFailure(run({"a.cfg", "b.svf", "c.qbx"}, fs::path("/proc")),
                        "STDC++ Exception: Unable to create temporary ExecutionBlock file\n"
                        "\tprocessing line 1 in b.svf\n");
}

// ---- the input file ----------------------------------------------------------

TEST_F(QbxconvFaultTest, InputThatCannotBeOpenedIsReportedWithItsCause) {
  const struct {
    const char* input;
    const char* cause;
  } cases[] = {
      {"no_such.svf", "No such file or directory"},
      {"a.cfg/b.svf", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const RunResult r = run({"a.cfg", c.input, "c.qbx"});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(std::string("ERROR Cannot open input file ") + c.input + "\n", r.err);
    EXPECT_NE(std::string::npos,
              r.out.find(std::string("\t") + c.cause + "\nProcessing Failed\n"))
        << r.out;
  }
}

// /proc/self/mem opens, but reading its first page fails with EIO: a read
// error in the middle of an input, which ends the run like a directory does.
TEST_F(QbxconvFaultTest, InputReadErrorEndsWithStatusTwo) {
  const RunResult r = run({"a.cfg", "/proc/self/mem", "c.qbx"});
  EXPECT_EQ(2, r.status);
  EXPECT_EQ("input in flex scanner failed\n", r.err);
  EXPECT_EQ(std::string::npos, r.out.find("Processing Failed"));
}

// ---- killed in the middle ----------------------------------------------------

// How far `pid` has read into `file`, from the offset of the descriptor it
// holds on it; nothing while it holds none.
std::optional<long long> readPosition(pid_t pid, const fs::path& file) {
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator(proc / "fd", error)) {
    if (fs::read_symlink(fd.path(), error) != file || error) continue;
    std::ifstream info(proc / "fdinfo" / fd.path().filename());
    std::string key;
    long long position = 0;
    if (info >> key >> position && key == "pos:") return position;
  }
  return std::nullopt;
}

// True while `pid` holds a file in `folder` open (an anonymous temporary file
// shows there as "<folder>/#<inode> (deleted)").
bool holdsFileIn(pid_t pid, const fs::path& folder) {
  const std::string prefix = folder.string() + "/";
  const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator(fds, error)) {
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target.string().compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// A 50 MB scan streams through temporary files; SIGKILL gives the program no
// chance to clean up, so those files must never have had a name.
TEST_F(QbxconvFaultTest, KilledInTheMiddleOfALargeConversionLeavesNoTemporaryFile) {
  constexpr int kLines = 800000;  // 64 digits each: 51.2 MB, 204800000 bits
  constexpr long long kKillAfter = 16 << 20;
  {
    std::ofstream out(work_ / "large.svf", std::ios::binary);
    out << "SIR 8 TDI(AB);\nSDR " << kLines * 64 * 4 << " TDI(\n";
    const std::string line = std::string(64, 'A') + "\n";
    for (int i = 0; i < kLines; ++i) out << line;
    out << ");\nHALT;\n";
  }
  // The name the system shows for the program's descriptor on it.
  const fs::path input = fs::canonical(work_ / "large.svf");
  const pid_t pid = start({"a.cfg", "large.svf", "c.qbx"});
  ASSERT_GT(pid, 0);

  // Wait until it has read a third of the scan into its temporary files, then
  // kill it at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool working = false;
  bool ended = false;
  int status = 0;
  while (!working && !ended && std::chrono::steady_clock::now() < deadline) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    working = !ended && readPosition(pid, input).value_or(0) >= kKillAfter &&
              holdsFileIn(pid, tmp_);
    if (!working) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (!ended) {
    ASSERT_EQ(0, ::kill(pid, SIGKILL));
  }
  RunResult printed;
  const int killed = wait(ended ? -1 : pid, printed);
  ASSERT_TRUE(working) << "qbxconv ended, or never got far into its input, before it could be killed\n"
                       << printed.out << printed.err;
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL)
      << "qbxconv finished before the signal came";
  // The fixture checks that TMPDIR is empty.
}

// ---- an input that stalls -------------------------------------------------------

// True while `pid` holds a file in `folder` that has no name there (an
// O_TMPFILE file shows as "<folder>/#<inode> (deleted)").
bool holdsUnnamedFileIn(pid_t pid, const fs::path& folder) {
  const std::string prefix = folder.string() + "/";
  const std::string deleted = " (deleted)";
  const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator(fds, error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (!error && target.compare(0, prefix.size(), prefix) == 0 && target.size() > deleted.size() &&
        target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0) {
      return true;
    }
  }
  return false;
}

// An SVF input through a FIFO: the converter reads what the test writes and
// then waits for more, half-way through its run, for as long as the test likes.
struct StalledInput {
  int fd = -1;
  ~StalledInput() {
    if (fd >= 0) ::close(fd);
  }
  // Opens the FIFO at `path` once the converter has opened it for reading.
  bool open(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
      fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return fd >= 0;
  }
  // Writes `text` and waits until the converter has read all of it.
  bool feed(std::string_view text) {
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int unread = 1;
    while (::ioctl(fd, FIONREAD, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return unread == 0;
  }
  void close() {
    ::close(fd);
    fd = -1;
  }
};

constexpr std::string_view kFirstHalf = "SIR 8 TDI(AB);\nSDR 16 TDI(1234);\n";

// Converts once into c.qbx, then starts a second run into it from the FIFO
// in.svf and kills it by SIGKILL once it has read half its input and holds a
// file without a name in `unnamedIn`. The earlier program must stay byte for
// byte. `pid` receives the killed run's process id.
void killHalfWay(QbxconvTest& test, const fs::path& unnamedIn, pid_t& pid) {
  ASSERT_EQ(0, test.run({"a.cfg", "b.svf", "c.qbx"}).status);
  const std::string program = readFile(test.work_ / "c.qbx");
  ASSERT_EQ(0, ::mkfifo((test.work_ / "in.svf").c_str(), 0600));

  pid = test.start({"a.cfg", "in.svf", "c.qbx"});
  ASSERT_GT(pid, 0);
  StalledInput input;
  const bool halfWay =
      input.open(test.work_ / "in.svf") && input.feed(kFirstHalf) && holdsUnnamedFileIn(pid, unnamedIn);
  ASSERT_EQ(0, ::kill(pid, SIGKILL));
  RunResult printed;
  const int killed = test.wait(pid, printed);
  ASSERT_TRUE(halfWay) << "qbxconv never got half-way\n" << printed.out << printed.err;
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
  EXPECT_EQ(program, readFile(test.work_ / "c.qbx"));
}

// SIGKILL while the converter waits for the rest of its input: the earlier
// program stays byte for byte, and no file appears beside it or in TMPDIR
// (the fixture checks TMPDIR).
TEST_F(QbxconvFaultTest, KilledHalfWayLeavesTheEarlierProgramAndNoOtherFile) {
  pid_t pid = 0;
  ASSERT_NO_FATAL_FAILURE(killHalfWay(*this, work_, pid));
  EXPECT_EQ((std::set<std::string>{"a.cfg", "b.svf", "c.qbx", "in.svf"}), names(work_));
}

// Where the file system has no O_TMPFILE, the program and the temporary files
// get names: the temporary ones lose theirs at once, and the program's hidden
// name carries the process id. A SIGKILL then leaves nothing in TMPDIR (the
// fixture checks), and the next run to the same folder removes what the
// killed one left beside the output.
TEST_F(QbxconvFaultTest, KilledWithoutTmpfileLeavesAHiddenFileThatTheNextRunRemoves) {
  environment_ = {{"LD_PRELOAD", QBX_WITHOUT_O_TMPFILE}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  pid_t pid = 0;
  ASSERT_NO_FATAL_FAILURE(killHalfWay(*this, tmp_, pid));
  std::set<std::string> left = names(work_);
  for (const char* name : {"a.cfg", "b.svf", "c.qbx", "in.svf"}) EXPECT_EQ(1u, left.erase(name)) << name;
  ASSERT_EQ(1u, left.size());
  // .qbxconv-PID-XXXXXX.tmp
  const std::string hidden = *left.begin();
  const std::string prefix = ".qbxconv-" + std::to_string(pid) + "-";
  EXPECT_TRUE(hidden.starts_with(prefix) && hidden.ends_with(".tmp") && hidden.size() == prefix.size() + 10)
      << hidden;

  ASSERT_EQ(0, run({"a.cfg", "b.svf", "d.qbx"}).status);
  EXPECT_EQ((std::set<std::string>{"a.cfg", "b.svf", "c.qbx", "d.qbx", "in.svf"}), names(work_));
}

// Two runs to one output name, both half-way at once: the name ends up with
// one whole program, the one that finished last, not a mix of the two.
TEST_F(QbxconvFaultTest, TwoConcurrentRunsToOneNameLeaveOneWholeProgram) {
  const std::string secondHalves[] = {"HALT;\n", "SDR 32 TDI(89ABCDEF);\nRUNTEST 100 TCK;\n"};
  std::string programs[2];
  for (int i = 0; i < 2; ++i) {
    write("whole.svf", std::string(kFirstHalf) + secondHalves[i]);
    ASSERT_EQ(0, run({"a.cfg", "whole.svf", "whole.qbx"}).status);
    programs[i] = readFile(work_ / "whole.qbx");
  }
  ASSERT_NE(programs[0], programs[1]);
  fs::remove(work_ / "whole.svf");
  fs::remove(work_ / "whole.qbx");

  // The fixture collects one run's console at a time: keep the first's pipes.
  StalledInput inputs[2];
  pid_t pids[2];
  int consoles[2][2];
  for (int i = 0; i < 2; ++i) {
    const std::string fifo = "in" + std::to_string(i) + ".svf";
    ASSERT_EQ(0, ::mkfifo((work_ / fifo).c_str(), 0600));
    pids[i] = start({"a.cfg", fifo, "c.qbx"});
    consoles[i][0] = outFd_;
    consoles[i][1] = errFd_;
    ASSERT_TRUE(inputs[i].open(work_ / fifo) && inputs[i].feed(kFirstHalf));
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(holdsUnnamedFileIn(pids[i], work_));
    ASSERT_TRUE(inputs[i].feed(secondHalves[i]));
  }
  for (StalledInput& input : inputs) input.close();
  for (int i = 0; i < 2; ++i) {
    outFd_ = consoles[i][0];
    errFd_ = consoles[i][1];
    EXPECT_EQ(0, finish(pids[i]).status);
  }
  const std::string result = readFile(work_ / "c.qbx");
  EXPECT_TRUE(result == programs[0] || result == programs[1]);
  EXPECT_EQ((std::set<std::string>{"a.cfg", "b.svf", "c.qbx", "in0.svf", "in1.svf"}), names(work_));
}

}  // namespace
}  // namespace converter::driver
