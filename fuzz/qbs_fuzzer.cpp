// Fuzz target: the workbench's QBS scripts. The bytes are the content of a
// script file, read both from a file (a memory file named through /proc) and
// from text, then put through the option-text parser, the command line and the
// argument vector that starts the converter. Besides crashes it checks that
//   - the file and the text give the same script;
//   - the canonical option text reads back to itself and to the same values;
//   - a saved script (its command line) reads back to the same script;
//   - the argument vector is one the converter accepts with the same options.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <wx/log.h>

#include "converter/driver/command_line.h"
#include "workbench/scripting/conversion_script.h"

namespace {

using converter::driver::CommandLine;
using workbench::scripting::ConversionOptions;
using workbench::scripting::ConversionScript;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "qbs_fuzzer: %s\n", what);
    std::abort();
  }
}

// Reads the script as the workbench opens a file, through a memory file.
ConversionScript readThroughFile(std::string_view content) {
  const int fd = ::memfd_create("fuzz.qbs", MFD_CLOEXEC);
  check(fd >= 0, "memfd_create failed");
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    check(n > 0, "writing the memory file failed");
    written += static_cast<std::size_t>(n);
  }
  ConversionScript script("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  return script;
}

bool hasQuote(const std::string& name) { return name.find_first_of("\"'") != std::string::npos; }

void checkArguments(const ConversionScript& script) {
  const std::vector<std::string> arguments = script.CommandArguments();
  check(arguments.size() >= 4 && arguments[0] == ConversionScript::kProgramWord,
        "argument vector lacks the program word or a file name");
  check(arguments[1] == script.ConfigFile() && arguments[2] == script.SvfFile() &&
            arguments[3] == script.QbxFile(),
        "argument vector does not carry the three names unchanged");
  // A file name starting with "-" would be taken as an option; absolute names
  // never do, but an empty one could be anything to the converter.
  for (int i = 1; i <= 3; ++i) {
    if (!arguments[i].empty() && arguments[i][0] == '-') return;
  }
  const CommandLine line = CommandLine::scan({arguments.begin() + 1, arguments.end()});
  check(line.outcome() == CommandLine::Outcome::kRun, "the converter rejects the arguments");
  const ConversionOptions options = script.GetOptions();
  check(line.options().quietWarnings == ((options.suppressFlags & 1) != 0) &&
            line.options().quietErrors == ((options.suppressFlags & 2) != 0) &&
            line.options().loadOnTheFly == (options.loadOnTheFly != 0),
        "the converter reads other options than the script holds");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The toolkit warns on the console about every "$(" it cannot expand.
  wxLog::EnableLogging(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);

  const ConversionScript fromFile = readThroughFile(content);
  ConversionScript fromText("");
  fromText.ReadScript(content);
  check(ConversionScript::SameContent(fromFile, fromText), "file and text read differently");

  // A script read to its end keeps its option text canonical: reading it
  // again changes nothing. (A script without the program word has none.)
  const bool complete = !fromText.OptionsText().empty();
  ConversionScript again("");
  again.SetOptionsText(fromText.OptionsText(), 0);
  check(!complete || again.OptionsText() == fromText.OptionsText(),
        "canonical option text is not stable");
  check(!complete || again.GetOptions() == fromText.GetOptions(),
        "canonical option text reads other values");

  // The option parser on its own, from a position inside the text.
  ConversionScript options;
  options.SetOptionsText(content, size == 0 ? 0 : data[0] % (size + 1));
  ConversionScript reparsed;
  reparsed.SetOptions(options.GetOptions());
  check(reparsed.OptionsText() == options.OptionsText(), "values and option text disagree");

  // What SaveTo writes reads back to the same script, for names a quote cannot cut short.
  if (complete && !hasQuote(fromText.ConfigFile()) && !hasQuote(fromText.SvfFile()) &&
      !hasQuote(fromText.QbxFile())) {
    ConversionScript saved("");
    saved.ReadScript(fromText.CommandLine());
    if (!ConversionScript::SameContent(saved, fromText)) {
      std::fprintf(stderr, "saved:     %s\nread back: %s\n", fromText.CommandLine().c_str(),
                   saved.CommandLine().c_str());
      check(false, "a saved script reads back differently");
    }
  }

  checkArguments(fromText);
  checkArguments(options);
  return 0;
}
