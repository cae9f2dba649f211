#include "qbxdump/qbx_dump.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "converter/verify/program_check.h"
#include "qbx/controller_model.h"
#include "qbx/file_byte_source.h"
#include "qbx/qbx_format_error.h"
#include "qbx/qbx_reader.h"
#include "qbx/validate_program.h"
#include "qbxdump/gtkw_writer.h"
#include "qbxdump/json_writer.h"
#include "qbxdump/svf_writer.h"
#include "qbxdump/text_writer.h"
#include "qbxdump/vcd_writer.h"
#include "qbxdump/xsvf_writer.h"

namespace qbxdump {
namespace {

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

int finished(std::ostream& out, std::ostream& err, int status, int failed);

// The error line of a file, and the status of trouble.
int trouble(const std::string& file, const std::string& what, std::ostream& out, std::ostream& err) {
  out.flush();
  err << "qbxdump: error: '" << file << "': " << what << '\n';
  return QbxDump::kTrouble;
}

// A configuration that could not be read, once it has been reported.
struct ConfigurationTrouble {};

// The clock settings of the configuration --config names (the QK502
// defaults without one); reports a configuration that cannot be read.
converter::verify::SvfClockSettings clockSettings(const DumpOptions& options,
                                                  converter::tap::TapState initial,
                                                  converter::tap::TapState final,
                                                  std::ostream& out, std::ostream& err) {
  try {
    return converter::verify::clockSettingsOf(options.configFile, initial, final);
  } catch (const std::exception& error) {
    trouble(options.configFile.value_or("defaults"), error.what(), out, err);
    throw ConfigurationTrouble{};
  }
}

// --check: the program against its SVF file, clock by clock.
int check(const DumpOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& svf = options.file;
  const std::string& qbx = options.otherFile;
  if (!std::ifstream(svf)) return trouble(svf, std::strerror(errno), out, err);
  std::unique_ptr<FileByteSource> program;
  converter::verify::ProgramCheck result;
  try {
    program = std::make_unique<FileByteSource>(qbx);
    // The conversion's -I and -F, unless given, are the states the header names.
    QbxReader reader(*program);
    const QbxHeader& header = reader.readHeader();
    const auto state = [](std::optional<converter::tap::TapState> given, int named) {
      return given.value_or(static_cast<converter::tap::TapState>(named));
    };
    const converter::verify::SvfClockSettings settings = clockSettings(
        options, state(options.initialState, header.initialState), state(options.finalState, header.finalState), out,
        err);
    result = converter::verify::checkProgram(svf, *program, settings, out, err);
  } catch (const ConfigurationTrouble&) {
    return QbxDump::kTrouble;
  } catch (const QbxFormatError& error) {
    return trouble(qbx, error.what(), out, err);
  } catch (const std::exception& error) {
    // The program's file opened or not; past that, what fails is the SVF's.
    return trouble(program ? svf : qbx, error.what(), out, err);
  }
  using Outcome = converter::verify::ProgramCheck::Outcome;
  if (result.outcome == Outcome::kSvfFailed) {
    return trouble(svf, "the SVF file has errors (above)", out, err);
  }
  if (result.outcome == Outcome::kDifferent) {
    out << converter::verify::mismatchText(result) << '\n';
    return finished(out, err, QbxDump::kDifferent, QbxDump::kTrouble);
  }
  out << converter::verify::verifiedText(result) << '\n';
  if (result.uncomparedScans > 0) out << converter::verify::uncomparedText(result.uncomparedScans) << '\n';
  return finished(out, err, QbxDump::kSame, QbxDump::kTrouble);
}

// The TCK --vcd times the waveform at, and what said so; none without
// --tck or --config. Reports a configuration that cannot be read.
std::optional<double> waveformTck(const DumpOptions& options, std::string& said, std::ostream& out,
                                  std::ostream& err) {
  said = "--tck";
  if (!options.configFile) return options.tckHz;
  said = "ClockFrequency / ClockDivider of " + *options.configFile;
  return clockSettings(options, converter::tap::UNK, converter::tap::TLR, out, err).tckFrequency;
}

// --vcd: the waveform, and with --gtkw a GTKWave save file for it, written
// once the waveform is whole. Both names are checked before anything is written.
int vcd(const DumpOptions& options, std::ostream& out, std::ostream& err) {
  std::string said;
  std::optional<double> tck;
  std::unique_ptr<GtkwOutput> gtkw;
  std::optional<VcdView> view;
  try {
    tck = waveformTck(options, said, out, err);
    if (options.gtkwFile) gtkw = std::make_unique<GtkwOutput>(*options.gtkwFile);
    const int status = guarded(options.file, out, err, QbxDump::kInvalid, [&] {
      FileByteSource source(options.file);
      QbxDump::validate(source);
      VcdWriter writer(out, source, options.file, options.maxClocks);
      if (tck) writer.setTck(*tck, said);
      writer.write();
      view = writer.view();
      return finished(out, err, QbxDump::kValid, QbxDump::kInvalid);
    });
    if (status != QbxDump::kValid || !gtkw) return status;
    gtkw->write(*view);
  } catch (const ConfigurationTrouble&) {
    return QbxDump::kInvalid;
  } catch (const OutputFileError& error) {
    trouble(error.file(), error.what(), out, err);
    return QbxDump::kInvalid;
  }
  return QbxDump::kValid;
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

std::uint64_t QbxDump::validate(const ByteSource& source) { return validateProgram(source); }

void QbxDump::print(const ByteSource& source, const std::string& name, const DumpOptions& options,
                    std::uint64_t clocks, std::ostream& out) {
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
  writer->begin(header, ProgramSummary{source.size(), clocks, options.tckHz});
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
      out << kDumpUsage;
      return kValid;
    }
  }
  std::string usage_error;
  const std::optional<DumpOptions> options = parseDumpOptions(args, usage_error);
  if (!options) {
    err << "qbxdump: error: " << usage_error << '\n' << kDumpUsage;
    return kUsage;
  }
  if (options->command == Command::Check) return check(*options, out, err);
  if (options->command == Command::Vcd) return vcd(*options, out, err);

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
    const std::uint64_t clocks = validate(source);
    if (options->command == Command::Svf) {
      SvfWriter(out, source, options->file).write();
    } else if (options->command == Command::Xsvf) {
      XsvfWriter(out, source, options->file).write();
    } else {
      print(source, options->file, *options, clocks, out);
    }
    return finished(out, err, kValid, kInvalid);
  });
}

}  // namespace qbxdump
