/*
 * Holds a compiled program against the clocks its input asks for: an SVF file or text, XSVF bytes,
 * or clocks recorded on a ClockTape. Each entry point supplies a feed that sends the expected
 * spans into a qbx::ClockComparer built over qbx::ProgramClocks. compare() runs that feed,
 * finishes the comparer at the origin the feed returns, and turns a thrown ClockMismatchFound into
 * a kDifferent result. The Origins classes link spans to places in the input: SVF lines, or XSVF
 * instructions with a small ring of their byte positions. The rest derives clock settings from a
 * QK502 configuration and words the result.
 */
#include "converter/verify/program_check.h"

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "converter/config/tap_configuration.h"
#include "converter/svf/svf_reader.h"
#include "converter/xsvf/xsvf_detect.h"
#include "converter/xsvf/xsvf_reader.h"
#include "qbx/program_clocks.h"

namespace converter::verify {

namespace {

constexpr const char* kClockFrequencyInvalid =
    "ClockFrequency must be a positive number in configuration";
// A divider below 1 leaves the controller at its reset value.
constexpr std::int32_t kDefaultClockDivider = 2;

// TRST is worded ON or OFF and every other signal 1 or 0. The same wording serves the program's
// value and the expected one.
std::string valueText(const qbx::ClockMismatch& mismatch, bool value) {
  if (mismatch.signal == qbx::ClockMismatch::Signal::Trst) return value ? "ON" : "OFF";
  return value ? "1" : "0";
}

}  // namespace

namespace {

using converter::console::InputPosition;

// The origin of each span of an SVF input: the reader's line.
class SvfOrigins {
 public:
  using Reader = converter::svf::SvfReader;
  // check() copies this into ProgramCheck::xsvf, which decides whether the texts name SVF lines or
  // XSVF bytes and instructions.
  static constexpr bool kXsvf = false;
  explicit SvfOrigins(const Reader& reader) : reader_(reader) {}
  // The device reads the reader's line itself, so each span's origin is the line being read when
  // the span is sent.
  void attach(SvfClockDevice& device) const { device.setLineSource(reader_); }
  std::uint64_t current() const { return reader_.line(); }
  // Any line can be named, so this always gives a position.
  std::optional<InputPosition> positionOf(std::uint64_t line) const { return InputPosition::atLine(line); }

 private:
  const Reader& reader_;
};

// The origin of each span of an XSVF input: its instruction's number. The
// byte each of the last few instructions starts at is kept, so that a
// mismatch, found in the span being sent or one just before it, can name it.
class XsvfOrigins {
 public:
  using Reader = converter::xsvf::XsvfReader;
  static constexpr bool kXsvf = true;
  explicit XsvfOrigins(const Reader& reader) : reader_(reader) {}
  // The lambda captures `this` and calls current() for every span, so this object must outlive the
  // device's use of it. check() keeps both in optionals until it returns.
  void attach(SvfClockDevice& device) {
    device.setOriginSource([this] { return current(); });
  }
  // Each call records where the reader is. A new instruction number moves the ring index on and
  // overwrites the oldest of the slots, while repeated calls within one instruction keep a single
  // slot. Example: after instructions 1 to 64, instruction 65 replaces 1.
  std::uint64_t current() {
    const InputPosition& at = reader_.position();
    if (kept_[last_].instruction != at.instruction) {
      last_ = (last_ + 1) % kept_.size();
      kept_[last_] = at;
    }
    return at.instruction;
  }
  // A linear search of the ring. An origin of 0 always gives nothing, and so does an instruction
  // already overwritten by 64 later ones.
  std::optional<InputPosition> positionOf(std::uint64_t instruction) const {
    for (const InputPosition& at : kept_) {
      if (at.instruction == instruction && instruction > 0) return at;
    }
    return std::nullopt;
  }

 private:
  const Reader& reader_;
  std::array<InputPosition, 64> kept_{};
  std::size_t last_ = 0;
};

// Holds the program against the expected clocks that `feed(comparer)`
// gives; `feed` returns where they end, or nothing when the input could not
// be read. `positionOf` names the input position of an expected origin.
template <typename Feed, typename PositionOf>
ProgramCheck compare(const qbx::ByteSource& program, Feed feed, PositionOf positionOf) {
  // The header's default outcome is kSvfFailed. An input that cannot be read therefore returns
  // this check untouched, with clocks left at 0.
  ProgramCheck check;
  qbx::ProgramClocks clocks(program);
  qbx::ClockComparer comparer(clocks);
  try {
    const std::optional<std::uint64_t> end = feed(comparer);
    if (!end) return check;
    // Called only after the whole input has been fed. The origin handed in is where the expected
    // clocks stop, so a difference found at the end is named by it.
    comparer.finish(*end);
    check.outcome = ProgramCheck::Outcome::kSame;
  } catch (const qbx::ClockMismatchFound& found) {
    check.outcome = ProgramCheck::Outcome::kDifferent;
    check.mismatch = found.mismatch();
    // Looked up after the throw, while the ring still holds the positions reached so far.
    check.position = positionOf(found.mismatch().expectedOrigin);
  }
  // Reached for kSame and for kDifferent. In the second case this counts the clocks that matched
  // before the mismatch.
  check.clocks = comparer.clocks();
  return check;
}

// Reads the input with `open(reader)` and holds the program against it.
template <typename Origins, typename Open>
ProgramCheck check(Open open, const qbx::ByteSource& program, const SvfClockSettings& settings,
                   converter::console::ConsoleSink& console, bool quietErrors) {
  // These are built inside the feed because the device must send into the comparer that compare()
  // creates. The optionals keep them alive for the position lambda and for uncomparedScans. The
  // emplace order matters: the reader drives the device, origins reads the reader, and attach()
  // runs before open() so the first span has an origin.
  std::optional<SvfClockDevice> device;
  std::optional<typename Origins::Reader> reader;
  std::optional<Origins> origins;
  ProgramCheck check = compare(
      program,
      [&](qbx::ClockComparer& comparer) -> std::optional<std::uint64_t> {
        device.emplace(comparer, settings);
        // Warnings about the input were given when it was converted; errors matter here.
        reader.emplace(*device, console, true, quietErrors);
        origins.emplace(*reader);
        origins->attach(*device);
        open(*reader);
        if (!reader->result()) return std::nullopt;
        // After a full read, this is the reader's final line or instruction, which finish() uses
        // as the end origin.
        return origins->current();
      },
      [&](std::uint64_t origin) { return origins->positionOf(origin); });
  check.xsvf = Origins::kXsvf;
  // A failed read leaves uncomparedScans at 0.
  if (check.outcome != ProgramCheck::Outcome::kSvfFailed) {
    check.uncomparedScans = device->uncomparedScans();
  }
  return check;
}

}  // namespace

// The same comparison, fed from a recorded tape. Its origins are SVF lines, so the position is
// always a line and xsvf stays false.
ProgramCheck checkProgramTape(const ClockTape& tape, const qbx::ByteSource& program) {
  ProgramCheck check = compare(
      program,
      [&tape](qbx::ClockComparer& comparer) -> std::optional<std::uint64_t> {
        tape.play(comparer);
        return tape.endOrigin();
      },
      [](std::uint64_t line) { return std::optional(InputPosition::atLine(line)); });
  if (check.outcome != ProgramCheck::Outcome::kSvfFailed) {
    check.uncomparedScans = tape.uncomparedScans();
  }
  return check;
}

ProgramCheck checkProgram(const std::string& svfFile, const qbx::ByteSource& program,
                          const SvfClockSettings& settings,
                          converter::console::ConsoleSink& console, bool quietErrors) {
  const auto open = [&svfFile](auto& reader) { reader.open(svfFile); };
  // The lambda is generic, so the same `open` serves either reader type.
  if (converter::xsvf::isXsvfInput(svfFile)) {
    return check<XsvfOrigins>(open, program, settings, console, quietErrors);
  }
  return check<SvfOrigins>(open, program, settings, console, quietErrors);
}

ProgramCheck checkProgramXsvf(std::string_view xsvfBytes, const qbx::ByteSource& program,
                              const SvfClockSettings& settings,
                              converter::console::ConsoleSink& console, bool quietErrors) {
  return check<XsvfOrigins>([xsvfBytes](auto& reader) { reader.openBytes(xsvfBytes); }, program,
                            settings, console, quietErrors);
}

ProgramCheck checkProgramText(std::string_view svfText, const qbx::ByteSource& program,
                              const SvfClockSettings& settings,
                              converter::console::ConsoleSink& console, bool quietErrors) {
  return check<SvfOrigins>([svfText](auto& reader) { reader.openText(svfText); }, program,
                           settings, console, quietErrors);
}

// The console sink lives only for this call; quietErrors takes its default of false.
ProgramCheck checkProgram(const std::string& svfFile, const qbx::ByteSource& program,
                          const SvfClockSettings& settings, std::ostream& out, std::ostream& err) {
  converter::console::StreamConsoleSink console(out, err);
  return checkProgram(svfFile, program, settings, console);
}

// Without a file, an empty stream named "defaults" is read, so every setting takes the
// configuration's default.
SvfClockSettings clockSettingsOf(const std::optional<std::string>& configFile,
                                 converter::tap::TapState initialState,
                                 converter::tap::TapState finalState) {
  using converter::config::QK502Configuration;
  std::unique_ptr<QK502Configuration> configuration;
  if (configFile) {
    configuration = std::make_unique<QK502Configuration>(*configFile);
  } else {
    std::istringstream none;
    configuration = std::make_unique<QK502Configuration>(none, "defaults");
  }
  return clockSettings(converter::config::QK502Settings::read(*configuration), initialState,
                       finalState);
}

SvfClockSettings clockSettings(const converter::config::QK502Settings& settings,
                               converter::tap::TapState initialState,
                               converter::tap::TapState finalState) {
  const double frequency = settings.clockFrequency.value;
  if (!settings.clockFrequency.ok() || !std::isfinite(frequency) || frequency <= 0.0) {
    throw std::runtime_error(kClockFrequencyInvalid);
  }
  // A missing divider, or one below 1, counts as 2. Example: ClockFrequency 1000000 with
  // ClockDivider 0 gives a TCK of 500000.
  const std::int32_t divider = settings.clockDivider.ok() && settings.clockDivider.value > 0
                                   ? settings.clockDivider.value
                                   : kDefaultClockDivider;
  SvfClockSettings clock;
  clock.tckFrequency = frequency / divider;
  // A missing EmulateUnmaskedCompare counts as true.
  clock.emulateUnmaskedCompare = settings.emulateUnmaskedCompare.valueOr(true);
  clock.initialState = initialState;
  clock.finalState = finalState;
  return clock;
}

namespace {

// The mismatch text with `where` naming the input's place and `input` the
// format ("SVF").
std::string mismatchText(const qbx::ClockMismatch& mismatch, const std::string& where,
                         const std::string& input) {
  using Signal = qbx::ClockMismatch::Signal;
  // Builds the common head "Verification failed at clock C (where, program record R" or "end of
  // program"; one of three tails follows.
  std::string text = "Verification failed at clock " + std::to_string(mismatch.clock) + " (" + where + ", ";
  text += mismatch.programRecord ? "program record " + std::to_string(*mismatch.programRecord)
                                 : std::string("end of program");
  text += "): ";
  const std::string asks = "the " + input + " asks for ";
  switch (mismatch.signal) {
    // Mismatches about where the program ends carry no signal values and take their own wording.
    case Signal::ProgramEnds:
      return text + "the program ends, " + asks + "more clocks";
    case Signal::ProgramGoesOn:
      return text + "the program goes on, " + asks + "no more clocks";
    default:
      break;
  }
  return text + qbx::ClockMismatch::signalName(mismatch.signal) + " is " +
         valueText(mismatch, mismatch.programValue) + ", " + asks + valueText(mismatch, mismatch.expectedValue);
}

}  // namespace

std::string mismatchText(const qbx::ClockMismatch& mismatch) {
  // For SVF the expected origin is itself the line number.
  return mismatchText(mismatch, "SVF line " + std::to_string(mismatch.expectedOrigin), "SVF");
}

std::string mismatchText(const ProgramCheck& check) {
  // Dereferences the mismatch, so this must only be called on a kDifferent check. For XSVF it
  // names the byte and instruction while the ring still holds that instruction, and otherwise only
  // the instruction number.
  if (!check.xsvf) return mismatchText(*check.mismatch);
  const std::string where =
      check.position ? "XSVF byte " + std::to_string(check.position->byte) + ", instruction " +
                           std::to_string(check.position->instruction)
                     : "XSVF instruction " + std::to_string(check.mismatch->expectedOrigin);
  return mismatchText(*check.mismatch, where, "XSVF");
}

std::string verifiedText(std::uint64_t clocks) {
  return "Verified: " + std::to_string(clocks) + " clocks match the SVF";
}

std::string verifiedText(const ProgramCheck& check) {
  if (!check.xsvf) return verifiedText(check.clocks);
  return "Verified: " + std::to_string(check.clocks) + " clocks match the XSVF";
}

// Returns an empty string when there is nothing to note. Example: 1 gives "1 scan ... is", and 3
// gives "3 scans ... are".
std::string uncomparedText(std::uint64_t scans) {
  if (scans == 0) return {};
  return "NOTE: " + std::to_string(scans) + (scans == 1 ? " scan" : " scans") +
         " with TDO but no MASK " + (scans == 1 ? "is" : "are") +
         " not compared (EmulateUnmaskedCompare is false)";
}

}  // namespace converter::verify
