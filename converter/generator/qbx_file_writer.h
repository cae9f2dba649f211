#pragma once

// QbxFileWriter: puts the records of a QBX program into the output stream,
// one function per record kind, numbering and counting them for the header.
// The generator decides what goes into the program (which macro slot, which
// vector slot, which data); the writer only knows how each record looks.
//
// Example:
//   QbxFileWriter writer(output, ByteOrder::LittleEndian);
//   writer.start(TLR, TLR);                       // placeholder header
//   writer.writeRegister({registers::kStart, ...});
//   const QbxCounts counts = writer.flushRecords();
//   writer.rewriteHeader();                        // with the final counts
//
// Bytes are buffered, so a write failure may show only a few records later;
// it is reported with the record being written then, or by flushRecords()
// with the last one. Each failure throws TapGeneratorException with its message.

#include <cstdint>
#include <ostream>

#include "converter/generator/binary_format.h"
#include "converter/generator/byte_writer.h"
#include "converter/generator/qbx_records.h"
#include "converter/generator/tap_generator.h"
#include "converter/generator/vector_slot_cache.h"
#include "converter/tap/tap_state.h"

namespace converter::generator {

/// Counts of the records written, and the longest data, for the header.
struct QbxCounts {
  std::uint32_t macros = 0;
  std::uint32_t vectors = 0;
  std::uint32_t buffers = 0;
  std::uint32_t registers = 0;
  std::uint32_t userExecs = 0;
  std::uint32_t longestVector = 0;
  std::uint32_t longestBuffer = 0;
};

class QbxFileWriter {
 public:
  QbxFileWriter(std::ostream& output, ByteOrder byteOrder);

  /// Writes the header with zero counts; rewriteHeader() fills them in.
  void start(converter::tap::TapState initialState, converter::tap::TapState finalState);
  void writeBuffer(const QbxBuffer& buffer);
  void writeUserExec(const QbxUserExec& userExec);
  /// A register write; `failure` names what it was written for. (Inline:
  /// every vector of a program is followed by one.)
  void writeRegister(const QbxRegister& record, const char* failure) {
    out_.putU32s({qbx::kRegisterRecord, qbx::kRegisterBytes, counts_.registers, record.registerNumber, record.mask,
                  record.value});
    ++counts_.registers;
    check(failure);
  }
  /// Loads `macroCode` into the macro slot of `slotField` (slot + 1).
  void writeMacro(std::uint32_t slotField, std::uint32_t macroCode);
  /// The vector record of `vector` as `placement` sends it, when it sends anything.
  void writeVector(const QbxVector& vector, const VectorSlotCache::Placement& placement,
                   std::uint32_t slotField);
  /// Counts a vector length that reached the file by other means (a cached slot).
  void noteLongestVector(std::uint32_t bits);
  /// Flushes every record and returns the final counts.
  QbxCounts flushRecords();
  /// Rewrites the header at the start of the file with the final counts,
  /// flushing any records still buffered first.
  void rewriteHeader();

 private:
  void writeHeader();
  // A vector record whose vectors are all short, in one piece; any other.
  void writeShortVector(const QbxVector& vector, const VectorSlotCache::Placement& placement,
                        std::uint32_t control);
  void writeLongVector(const QbxVector& vector, const VectorSlotCache::Placement& placement,
                       std::uint32_t control);
  // Checks the stream after a record and remembers what was written last.
  void check(const char* failure) {
    lastWrite_ = failure;
    if (!out_.good()) throw TapGeneratorException(failure);
  }

  std::ostream& output_;
  ByteWriter out_;
  QbxCounts counts_;
  std::uint32_t stateWord_ = 0;
  const char* lastWrite_;
};

}  // namespace converter::generator
