/*
 * Tests ProgramIndex and the readers built on it against the demo program and generated ones. Rows
 * read through checkpoints must equal a plain walk, and the walk's counts and clocks must match
 * the validator and the summary. Cells and hex text must shorten long data, and malformed files
 * must report the reader's message. A background walk must reach the last row of a large program,
 * and a waveform trace must cover each clock of its rows.
 */
#include "workbench/programview/program_index.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qbx/file_byte_source.h"
#include "qbx/qbx_format_error.h"
#include "qbx/validate_program.h"
#include "workbench/programview/program_rows.h"
#include "workbench/programview/program_summary.h"
#include "workbench/programview/test_programs.h"
#include "workbench/programview/waveform_trace.h"

namespace workbench::programview {
namespace {

namespace fs = std::filesystem;

// Both paths hang off QBX_SOURCE_DIR, a macro the build must define.
const std::string kDemo = std::string(QBX_SOURCE_DIR) + "/QBX_Demo_Files/Interconnect.qbx";
const std::string kDemoConfig = std::string(QBX_SOURCE_DIR) + "/ConfigFiles/QKA502.cfg";

// The demo's rows as one plain walk from the start gives them.
std::vector<ProgramRow> StraightRead(const std::string& path) {
  qbx::FileByteSource source(path);
  qbx::QbxReader reader(source);
  qbx::ControllerModel model(reader.readHeader());
  std::vector<ProgramRow> rows;
  std::uint64_t clocks = 0;
  // Each row records the state, clocks and TRST as they stood before its event, so these advance
  // only after the row is pushed.
  int state = model.tapState();
  bool trst = false;
  while (const auto record = reader.next()) {
    if (const auto event = model.apply(*record)) {
      // A record becomes a row only when the model turns it into an event; the row number is the
      // count of rows so far.
      rows.push_back(ProgramRow{rows.size(), *event, clocks, state, trst});
      clocks += event->clocks();
      state = event->endState;
      trst = trstAfter(*event, trst);
    }
  }
  return rows;
}

void ExpectSameRow(const ProgramRow& expected, const ProgramRow& row) {
  SCOPED_TRACE("row " + std::to_string(expected.number));
  EXPECT_EQ(expected.number, row.number);
  EXPECT_EQ(expected.event.kind, row.event.kind);
  EXPECT_EQ(expected.event.recordNumber, row.event.recordNumber);
  EXPECT_EQ(expected.event.endState, row.event.endState);
  EXPECT_EQ(expected.event.length, row.event.length);
  EXPECT_EQ(expected.event.pre, row.event.pre);
  EXPECT_EQ(expected.event.tdi.offset, row.event.tdi.offset);
  EXPECT_EQ(expected.event.tdo.offset, row.event.tdo.offset);
  EXPECT_EQ(expected.event.mask.offset, row.event.mask.offset);
  EXPECT_EQ(expected.event.compare, row.event.compare);
  EXPECT_EQ(expected.event.registerValue, row.event.registerValue);
  EXPECT_EQ(expected.firstClock, row.firstClock);
  EXPECT_EQ(expected.stateBefore, row.stateBefore);
  EXPECT_EQ(expected.trstBefore, row.trstBefore);
}

struct TempProgram {
  // The process id and a counter keep names apart between test processes running at once, and
  // between files of one process.
  TempProgram() {
    path = (fs::temp_directory_path() / ("programview_test_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(next++) + ".qbx"))
               .string();
  }
  ~TempProgram() { std::remove(path.c_str()); }
  // The temporary ofstream truncates, so each Write replaces the whole file.
  void Write(const std::string& bytes) const { std::ofstream(path, std::ios::binary) << bytes; }
  std::string Bytes() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static inline int next = 0;
  std::string path;
};

// Every row, read in any order and through checkpoints of any spacing,
// equals the row of a straight walk: state, clocks and data places included.
TEST(ProgramIndexTest, RowsEqualAStraightReadWhateverTheCheckpointsAndOrder) {
  const std::vector<ProgramRow> expected = StraightRead(kDemo);
  ASSERT_EQ(42u, expected.size());
  // An interval of 1 puts a checkpoint before every row. Intervals of 4 and 7 make rows be read on
  // from a checkpoint several rows back, and 7 does not divide the 42 rows. An interval of 2048
  // leaves only the checkpoint at the start.
  for (std::uint64_t every : {1, 4, 7, 2048}) {
    SCOPED_TRACE("a checkpoint every " + std::to_string(every) + " rows");
    ProgramIndex index(kDemo, every);
    // Ten seconds is far more than 42 rows need, so the walk is expected to end within this one
    // call.
    EXPECT_TRUE(index.walkFor(std::chrono::seconds(10)));
    EXPECT_EQ(expected.size(), index.rowCount());
    ProgramRows rows(index);
    std::vector<std::uint64_t> order(expected.size());
    for (std::uint64_t i = 0; i < order.size(); ++i) order[i] = i;
    // A fixed seed gives the same random order on each run, with reads that go back as well as
    // forward.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (std::uint64_t n : order) {
      const ProgramRow* row = rows.row(n);
      ASSERT_NE(nullptr, row) << n;
      ExpectSameRow(expected[n], *row);
    }
    // The row one past the last is nothing.
    EXPECT_EQ(nullptr, rows.row(expected.size()));
  }
}

TEST(ProgramIndexTest, WalkCountsTheDemosActionsAndClocks) {
  ProgramIndex index(kDemo);
  EXPECT_TRUE(index.walkFor(std::chrono::seconds(10)));
  const IndexProgress progress = index.progress();
  EXPECT_TRUE(progress.done);
  EXPECT_FALSE(progress.error);
  EXPECT_EQ(42u, progress.rows);
  EXPECT_EQ(30u, progress.kinds[static_cast<std::size_t>(qbx::TraceEvent::Kind::Scan)]);
  qbx::FileByteSource source(kDemo);
  // The validator's result is compared with the walk's clock total, so both must count the same
  // TCK clocks.
  EXPECT_EQ(qbx::validateProgram(source), progress.clocks);
  const std::string summary =
      summaryText(index.header(), index.fileSize(), progress, index.rowCount(), 5e6);
  EXPECT_NE(std::string::npos, summary.find("30 scans, 3 runs, 4 state moves, 5 register writes"))
      << summary;
  EXPECT_NE(std::string::npos, summary.find("longest vector 112 bits")) << summary;
  EXPECT_NE(std::string::npos, summary.find(" clocks: ")) << summary;
}

TEST(ProgramIndexTest, CellsShowTheTraceWithLongDataShortened) {
  ProgramIndex index(kDemo);
  index.walkFor(std::chrono::seconds(10));
  ProgramRows rows(index);
  // The first scan: SIR 8 bits of 01, TDO 01 under MASK 03, back to Run-Test/Idle.
  const ProgramRow* sir = rows.row(8);
  ASSERT_NE(nullptr, sir);
  const std::vector<std::string> cells = {
      rows.cell(*sir, ProgramRows::kOperation), rows.cell(*sir, ProgramRows::kEndState),
      rows.cell(*sir, ProgramRows::kLength),    rows.cell(*sir, ProgramRows::kTdi),
      rows.cell(*sir, ProgramRows::kTdo),       rows.cell(*sir, ProgramRows::kMask)};
  EXPECT_EQ((std::vector<std::string>{"SIR", "RTI", "8", "01", "01", "03"}), cells);
  // 112 bits: 28 digits, of which a cell shows the first and last eight.
  const ProgramRow* sdr = rows.row(17);
  ASSERT_NE(nullptr, sdr);
  EXPECT_EQ("0000000000FF0000FF0000000000", rows.hex(sdr->event.tdi, false, 0));
  // The 28-digit value shows as its first eight digits, "...", and its last eight.
  EXPECT_EQ("00000000...00000000", rows.cell(*sdr, ProgramRows::kTdi));
  EXPECT_EQ("00000000...0003FC00", rows.cell(*sdr, ProgramRows::kMask));
  EXPECT_EQ("STATE 11111", rows.cell(*rows.row(4), ProgramRows::kOperation));
}

TEST(ProgramIndexTest, HexTextShowsOnlyTheBitsOfTheField) {
  const auto ones = [](std::uint64_t, std::size_t) { return ~std::uint64_t{0}; };
  // One bit of all ones is one digit.
  EXPECT_EQ("1", hexText(1, 16, ones));
  // 67 bits make 16 full digits plus a top digit of 3 bits, hence 7 followed by sixteen F; a limit
  // of 0 shortens nothing.
  EXPECT_EQ("7FFFFFFFFFFFFFFFF", hexText(67, 0, ones));
  // A limit of 6 keeps the first three and the last three digits.
  EXPECT_EQ("7FF...FFF", hexText(67, 6, ones));
  // No bits give no digits.
  EXPECT_EQ("", hexText(0, 16, ones));
}

TEST(ProgramIndexTest, MalformedProgramsAreToldWithTheReadersMessage) {
  TempProgram file;
  // Three bytes fall short of the 96 the header needs, so the constructor throws before any walk.
  file.Write("QBX");
  try {
    ProgramIndex index(file.path);
    ADD_FAILURE() << "a 3-byte file opened";
  } catch (const qbx::QbxFormatError& error) {
    EXPECT_EQ("header at byte 0: the file has 3 bytes; a QBX header needs 96", std::string(error.what()));
  }
  // A fault past the header shows in the walk: here the last record is cut short.
  ASSERT_TRUE(testing::WriteStateMoves(file.path, 10));
  const std::string whole = file.Bytes();
  // Dropping 4 bytes cuts the last record: it starts 24 bytes before the old end and now has 20
  // bytes left.
  file.Write(whole.substr(0, whole.size() - 4));
  ProgramIndex index(file.path, 4);
  // An error ends the walk too, so walkFor returns true and the message lands in progress().error.
  EXPECT_TRUE(index.walkFor(std::chrono::seconds(10)));
  const IndexProgress progress = index.progress();
  ASSERT_TRUE(progress.error);
  EXPECT_EQ("record 20 at byte " + std::to_string(whole.size() - 24) +
                ": length 24 runs past the end of the file (20 bytes left)",
            *progress.error);
  // The Descriptor's open fails and throws std::runtime_error before any header is read.
  EXPECT_THROW(ProgramIndex("/nonexistent/program.qbx"), std::runtime_error);
}

TEST(ProgramIndexTest, ThreadWalksALargeProgramToItsLastRow) {
  TempProgram file;
  constexpr std::uint32_t kRows = 100000;
  ASSERT_TRUE(testing::WriteStateMoves(file.path, kRows));
  ProgramIndex index(file.path);
  // Nothing is walked on this thread; the whole program goes to the background thread.
  index.start();
  ProgramRows rows(index);
  while (!index.progress().done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(index.progress().error);
  const ProgramRow* last = rows.row(kRows - 1);
  ASSERT_NE(nullptr, last);
  // The last row's record number is twice the row count, and every row before it took 5 clocks.
  EXPECT_EQ(2u * kRows, last->event.recordNumber);
  EXPECT_EQ(5u * (kRows - 1), last->firstClock);
  EXPECT_EQ("TLR", rows.cell(*last, ProgramRows::kEndState));
}

TEST(ProgramIndexTest, ConfigurationGivesTheTck) {
  // The demo configuration yields 5e6, the same rate the summary test above passes by hand.
  EXPECT_EQ(5e6, tckOfConfiguration(kDemoConfig));
  EXPECT_FALSE(tckOfConfiguration("/nonexistent/qk.cfg"));
  EXPECT_FALSE(tckOfConfiguration("/dev/null"));  // no regular file
}

// The clocks of a scan row: its pre-shift path clock by clock, its data, and
// its post-shift path, with the TAP state of each clock.
TEST(ProgramIndexTest, WaveformTraceOfAScanHoldsEveryClock) {
  ProgramIndex index(kDemo);
  index.walkFor(std::chrono::seconds(10));
  ProgramRows rows(index);
  // Covers rows 8 and 9: the first scan and the row after it.
  const WaveformTrace trace = WaveformTrace::read(rows, 8, 9);
  ASSERT_FALSE(trace.pieces.empty());
  std::uint64_t clocks = 0;
  std::string states;
  for (const WavePiece& piece : trace.pieces) {
    // The piece counts add up to the clocks the trace covers.
    clocks += piece.count;
    if (piece.row == 8 && !piece.states.empty()) states += std::to_string(piece.states.front()) + " ";
  }
  // Every clock of both rows is in the trace, and none is counted twice.
  EXPECT_EQ(rows.row(8)->event.clocks() + rows.row(9)->event.clocks(), clocks);
  // The first piece opens row 8 and carries its operation as its label.
  EXPECT_TRUE(trace.pieces.front().rowStart);
  EXPECT_EQ("SIR", trace.pieces.front().label);
  // From Run-Test/Idle: the path to Capture-IR starts there.
  EXPECT_EQ(1, trace.pieces.front().states.front());
}

}  // namespace
}  // namespace workbench::programview
