// Where qbxconv's program goes: streams get exactly the finished program or
// nothing, and a replaced file keeps what the old one had. Each test runs the
// built program.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/driver/output_target.h"
#include "converter/driver/qbxconv_fixture.h"

namespace converter::driver {
namespace {

namespace fs = std::filesystem;

constexpr char kGoodInput[] = "SIR 8 TDI(AB);\nHALT;\n";
// The ";" is missing: a syntax error at line 2, after which the run fails.
constexpr char kBadInput[] = "SIR 8 TDI(AB)\nHALT;\n";

// Copies everything that arrives on `fd` into the file `path` in a child
// process, until the last writer closes it; the child's id. `writeEnd`, when
// given, is the other end of a pipe, which the child must not hold.
pid_t startCopier(int fd, const fs::path& path, int writeEnd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (writeEnd >= 0) ::close(writeEnd);
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char buffer[4096];
  ssize_t n = 0;
  while (out >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
    if (::write(out, buffer, static_cast<std::size_t>(n)) != n) ::_exit(1);
  }
  ::_exit(out >= 0 && n == 0 ? 0 : 1);
}

bool reaped(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- streams ------------------------------------------------------------------

enum class Stream {
  kPipe,                // /dev/fd/3, a pipe read by a child (qbxconv ... /dev/fd/3 3>&1 | reader)
  kFifo,                // a FIFO by its name, read by a child
  kStdoutAppending,     // /dev/stdout into a log opened for appending (qbxconv ... /dev/stdout >> log)
  kDescriptorAppending, // /proc/self/fd/3 into a log opened for appending
  kDescriptorAtPosition // /dev/fd/3 after a head line ((echo head; qbxconv ... /dev/fd/3) 3> log)
};

struct StreamCase {
  const char* name;
  Stream stream;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class ProgramIntoAStream : public QbxconvTest, public testing::WithParamInterface<StreamCase> {
 protected:
  void SetUp() override {
    QbxconvTest::SetUp();
    write("a.cfg", "DeviceType = QK502\n");
  }

  // Runs qbxconv on `input` into the stream of the row; `received` gets what
  // arrived at its far end (for a log, the whole log).
  RunResult runInto(const char* input, std::string& received) {
    write("b.svf", input);
    const fs::path far = work_ / "received";
    const int log = openLog();
    RunResult r;
    switch (GetParam().stream) {
      case Stream::kPipe: {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return r;
        const pid_t copier = startCopier(ends[0], far, ends[1]);
        ::close(ends[0]);
        descriptors_ = {{3, ends[1]}};
        r = run({"a.cfg", "b.svf", "/dev/fd/3"});
        ::close(ends[1]);
        EXPECT_TRUE(reaped(copier));
        break;
      }
      case Stream::kFifo: {
        fs::remove(work_ / "out.fifo");
        if (::mkfifo((work_ / "out.fifo").c_str(), 0600) != 0) return r;
        const pid_t copier = ::fork();
        if (copier == 0) {
          const int fd = ::open((work_ / "out.fifo").c_str(), O_RDONLY);
          ::_exit(fd >= 0 && reaped(startCopier(fd, far)) ? 0 : 1);
        }
        r = run({"a.cfg", "b.svf", "out.fifo"});
        EXPECT_TRUE(reaped(copier));
        break;
      }
      case Stream::kStdoutAppending:
        descriptors_ = {{1, log}};
        r = run({"a.cfg", "b.svf", "/dev/stdout"});
        break;
      case Stream::kDescriptorAppending:
        descriptors_ = {{3, log}};
        r = run({"a.cfg", "b.svf", "/proc/self/fd/3"});
        break;
      case Stream::kDescriptorAtPosition:
        descriptors_ = {{3, log}};
        r = run({"a.cfg", "b.svf", "/dev/fd/3"});
        break;
    }
    if (log >= 0) ::close(log);
    received = readFile(log >= 0 ? work_ / "log" : far);
    return r;
  }

  // The log of the rows that write into one, open as the row's shell would
  // have it; -1 for the other rows.
  int openLog() const {
    switch (GetParam().stream) {
      case Stream::kStdoutAppending:
      case Stream::kDescriptorAppending:
        write("log", "earlier log\n");
        return ::open((work_ / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      case Stream::kDescriptorAtPosition: {
        const int fd = ::open((work_ / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0 && ::write(fd, "head\n", 5) != 5) return -1;
        return fd;
      }
      default:
        return -1;
    }
  }

  // What the row's stream holds before the program: the log's earlier text,
  // and for /dev/stdout the console text, which goes there too.
  std::string before(const RunResult& reference) const {
    switch (GetParam().stream) {
      case Stream::kStdoutAppending: return "earlier log\n" + reference.out;
      case Stream::kDescriptorAppending: return "earlier log\n";
      case Stream::kDescriptorAtPosition: return "head\n";
      default: return "";
    }
  }
};

// A stream is never renamed or replaced: it receives the whole program after
// a run that succeeded, and nothing at all from a run that failed.
TEST_P(ProgramIntoAStream, GetsTheFinishedProgramOrNothing) {
  for (const char* input : {kGoodInput, kBadInput}) {
    const bool good = input == kGoodInput;
    SCOPED_TRACE(good ? "a run that succeeds" : "a run that fails");
    // The same run into a file shows the program and the console text.
    descriptors_.clear();
    write("b.svf", input);
    const RunResult reference = run({"a.cfg", "b.svf", "ref.qbx"});
    ASSERT_EQ(good ? 0 : 255, reference.status) << reference.err;
    const std::string program = good ? readFile(work_ / "ref.qbx") : "";
    ASSERT_EQ(good, !program.empty());

    std::string received;
    const RunResult r = runInto(input, received);
    EXPECT_EQ(reference.status, r.status) << r.err;
    EXPECT_EQ(reference.err, r.err);
    const std::string expected = before(reference) + program;
    EXPECT_TRUE(received == expected) << received.size() << " bytes received, " << expected.size() << " expected";
    fs::remove(work_ / "ref.qbx");
  }
  // Nothing appeared beside the stream, and TMPDIR is empty (the fixture checks).
  for (const std::string& name : names(work_)) {
    EXPECT_TRUE(name == "a.cfg" || name == "b.svf" || name == "received" || name == "log" || name == "out.fifo")
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ProgramIntoAStream,
    testing::Values(StreamCase{"PipeReadByAChild", Stream::kPipe}, StreamCase{"Fifo", Stream::kFifo},
                    StreamCase{"StdoutIntoALogOpenedForAppending", Stream::kStdoutAppending},
                    StreamCase{"DescriptorIntoALogOpenedForAppending", Stream::kDescriptorAppending},
                    StreamCase{"DescriptorAtTheShellsPosition", Stream::kDescriptorAtPosition}),
    [](const testing::TestParamInfo<StreamCase>& param) { return std::string(param.param.name); });

// A descriptor name that names no descriptor the run can write fails at once,
// like a folder that takes no file.
TEST_F(QbxconvTest, DescriptorThatIsNotOpenForWritingFailsAtOnce) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", kGoodInput);
  write("in.txt", "read only");
  const int readOnly = ::open((work_ / "in.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  descriptors_ = {{3, readOnly}};
  for (const char* output : {"/dev/fd/3", "/dev/fd/9", "/proc/self/fd/9"}) {
    SCOPED_TRACE(output);
    const RunResult r = run({"a.cfg", "b.svf", output});
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("Processing Failed\n", r.out);
    EXPECT_EQ(std::string("Unable to create output file '") + output + "': Bad file descriptor\n", r.err);
  }
  ::close(readOnly);
  EXPECT_EQ("read only", readFile(work_ / "in.txt"));
}

// ---- replacing a file -----------------------------------------------------------

// An access ACL as the system stores it: version 2, then {tag, permissions,
// id} entries. user::rw-, user:65534:rw-, group::---, mask::rw-, other::r--.
std::string accessAcl() {
  std::string blob;
  const auto put = [&blob](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) blob.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(2, 4);
  const std::uint32_t kNoId = 0xFFFFFFFF;
  const std::uint32_t entries[][3] = {{0x01, 6, kNoId}, {0x02, 6, 65534}, {0x04, 0, kNoId},
                                      {0x10, 6, kNoId}, {0x20, 4, kNoId}};
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return blob;
}

std::string attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? std::string() : value.substr(0, static_cast<std::size_t>(n));
}

// The new program takes the earlier one's place with its ACL and other
// extended attributes (and its owner, where the run may give it away).
TEST_F(QbxconvTest, ReplacedProgramKeepsTheAclAndTheExtendedAttributes) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", kGoodInput);
  write("c.qbx", "QBX2 an earlier program");
  const fs::path target = work_ / "c.qbx";
  const struct {
    const char* name;
    std::string value;
  } attributes[] = {{"user.project", "board 7"}, {"system.posix_acl_access", accessAcl()}};
  for (const auto& a : attributes) {
    if (::setxattr(target.c_str(), a.name, a.value.data(), a.value.size(), 0) != 0) {
      GTEST_SKIP() << "the file system of " << work_ << " keeps no " << a.name << ": " << std::strerror(errno);
    }
  }
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown(target.c_str(), 65534, 65534));
  }
  struct stat old {};
  ASSERT_EQ(0, ::stat(target.c_str(), &old));

  const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_FALSE(holdsOtherData(target.string())) << "no program took the name";
  struct stat now {};
  ASSERT_EQ(0, ::stat(target.c_str(), &now));
  EXPECT_NE(old.st_ino, now.st_ino) << "the file was written in place";
  EXPECT_EQ(old.st_mode, now.st_mode);
  if (root) {
    EXPECT_EQ(65534u, now.st_uid);
  }
  for (const auto& a : attributes) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.value, attribute(target, a.name));
  }
}

// A file the final rename could not replace stops the run before the
// configuration is read, with the system's reason; it stays as it was.
TEST_F(QbxconvTest, ImmutableOrAppendOnlyProgramFailsAtOnce) {
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", kGoodInput);
  for (const long flag : {long{FS_IMMUTABLE_FL}, long{FS_APPEND_FL}}) {
    SCOPED_TRACE(flag == FS_IMMUTABLE_FL ? "immutable" : "append-only");
    write("c.qbx", "QBX2 an earlier program");
    const fs::path target = work_ / "c.qbx";
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    long flags = flag;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
      ::close(fd);
      GTEST_SKIP() << "cannot make a file " << (flag == FS_IMMUTABLE_FL ? "immutable" : "append-only")
                   << " here: " << std::strerror(errno);
    }
    const RunResult r = run({"a.cfg", "b.svf", "c.qbx"});
    flags = 0;
    EXPECT_EQ(0, ::ioctl(fd, FS_IOC_SETFLAGS, &flags));
    ::close(fd);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("Processing Failed\n", r.out);
    EXPECT_EQ("Unable to create output file 'c.qbx': Operation not permitted\n", r.err);
    EXPECT_EQ("QBX2 an earlier program", readFile(target));
    fs::remove(target);
  }
}

// In a sticky folder (such as /tmp) another user's file cannot be renamed
// over, though it may be written: the run says so before it starts.
TEST_F(QbxconvTest, OtherUsersProgramInAStickyFolderFailsAtOnce) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the converter as another user";
  }
  const fs::path sticky = work_ / "shared";
  fs::create_directory(sticky);
  write("a.cfg", "DeviceType = QK502\n");
  write("b.svf", kGoodInput);
  write("shared/c.qbx", "QBX2 an earlier program");
  for (const fs::path& folder : {scratch_, work_, tmp_}) fs::permissions(folder, fs::perms::all);
  fs::permissions(sticky, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(sticky / "c.qbx", static_cast<fs::perms>(0666));
  runAs_ = 65534;
  const RunResult r = run({"a.cfg", "b.svf", "shared/c.qbx"});
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("Processing Failed\n", r.out);
  EXPECT_EQ("Unable to create output file 'shared/c.qbx': Operation not permitted\n", r.err);
  EXPECT_EQ("QBX2 an earlier program", readFile(sticky / "c.qbx"));
  EXPECT_EQ((std::set<std::string>{"c.qbx"}), names(sticky));
}

}  // namespace
}  // namespace converter::driver
