#pragma once

// The words the converter's reports are made of, in one place. The converter
// prints them; the workbench reads the same words to show each report as an
// error or a warning and to find the first place in the input that a failed
// run names. A report is a first line that says what kind of report it is,
// then a line indented by kDetailIndent with the message and the place:
//
//   ERROR Processing input file                (kInputError)
//   \tsyntax error at line 7                   (the message, kAt, the place)
//   TapDevice exception: RUNTEST too long      (kDeviceException, the message)
//   \tprocessing line 41 in board.svf          (kProcessing, the place, kInFile, the file)
//
// The places are InputPosition's (input_position.h), which writes and reads them.
//
// Example:
//   err << report_texts::kInputError.words << '\n';
//   for (const ReportStart& start : report_texts::kReportStarts)
//     if (line.starts_with(start.words)) show the line as start.kind;
//
// The texts are fixed word for word: scripts compare them too.

#include <array>
#include <string_view>

namespace converter::console {

/// Whether a report says the run failed or only warns.
enum class ReportKind { kError, kWarning };

/// The words the first line of a report starts with, and its kind.
struct ReportStart {
  std::string_view words;
  ReportKind kind;
};

namespace report_texts {

// Reports about the input file, on err; kCannotOpenInput is followed by the
// file name, and the system's reason follows on out.
inline constexpr ReportStart kInputError{"ERROR Processing input file", ReportKind::kError};
inline constexpr ReportStart kInputWarning{"WARNING in input file", ReportKind::kWarning};
inline constexpr ReportStart kCannotOpenInput{"ERROR Cannot open input file ", ReportKind::kError};
// About the configuration file: a warning on err after the settings dump
// (its place is a line of the configuration file); on out, followed by the
// value, a DeviceType the converter cannot generate for.
inline constexpr ReportStart kConfigurationWarning{"WARNING in configuration file", ReportKind::kWarning};
inline constexpr ReportStart kUnsupportedDeviceType{"ERROR: Unsupported DeviceType ", ReportKind::kError};
// The report of a failure that ends the run, by kind, each followed by the
// failure's message (but kUnknownException).
inline constexpr ReportStart kConfigException{"Config Exception: ", ReportKind::kError};
inline constexpr ReportStart kDeviceException{"TapDevice exception: ", ReportKind::kError};
inline constexpr ReportStart kGeneratorException{"TapGenerator exception: ", ReportKind::kError};
inline constexpr ReportStart kStandardException{"STDC++ Exception: ", ReportKind::kError};
inline constexpr ReportStart kUnknownException{"Unknown exception", ReportKind::kError};

/// Every report's first line starts with one of these.
inline constexpr std::array<ReportStart, 10> kReportStarts = {
    kInputError,      kInputWarning,       kCannotOpenInput,   kConfigurationWarning, kUnsupportedDeviceType,
    kConfigException, kDeviceException,    kGeneratorException, kStandardException,   kUnknownException};

// The second line of a report starts with this.
inline constexpr char kDetailIndent = '\t';
// In a report about an input: the message, kAt and the place.
inline constexpr std::string_view kAt = " at ";
// In an exception report: kProcessing, the place, kInFile and the name of the
// file the place is in.
inline constexpr std::string_view kProcessing = "\tprocessing ";
inline constexpr std::string_view kInFile = " in ";

// On out, the last line of every run that did not convert its input.
inline constexpr std::string_view kProcessingFailed = "Processing Failed";

}  // namespace report_texts
}  // namespace converter::console
