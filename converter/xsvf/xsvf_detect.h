#pragma once

// Which reader an input file takes. An input is XSVF when its name ends in
// ".xsvf" in any letter case, or, whatever its name, when it is a regular
// file whose first byte is an XSVF instruction code and whose first
// kSniffBytes bytes hold a byte that SVF text never holds: a control
// character other than tab, line feed, vertical tab, form feed and carriage
// return. Every XSVF instruction code is such a character except XSDRTDO to
// XSDRC (0x09 to 0x0D), which SVF text may begin with as white space; a file
// beginning with one of those is XSVF only when other binary bytes follow.
// Anything else is SVF. Pipes and devices are not looked into (that would
// use up what they hold): only their name counts.
//
// Example:
//   if (isXsvfInput(name)) { XsvfReader ... } else { SvfReader ... }

#include <cstddef>
#include <string>
#include <string_view>

namespace converter::xsvf {

/// Bytes at the start of a file that the content rule looks at.
inline constexpr std::size_t kSniffBytes = 4096;

/// True when `fileName` is to be read as XSVF (see above).
bool isXsvfInput(const std::string& fileName);

/// The content rule alone, for the first bytes of a file.
bool looksLikeXsvf(std::string_view firstBytes);

}  // namespace converter::xsvf
