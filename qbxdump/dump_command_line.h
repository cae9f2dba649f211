#pragma once

// The qbxdump command line: which command, its options, its files.
//
// Example:
//   std::string error;
//   const std::optional<DumpOptions> options = parseDumpOptions({"--trace", "a.qbx"}, error);
//   if (!options) std::cerr << "qbxdump: error: " << error << '\n' << kDumpUsage;

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/tap/tap_state.h"
#include "qbxdump/dump_writer.h"
#include "qbxdump/trace_diff.h"

namespace qbxdump {

/// What the command does with its file(s).
enum class Command { Dump, Svf, Xsvf, Vcd, Diff, Check };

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
  /// --tck: the TCK frequency the summary gives the run time at, and --vcd times the waveform at.
  std::optional<double> tckHz;
  /// --vcd: where to write a GTKWave save file for the waveform.
  std::optional<std::string> gtkwFile;
  DiffOptions diff;
  /// --check: the configuration and the -I and -F states of the conversion
  /// (without them, the states the program's header names); --vcd: the
  /// configuration whose TCK times the waveform.
  std::optional<std::string> configFile;
  std::optional<converter::tap::TapState> initialState;
  std::optional<converter::tap::TapState> finalState;
  std::string file;       // --check: the SVF file
  std::string otherFile;  // --diff: the second program; --check: the program
};

/// The usage text, ending in a line end.
extern const char* const kDumpUsage;

/// The options of `args` (argv without the program name), or std::nullopt
/// with the usage error in `error`. Help requests are not handled here.
std::optional<DumpOptions> parseDumpOptions(const std::vector<std::string>& args,
                                            std::string& error);

/// The state a -I or -F option names: a short name (TLR, RTI, ... UNK) or an
/// SVF name (RESET, IDLE, DRPAUSE, ...), in any case.
std::optional<converter::tap::TapState> stateNamed(std::string_view name);

}  // namespace qbxdump
