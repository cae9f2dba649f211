#pragma once

// QbxDump: the qbxdump command. It checks the whole file first and prints
// only a valid one, so the output is never a partial listing followed by an
// error; both passes stream, so a file of any size takes the same memory.
//
// Example:
//   FileByteSource file("prog.qbx");
//   const std::uint64_t clocks = QbxDump::validate(file);   // throws QbxFormatError
//   QbxDump::print(file, "prog.qbx", options, clocks, std::cout);
//
// Errors in this program: a malformed file throws QbxFormatError, a file that
// cannot be read std::runtime_error, a call that breaks its contract
// std::logic_error; each command catches them in one place, prints
// "qbxdump: error: 'file': " and the message, and returns the exit status.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "qbx/byte_source.h"
#include "qbxdump/dump_command_line.h"
#include "qbxdump/dump_writer.h"

namespace qbxdump {

using namespace qbx;

class QbxDump {
 public:
  /// Exit status of a valid file, a malformed or unreadable one, and a bad command line.
  static constexpr int kValid = 0;
  static constexpr int kInvalid = 1;
  static constexpr int kUsage = 2;
  /// Exit status of --diff and --check, as diff(1) has them: the programs (the
  /// program and its SVF) do the same, they differ, or a file is malformed or
  /// unreadable (or the command line bad).
  static constexpr int kSame = 0;
  static constexpr int kDifferent = 1;
  static constexpr int kTrouble = 2;

  /// Runs the command with `args` (argv without the program name); prints to
  /// `out` and `err` and returns the exit status.
  static int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

  /// Checks every record and how they fit together; throws QbxFormatError.
  /// Returns the TCK clocks the program gives.
  static std::uint64_t validate(const ByteSource& source);
  /// Prints the listing or trace of a file that validate() accepted, which
  /// found `clocks` clocks; `name` is the file name shown in JSON. Stops after
  /// options.maxLines records or trace lines, with a note, when that is above 0.
  static void print(const ByteSource& source, const std::string& name,
                    const DumpOptions& options, std::uint64_t clocks, std::ostream& out);
};

}  // namespace qbxdump
