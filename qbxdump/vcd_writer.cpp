#include "qbxdump/vcd_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "converter/tap/tap_state.h"
#include "converter/tap/tap_state_table.h"
#include "qbx/clock_span.h"
#include "qbx/program_clocks.h"
#include "qbx/qbx_layout.h"
#include "qbx/tap_walker.h"
#include "qbxdump/run_time.h"
#include "qbxdump/vcd_time.h"

namespace qbxdump {
namespace {

namespace state = converter::tap;

// Flushed to the stream in pieces of about this size.
constexpr std::size_t kOutputChunk = 64 * 1024;
// A span's clocks are taken a read of the signals at a time.
constexpr std::size_t kSpanWords = BitSource::kMaxReadBits / 64;
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Signals in the order of the scope; each with its one-character VCD code.
// tap_state is four one-bit signals, its bit 3 first: libsigrok's VCD input
// (0.5) gives up on a file with a vector in it, and GTKWave joins the bits
// again in the save file --gtkw writes.
enum Signal { kTck, kTms, kTdi, kTdo, kMask, kTrst, kState3, kState2, kState1, kState0, kScanning,
              kSignalCount };
constexpr std::array<char, kSignalCount> kSignalCodes = {'c', 'm', 'i', 'o', 'k', 'r',
                                                         'A', 'B', 'C', 'D', 's'};

std::string signalName(int signal) {
  if (signal < kState3) return VcdWriter::kPins[static_cast<std::size_t>(signal)];
  if (signal == kScanning) return VcdWriter::kScan;
  return std::string(VcdWriter::kTapState) + " [" + std::to_string(kState0 - signal) + "]";
}

// Comment text cannot hold "$end"; nor should it hold control characters.
std::string commentSafe(std::string_view text) {
  std::string safe;
  for (unsigned char c : text) safe += (c < 0x20 || c == 0x7F || c == '$') ? '?' : char(c);
  return safe;
}

bool shifts(int tap) { return tap == state::SDR || tap == state::SIR; }

}  // namespace

// The signals, the clock, the TAP and the text; one per write().
class VcdWriter::Dump {
 public:
  Dump(std::ostream& out, std::uint64_t maxClocks, const VcdTime& time, int tap)
      : out_(out), maxClocks_(maxClocks), timing_(time), walker_(tap), tap_(walker_.state()) {
    values_.fill('0');
    shownTap_ = tap_;
    for (int bit = 0; bit < VcdWriter::kTapStateBits; ++bit) {
      values_[static_cast<std::size_t>(kState0 - bit)] = tapBit(tap_, bit);
    }
  }

  std::uint64_t clocks() const { return clocks_; }
  bool stopped() const { return stopped_; }

  void text(std::string_view line) { put(line); }

  void dumpvars() {
    put("#0\n$dumpvars\n");
    for (int s = 0; s < kSignalCount; ++s) {
      buffer_ += values_[static_cast<std::size_t>(s)];
      buffer_ += kSignalCodes[static_cast<std::size_t>(s)];
      buffer_ += '\n';
    }
    put("$end\n");
    timeWritten_ = true;
  }

  void setDivider(std::uint32_t divider) {
    halfReal_ = timing_.halfPeriod(divider);
    half_ = static_cast<std::uint64_t>(halfReal_);
    wholeHalf_ = timing_.exact();
    segmentStart_ = time_;
    halves_ = 0;
  }

  /// One span of the program's clocks; false once the clock bound is reached.
  bool span(const ClockSpan& span) {
    if (span.kind == ClockSpan::Kind::Register) {
      registerWrite(span);
      return true;
    }
    if (span.origin != origin_) {
      origin_ = span.origin;
      originFrom_ = lastFall_;
      originClock_ = clocks_;
    }
    std::array<std::uint64_t, kSpanWords> tms;
    std::array<std::uint64_t, kSpanWords> tdi;
    std::array<std::uint64_t, kSpanWords> tdo;
    std::array<std::uint64_t, kSpanWords> mask;
    for (std::uint64_t done = 0; done < span.count;) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(BitSource::kMaxReadBits, span.count - done));
      span.tms.read(done, n, tms.data());
      span.tdi.read(done, n, tdi.data());
      span.tdo.read(done, n, tdo.data());
      span.mask.read(done, n, mask.data());
      for (std::size_t i = 0; i < n; ++i) {
        const bool compare = bitAt(mask, i);
        if (!clock(bitAt(tms, i), bitAt(tdi, i), compare && bitAt(tdo, i), compare)) return false;
      }
      done += n;
    }
    return true;
  }

  /// Ends the last clock and says why the dump ends.
  void finish(std::uint64_t maxClocks) {
    lowPhase();
    setScan(false);
    if (!viewEnded_) view_.to = time_;
    if (stopped_) {
      put("$comment stopped at --max-clocks " + std::to_string(maxClocks) +
          "; the program goes on $end\n");
    } else {
      put("$comment end of program after " + std::to_string(clocks_) + " clocks; the TAP is in " +
          std::string(state::tapStateShortName(tap_)) + " $end\n");
    }
    drain();
  }

  VcdView& view() { return view_; }

 private:
  void put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= kOutputChunk) drain();
  }
  void drain() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }
  void time(std::uint64_t t) {
    char text[24];
    text[0] = '#';
    char* end = std::to_chars(text + 1, text + sizeof text - 1, t).ptr;
    *end++ = '\n';
    put(std::string_view(text, static_cast<std::size_t>(end - text)));
  }
  void change(int signal, char value) {
    char& now = values_[static_cast<std::size_t>(signal)];
    if (now == value) return;
    now = value;
    buffer_ += value;
    buffer_ += kSignalCodes[static_cast<std::size_t>(signal)];
    buffer_ += '\n';
  }
  void change(int signal, bool value) { change(signal, value ? '1' : '0'); }
  // TCK low at the current time: where data may change.
  void lowPhase() {
    if (!timeWritten_) {
      time(time_);
      timeWritten_ = true;
    }
    change(kTck, false);
  }
  // The next edge: exact half periods add up; others are rounded from the
  // start of their stretch, so the error never grows.
  void advanceHalf() {
    ++halves_;
    time_ = wholeHalf_ ? time_ + half_
                               : segmentStart_ + static_cast<std::uint64_t>(std::llround(
                                                     static_cast<double>(halves_) * halfReal_));
  }

  bool clock(bool tms, bool tdi = false, bool tdo = false, bool mask = false) {
    if (maxClocks_ > 0 && clocks_ == maxClocks_) {
      stopped_ = true;
      return false;
    }
    lowPhase();
    if (clocks_ == viewEndClock_) endView();
    change(kTms, tms);
    change(kTdi, tdi);
    change(kTdo, tdo);
    change(kMask, mask);
    setScan(shifts(tap_));
    lastFall_ = time_;
    advanceHalf();
    time(time_);
    change(kTck, true);
    stepTap(tms);
    advanceHalf();
    timeWritten_ = false;
    ++clocks_;
    return true;
  }

  void stepTap(bool tms) {
    if (state::isTapState(tap_)) {
      const state::TapStateRow& row = state::kTapStateTable[static_cast<std::size_t>(tap_)];
      tap_ = tms ? row.next1 : row.next0;
    } else {
      walker_.clock(tms);
      tap_ = walker_.state();
    }
    showTap();
  }
  void showTap() {
    if (tap_ == shownTap_) return;
    shownTap_ = tap_;
    for (int bit = 0; bit < VcdWriter::kTapStateBits; ++bit) change(kState0 - bit, tapBit(tap_, bit));
  }
  static char tapBit(int tap, int bit) {
    return state::isTapState(tap) ? char('0' + ((tap >> bit) & 1)) : 'x';
  }

  // The scan signal, and the view it marks out.
  void setScan(bool on) {
    if ((values_[kScanning] == '1') == on) return;
    change(kScanning, on);
    if (on) {
      if (view_.scans == 0) startView();
      if (!viewEnded_) ++view_.scans;
    } else if (view_.scans == VcdWriter::kViewScans && !viewEnded_) {
      viewEndClock_ = std::min(viewEndClock_, clocks_ + 2);
    }
  }
  void startView() {
    view_.firstScan = time_;
    view_.from = originFrom_;
    viewEnded_ = false;
    viewEndClock_ = (originClock_ > 0 ? originClock_ - 1 : 0) + VcdWriter::kViewClocks;
    if (viewEndClock_ <= clocks_) viewEndClock_ = clocks_ + 1;
  }
  void endView() {
    view_.to = time_;
    viewEnded_ = true;
    viewEndClock_ = kNever;
  }

  static bool bitAt(const std::array<std::uint64_t, kSpanWords>& words, std::size_t i) {
    return ((words[i / 64] >> (i % 64)) & 1) != 0;
  }

  void registerWrite(const ClockSpan& write) {
    if (write.registerNumber == kSetupRegister && (write.registerMask & kSetupTrstBit) != 0) {
      lowPhase();
      const bool asserted = (write.registerValue & kSetupTrstBit) != 0;
      change(kTrst, asserted);
      if (asserted) {
        // TRST puts the TAP into Test-Logic-Reset without a clock.
        walker_.resetTo(state::TLR);
        tap_ = state::TLR;
        showTap();
      }
    }
    if (write.registerNumber == kClockDividerRegister) {
      divider_ = (divider_ & ~write.registerMask) | (write.registerValue & write.registerMask);
      const std::uint32_t divider = clockDividerOf(divider_);
      if (timing_.halfPeriod(divider) != halfReal_ && clocks_ > 0) {
        lowPhase();
        put("$comment TCK " + frequencyText(timing_.model().tckHz(divider)) + " from record " +
            std::to_string(write.origin) + " on $end\n");
      }
      setDivider(divider);
    }
  }

  std::ostream& out_;
  std::uint64_t maxClocks_;
  const VcdTime& timing_;
  std::string buffer_;
  std::array<char, kSignalCount> values_{};
  std::uint64_t time_ = 0;  // when TCK next falls (or first clocks)
  bool timeWritten_ = false;
  std::uint64_t half_ = 1;       // time steps per half TCK period, when whole
  double halfReal_ = 1;          // the same, exactly
  bool wholeHalf_ = true;
  std::uint64_t segmentStart_ = 0;  // where the current half period began to apply
  std::uint64_t halves_ = 0;        // half periods since then
  std::uint32_t divider_ = 0;       // the CLKDIV image
  std::uint64_t clocks_ = 0;
  bool stopped_ = false;
  // The TAP: a known state steps through the table; an unknown one is walked
  // as a set of states until a path fixes it.
  TapWalker walker_;
  int tap_;
  int shownTap_ = -1;
  // The view: the record the current clocks come from, where it began, and
  // the clock that ends the view (one without scans shows the first clocks).
  std::uint64_t origin_ = kNever;
  std::uint64_t originFrom_ = 0;
  std::uint64_t originClock_ = 0;
  std::uint64_t lastFall_ = 0;
  std::uint64_t viewEndClock_ = VcdWriter::kViewClocks;
  bool viewEnded_ = false;
  VcdView view_;
};

VcdWriter::VcdWriter(std::ostream& out, const ByteSource& source, std::string name,
                     std::uint64_t maxClocks)
    : out_(out), source_(source), name_(std::move(name)), maxClocks_(maxClocks) {}

void VcdWriter::setTck(double hz, std::string said) {
  tckHz_ = hz;
  tckSaid_ = std::move(said);
}

namespace {

// The header comment on the clock: where TCK comes from.
std::string clockComment(const VcdClockPlan& plan, const TckModel& model, const std::string& said) {
  std::string text = "TCK " + frequencyText(model.tckHz(plan.firstDivider));
  if (model.given) text += " (" + said + ")";
  if (plan.firstDivider == 0) {
    text += ": the program sets no clock divider before its first clock";
  } else {
    text += ": the controller clock divided by " + std::to_string(plan.firstDivider) +
            " (CLKDIV, record " + std::to_string(plan.firstDividerRecord) + ")";
    text += model.given ? "; the controller clock " + frequencyText(model.controllerHz)
                        : "; the file does not hold the controller clock, taken as 1 MHz "
                          "(qbxconv's default ClockFrequency)";
  }
  if (!model.given) text += "; --tck or --config give the real time scale";
  return text;
}

constexpr const char* kSignalsComment =
    "tdo: the response the program expects, 0 where nothing is compared; mask: 1 where TDO is "
    "compared; trst: 1 while TRST is asserted; tap_state: the TAP state (0 TLR, 1 RTI, 2 SDS, 3 "
    "CDR, 4 SDR, 5 E1D, 6 PDR, 7 E2D, 8 UDR, 9 SIS, 10 CIR, 11 SIR, 12 E1I, 13 PIR, 14 E2I, 15 "
    "UIR; x while unknown), changing as TCK rises; scan: 1 over the clocks taken in Shift-DR or "
    "Shift-IR, which shift data. Data changes while TCK is low and is sampled on its rising edge. "
    "Headers and trailers are shifted with their scan, header first";

}  // namespace

void VcdWriter::write() {
  const VcdClockPlan plan = VcdClockPlan::of(source_);
  const VcdTime time(plan, TckModel::of(plan, tckHz_));
  ProgramClocks program(source_);
  const QbxHeader& header = program.header();
  Dump dump(out_, maxClocks_, time, program.tapState());

  dump.text("$comment qbxdump --vcd of " + commentSafe(name_) + " (QBX " +
            std::to_string(header.formatVersion) + '.' + std::to_string(header.formatRevision) +
            ", " + std::to_string(source_.size()) +
            " bytes): the TAP activity of the program, replayed by a model of the QK502 $end\n");
  dump.text("$comment " + commentSafe(clockComment(plan, time.model(), tckSaid_)) + " $end\n");
  dump.text(std::string("$comment ") + kSignalsComment + " $end\n");
  dump.text("$version qbxdump --vcd $end\n");
  dump.text(std::string("$timescale ") + time.unit().text + " $end\n");
  dump.text(std::string("$scope module ") + kScope + " $end\n");
  for (int s = 0; s < kSignalCount; ++s) {
    dump.text(std::string("$var wire 1 ") + kSignalCodes[static_cast<std::size_t>(s)] + ' ' +
              signalName(s) + " $end\n");
  }
  dump.text("$upscope $end\n$enddefinitions $end\n");
  dump.dumpvars();
  dump.setDivider(0);

  ClockSpan span;
  while (program.next(span)) {
    if (!dump.span(span)) break;
  }
  dump.finish(maxClocks_);
  clocks_ = dump.clocks();
  stopped_ = dump.stopped();
  view_ = dump.view();
  view_.timescale = time.unit().text;
  view_.unitFemtoseconds = time.unit().femtoseconds;
}

}  // namespace qbxdump
