#pragma once

// ExecutionBlock: a named, append-only sequence of generator records. Records
// can hold scan vectors of millions of bits, so the block streams the record
// contents into a temporary file of its own and keeps in memory only its
// marker names and a read cursor: the writer reads the records back in the
// order they were appended, so no index of record positions is kept, and
// memory stays flat however many records a block holds.
//
// Example:
//   ExecutionBlock block("MAIN");
//   if (!block.appendRegister(QbxRegister::setupReset())) { ... }  // write failed
//   QbxRegister reg;
//   if (block.recordTag(0) == qbx::kRegisterTag && block.readRegister(0, reg)) { ... }
//
// Records are numbered from 0 in the order appended. Reading them in that
// order costs nothing beyond the reads themselves; reading any other record
// walks the file from the first record to it (only tests read out of order).
//
// The temporary file is created in $TMPDIR (else /tmp) without a name
// (O_TMPFILE; where the file system cannot, a unique name removed at once):
// only the descriptor keeps it, so no file is left behind however the process
// ends. Integers in it are in the machine's order; bit vectors take the
// "STIB" form of binary_format.h.
//
// A vector record whose three vectors are short (up to BitVector::kInlineWords
// words each) is stored in the compact form of binary_format.h, written and
// read back in one piece: a program of millions of short scans spends most of
// its block time there, and most state moves and runs take that form too.
//
// A vector long enough to live in a temporary file of its own is not copied:
// the block keeps a reference to it (the file is shared, and copied only if
// its owner changes it later) and stores only its number. Up to
// kMaxSharedVectors are kept so, since each holds a file open.
//
// Writes are buffered; the first failed write (disk full, I/O error) puts the
// block in a failed state for good, and every later append and read returns
// false. A read that reaches bytes still buffered flushes them first, and
// fails when that write fails; recordTag() reads a tag still buffered from
// the buffer, so that the read of the record is what fails.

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
#include "converter/generator/binary_format.h"
#include "converter/generator/qbx_records.h"

namespace converter::generator {

class ExecutionBlock {
 public:
  /// Bytes collected before they are written to the temporary file.
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  /// File-backed vectors kept by reference rather than copied into the file.
  static constexpr std::size_t kMaxSharedVectors = 64;
  /// Text of the std::runtime_error thrown when the temporary file cannot be made.
  static constexpr const char* kCreateFailed = "Unable to create temporary ExecutionBlock file";
  /// Text of the std::runtime_error thrown when recordTag() cannot read the file.
  static constexpr const char* kReadFailed = "Failed reading execution block";

  /// Creates the block and its temporary file; throws std::runtime_error
  /// (kCreateFailed) when the file cannot be created.
  explicit ExecutionBlock(std::string name);
  ~ExecutionBlock();
  ExecutionBlock(const ExecutionBlock&) = delete;
  ExecutionBlock& operator=(const ExecutionBlock&) = delete;

  /// The name given at creation.
  const std::string& name() const { return name_; }
  /// Number of records appended.
  std::size_t recordCount() const { return recordCount_; }
  /// Tag of record i (one of the qbx::k...Tag values; a compact vector record
  /// is a vector). Throws std::out_of_range when i is not below recordCount()
  /// and std::runtime_error (kReadFailed) when the file cannot be read there.
  std::uint32_t recordTag(std::size_t i) {
    // Reading in order, the cursor knows the tag already.
    if (atRecord(i)) return kindOf(cursorTag_);
    return recordTagSlow(i);
  }

  // Each append returns false when the record could not be written; the
  // record count then stays as it was.

  /// Appends a register write.
  [[nodiscard]] bool appendRegister(const QbxRegister& record);
  /// Appends a header or trailer pattern (tests; the generator appends its
  /// pattern without making a record of it first).
  [[nodiscard]] bool appendBuffer(const QbxBuffer& record);
  /// The same as appendBuffer, without copying the pattern into a record first.
  [[nodiscard]] bool appendBuffer(std::uint16_t kind, const BitVector& data);
  /// Appends a vector record (tests; the generator appends its vectors
  /// without copying them into a record first).
  [[nodiscard]] bool appendVector(const QbxVector& record);
  /// The same as appendVector, straight from the caller's vectors (the same
  /// vector may be passed for several parts).
  [[nodiscard]] bool appendVector(std::uint32_t macroCode, std::uint32_t length, bool expectTdo,
                                  bool useMask, bool loadOnTheFly, const BitVector& tdi,
                                  const BitVector& tdo, const BitVector& mask) {
    const std::uint32_t flags = (expectTdo ? qbx::kStoredExpectTdo : 0) | (useMask ? qbx::kStoredUseMask : 0) |
                                (loadOnTheFly ? qbx::kStoredLoadOnTheFly : 0);
    if (isShort(tdi) && isShort(tdo) && isShort(mask)) return putShortVector(macroCode, length, flags, tdi, tdo, mask);
    return putLongVector(macroCode, length, flags, tdi, tdo, mask);
  }
  /// Appends a user command; it counts towards the marker ordinals.
  [[nodiscard]] bool appendUserExec(const QbxUserExec& record);
  /// Appends a marker named `name`; false, writing nothing, when `name` is
  /// already a marker of this block.
  /// (Only tagExecutionBlockLocation writes markers, and no path of the
  /// converter calls it; the tests do.)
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
  // put() of the first `count` of `room` bytes at `data`: when the buffer has
  // room for all of them they are copied whole, a fixed-size copy being a few
  // moves where one of `count` bytes is a library call.
  template <std::size_t Room>
  void putUpTo(const void* data, std::size_t count) {
    if (!failed_ && writeBuffer_.size() - writeUsed_ >= Room) {
      std::memcpy(writeBuffer_.data() + writeUsed_, data, Room);
      writeUsed_ += count;
      end_ += count;
      return;
    }
    put(data, count);
  }
  void putSlow(const void* data, std::size_t count);
  void putU16(std::uint16_t value) { put(&value, sizeof value); }
  void putU32(std::uint32_t value) { put(&value, sizeof value); }
  void putBitVector(const BitVector& vector);
  // A vector that fits the compact record.
  static bool isShort(const BitVector& v) {
    return v.wordCount() <= qbx::kShortVectorWords && v.length() <= 32 * qbx::kShortVectorWords;
  }
  bool putShortVector(std::uint32_t macroCode, std::uint32_t length, std::uint32_t flags, const BitVector& tdi,
                      const BitVector& tdo, const BitVector& mask);
  bool putLongVector(std::uint32_t macroCode, std::uint32_t length, std::uint32_t flags, const BitVector& tdi,
                     const BitVector& tdo, const BitVector& mask);
  bool flushWrites();
  bool beginAppend() const;
  bool finishAppend();

  // The read cursor: record cursorRecord_ starts at cursorPosition_; its
  // stored tag, once read, is cursorTag_ (0 before). Reading in order, each
  // read leaves the cursor at the next record with its tag read, when the
  // read buffer holds it, so the common case below is inline.
  static std::uint32_t kindOf(std::uint16_t storedTag) {
    return storedTag == static_cast<std::uint16_t>(qbx::kShortVectorTag) ? qbx::kVectorTag : storedTag;
  }
  bool atRecord(std::size_t i) const { return i == cursorRecord_ && cursorTag_ != 0 && !failed_; }
  std::uint32_t recordTagSlow(std::size_t i);
  bool seekRecord(std::size_t i);
  bool skipRecord();
  bool storedTagAtCursor(std::uint16_t& tag);
  bool beginRead(std::size_t i, std::uint32_t tag) {
    std::uint16_t stored = cursorTag_;
    if (!atRecord(i) && (!seekRecord(i) || !storedTagAtCursor(stored))) return false;
    if (kindOf(stored) != tag) return false;
    readPosition_ = cursorPosition_ + qbx::kTagBytes;
    return true;
  }
  // Record i has been read whole: the cursor moves on to the next.
  bool finishRead(std::size_t i) {
    cursorRecord_ = i + 1;
    cursorPosition_ = readPosition_;
    cursorTag_ = 0;
    if (readPosition_ >= readBufferStart_ && readPosition_ - readBufferStart_ + sizeof cursorTag_ <= readBufferLength_) {
      std::memcpy(&cursorTag_, readBuffer_.data() + (readPosition_ - readBufferStart_), sizeof cursorTag_);
    }
    return true;
  }
  bool get(void* data, std::size_t count) {
    if (!failed_ && readPosition_ >= readBufferStart_ &&
        readPosition_ - readBufferStart_ + count <= readBufferLength_) {
      std::memcpy(data, readBuffer_.data() + (readPosition_ - readBufferStart_), count);
      readPosition_ += count;
      return true;
    }
    return getSlow(data, count);
  }
  // get() of a record of at most `Room` bytes whose size only its first
  // bytes tell: when all `Room` are in the read buffer, one fixed-size copy
  // (the caller then moves readPosition_ on by the real size), else false.
  template <std::size_t Room>
  bool peekUpTo(void* data) const {
    if (failed_ || readPosition_ < readBufferStart_ || readPosition_ - readBufferStart_ + Room > readBufferLength_) {
      return false;
    }
    std::memcpy(data, readBuffer_.data() + (readPosition_ - readBufferStart_), Room);
    return true;
  }
  bool getSlow(void* data, std::size_t count);
  bool getU16(std::uint16_t& value) { return get(&value, sizeof value); }
  bool getU32(std::uint32_t& value) { return get(&value, sizeof value); }
  bool getBitVector(BitVector& vector);
  bool getShortVector(QbxVector& out);

  std::string name_;
  converter::bitvector::ScratchFile file_;
  bool failed_ = false;
  std::size_t recordCount_ = 0;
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

  std::size_t cursorRecord_ = 0;
  std::uint64_t cursorPosition_ = 0;
  std::uint16_t cursorTag_ = 0;
};

}  // namespace converter::generator
