/*
 * Writes a QBX file to an ostream through a ByteWriter in the chosen byte order. start() must come
 * first: it builds the header state word and writes a header whose counts are still zero. Buffer,
 * user exec, macro and vector records follow, each numbered with the running count of its kind.
 * The writer counts a record only after check() has run on its bytes. flushRecords() pushes
 * buffered bytes and returns the counts. rewriteHeader() then seeks back to offset 0 and writes
 * the same-sized header again with the final counts.
 */
#include "converter/generator/qbx_file_writer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "converter/generator/binary_format.h"
#include "converter/generator/generator_messages.h"

namespace converter::generator {

// lastWrite_ holds the text flushRecords() throws on a failed flush.
QbxFileWriter::QbxFileWriter(std::ostream& output, ByteOrder byteOrder)
    : output_(output), out_(output, byteOrder), lastWrite_(messages::kWriteHeaderFailed) {}

void QbxFileWriter::start(converter::tap::TapState initialState, converter::tap::TapState finalState) {
  // Both TAP state codes go into bit fields of one word, which is kept so that rewriteHeader() can
  // write it again.
  stateWord_ = (converter::tap::headerStateCode(initialState) << qbx::kHeaderInitialStateShift) |
               (converter::tap::headerStateCode(finalState) << qbx::kHeaderFinalStateShift);
  writeHeader();
}

void QbxFileWriter::writeHeader() {
  // The start offset serves only the size assert, so builds without asserts skip the check.
  const std::uint64_t start = out_.bytesPut();
  out_.putU32(qbx::kMagic);
  out_.putU32(qbx::kVersionWord);
  out_.putU32(counts_.longestVector);
  out_.putU32(counts_.longestBuffer);
  out_.putU32(counts_.macros);
  out_.putU32(counts_.vectors);
  out_.putU32(counts_.buffers);
  out_.putU32(counts_.registers);
  out_.putU32(stateWord_);
  // The zero padding keeps both header writes exactly kHeaderBytes long, so the rewrite covers the
  // first header and nothing after it.
  out_.putZeros((qbx::kHeaderWords - qbx::kHeaderReserved) * qbx::kWordBytes);
  assert(out_.bytesPut() - start == qbx::kHeaderBytes);
  (void)start;
}

void QbxFileWriter::writeBuffer(const QbxBuffer& buffer) {
  const std::uint64_t words = qbx::dataWords(buffer.data.length());
  out_.putU32(qbx::kBufferRecord);
  // The size field counts the fixed words plus the data words, and the record number is the count
  // of earlier buffers, so buffers are numbered from 0.
  out_.putU32(static_cast<std::uint32_t>(qbx::kBufferFixedBytes + words * qbx::kWordBytes));
  out_.putU32(counts_.buffers);
  out_.putU32(buffer.kind);
  out_.putU32(buffer.data.length());
  out_.putBitVector(buffer.data);
  check(messages::kWriteBufferFailed);
  ++counts_.buffers;
  counts_.longestBuffer = std::max(counts_.longestBuffer, buffer.data.length());
}

void QbxFileWriter::writeUserExec(const QbxUserExec& userExec) {
  const std::uint64_t padded = qbx::userExecPaddedBytes(userExec.bytes.size());
  // The sum is taken in 64 bits, so a user exec too long for the 32-bit size field throws before
  // any byte is written.
  if (qbx::kUserExecFixedBytes + padded > UINT32_MAX) {
    throw TapGeneratorException(messages::kWriteUserExecFailed);
  }
  out_.putU32(qbx::kUserExecRecord);
  out_.putU32(static_cast<std::uint32_t>(qbx::kUserExecFixedBytes + padded));
  out_.putU32(counts_.userExecs);
  out_.putU32(0);
  out_.putBytes(userExec.bytes.data(), userExec.bytes.size());
  out_.putZeros(static_cast<std::size_t>(padded - userExec.bytes.size()));
  check(messages::kWriteUserExecFailed);
  ++counts_.userExecs;
}

void QbxFileWriter::writeMacro(std::uint32_t slotField, std::uint32_t macroCode) {
  out_.putU32s({qbx::kMacroRecord, qbx::kMacroBytes, counts_.macros, slotField, macroCode});
  check(messages::kWriteMacroFailed);
  ++counts_.macros;
}

void QbxFileWriter::writeVector(const QbxVector& vector, const VectorSlotCache::Placement& p,
                                std::uint32_t slotField) {
  // A placement that sends nothing writes no record and leaves the vector count alone.
  if (!(p.sendTdi || p.sendTdo || p.sendMask || p.sendControl)) return;
  // The control word packs the masked vector slot, the macro slot field and the three flag bits.
  const std::uint32_t control = ((p.slot & qbx::kControlSlotMask) << qbx::kControlVectorSlotShift) |
                                (slotField << qbx::kControlMacroSlotShift) |
                                (vector.loadOnTheFly ? qbx::kControlLoadOnTheFly : 0) |
                                (vector.expectTdo ? qbx::kControlExpectTdo : 0) |
                                (vector.useMask ? qbx::kControlUseMask : 0);
  // The short form is used only when all three parts fit kShortWords words each; one long part
  // sends the whole record to the long form.
  if (ByteWriter::isShort(vector.tdi) && ByteWriter::isShort(vector.tdo) && ByteWriter::isShort(vector.mask)) {
    writeShortVector(vector, p, control);
  } else {
    writeLongVector(vector, p, control);
  }
  check(messages::kWriteVectorFailed);
  ++counts_.vectors;
}

void QbxFileWriter::writeShortVector(const QbxVector& vector, const VectorSlotCache::Placement& p,
                                     std::uint32_t control) {
  // The data go first, behind the room left for the fixed words, which then
  // know the sizes.
  unsigned char* const start = out_.room(qbx::kVectorFixedBytes + 3 * ByteWriter::kShortWords * qbx::kWordBytes);
  unsigned char* at = start + qbx::kVectorFixedBytes;
  const BitVector* const parts[] = {&vector.tdi, &vector.tdo, &vector.mask};
  const bool send[] = {p.sendTdi, p.sendTdo, p.sendMask};
  std::uint32_t bits[] = {0, 0, 0};
  for (unsigned k = 0; k < 3; ++k) {
    if (!send[k]) continue;
    // encodeShortVector returns the words it wrote. An unsent part takes no bytes and keeps bit
    // length 0.
    at += qbx::kWordBytes * out_.encodeShortVector(*parts[k], at);
    bits[k] = parts[k]->length();
  }
  // The record size counts only the bytes used, which is less than the room reserved for three
  // full parts.
  const auto bytes = static_cast<std::uint32_t>(at - start);
  out_.encodeU32s({qbx::kVectorRecord, bytes, counts_.vectors, control, vector.length, bits[0], bits[1], bits[2]},
                  start);
  // Only the used bytes become output; the rest of the room is dropped.
  out_.commit(bytes);
}

void QbxFileWriter::writeLongVector(const QbxVector& vector, const VectorSlotCache::Placement& p,
                                    std::uint32_t control) {
  // An unsent part is given 0 bits, so its length field and its data words (none) agree.
  const std::uint32_t tdi_bits = p.sendTdi ? vector.tdi.length() : 0;
  const std::uint32_t tdo_bits = p.sendTdo ? vector.tdo.length() : 0;
  const std::uint32_t mask_bits = p.sendMask ? vector.mask.length() : 0;
  const std::uint64_t bytes =
      qbx::kVectorFixedBytes +
      qbx::kWordBytes * (qbx::dataWords(tdi_bits) + qbx::dataWords(tdo_bits) + qbx::dataWords(mask_bits));
  // Three vectors of 2^32 - 1 bits still fit the 32-bit length field.
  static_assert(qbx::kVectorFixedBytes + 3 * qbx::kWordBytes * qbx::dataWords(UINT32_MAX) <= UINT32_MAX);
  const std::uint64_t start = out_.bytesPut();
  out_.putU32s({qbx::kVectorRecord, static_cast<std::uint32_t>(bytes), counts_.vectors, control, vector.length,
                tdi_bits, tdo_bits, mask_bits});
  if (p.sendTdi) out_.putBitVector(vector.tdi);
  if (p.sendTdo) out_.putBitVector(vector.tdo);
  if (p.sendMask) out_.putBitVector(vector.mask);
  assert(out_.bytesPut() - start == bytes);
  (void)start;
}

// writeVector never raises the longest vector, so it only changes here.
void QbxFileWriter::noteLongestVector(std::uint32_t bits) {
  counts_.longestVector = std::max(counts_.longestVector, bits);
}

QbxCounts QbxFileWriter::flushRecords() {
  // Every record must have reached the stream before success is reported.
  if (!out_.flush()) throw TapGeneratorException(lastWrite_);
  return counts_;
}

void QbxFileWriter::rewriteHeader() {
  // Records still buffered must reach the file before the stream moves back
  // to its start, or they would land over the header instead of after it.
  (void)flushRecords();
  // The ostream is flushed before the seek so that its own buffer lands at the end, not at offset
  // 0. A failed seek or flush shows in fail().
  output_.flush();
  output_.seekp(0);
  output_.flush();
  if (output_.fail()) throw TapGeneratorException(messages::kRewindFailed);
  // The same state word and the final counts are written over the first header at offset 0.
  writeHeader();
  // A header that did not reach the file leaves the zero counts of the first
  // one: that is a broken file, not a success.
  if (!out_.flush() || !output_.flush()) throw TapGeneratorException(messages::kWriteHeaderFailed);
}

}  // namespace converter::generator
