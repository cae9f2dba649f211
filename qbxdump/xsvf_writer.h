#pragma once

// XsvfWriter: writes a QBX program as XSVF, the binary form of SVF that small
// players take, doing on the TAP what the program does. The walk is the one
// --svf takes (tap_actions.h); the forms are XSVF's:
// - state moves: XSTATE, one instruction per clock where the move is not the
//   path players take (XSVF's readers end such a walk at every stable state);
// - scans: XSIR or XSIR2 for the IR, XSDR, or XTDOMASK and XSDRTDO for a DR
//   scan that compares; a header and trailer are folded into the scan's
//   bits, since XSVF has none; scans end in Run-Test/Idle or Pause (XENDIR,
//   XENDDR), any other end state follows as XSTATE;
// - runs: XWAITSTATE with the clocks and no time; TRST: XTRST;
// - XCOMPLETE at the end.
// What XSVF cannot say is an XCOMMENT with the record's number: an IR scan's
// expected TDO (XSIR compares nothing), user commands, controller register
// writes, a state move of no clocks. Vectors are read from the file as they
// are written, so any program takes the same memory.
//
// Example:
//   FileByteSource file("prog.qbx");
//   QbxDump::validate(file);
//   XsvfWriter(std::cout, file, "prog.qbx").write();

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "qbx/byte_source.h"
#include "qbxdump/tap_actions.h"

namespace qbxdump {

using namespace qbx;

class XsvfWriter : public ProgramWriter {
 public:
  XsvfWriter(std::ostream& out, const ByteSource& source, std::string name)
      : ProgramWriter(out, source, std::move(name), "--xsvf") {}

 protected:
  std::unique_ptr<ActionFormat> format(std::ostream& out, const ByteSource& source,
                                       ByteOrder order) const override;
};

}  // namespace qbxdump
