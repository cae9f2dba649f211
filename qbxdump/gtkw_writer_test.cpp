/*
 * Each test runs the whole qbxdump command in process through QbxDump::main with --vcd and --gtkw,
 * captures its output and error streams, and then looks at the files left in a fresh temporary
 * folder. One test checks the save file's trace lines, its filter line, the filter's text, the
 * view start and the marker. One walks a table of files already standing at the two names and
 * checks which get replaced and that a refusal changes nothing. One covers a program that cannot
 * be dumped and a missing folder, and one covers how the filter file is named.
 */
#include "qbxdump/gtkw_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qbx/qbx_test_file.h"
#include "qbxdump/qbx_dump.h"

namespace qbxdump {
namespace {

namespace fs = std::filesystem;
using qbx::testing::sampleProgram;
using qbx::testing::TempFile;

// A fresh folder for one test, removed with everything in it.
class Folder {
 public:
  // mkdtemp fills in the trailing XXXXXX in place, hence path.data(); realpath then gives an
  // absolute path with links resolved, the form the test expects in the save file's filter line.
  Folder() {
    std::string path = ::testing::TempDir() + "qbxdump_gtkw_XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("cannot create a folder");
    char resolved[PATH_MAX];
    path_ = ::realpath(path.c_str(), resolved);
  }
  // Deletes the folder with whatever the run wrote, so each test and each table case starts from
  // an empty folder.
  ~Folder() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Sorted so that comparisons do not depend on the order in which the directory is read.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::string path_;
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Binary mode stores the text byte for byte, so a later comparison of contents sees exactly what
// was put.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The value of the first line starting with `key`, the rest of the line.
std::string valueOf(const std::string& text, const std::string& key) {
  // rfind(key, 0) == 0 is a starts-with test; a missing key returns a marker text so a failure
  // shows which line was absent instead of matching by chance.
  for (const std::string& line : lines(text)) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "(no " + key + ")";
}

struct DumpRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the command with string streams in place of stdout and stderr, so tests can assert on both
// and on the exit status.
DumpRun dump(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = QbxDump::main(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(GtkwWriterTest, SaveFileShowsTheDumpsSignalsInOrderWithTapStateNamedByItsFilter) {
  const Folder folder;
  const TempFile program(sampleProgram(ByteOrder::LittleEndian));
  const std::string config = folder / "c.cfg";
  put(config, "ClockFrequency = 10.0E+6\nClockDivider = 4\n");
  const DumpRun run = dump({"--vcd", "--config", config, "--gtkw", folder / "p.gtkw", program.path()});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ((std::vector<std::string>{"c.cfg", "p.gtkw", "p.tap_state.txt"}), folder.names());

  // The sample sets no divider: the configuration's TCK, 2.5 MHz, from the first clock.
  EXPECT_NE(std::string::npos, run.out.find("$comment TCK 2.5 MHz (ClockFrequency / ClockDivider of " +
                                            config + "): the program sets no clock divider"));
  // The VCD's time unit is 100 ns, so GTKWave's base unit here is 100 and the save file's times
  // are the dump's steps times 100.
  EXPECT_NE(std::string::npos, run.out.find("$timescale 100 ns $end"));

  const std::string save = contents(folder / "p.gtkw");
  // Six pins, then the joined tap_state group at index 6, then scan, in the order the save file
  // must list them.
  const std::vector<std::string> expected_traces = {
      "qk502.tck", "qk502.tms", "qk502.tdi", "qk502.tdo", "qk502.mask", "qk502.trst",
      "#{qk502.tap_state[3:0]} qk502.tap_state[3] qk502.tap_state[2] qk502.tap_state[1] "
      "qk502.tap_state[0]",
      "qk502.scan"};
  std::vector<std::string> traces;
  // Only the trace lines are kept: scope-prefixed signals and the "#{" group, not the header or
  // flag lines.
  for (const std::string& line : lines(save)) {
    if (line.rfind("qk502.", 0) == 0 || line.rfind("#{", 0) == 0) traces.push_back(line);
  }
  EXPECT_EQ(expected_traces, traces);
  // Every signal it names is one of the dump's.
  for (const char* name : {"tck", "tms", "tdi", "tdo", "mask", "trst", "tap_state [3]", "tap_state [2]",
                           "tap_state [1]", "tap_state [0]", "scan"}) {
    // A name followed by " $end" is how the VCD declares a variable, so each trace the save file
    // names exists in the dump.
    EXPECT_NE(std::string::npos, run.out.find(std::string(" ") + name + " $end")) << name;
  }
  // tap_state is translated through the filter beside the save file, named whole.
  const std::vector<std::string> save_lines = lines(save);
  // The filter line must carry the filter's absolute path; the flag line sits just before it and
  // the group it translates just after.
  const auto filter_line =
      std::find(save_lines.begin(), save_lines.end(), "^1 " + (folder / "p.tap_state.txt"));
  ASSERT_NE(save_lines.end(), filter_line);
  EXPECT_EQ("@2022", *(filter_line - 1));  // hex values, translated by the filter file
  EXPECT_EQ(expected_traces[6], *(filter_line + 1));
  const std::vector<std::string> filter = lines(contents(folder / "p.tap_state.txt"));
  // A heading, one line per state code 0 to F, and the X line; so the line for code c is filter[c
  // + 1], and B (11) is filter[12].
  ASSERT_EQ(18u, filter.size());
  EXPECT_EQ("0 TLR", filter[1]);
  EXPECT_EQ("4 SDR", filter[5]);
  EXPECT_EQ("B SIR", filter[12]);
  EXPECT_EQ("X UNK", filter[17]);

  // The view starts a clock before the first scan's record (clock 5: 4 clocks
  // of 200 ns) and the marker stands where its first bit goes out (clock 10),
  // both in GTKWave's nanoseconds.
  EXPECT_EQ("1600", valueOf(save, "[timestart] "));
  // The "*" line holds the zoom, then the marker, then the named markers; the stream reads the
  // first two.
  std::istringstream zoom_line(valueOf(save, "*"));
  double zoom = 0;
  long long marker = 0;
  zoom_line >> zoom >> marker;
  EXPECT_EQ(4000, marker);
  // zoomFor gives a negative zoom only when the view spans more than about 715 * 0.95 / 200, about
  // 3.4 base units.
  EXPECT_LT(zoom, 0);
}

// Files already present at both names decide whether the run replaces them or refuses, and a
// refusal must leave every file and name unchanged.
TEST(GtkwWriterTest, ReplacesOnlyItsOwnFilesAndWritesNothingWhenItRefuses) {
  struct Case {
    const char* name;
    const char* saveText;    // nullptr: no such file; "/": a folder
    const char* filterText;  // the same
    const char* error;       // "" when the run succeeds; else after "'FILE': "
    bool filterNamed;        // the error names the filter file
  };
  const Case cases[] = {
      {"new files", nullptr, nullptr, "", false},
      {"an earlier save file and filter", "[*] old\n", "# qbxdump --gtkw: old\n", "", false},
      {"an empty file", "", nullptr, "", false},
      {"another file", "notes\n", nullptr, "exists and is not a GTKWave save file; it is left as it is",
       false},
      {"another filter", nullptr, "0 ZERO\n",
       "exists and is not a filter file of qbxdump --gtkw; it is left as it is", true},
      {"a folder", "/", nullptr, "not a regular file; it is left as it is", false},
  };
  const TempFile program(sampleProgram(ByteOrder::LittleEndian));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Folder folder;
    const std::string save = folder / "p.gtkw";
    const std::string filter = folder / "p.tap_state.txt";
    // "/" makes a directory at the name, nullptr leaves it absent, any other text becomes the
    // file's contents.
    for (const auto& [path, text] : {std::pair{save, c.saveText}, std::pair{filter, c.filterText}}) {
      if (text != nullptr && std::string(text) == "/") {
        fs::create_directory(path);
      } else if (text != nullptr) {
        put(path, text);
      }
    }
    // Taken before the run so a refusal can be shown to create no file.
    const std::vector<std::string> before = folder.names();
    const DumpRun run = dump({"--vcd", "--gtkw", save, program.path()});
    if (*c.error == '\0') {
      EXPECT_EQ(0, run.status);
      EXPECT_EQ("", run.err);
      // find returning 0 means the file now starts with the tool's own heading, so it was
      // rewritten.
      EXPECT_EQ(0u, contents(save).find("[*] qbxdump --gtkw"));
      EXPECT_EQ(0u, contents(filter).find("# qbxdump --gtkw"));
      EXPECT_EQ((std::vector<std::string>{"p.gtkw", "p.tap_state.txt"}), folder.names());
      continue;
    }
    // The empty output shows that the names are refused before the dump writes anything; the error
    // names the filter file only in the case flagged filterNamed.
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("qbxdump: error: '" + (c.filterNamed ? filter : save) + "': " + c.error + "\n", run.err);
    EXPECT_EQ(before, folder.names());
    if (c.saveText != nullptr && *c.saveText != '/') {
      EXPECT_EQ(c.saveText, contents(save));
    }
    if (c.filterText != nullptr) {
      EXPECT_EQ(c.filterText, contents(filter));
    }
  }
}

TEST(GtkwWriterTest, WritesNoSaveFileForAProgramItCannotDumpNorIntoAMissingFolder) {
  const Folder folder;
  // Forty zero bytes, which the dump rejects; the folder must stay empty, so the save file is not
  // written when the dump fails.
  const TempFile bad(qbx::testing::Bytes(40, 0));
  DumpRun run = dump({"--vcd", "--gtkw", folder / "p.gtkw", bad.path()});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_TRUE(folder.names().empty());

  const TempFile program(sampleProgram(ByteOrder::LittleEndian));
  // A save file in a folder that does not exist is refused with the system's reason, and no VCD is
  // written.
  run = dump({"--vcd", "--gtkw", folder / "missing/p.gtkw", program.path()});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ("qbxdump: error: '" + (folder / "missing/p.gtkw") +
                "': cannot create a file in its folder: No such file or directory\n",
            run.err);
}

// ".gtkw" is dropped before the filter suffix is added, any other suffix stays, and a name that is
// only ".gtkw" keeps it, because the part after the last slash must be longer than the suffix.
TEST(GtkwWriterTest, FilterFileIsNamedAfterTheSaveFile) {
  EXPECT_EQ("a/prog.tap_state.txt", tapStateFilterPath("a/prog.gtkw"));
  EXPECT_EQ("prog.sav.tap_state.txt", tapStateFilterPath("prog.sav"));
  EXPECT_EQ("a/.gtkw.tap_state.txt", tapStateFilterPath("a/.gtkw"));
}

}  // namespace
}  // namespace qbxdump
