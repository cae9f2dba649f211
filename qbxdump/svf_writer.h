#pragma once

// SvfWriter: writes a QBX program back as SVF that does on the TAP what the
// program does: the same scans (TDI, expected TDO and MASK, headers and
// trailers), the same run clocks in the same states, the same state moves and
// TRST changes, in order. Read again by qbxconv with the options the header
// names, the SVF gives a program with the same trace.
//
// Each controller action is checked against the paths an SVF reader takes
// (tap_paths.h). Where the action's clocks are not what its plain SVF command
// gives, the writer uses an explicit STATE path, or SIRP/SDRP for a scan that
// pauses on its way to its end state; where nothing gives the same clocks it
// writes a comment that says so and the nearest command. Controller register
// writes other than TRST have no SVF form and become comments.
//
// Example:
//   FileByteSource file("prog.qbx");
//   QbxDump::validate(file);
//   SvfWriter(std::cout, file, "prog.qbx").write();

#include <cstdint>
#include <ostream>
#include <string>

#include "qbx/byte_source.h"

namespace qbxdump {

using namespace qbx;

class SvfWriter {
 public:
  /// Hex digits per line of a long vector.
  static constexpr std::size_t kDigitsPerLine = 64;

  /// Reads the program from `source` (already validated); `name` is quoted in
  /// the opening comment.
  SvfWriter(std::ostream& out, const ByteSource& source, std::string name);

  /// Writes the whole SVF program.
  void write();

  /// Controller actions that were written as comments or in a form that does
  /// not give exactly the same clocks.
  std::uint64_t inexactActions() const { return inexact_; }

 private:
  std::ostream& out_;
  const ByteSource& source_;
  std::string name_;
  std::uint64_t inexact_ = 0;
};

}  // namespace qbxdump
