#pragma once

// CommandLine: the scan of qbxconv's arguments.
//
//   qbxconv <config file> <input file> <output file> [options]
//
// Arguments are examined once, left to right. One that starts with "-" is an
// option, and must be a whole option word (-QW, -QE, -EL, -EB, -EN, -L, letters
// in either case; -I or -F with a state name; a help form); any other argument
// fills the first empty file slot (config, input, output). A fourth name or a
// word that is no option is noted, and refused once the scan is over: a name
// from a glob that the user did not mean as the output, or a mistyped option,
// must not run a conversion that means something else.
//
// Example:
//   const CommandLine line = CommandLine::scan({"a.cfg", "b.svf", "c.qbx", "-isdr"});
//   if (line.outcome() == CommandLine::Outcome::kRun) use(line.options());

#include <bit>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/tap/tap_state.h"
#include "converter/generator/tap_generator.h"

namespace converter::driver {

/// Everything the command line sets, with the defaults of a bare command.
struct ConverterOptions {
  std::optional<std::string> configFile;
  std::optional<std::string> inputFile;
  std::optional<std::string> outputFile;
  converter::generator::ByteOrder byteOrder = nativeByteOrder();
  converter::tap::TapState initialState = converter::tap::UNK;
  converter::tap::TapState finalState = converter::tap::TLR;
  bool loadOnTheFly = false;
  bool quietErrors = false;
  bool quietWarnings = false;
  /// -V: check the program against the SVF before it takes the output name.
  bool verify = false;

  /// The byte order of the machine the converter is built for.
  static constexpr converter::generator::ByteOrder nativeByteOrder() {
    return std::endian::native == std::endian::big ? converter::generator::ByteOrder::BigEndian
                                                   : converter::generator::ByteOrder::LittleEndian;
  }
};

class CommandLine {
 public:
  /// How the scan ended.
  enum class Outcome {
    kRun,           // go on with the files named (some may be missing)
    kUsage,         // -h, -H, -? or --help: print the usage text and end with status 0
    kInvalidState,  // an -I or -F name not in the table: print error() and end with status 1
    kRefused,       // a fourth name or an unknown option: print error(), "Processing Failed", status -1
  };

  /// Scans the arguments after the program name. It stops at the first
  /// usage request or invalid state option; later arguments are not examined.
  /// Otherwise the first extra name or unknown option, if any, makes it kRefused.
  static CommandLine scan(const std::vector<std::string>& arguments);

  Outcome outcome() const { return outcome_; }
  const ConverterOptions& options() const { return options_; }
  /// For kInvalidState and kRefused: the whole message, e.g.
  /// "Invalid initial state option '-Ixyz'" or "Unknown option '-B'".
  const std::string& error() const { return error_; }
  /// The line printed after error() on the same stream, naming what would
  /// have been accepted ("\tStates: ..." or "\tOptions: ..."); empty when none.
  const std::string& hint() const { return hint_; }
  /// One "Missing <...>" line per file name not given, input first, then config, then output.
  std::vector<std::string> missingFiles() const;

  /// The state code for an -I/-F name (TLR, RTI, UNK, PIR, PDR, SIR, SDR, CIR,
  /// CDR, or the SVF name of one of them such as IDLE or DRPAUSE; any case,
  /// whole text), or nothing.
  static std::optional<converter::tap::TapState> lookupState(std::string_view name);

  /// Writes the usage text, each line ended and flushed.
  static void printUsage(std::ostream& out);

 private:
  void applyOption(const std::string& argument);
  void applyState(const std::string& argument);
  static std::string statesHint();

  Outcome outcome_ = Outcome::kRun;
  ConverterOptions options_;
  std::string error_;
  std::string hint_;
  // The first argument the scan cannot use, as a message, and its hint;
  // empty when none.
  std::string refusal_;
  std::string refusalHint_;
};

}  // namespace converter::driver
