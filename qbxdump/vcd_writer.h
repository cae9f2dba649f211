#pragma once

// VcdWriter: writes the TAP activity of a QBX program, the clock stream of
// ProgramClocks, as a Value Change Dump (IEEE 1364), the waveform format
// that logic analysers, simulators and viewers such as GTKWave read.
//
// One scope holds, in this order: tck, tms, tdi, tdo (the response the
// program expects, 0 where nothing is compared), mask (1 where TDO is
// compared), trst (1 while the controller asserts TRST), tap_state (the TAP
// state code, 0 TLR to 15 UIR, x while unknown; four one-bit signals
// tap_state[3] to tap_state[0], which viewers join into one) and scan (1 over
// the clocks taken in Shift-DR or Shift-IR, the ones that shift data). Every
// clock the controller gives is there: the opening reset, the paths of every
// macro, the bits of every scan with its header and trailer (header first,
// each pattern from its bit 0), and every clock of a run. Data changes with
// the falling edge of TCK and is sampled on the rising edge, where the TAP
// state changes, as IEEE 1149.1 has it.
//
// The clock period follows the program's clock-divider writes and the TCK
// the writer is told (VcdTime); header comments say which applies.
//
// The dump streams: scan data is read from the file in small chunks as it is
// written out, so memory stays flat for a scan of any length. A bound on the
// number of clocks ends the dump early, with a comment.
//
// Example:
//   FileByteSource file("prog.qbx");
//   QbxDump::validate(file);
//   VcdWriter vcd(std::cout, file, "prog.qbx", /*maxClocks=*/0);
//   vcd.setTck(5e6, "--tck");
//   vcd.write();
//   vcd.view();   // where the first scans lie, for a viewer's save file

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "qbx/byte_source.h"

namespace qbxdump {

using namespace qbx;

/// Where a viewer should look first: the first few scans, in the dump's time
/// steps, and the names of the dump's signals.
struct VcdView {
  /// The dump's time unit ("100 ns") and its length in femtoseconds.
  std::string timescale;
  std::uint64_t unitFemtoseconds = 0;
  /// From the clock before the first scan's record to two clocks after the
  /// last scan in view; the start of the dump when it has no scan.
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  /// Where the first scan's first bit is put on TDI, if there is a scan.
  std::optional<std::uint64_t> firstScan;
  /// Scans that start in the view.
  int scans = 0;
};

class VcdWriter {
 public:
  /// The scope of the signals, and their names in the dump's order: the
  /// one-bit pins, then tap_state (kTapStateBits one-bit signals, its bit n
  /// named "tap_state[n]" in a viewer) and scan.
  static constexpr const char* kScope = "qk502";
  static constexpr std::array<const char*, 6> kPins = {"tck", "tms", "tdi", "tdo", "mask", "trst"};
  static constexpr const char* kTapState = "tap_state";
  static constexpr int kTapStateBits = 4;
  static constexpr const char* kScan = "scan";
  /// Scans a view holds at most, and clocks.
  static constexpr int kViewScans = 3;
  static constexpr std::uint64_t kViewClocks = 200;

  /// Reads the program from `source` (already validated); `name` is quoted in
  /// a comment. With `maxClocks` above 0 the dump stops after that many clocks.
  VcdWriter(std::ostream& out, const ByteSource& source, std::string name,
            std::uint64_t maxClocks);

  /// The real TCK at the program's first clock, and where it comes from
  /// ("--tck"); without it the controller clock is taken as 1 MHz.
  void setTck(double hz, std::string said);

  /// Writes the whole dump.
  void write();

  /// TCK clocks written.
  std::uint64_t clocks() const { return clocks_; }
  /// True when the bound cut the program short.
  bool stopped() const { return stopped_; }
  /// Where the first scans lie; valid after write().
  const VcdView& view() const { return view_; }

 private:
  class Dump;

  std::ostream& out_;
  const ByteSource& source_;
  std::string name_;
  std::uint64_t maxClocks_;
  std::optional<double> tckHz_;
  std::string tckSaid_;
  std::uint64_t clocks_ = 0;
  bool stopped_ = false;
  VcdView view_;
};

}  // namespace qbxdump
