/*
 * Writes the listing and the trace as text lines through the DumpWriter callbacks. begin prints a
 * summary of the header, except in trace mode; record prints one line per record, chosen by the
 * record's kind; event prints one line per state move, run, register write or scan; stopped notes
 * the line limit. Text gathers in an OutputBuffer over the stream, hex data goes through a
 * HexFormatter bound to the source and byte order, and user-exec strings go straight to the
 * stream, so the buffer must be flushed before them. Without full, long hex data and text are
 * shortened in the listing.
 */
#include "qbxdump/text_writer.h"

#include <array>
#include <string_view>

#include "converter/tap/tap_state.h"
#include "qbx/macro_code.h"
#include "qbxdump/register_fields.h"
#include "qbxdump/run_time.h"
#include "qbxdump/user_exec_strings.h"

namespace qbxdump {
namespace {

using converter::tap::tapStateShortName;

// Indexed by buffer kind minus one: kind 1 is ir-header, kind 4 dr-trailer.
constexpr std::array<const char*, 4> kBufferKinds = {"ir-header", "ir-trailer", "dr-header",
                                                     "dr-trailer"};

const char* scanName(ScanRegister reg) {
  // Ir gives SIR, Dr gives SDR, and any other register SXR.
  return reg == ScanRegister::Ir ? "SIR" : reg == ScanRegister::Dr ? "SDR" : "SXR";
}

// The vector's flags as a comma list, or "-".
void writeFlags(OutputBuffer& out, const VectorRecord& vector) {
  // any records whether a name is already out, so commas go only between names: load-on-the-fly
  // with use-mask gives "on-the-fly,use-mask", and no flag gives "-".
  bool any = false;
  auto add = [&](bool on, std::string_view name) {
    if (!on) return;
    if (any) out << ',';
    out << name;
    any = true;
  };
  add(vector.loadOnTheFly(), "on-the-fly");
  add(vector.expectTdo(), "expect-tdo");
  add(vector.useMask(), "use-mask");
  if (!any) out << '-';
}

}  // namespace

TextWriter::TextWriter(std::ostream& out, DumpMode mode, const ByteSource& source,
                       ByteOrder order, bool full)
    : out_(out), stream_(out), source_(source), hex_(source, order), mode_(mode), full_(full) {}

void TextWriter::begin(const QbxHeader& header, const ProgramSummary& summary) {
  // The trace is nothing but its lines, so scripts can compare it as it is.
  if (mode_ == DumpMode::Trace) return;
  out_ << "QBX " << header.formatVersion << '.' << header.formatRevision << ' '
       << byteOrderName(header.byteOrder) << ", " << summary.fileSize << " bytes\n"
       << "longest vector " << header.longestVector << " bits, longest buffer "
       << header.longestBuffer << " bits\n"
       << header.macroCount << " macro, " << header.vectorCount << " vector, "
       << header.bufferCount << " buffer, " << header.registerCount << " register records\n"
       << "initial state " << tapStateShortName(header.initialState) << ", final state "
       << tapStateShortName(header.finalState) << '\n'
       << clockSummary(summary.clocks, summary.tckHz) << '\n';
}

void TextWriter::data(const char* name, const DataField& field, bool invert) {
  out_ << ' ' << name;
  // A zero-bit field prints " name=-", with no width in brackets.
  if (field.bits == 0) {
    out_ << "=-";
    return;
  }
  out_ << '[' << field.bits << "]=";
  // A limit of 0 means no shortening; otherwise hex longer than 64 digits is cut. An 8-bit field
  // prints " tdi[8]=AB".
  hex_.write(out_, field, invert, full_ ? 0 : kShortDigits);
}

void TextWriter::record(const QbxRecord& record) {
  out_ << record.number << " @" << record.offset << ' ';
  if (const auto* buffer = std::get_if<BufferRecord>(&record.body)) {
    out_ << "BUFFER #" << record.index << ' ' << kBufferKinds[buffer->kind - 1];
    data("data", buffer->data, false);
  } else if (const auto* macro = std::get_if<MacroRecord>(&record.body)) {
    // The raw code is decoded once; its kind decides which paths follow: State has a single TMS
    // path, Run an entry and a post path, every other kind a pre and a post path.
    const MacroCode code(macro->code);
    out_ << "MACRO #" << record.index << " slot=" << macro->slot() << " code=" << hex32(code.code())
         << " kind=" << MacroCode::kindName(code.kind());
    switch (code.kind()) {
      case MacroKind::State: out_ << " tms=" << code.tmsPath(); break;
      case MacroKind::Run: out_ << " entry=" << code.prePath() << " post=" << code.postPath(); break;
      default: out_ << " pre=" << code.prePath() << " post=" << code.postPath(); break;
    }
    out_ << " select=" << MacroCode::selectionName(code.selection())
         << " compare=" << code.compareTdo() << " memory=" << code.heldInMemory();
  } else if (const auto* vector = std::get_if<VectorRecord>(&record.body)) {
    out_ << "VECTOR #" << record.index << " slot=" << vector->vectorSlot()
         << " macro=" << vector->macroSlot() << " flags=";
    writeFlags(out_, *vector);
    out_ << " length=" << vector->length;
    data("tdi", vector->tdi, false);
    data("tdo", vector->tdo, false);
    data("mask", vector->mask, true);
  } else if (const auto* reg = std::get_if<RegisterRecord>(&record.body)) {
    out_ << "REG #" << record.index << ' ' << registerName(reg->number) << '(' << reg->number
         << ") mask=" << hex32(reg->mask) << " value=" << hex32(reg->value);
    // Each field decoded from the register number, mask and value prints its word when it has one,
    // else its number.
    for (const RegisterField& field : registerFields(reg->number, reg->mask, reg->value)) {
      out_ << ' ' << field.name << '=';
      if (field.word.empty()) {
        out_ << field.number;
      } else {
        out_ << field.word;
      }
    }
  } else if (const auto* exec = std::get_if<UserExecRecord>(&record.body)) {
    out_ << "EXEC #" << record.index;
    // The user-exec strings are written to the stream directly, bypassing out_; without this flush
    // "EXEC #n" would land after them.
    out_.flush();
    // Returns true when the strings were cut at 256 bytes, which " ..." then marks.
    if (writeUserExecStrings(stream_, source_, *exec, full_ ? 0 : kShortText, " ", " ")) {
      out_ << " ...";
    }
  }
  out_ << '\n';
}

void TextWriter::stopped(std::uint64_t lines) {
  out_ << "... stopped at --max-lines " << lines << "; the program goes on\n";
}

void TextWriter::optionalData(const char* name, const std::optional<DataField>& field,
                              bool invert) {
  out_ << ' ' << name << '=';
  // An absent field and a zero-bit one both print "-". No limit is passed here, so the trace keeps
  // every digit, and unlike data() no width is printed.
  if (!field || field->bits == 0) {
    out_ << '-';
  } else {
    hex_.write(out_, *field, invert);
  }
}

void TextWriter::event(const TraceEvent& event) {
  const std::string_view end_state = tapStateShortName(event.endState);
  // Three kinds print their whole line and return; a scan breaks out to the longer line below.
  switch (event.kind) {
    case TraceEvent::Kind::State:
      out_ << "STATE tms=" << event.pre << " -> " << end_state << '\n';
      return;
    case TraceEvent::Kind::Run:
      out_ << "RUN entry=" << event.pre << " clocks=" << event.length << " post=" << event.post
           << " -> " << end_state << '\n';
      return;
    case TraceEvent::Kind::Register:
      out_ << "REG " << event.registerNumber << " mask=" << hex32(event.registerMask)
           << " value=" << hex32(event.registerValue) << '\n';
      return;
    case TraceEvent::Kind::Scan:
      break;
  }
  out_ << scanName(event.scanRegister) << " pre=" << event.pre << " len=" << event.length
       << " tdi=";
  hex_.write(out_, event.tdi, false);
  const std::optional<DataField> none;
  // Without compare, tdo and mask print "-" whatever the fields hold.
  optionalData("tdo", event.compare ? std::optional(event.tdo) : none, false);
  optionalData("mask", event.compare ? std::optional(event.mask) : none, true);
  // The header and trailer are optional and print "-" when absent.
  optionalData("hdr", event.header, false);
  optionalData("trl", event.trailer, false);
  out_ << " post=" << event.post << " -> " << end_state << '\n';
}

}  // namespace qbxdump
