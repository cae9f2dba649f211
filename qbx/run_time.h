#pragma once

// How long a program runs: its TCK clocks, and at a given TCK frequency the
// time they take, in the words of the listing's summary line.
//
// Example:
//   clockSummary(1234567, std::nullopt);   // "1,234,567 clocks"
//   clockSummary(1234567, 5e6);            // "1,234,567 clocks: 0.25 s at 5 MHz"

#include <cstdint>
#include <optional>
#include <string>

namespace qbx {

/// `clocks` with a comma between each group of three digits: "1,234,567".
std::string groupedNumber(std::uint64_t clocks);
/// A frequency in Hz as "5 MHz", "500 kHz", "12.5 Hz".
std::string frequencyText(double hz);
/// A time: "0.25 s" from 0.01 s on, "1.20 ms" and "51.00 us" below.
std::string secondsText(double seconds);
/// "N clocks", and with `tckHz` ": T s at F".
std::string clockSummary(std::uint64_t clocks, std::optional<double> tckHz);

}  // namespace qbx
