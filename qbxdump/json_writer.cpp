/*
 * Writes the listing or the trace as one JSON object. begin() writes the file name, size, byte
 * order, version, header counts and clock summary, then opens the "records" or "trace" array. Each
 * record() or event() call adds one element on its own line, and end() closes the array and the
 * object. All text goes through the OutputBuffer out_, and the first_ flag decides whether an
 * element needs a leading comma. Hex data goes through hex_; it is shortened only in record(), and
 * only when full_ is off. The calls must come in order: begin, any number of record or event
 * calls, an optional stopped, then end.
 */
#include "qbxdump/json_writer.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "converter/tap/tap_state.h"
#include "qbx/macro_code.h"
#include "qbxdump/register_fields.h"
#include "qbxdump/user_exec_strings.h"

namespace qbxdump {
namespace {

using converter::tap::tapStateShortName;

// Indexed by a buffer record's kind minus one, so kinds 1 to 4 map to these names in order;
// record() depends on the kind lying in that range.
constexpr std::array<const char*, 4> kBufferKinds = {"ir-header", "ir-trailer", "dr-header",
                                                     "dr-trailer"};

const char* boolText(bool value) { return value ? "true" : "false"; }

// The IR register gives SIR, the DR register gives SDR, and any other value gives SXR.
const char* scanName(ScanRegister reg) {
  return reg == ScanRegister::Ir ? "SIR" : reg == ScanRegister::Dr ? "SDR" : "SXR";
}

// A state's short name in quotes; the names need no escaping.
void writeState(OutputBuffer& out, int state) { out << '"' << tapStateShortName(state) << '"'; }

}  // namespace

// out_ and stream_ refer to the same stream. out_ gathers text, while stream_ is passed straight
// to writeUserExecStrings, so record() must flush out_ before that call.
JsonWriter::JsonWriter(std::ostream& out, DumpMode mode, std::string fileName,
                       const ByteSource& source, ByteOrder order, bool full)
    : out_(out),
      stream_(out),
      mode_(mode),
      fileName_(std::move(fileName)),
      source_(source),
      hex_(source, order),
      full_(full) {}

void JsonWriter::begin(const QbxHeader& header, const ProgramSummary& summary) {
  out_ << "{\"file\": " << quoted(fileName_) << ", \"size\": " << summary.fileSize
       << ", \"byte_order\": \"" << byteOrderName(header.byteOrder)
       << "\", \"version\": " << header.formatVersion << ", \"revision\": " << header.formatRevision
       << ",\n \"header\": {\"longest_vector\": " << header.longestVector
       << ", \"longest_buffer\": " << header.longestBuffer << ", \"macros\": " << header.macroCount
       << ", \"vectors\": " << header.vectorCount << ", \"buffers\": " << header.bufferCount
       << ", \"registers\": " << header.registerCount << ", \"initial_state\": ";
  writeState(out_, header.initialState);
  out_ << ", \"final_state\": ";
  writeState(out_, header.finalState);
  out_ << ", \"clocks\": " << summary.clocks;
  // tck_hz and seconds appear only when a TCK frequency was given. seconds is clocks divided by
  // that frequency: 51 clocks at 500000 Hz gives 0.000102. %.9g keeps at most nine significant
  // digits, so the 64-byte buffer is enough.
  if (summary.tckHz) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, ", \"tck_hz\": %.9g, \"seconds\": %.9g", *summary.tckHz,
                  static_cast<double>(summary.clocks) / *summary.tckHz);
    out_ << numbers;
  }
  // The array is named "records" in the listing and "trace" in any other mode; it stays open until
  // end().
  out_ << "},\n \"" << (mode_ == DumpMode::Listing ? "records" : "trace") << "\": [";
}

// The first element gets only a newline and indent; every later one gets a comma first, so the
// array never has a stray comma.
void JsonWriter::separator() {
  out_ << (first_ ? "\n  " : ",\n  ");
  first_ = false;
}

// A zero-bit field is written as null. Otherwise it becomes an object with the bit count and hex
// digits, limited to kShortDigits when shorten is set and full_ is off, and 0 otherwise.
void JsonWriter::data(const char* name, const DataField& field, bool invert, bool shorten) {
  out_ << ", \"" << name << "\": ";
  if (field.bits == 0) {
    out_ << "null";
    return;
  }
  out_ << "{\"bits\": " << field.bits << ", \"hex\": \"";
  hex_.write(out_, field, invert, shorten && !full_ ? kShortDigits : 0);
  out_ << "\"}";
}

void JsonWriter::record(const QbxRecord& record) {
  separator();
  out_ << "{\"record\": " << record.number << ", \"offset\": " << record.offset
       << ", \"index\": " << record.index << ", \"type\": ";
  if (const auto* buffer = std::get_if<BufferRecord>(&record.body)) {
    out_ << "\"buffer\", \"kind\": \"" << kBufferKinds[buffer->kind - 1] << '"';
    data("data", buffer->data, false, true);
  } else if (const auto* macro = std::get_if<MacroRecord>(&record.body)) {
    // Decodes the raw code once so that kind, paths, selection and flags all come from the same
    // value.
    const MacroCode code(macro->code);
    out_ << "\"macro\", \"slot\": " << macro->slot() << ", \"code\": " << code.code()
         << ", \"kind\": \"" << MacroCode::kindName(code.kind()) << '"';
    // A State macro has a single TMS path. The other kinds have a pre path, which is named "entry"
    // for Run macros, followed by a post path.
    if (code.kind() == MacroKind::State) {
      out_ << ", \"tms\": \"" << code.tmsPath() << '"';
    } else {
      out_ << ", \"" << (code.kind() == MacroKind::Run ? "entry" : "pre") << "\": \""
           << code.prePath() << "\", \"post\": \"" << code.postPath() << '"';
    }
    out_ << ", \"select\": \"" << MacroCode::selectionName(code.selection())
         << "\", \"compare\": " << boolText(code.compareTdo())
         << ", \"memory\": " << boolText(code.heldInMemory());
  } else if (const auto* vector = std::get_if<VectorRecord>(&record.body)) {
    out_ << "\"vector\", \"slot\": " << vector->vectorSlot()
         << ", \"macro_slot\": " << vector->macroSlot()
         << ", \"on_the_fly\": " << boolText(vector->loadOnTheFly())
         << ", \"expect_tdo\": " << boolText(vector->expectTdo())
         << ", \"use_mask\": " << boolText(vector->useMask()) << ", \"length\": " << vector->length;
    data("tdi", vector->tdi, false, true);
    data("tdo", vector->tdo, false, true);
    // The mask is the only data field written with invert set, both here and in the trace.
    data("mask", vector->mask, true, true);
  } else if (const auto* reg = std::get_if<RegisterRecord>(&record.body)) {
    out_ << "\"register\", \"register\": " << reg->number << ", \"name\": \""
         << registerName(reg->number) << "\", \"mask\": " << reg->mask
         << ", \"value\": " << reg->value << ", \"fields\": {";
    // first leaves the comma off the first field. A field without a word is written as its number,
    // still in quotes, so every value in "fields" is a JSON string, such as "slot": "0".
    bool first = true;
    // Field names and value words are plain words: quotes are all they need.
    for (const RegisterField& field : registerFields(reg->number, reg->mask, reg->value)) {
      out_ << (first ? "\"" : ", \"") << field.name << "\": \"";
      if (field.word.empty()) {
        out_ << field.number;
      } else {
        out_ << field.word;
      }
      out_ << '"';
      first = false;
    }
    out_ << '}';
  } else if (const auto* exec = std::get_if<UserExecRecord>(&record.body)) {
    out_ << "\"user-exec\", \"strings\": [";
    // Without this flush, text still gathered in out_ would reach the stream after the strings
    // that writeUserExecStrings writes straight to stream_.
    out_.flush();
    // Strings are cut at kShortText unless full_ is set, in which case 0 is passed. The returned
    // flag says whether anything was cut and becomes "shortened".
    const bool cut = writeUserExecStrings(stream_, source_, *exec, full_ ? 0 : kShortText, "", ", ");
    out_ << "], \"shortened\": " << boolText(cut);
  }
  out_ << '}';
}

// Unlike data(), this writes a bare hex string that is never shortened. It writes null when the
// field is absent or has zero bits.
void JsonWriter::optionalData(const char* name, const std::optional<DataField>& field,
                              bool invert) {
  out_ << ", \"" << name << "\": ";
  if (!field || field->bits == 0) {
    out_ << "null";
    return;
  }
  out_ << '"';
  hex_.write(out_, *field, invert);
  out_ << '"';
}

// The register name stands as the op value, for example "SIR". tdo and mask are written only when
// the event compares; otherwise both are null whatever they hold.
void JsonWriter::scan(const TraceEvent& event) {
  out_ << '"' << scanName(event.scanRegister) << "\", \"pre\": \"" << event.pre
       << "\", \"len\": " << event.length << ", \"tdi\": \"";
  hex_.write(out_, event.tdi, false);
  out_ << '"';
  const std::optional<DataField> none;
  optionalData("tdo", event.compare ? std::optional(event.tdo) : none, false);
  optionalData("mask", event.compare ? std::optional(event.mask) : none, true);
  optionalData("hdr", event.header, false);
  optionalData("trl", event.trailer, false);
  out_ << ", \"post\": \"" << event.post << '"';
}

// A register event closes its object and returns straight away. The State, Run and Scan kinds
// share the tail: end state, vector slot, macro slot and macro code.
void JsonWriter::event(const TraceEvent& event) {
  separator();
  out_ << "{\"record\": " << event.recordNumber << ", \"offset\": " << event.offset
       << ", \"op\": ";
  switch (event.kind) {
    case TraceEvent::Kind::Register:
      out_ << "\"REG\", \"register\": " << event.registerNumber
           << ", \"mask\": " << event.registerMask << ", \"value\": " << event.registerValue
           << '}';
      return;
    case TraceEvent::Kind::State:
      out_ << "\"STATE\", \"tms\": \"" << event.pre << '"';
      break;
    case TraceEvent::Kind::Run:
      out_ << "\"RUN\", \"entry\": \"" << event.pre << "\", \"clocks\": " << event.length
           << ", \"post\": \"" << event.post << '"';
      break;
    case TraceEvent::Kind::Scan:
      scan(event);
      break;
  }
  out_ << ", \"state\": ";
  writeState(out_, event.endState);
  out_ << ", \"slot\": " << event.vectorSlot << ", \"macro_slot\": " << event.macroSlot
       << ", \"code\": " << event.macroCode << '}';
}

// Stores the number of lines written before the bound; end() adds stopped_after only when that
// number is above 0.
void JsonWriter::stopped(std::uint64_t lines) { stoppedAfter_ = lines; }

// An empty array closes on the same line as its opening bracket; a filled one closes on its own
// line after the last element.
void JsonWriter::end() {
  out_ << (first_ ? "]" : "\n ]");
  // A document cut short says so, so that a script cannot take it for the whole program.
  if (stoppedAfter_ > 0) out_ << ",\n \"stopped_after\": " << stoppedAfter_;
  out_ << "}\n";
  out_.flush();
}

}  // namespace qbxdump
