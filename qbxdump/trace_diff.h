#pragma once

// TraceDiff: compares two QBX programs by what they do, not by their bytes:
// both are replayed side by side and their trace lines (the lines --trace
// prints, plus one line per user command) are compared one by one, after a
// first line naming the header's initial state. Macro and vector slots, byte
// order and which data a slot already held do not show in the trace, so a
// program converted with -L, another byte order or another MaximumVectors
// compares equal to the original.
//
// Both files are streamed; only the two current lines are held.
//
// Example:
//   TraceDiff diff(a, "a.qbx", b, "b.qbx", DiffOptions{});
//   if (!diff.run(std::cout)) ...   // the first difference was printed

#include <cstdint>
#include <ostream>
#include <string>

#include "qbx/byte_source.h"

namespace qbxdump {

using namespace qbx;

struct DiffOptions {
  /// Leave out the vector-interrupt writes (INTCTRL bits 0-2) that qbxconv puts
  /// before load-on-the-fly vectors when VectorInterruptEnable is set.
  bool ignoreInterruptWrites = false;
};

class TraceDiff {
 public:
  /// Both sources must have passed QbxDump::validate().
  TraceDiff(const ByteSource& a, std::string nameA, const ByteSource& b, std::string nameB,
            DiffOptions options);

  /// Compares the two programs; true when they do the same. Otherwise writes
  /// the first difference to `out`: the line number, and for each file the
  /// record and byte that caused its line, and the line.
  bool run(std::ostream& out);

  /// Trace lines compared (the initial-state line included).
  std::uint64_t linesCompared() const { return lines_; }

 private:
  const ByteSource& a_;
  std::string nameA_;
  const ByteSource& b_;
  std::string nameB_;
  DiffOptions options_;
  std::uint64_t lines_ = 0;
};

}  // namespace qbxdump
