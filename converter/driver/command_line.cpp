#include "converter/driver/command_line.h"

#include <array>
#include <cctype>
#include <utility>

#include "converter/driver/driver_messages.h"

namespace converter::driver {

namespace {

using converter::tap::TapState;
using converter::generator::ByteOrder;

// Tried in this order. CIR and CDR are accepted although the usage text does
// not list them.
constexpr std::array<TapState, 9> kStateOptions = {
    converter::tap::TLR, converter::tap::RTI, converter::tap::UNK, converter::tap::PIR, converter::tap::PDR,
    converter::tap::SIR, converter::tap::SDR, converter::tap::CIR, converter::tap::CDR,
};

// The one long option: the same as -h.
constexpr std::string_view kLongHelp = "--help";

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
  }
  return line;
}

void CommandLine::applyOption(const std::string& argument) {
  if (argument == kLongHelp) {
    outcome_ = Outcome::kUsage;
    return;
  }
  switch (upper(at(argument, 1))) {
    case '?':
    case 'H':
      outcome_ = Outcome::kUsage;
      break;
    case 'E':
      applyByteOrder(at(argument, 2));
      break;
    case 'F':
    case 'I': {
      const bool initial = upper(argument[1]) == 'I';
      const std::optional<TapState> state = lookupState(std::string_view(argument).substr(2));
      if (!state) {
        outcome_ = Outcome::kInvalidState;
        error_ = std::string(initial ? kInvalidInitialState : kInvalidFinalState) + argument + "'";
      } else if (initial) {
        options_.initialState = *state;
      } else {
        options_.finalState = *state;
      }
      break;
    }
    case 'L':
      options_.loadOnTheFly = true;
      break;
    case 'Q':
      applyQuiet(at(argument, 2));
      break;
    case 'V':
      options_.verify = true;
      break;
    case '\0':
      // A lone "-" is ignored.
      break;
    default:
      if (refusal_.empty()) refusal_ = std::string(kUnknownOption) + argument + "'";
      break;
  }
}

void CommandLine::applyByteOrder(char letter) {
  // The order letter reads in either case; anything else keeps the order.
  switch (upper(letter)) {
    case 'B':
      options_.byteOrder = ByteOrder::BigEndian;
      break;
    case 'L':
      options_.byteOrder = ByteOrder::LittleEndian;
      break;
    case 'N':
      options_.byteOrder = ConverterOptions::nativeByteOrder();
      break;
    default:
      break;
  }
}

void CommandLine::applyQuiet(char letter) {
  // Only the third character counts: -QEW is -QE.
  switch (upper(letter)) {
    case 'E':
      options_.quietErrors = true;
      break;
    case 'W':
      options_.quietWarnings = true;
      break;
    default:
      break;
  }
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
    if (equalsIgnoringCase(name, converter::tap::tapStateShortName(state))) {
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
