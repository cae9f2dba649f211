#pragma once

// Every text the SVF reader prints, in one place. The reports are part of the
// converter's interface: the workbench shows them and users search for them,
// so they never change wording.

namespace converter::svf::messages {

// Raised by the parser itself (bison's own wording), and by the scanner for a
// token too long to hold.
inline constexpr const char* kSyntaxError = "syntax error";
inline constexpr const char* kMemoryExhausted = "memory exhausted";
inline constexpr const char* kIntegerOutOfRange = "Integer out of range";

// A read failure of the input file ends the whole program with this text.
inline constexpr const char* kInputFailed = "input in flex scanner failed";

// Data inside parentheses.
inline constexpr const char* kInvalidVectorData = "Invalid Vector Data";
inline constexpr const char* kInvalidPatternData = "Invalid Pattern Data";

// Commands.
inline constexpr const char* kTdiRequired = "TDI required when the length changes";
inline constexpr const char* kFrequencyNotSupported = "FREQUENCY Not Supported";
inline constexpr const char* kPioNotSupported = "PIO Not Supported";

// After "FREQUENCY Not Supported", when the test clock is faster than the
// file allows: "TCK A Hz Exceeds FREQUENCY B Hz" and one of the two endings.
inline constexpr const char* kTck = "TCK ";
inline constexpr const char* kExceedsFrequency = " Hz Exceeds FREQUENCY ";
inline constexpr const char* kUseClockDivider = " Hz (use ClockDivider ";
inline constexpr const char* kOrMore = " or more)";
inline constexpr const char* kNoDividerLargeEnough = " Hz (no ClockDivider is large enough)";

// A value as written has a 1 bit at or beyond the command's length; the
// option's name comes first.
inline constexpr const char* kDataExceedsLength = " Data Exceeds Length";

inline constexpr const char* kInvalidArgumentsEndir = "Invalid arguments in ENDIR command";
inline constexpr const char* kInvalidArgumentsEnddr = "Invalid arguments in ENDDR command";
inline constexpr const char* kInvalidSyntaxHdr = "Invalid syntax in HDR command";
inline constexpr const char* kInvalidArgumentsHdr = "Invalid arguments in HDR command";
inline constexpr const char* kInvalidSyntaxHir = "Invalid syntax in HIR command";
inline constexpr const char* kInvalidArgumentsHir = "Invalid arguments in HIR command";
inline constexpr const char* kInvalidSyntaxSdr = "Invalid syntax in SDR command";
inline constexpr const char* kInvalidArgumentsSdr = "Invalid arguments in SDR command";
inline constexpr const char* kInvalidSyntaxSdrp = "Invalid syntax in SDRP command";
inline constexpr const char* kInvalidArgumentsSdrp = "Invalid arguments in SDRP command";
inline constexpr const char* kInvalidSyntaxSir = "Invalid syntax in SIR command";
inline constexpr const char* kInvalidArgumentsSir = "Invalid arguments in SIR command";
inline constexpr const char* kInvalidSyntaxSirp = "Invalid syntax in SIRP command";
inline constexpr const char* kInvalidArgumentsSirp = "Invalid arguments in SIRP command";
inline constexpr const char* kInvalidSyntaxTdr = "Invalid syntax in TDR command";
inline constexpr const char* kInvalidArgumentsTdr = "Invalid arguments in TDR command";
inline constexpr const char* kInvalidSyntaxTir = "Invalid syntax in TIR command";
inline constexpr const char* kInvalidArgumentsTir = "Invalid arguments in TIR command";
inline constexpr const char* kInvalidArgumentsRuntest = "Invalid arguments in RUNTEST command";
inline constexpr const char* kInvalidArgumentsState = "Invalid arguments in STATE command";
inline constexpr const char* kInvalidArgumentsTrst = "Invalid arguments in TRST command";
inline constexpr const char* kInvalidArgumentsXuser = "Invalid arguments in XUSER command";

}  // namespace converter::svf::messages
