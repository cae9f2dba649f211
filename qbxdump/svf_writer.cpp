#include "qbxdump/svf_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <streambuf>
#include <string_view>
#include <utility>

#include "converter/tap/tap_state.h"
#include "qbx/controller_model.h"
#include "qbxdump/hex_formatter.h"
#include "qbx/qbx_layout.h"
#include "qbx/qbx_reader.h"
#include "qbxdump/tap_paths.h"

namespace qbxdump {
namespace {

namespace state = converter::tap;
using state::tapStateShortName;

constexpr std::uint32_t kTrstMask = kSetupTrstBit;

// The states the -I and -F options of qbxconv can name.
bool optionCanName(int s) {
  return s == state::UNK || s == state::TLR || s == state::RTI || s == state::PIR ||
         s == state::PDR || s == state::SIR || s == state::SDR || s == state::CIR ||
         s == state::CDR;
}

// Passes text on to `target`, starting a new line (with `indent`) after every
// `width` characters, so a vector of any length is written in short lines
// without being held whole.
class WrappingBuffer : public std::streambuf {
 public:
  WrappingBuffer(std::ostream& target, std::size_t width, std::string indent)
      : target_(target), width_(width), indent_(std::move(indent)) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::streamsize done = 0;
    while (done < count) {
      if (column_ == width_) {
        target_ << '\n' << indent_;
        column_ = 0;
      }
      const auto n = static_cast<std::streamsize>(
          std::min<std::size_t>(width_ - column_, static_cast<std::size_t>(count - done)));
      target_.write(text + done, n);
      column_ += static_cast<std::size_t>(n);
      done += n;
    }
    return count;
  }

 private:
  std::ostream& target_;
  std::size_t width_;
  std::string indent_;
  std::size_t column_ = 0;
};

// True when qbxconv reads `word`, written on an XUSER line between blanks,
// back as the same word. Its scanner takes the longer of two matches (the run
// up to the next blank on a tie): the run of non-blank characters, or, from a
// double quote, everything up to the next double quote, blanks and line ends
// included. A word that opens a quote it does not close would so swallow the
// text up to the next double quote in the file, commands and all.
bool xuserGivesBack(const std::string& word) {
  // qbxconv keeps the first 40 characters of a word.
  if (word.empty() || word.size() > 40) return false;
  bool blank = false;
  for (unsigned char c : word) {
    if (c == ' ') {
      blank = true;
    } else if (c < 0x20 || c == 0x7F) {
      return false;  // tabs, line ends and other controls would not come back
    }
  }
  const bool opens_quote = word.front() == '"';
  const std::size_t next_quote = opens_quote ? word.find('"', 1) : std::string::npos;
  if (blank) {
    // Only a quoted text holds blanks: one quote at each end and none between.
    return opens_quote && next_quote == word.size() - 1;
  }
  return !opens_quote || next_quote != std::string::npos;
}

// One header or trailer as the SVF last set it: nothing, or a pattern.
struct Pattern {
  bool on = false;
  std::uint32_t bits = 0;
  std::string hex;
};

}  // namespace

struct SvfWriter::Impl {
  Impl(std::ostream& target, const ByteSource& source, ByteOrder order, std::uint64_t& count)
      : out(target), hex(source, order), inexact(count) {}

  std::ostream& out;
  HexFormatter hex;
  std::uint64_t& inexact;
  int tap = state::UNK;  // the TAP state before the next action
  bool initialUnknown = true;
  bool anyTapAction = false;
  int irEnd = state::RTI;
  int drEnd = state::RTI;
  std::array<Pattern, 4> patterns;  // HIR, TIR, HDR, TDR

  void note(std::uint64_t record, const std::string& text) {
    out << "! record " << record << ": " << text << '\n';
  }
  void inexactNote(std::uint64_t record, const std::string& text) {
    ++inexact;
    note(record, text);
  }

  // The whole TMS path `path` from `from` as an explicit STATE list, one state
  // per clock: qbxconv and SVF players both clock exactly these steps. A
  // player that moves through a list with its own path moves (OpenOCD) takes
  // RESET only after a stable state: it ends the moves there and resets. So
  // TMS-high clocks from a stable state into Test-Logic-Reset are written as
  // RESET after that state, which qbxconv clocks as the same path.
  void statePath(int from, std::string_view path, std::uint64_t record) {
    std::string line = "STATE";
    int at = from;
    bool resetAfterUnstable = false;
    for (std::size_t i = 0; i < path.size();) {
      const std::string& toReset = shortestPath(at, state::TLR);
      if (isStableState(at) && path.compare(i, toReset.size(), toReset) == 0) {
        line += " RESET";
        at = state::TLR;
        i += toReset.size();
        continue;
      }
      const int next = nextTapState(at, path[i] == '1');
      resetAfterUnstable = resetAfterUnstable || (next == state::TLR && !isStableState(at));
      at = next;
      line += ' ';
      line += svfStateName(at);
      ++i;
    }
    if (resetAfterUnstable) {
      inexactNote(record, "the path below enters RESET from a state the TAP cannot stay in: "
                          "players that reset only after a stable state refuse it");
    }
    out << line << ";\n";
  }

  void data(const char* name, const DataField& field, bool invert) {
    const std::uint64_t digits = (std::uint64_t{field.bits} + 3) / 4;
    if (digits <= kDigitsPerLine) {
      out << ' ' << name << " (";
      hex.write(out, field, invert);
      out << ')';
      return;
    }
    out << "\n  " << name << " (";
    WrappingBuffer wrap(out, kDigitsPerLine, std::string(4 + std::string_view(name).size(), ' '));
    std::ostream wrapped(&wrap);
    hex.write(wrapped, field, invert);
    wrapped.flush();
    out << ')';
  }

  void registerWrite(const TraceEvent& event) {
    if (event.registerNumber == kSetupRegister && event.registerMask == kTrstMask) {
      out << ((event.registerValue & kTrstMask) != 0 ? "TRST ON;\n" : "TRST OFF;\n");
      return;
    }
    char text[96];
    std::snprintf(text, sizeof text, "REG %u mask=0x%08X value=0x%08X", event.registerNumber,
                  event.registerMask, event.registerValue);
    // Writes before the first TAP action of a program that starts from an
    // unknown state are the set-up qbxconv writes from its configuration.
    const bool setUp = !anyTapAction;
    if (setUp) {
      note(event.recordNumber, std::string(text) +
                                   " (controller set-up that qbxconv writes from its "
                                   "configuration; no SVF form)");
    } else {
      inexactNote(event.recordNumber, std::string(text) + " (controller register; no SVF form)");
    }
  }

  void stateMove(const TraceEvent& event) {
    const std::string tms = event.pre.text();
    const int end = event.endState;
    if (!anyTapAction && initialUnknown && tms == "11111") {
      note(event.recordNumber,
           "five TMS-high clocks reset the TAP from an unknown state: SVF players reset the "
           "TAP before they start, and qbxconv adds this reset to every program it converts "
           "without -I");
      return;
    }
    if (tap == state::UNK) {
      if (end == state::TLR) {
        inexactNote(event.recordNumber,
                    "state move tms=" + tms + " from an unknown state to TLR: written as a reset");
        out << "STATE RESET;\n";
        return;
      }
      inexactNote(event.recordNumber, "state move tms=" + tms +
                                          " from an unknown state: no SVF form" +
                                          (end == state::UNK ? "" : ", ends in " +
                                           std::string(tapStateShortName(end))));
      if (isStableState(end)) out << "STATE " << svfStateName(end) << ";\n";
      return;
    }
    if (tms.empty()) {
      inexactNote(event.recordNumber,
                  "a state move of no clocks: STATE with no state, which only qbxconv reads");
      out << "STATE;\n";
      return;
    }
    if (!isStableState(end)) {
      inexactNote(event.recordNumber, "the state move ends in " +
                                          std::string(tapStateShortName(end)) +
                                          ", not a stable state: only qbxconv reads this STATE");
    }
    if (tms == shortestPath(tap, end)) {
      out << "STATE " << svfStateName(end) << ";\n";
    } else {
      statePath(tap, tms, event.recordNumber);
    }
  }

  void run(const TraceEvent& event) {
    const std::string pre = event.pre.text();
    const std::string post = event.post.text();
    const int runState = tap == state::UNK ? state::UNK : stateAfter(tap, pre);
    const int end = event.endState;
    if (runState == state::UNK || end == state::UNK) {
      inexactNote(event.recordNumber, "run of " + std::to_string(event.length) +
                                          " clocks from an unknown state, entry=" + pre +
                                          " post=" + post + ": no SVF form");
      return;
    }
    if (pre != shortestPath(tap, runState) || post != shortestPath(runState, end)) {
      inexactNote(event.recordNumber, "run entry=" + pre + " post=" + post +
                                          " from " + std::string(tapStateShortName(tap)) +
                                          " is not the path SVF takes; nearest form below");
    }
    if (!isStableState(runState) || !isStableState(end)) {
      inexactNote(event.recordNumber,
                  "the run state or end state is not a stable state: only qbxconv reads this "
                  "RUNTEST");
    }
    out << "RUNTEST " << svfStateName(runState) << ' ' << event.length << " TCK ENDSTATE "
        << svfStateName(end) << ";\n";
  }

  // Brings the SVF's header or trailer for `kind` (0 HIR, 1 TIR, 2 HDR, 3 TDR)
  // to what the scan uses.
  void pattern(int kind, const std::optional<DataField>& field) {
    static constexpr std::array<const char*, 4> kCommands = {"HIR", "TIR", "HDR", "TDR"};
    Pattern& now = patterns[static_cast<std::size_t>(kind)];
    if (!field || field->bits == 0) {
      if (now.on) out << kCommands[static_cast<std::size_t>(kind)] << " 0;\n";
      now.on = false;
      return;
    }
    std::string text = hex.text(*field, false);
    if (now.on && now.bits == field->bits && now.hex == text) return;
    out << kCommands[static_cast<std::size_t>(kind)] << ' ' << field->bits;
    data("TDI", *field, false);
    out << ";\n";
    now = Pattern{true, field->bits, std::move(text)};
  }

  // Splits `path` from `from` into the path SVF takes to a stable state and an
  // explicit remainder that ends in a stable state; the length of the first
  // part, or 0 when there is no such split.
  static std::size_t stableSplit(int from, const std::string& path) {
    for (std::size_t k = 1; k < path.size(); ++k) {
      const int at = stateAfter(from, std::string_view(path).substr(0, k));
      if (isStableState(at) && path.compare(0, k, shortestPath(from, at)) == 0 &&
          isStableState(stateAfter(at, std::string_view(path).substr(k)))) {
        return k;
      }
    }
    return 0;
  }

  // Before the scan: the path to the capture state. Where it passes a stable
  // state from which SVF's own path goes on, an explicit STATE path leads there.
  void preShift(const TraceEvent& event, int capture) {
    const int from = tap;
    const std::string pre = event.pre.text();
    if (from == state::UNK) {
      inexactNote(event.recordNumber, "pre-shift path " + pre +
                                          " from an unknown state: written as SVF takes it");
      return;
    }
    if (pre == shortestPath(from, capture)) return;
    for (std::size_t k = 1; k < pre.size(); ++k) {
      const int at = stateAfter(from, std::string_view(pre).substr(0, k));
      if (isStableState(at) &&
          pre.compare(k, std::string::npos, shortestPath(at, capture)) == 0) {
        inexactNote(event.recordNumber,
                    "the scan's pre-shift path " + pre +
                        " is not the path SVF takes: an explicit STATE path leads to it, so the "
                        "clocks are the same but qbxconv makes two actions of them");
        statePath(from, std::string_view(pre).substr(0, k), event.recordNumber);
        return;
      }
    }
    inexactNote(event.recordNumber, "the scan's pre-shift path " + pre + " from " +
                                        std::string(tapStateShortName(from)) +
                                        " has no SVF form; written as SVF takes it");
  }

  // How the SVF gives the path from Exit1 to the scan's end state.
  struct ScanEnd {
    int svfEnd;         // the end state the SIR/SDR names
    bool pauses;        // SIRP/SDRP
    std::string after;  // an explicit path after the scan
  };

  ScanEnd postShift(const TraceEvent& event, bool ir) {
    const int exit = ir ? state::E1I : state::E1D;
    const int pause = ir ? state::PIR : state::PDR;
    const int end = event.endState;
    const std::string post = event.post.text();
    ScanEnd how{end, false, {}};
    if (end == state::UNK) {
      inexactNote(event.recordNumber, "the scan ends in an unknown state");
      how.svfEnd = state::RTI;
      return how;
    }
    if (post == shortestPath(exit, end)) {
      // The plain form.
    } else if (end != pause && post == shortestPath(exit, pause) + shortestPath(pause, end)) {
      how.pauses = true;
      inexactNote(event.recordNumber, std::string("the scan pauses on its way to its end state: ") +
                                          (ir ? "SIRP" : "SDRP") + ", which only qbxconv reads");
    } else if (const std::size_t k = stableSplit(exit, post); k > 0) {
      how.svfEnd = stateAfter(exit, std::string_view(post).substr(0, k));
      how.after = post.substr(k);
      inexactNote(event.recordNumber,
                  "the scan's post-shift path " + post +
                      " is not the path SVF takes: it ends in " +
                      std::string(tapStateShortName(how.svfEnd)) +
                      " and an explicit STATE path follows, so the clocks are the same but qbxconv "
                      "makes two actions of them");
    } else {
      inexactNote(event.recordNumber, "the scan's post-shift path " + post +
                                          " has no SVF form; written as SVF takes it");
    }
    if (!isStableState(how.svfEnd)) {
      inexactNote(event.recordNumber, "the scan ends in " +
                                          std::string(tapStateShortName(how.svfEnd)) +
                                          ", not a stable state: only qbxconv reads this end state");
    }
    return how;
  }

  void scan(const TraceEvent& event) {
    const bool ir = event.scanRegister == ScanRegister::Ir;
    if (event.scanRegister == ScanRegister::None) {
      inexactNote(event.recordNumber,
                  "a scan whose register cannot be told (the TAP state before it is not known); "
                  "written as a DR scan");
    }
    if (event.length == 0) {
      inexactNote(event.recordNumber, "a scan of no bits: no SVF form");
      return;
    }
    preShift(event, ir ? state::CIR : state::CDR);
    const ScanEnd end = postShift(event, ir);
    int& tracked = ir ? irEnd : drEnd;
    if (tracked != end.svfEnd) {
      out << (ir ? "ENDIR " : "ENDDR ") << svfStateName(end.svfEnd) << ";\n";
      tracked = end.svfEnd;
    }
    pattern(ir ? 0 : 2, event.header);
    pattern(ir ? 1 : 3, event.trailer);

    out << (ir ? "SIR" : "SDR") << (end.pauses ? "P " : " ") << event.length;
    data("TDI", event.tdi, false);
    if (event.compare) {
      data("TDO", event.tdo, false);
      data("MASK", event.mask, true);  // stored as 1 = do not compare
    }
    out << ";\n";
    if (!end.after.empty()) statePath(end.svfEnd, end.after, event.recordNumber);
  }

  void event(const TraceEvent& event) {
    switch (event.kind) {
      case TraceEvent::Kind::Register:
        registerWrite(event);
        break;
      case TraceEvent::Kind::State:
        stateMove(event);
        anyTapAction = true;
        break;
      case TraceEvent::Kind::Run:
        run(event);
        anyTapAction = true;
        break;
      case TraceEvent::Kind::Scan:
        scan(event);
        anyTapAction = true;
        break;
    }
    tap = event.endState;
  }

  void userExec(const QbxRecord& record, const UserExecRecord& body, const ByteSource& source) {
    std::string bytes(body.byteCount, '\0');
    if (!bytes.empty()) source.read(body.bytesOffset, bytes.data(), bytes.size());
    std::string line = "XUSER";
    bool exact = true;
    std::size_t words = 0;
    for (std::size_t at = 0; at < bytes.size() && bytes[at] != '\0';) {
      const std::size_t end = bytes.find('\0', at);
      const std::string word = bytes.substr(at, end - at);
      at = end + 1;
      ++words;
      if (!xuserGivesBack(word)) exact = false;
      line += ' ';
      line += word;
    }
    if (words == 0 || !exact) {
      std::string shown;
      for (unsigned char c : line) shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
      inexactNote(record.number, "user command " + shown +
                                     ": no XUSER line gives these words back; not written");
      return;
    }
    note(record.number, "a user command: only qbxconv reads XUSER");
    out << line << '\n';
  }
};

SvfWriter::SvfWriter(std::ostream& out, const ByteSource& source, std::string name)
    : out_(out), source_(source), name_(std::move(name)) {}

void SvfWriter::write() {
  QbxReader reader(source_);
  const QbxHeader& header = reader.readHeader();
  Impl impl(out_, source_, header.byteOrder, inexact_);
  impl.tap = header.initialState;
  impl.initialUnknown = header.initialState == state::UNK;

  std::string shownName;
  for (unsigned char c : name_) shownName += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  out_ << "! SVF written by qbxdump --svf from " << shownName << " (QBX "
       << header.formatVersion << '.' << header.formatRevision << ", "
       << source_.size() << " bytes)\n"
       << "! initial state " << tapStateShortName(header.initialState) << ", final state "
       << tapStateShortName(header.finalState);
  if (optionCanName(header.initialState) && optionCanName(header.finalState)) {
    out_ << ": convert with -I" << tapStateShortName(header.initialState) << " -F"
         << tapStateShortName(header.finalState) << " to get the same program\n";
  } else {
    out_ << '\n';
  }
  if (header.initialState != state::UNK) {
    out_ << "! the program expects the TAP in " << tapStateShortName(header.initialState)
         << " when it starts; SVF cannot say so\n";
    ++inexact_;
  }
  out_ << "ENDIR IDLE;\nENDDR IDLE;\n";

  ControllerModel model(header);
  while (const std::optional<QbxRecord> record = reader.next()) {
    if (const auto* exec = std::get_if<UserExecRecord>(&record->body)) {
      impl.userExec(*record, *exec, source_);
      continue;
    }
    if (const std::optional<TraceEvent> event = model.apply(*record)) impl.event(*event);
  }
  out_ << "! end of program: the TAP is in " << tapStateShortName(impl.tap) << '\n';
}

}  // namespace qbxdump
