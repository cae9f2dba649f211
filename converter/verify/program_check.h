#pragma once

// checkProgram: holds a QBX program against the SVF file it was made from,
// clock by clock. The SVF is read again by the converter's own SvfReader
// through an SvfClockDevice, which packs nothing; the program is read on its
// own terms by the program reader (qbx::ProgramClocks); a ClockComparer
// walks both streams together and stops at the first difference.
//
// What may differ, and why the check allows it, is the comparer's and the
// device's business (see there): the controller set-up and other register
// writes that move no pin, slots, byte order and how data reaches the
// controller (-L) do not show on the pins; the opening reset without -I and
// the final move of -F are part of the stream the SVF asks for.
//
// Example:
//   const ProgramCheck check = checkProgram("board.svf", program, settings, console);
//   if (check.outcome == ProgramCheck::Outcome::kSame) std::cout << verifiedText(check);

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "converter/config/qk502_settings.h"
#include "converter/console/console_sink.h"
#include "converter/console/input_position.h"
#include "converter/verify/clock_tape.h"
#include "converter/verify/svf_clock_device.h"
#include "qbx/byte_source.h"
#include "qbx/clock_comparer.h"

namespace converter::verify {

struct ProgramCheck {
  enum class Outcome {
    kSame,       // every clock matches
    kDifferent,  // `mismatch` says where
    kSvfFailed,  // the SVF could not be opened or parsed (reported on the console)
  };

  Outcome outcome = Outcome::kSvfFailed;
  /// Clocks compared and equal: all of the program's when kSame.
  std::uint64_t clocks = 0;
  /// Scans with TDO that no MASK nor an emulated compare makes compare.
  std::uint64_t uncomparedScans = 0;
  std::optional<qbx::ClockMismatch> mismatch;
  /// True when the input was XSVF: the texts then name XSVF positions.
  bool xsvf = false;
  /// Where in the input the mismatch's expected clock comes from: the SVF
  /// line, or the byte and number of the XSVF instruction (none when that
  /// instruction lies too far back to be named).
  std::optional<converter::console::InputPosition> position;
};

/// Checks the program in `program` against the SVF file `svfFile` (or the
/// XSVF file: converter::xsvf::isXsvfInput decides, as for qbxconv), checking
/// the program as it is read: a malformed one throws qbx::QbxFormatError.
/// SVF errors go to `console` unless `quietErrors`; its warnings are not
/// repeated. Failures of the device (a RUNTEST time beyond the counter) and
/// of storage pass as exceptions.
ProgramCheck checkProgram(const std::string& svfFile, const qbx::ByteSource& program,
                          const SvfClockSettings& settings,
                          converter::console::ConsoleSink& console, bool quietErrors = false);

/// The same for SVF text held in memory.
ProgramCheck checkProgramText(std::string_view svfText, const qbx::ByteSource& program,
                              const SvfClockSettings& settings,
                              converter::console::ConsoleSink& console, bool quietErrors = false);

/// The same for XSVF bytes held in memory.
ProgramCheck checkProgramXsvf(std::string_view xsvfBytes, const qbx::ByteSource& program,
                              const SvfClockSettings& settings,
                              converter::console::ConsoleSink& console, bool quietErrors = false);

/// The same against the clocks an SVF conversion recorded on `tape` (see
/// RecordingDevice), which must be complete(): the same result as reading
/// the SVF again, without the second parse.
ProgramCheck checkProgramTape(const ClockTape& tape, const qbx::ByteSource& program);

/// checkProgram(), reporting SVF errors in the converter's words on `err`.
ProgramCheck checkProgram(const std::string& svfFile, const qbx::ByteSource& program,
                          const SvfClockSettings& settings, std::ostream& out, std::ostream& err);

/// The clock settings of a controller configuration: its TCK frequency
/// (ClockFrequency / ClockDivider, a divider below 1 counting as 2) and
/// EmulateUnmaskedCompare (true when missing). Throws std::runtime_error
/// when ClockFrequency is missing, invalid or not a positive number.
SvfClockSettings clockSettings(const converter::config::QK502Settings& settings,
                               converter::tap::TapState initialState,
                               converter::tap::TapState finalState);

/// The clock settings of the QK502 configuration in `configFile`, or of the
/// QK502 defaults (TCK 500 kHz) without one. Throws TapConfigurationException
/// for a file that cannot be read, and as clockSettings() does.
SvfClockSettings clockSettingsOf(const std::optional<std::string>& configFile,
                                 converter::tap::TapState initialState,
                                 converter::tap::TapState finalState);

/// "Verification failed at clock C (SVF line L, program record R): SIGNAL is
/// X, the SVF asks for Y", and the like for a program that ends early or goes on.
std::string mismatchText(const qbx::ClockMismatch& mismatch);
/// The same for a check of either input: for XSVF "... (XSVF byte B,
/// instruction N, program record R): SIGNAL is X, the XSVF asks for Y".
std::string mismatchText(const ProgramCheck& check);
/// "Verified: N clocks match the SVF".
std::string verifiedText(std::uint64_t clocks);
/// The same for a check of either input ("... match the XSVF").
std::string verifiedText(const ProgramCheck& check);
/// The note on scans that are not compared, or "" when there are none.
std::string uncomparedText(std::uint64_t scans);

}  // namespace converter::verify
