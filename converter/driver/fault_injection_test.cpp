// Fault injection: qbxconv meets an output it cannot create or fill, a
// temporary folder it cannot use, an input it cannot read, and a SIGKILL in
// the middle of a long conversion. Every run must end with a message and a
// failing status, never a success, and leave nothing in TMPDIR (the fixture
// checks that after each test). The missing and non-folder TMPDIR, the full
// TMPDIR and the directory given as input are covered in qbxconv_test.cpp.

#include <dirent.h>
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
  const char* path;  // relative to the work folder
};

void PrintTo(const UnusableOutput& c, std::ostream* os) { *os << c.path; }

class OutputThatCannotBeCreated : public QbxconvFaultTest,
                                  public testing::WithParamInterface<UnusableOutput> {};

// The output stream fails to open silently; the generator meets the failure at
// its first write, after the whole input was read.
TEST_P(OutputThatCannotBeCreated, FailsTheRunWhenTheFileIsWritten) {
  fs::create_directory(work_ / "dir.qbx");
  const RunResult r = run({"a.cfg", "b.svf", GetParam().path});
  expectReportedFailure(r,
                        "TapGenerator exception: Failed writing qbx register\n"
                        "\tprocessing line 3 in b.svf\n");
  EXPECT_FALSE(fs::exists(work_ / "no_such_folder"));
  EXPECT_TRUE(fs::is_directory(work_ / "dir.qbx"));
  EXPECT_EQ("DeviceType = QK502\n", readFile(work_ / "a.cfg"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputThatCannotBeCreated,
    testing::Values(UnusableOutput{"MissingFolder", "no_such_folder/c.qbx"},
                    UnusableOutput{"ParentIsARegularFile", "a.cfg/c.qbx"},
                    // Even root cannot create files in /proc.
                    UnusableOutput{"ReadOnlyFileSystem", "/proc/qbxconv_fault_test.qbx"},
                    UnusableOutput{"ExistingFolder", "dir.qbx"}),
    [](const testing::TestParamInfo<UnusableOutput>& param) { return param.param.name; });

// /dev/full opens and seeks like a file, and every write fails with ENOSPC: a
// full file system under the output alone, with TMPDIR still usable.
TEST_F(QbxconvFaultTest, OutputOnAFullDeviceFailsTheRun) {
  // A short program fits the output buffer, which first goes out when the
  // writer rewinds to complete the header.
  expectReportedFailure(run({"a.cfg", "b.svf", "/dev/full"}),
                        "TapGenerator exception: Failed to rewind for header update\n"
                        "\tprocessing line 3 in b.svf\n");
  // A long one fills the buffer while its vectors are written.
  writeDistinctScans("long.svf", 2500);
  expectReportedFailure(run({"a.cfg", "long.svf", "/dev/full"}),
                        "TapGenerator exception: Failed writing qbx vector\n"
                        "\tprocessing line 2502 in long.svf\n");
}

struct SizeLimitCase {
  const char* name;
  rlim_t limit;
  const char* report;
};

void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << c.limit << " bytes"; }

class OutputBeyondTheFileSizeLimit : public QbxconvFaultTest,
                                     public testing::WithParamInterface<SizeLimitCase> {};

// RLIMIT_FSIZE caps the output and the temporary files alike. The short
// program's QBX file has 424 bytes.
TEST_P(OutputBeyondTheFileSizeLimit, FailsTheRunAndKeepsWithinTheLimit) {
  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"}, std::nullopt, GetParam().limit);
  expectReportedFailure(r, GetParam().report);
  EXPECT_LE(fs::file_size(work_ / "c.qbx"), GetParam().limit);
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

}  // namespace
}  // namespace converter::driver
