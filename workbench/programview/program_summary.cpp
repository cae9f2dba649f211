/*
 * Derives the controller's TCK from a configuration file and builds the page's two-line summary
 * from the QBX header and the walk's progress; until the walk is done, a percentage of rows stands
 * where the clock time would be.
 */
#include "workbench/programview/program_summary.h"

#include <exception>
#include <sstream>

#include "converter/config/tap_configuration.h"
#include "converter/tap/tap_state.h"
#include "qbx/byte_order.h"
#include "qbx/run_time.h"
#include "workbench/scripting/regular_file.h"

namespace workbench::programview {
namespace {

// A configuration is a page of settings; anything far larger is no configuration.
constexpr std::size_t kMaximumConfigurationSize = 1 << 20;

// Only exactly one takes the singular: count(1, "scan", "scans") gives "1 scan", while zero and
// two take the plural.
std::string count(std::uint64_t n, const char* one, const char* many) {
  return qbx::groupedNumber(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<double> tckOfConfiguration(const std::string& path) {
  // Read as the window reads every file a user names: never waiting on a FIFO.
  const scripting::FileContent content =
      scripting::ReadRegularFile(path, kMaximumConfigurationSize);
  // A file that is not regular, or that is longer than the 1 MiB limit, gives no TCK rather than a
  // partial parse.
  if (content.check != scripting::FileCheck::kRegular || content.longer) return std::nullopt;
  try {
    std::istringstream in(content.bytes);
    const converter::config::QK502Configuration configuration(in, path);
    double frequency = 0;
    std::int32_t divider = 0;
    // A nonzero return from either getter is taken as failure; that, or a zero or negative value,
    // gives no TCK, so the division below never divides by zero. ClockFrequency 10e6 with
    // ClockDivider 2 gives 5e6 Hz.
    if (configuration.getReal("ClockFrequency", frequency) != 0 ||
        configuration.getInteger("ClockDivider", divider) != 0 || frequency <= 0 ||
        divider <= 0) {
      return std::nullopt;
    }
    return frequency / divider;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string summaryText(const qbx::QbxHeader& header, std::uint64_t fileSize,
                        const IndexProgress& progress, std::uint64_t rowCount,
                        std::optional<double> tckHz) {
  // kinds is indexed as state moves 0, runs 1, scans 2, register writes 3; the sentence lists
  // scans first.
  std::string text = count(progress.kinds[2], "scan", "scans") + ", " +
                     count(progress.kinds[1], "run", "runs") + ", " +
                     count(progress.kinds[0], "state move", "state moves") + ", " +
                     count(progress.kinds[3], "register write", "register writes") + " (" +
                     std::string(converter::tap::tapStateShortName(header.initialState)) + " to " +
                     std::string(converter::tap::tapStateShortName(header.finalState)) + "): ";
  if (progress.done) {
    text += qbx::clockSummary(progress.clocks, tckHz);
    if (!tckHz) text += " (no configuration gives the TCK)";
  } else {
    // Percent of the index's rows walked so far: 250 of 1000 rows gives 25, and a program with no
    // rows counts as 100.
    const std::uint64_t percent = rowCount == 0 ? 100 : progress.rows * 100 / rowCount;
    text += "reading the program, " + std::to_string(percent) + "% of the rows so far...";
  }
  text += "\nRecords: " + qbx::groupedNumber(header.macroCount) + " macro, " +
          qbx::groupedNumber(header.vectorCount) + " vector, " +
          qbx::groupedNumber(header.bufferCount) + " buffer, " +
          qbx::groupedNumber(header.registerCount) + " register";
  // User commands come only from the finished walk, so they show once it is done.
  if (progress.done) text += ", " + qbx::groupedNumber(progress.userCommands) + " user command";
  return text + "; longest vector " + count(header.longestVector, "bit", "bits") + "; " +
         count(fileSize, "byte", "bytes") + ", QBX " + std::to_string(header.formatVersion) + "." +
         std::to_string(header.formatRevision) + " " +
         std::string(qbx::byteOrderName(header.byteOrder));
}

}  // namespace workbench::programview
