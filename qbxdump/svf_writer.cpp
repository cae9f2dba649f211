#include "qbxdump/svf_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <streambuf>
#include <string_view>
#include <utility>

#include "converter/tap/tap_state.h"
#include "qbxdump/hex_formatter.h"
#include "qbxdump/tap_actions.h"
#include "qbxdump/tap_paths.h"

namespace qbxdump {
namespace {

namespace state = converter::tap;
using state::tapStateShortName;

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

// SVF text: one command a line, comments after "!".
class SvfFormat : public ActionFormat {
 public:
  SvfFormat(std::ostream& target, const ByteSource& source, ByteOrder order)
      : ActionFormat("SVF", "STATE", "RUNTEST"), out(target), hex(source, order) {}

  bool scanCanEnd(int, bool) const override { return true; }
  bool pausingScans() const override { return true; }

  void begin() override { out << "ENDIR IDLE;\nENDDR IDLE;\n"; }
  void comment(std::string_view text) override { out << "! " << text << '\n'; }
  void stateTo(int end) override { out << "STATE " << svfStateName(end) << ";\n"; }

  // The whole TMS path `path` from `from` as an explicit STATE list, one state
  // per clock: qbxconv and SVF players both clock exactly these steps. A
  // player that moves through a list with its own path moves (OpenOCD) takes
  // RESET only after a stable state: it ends the moves there and resets. So
  // TMS-high clocks from a stable state into Test-Logic-Reset are written as
  // RESET after that state, which qbxconv clocks as the same path.
  void statePath(int from, std::string_view path, std::uint64_t record) override {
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

  void noClockMove(std::uint64_t record) override {
    inexactNote(record, "a state move of no clocks: STATE with no state, which only qbxconv reads");
    out << "STATE;\n";
  }

  void run(int runState, std::uint32_t clocks, int end) override {
    out << "RUNTEST " << svfStateName(runState) << ' ' << clocks << " TCK ENDSTATE "
        << svfStateName(end) << ";\n";
  }

  void scan(const TraceEvent& event, const ScanForm& form) override {
    int& tracked = form.ir ? irEnd : drEnd;
    if (tracked != form.end) {
      out << (form.ir ? "ENDIR " : "ENDDR ") << svfStateName(form.end) << ";\n";
      tracked = form.end;
    }
    pattern(form.ir ? 0 : 2, event.header);
    pattern(form.ir ? 1 : 3, event.trailer);
    out << (form.ir ? "SIR" : "SDR") << (form.pauses ? "P " : " ") << event.length;
    data("TDI", event.tdi, false);
    if (event.compare) {
      data("TDO", event.tdo, false);
      data("MASK", event.mask, true);  // stored as 1 = do not compare
    }
    out << ";\n";
  }

  void trst(bool on) override { out << (on ? "TRST ON;\n" : "TRST OFF;\n"); }

  void userCommand(std::uint64_t record, const std::vector<std::string>& words) override {
    std::string line = "XUSER";
    bool exact = !words.empty();
    for (const std::string& word : words) {
      exact = exact && xuserGivesBack(word);
      line += ' ';
      line += word;
    }
    if (!exact) {
      inexactNote(record, "user command " + printable(line) +
                              ": no XUSER line gives these words back; not written");
      return;
    }
    note(record, "a user command: only qbxconv reads XUSER");
    out << line << '\n';
  }

  void end(int tap) override { comment("end of program: the TAP is in " + std::string(tapStateShortName(tap))); }

 private:
  void data(const char* name, const DataField& field, bool invert) {
    const std::uint64_t digits = (std::uint64_t{field.bits} + 3) / 4;
    if (digits <= SvfWriter::kDigitsPerLine) {
      out << ' ' << name << " (";
      hex.write(out, field, invert);
      out << ')';
      return;
    }
    out << "\n  " << name << " (";
    WrappingBuffer wrap(out, SvfWriter::kDigitsPerLine, std::string(4 + std::string_view(name).size(), ' '));
    std::ostream wrapped(&wrap);
    hex.write(wrapped, field, invert);
    wrapped.flush();
    out << ')';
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

  std::ostream& out;
  HexFormatter hex;
  int irEnd = state::RTI;
  int drEnd = state::RTI;
  std::array<Pattern, 4> patterns;  // HIR, TIR, HDR, TDR
};

}  // namespace

std::unique_ptr<ActionFormat> SvfWriter::format(std::ostream& out, const ByteSource& source,
                                            ByteOrder order) const {
  return std::make_unique<SvfFormat>(out, source, order);
}

}  // namespace qbxdump
