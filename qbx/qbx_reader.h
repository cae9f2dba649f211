#pragma once

// QbxReader: walks a QBX file record by record and checks everything a record
// says about itself: type, length, per-type index, data lengths against the
// length word, field ranges. At the end, checkTotals() holds the header's
// counts and longest values against what was found. What records say about
// each other (slots, the TAP) is ControllerModel's business.
//
// Memory stays the same for any file size: record fields are read through a
// small window and data words are skipped, only their offsets are kept.
//
// Example:
//   QbxReader reader(source);
//   reader.readHeader();
//   while (auto record = reader.next()) { ... }
//   reader.checkTotals();

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "qbx/byte_source.h"
#include "qbx/byte_window.h"
#include "qbx/qbx_header.h"
#include "qbx/qbx_record.h"

namespace qbx {

class QbxReader {
 public:
  /// Where a reader stands between two records, with what it has counted so
  /// far: enough for another reader of the same file to go on from there
  /// (a listing keeps one every few thousand records rather than the records).
  struct Place {
    std::uint64_t position = 0;
    std::uint64_t recordNumber = 0;
    std::array<std::uint64_t, 5> counts{};
    std::uint32_t longestVector = 0;
    std::uint32_t longestBuffer = 0;
  };

  explicit QbxReader(const ByteSource& source);

  /// Reads and checks the header; throws QbxFormatError when it is malformed.
  const QbxHeader& readHeader();
  /// The next record, checked; std::nullopt at the end of the file. Throws
  /// QbxFormatError for a malformed record. readHeader() must come first.
  std::optional<QbxRecord> next();
  /// The same, written into `record` (false at the end, `record` then as it
  /// was): a walk that keeps one record fills it anew each time, in place.
  bool next(QbxRecord& record);
  /// After the last record: throws QbxFormatError when a header count or
  /// longest value disagrees with the records found.
  void checkTotals() const;

  /// Where the reader stands now; readHeader() must come first.
  Place place() const;
  /// Reads the header, then goes on from `place`, which a reader of the same
  /// file gave: next() returns the record that reader would have returned.
  void resumeAt(const Place& place);

  const QbxHeader& header() const { return header_; }
  /// `count` bytes at `offset` if the reader has them at hand (the records
  /// just read, most often), else null: a vector's data, fetched without
  /// another read of the file.
  const std::uint8_t* heldBytes(std::uint64_t offset, std::size_t count) const {
    return window_.held(offset, count);
  }
  /// Records of each type found so far.
  std::uint64_t macroCount() const { return counts_[1]; }
  std::uint64_t vectorCount() const { return counts_[2]; }
  std::uint64_t bufferCount() const { return counts_[0]; }
  std::uint64_t registerCount() const { return counts_[3]; }
  std::uint64_t userExecCount() const { return counts_[4]; }

 private:
  [[noreturn]] void failHeader(int word, const std::string& what) const;
  [[noreturn]] void failRecord(const std::string& what) const;
  std::uint32_t word(const std::uint8_t* bytes, int index) const;
  void checkUserExec(QbxRecord& record, UserExecRecord& body) const;
  // The record's type, length and index, checked against the file and the
  // counts so far; then the body of each type, checked on its own.
  // Returns the record's first bytes, its fixed part at least.
  const std::uint8_t* readPrefix(QbxRecord& record);
  void readBuffer(const QbxRecord& record, const std::uint8_t* fixed, BufferRecord& body);
  void readMacro(const std::uint8_t* fixed, MacroRecord& body) const;
  void readVector(const QbxRecord& record, const std::uint8_t* fixed, VectorRecord& body);
  void readRegister(const std::uint8_t* fixed, RegisterRecord& body) const;
  void readUserExec(QbxRecord& record, const std::uint8_t* fixed, UserExecRecord& body) const;

  const ByteSource& source_;
  ByteWindow window_;
  QbxHeader header_;
  bool headerRead_ = false;
  std::uint64_t size_ = 0;          // the file's size, taken with the header
  std::uint64_t position_ = 0;      // offset of the next record
  std::uint64_t recordNumber_ = 0;  // number of the next record
  std::uint64_t recordOffset_ = 0;  // offset of the record being checked
  std::array<std::uint64_t, 5> counts_{};  // by type: buffer, macro, vector, register, user exec
  std::uint32_t longestVector_ = 0;
  std::uint32_t longestBuffer_ = 0;
};

}  // namespace qbx
