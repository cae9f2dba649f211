/*
 * Compares two programs by replaying each through a TraceCursor and comparing their trace lines in
 * step. A cursor reads records with QbxReader, hands them to ControllerModel, and renders each
 * event the model yields with a TextWriter in trace mode into its own string stream; user-exec
 * records become an EXEC line and never reach the model. run stops at the first pair whose text
 * differs, or where one program ends before the other, and prints where each line came from.
 */
#include "qbxdump/trace_diff.h"

#include <optional>
#include <sstream>
#include <utility>

#include "converter/tap/tap_state.h"
#include "qbx/controller_model.h"
#include "qbx/qbx_layout.h"
#include "qbx/qbx_reader.h"
#include "qbxdump/text_writer.h"
#include "qbxdump/user_exec_strings.h"

namespace qbxdump {
namespace {

// One line of a program's trace and where it came from.
struct TraceLine {
  std::string where;  // "record N at byte X", or "header"
  std::string text;
};

// A program replayed one trace line at a time.
class TraceCursor {
 public:
  // Members start in declaration order: reader_ reads the header, model_ is built from it, and
  // writer_ takes its byte order, so reordering the members would use an unread header.
  TraceCursor(const ByteSource& source, const DiffOptions& options)
      : source_(source),
        options_(options),
        reader_(source),
        header_(reader_.readHeader()),
        model_(header_),
        writer_(text_, DumpMode::Trace, source, header_.byteOrder, true) {}

  std::optional<TraceLine> next() {
    // The first line is the initial state, so two programs that differ only there still differ.
    if (!started_) {
      started_ = true;
      return TraceLine{"header", "initial state " +
                                     std::string(converter::tap::tapStateShortName(
                                         header_.initialState))};
    }
    while (const std::optional<QbxRecord> record = reader_.next()) {
      if (const auto* exec = std::get_if<UserExecRecord>(&record->body)) {
        text_.str("");
        text_ << "EXEC";
        // A limit of 0 keeps every string whole, so long commands are compared in full.
        writeUserExecStrings(text_, source_, *exec, 0, " ", " ");
        return TraceLine{where(record->number, record->offset), text_.str()};
      }
      const std::optional<TraceEvent> event = model_.apply(*record);
      // A record that yields no event adds no line; reading goes on.
      if (!event) continue;
      // With the option set, a register event for the interrupt-control register with mask 0x7 is
      // skipped.
      if (options_.ignoreInterruptWrites && event->kind == TraceEvent::Kind::Register &&
          event->registerNumber == kIntCtrlRegister && event->registerMask == 0x7) {
        continue;
      }
      text_.str("");
      writer_.event(*event);
      // The writer gathers text in a buffer, so it must be flushed before text_ holds the line.
      writer_.flush();
      std::string line = text_.str();
      // The trailing newline is dropped so the place and the text print on one line.
      if (!line.empty() && line.back() == '\n') line.pop_back();
      std::string place = where(event->recordNumber, event->offset);
      if (event->kind != TraceEvent::Kind::Register) {
        // The start names the slot; the data came with the vector record.
        place += " (vector record " + std::to_string(event->vectorRecordNumber) + " at byte " +
                 std::to_string(event->vectorRecordOffset) + ")";
      }
      return TraceLine{std::move(place), std::move(line)};
    }
    return std::nullopt;
  }

 private:
  static std::string where(std::uint64_t number, std::uint64_t offset) {
    return "record " + std::to_string(number) + " at byte " + std::to_string(offset);
  }

  const ByteSource& source_;
  const DiffOptions& options_;
  QbxReader reader_;
  QbxHeader header_;
  ControllerModel model_;
  std::ostringstream text_;
  TextWriter writer_;
  bool started_ = false;
};

}  // namespace

TraceDiff::TraceDiff(const ByteSource& a, std::string nameA, const ByteSource& b,
                     std::string nameB, DiffOptions options)
    : a_(a), nameA_(std::move(nameA)), b_(b), nameB_(std::move(nameB)), options_(options) {}

bool TraceDiff::run(std::ostream& out) {
  TraceCursor a(a_, options_);
  TraceCursor b(b_, options_);
  lines_ = 0;
  while (true) {
    const std::optional<TraceLine> lineA = a.next();
    const std::optional<TraceLine> lineB = b.next();
    // Both programs ended on the same line, so they match.
    if (!lineA && !lineB) return true;
    // Lines count from 1, the initial-state line first; the differing line is counted too.
    ++lines_;
    // Only the text is compared; the places may differ.
    if (lineA && lineB && lineA->text == lineB->text) continue;
    auto show = [&](const std::string& name, const std::optional<TraceLine>& line) {
      out << "  " << name << ": ";
      if (line) {
        out << line->where << ": " << line->text << '\n';
      } else {
        // This program ended while the other still had a line.
        out << "end of program\n";
      }
    };
    out << "the programs differ at trace line " << lines_ << ":\n";
    show(nameA_, lineA);
    show(nameB_, lineB);
    return false;
  }
}

}  // namespace qbxdump
