/*
 * Builds the listing's run-time line. groupedNumber puts commas between the decimal digits, and
 * secondsText and frequencyText pick a unit by size. clockSummary joins them, dividing the clocks
 * by the TCK frequency when one is given.
 */
#include "qbx/run_time.h"

#include <cstdio>

namespace qbx {

std::string groupedNumber(std::uint64_t clocks) {
  std::string digits = std::to_string(clocks);
  // Commas go in from the right while more than three digits lie before the cut: 1234567 becomes
  // 1234,567 and then 1,234,567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string frequencyText(double hz) {
  char text[48];
  if (hz >= 1e6) {
    std::snprintf(text, sizeof text, "%g MHz", hz / 1e6);
  } else if (hz >= 1e3) {
    std::snprintf(text, sizeof text, "%g kHz", hz / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%g Hz", hz);
  }
  return text;
}

std::string secondsText(double seconds) {
  char text[48];
  // Zero is printed in seconds, "0.00 s", rather than falling through to microseconds.
  if (seconds >= 0.01 || seconds == 0) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 0.001) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  }
  return text;
}

std::string clockSummary(std::uint64_t clocks, std::optional<double> tckHz) {
  std::string text = groupedNumber(clocks) + (clocks == 1 ? " clock" : " clocks");
  if (tckHz) text += ": " + secondsText(static_cast<double>(clocks) / *tckHz) + " at " + frequencyText(*tckHz);
  return text;
}

}  // namespace qbx
