#pragma once

// VcdWriter: writes the TAP activity of a QBX program, the clock stream of
// ProgramClocks, as a Value Change Dump (IEEE 1364), the waveform format
// that logic analysers, simulators and viewers such as GTKWave read.
//
// One scope holds six one-bit signals, in this order: tck, tms, tdi, tdo (the
// response the program expects, 0 where nothing is compared), mask (1 where
// TDO is compared) and trst (1 while the controller asserts TRST). Every clock
// the controller gives is there: the opening reset, the paths of every
// macro, the bits of every scan with its header and trailer (header first,
// each pattern from its bit 0), and every clock of a run. Data changes with
// the falling edge of TCK and is sampled on the rising edge, as IEEE 1149.1
// has it.
//
// The clock period follows the program's clock-divider writes; the file does
// not hold the controller's own clock, which is taken as qbxconv's default of
// 1 MHz. Before any divider write, TCK runs at 1 MHz. Header comments say
// which applies.
//
// The dump streams: scan data is read from the file in small chunks as it is
// written out, so memory stays flat for a scan of any length. A bound on the
// number of clocks ends the dump early, with a comment.
//
// Example:
//   FileByteSource file("prog.qbx");
//   QbxDump::validate(file);
//   VcdWriter(std::cout, file, "prog.qbx", /*maxClocks=*/0).write();

#include <cstdint>
#include <ostream>
#include <string>

#include "qbx/byte_source.h"

namespace qbxdump {

using namespace qbx;

class VcdWriter {
 public:
  /// Reads the program from `source` (already validated); `name` is quoted in
  /// a comment. With `maxClocks` above 0 the dump stops after that many clocks.
  VcdWriter(std::ostream& out, const ByteSource& source, std::string name,
            std::uint64_t maxClocks);

  /// Writes the whole dump.
  void write();

  /// TCK clocks written.
  std::uint64_t clocks() const { return clocks_; }
  /// True when the bound cut the program short.
  bool stopped() const { return stopped_; }

 private:
  class Dump;

  std::ostream& out_;
  const ByteSource& source_;
  std::string name_;
  std::uint64_t maxClocks_;
  std::uint64_t clocks_ = 0;
  bool stopped_ = false;
};

}  // namespace qbxdump
