#include "qbxdump/vcd_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

#include "converter/tap/tap_state.h"
#include "qbx/clock_span.h"
#include "qbx/program_clocks.h"
#include "qbx/qbx_layout.h"
#include "qbx/qbx_reader.h"

namespace qbxdump {
namespace {

namespace state = converter::tap;

// The controller's own clock is not in the file; qbxconv's default
// ClockFrequency is the best guess, and the one RUNTEST times were turned into
// clocks with when the configuration keeps the default.
constexpr std::uint64_t kControllerClockHz = 1'000'000;
// TCK where the program sets no divider before it clocks.
constexpr std::uint64_t kUnsaidTckHz = 1'000'000;
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
// CLKDIV holds the divider in bits 1 to 7, one bit set: 2, 4, ... 128.
constexpr std::uint32_t kDividerField = 0xFE;

// Flushed to the stream in pieces of about this size.
constexpr std::size_t kOutputChunk = 64 * 1024;
// A span's clocks are taken a read of the signals at a time.
constexpr std::size_t kSpanWords = BitSource::kMaxReadBits / 64;

// Signals in the order of the scope; each with its one-character VCD code.
enum Signal { kTck, kTms, kTdi, kTdo, kMask, kTrst, kSignalCount };
constexpr std::array<const char*, kSignalCount> kSignalNames = {"tck", "tms",  "tdi",
                                                                "tdo", "mask", "trst"};
constexpr std::array<char, kSignalCount> kSignalCodes = {'c', 'm', 'i', 'o', 'k', 'r'};

// VCD's time units, largest first.
struct Timescale {
  std::uint64_t nanoseconds;
  const char* text;
};
constexpr std::array<Timescale, 10> kTimescales = {{{1'000'000'000, "1 s"},
                                                     {100'000'000, "100 ms"},
                                                     {10'000'000, "10 ms"},
                                                     {1'000'000, "1 ms"},
                                                     {100'000, "100 us"},
                                                     {10'000, "10 us"},
                                                     {1'000, "1 us"},
                                                     {100, "100 ns"},
                                                     {10, "10 ns"},
                                                     {1, "1 ns"}}};

// The divider a CLKDIV image names, or 0 when it names none.
std::uint32_t dividerOf(std::uint32_t image) {
  image &= kDividerField;
  return std::has_single_bit(image) ? image : 0;
}

// Half a TCK period in nanoseconds; whole for every divider the register holds.
std::uint64_t halfPeriodNs(std::uint32_t divider) {
  return divider == 0 ? kNanosecondsPerSecond / (2 * kUnsaidTckHz)
                      : kNanosecondsPerSecond * divider / (2 * kControllerClockHz);
}

// "500 kHz", "1 MHz", "7.8125 kHz".
std::string frequencyText(std::uint32_t divider) {
  const double hz = divider == 0 ? double(kUnsaidTckHz) : double(kControllerClockHz) / divider;
  char text[32];
  if (hz >= 1e6) {
    std::snprintf(text, sizeof text, "%g MHz", hz / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%g kHz", hz / 1e3);
  }
  return text;
}

// Comment text cannot hold "$end"; nor should it hold control characters.
std::string commentSafe(std::string_view text) {
  std::string safe;
  for (unsigned char c : text) safe += (c < 0x20 || c == 0x7F || c == '$') ? '?' : char(c);
  return safe;
}

// What the dump needs to know before its first line: the clock at the first
// clock, and a time unit that every half period of the program is a whole
// number of.
struct ClockPlan {
  std::uint32_t firstDivider = 0;  // 0: no divider set before the first clock
  std::uint64_t firstDividerRecord = 0;
  std::uint64_t halfPeriodGcd = 0;  // nanoseconds

  static ClockPlan of(const ByteSource& source) {
    ClockPlan plan;
    QbxReader reader(source);
    reader.readHeader();
    std::uint32_t image = 0;
    std::uint64_t record_of_image = 0;
    bool clocked = false;
    while (const std::optional<QbxRecord> record = reader.next()) {
      const auto* reg = std::get_if<RegisterRecord>(&record->body);
      if (reg == nullptr) continue;
      if (reg->number == kClockDividerRegister) {
        image = (image & ~reg->mask) | (reg->value & reg->mask);
        record_of_image = record->number;
      } else if (reg->number == kStartRegister) {
        const std::uint32_t divider = dividerOf(image);
        if (!clocked) {
          plan.firstDivider = divider;
          plan.firstDividerRecord = record_of_image;
          clocked = true;
        }
        plan.halfPeriodGcd = std::gcd(plan.halfPeriodGcd, halfPeriodNs(divider));
      }
    }
    if (plan.halfPeriodGcd == 0) plan.halfPeriodGcd = halfPeriodNs(plan.firstDivider);
    return plan;
  }

  const Timescale& timescale() const {
    for (const Timescale& unit : kTimescales) {
      if (halfPeriodGcd % unit.nanoseconds == 0) return unit;
    }
    return kTimescales.back();
  }
};

}  // namespace

// The signals, the clock and the text; one per write().
class VcdWriter::Dump {
 public:
  Dump(std::ostream& out, std::uint64_t maxClocks, std::uint64_t unit)
      : out_(out), maxClocks_(maxClocks), unit_(unit) {}

  std::uint64_t clocks() const { return clocks_; }
  bool stopped() const { return stopped_; }

  void text(std::string_view line) { put(line); }

  void dumpvars() {
    put("#0\n$dumpvars\n");
    for (int s = 0; s < kSignalCount; ++s) {
      buffer_ += '0';
      buffer_ += kSignalCodes[static_cast<std::size_t>(s)];
      buffer_ += '\n';
    }
    put("$end\n");
    timeWritten_ = true;
  }

  void setDivider(std::uint32_t divider) { half_ = halfPeriodNs(divider) / unit_; }

  /// One span of the program's clocks; false once the clock bound is reached.
  bool span(const ClockSpan& span) {
    if (span.kind == ClockSpan::Kind::Register) {
      registerWrite(span);
      return true;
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
  void finish(std::uint64_t maxClocks, int tapState) {
    lowPhase();
    if (stopped_) {
      put("$comment stopped at --max-clocks " + std::to_string(maxClocks) +
          "; the program goes on $end\n");
    } else {
      put("$comment end of program after " + std::to_string(clocks_) +
          " clocks; the TAP is in " + std::string(state::tapStateShortName(tapState)) +
          " $end\n");
    }
    drain();
  }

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
  void change(Signal signal, bool value) {
    if (values_[signal] == value) return;
    values_[signal] = value;
    buffer_ += value ? '1' : '0';
    buffer_ += kSignalCodes[signal];
    buffer_ += '\n';
  }
  // TCK low at the current time: where data may change.
  void lowPhase() {
    if (!timeWritten_) {
      time(time_);
      timeWritten_ = true;
    }
    change(kTck, false);
  }

  bool clock(bool tms, bool tdi = false, bool tdo = false, bool mask = false) {
    if (maxClocks_ > 0 && clocks_ == maxClocks_) {
      stopped_ = true;
      return false;
    }
    lowPhase();
    change(kTms, tms);
    change(kTdi, tdi);
    change(kTdo, tdo);
    change(kMask, mask);
    time_ += half_;
    time(time_);
    change(kTck, true);
    time_ += half_;
    timeWritten_ = false;
    ++clocks_;
    return true;
  }

  static bool bitAt(const std::array<std::uint64_t, kSpanWords>& words, std::size_t i) {
    return ((words[i / 64] >> (i % 64)) & 1) != 0;
  }

  void registerWrite(const ClockSpan& write) {
    if (write.registerNumber == kSetupRegister && (write.registerMask & kSetupTrstBit) != 0) {
      lowPhase();
      change(kTrst, (write.registerValue & kSetupTrstBit) != 0);
    }
    if (write.registerNumber == kClockDividerRegister) {
      divider_ = (divider_ & ~write.registerMask) | (write.registerValue & write.registerMask);
      const std::uint64_t half = halfPeriodNs(dividerOf(divider_)) / unit_;
      if (half != half_ && clocks_ > 0) {
        lowPhase();
        put("$comment TCK " + frequencyText(dividerOf(divider_)) + " from record " +
            std::to_string(write.origin) + " on $end\n");
      }
      half_ = half;
    }
  }

  std::ostream& out_;
  std::uint64_t maxClocks_;
  std::uint64_t unit_;  // nanoseconds per time step
  std::string buffer_;
  std::array<bool, kSignalCount> values_{};
  std::uint64_t time_ = 0;  // when TCK next falls (or first clocks)
  bool timeWritten_ = false;
  std::uint64_t half_ = 1;  // time steps per half TCK period
  std::uint32_t divider_ = 0;  // the CLKDIV image
  std::uint64_t clocks_ = 0;
  bool stopped_ = false;
};

VcdWriter::VcdWriter(std::ostream& out, const ByteSource& source, std::string name,
                     std::uint64_t maxClocks)
    : out_(out), source_(source), name_(std::move(name)), maxClocks_(maxClocks) {}

void VcdWriter::write() {
  const ClockPlan plan = ClockPlan::of(source_);
  const Timescale& unit = plan.timescale();
  ProgramClocks program(source_);
  const QbxHeader& header = program.header();
  Dump dump(out_, maxClocks_, unit.nanoseconds);

  std::string clock;
  if (plan.firstDivider == 0) {
    clock = "TCK " + frequencyText(0) + ": the program sets no clock divider before its first clock";
  } else {
    clock = "TCK " + frequencyText(plan.firstDivider) + ": the controller clock divided by " +
            std::to_string(plan.firstDivider) + " (CLKDIV, record " +
            std::to_string(plan.firstDividerRecord) +
            "); the file does not hold the controller clock, taken as 1 MHz (qbxconv's default "
            "ClockFrequency)";
  }
  dump.text("$comment qbxdump --vcd of " + commentSafe(name_) + " (QBX " +
            std::to_string(header.formatVersion) + '.' + std::to_string(header.formatRevision) +
            ", " + std::to_string(source_.size()) +
            " bytes): the TAP activity of the program, replayed by a model of the QK502 $end\n");
  dump.text("$comment " + clock + " $end\n");
  dump.text(
      "$comment tdo: the response the program expects, 0 where nothing is compared; mask: 1 "
      "where TDO is compared; trst: 1 while TRST is asserted. Data changes while TCK is low and "
      "is sampled on its rising edge. Headers and trailers are shifted with their scan, header "
      "first $end\n");
  dump.text("$version qbxdump --vcd $end\n");
  dump.text(std::string("$timescale ") + unit.text + " $end\n");
  dump.text("$scope module qk502 $end\n");
  for (int s = 0; s < kSignalCount; ++s) {
    dump.text(std::string("$var wire 1 ") + kSignalCodes[static_cast<std::size_t>(s)] + ' ' +
              kSignalNames[static_cast<std::size_t>(s)] + " $end\n");
  }
  dump.text("$upscope $end\n$enddefinitions $end\n");
  dump.dumpvars();
  dump.setDivider(0);

  ClockSpan span;
  while (program.next(span)) {
    if (!dump.span(span)) break;
  }
  dump.finish(maxClocks_, program.tapState());
  clocks_ = dump.clocks();
  stopped_ = dump.stopped();
}

}  // namespace qbxdump
