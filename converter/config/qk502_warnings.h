#pragma once

// What is wrong with a QK502 configuration file but does not stop a run: a
// key that no part of the converter reads (a misspelling, most often), and a
// value that the setting cannot take and would silently leave the register
// as it is. Each warning names the line of the entry in effect.
//
// Example:
//   for (const ConfigurationWarning& w : qk502Warnings(configuration))
//     err << "WARNING in configuration file\n\t" << w.message << " at line " << w.line << '\n';

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/config/tap_configuration.h"

namespace converter::config {

struct ConfigurationWarning {
  std::int32_t line;
  std::string message;
};

/// The warnings about the entries `configuration` took from its file (not
/// its defaults), in the order of the file's lines.
std::vector<ConfigurationWarning> qk502Warnings(const TapConfiguration& configuration);

/// The number of single-character insertions, deletions and replacements
/// that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace converter::config
