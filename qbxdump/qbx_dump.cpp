#include "qbxdump/qbx_dump.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "qbxdump/controller_model.h"
#include "qbxdump/file_byte_source.h"
#include "qbxdump/json_writer.h"
#include "qbxdump/qbx_format_error.h"
#include "qbxdump/qbx_reader.h"
#include "qbxdump/text_writer.h"

namespace qbxdump {
namespace {

constexpr const char* kUsageText =
    "usage: qbxdump [--trace] [--json] [--full] FILE.qbx\n"
    "Checks a QBX program for the QK502 and lists its records.\n"
    "  --trace  replay the program and print what the controller does\n"
    "  --json   print one JSON document instead of text\n"
    "  --full   print long data and user-exec text in full\n"
    "Exit status: 0 valid, 1 malformed or unreadable, 2 bad command line.\n";

// The command line in its usual form; std::nullopt after printing a usage error.
std::optional<DumpOptions> parseOptions(const std::vector<std::string>& args, std::ostream& err) {
  DumpOptions options;
  bool have_file = false;
  bool options_done = false;
  for (const std::string& arg : args) {
    if (!options_done && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_done = true;
      } else if (arg == "--trace") {
        options.mode = DumpMode::Trace;
      } else if (arg == "--json") {
        options.json = true;
      } else if (arg == "--full") {
        options.full = true;
      } else {
        err << "qbxdump: error: unknown option '" << arg << "'\n" << kUsageText;
        return std::nullopt;
      }
      continue;
    }
    if (have_file) {
      err << "qbxdump: error: more than one file: '" << options.file << "' and '" << arg
          << "'\n" << kUsageText;
      return std::nullopt;
    }
    options.file = arg;
    have_file = true;
  }
  if (!have_file) {
    err << "qbxdump: error: no QBX file given\n" << kUsageText;
    return std::nullopt;
  }
  return options;
}

}  // namespace

void QbxDump::validate(const ByteSource& source) {
  QbxReader reader(source);
  ControllerModel model(reader.readHeader());
  while (const std::optional<QbxRecord> record = reader.next()) model.apply(*record);
  reader.checkTotals();
  model.finish(source.size());
}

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
  while (const std::optional<QbxRecord> record = reader.next()) {
    if (options.mode == DumpMode::Listing) {
      writer->record(*record);
    } else if (const std::optional<TraceEvent> event = model.apply(*record)) {
      writer->event(*event);
    }
  }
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
  const std::string prefix = "qbxdump: error: '" + options->file + "': ";
  try {
    FileByteSource source(options->file);
    validate(source);
    print(source, options->file, *options, out);
    out.flush();
    if (!out) {
      err << "qbxdump: error: writing the output failed\n";
      return kInvalid;
    }
    return kValid;
  } catch (const QbxFormatError& error) {
    out.flush();
    err << prefix << error.what() << '\n';
  } catch (const std::exception& error) {
    // Unreadable files and exhausted memory end the run the same way.
    out.flush();
    err << prefix << error.what() << '\n';
  }
  return kInvalid;
}

}  // namespace qbxdump
