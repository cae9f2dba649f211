/*
 * Replays a QBX program's records through a controller model and writes each TAP action in a
 * player's format, adding a comment wherever the format cannot give the same clocks.
 * ProgramWriter::write reads the header, makes the format, writes the opening comments, then walks
 * the records. It passes user-exec records straight to the format as words. It passes the others
 * through ControllerModel::apply, and any TraceEvent that results goes to ActionWriter.
 * ActionWriter keeps the TAP state before each action and compares the event's TMS paths with
 * shortestPath to choose the format's plain form, an explicit state path or only a comment; each
 * inexact choice bumps the format's counter, which write copies out at the end.
 */
#include "qbxdump/tap_actions.h"

#include <cstdio>
#include <optional>

#include "converter/tap/tap_state.h"
#include "qbx/controller_model.h"
#include "qbx/qbx_layout.h"
#include "qbx/qbx_reader.h"
#include "qbxdump/tap_paths.h"

namespace qbxdump {
namespace {

namespace state = converter::tap;
using state::tapStateShortName;

// A write to the set-up register whose mask is exactly this bit is written as TRST rather than as
// a register comment.
constexpr std::uint32_t kTrstMask = kSetupTrstBit;

std::string shortName(int s) { return std::string(tapStateShortName(s)); }

// The states the -I and -F options of qbxconv can name.
bool optionCanName(int s) {
  // Shift, exit, select and update states are left out, so openingComments suggests -I/-F only
  // when both header states are among these.
  return s == state::UNK || s == state::TLR || s == state::RTI || s == state::PIR ||
         s == state::PDR || s == state::SIR || s == state::SDR || s == state::CIR ||
         s == state::CDR;
}

// The program's actions in order, each checked against the paths players take.
class ActionWriter {
 public:
  // Whether the program started unknown is kept apart from tap_, because tap_ changes after every
  // event and stateMove still needs the starting fact to spot the opening reset.
  ActionWriter(ActionFormat& format, int initialState)
      : f_(format), tap_(initialState), initialUnknown_(initialState == state::UNK) {}

  int tap() const { return tap_; }

  // Register writes do not set anyTapAction_, so set-up writes before the first state move, run or
  // scan are labelled as configuration.
  void event(const TraceEvent& event) {
    switch (event.kind) {
      case TraceEvent::Kind::Register:
        registerWrite(event);
        break;
      case TraceEvent::Kind::State:
        stateMove(event);
        anyTapAction_ = true;
        break;
      case TraceEvent::Kind::Run:
        run(event);
        anyTapAction_ = true;
        break;
      case TraceEvent::Kind::Scan:
        scan(event);
        anyTapAction_ = true;
        break;
    }
    // Updated after the handler, so each handler sees the state before its event; the program's
    // end state is taken even when the written form ends elsewhere, for example a scan forced to
    // RTI with a path after it.
    tap_ = event.endState;
  }

 private:
  // "the path SVF takes", in the format's words.
  std::string playersPath() const { return "the path " + std::string(f_.name()) + " takes"; }

  void registerWrite(const TraceEvent& event) {
    // A mask that covers TRST and other bits too falls through to the comment below; a set TRST
    // bit in the value means asserted.
    if (event.registerNumber == kSetupRegister && event.registerMask == kTrstMask) {
      f_.trst((event.registerValue & kTrstMask) != 0);
      return;
    }
    // The longest text is 4 + 10 + 8 + 8 + 9 + 8 = 47 characters, well within 96.
    char text[96];
    std::snprintf(text, sizeof text, "REG %u mask=0x%08X value=0x%08X", event.registerNumber,
                  event.registerMask, event.registerValue);
    const std::string noForm = "; no " + std::string(f_.name()) + " form)";
    // Writes before the first TAP action of a program that starts from an
    // unknown state are the set-up qbxconv writes from its configuration.
    if (!anyTapAction_) {
      f_.note(event.recordNumber, std::string(text) +
                                      " (controller set-up that qbxconv writes from its "
                                      "configuration" + noForm);
    } else {
      f_.inexactNote(event.recordNumber, std::string(text) + " (controller register" + noForm);
    }
  }

  // TLR can be reached from any state, so a move to it is written as a reset. Any other move gets
  // a comment only, and it is followed by a move to its end state only when that state is stable,
  // so later actions start from where the program has the TAP.
  void stateFromUnknown(const TraceEvent& event, const std::string& tms, int end) {
    if (end == state::TLR) {
      f_.inexactNote(event.recordNumber,
                     "state move tms=" + tms + " from an unknown state to TLR: written as a reset");
      f_.stateTo(state::TLR);
      return;
    }
    f_.inexactNote(event.recordNumber, "state move tms=" + tms + " from an unknown state: no " +
                                           std::string(f_.name()) + " form" +
                                           (end == state::UNK ? "" : ", ends in " + shortName(end)));
    if (isStableState(end)) f_.stateTo(end);
  }

  void stateMove(const TraceEvent& event) {
    const std::string tms = event.pre.text();
    const int end = event.endState;
    // Only the first TAP action of a program that starts unknown, with exactly five ones, is
    // treated this way; it becomes an uncounted note and no action, because players reset first
    // anyway.
    if (!anyTapAction_ && initialUnknown_ && tms == "11111") {
      f_.note(event.recordNumber,
              "five TMS-high clocks reset the TAP from an unknown state: " + std::string(f_.name()) +
                  " players reset the TAP before they start, and qbxconv adds this reset to every "
                  "program it converts without -I");
      return;
    }
    // The unknown check comes first, because shortestPath and stateAfter need a real state.
    if (tap_ == state::UNK) return stateFromUnknown(event, tms, end);
    if (tms.empty()) return f_.noClockMove(event.recordNumber);
    if (!isStableState(end)) {
      f_.inexactNote(event.recordNumber, "the state move ends in " + shortName(end) +
                                             ", not a stable state: only qbxconv reads this " +
                                             std::string(f_.stateWord()));
    }
    // From RTI to PDR, "1010" matches the players' path and becomes stateTo(PDR); "10100" also
    // ends in PDR but differs, so statePath writes every clock.
    if (tms == shortestPath(tap_, end)) {
      f_.stateTo(end);
    } else {
      f_.statePath(tap_, tms, event.recordNumber);
    }
  }

  void run(const TraceEvent& event) {
    const std::string pre = event.pre.text();
    const std::string post = event.post.text();
    // The state the entry path leads to from tap_; it stays UNK when the start is not known.
    const int runState = tap_ == state::UNK ? state::UNK : stateAfter(tap_, pre);
    const int end = event.endState;
    if (runState == state::UNK || end == state::UNK) {
      f_.inexactNote(event.recordNumber, "run of " + std::to_string(event.length) +
                                             " clocks from an unknown state, entry=" + pre +
                                             " post=" + post + ": no " + std::string(f_.name()) +
                                             " form");
      return;
    }
    // A mismatch in either path is only noted; the run below still writes runState, length and
    // end, with the players' paths.
    if (pre != shortestPath(tap_, runState) || post != shortestPath(runState, end)) {
      f_.inexactNote(event.recordNumber, "run entry=" + pre + " post=" + post + " from " +
                                             shortName(tap_) + " is not " + playersPath() +
                                             "; nearest form below");
    }
    if (!isStableState(runState) || !isStableState(end)) {
      f_.inexactNote(event.recordNumber,
                     "the run state or end state is not a stable state: only qbxconv reads this " +
                         std::string(f_.runWord()));
    }
    f_.run(runState, event.length, end);
  }

  // Splits `path` from `from` into the path players take to a state the scan
  // can end in and an explicit remainder that ends in a stable state; the
  // length of the first part, or 0 when there is no such split.
  std::size_t stableSplit(int from, const std::string& path, bool ir) const {
    // k runs from 1 to size-1, so both parts are non-empty. The shortest prefix wins when it ends
    // in a stable state the scan can name, equals the players' path there, and leaves a remainder
    // that also ends stable.
    for (std::size_t k = 1; k < path.size(); ++k) {
      const int at = stateAfter(from, std::string_view(path).substr(0, k));
      if (isStableState(at) && f_.scanCanEnd(at, ir) &&
          path.compare(0, k, shortestPath(from, at)) == 0 &&
          isStableState(stateAfter(at, std::string_view(path).substr(k)))) {
        return k;
      }
    }
    return 0;
  }

  // Before the scan: the path to the capture state. Where it passes a stable
  // state from which the players' own path goes on, an explicit path leads there.
  void preShift(const TraceEvent& event, int capture) {
    const int from = tap_;
    const std::string pre = event.pre.text();
    if (from == state::UNK) {
      f_.inexactNote(event.recordNumber, "pre-shift path " + pre + " from an unknown state: written as " +
                                             std::string(f_.name()) + " takes it");
      return;
    }
    // A matching path needs no output, because the scan command itself clocks it.
    if (pre == shortestPath(from, capture)) return;
    // Finds the first stable state on the path after which the rest is the players' path to
    // capture. From RTI, "10101110" reaches PDR after k=4, and "1110" is the path from PDR to CDR.
    // Only those first k clocks are written explicitly, and the scan supplies the rest.
    for (std::size_t k = 1; k < pre.size(); ++k) {
      const int at = stateAfter(from, std::string_view(pre).substr(0, k));
      if (isStableState(at) && pre.compare(k, std::string::npos, shortestPath(at, capture)) == 0) {
        f_.inexactNote(event.recordNumber,
                       "the scan's pre-shift path " + pre + " is not " + playersPath() +
                           ": an explicit " + std::string(f_.stateWord()) +
                           " path leads to it, so the clocks are the same but qbxconv makes two "
                           "actions of them");
        f_.statePath(from, std::string_view(pre).substr(0, k), event.recordNumber);
        return;
      }
    }
    // Nothing is written for this path, so the scan's own path replaces the program's clocks; it
    // is counted as inexact.
    f_.inexactNote(event.recordNumber, "the scan's pre-shift path " + pre + " from " + shortName(from) +
                                           " has no " + std::string(f_.name()) + " form; written as " +
                                           std::string(f_.name()) + " takes it");
  }

  // How the format gives the path from Exit1 to the scan's end state.
  ScanForm postShift(const TraceEvent& event, bool ir) {
    const int exit = ir ? state::E1I : state::E1D;
    const int pause = ir ? state::PIR : state::PDR;
    const int end = event.endState;
    const std::string post = event.post.text();
    // By default the scan names the program's end state, with no pause and no path after it; the
    // branches below change only what they need.
    ScanForm how{ir, end, false, {}};
    if (end == state::UNK) {
      f_.inexactNote(event.recordNumber, "the scan ends in an unknown state");
      // RTI stands in for the unknown end, so the format has a nameable state to write.
      how.end = state::RTI;
      return how;
    }
    const std::string scanWords = std::string(f_.pausingScans() ? (ir ? "SIRP" : "SDRP") : "");
    // The cases are tried in this order: plain form, pause detour, stable split, an end state the
    // format cannot name, and finally the players' own path.
    if (post == shortestPath(exit, end) && f_.scanCanEnd(end, ir)) {
      // The plain form.
    } else if (f_.pausingScans() && end != pause &&
               post == shortestPath(exit, pause) + shortestPath(pause, end)) {
      how.pauses = true;
      f_.inexactNote(event.recordNumber, "the scan pauses on its way to its end state: " + scanWords +
                                             ", which only qbxconv reads");
    } else if (const std::size_t k = stableSplit(exit, post, ir); k > 0) {
      // The scan names the state at the split, and scan() writes the remainder as a state path.
      how.end = stateAfter(exit, std::string_view(post).substr(0, k));
      how.after = post.substr(k);
      f_.inexactNote(event.recordNumber,
                     "the scan's post-shift path " + post + " is not " + playersPath() +
                         ": it ends in " + shortName(how.end) + " and an explicit " +
                         std::string(f_.stateWord()) +
                         " path follows, so the clocks are the same but qbxconv makes two actions of "
                         "them");
    } else if (!f_.scanCanEnd(end, ir)) {
      // The end state the format cannot name: the scan ends in Run-Test/Idle
      // and a path leads on, so the TAP ends where the program has it.
      how.end = state::RTI;
      // The shortest path from RTI reaches the program's end state, so tap_ agrees with the output
      // after scan() writes it.
      how.after = shortestPath(state::RTI, end);
      f_.inexactNote(event.recordNumber, "the scan's end state " + shortName(end) + " has no " +
                                             std::string(f_.name()) + " form: it ends in RTI and an explicit " +
                                             std::string(f_.stateWord()) +
                                             " path follows, which clocks the TAP through RTI");
    } else {
      f_.inexactNote(event.recordNumber, "the scan's post-shift path " + post + " has no " +
                                             std::string(f_.name()) + " form; written as " +
                                             std::string(f_.name()) + " takes it");
    }
    // Checked after the branches, because how.end may have changed.
    if (!isStableState(how.end)) {
      f_.inexactNote(event.recordNumber, "the scan ends in " + shortName(how.end) +
                                             ", not a stable state: only qbxconv reads this end state");
    }
    return how;
  }

  void scan(const TraceEvent& event) {
    const bool ir = event.scanRegister == ScanRegister::Ir;
    // A scan with no known register keeps ir false, so it takes the DR states and form.
    if (event.scanRegister == ScanRegister::None) {
      f_.inexactNote(event.recordNumber,
                     "a scan whose register cannot be told (the TAP state before it is not known); "
                     "written as a DR scan");
    }
    // This returns before any output, but tap_ still takes the event's end state in event().
    if (event.length == 0) {
      f_.inexactNote(event.recordNumber, "a scan of no bits: no " + std::string(f_.name()) + " form");
      return;
    }
    // The pre-shift path must come first, so any explicit path and its notes come before the scan
    // in the output.
    preShift(event, ir ? state::CIR : state::CDR);
    const ScanForm form = postShift(event, ir);
    f_.scan(event, form);
    if (!form.after.empty()) f_.statePath(form.end, form.after, event.recordNumber);
  }

  ActionFormat& f_;
  // This is UNK while the state is unknown, and every handler checks it before working out any
  // path.
  int tap_;  // the TAP state before the next action
  bool initialUnknown_;
  // This becomes true on the first state move, run or scan and stays true.
  bool anyTapAction_ = false;
};

// The words of a user-exec record.
std::vector<std::string> userWords(const UserExecRecord& body, const ByteSource& source) {
  // Reads byteCount bytes and splits them at NULs. The loop stops at the first NUL found where a
  // word should start, so "a\0b\0\0c" gives "a" and "b".
  std::string bytes(body.byteCount, '\0');
  if (!bytes.empty()) source.read(body.bytesOffset, bytes.data(), bytes.size());
  std::vector<std::string> words;
  for (std::size_t at = 0; at < bytes.size() && bytes[at] != '\0';) {
    const std::size_t end = bytes.find('\0', at);
    words.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

void openingComments(ActionFormat& format, const QbxHeader& header, const ByteSource& source,
                     const std::string& name, std::string_view command) {
  format.comment(std::string(format.name()) + " written by qbxdump " + std::string(command) +
                 " from " + printable(name) + " (QBX " + std::to_string(header.formatVersion) + '.' +
                 std::to_string(header.formatRevision) + ", " + std::to_string(source.size()) +
                 " bytes)");
  std::string states = "initial state " + shortName(header.initialState) + ", final state " +
                       shortName(header.finalState);
  if (optionCanName(header.initialState) && optionCanName(header.finalState)) {
    states += ": convert with -I" + shortName(header.initialState) + " -F" +
              shortName(header.finalState) + " to get the same program";
  }
  format.comment(states);
  // A known starting state counts as one inexact action, because the format's output cannot
  // require it.
  if (header.initialState != state::UNK) {
    format.comment("the program expects the TAP in " + shortName(header.initialState) +
                   " when it starts; " + std::string(format.name()) + " cannot say so");
    format.countInexact();
  }
}

}  // namespace

std::string printable(std::string_view text) {
  std::string shown;
  // Bytes below 0x20 and DEL become '?'; bytes of 0x80 and above pass through unchanged.
  for (unsigned char c : text) shown += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
  return shown;
}

void ProgramWriter::write() {
  QbxReader reader(source_);
  const QbxHeader& header = reader.readHeader();
  // made owns the format until write returns, and format refers into it.
  const std::unique_ptr<ActionFormat> made = format(out_, source_, header.byteOrder);
  ActionFormat& format = *made;
  // Opening comments must come before begin(), which marks the start of the actions.
  openingComments(format, header, source_, name_, command_);
  format.begin();
  ActionWriter actions(format, header.initialState);
  ControllerModel model(header);
  while (const std::optional<QbxRecord> record = reader.next()) {
    if (const auto* exec = std::get_if<UserExecRecord>(&record->body)) {
      format.userCommand(record->number, userWords(*exec, source_));
      continue;
    }
    // A record that yields no event writes nothing.
    if (const std::optional<TraceEvent> event = model.apply(*record)) actions.event(*event);
  }
  // end() gets the state after the last event, which is UNK if it never became known.
  format.end(actions.tap());
  inexact_ = format.inexact();
}

}  // namespace qbxdump
