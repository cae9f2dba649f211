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

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "qbx/byte_source.h"
#include "qbxdump/tap_actions.h"

namespace qbxdump {

using namespace qbx;

class SvfWriter : public ProgramWriter {
 public:
  /// Hex digits per line of a long vector.
  static constexpr std::size_t kDigitsPerLine = 64;

  SvfWriter(std::ostream& out, const ByteSource& source, std::string name)
      : ProgramWriter(out, source, std::move(name), "--svf") {}

 protected:
  std::unique_ptr<ActionFormat> format(std::ostream& out, const ByteSource& source,
                                       ByteOrder order) const override;
};

}  // namespace qbxdump
