#pragma once

// ProgramWriter: replays a QBX program and writes what it does on the TAP
// in a player's format (SVF text for --svf, XSVF bytes for --xsvf). What the
// formats share lives here: which state moves, runs and scans take the paths
// a player takes and which need an explicit path, what has no form at all,
// and the comments that say so. How each action is spelt, and which end
// states a scan can name, is the format's (ActionFormat).
//
// Example:
//   SvfWriter writer(std::cout, source, "prog.qbx");   // a ProgramWriter
//   writer.write();
//   writer.inexactActions();   // actions written as comments or in a nearby form

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "qbx/byte_order.h"
#include "qbx/byte_source.h"
#include "qbx/qbx_header.h"
#include "qbx/trace_event.h"

namespace qbxdump {

using namespace qbx;

/// How a scan is written: its register, the end state the format names,
/// whether it passes Pause on the way (SIRP/SDRP) and the explicit path that
/// follows it, if any.
struct ScanForm {
  bool ir = false;
  int end = 1;
  bool pauses = false;
  std::string after;
};

class ActionFormat {
 public:
  /// `name` is the format's name in comments ("SVF"), `stateWord` and
  /// `runWord` its commands for state moves and runs.
  ActionFormat(std::string_view name, std::string_view stateWord, std::string_view runWord)
      : name_(name), stateWord_(stateWord), runWord_(runWord) {}
  virtual ~ActionFormat() = default;

  std::string_view name() const { return name_; }
  std::string_view stateWord() const { return stateWord_; }
  std::string_view runWord() const { return runWord_; }

  /// A comment on record `record`.
  void note(std::uint64_t record, const std::string& text) {
    comment("record " + std::to_string(record) + ": " + text);
  }
  /// The same for an action written as a comment or in a form that does not
  /// give exactly its clocks.
  void inexactNote(std::uint64_t record, const std::string& text) {
    ++inexact_;
    note(record, text);
  }
  void countInexact() { ++inexact_; }
  std::uint64_t inexact() const { return inexact_; }

  /// True when a scan of the IR (or DR) can end in `state` with the path
  /// from Exit1 that players take.
  virtual bool scanCanEnd(int state, bool ir) const = 0;
  /// True when the format has scans that pass Pause on their way (SIRP/SDRP).
  virtual bool pausingScans() const = 0;

  /// After the opening comments, before the first action.
  virtual void begin() = 0;
  /// One comment line.
  virtual void comment(std::string_view text) = 0;
  /// A state move to `end` along the path players take.
  virtual void stateTo(int end) = 0;
  /// A state move along every clock of `path` from `from`.
  virtual void statePath(int from, std::string_view path, std::uint64_t record) = 0;
  /// A state move of no clocks (record `record`).
  virtual void noClockMove(std::uint64_t record) = 0;
  /// A run of `clocks` in `runState`, then the move to `end`.
  virtual void run(int runState, std::uint32_t clocks, int end) = 0;
  /// A scan, written as `form` says (its explicit path after it is written
  /// by the caller).
  virtual void scan(const TraceEvent& event, const ScanForm& form) = 0;
  /// TRST asserted or released.
  virtual void trst(bool on) = 0;
  /// A user command's words (record `record`).
  virtual void userCommand(std::uint64_t record, const std::vector<std::string>& words) = 0;
  /// After the last action; `tap` is the TAP state the program ends in.
  virtual void end(int tap) = 0;

 private:
  std::string_view name_;
  std::string_view stateWord_;
  std::string_view runWord_;
  std::uint64_t inexact_ = 0;
};

/// A program writer in one format (SvfWriter, XsvfWriter): it reads the
/// program from `source` (already validated) and writes it through the
/// format it makes; `name` is quoted in the opening comment and `command` is
/// the option that wrote it ("--svf").
class ProgramWriter {
 public:
  ProgramWriter(std::ostream& out, const ByteSource& source, std::string name, std::string_view command)
      : out_(out), source_(source), name_(std::move(name)), command_(command) {}
  virtual ~ProgramWriter() = default;

  /// Writes the whole program.
  void write();

  /// Controller actions that were written as comments or in a form that does
  /// not give exactly the same actions.
  std::uint64_t inexactActions() const { return inexact_; }

 protected:
  /// The format that writes to `out`, reading data from `source`.
  virtual std::unique_ptr<ActionFormat> format(std::ostream& out, const ByteSource& source,
                                               ByteOrder order) const = 0;

 private:
  std::ostream& out_;
  const ByteSource& source_;
  std::string name_;
  std::string_view command_;
  std::uint64_t inexact_ = 0;
};

/// `text` with control characters shown as '?', for a comment line.
std::string printable(std::string_view text);

}  // namespace qbxdump
