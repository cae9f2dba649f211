#pragma once

// ExecutionBlock: a named, append-only sequence of generator records. Records
// can hold scan vectors of millions of bits, so the block keeps only a small
// index in memory (tag and file position per record, plus its marker names)
// and streams the record contents into a temporary file of its own.
//
// Example:
//   ExecutionBlock block("MAIN");
//   if (!block.appendRegister(QbxRegister::setupReset())) { ... }  // write failed
//   QbxRegister reg;
//   if (block.recordTag(0) == qbx::kRegisterTag && block.readRegister(0, reg)) { ... }
//
// The temporary file is created in $TMPDIR (else /tmp) without a name
// (O_TMPFILE; where the file system cannot, a unique name removed at once):
// only the descriptor keeps it, so no file is left behind however the process
// ends. Integers in it are in the machine's order; bit vectors take the
// "STIB" form of binary_format.h.
//
// A vector long enough to live in a temporary file of its own is not copied:
// the block keeps a reference to it (the file is shared, and copied only if
// its owner changes it later) and stores only its number. Up to
// kMaxSharedVectors are kept so, since each holds a file open.
//
// Records of short vectors (up to BitVector::kInlineWords words) are stored,
// and read back from the read buffer, in one piece each, without a field-by-
// field walk: a program of millions of short scans spends most of its block
// time there.
//
// Writes are buffered; the first failed write (disk full, I/O error) puts the
// block in a failed state for good, and every later append and read returns
// false. Reads flush the pending writes first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/bitvector/spare_arrays.h"
#include "converter/bitvector/temp_file.h"
#include "converter/generator/qbx_records.h"
#include "converter/generator/record_index.h"

namespace converter::generator {

class ExecutionBlock {
 public:
  /// Bytes collected before they are written to the temporary file.
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  /// File-backed vectors kept by reference rather than copied into the file.
  static constexpr std::size_t kMaxSharedVectors = 64;
  /// Text of the std::runtime_error thrown when the temporary file cannot be made.
  static constexpr const char* kCreateFailed = "Unable to create temporary ExecutionBlock file";

  /// Creates the block and its temporary file; throws std::runtime_error
  /// (kCreateFailed) when the file cannot be created.
  explicit ExecutionBlock(std::string name);
  ~ExecutionBlock();
  ExecutionBlock(const ExecutionBlock&) = delete;
  ExecutionBlock& operator=(const ExecutionBlock&) = delete;

  /// The name given at creation.
  const std::string& name() const { return name_; }
  /// Number of records appended.
  std::size_t recordCount() const { return index_.size(); }
  /// Tag of record i (one of the qbx::k...Tag values), for i below recordCount().
  std::uint32_t recordTag(std::size_t i) const;

  // Each append returns false when the record could not be written; the index
  // then stays as it was.

  /// Appends a register write.
  [[nodiscard]] bool appendRegister(const QbxRegister& record);
  /// Appends a header or trailer pattern.
  [[nodiscard]] bool appendBuffer(const QbxBuffer& record);
  /// The same as appendBuffer, without copying the pattern into a record first.
  [[nodiscard]] bool appendBuffer(std::uint16_t kind, const BitVector& data);
  /// Appends a vector record.
  [[nodiscard]] bool appendVector(const QbxVector& record);
  /// The same as appendVector, straight from the caller's vectors (the same
  /// vector may be passed for several parts).
  [[nodiscard]] bool appendVector(std::uint32_t macroCode, std::uint32_t length, bool expectTdo,
                                  bool useMask, bool loadOnTheFly, const BitVector& tdi,
                                  const BitVector& tdo, const BitVector& mask);
  /// Appends a user command; it counts towards the marker ordinals.
  [[nodiscard]] bool appendUserExec(const QbxUserExec& record);
  /// Appends a marker named `name`; false, writing nothing, when `name` is
  /// already a marker of this block.
  /// (Only tagExecutionBlockLocation writes markers, and no path calls it.)
  [[nodiscard]] bool appendMarker(const std::string& name);

  // Each read returns false when i is out of range, record i has another tag,
  // or the file cannot be read.

  /// Reads register record i.
  [[nodiscard]] bool readRegister(std::size_t i, QbxRegister& out);
  /// Reads buffer record i; a stored pattern without its "STIB" tag leaves
  /// `out.data` as it was.
  [[nodiscard]] bool readBuffer(std::size_t i, QbxBuffer& out);
  /// Reads vector record i into `out`, reusing its vectors' storage.
  [[nodiscard]] bool readVector(std::size_t i, QbxVector& out);
  /// Reads user-exec record i up to two NULs in a row (or a leading NUL), so
  /// an empty argument ends it; `stringCount` counts the non-empty strings.
  [[nodiscard]] bool readUserExec(std::size_t i, QbxUserExec& out);
  /// Reads marker record i; also false when the name read is not a marker of
  /// this block. `ordinal` counts marker and user-exec records up to it, from 1.
  [[nodiscard]] bool readMarker(std::size_t i, std::string& name, int& ordinal);

  /// Bytes appended to the temporary file so far.
  std::uint64_t fileBytes() const { return end_; }
  /// The whole temporary file (tests and diagnostics); empty when it cannot be read.
  std::string fileContents();

 private:
  // put() and get() move a few bytes at a time for most fields: the common
  // case, all within the buffer, is inline; the rest goes to the ...Slow forms.
  void put(const void* data, std::size_t count) {
    if (!failed_ && count <= writeBuffer_.size() - writeUsed_) {
      std::memcpy(writeBuffer_.data() + writeUsed_, data, count);
      writeUsed_ += count;
      end_ += count;
      return;
    }
    putSlow(data, count);
  }
  void putSlow(const void* data, std::size_t count);
  void putU16(std::uint16_t value) { put(&value, sizeof value); }
  void putU32(std::uint32_t value) { put(&value, sizeof value); }
  void putBitVector(const BitVector& vector);
  bool flushWrites();
  bool beginAppend();
  bool finishAppend(std::uint32_t tag, std::uint64_t position);

  bool beginRead(std::size_t i, std::uint32_t tag);
  bool get(void* data, std::size_t count) {
    if (!failed_ && readPosition_ >= readBufferStart_ &&
        readPosition_ - readBufferStart_ + count <= readBufferLength_) {
      std::memcpy(data, readBuffer_.data() + (readPosition_ - readBufferStart_), count);
      readPosition_ += count;
      return true;
    }
    return getSlow(data, count);
  }
  bool getSlow(void* data, std::size_t count);
  bool getU16(std::uint16_t& value) { return get(&value, sizeof value); }
  bool getU32(std::uint32_t& value) { return get(&value, sizeof value); }
  bool getBitVector(BitVector& vector);

  std::string name_;
  converter::bitvector::ScratchFile file_;
  bool failed_ = false;
  // Index entries: file position in the high 48 bits, the 16-bit tag below.
  RecordIndex index_;
  std::map<std::string, int> marks_;
  int markCount_ = 0;

  std::vector<BitVector> shared_;
  // Arrays of the vectors read back, their copies in the vector-slot cache
  // included, which serve the next ones.
  std::shared_ptr<converter::bitvector::SpareArrays> spares_ =
      std::make_shared<converter::bitvector::SpareArrays>();

  std::vector<unsigned char> writeBuffer_;
  std::size_t writeUsed_ = 0;
  std::uint64_t flushedEnd_ = 0;  // bytes already in the file
  std::uint64_t end_ = 0;         // bytes appended, buffered ones included

  std::vector<unsigned char> readBuffer_;
  std::uint64_t readBufferStart_ = 0;
  std::size_t readBufferLength_ = 0;
  std::uint64_t readPosition_ = 0;
};

}  // namespace converter::generator
