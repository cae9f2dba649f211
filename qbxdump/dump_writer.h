#pragma once

// DumpWriter: where the inspector's findings go, as text or as JSON. A run
// calls begin(), then record() for a listing or event() for a trace, in file
// order, then end().

#include <cstdint>
#include <optional>

#include "qbx/qbx_header.h"
#include "qbx/qbx_record.h"
#include "qbx/trace_event.h"

namespace qbxdump {

using namespace qbx;

/// What a run prints: every record, or what the controller does.
enum class DumpMode { Listing, Trace };

/// The program as a whole, for the summary before the records.
struct ProgramSummary {
  std::uint64_t fileSize = 0;  // bytes
  std::uint64_t clocks = 0;    // TCK clocks the program gives
  std::optional<double> tckHz;  // --tck: the frequency to give the run time at
};

class DumpWriter {
 public:
  virtual ~DumpWriter() = default;

  /// Before the first record or event.
  virtual void begin(const QbxHeader& header, const ProgramSummary& summary) = 0;
  /// One record of the listing.
  virtual void record(const QbxRecord& record) = 0;
  /// One line of the trace.
  virtual void event(const TraceEvent& event) = 0;
  /// When --max-lines ended the output after `lines` records or events, before end().
  virtual void stopped(std::uint64_t lines) = 0;
  /// After the last record or event.
  virtual void end() = 0;
};

}  // namespace qbxdump
