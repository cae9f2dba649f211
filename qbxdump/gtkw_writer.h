#pragma once

// GTKWave save files for the dumps of VcdWriter: the signals in the dump's
// order, tap_state as one value with the state names of a translate filter
// file beside the save file, and the first scans filling the window.
//
// GTKWave reads a save file's times in the dump's base unit (the 1, 10 or
// 100 of a "$timescale 100 ns" taken out) and its zoom as a power of two of
// the time a pixel spans; it looks for a filter file from the folder it
// runs in, so the save file names the filter by its absolute path.
//
// Example:
//   GtkwOutput gtkw("prog.gtkw");   // checks both names; throws OutputFileError
//   VcdWriter vcd(std::cout, file, "prog.qbx", 0);
//   vcd.write();
//   gtkw.write(vcd.view());         // prog.gtkw and prog.tap_state.txt

#include <string>

#include "qbxdump/text_file_output.h"
#include "qbxdump/vcd_writer.h"

namespace qbxdump {

/// The filter file of save file `saveFile`, beside it: "a/prog.gtkw" -> "a/prog.tap_state.txt".
std::string tapStateFilterPath(const std::string& saveFile);
/// The filter's text: each state code as GTKWave shows it in hex (X while
/// unknown), and the state's name.
std::string tapStateFilterText();
/// The save file's text for a dump with `view`; `filterPath` names the filter file.
std::string gtkwSaveText(const VcdView& view, const std::string& filterPath);

/// The save file and its filter file, written once the dump is done.
class GtkwOutput {
 public:
  /// Checks that both names may be written (see TextFileOutput); throws OutputFileError.
  explicit GtkwOutput(const std::string& saveFile);
  /// Writes the filter file, then the save file.
  void write(const VcdView& view) const;

 private:
  TextFileOutput save_;
  TextFileOutput filter_;
  std::string filterAbsolute_;
};

}  // namespace qbxdump
