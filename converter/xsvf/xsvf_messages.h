#pragma once

// Every text the XSVF reader prints, in one place. Each report ends with
// " at byte B (instruction N)", the place of the instruction it is about.

#include <string_view>

namespace converter::xsvf::messages {

// Warnings: what the controller does differently, the conversion goes on.
inline constexpr std::string_view kRepeatIgnored = "XREPEAT Ignored: the QK502 compares once";

// Errors: the file is not converted.
inline constexpr std::string_view kLoopNotSupported = "XLSDR Not Supported: the QK502 cannot repeat a scan";
inline constexpr std::string_view kNoComplete = "File ends without XCOMPLETE";
// Followed by the byte in two hex digits.
inline constexpr std::string_view kUnknownCode = "Unknown instruction code 0x";
// After the instruction's name.
inline constexpr std::string_view kPastEnd = " runs past the end of the file";
// "Invalid state 0x10 in XSTATE": the text, the byte in two hex digits, " in ", the name.
inline constexpr std::string_view kInvalidState = "Invalid state 0x";
inline constexpr std::string_view kInvalidEndState = "Invalid end state 0x";
inline constexpr std::string_view kInvalidTrstMode = "Invalid mode 0x";
inline constexpr std::string_view kIn = " in ";
// "XSDRC without XSDRB or XSDRTDOB": a piece of a scan that was never begun.
inline constexpr std::string_view kPieceWithoutBegin = " without XSDRB or XSDRTDOB";
// "XSIR inside a scan begun by XSDRB": what no scan in pieces may hold.
inline constexpr std::string_view kInsidePieces = " inside a scan begun by ";
// "XSDRB scan longer than 4294967295 bits": pieces that add up to too much.
inline constexpr std::string_view kPiecesTooLong = " scan longer than 4294967295 bits";

// The operating system failed to read the input file.
inline constexpr std::string_view kReadFailed = "Failed reading input file: ";

}  // namespace converter::xsvf::messages
