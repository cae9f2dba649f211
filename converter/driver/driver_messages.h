#pragma once

// Every text qbxconv itself prints, in one place. The workbench shows this
// output to the user and scripts compare it, so each text is fixed word for
// word, its stream included. The words of the reports, which the workbench
// also reads, are in converter/console/report_texts.h.

#include <array>
#include <string_view>

#include "qbx_version.h"

namespace converter::driver {

/// Shown in the usage text and in the version note.
inline constexpr std::string_view kVersion = QBX_CONVERTER_VERSION;

/// The usage text, one entry per line ("" is an empty line); printed on out.
inline constexpr std::array<std::string_view, 31> kUsageLines = {
    "",
    "==========================================================================",
    "",
    "Qbxconv   \tversion " QBX_CONVERTER_VERSION,
    "",
    "",
    "USAGE: Qbxconv <config file> <input file> <output file> [options]",
    "",
    "OPTIONS:",
    "\t-QW         \tSupress warning messages (error messages not affected)",
    "\t-QE         \tSupress error messages (warning messages not affected)",
    "\t-E<order>   \tSet output file endian (default: platform native)",
    "\t-L          \tForce all vectors to be \"load on the fly\"",
    "\t-I<state>   \tSet assumed initial tap state (default: UNK)",
    "\t-F<state>   \tSet desired final tap state (default: TLR)",
    "",
    "NOTE:",
    "\t<order> may be one of the following:",
    "\t    L = Little endian",
    "\t    B = Big endian",
    "\t<state> may be one of the following:",
    "\t    UNK = Unknown or undefined",
    "\t    TLR = Test Logic Reset",
    "\t    RTI = Run Test Idle",
    "\t    PIR = Pause IR",
    "\t    PDR = Pause DR",
    "\t    SIR = Shift IR",
    "\t    SDR = Shift DR",
    "",
    "==========================================================================",
    "",
};

// On err, each followed by the argument as typed and "'".
inline constexpr std::string_view kInvalidInitialState = "Invalid initial state option '";
inline constexpr std::string_view kInvalidFinalState = "Invalid final state option '";

// On err, on the line after an invalid state option: the names the table
// accepts follow, separated by blanks.
inline constexpr std::string_view kStatesHint = "\tStates: ";

// On err, in this order, for each file name not given.
inline constexpr std::string_view kMissingInput = "Missing <input file>";
inline constexpr std::string_view kMissingConfig = "Missing <config file>";
inline constexpr std::string_view kMissingOutput = "Missing <output file>";

// On err, even under -QE, when the output name is an existing input file
// under another name: the run would destroy it.
inline constexpr std::string_view kOutputIsConfig = "Output file is the same file as the configuration file";
inline constexpr std::string_view kOutputIsInput = "Output file is the same file as the input file";

// On err, even under -QE, when the output name holds a file that is not a
// program: the name as given follows, then the end text.
inline constexpr std::string_view kNotAProgram = "Output file '";
inline constexpr std::string_view kNotAProgramEnd = "' exists and is not a QBX program; it is left as it is";

// On err, even under -QE, when no file can be written where the output goes:
// followed by the name as given, "': " and the system's reason.
inline constexpr std::string_view kUnableToCreateOutput = "Unable to create output file '";

// On err, even under -QE, when -V asks to check a program that goes to a
// device or FIFO, which cannot be read back: followed by the name as given
// and "': not a regular file". Nothing is read or written then.
inline constexpr std::string_view kNotARegularFile = "': not a regular file";
// On err (unless -QE), followed by the reader's message, when the program
// written does not even read as a QBX program.
inline constexpr std::string_view kVerificationFailed = "Verification failed: ";

// On err, even under -QE: the first argument the scan could not use, followed
// by the argument as typed and "'".
inline constexpr std::string_view kUnexpectedArgument = "Unexpected argument '";
inline constexpr std::string_view kUnknownOption = "Unknown option '";
// On err, on the line after an unknown option.
inline constexpr std::string_view kOptionsHint = "\tOptions: -QW -QE -EL -EB -EN -L -I<state> -F<state> -h";

// On out.
inline constexpr std::string_view kVersionNote = "NOTE: Converter version ";
inline constexpr std::string_view kGeneratingQK502 = "NOTE: Generating QK502";
inline constexpr std::string_view kDeviceTypeNotSpecified = "NOTE: The \"DeviceType\" not specified in ";
inline constexpr std::string_view kDeviceTypeNotSpecifiedEnd = " ...";
inline constexpr std::string_view kDefaultingToGeneric = "NOTE: Defaulting to generic type";
// On out, on the line after an unsupported type (report_texts::kUnsupportedDeviceType).
inline constexpr std::string_view kSupportedDeviceTypes = "\tSupported DeviceType: QK502";
inline constexpr std::string_view kConfiguredMacros = "Configured Macro(s): ";
inline constexpr std::string_view kConfiguredVectors = "Configured Vector(s): ";
inline constexpr std::string_view kConfiguredBits = "Configured Bits per vector: ";

// Our own: the output file failed after a conversion that otherwise succeeded
// (the message of a standard exception).
inline constexpr std::string_view kOutputWriteFailed = "Failed writing output file ";

/// The only device type this converter can generate for (compared exactly).
inline constexpr std::string_view kQK502DeviceType = "QK502";

}  // namespace converter::driver
