#pragma once

// QbxDump: the qbxdump command. It checks the whole file first and prints
// only a valid one, so the output is never a partial listing followed by an
// error; both passes stream, so a file of any size takes the same memory.
//
// Example:
//   FileByteSource file("prog.qbx");
//   QbxDump::validate(file);                        // throws QbxFormatError
//   QbxDump::print(file, "prog.qbx", options, std::cout);
//
// Errors in this program: a malformed file throws QbxFormatError, a file that
// cannot be read std::runtime_error, a call that breaks its contract
// std::logic_error; each command catches them in one place, prints
// "qbxdump: error: 'file': " and the message, and returns the exit status.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "qbxdump/byte_source.h"
#include "qbxdump/dump_writer.h"
#include "qbxdump/trace_diff.h"

namespace qbxdump {

/// What the command does with its file(s).
enum class Command { Dump, Svf, Vcd, Diff };

/// The command line, parsed.
struct DumpOptions {
  Command command = Command::Dump;
  DumpMode mode = DumpMode::Listing;
  bool json = false;
  bool full = false;
  /// Records (listing) or lines (trace) printed at most; 0 for all.
  std::uint64_t maxLines = 0;
  /// --vcd: TCK clocks written at most; 0 for all.
  std::uint64_t maxClocks = 0;
  DiffOptions diff;
  std::string file;
  std::string otherFile;  // --diff: the second program
};

class QbxDump {
 public:
  /// Exit status of a valid file, a malformed or unreadable one, and a bad command line.
  static constexpr int kValid = 0;
  static constexpr int kInvalid = 1;
  static constexpr int kUsage = 2;
  /// Exit status of --diff, as diff(1) has them: the programs do the same, they
  /// differ, or a file is malformed or unreadable (or the command line bad).
  static constexpr int kSame = 0;
  static constexpr int kDifferent = 1;
  static constexpr int kTrouble = 2;

  /// Runs the command with `args` (argv without the program name); prints to
  /// `out` and `err` and returns the exit status.
  static int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

  /// Checks every record and how they fit together; throws QbxFormatError.
  static void validate(const ByteSource& source);
  /// Prints the listing or trace of a file that validate() accepted; `name` is
  /// the file name shown in JSON. Stops after options.maxLines records or
  /// trace lines, with a note, when that is above 0.
  static void print(const ByteSource& source, const std::string& name,
                    const DumpOptions& options, std::ostream& out);
};

}  // namespace qbxdump
