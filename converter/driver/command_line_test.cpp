/*
 * Tests CommandLine::scan through outcome, options, error, hint and missingFiles. scanRun checks
 * for kRun and hands the line back for further checks. Table cases cover file-slot order, state
 * names in short and SVF spelling, the messages and hints of refusals and invalid states, and
 * flags and byte orders in either case. printUsage is compared with testing_texts::kUsage.
 */
#include "converter/driver/command_line.h"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "converter/driver/expected_usage.h"

namespace converter::driver {
namespace {

using converter::generator::ByteOrder;
using Args = std::vector<std::string>;
namespace state = converter::tap;

CommandLine scanRun(const Args& args) {
  // EXPECT_EQ rather than ASSERT_EQ, since gtest's ASSERT macros need a void function; a wrong
  // outcome is recorded and the caller's checks still run.
  CommandLine line = CommandLine::scan(args);
  EXPECT_EQ(CommandLine::Outcome::kRun, line.outcome());
  return line;
}

TEST(CommandLineTest, BareCommandHasTheDefaults) {
  // Bare names fill config, input and output in that order; with no option every other field keeps
  // its ConverterOptions default.
  const ConverterOptions options = scanRun({"a.cfg", "b.svf", "c.qbx"}).options();
  EXPECT_EQ("a.cfg", options.configFile.value());
  EXPECT_EQ("b.svf", options.inputFile.value());
  EXPECT_EQ("c.qbx", options.outputFile.value());
  // The default comes from nativeByteOrder, so this expectation holds only on a little-endian
  // host.
  EXPECT_EQ(ByteOrder::LittleEndian, options.byteOrder);  // native on this host
  EXPECT_EQ(state::UNK, options.initialState);
  EXPECT_EQ(state::TLR, options.finalState);
  EXPECT_FALSE(options.loadOnTheFly);
  EXPECT_FALSE(options.quietErrors);
  EXPECT_FALSE(options.quietWarnings);
  EXPECT_FALSE(options.verify);
}

TEST(CommandLineTest, VerifyReadsInEitherCase) {
  // -V is a whole word in the flag table, matched ignoring case, and may stand anywhere among the
  // names.
  EXPECT_TRUE(scanRun({"a.cfg", "-V", "b.svf", "c.qbx"}).options().verify);
  EXPECT_TRUE(scanRun({"a.cfg", "b.svf", "c.qbx", "-v"}).options().verify);
}

TEST(CommandLineTest, FileNamesFillSlotsInOrderAmongOptions) {
  // Options take no file slot, and the lone "-" is ignored before any flag lookup, so b.svf still
  // becomes the input.
  const CommandLine line = scanRun({"-L", "a.cfg", "-", "b.svf", "-QW", "c.qbx"});
  EXPECT_EQ("a.cfg", line.options().configFile.value());
  EXPECT_EQ("b.svf", line.options().inputFile.value());
  EXPECT_EQ("c.qbx", line.options().outputFile.value());
  EXPECT_TRUE(line.missingFiles().empty());
}

TEST(CommandLineTest, MissingFilesAreNamedInputFirst) {
  // missingFiles lists input before config, not in the order scan fills the slots.
  EXPECT_EQ((Args{"Missing <input file>", "Missing <config file>", "Missing <output file>"}),
            scanRun({}).missingFiles());
  // One name fills config, so input and output are the ones reported.
  EXPECT_EQ((Args{"Missing <input file>", "Missing <output file>"}), scanRun({"a.cfg"}).missingFiles());
  EXPECT_EQ((Args{"Missing <output file>"}), scanRun({"a.cfg", "b.svf", "-L"}).missingFiles());
}

TEST(CommandLineTest, StateOptionsLookUpNamesInAnyCase) {
  struct Case {
    const char* argument;
    state::TapState initial;
    state::TapState final_state;
  };
  // An -I row leaves finalState at TLR and an -F row leaves initialState at UNK, so each row
  // proves that only one field changed.
  const std::vector<Case> cases = {
      {"-isdr", state::SDR, state::TLR}, {"-FCir", state::UNK, state::CIR},
      {"-Itlr", state::TLR, state::TLR}, {"-IRTI", state::RTI, state::TLR},
      {"-fUnk", state::UNK, state::UNK}, {"-FPIR", state::UNK, state::PIR},
      {"-Ipdr", state::PDR, state::TLR}, {"-fsir", state::UNK, state::SIR},
      {"-icdr", state::CDR, state::TLR},
      // The SVF names of the same states.
      {"-IIDLE", state::RTI, state::TLR}, {"-Fdrpause", state::UNK, state::PDR},
      {"-IReset", state::TLR, state::TLR}, {"-FIRPAUSE", state::UNK, state::PIR},
      {"-Idrshift", state::SDR, state::TLR}, {"-FIRSHIFT", state::UNK, state::SIR},
      {"-IIRCAPTURE", state::CIR, state::TLR}, {"-FDRCapture", state::UNK, state::CDR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const ConverterOptions options = scanRun({c.argument}).options();
    EXPECT_EQ(c.initial, options.initialState);
    EXPECT_EQ(c.final_state, options.finalState);
  }
  // An option given twice takes the last value.
  EXPECT_EQ(state::PIR, scanRun({"-ISDR", "-IPIR"}).options().initialState);
}

TEST(CommandLineTest, UnknownStateNameStopsTheScanWithTheArgumentAsTyped) {
  struct Case {
    Args args;
    const char* message;
  };
  // "-I" looks up an empty name, which matches nothing because UNK's empty SVF name is skipped.
  // "-I SDR" keeps the space, and DRSELECT and IREXIT1 name states outside kStateOptions.
  const std::vector<Case> cases = {
      {{"-Ixyz", "-h"}, "Invalid initial state option '-Ixyz'"},
      {{"-I"}, "Invalid initial state option '-I'"},
      {{"a", "b", "c", "-FCIRX"}, "Invalid final state option '-FCIRX'"},
      {{"-f"}, "Invalid final state option '-f'"},
      {{"-ISHIFT"}, "Invalid initial state option '-ISHIFT'"},
      {{"-I SDR"}, "Invalid initial state option '-I SDR'"},
      {{"-Fsdr2"}, "Invalid final state option '-Fsdr2'"},
      // SVF names of states the table does not hold.
      {{"-IDRSELECT"}, "Invalid initial state option '-IDRSELECT'"},
      {{"-FIREXIT1"}, "Invalid final state option '-FIREXIT1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const CommandLine line = CommandLine::scan(c.args);
    // With {-Ixyz, -h} the scan stops at -Ixyz, so the later -h never makes the outcome kUsage.
    EXPECT_EQ(CommandLine::Outcome::kInvalidState, line.outcome());
    EXPECT_EQ(c.message, line.error());
    // statesHint lists kStateOptions by short name in table order, so CIR and CDR appear here too.
    EXPECT_EQ("\tStates: TLR RTI UNK PIR PDR SIR SDR CIR CDR", line.hint());
  }
}

TEST(CommandLineTest, HelpStopsTheScan) {
  // -h is compared ignoring case, which admits -H; -? and --help must match exactly.
  for (const char* help : {"-h", "-H", "-?", "--help"}) {
    SCOPED_TRACE(help);
    // Three names fill every slot, yet help still wins over a run.
    EXPECT_EQ(CommandLine::Outcome::kUsage, CommandLine::scan({"a", "b", "c", help}).outcome());
    // Arguments after it are never examined, even a bad state option.
    EXPECT_EQ(CommandLine::Outcome::kUsage, CommandLine::scan({help, "-Ixyz"}).outcome());
    // A refusal waits for the end of the scan, which help ends first.
    EXPECT_EQ(CommandLine::Outcome::kUsage, CommandLine::scan({"-B", "a", "b", "c", "d", help}).outcome());
  }
}

// What the scan cannot use is refused after it, the first in argument order;
// an invalid state name still ends the scan at once, before any refusal.
TEST(CommandLineTest, ExtraNamesAndUnknownOptionsAreRefused) {
  struct Case {
    Args args;
    CommandLine::Outcome outcome;
    const char* message;
  };
  using Outcome = CommandLine::Outcome;
  // In the -QE row, d is refused first and -X does not replace it, because refusal_ is only set
  // while empty. In the -X row, the invalid -Ixyz ends the scan as kInvalidState, and a refusal
  // becomes kRefused only while the outcome is still kRun.
  const std::vector<Case> cases = {
      {{"a", "b", "c", "d"}, Outcome::kRefused, "Unexpected argument 'd'"},
      {{"a", "b", "c", "d", "e"}, Outcome::kRefused, "Unexpected argument 'd'"},
      {{"-QE", "a", "b", "c", "d", "-X"}, Outcome::kRefused, "Unexpected argument 'd'"},
      {{"a", "-B", "b", "c", "d"}, Outcome::kRefused, "Unknown option '-B'"},
      {{"-Bogus"}, Outcome::kRefused, "Unknown option '-Bogus'"},
      {{"--"}, Outcome::kRefused, "Unknown option '--'"},
      {{"--helpme"}, Outcome::kRefused, "Unknown option '--helpme'"},
      // Only whole option words: nothing is read from a longer or shorter one.
      {{"-q"}, Outcome::kRefused, "Unknown option '-q'"},
      {{"-Q"}, Outcome::kRefused, "Unknown option '-Q'"},
      {{"-QX"}, Outcome::kRefused, "Unknown option '-QX'"},
      {{"-QEW"}, Outcome::kRefused, "Unknown option '-QEW'"},
      {{"-E"}, Outcome::kRefused, "Unknown option '-E'"},
      {{"-EX"}, Outcome::kRefused, "Unknown option '-EX'"},
      {{"-EBIG"}, Outcome::kRefused, "Unknown option '-EBIG'"},
      {{"-Lfoo"}, Outcome::kRefused, "Unknown option '-Lfoo'"},
      {{"-help"}, Outcome::kRefused, "Unknown option '-help'"},
      {{"-hx"}, Outcome::kRefused, "Unknown option '-hx'"},
      {{"-EB", "-x", "-Lfoo"}, Outcome::kRefused, "Unknown option '-x'"},
      {{"-X", "-Ixyz"}, Outcome::kInvalidState, "Invalid initial state option '-Ixyz'"},
      {{"a", "b", "c", "d", "-Fxyz"}, Outcome::kInvalidState, "Invalid final state option '-Fxyz'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CommandLine line = CommandLine::scan(c.args);
    EXPECT_EQ(c.outcome, line.outcome());
    EXPECT_EQ(c.message, line.error());
    // Each refusal names what would have been accepted, but an extra name.
    const bool unknownOption = std::string_view(c.message).starts_with("Unknown option");
    // An extra name sets no refusalHint_, so its hint stays empty; an unknown option carries the
    // options list.
    EXPECT_EQ(c.outcome == Outcome::kInvalidState ? "\tStates: TLR RTI UNK PIR PDR SIR SDR CIR CDR"
              : unknownOption                     ? "\tOptions: -QW -QE -EL -EB -EN -L -I<state> -F<state> -h"
                                                  : "",
              line.hint());
  }
}

TEST(CommandLineTest, ByteOrderLetterReadsInEitherCase) {
  struct Case {
    Args args;
    ByteOrder expected;
  };
  // Within each row the later option overwrites the earlier. The -EN rows expect LittleEndian only
  // because nativeByteOrder is little-endian on this host.
  const std::vector<Case> cases = {
      {{"-EB"}, ByteOrder::BigEndian},        {{"-eB"}, ByteOrder::BigEndian},
      {{"-EB", "-EL"}, ByteOrder::LittleEndian},
      {{"-EB", "-EN"}, ByteOrder::LittleEndian},  // native on this host
      {{"-EB", "-El"}, ByteOrder::LittleEndian}, {{"-Eb"}, ByteOrder::BigEndian},
      {{"-eb"}, ByteOrder::BigEndian},        {{"-EB", "-en"}, ByteOrder::LittleEndian},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(c.expected, scanRun(c.args).options().byteOrder);
  }
}

TEST(CommandLineTest, QuietAndLoadOnTheFlyFlags) {
  struct Case {
    Args args;
    bool quietErrors;
    bool quietWarnings;
    bool loadOnTheFly;
  };
  // The lone "-" returns before any flag lookup, so all three fields stay false.
  const std::vector<Case> cases = {
      {{"-QE"}, true, false, false},         {{"-qw"}, false, true, false},
      {{"-Qe", "-qW"}, true, true, false},   {{"-L"}, false, false, true},
      {{"-l"}, false, false, true},          {{"-"}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ConverterOptions options = scanRun(c.args).options();
    EXPECT_EQ(c.quietErrors, options.quietErrors);
    EXPECT_EQ(c.quietWarnings, options.quietWarnings);
    EXPECT_EQ(c.loadOnTheFly, options.loadOnTheFly);
  }
}

TEST(CommandLineTest, UsageTextIsExact) {
  std::ostringstream out;
  // Each kUsageLines entry is written with std::endl, so every line of the text ends in a newline.
  CommandLine::printUsage(out);
  EXPECT_EQ(testing_texts::kUsage, out.str());
}

}  // namespace
}  // namespace converter::driver
