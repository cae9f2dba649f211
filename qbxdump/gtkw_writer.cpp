#include "qbxdump/gtkw_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "converter/tap/tap_state.h"

namespace qbxdump {
namespace {

namespace state = converter::tap;

constexpr std::string_view kSaveSuffix = ".gtkw";
constexpr std::string_view kFilterSuffix = ".tap_state.txt";
// The first line of every file written here: GTKWave's save files all start
// with a "[*]" comment, and a filter file with this comment is our own.
constexpr std::string_view kSaveHead = "[*]";
constexpr std::string_view kFilterHead = "# qbxdump --gtkw";

// The window the save file asks for, and what of its width the waves get
// (GTKWave's tree and signal panes, their borders and the scroll bar take
// the rest).
constexpr int kWindowWidth = 1200;
constexpr int kWindowHeight = 560;
constexpr int kTreeWidth = 190;
constexpr int kNamesWidth = 170;
constexpr double kWaveWidth = 715;
// At zoom 0 GTKWave draws this many pixels per base time unit; each zoom
// step down halves it.
constexpr double kPixelsPerUnitAtZoom0 = 200;
// The view fills this much of the waves' width.
constexpr double kViewFill = 0.95;
constexpr int kNamedMarkers = 26;

// GTKWave's trace flags: hex or binary values, right-justified, and the
// values translated by a filter file.
constexpr const char* kBinaryFlags = "@28";
constexpr const char* kFilteredHexFlags = "@2022";

bool isSaveFile(std::string_view head) { return head.starts_with(kSaveHead); }
bool isOurFilter(std::string_view head) { return head.starts_with(kFilterHead); }

// The 1, 10 or 100 of the dump's time unit: dump steps to GTKWave's times.
std::uint64_t baseUnits(const VcdView& view) {
  const std::uint64_t units = std::strtoull(view.timescale.c_str(), nullptr, 10);
  return units == 0 ? 1 : units;
}

// The zoom at which `span` base units fill the waves' width.
double zoomFor(std::uint64_t span) {
  const double units = std::max<double>(1, static_cast<double>(span)) / kViewFill;
  return -std::log2(units * kPixelsPerUnitAtZoom0 / kWaveWidth);
}

}  // namespace

std::string tapStateFilterPath(const std::string& saveFile) {
  std::string stem = saveFile;
  // "prog.gtkw" loses its suffix; a name that is only the suffix keeps it.
  const std::size_t base = stem.rfind('/') == std::string::npos ? 0 : stem.rfind('/') + 1;
  if (stem.size() - base > kSaveSuffix.size() && stem.ends_with(kSaveSuffix)) {
    stem.resize(stem.size() - kSaveSuffix.size());
  }
  return stem + std::string(kFilterSuffix);
}

std::string tapStateFilterText() {
  std::string text = std::string(kFilterHead) +
                     ": the TAP state names of tap_state, for GTKWave's translate filter\n";
  for (int code = 0; code < state::kTapStateCount; ++code) {
    text += "0123456789ABCDEF"[code];
    text += ' ';
    text += state::tapStateShortName(code);
    text += '\n';
  }
  text += "X UNK\n";
  return text;
}

std::string gtkwSaveText(const VcdView& view, const std::string& filterPath) {
  const std::uint64_t scale = baseUnits(view);
  const std::string scope = std::string(VcdWriter::kScope) + ".";
  char line[128];
  std::string text =
      std::string(kSaveHead) + " qbxdump --gtkw: the signals of qbxdump --vcd, its first scans in view\n";
  text += "[timestart] " + std::to_string(view.from * scale) + "\n";
  std::snprintf(line, sizeof line, "[size] %d %d\n[pos] -1 -1\n", kWindowWidth, kWindowHeight);
  text += line;
  const long long marker = view.firstScan ? static_cast<long long>(*view.firstScan * scale) : -1;
  std::snprintf(line, sizeof line, "*%f %lld", zoomFor((view.to - view.from) * scale), marker);
  text += line;
  for (int i = 0; i < kNamedMarkers; ++i) text += " -1";
  text += "\n";
  std::snprintf(line, sizeof line, "[sst_width] %d\n[signals_width] %d\n[sst_expanded] 1\n",
                kTreeWidth, kNamesWidth);
  text += line;
  text += std::string(kBinaryFlags) + "\n";
  for (const char* pin : VcdWriter::kPins) text += scope + pin + "\n";
  // The four bits of tap_state joined into one value, named by the filter.
  const std::string tap = scope + VcdWriter::kTapState;
  text += std::string(kFilteredHexFlags) + "\n^1 " + filterPath + "\n";
  text += "#{" + tap + "[" + std::to_string(VcdWriter::kTapStateBits - 1) + ":0]}";
  for (int bit = VcdWriter::kTapStateBits - 1; bit >= 0; --bit) {
    text += " " + tap + "[" + std::to_string(bit) + "]";
  }
  text += "\n" + std::string(kBinaryFlags) + "\n" + scope + VcdWriter::kScan + "\n";
  return text;
}

GtkwOutput::GtkwOutput(const std::string& saveFile)
    : save_(saveFile, isSaveFile, "a GTKWave save file"),
      filter_(tapStateFilterPath(saveFile), isOurFilter, "a filter file of qbxdump --gtkw"),
      filterAbsolute_(filter_.absolutePath()) {
  if (filterAbsolute_.find_first_of("\r\n") != std::string::npos) {
    throw OutputFileError(saveFile, "a line break in its path, which a GTKWave save file cannot hold");
  }
  save_.check();
  filter_.check();
}

void GtkwOutput::write(const VcdView& view) const {
  filter_.write(tapStateFilterText());
  save_.write(gtkwSaveText(view, filterAbsolute_));
}

}  // namespace qbxdump
