/*
 * Reads and checks a QBX file one record at a time. readHeader() must run first: it finds the byte
 * order from the magic word and checks the version, state and reserved words. It also stores the
 * file size and the first record's offset, which next() needs. Each next() call checks a record's
 * prefix (type, length, per-type index) through the window, then the body for that type, and only
 * then advances the position, counts and record number. checkTotals() then compares the header's
 * counts and longest values with what next() gathered. place() and resumeAt() let another reader
 * of the same file carry on from a saved point with those totals.
 */
#include "qbx/qbx_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "qbx/hex_word.h"
#include "qbx/macro_code.h"
#include "qbx/qbx_format_error.h"
#include "qbx/qbx_layout.h"

namespace qbx {
namespace {

// Indexed by the type word minus kBufferRecord (0 buffer to 4 user-exec), the same order as
// counts_ and kFixedBytes. readPrefix looks a name up only after its type range check, so the
// index stays within 0 to 4.
constexpr std::array<std::string_view, 5> kTypeNames = {"buffer", "macro", "vector", "register",
                                                        "user-exec"};
// Codes 1 to 16 are the TAP states 0 to 15; 0 is "not known".
constexpr std::uint32_t kHighestStateCode = 16;

// Formats the first four bytes as they stand in the file, e.g. "51 58 42 51". The 11 characters
// and the closing NUL fit the 16-byte buffer.
std::string hexBytes(const std::uint8_t* bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  return text;
}

// Maps a header state code to a state: code 0 gives 99, the marker for a state not known, and
// codes 1 to 16 give 0 to 15, so code 2 gives state 1. readHeader rejects codes above 16 before
// calling this.
int stateFromCode(std::uint32_t code) { return code == 0 ? 99 : static_cast<int>(code) - 1; }

}  // namespace

// source_ is held by reference, so the source must outlive the reader.
QbxReader::QbxReader(const ByteSource& source) : source_(source), window_(source) {}

// Decodes word `index` (byte 4 * index) of `bytes` in the header's byte order. Its values mean
// something only once readHeader has set header_.byteOrder.
std::uint32_t QbxReader::word(const std::uint8_t* bytes, int index) const {
  return decodeWord(bytes + 4 * index, header_.byteOrder);
}

// Header words are 4 bytes apart from byte 0, so the offset is 4 * word_index: word 8, the state
// word, is reported at byte 32.
void QbxReader::failHeader(int word_index, const std::string& what) const {
  const std::uint64_t offset = 4ull * static_cast<unsigned>(word_index);
  throw QbxFormatError(offset, "header word " + std::to_string(word_index) + " at byte " +
                                   std::to_string(offset) + ": " + what);
}

// Uses recordNumber_ and recordOffset_, which name the record under check. readPrefix sets
// recordOffset_ first, and next() increments recordNumber_ only after the body has passed.
void QbxReader::failRecord(const std::string& what) const {
  throw recordError(recordNumber_, recordOffset_, what);
}

// The size check comes before the window read so that all 96 header bytes exist; an empty file
// reports 0 bytes.
const QbxHeader& QbxReader::readHeader() {
  const std::uint64_t size = source_.size();
  if (size < kHeaderBytes) {
    throw QbxFormatError(0, "header at byte 0: the file has " + std::to_string(size) +
                                " bytes; a QBX header needs " + std::to_string(kHeaderBytes));
  }
  const std::uint8_t* bytes = window_.bytes(0, kHeaderBytes);
  // The magic is tried as big-endian, then as little-endian. The two byte patterns differ, so at
  // most one matches, and that match fixes the byte order for every later word() call.
  if (decodeWord(bytes, ByteOrder::BigEndian) == kMagic) {
    header_.byteOrder = ByteOrder::BigEndian;
  } else if (decodeWord(bytes, ByteOrder::LittleEndian) == kMagic) {
    header_.byteOrder = ByteOrder::LittleEndian;
  } else {
    // failHeader throws, so no path leaves this branch without a byte order.
    failHeader(0, "magic bytes " + hexBytes(bytes) +
                      " are neither 51 42 58 32 (big-endian) nor 32 58 42 51 (little-endian)");
  }
  // Read only now, because word() depends on the byte order just set.
  const std::uint32_t version = word(bytes, 1);
  if (version != kVersionWord) {
    failHeader(1, "version word " + hex32(version) + ", expected " + hex32(kVersionWord));
  }
  header_.formatVersion = version & 0xFF;
  header_.formatRevision = (version >> 8) & 0xFF;
  header_.longestVector = word(bytes, kHeaderLongestVector);
  header_.longestBuffer = word(bytes, kHeaderLongestBuffer);
  header_.macroCount = word(bytes, kHeaderMacroCount);
  header_.vectorCount = word(bytes, kHeaderVectorCount);
  header_.bufferCount = word(bytes, kHeaderBufferCount);
  header_.registerCount = word(bytes, kHeaderRegisterCount);
  const std::uint32_t states = word(bytes, kHeaderStates);
  // The initial code sits in bits 0-7 and the final code in bits 8-15. The high bits are tested
  // first, so 0x00010200 fails here before its codes are looked at.
  if ((states >> 16) != 0) {
    failHeader(kHeaderStates, "state word " + hex32(states) + " sets bits 16-31, which are 0");
  }
  const std::uint32_t initial = states & 0xFF;
  const std::uint32_t final_code = (states >> 8) & 0xFF;
  // Example: 0x00000211 gives initial code 0x11 = 17, one past the highest code, and fails here.
  if (initial > kHighestStateCode) {
    failHeader(kHeaderStates, "initial state code " + std::to_string(initial) +
                                  " is not 0 (unknown) to 16");
  }
  if (final_code > kHighestStateCode) {
    failHeader(kHeaderStates, "final state code " + std::to_string(final_code) +
                                  " is not 0 (unknown) to 16");
  }
  header_.initialState = stateFromCode(initial);
  header_.finalState = stateFromCode(final_code);
  // Covers words 9 to 23; the first non-zero one is reported with its index, e.g. word 23 at byte
  // 92.
  for (int i = kHeaderFirstReserved; i < static_cast<int>(kHeaderWords); ++i) {
    if (word(bytes, i) != 0) {
      failHeader(i, "reserved word is " + hex32(word(bytes, i)) + ", expected 0");
    }
  }
  // Set only after all header checks have passed, so a failed header leaves headerRead_ false and
  // next() refuses to run. A second readHeader call also puts position_ back at 96, which resumeAt
  // then overwrites.
  headerRead_ = true;
  size_ = size;
  position_ = kHeaderBytes;
  return header_;
}

// A snapshot between records. recordOffset_ is left out because readPrefix sets it before any use.
QbxReader::Place QbxReader::place() const {
  return Place{position_, recordNumber_, counts_, longestVector_, longestBuffer_};
}

void QbxReader::resumeAt(const Place& place) {
  // Re-reading the header restores the byte order, the file size and headerRead_, which a Place
  // does not carry. The saved position and totals then replace the reader's own.
  readHeader();
  position_ = place.position;
  recordNumber_ = place.recordNumber;
  counts_ = place.counts;
  longestVector_ = place.longestVector;
  longestBuffer_ = place.longestBuffer;
}

// The fixed part of each record type, by type: buffer, macro, vector,
// register, user exec.
constexpr std::array<std::uint32_t, 5> kFixedBytes = {
    kBufferFixedBytes, kMacroRecordBytes, kVectorFixedBytes, kRegisterRecordBytes, kUserExecFixedBytes};
// This is 32 bytes, the vector's fixed part: one window look of this size covers the prefix and
// fixed part of any record type.
constexpr std::uint32_t kLongestFixedBytes = std::max({kBufferFixedBytes, kMacroRecordBytes,
                                                      kVectorFixedBytes, kRegisterRecordBytes,
                                                      kUserExecFixedBytes});

std::optional<QbxRecord> QbxReader::next() {
  // The record is built in place inside the optional; the overload below fills it, and a false
  // result turns it into std::nullopt.
  std::optional<QbxRecord> record(std::in_place);
  if (!next(*record)) record.reset();
  return record;
}

bool QbxReader::next(QbxRecord& record) {
  if (!headerRead_) throw std::logic_error("QbxReader::next before readHeader");
  // Reaching exactly the file size is the clean end. Any smaller remainder goes on to readPrefix,
  // which fails when fewer than 12 bytes are left, e.g. four stray bytes after the last record.
  if (position_ == size_) return false;
  // The prefix and the fixed part of any record in one look at the window:
  // readPrefix has checked that the record's fixed part lies in the file.
  const std::uint8_t* fixed = readPrefix(record);
  // No default case is needed: readPrefix has already thrown for any type outside 0xFFFF0001 to
  // 0xFFFF0005.
  switch (record.type) {
    case kBufferRecord:
      readBuffer(record, fixed, record.body.emplace<BufferRecord>());
      break;
    case kMacroRecord:
      readMacro(fixed, record.body.emplace<MacroRecord>());
      break;
    case kVectorRecord:
      readVector(record, fixed, record.body.emplace<VectorRecord>());
      break;
    case kRegisterRecord:
      readRegister(fixed, record.body.emplace<RegisterRecord>());
      break;
    case kUserExecRecord:
      readUserExec(record, fixed, record.body.emplace<UserExecRecord>());
      break;
  }
  // Counts, number and position move only after every check on the record has passed. A throw
  // therefore leaves the reader on this record, and the index check sees only earlier records. The
  // length was checked against the bytes left, so position_ stays within the file.
  ++counts_[record.type - kBufferRecord];
  ++recordNumber_;
  position_ += record.length;
  return true;
}

const std::uint8_t* QbxReader::readPrefix(QbxRecord& record) {
  recordOffset_ = position_;
  // next() advances position_ only by lengths already checked against the bytes left.
  const std::uint64_t left = size_ - position_;
  if (left < kRecordPrefixBytes) {
    failRecord("only " + std::to_string(left) + " bytes left; a record starts with " +
               std::to_string(kRecordPrefixBytes) + " (type, length, index)");
  }
  // Asking for min(left, 32) bytes keeps the request inside the file. The later checks (length at
  // least the fixed part, length at most left) ensure the fixed part lies within these bytes:
  // either 32 bytes came back, or the fixed part is no longer than left.
  const std::uint8_t* prefix = window_.bytes(
      position_, static_cast<std::size_t>(std::min<std::uint64_t>(left, kLongestFixedBytes)));
  record.number = recordNumber_;
  record.offset = position_;
  record.type = word(prefix, 0);
  record.length = word(prefix, 1);
  record.index = word(prefix, 2);
  // Checked before anything is indexed, since type - kBufferRecord indexes kTypeNames, kFixedBytes
  // and counts_.
  if (record.type < kBufferRecord || record.type > kUserExecRecord) {
    failRecord("type " + hex32(record.type) + " is not a record type (" + hex32(kBufferRecord) +
               " to " + hex32(kUserExecRecord) + ")");
  }
  const std::size_t type = record.type - kBufferRecord;
  // Named only in a message: a record that is fine builds no string.
  const std::string_view name = kTypeNames[type];
  if (record.length % 4 != 0) {
    failRecord("length " + std::to_string(record.length) + " is not a multiple of 4");
  }
  // Macro and register records carry no data, so their length must equal the fixed size. This
  // check runs before the minimum check, so a register length of 28 is reported as "not 24".
  const bool exact = record.type == kMacroRecord || record.type == kRegisterRecord;
  if (exact && record.length != kFixedBytes[type]) {
    failRecord("length " + std::to_string(record.length) + " is not " +
               std::to_string(kFixedBytes[type]) + ", the size of a " + std::string(name) +
               " record");
  }
  // Buffer, vector and user-exec records may be longer; their own readers check the exact length.
  // Example: a vector length of 28 is a multiple of 4 but below 32, so it fails here.
  if (record.length < kFixedBytes[type]) {
    failRecord("length " + std::to_string(record.length) + " is too short for a " + std::string(name) +
               " record (at least " + std::to_string(kFixedBytes[type]) + " bytes)");
  }
  // Example: a record at byte 332 in a 356-byte file has 24 bytes left, so a length of 4096 fails.
  if (record.length > left) {
    failRecord("length " + std::to_string(record.length) + " runs past the end of the file (" +
               std::to_string(left) + " bytes left)");
  }
  // Indexes count from 0 within each type, in file order, so the second macro record must carry
  // index 1.
  if (record.index != counts_[type]) {
    failRecord(std::string(name) + " index " + std::to_string(record.index) + ", expected " +
               std::to_string(counts_[type]));
  }
  return prefix;
}

// fixed points at the record's start, so word 3 is the first word after the 12-byte prefix.
// position_ is still the record's offset here because next() advances it afterwards.
void QbxReader::readBuffer(const QbxRecord& record, const std::uint8_t* fixed, BufferRecord& body) {
  body.kind = word(fixed, 3);
  if (body.kind < 1 || body.kind > 4) {
    failRecord("buffer kind " + std::to_string(body.kind) +
               " is not 1 (IR header) to 4 (DR trailer)");
  }
  body.data.bits = word(fixed, 4);
  body.data.offset = position_ + kBufferFixedBytes;
  // The data words follow the 20-byte fixed part. With 8 bits the data takes one word (a 24-byte
  // record); with 33 bits the expected length is 28, so two words.
  const std::uint64_t expected = kBufferFixedBytes + 4 * body.data.words();
  if (record.length != expected) {
    failRecord("length " + std::to_string(record.length) + " does not fit " +
               std::to_string(body.data.bits) + " bits of data: expected " +
               std::to_string(expected));
  }
  // Updated only after the length check has passed, so the maximum covers accepted buffers;
  // checkTotals compares it with header word 3.
  longestBuffer_ = std::max(longestBuffer_, body.data.bits);
}

void QbxReader::readMacro(const std::uint8_t* fixed, MacroRecord& body) const {
  body.slotField = word(fixed, 3);
  body.code = word(fixed, 4);
  // The slot field must fit in a byte. The code itself is checked by MacroCode, and a non-empty
  // problem text from it becomes the error message as it stands.
  if (body.slotField > 0xFF) {
    failRecord("macro slot field " + std::to_string(body.slotField) + " is above 255");
  }
  if (const std::string problem = MacroCode(body.code).problem(); !problem.empty()) {
    failRecord(problem);
  }
}

void QbxReader::readVector(const QbxRecord& record, const std::uint8_t* fixed, VectorRecord& body) {
  body.control = word(fixed, 3);
  body.length = word(fixed, 4);
  body.tdi.bits = word(fixed, 5);
  body.tdo.bits = word(fixed, 6);
  body.mask.bits = word(fixed, 7);
  // Checked before the slot tests: 0x001C0203 sets bit 20 and fails here although its slot is
  // valid.
  if ((body.control & kControlReserved) != 0) {
    failRecord("control word " + hex32(body.control) +
               " sets reserved bits (bit 16 and bits 20-31 are 0)");
  }
  // The start register holds 3 bits, so a slot of 8 or more could not be run; control 0x000C0208
  // names slot 8 and fails.
  if (body.vectorSlot() >= kStartableSlots) {
    failRecord("vector slot " + std::to_string(body.vectorSlot()) +
               " cannot be started: the start register names slots 0 to 7");
  }
  // With bit 17 set the slot must be 0: 0x000E0203 sets bit 17 with slot 3 and fails.
  if (body.loadOnTheFly() && body.vectorSlot() != 0) {
    failRecord("load-on-the-fly vector names vector slot " +
               std::to_string(body.vectorSlot()) + "; such vectors go through slot 0");
  }
  // TDI, TDO and MASK data follow the 32-byte fixed part back to back, each in whole words. A
  // vector at 240 with 8 bits in each has TDI at 272, TDO at 276 and MASK at 280, for a 44-byte
  // record. Giving TDO 40 bits makes it two words, and the expected length becomes 48.
  body.tdi.offset = position_ + kVectorFixedBytes;
  body.tdo.offset = body.tdi.offset + 4 * body.tdi.words();
  body.mask.offset = body.tdo.offset + 4 * body.tdo.words();
  const std::uint64_t expected =
      kVectorFixedBytes + 4 * (body.tdi.words() + body.tdo.words() + body.mask.words());
  if (record.length != expected) {
    failRecord("length " + std::to_string(record.length) + " does not fit TDI, TDO and MASK of " +
               std::to_string(body.tdi.bits) + ", " + std::to_string(body.tdo.bits) +
               " and " + std::to_string(body.mask.bits) + " bits: expected " +
               std::to_string(expected));
  }
  // The longest vector is the longest of the three fields; checkTotals compares it with header
  // word 2.
  longestVector_ = std::max({longestVector_, body.tdi.bits, body.tdo.bits, body.mask.bits});
}

void QbxReader::readRegister(const std::uint8_t* fixed, RegisterRecord& body) const {
  body.number = word(fixed, 3);
  body.mask = word(fixed, 4);
  body.value = word(fixed, 5);
  if (body.number != kStartRegister && body.number != kIntCtrlRegister &&
      body.number != kSetupRegister && body.number != kClockDividerRegister) {
    failRecord("register " + std::to_string(body.number) +
               " is not one of the controller registers 0, 2, 4 and 5");
  }
  // A start-register write must use exactly mask 7 and a value no larger, because the register
  // holds three bits.
  if (body.number == kStartRegister && body.mask != kStartValueMask) {
    failRecord("start-register write has mask " + hex32(body.mask) + ", expected " +
               hex32(kStartValueMask));
  }
  if (body.number == kStartRegister && body.value > kStartValueMask) {
    failRecord("start value " + hex32(body.value) + " does not fit the start register's 3 bits");
  }
}

void QbxReader::readUserExec(QbxRecord& record, const std::uint8_t* fixed,
                             UserExecRecord& body) const {
  // Word 3 is the single reserved word of the fixed part and must be 0.
  if (word(fixed, 3) != 0) {
    failRecord("user-exec word 3 is " + hex32(word(fixed, 3)) + ", expected 0");
  }
  // The strings start after the 16-byte fixed part; checkUserExec reads them from the source, not
  // through the window.
  body.bytesOffset = position_ + kUserExecFixedBytes;
  checkUserExec(record, body);
}

void QbxReader::checkUserExec(QbxRecord& record, UserExecRecord& body) const {
  // The strings end at the first empty one, i.e. at the first two NULs in a
  // row; then come 1 to 4 NULs that round the byte count up to a whole word.
  const std::uint64_t padded = record.length - kUserExecFixedBytes;
  // The string bytes are read in chunks of up to 4096 bytes, so a long record needs no more than
  // one chunk of memory. previous_nul carries the last byte's state across chunk boundaries.
  std::vector<std::uint8_t> chunk(4096);
  std::uint64_t end = 0;  // bytes up to and including the closing NUL; 0 = not found
  bool previous_nul = false;
  for (std::uint64_t done = 0; done < padded;) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), padded - done));
    source_.read(body.bytesOffset + done, chunk.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
      const bool nul = chunk[i] == 0;
      if (end == 0) {
        // end becomes the number of bytes up to and including the second of the first two NULs in
        // a row. For r,u,n,NUL,a,NUL,NUL,NUL the pair is bytes 5 and 6, so end is 7. A NUL as the
        // very first byte does not complete a pair because previous_nul starts false.
        if (nul && previous_nul) end = done + i + 1;
        previous_nul = nul;
      } else if (!nul) {
        failRecord("user-exec byte " + std::to_string(done + i) +
                   " follows the end of the strings but is not a NUL");
      }
    }
    done += count;
  }
  if (end == 0) {
    failRecord("user-exec strings do not end with an empty string (two NULs in a row)");
  }
  // Rounds end up past the next word boundary, which gives 1 to 4 NULs of padding. Ends of 7 and 5
  // both give 8, and an end of 4 also gives 8, so four bytes a,b,NUL,NUL fail for want of a
  // padding word.
  const std::uint64_t expected = end - end % 4 + 4;
  if (padded != expected) {
    failRecord("user-exec strings take " + std::to_string(end) + " bytes, so the record needs " +
               std::to_string(expected) + " bytes of strings and padding, not " +
               std::to_string(padded));
  }
  // The byte count stops at the closing NUL and leaves the padding out.
  body.byteCount = static_cast<std::uint32_t>(end);
}

void QbxReader::checkTotals() const {
  // Meaningful once next() has reached the end of the file. The longest values are compared first,
  // then the four counts, and the first disagreement throws.
  if (header_.longestVector != longestVector_) {
    failHeader(kHeaderLongestVector,
               "header gives the longest vector as " + std::to_string(header_.longestVector) +
                   " bits, the longest in the file has " + std::to_string(longestVector_));
  }
  if (header_.longestBuffer != longestBuffer_) {
    failHeader(kHeaderLongestBuffer,
               "header gives the longest buffer as " + std::to_string(header_.longestBuffer) +
                   " bits, the longest in the file has " + std::to_string(longestBuffer_));
  }
  struct Count {
    int word;
    std::uint64_t announced;
    std::uint64_t found;
    const char* what;
  };
  // counts_ is indexed buffer, macro, vector, register, user exec. User-exec records have no
  // header count word, so they are not compared.
  const std::array<Count, 4> counts = {{
      {kHeaderMacroCount, header_.macroCount, counts_[1], "macro"},
      {kHeaderVectorCount, header_.vectorCount, counts_[2], "vector"},
      {kHeaderBufferCount, header_.bufferCount, counts_[0], "buffer"},
      {kHeaderRegisterCount, header_.registerCount, counts_[3], "register"},
  }};
  for (const Count& count : counts) {
    if (count.announced != count.found) {
      failHeader(count.word, "header counts " + std::to_string(count.announced) + " " +
                                 count.what + " records, the file holds " +
                                 std::to_string(count.found));
    }
  }
}

}  // namespace qbx
