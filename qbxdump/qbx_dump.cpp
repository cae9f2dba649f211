#include "qbxdump/qbx_dump.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include "qbx/controller_model.h"
#include "qbx/file_byte_source.h"
#include "qbxdump/json_writer.h"
#include "qbx/qbx_format_error.h"
#include "qbx/qbx_reader.h"
#include "qbx/validate_program.h"
#include "qbxdump/svf_writer.h"
#include "qbxdump/text_writer.h"
#include "qbxdump/vcd_writer.h"

namespace qbxdump {
namespace {

constexpr const char* kUsageText =
    "usage: qbxdump [--trace] [--json] [--full] [--max-lines N] FILE.qbx\n"
    "       qbxdump --svf FILE.qbx\n"
    "       qbxdump --vcd [--max-clocks N] FILE.qbx\n"
    "       qbxdump --diff [--ignore-interrupt-writes] A.qbx B.qbx\n"
    "Checks a QBX program for the QK502 and lists its records.\n"
    "  --trace        replay the program and print what the controller does\n"
    "  --json         print one JSON document instead of text\n"
    "  --full         print long data and user-exec text in full\n"
    "  --max-lines N  stop after N records or trace lines, with a note\n"
    "  --svf          write the program as SVF that does the same on the TAP\n"
    "  --vcd          write the program's TAP signals as a VCD waveform\n"
    "  --max-clocks N --vcd: stop after N TCK clocks, with a comment\n"
    "  --diff         compare two programs by their traces\n"
    "  --ignore-interrupt-writes\n"
    "                 --diff: leave out INTCTRL writes before on-the-fly vectors\n"
    "  -h, --help     print this text\n"
    "Exit status: 0 valid, 1 malformed or unreadable, 2 bad command line;\n"
    "with --diff: 0 same, 1 different, 2 malformed, unreadable or bad command line.\n";

// A positive whole number, or std::nullopt.
std::optional<std::uint64_t> positiveNumber(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

const char* commandName(Command command) {
  switch (command) {
    case Command::Svf:
      return "--svf";
    case Command::Vcd:
      return "--vcd";
    case Command::Diff:
      return "--diff";
    case Command::Dump:
      break;
  }
  return "qbxdump";
}

// Reads the whole number above 0 that follows the option args[i], stepping
// over it; the usage error when there is none.
std::optional<std::string> readBound(const std::vector<std::string>& args, std::size_t& i,
                                     std::uint64_t& bound) {
  const std::string& name = args[i];
  if (i + 1 == args.size()) return name + " needs a number";
  const std::optional<std::uint64_t> n = positiveNumber(args[++i]);
  if (!n) return name + " needs a whole number above 0, not '" + args[i] + "'";
  bound = *n;
  return std::nullopt;
}

// The usage error of an option that does not go with the command, if any.
std::optional<std::string> combinationError(const DumpOptions& options, bool listing_options) {
  if (options.command != Command::Dump && listing_options) {
    return std::string(commandName(options.command)) +
           " takes none of --trace, --json, --full and --max-lines";
  }
  if (options.command != Command::Vcd && options.maxClocks > 0) {
    return "--max-clocks goes with --vcd";
  }
  if (options.command != Command::Diff && options.diff.ignoreInterruptWrites) {
    return "--ignore-interrupt-writes goes with --diff";
  }
  return std::nullopt;
}

// The command line in its usual form; std::nullopt after printing a usage error.
std::optional<DumpOptions> parseOptions(const std::vector<std::string>& args, std::ostream& err) {
  DumpOptions options;
  std::vector<std::string> files;
  bool options_done = false;
  bool listing_options = false;  // --json, --full, --max-lines, --trace
  auto fail = [&](const std::string& message) -> std::optional<DumpOptions> {
    err << "qbxdump: error: " << message << '\n' << kUsageText;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "--trace") {
        options.mode = DumpMode::Trace;
        listing_options = true;
      } else if (arg == "--json") {
        options.json = true;
        listing_options = true;
      } else if (arg == "--full") {
        options.full = true;
        listing_options = true;
      } else if (arg == "--max-lines") {
        if (auto error = readBound(args, i, options.maxLines)) return fail(*error);
        listing_options = true;
      } else if (arg == "--max-clocks") {
        if (auto error = readBound(args, i, options.maxClocks)) return fail(*error);
      } else if (arg == "--svf" || arg == "--vcd" || arg == "--diff") {
        const Command command = arg == "--svf"   ? Command::Svf
                                : arg == "--vcd" ? Command::Vcd
                                                 : Command::Diff;
        if (options.command != Command::Dump && options.command != command) {
          const Command first = std::min(options.command, command);
          const Command second = std::max(options.command, command);
          return fail(std::string(commandName(first)) + " and " + commandName(second) +
                      " do not go together");
        }
        options.command = command;
      } else if (arg == "--ignore-interrupt-writes") {
        options.diff.ignoreInterruptWrites = true;
      } else {
        return fail("unknown option '" + arg + "'");
      }
      continue;
    }
    files.push_back(arg);
  }
  if (auto error = combinationError(options, listing_options)) return fail(*error);
  const std::size_t wanted = options.command == Command::Diff ? 2 : 1;
  if (files.empty()) return fail("no QBX file given");
  if (files.size() < wanted) return fail("--diff needs two QBX files");
  if (files.size() > wanted) {
    return fail("more than " + std::string(wanted == 1 ? "one file" : "two files") + ": '" +
                files[wanted - 1] + "' and '" + files[wanted] + "'");
  }
  options.file = files[0];
  if (wanted == 2) options.otherFile = files[1];
  return options;
}

// Runs `work` and turns the ways a file can fail into one line on `err` and
// the status `failed`.
template <typename Work>
int guarded(const std::string& file, std::ostream& out, std::ostream& err, int failed, Work work) {
  try {
    return work();
  } catch (const std::exception& error) {
    // Malformed files, unreadable files and exhausted memory end the run alike.
    out.flush();
    err << "qbxdump: error: '" << file << "': " << error.what() << '\n';
  }
  return failed;
}

int finished(std::ostream& out, std::ostream& err, int status, int failed) {
  out.flush();
  if (!out) {
    err << "qbxdump: error: writing the output failed\n";
    return failed;
  }
  return status;
}

}  // namespace

void QbxDump::validate(const ByteSource& source) { validateProgram(source); }

void QbxDump::print(const ByteSource& source, const std::string& name, const DumpOptions& options,
                    std::ostream& out) {
  QbxReader reader(source);
  const QbxHeader& header = reader.readHeader();
  std::unique_ptr<DumpWriter> writer;
  if (options.json) {
    writer = std::make_unique<JsonWriter>(out, options.mode, name, source, header.byteOrder,
                                          options.full);
  } else {
    writer = std::make_unique<TextWriter>(out, options.mode, source, header.byteOrder,
                                          options.full);
  }
  writer->begin(header, source.size());
  ControllerModel model(header);
  std::uint64_t lines = 0;
  bool stopped = false;
  while (const std::optional<QbxRecord> record = reader.next()) {
    std::optional<TraceEvent> event;
    if (options.mode == DumpMode::Trace) {
      event = model.apply(*record);
      if (!event) continue;
    }
    // Stopped only when there is more to show, so a bound the program fits in adds no note.
    if (options.maxLines > 0 && lines == options.maxLines) {
      stopped = true;
      break;
    }
    ++lines;
    if (event) {
      writer->event(*event);
    } else {
      writer->record(*record);
    }
  }
  if (stopped) writer->stopped(lines);
  writer->end();
}

int QbxDump::main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      out << kUsageText;
      return kValid;
    }
  }
  const std::optional<DumpOptions> options = parseOptions(args, err);
  if (!options) return kUsage;

  if (options->command == Command::Diff) {
    std::unique_ptr<FileByteSource> a;
    std::unique_ptr<FileByteSource> b;
    auto open = [&](const std::string& file, std::unique_ptr<FileByteSource>& source) {
      return guarded(file, out, err, kTrouble, [&] {
        source = std::make_unique<FileByteSource>(file);
        validate(*source);
        return kSame;
      });
    };
    if (const int status = open(options->file, a); status != kSame) return status;
    if (const int status = open(options->otherFile, b); status != kSame) return status;
    return guarded(options->file + "' and '" + options->otherFile, out, err, kTrouble, [&] {
      TraceDiff diff(*a, options->file, *b, options->otherFile, options->diff);
      const bool same = diff.run(out);
      if (same) {
        out << "the programs do the same: " << diff.linesCompared() << " trace lines\n";
      }
      return finished(out, err, same ? kSame : kDifferent, kTrouble);
    });
  }

  return guarded(options->file, out, err, kInvalid, [&] {
    FileByteSource source(options->file);
    validate(source);
    if (options->command == Command::Svf) {
      SvfWriter(out, source, options->file).write();
    } else if (options->command == Command::Vcd) {
      VcdWriter(out, source, options->file, options->maxClocks).write();
    } else {
      print(source, options->file, *options, out);
    }
    return finished(out, err, kValid, kInvalid);
  });
}

}  // namespace qbxdump
