#include "converter/verify/program_check.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "converter/config/tap_configuration.h"
#include "converter/svf/svf_reader.h"
#include "qbx/program_clocks.h"

namespace converter::verify {

namespace {

constexpr const char* kClockFrequencyInvalid =
    "ClockFrequency must be a positive number in configuration";
// A divider below 1 leaves the controller at its reset value.
constexpr std::int32_t kDefaultClockDivider = 2;

std::string valueText(const qbx::ClockMismatch& mismatch, bool value) {
  if (mismatch.signal == qbx::ClockMismatch::Signal::Trst) return value ? "ON" : "OFF";
  return value ? "1" : "0";
}

}  // namespace

namespace {

// Reads the SVF with `open(reader)` and holds the program against it.
template <typename Open>
ProgramCheck check(Open open, const qbx::ByteSource& program, const SvfClockSettings& settings,
                   converter::console::ConsoleSink& console, bool quietErrors) {
  ProgramCheck check;
  qbx::ProgramClocks clocks(program);
  qbx::ClockComparer comparer(clocks);
  SvfClockDevice device(comparer, settings);
  // Warnings about the SVF were given when it was converted; errors matter here.
  converter::svf::SvfReader reader(device, console, true, quietErrors);
  device.setLineSource(reader);
  try {
    open(reader);
    if (!reader.result()) return check;
    comparer.finish(reader.line());
    check.outcome = ProgramCheck::Outcome::kSame;
  } catch (const qbx::ClockMismatchFound& found) {
    check.outcome = ProgramCheck::Outcome::kDifferent;
    check.mismatch = found.mismatch();
  }
  check.clocks = comparer.clocks();
  check.uncomparedScans = device.uncomparedScans();
  return check;
}

}  // namespace

ProgramCheck checkProgram(const std::string& svfFile, const qbx::ByteSource& program,
                          const SvfClockSettings& settings,
                          converter::console::ConsoleSink& console, bool quietErrors) {
  return check([&svfFile](converter::svf::SvfReader& reader) { reader.open(svfFile); }, program,
               settings, console, quietErrors);
}

ProgramCheck checkProgramText(std::string_view svfText, const qbx::ByteSource& program,
                              const SvfClockSettings& settings,
                              converter::console::ConsoleSink& console, bool quietErrors) {
  return check([svfText](converter::svf::SvfReader& reader) { reader.openText(svfText); }, program,
               settings, console, quietErrors);
}

ProgramCheck checkProgram(const std::string& svfFile, const qbx::ByteSource& program,
                          const SvfClockSettings& settings, std::ostream& out, std::ostream& err) {
  converter::console::StreamConsoleSink console(out, err);
  return checkProgram(svfFile, program, settings, console);
}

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
  const std::int32_t divider = settings.clockDivider.ok() && settings.clockDivider.value > 0
                                   ? settings.clockDivider.value
                                   : kDefaultClockDivider;
  SvfClockSettings clock;
  clock.tckFrequency = frequency / divider;
  clock.emulateUnmaskedCompare = settings.emulateUnmaskedCompare.valueOr(true);
  clock.initialState = initialState;
  clock.finalState = finalState;
  return clock;
}

std::string mismatchText(const qbx::ClockMismatch& mismatch) {
  using Signal = qbx::ClockMismatch::Signal;
  std::string text = "Verification failed at clock " + std::to_string(mismatch.clock) +
                     " (SVF line " + std::to_string(mismatch.expectedOrigin) + ", ";
  text += mismatch.programRecord ? "program record " + std::to_string(*mismatch.programRecord)
                                 : std::string("end of program");
  text += "): ";
  switch (mismatch.signal) {
    case Signal::ProgramEnds:
      return text + "the program ends, the SVF asks for more clocks";
    case Signal::ProgramGoesOn:
      return text + "the program goes on, the SVF asks for no more clocks";
    default:
      break;
  }
  return text + qbx::ClockMismatch::signalName(mismatch.signal) + " is " +
         valueText(mismatch, mismatch.programValue) + ", the SVF asks for " +
         valueText(mismatch, mismatch.expectedValue);
}

std::string verifiedText(std::uint64_t clocks) {
  return "Verified: " + std::to_string(clocks) + " clocks match the SVF";
}

std::string uncomparedText(std::uint64_t scans) {
  if (scans == 0) return {};
  return "NOTE: " + std::to_string(scans) + (scans == 1 ? " scan" : " scans") +
         " with TDO but no MASK " + (scans == 1 ? "is" : "are") +
         " not compared (EmulateUnmaskedCompare is false)";
}

}  // namespace converter::verify
