#pragma once

// TextWriter: the listing and the trace as lines of text (formats in
// docs/qbxdump.md).
//
// Listing, one line per record after four header lines:
//   7 @212 VECTOR #1 slot=3 macro=15 flags=expect-tdo,use-mask length=8 tdi[8]=AB tdo[8]=CD mask[8]=FF
// Trace, one line per started vector or register write:
//   SIR pre=110 len=8 tdi=AB tdo=CD mask=FF hdr=- trl=- post=10 -> RTI

#include <cstddef>
#include <optional>
#include <ostream>

#include "qbx/byte_source.h"
#include "qbxdump/dump_writer.h"
#include "qbxdump/hex_formatter.h"
#include "qbxdump/output_buffer.h"

namespace qbxdump {

using namespace qbx;

class TextWriter : public DumpWriter {
 public:
  /// Hex data longer than this many digits is shortened in the listing unless `full`.
  static constexpr std::size_t kShortDigits = 64;
  /// User-exec text longer than this is shortened in the listing unless `full`.
  static constexpr std::size_t kShortText = 256;

  /// Writes to `out`; data is read from `source`, whose words are in `order`.
  TextWriter(std::ostream& out, DumpMode mode, const ByteSource& source, ByteOrder order,
             bool full);

  void begin(const QbxHeader& header, const ProgramSummary& summary) override;
  void record(const QbxRecord& record) override;
  void event(const TraceEvent& event) override;
  void stopped(std::uint64_t lines) override;
  void end() override { out_.flush(); }

  /// Hands what was written so far to the stream (it is gathered in a buffer).
  void flush() { out_.flush(); }

 private:
  void data(const char* name, const DataField& field, bool invert);
  void optionalData(const char* name, const std::optional<DataField>& field, bool invert);

  OutputBuffer out_;
  std::ostream& stream_;
  const ByteSource& source_;
  HexFormatter hex_;
  DumpMode mode_;
  bool full_;
};

}  // namespace qbxdump
