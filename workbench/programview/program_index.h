#pragma once

// ProgramIndex: the trace of a QBX program, row by row, without holding it.
// A row is what the controller does for one register record: a started
// vector (a state move, a run, a scan) or a register write, so the header's
// register count is the number of rows before anything but the header has
// been read.
//
// Reading a row needs the controller model as it stood before it (the macro
// slots, the vector slots, the TAP state), which only a walk from the start
// gives. So the index walks the program once, checking it as it goes, and
// keeps a checkpoint (where the reader stood, the model and the clocks so far)
// every few thousand rows; a row is then read again from the checkpoint
// before it. The walk runs a little on the caller's thread (walkFor) and the
// rest on a thread of its own (start), so a program of any size opens at once
// and its rows come as the walk gets to them.
//
// Example:
//   ProgramIndex index("prog.qbx");     // throws for a malformed header
//   index.walkFor(std::chrono::milliseconds(200));
//   index.start();                      // the rest in the background
//   ProgramRows rows(index);
//   if (const ProgramRow* row = rows.row(12)) { ... }

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qbx/controller_model.h"
#include "qbx/file_byte_source.h"
#include "qbx/qbx_header.h"
#include "qbx/qbx_reader.h"
#include "qbx/trace_event.h"

namespace workbench::programview {

/// Where the walk stood before a row: enough to read on from there.
struct ProgramCheckpoint {
  qbx::QbxReader::Place place;
  qbx::ControllerModel model;
  std::uint64_t clocks = 0;  // TCK clocks of the rows before
  bool trst = false;         // TRST asserted (the controller starts with it released)
};

/// Whether TRST is asserted after `event`, which found it `before`: a write
/// of the setup register's TRST bit sets it.
bool trstAfter(const qbx::TraceEvent& event, bool before);

/// What the walk has found so far.
struct IndexProgress {
  std::uint64_t rows = 0;    // rows walked past
  std::uint64_t clocks = 0;  // their TCK clocks
  /// Rows by kind: state moves, runs, scans, register writes.
  std::array<std::uint64_t, 4> kinds{};
  std::uint64_t userCommands = 0;
  bool done = false;
  /// The reader's message when the program turned out malformed.
  std::optional<std::string> error;
};

class ProgramIndex {
 public:
  /// Rows between two checkpoints.
  static constexpr std::uint64_t kRowsPerCheckpoint = 2048;

  /// Opens `path` and reads its header; throws qbx::QbxFormatError for a
  /// malformed header and std::runtime_error for a file that cannot be read.
  explicit ProgramIndex(const std::string& path,
                        std::uint64_t rowsPerCheckpoint = kRowsPerCheckpoint);
  /// Stops a walk under way.
  ~ProgramIndex();
  ProgramIndex(const ProgramIndex&) = delete;
  ProgramIndex& operator=(const ProgramIndex&) = delete;

  const std::string& path() const { return path_; }
  const qbx::QbxHeader& header() const { return header_; }
  std::uint64_t fileSize() const { return walkSource_->size(); }
  /// The rows the header announces.
  std::uint64_t rowCount() const { return header_.registerCount; }
  std::uint64_t rowsPerCheckpoint() const { return rowsPerCheckpoint_; }

  /// Walks on the caller's thread until the end, an error or `budget` has
  /// passed; true when the walk has ended (see progress()).
  bool walkFor(std::chrono::steady_clock::duration budget);
  /// Walks the rest on a thread of its own.
  void start();
  IndexProgress progress() const;
  /// The checkpoint before row `number` (number / rowsPerCheckpoint), or
  /// nothing while the walk has not got that far.
  std::optional<ProgramCheckpoint> checkpoint(std::uint64_t number) const;
  /// Another reading of the same file, for a reader of rows: the file stays
  /// the one opened, whatever takes its name later.
  std::unique_ptr<qbx::FileByteSource> openSource() const;

 private:
  // One record of the walk; false at the end of the file.
  bool step();
  void walkAll();

  // The file as opened, for the other readings of it; closed last.
  struct Descriptor {
    explicit Descriptor(const std::string& path);
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
  };

  std::string path_;
  std::uint64_t rowsPerCheckpoint_;
  Descriptor file_;
  std::unique_ptr<qbx::FileByteSource> walkSource_;
  qbx::QbxReader reader_;
  qbx::QbxHeader header_;
  qbx::ControllerModel model_;
  IndexProgress walked_;  // the walking thread's own count
  bool trst_ = false;

  mutable std::mutex mutex_;
  std::vector<ProgramCheckpoint> checkpoints_;
  IndexProgress shared_;  // a copy for the other threads, under mutex_
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace workbench::programview
