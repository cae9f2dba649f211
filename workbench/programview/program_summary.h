#pragma once

// The summary at the top of the program page: what the file holds (records
// by kind, the longest vector), what the controller does with it (scans,
// runs, state moves, register writes) and how long that takes at the TCK of
// the controller's configuration. The counts of the trace come from the walk,
// so until it has ended they say how far it has got.
//
// Example:
//   const auto tck = tckOfConfiguration("ConfigFiles/QKA502.cfg");   // 5 MHz
//   summaryText(index.header(), index.fileSize(), index.progress(), index.rowCount(), tck);

#include <cstdint>
#include <optional>
#include <string>

#include "qbx/qbx_header.h"
#include "workbench/programview/program_index.h"

namespace workbench::programview {

/// The controller's TCK in Hz: ClockFrequency / ClockDivider of the
/// configuration file at `path`, the QK502's defaults for a setting the file
/// leaves out; nothing when the file cannot be read or a value is unusable.
std::optional<double> tckOfConfiguration(const std::string& path);

/// Two lines: the controller's actions with their clocks and time; the records.
std::string summaryText(const qbx::QbxHeader& header, std::uint64_t fileSize,
                        const IndexProgress& progress, std::uint64_t rowCount,
                        std::optional<double> tckHz);

}  // namespace workbench::programview
