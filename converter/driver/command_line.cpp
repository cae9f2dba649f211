#include "converter/driver/command_line.h"

#include <array>
#include <cctype>
#include <utility>

#include "converter/driver/driver_messages.h"

namespace converter::driver {

namespace {

using converter::tap::TapState;
using converter::generator::ByteOrder;

// Tried in this order, each by its short name and then by its SVF name (IDLE,
// DRPAUSE, ...). CIR and CDR are accepted although the usage text does not
// list them.
constexpr std::array<TapState, 9> kStateOptions = {
    converter::tap::TLR, converter::tap::RTI, converter::tap::UNK, converter::tap::PIR, converter::tap::PDR,
    converter::tap::SIR, converter::tap::SDR, converter::tap::CIR, converter::tap::CDR,
};

// The one long option: the same as -h.
constexpr std::string_view kLongHelp = "--help";

// The options that are one fixed word each, letters in either case.
struct Flag {
  std::string_view word;
  void (*apply)(ConverterOptions&);
};
constexpr std::array<Flag, 7> kFlags = {{
    {"-QW", [](ConverterOptions& o) { o.quietWarnings = true; }},
    {"-QE", [](ConverterOptions& o) { o.quietErrors = true; }},
    {"-EL", [](ConverterOptions& o) { o.byteOrder = ByteOrder::LittleEndian; }},
    {"-EB", [](ConverterOptions& o) { o.byteOrder = ByteOrder::BigEndian; }},
    {"-EN", [](ConverterOptions& o) { o.byteOrder = ConverterOptions::nativeByteOrder(); }},
    {"-L", [](ConverterOptions& o) { o.loadOnTheFly = true; }},
    {"-V", [](ConverterOptions& o) { o.verify = true; }},
}};

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) {
      return false;
    }
  }
  return true;
}

// The character at `index`, or 0 past the end, like reading a C string.
char at(const std::string& text, std::size_t index) { return index < text.size() ? text[index] : '\0'; }

}  // namespace

CommandLine CommandLine::scan(const std::vector<std::string>& arguments) {
  CommandLine line;
  ConverterOptions& options = line.options_;
  for (const std::string& argument : arguments) {
    if (at(argument, 0) == '-') {
      line.applyOption(argument);
      if (line.outcome_ != Outcome::kRun) {
        break;
      }
    } else if (!options.configFile) {
      options.configFile = argument;
    } else if (!options.inputFile) {
      options.inputFile = argument;
    } else if (!options.outputFile) {
      options.outputFile = argument;
    } else if (line.refusal_.empty()) {
      line.refusal_ = std::string(kUnexpectedArgument) + argument + "'";
    }
  }
  if (line.outcome_ == Outcome::kRun && !line.refusal_.empty()) {
    line.outcome_ = Outcome::kRefused;
    line.error_ = line.refusal_;
    line.hint_ = line.refusalHint_;
  }
  return line;
}

void CommandLine::applyOption(const std::string& argument) {
  const std::string_view word = argument;
  if (word == "-") return;  // a lone "-" is ignored
  if (word == kLongHelp || word == "-?" || equalsIgnoringCase(word, "-h")) {
    outcome_ = Outcome::kUsage;
    return;
  }
  const char letter = upper(at(argument, 1));
  if (letter == 'I' || letter == 'F') {
    applyState(argument);
    return;
  }
  for (const Flag& flag : kFlags) {
    if (equalsIgnoringCase(word, flag.word)) {
      flag.apply(options_);
      return;
    }
  }
  // Only whole words count: "-Lfoo" or "-EBIG" is a typing mistake whose
  // intent is unknown, not "-L" or "-EB".
  if (refusal_.empty()) {
    refusal_ = std::string(kUnknownOption) + argument + "'";
    refusalHint_ = kOptionsHint;
  }
}

void CommandLine::applyState(const std::string& argument) {
  const bool initial = upper(argument[1]) == 'I';
  const std::optional<TapState> state = lookupState(std::string_view(argument).substr(2));
  if (!state) {
    outcome_ = Outcome::kInvalidState;
    error_ = std::string(initial ? kInvalidInitialState : kInvalidFinalState) + argument + "'";
    hint_ = statesHint();
  } else if (initial) {
    options_.initialState = *state;
  } else {
    options_.finalState = *state;
  }
}

std::string CommandLine::statesHint() {
  std::string hint(kStatesHint);
  for (std::size_t i = 0; i < kStateOptions.size(); ++i) {
    if (i > 0) hint += ' ';
    hint += converter::tap::tapStateShortName(kStateOptions[i]);
  }
  return hint;
}

std::vector<std::string> CommandLine::missingFiles() const {
  std::vector<std::string> lines;
  if (!options_.inputFile) {
    lines.emplace_back(kMissingInput);
  }
  if (!options_.configFile) {
    lines.emplace_back(kMissingConfig);
  }
  if (!options_.outputFile) {
    lines.emplace_back(kMissingOutput);
  }
  return lines;
}

std::optional<TapState> CommandLine::lookupState(std::string_view name) {
  for (const TapState state : kStateOptions) {
    // UNK has no SVF name; its empty one must not match "-I" alone.
    const std::string_view svfName = converter::tap::tapStateSvfName(state);
    if (equalsIgnoringCase(name, converter::tap::tapStateShortName(state)) ||
        (!svfName.empty() && equalsIgnoringCase(name, svfName))) {
      return state;
    }
  }
  return std::nullopt;
}

void CommandLine::printUsage(std::ostream& out) {
  for (const std::string_view line : kUsageLines) {
    out << line << std::endl;
  }
}

}  // namespace converter::driver
