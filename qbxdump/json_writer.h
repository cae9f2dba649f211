#pragma once

// JsonWriter: the listing or the trace as one JSON document, for scripts
// (format in docs/qbxdump.md). One record or event per line inside the array,
// so the document streams and a line-oriented tool can still follow it.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "qbx/byte_source.h"
#include "qbxdump/dump_writer.h"
#include "qbxdump/hex_formatter.h"
#include "qbxdump/output_buffer.h"

namespace qbxdump {

using namespace qbx;

class JsonWriter : public DumpWriter {
 public:
  /// Hex data longer than this many digits is shortened in the listing unless `full`.
  static constexpr std::size_t kShortDigits = 64;
  /// User-exec text longer than this is shortened in the listing unless `full`.
  static constexpr std::size_t kShortText = 256;

  /// Writes to `out`; `fileName` is quoted in the document; data is read from
  /// `source`, whose words are in `order`.
  JsonWriter(std::ostream& out, DumpMode mode, std::string fileName, const ByteSource& source,
             ByteOrder order, bool full);

  void begin(const QbxHeader& header, const ProgramSummary& summary) override;
  void record(const QbxRecord& record) override;
  void event(const TraceEvent& event) override;
  void stopped(std::uint64_t lines) override;
  void end() override;

 private:
  void separator();
  void data(const char* name, const DataField& field, bool invert, bool shorten);
  void optionalData(const char* name, const std::optional<DataField>& field, bool invert);
  void scan(const TraceEvent& event);

  OutputBuffer out_;
  std::ostream& stream_;
  DumpMode mode_;
  std::string fileName_;
  const ByteSource& source_;
  HexFormatter hex_;
  bool full_;
  bool first_ = true;
  std::uint64_t stoppedAfter_ = 0;  // 0: not stopped
};

}  // namespace qbxdump
