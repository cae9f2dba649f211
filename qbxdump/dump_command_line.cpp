/*
 * Parses qbxdump's arguments into DumpOptions. Each argument that begins with '-', until "--",
 * goes to takeOption, which sets options and notes in Parse which groups were used; everything
 * else is a file. After the loop, combinationError refuses options that do not go with the chosen
 * command, and filesError checks the file count that command needs. The first and second files are
 * stored only after both checks pass. stateNamed turns the -I and -F names into TAP states.
 */
#include "qbxdump/dump_command_line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace qbxdump {

const char* const kDumpUsage =
    "usage: qbxdump [--trace] [--json] [--full] [--max-lines N] [--tck HZ] FILE.qbx\n"
    "       qbxdump --svf FILE.qbx\n"
    "       qbxdump --xsvf FILE.qbx > FILE.xsvf\n"
    "       qbxdump --vcd [--max-clocks N] [--tck HZ | --config CFG]\n"
    "                     [--gtkw FILE.gtkw] FILE.qbx\n"
    "       qbxdump --diff [--ignore-interrupt-writes] A.qbx B.qbx\n"
    "       qbxdump --check [--config CFG] [-I<state>] [-F<state>] FILE.svf FILE.qbx\n"
    "Checks a QBX program for the QK502 and lists its records.\n"
    "  --trace        replay the program and print what the controller does\n"
    "  --json         print one JSON document instead of text\n"
    "  --full         print long data and user-exec text in full\n"
    "  --max-lines N  stop after N records or trace lines, with a note\n"
    "  --tck HZ       give the program's run time at this TCK frequency;\n"
    "                 --vcd: the waveform's time at this TCK\n"
    "  --svf          write the program as SVF that does the same on the TAP\n"
    "  --xsvf         write it as XSVF, the binary form of SVF (see qbxdump(1))\n"
    "  --vcd          write the program's TAP signals as a VCD waveform\n"
    "  --max-clocks N --vcd: stop after N TCK clocks, with a comment\n"
    "  --gtkw FILE    --vcd: also write a GTKWave save file for the waveform\n"
    "                 (and the tap_state names beside it)\n"
    "  --diff         compare two programs by their traces\n"
    "  --ignore-interrupt-writes\n"
    "                 --diff: leave out INTCTRL writes before on-the-fly vectors\n"
    "  --check        compare a program with its SVF file, clock by clock\n"
    "  --config CFG   --check: the configuration it was converted with;\n"
    "                 --vcd: the waveform's time at its TCK\n"
    "  -I, -F         --check: -I<state> and -F<state> as it was converted with\n"
    "                 (by default the states its header names)\n"
    "  -h, --help     print this text\n"
    "Exit status: 0 valid, 1 malformed or unreadable, 2 bad command line;\n"
    "with --diff and --check: 0 same, 1 different, 2 malformed, unreadable or bad\n"
    "command line.\n";

namespace {

// A positive whole number, or std::nullopt.
std::optional<std::uint64_t> positiveNumber(const std::string& text) {
  // More than 18 characters is refused before the loop, so value * 10 cannot overflow: eighteen
  // nines is below 2^64, about 1.8e19. Leading zeros count toward the 18.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Zero, "000" included, is refused. combinationError takes a maxClocks above 0 to mean the
  // option was given.
  if (value == 0) return std::nullopt;
  return value;
}

// A positive finite number ("5e6", "500000"), or std::nullopt.
std::optional<double> positiveReal(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The end pointer must reach the string's end, so trailing text such as "5MHz" is refused. Empty
  // text is refused outright, infinity and NaN by isfinite, and zero and negatives by the last
  // test.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value <= 0) {
    return std::nullopt;
  }
  return value;
}

// Dump has no option of its own, so it falls through to the program name used in messages.
const char* commandName(Command command) {
  switch (command) {
    case Command::Svf: return "--svf";
    case Command::Xsvf: return "--xsvf";
    case Command::Vcd: return "--vcd";
    case Command::Diff: return "--diff";
    case Command::Check: return "--check";
    case Command::Dump: break;
  }
  return "qbxdump";
}

// The state of the parse beyond the options themselves.
struct Parse {
  DumpOptions options;
  std::vector<std::string> files;
  // Set by "--": every later argument is a file even when it begins with '-'.
  bool optionsDone = false;
  bool listingOptions = false;  // --json, --full, --max-lines, --trace
  bool stateOptions = false;    // -I, -F
};

// The text that follows option args[i], stepping over it.
std::optional<std::string> valueOf(const std::vector<std::string>& args, std::size_t& i,
                                   std::string& error) {
  // At the last argument there is no value to take, and i is left where it is.
  if (i + 1 == args.size()) {
    error = args[i] + " needs a value";
    return std::nullopt;
  }
  // The pre-increment moves i onto the value, so the caller's loop resumes after it.
  return args[++i];
}

bool readBound(const std::vector<std::string>& args, std::size_t& i, std::uint64_t& bound,
               std::string& error) {
  const std::string& name = args[i];
  if (i + 1 == args.size()) {
    error = name + " needs a number";
    return false;
  }
  // i steps onto the number even when it is refused, so the error can quote it.
  const std::optional<std::uint64_t> n = positiveNumber(args[++i]);
  if (!n) {
    error = name + " needs a whole number above 0, not '" + args[i] + "'";
    return false;
  }
  bound = *n;
  return true;
}

bool setCommand(Parse& parse, Command command, std::string& error) {
  Command& now = parse.options.command;
  // Repeating a command is accepted. Two different commands are refused, named in the order of
  // their Command values, so the message is the same whichever came first.
  if (now != Command::Dump && now != command) {
    error = std::string(commandName(std::min(now, command))) + " and " +
            commandName(std::max(now, command)) + " do not go together";
    return false;
  }
  now = command;
  return true;
}

bool readState(Parse& parse, const std::string& arg, std::string& error) {
  // substr(2) drops the dash and the letter: "-Irti" looks up "rti".
  const std::optional<converter::tap::TapState> state = stateNamed(std::string_view(arg).substr(2));
  if (!state) {
    error = "'" + arg + "' names no TAP state (TLR, RTI, PDR, PIR, ..., UNK, or an SVF name)";
    return false;
  }
  const bool initial = std::toupper(static_cast<unsigned char>(arg[1])) == 'I';
  (initial ? parse.options.initialState : parse.options.finalState) = *state;
  parse.stateOptions = true;
  return true;
}

// One option at args[i]; false with `error` set when it cannot be taken.
bool takeOption(const std::vector<std::string>& args, std::size_t& i, Parse& parse,
                std::string& error) {
  const std::string& arg = args[i];
  DumpOptions& options = parse.options;
  // "--" itself is not kept as a file; it only ends the options.
  if (arg == "--") {
    parse.optionsDone = true;
  } else if (arg == "--trace") {
    options.mode = DumpMode::Trace;
    parse.listingOptions = true;
  } else if (arg == "--json" || arg == "--full") {
    (arg == "--json" ? options.json : options.full) = true;
    parse.listingOptions = true;
  } else if (arg == "--max-lines") {
    // --max-lines counts as a listing option even when its number is then refused; the error
    // returns either way.
    parse.listingOptions = true;
    return readBound(args, i, options.maxLines, error);
  } else if (arg == "--max-clocks") {
    return readBound(args, i, options.maxClocks, error);
  } else if (arg == "--tck") {
    const std::optional<std::string> value = valueOf(args, i, error);
    if (!value) return false;
    // A refused value is stored as std::nullopt, so tckHz stays empty as well as setting the
    // error.
    options.tckHz = positiveReal(*value);
    if (!options.tckHz) error = "--tck needs a frequency in Hz above 0, not '" + *value + "'";
    return options.tckHz.has_value();
  } else if (arg == "--svf" || arg == "--xsvf" || arg == "--vcd" || arg == "--diff" || arg == "--check") {
    const Command command = arg == "--svf"    ? Command::Svf
                            : arg == "--xsvf" ? Command::Xsvf
                            : arg == "--vcd" ? Command::Vcd
                            : arg == "--diff" ? Command::Diff
                                              : Command::Check;
    return setCommand(parse, command, error);
  } else if (arg == "--ignore-interrupt-writes") {
    options.diff.ignoreInterruptWrites = true;
  } else if (arg == "--config") {
    // valueOf sets the error when it returns std::nullopt, so has_value alone tells whether the
    // option was taken.
    options.configFile = valueOf(args, i, error);
    return options.configFile.has_value();
  } else if (arg == "--gtkw") {
    options.gtkwFile = valueOf(args, i, error);
    return options.gtkwFile.has_value();
  } else if (arg.size() > 2 && (std::toupper(static_cast<unsigned char>(arg[1])) == 'I' ||
                                 std::toupper(static_cast<unsigned char>(arg[1])) == 'F')) {
    return readState(parse, arg, error);
  } else {
    error = "unknown option '" + arg + "'";
    return false;
  }
  return true;
}

// The usage error of an option that does not go with the command, if any.
std::optional<std::string> combinationError(const Parse& parse) {
  const DumpOptions& options = parse.options;
  // The checks run in order, and the first that fails gives the message.
  if (options.command != Command::Dump && parse.listingOptions) {
    return std::string(commandName(options.command)) +
           " takes none of --trace, --json, --full and --max-lines";
  }
  if (options.command != Command::Vcd && options.maxClocks > 0) {
    return "--max-clocks goes with --vcd";
  }
  if (options.command != Command::Diff && options.diff.ignoreInterruptWrites) {
    return "--ignore-interrupt-writes goes with --diff";
  }
  if (options.command != Command::Dump && options.command != Command::Vcd && options.tckHz) {
    return "--tck goes with the listing and --vcd";
  }
  if (options.command != Command::Check && parse.stateOptions) return "-I and -F go with --check";
  if (options.command != Command::Check && options.command != Command::Vcd && options.configFile) {
    return "--config goes with --check and --vcd";
  }
  // Both --tck and --config set the --vcd waveform's time, so only one may be given.
  if (options.tckHz && options.configFile) return "--tck and --config do not go together";
  if (options.command != Command::Vcd && options.gtkwFile) return "--gtkw goes with --vcd";
  return std::nullopt;
}

std::optional<std::string> filesError(const Parse& parse) {
  const Command command = parse.options.command;
  // --diff and --check need two files; every other command needs one.
  const std::size_t wanted = command == Command::Diff || command == Command::Check ? 2 : 1;
  const std::vector<std::string>& files = parse.files;
  // This test comes before the empty-list test, so --check with no file or one file gets its own
  // message.
  if (command == Command::Check && files.size() < 2) return "--check needs an SVF file and a QBX file";
  if (files.empty()) return "no QBX file given";
  // Only --diff can still be short here, since --check was handled above.
  if (files.size() < wanted) return "--diff needs two QBX files";
  if (files.size() > wanted) {
    // Names the last wanted file and the first extra one: "qbxdump a.qbx b.qbx" gives "more than
    // one file: 'a.qbx' and 'b.qbx'".
    return "more than " + std::string(wanted == 1 ? "one file" : "two files") + ": '" +
           files[wanted - 1] + "' and '" + files[wanted] + "'";
  }
  return std::nullopt;
}

}  // namespace

std::optional<DumpOptions> parseDumpOptions(const std::vector<std::string>& args,
                                            std::string& error) {
  Parse parse;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" has one character, so it is taken as a file name, not an option.
    if (!parse.optionsDone && arg.size() > 1 && arg[0] == '-') {
      if (!takeOption(args, i, parse, error)) return std::nullopt;
    } else {
      parse.files.push_back(arg);
    }
  }
  // Combinations are checked before files, so a misplaced option is reported even when the file
  // count is also wrong.
  if (std::optional<std::string> problem = combinationError(parse)) {
    error = *problem;
    return std::nullopt;
  }
  if (std::optional<std::string> problem = filesError(parse)) {
    error = *problem;
    return std::nullopt;
  }
  // filesError has made sure there is at least one file, so files[0] exists; otherFile is set only
  // when there are two.
  parse.options.file = parse.files[0];
  if (parse.files.size() == 2) parse.options.otherFile = parse.files[1];
  return parse.options;
}

std::optional<converter::tap::TapState> stateNamed(std::string_view name) {
  // Names match ignoring case and only when the lengths are equal; a table name that is empty
  // matches nothing.
  const auto same = [name](std::string_view known) {
    return !known.empty() && known.size() == name.size() &&
           std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) ==
                    std::toupper(static_cast<unsigned char>(b));
           });
  };
  // Each state code tries its short name and then its SVF name, and the first state that matches
  // wins.
  for (int s = 0; s < converter::tap::kTapStateCount; ++s) {
    if (same(converter::tap::tapStateShortName(s)) || same(converter::tap::tapStateSvfName(s))) {
      return static_cast<converter::tap::TapState>(s);
    }
  }
  // UNK lies outside the range the loop walks, so its name is checked on its own.
  if (same("UNK")) return converter::tap::UNK;
  return std::nullopt;
}

}  // namespace qbxdump
