#include "converter/generator/execution_block.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "converter/generator/binary_format.h"

namespace converter::generator {

namespace {

// In place of "STIB" and the words: a vector kept by reference, then its number.
constexpr char kSharedVectorTag[4] = {'S', 'H', 'R', 'D'};

// Words of a bit vector moved between the vector and the file in one go.
constexpr std::uint32_t kWordChunk = 16384;

}  // namespace

ExecutionBlock::ExecutionBlock(std::string name)
    : name_(std::move(name)), writeBuffer_(kBufferBytes), readBuffer_(kBufferBytes) {
  // Anonymous from the start: a run killed at any moment leaves no file.
  if (!file_.openAnonymous()) throw std::runtime_error(kCreateFailed);
}

ExecutionBlock::~ExecutionBlock() = default;

std::uint32_t ExecutionBlock::recordTagSlow(std::size_t i) {
  if (i >= recordCount_) throw std::out_of_range("execution block record number out of range");
  std::uint16_t tag = 0;
  if (!seekRecord(i) || !storedTagAtCursor(tag)) throw std::runtime_error(kReadFailed);
  return kindOf(tag);
}

// ---- writing -----------------------------------------------------------------

void ExecutionBlock::putSlow(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  end_ += count;
  while (count > 0 && !failed_) {
    if (writeUsed_ == writeBuffer_.size() && !flushWrites()) return;
    const std::size_t n = std::min(count, writeBuffer_.size() - writeUsed_);
    std::memcpy(writeBuffer_.data() + writeUsed_, bytes, n);
    writeUsed_ += n;
    bytes += n;
    count -= n;
  }
}

namespace {

// The fixed part of a stored vector: tag, length, fill, word count.
struct StoredVectorHead {
  char tag[sizeof qbx::kBitVectorTag];
  std::uint32_t length;
  std::uint32_t fill;
  std::uint32_t words;
};
static_assert(sizeof(StoredVectorHead) == sizeof qbx::kBitVectorTag + 3 * sizeof(std::uint32_t));

// A vector of inline words, at its largest.
struct ShortStoredVector {
  StoredVectorHead head;
  std::uint32_t words[BitVector::kInlineWords];
};

// The compact vector record, at its largest (binary_format.h).
struct ShortVectorRecord {
  std::uint16_t tag;
  std::uint16_t shape;
  std::uint8_t lengths[3];
  std::uint8_t unused;
  std::uint32_t macroCode;
  std::uint32_t length;
  std::uint32_t words[3 * qbx::kShortVectorWords];
};
static_assert(qbx::kShortVectorWords == BitVector::kInlineWords);
static_assert(offsetof(ShortVectorRecord, words) == qbx::kShortVectorFixedBytes);
static_assert(sizeof(ShortVectorRecord) == qbx::kShortVectorFixedBytes + 3 * qbx::kShortVectorWords * 4);

constexpr std::uint32_t kShortWordsMask = (1u << qbx::kShortWordsBits) - 1;

}  // namespace

void ExecutionBlock::putBitVector(const BitVector& vector) {
  const std::uint32_t words = vector.wordCount();
  // Every stored word goes out, fill bits beyond the length included.
  if (words <= BitVector::kInlineWords) {
    // Short scans: head and words in one piece, copied whole (fixed-size
    // copies cost a few moves) and counted at their real size.
    ShortStoredVector stored{};
    std::memcpy(stored.head.tag, qbx::kBitVectorTag, sizeof stored.head.tag);
    stored.head.length = vector.length();
    stored.head.fill = vector.fill() ? qbx::kStoredFillOnes : 0;
    stored.head.words = words;
    vector.readWords(0, words, stored.words);
    const std::size_t size = sizeof stored.head + words * sizeof(std::uint32_t);
    if (!failed_ && writeBuffer_.size() - writeUsed_ >= sizeof stored) {
      std::memcpy(writeBuffer_.data() + writeUsed_, &stored, sizeof stored);
      writeUsed_ += size;
      end_ += size;
      return;
    }
    put(&stored, size);
    return;
  }
  if (vector.isFileBacked() && shared_.size() < kMaxSharedVectors) {
    // Its file already holds the words: reading them back into this one
    // and out again would move every word twice more.
    put(kSharedVectorTag, sizeof kSharedVectorTag);
    putU32(static_cast<std::uint32_t>(shared_.size()));
    shared_.push_back(vector);
    return;
  }
  put(qbx::kBitVectorTag, sizeof qbx::kBitVectorTag);
  putU32(vector.length());
  putU32(vector.fill() ? qbx::kStoredFillOnes : 0);
  putU32(words);
  if (const std::uint32_t* memory = vector.wordsInMemory()) {
    put(memory, static_cast<std::size_t>(words) * sizeof(std::uint32_t));
    return;
  }
  std::array<std::uint32_t, kWordChunk> chunk;
  for (std::uint32_t first = 0; first < words && !failed_;) {
    const std::uint32_t n = std::min(kWordChunk, words - first);
    vector.readWords(first, n, chunk.data());
    put(chunk.data(), n * sizeof(std::uint32_t));
    first += n;
  }
}

bool ExecutionBlock::flushWrites() {
  if (failed_) return false;
  if (writeUsed_ > 0) {
    if (!file_.write(writeBuffer_.data(), writeUsed_, static_cast<long long>(flushedEnd_))) {
      failed_ = true;
      return false;
    }
    flushedEnd_ += writeUsed_;
    writeUsed_ = 0;
  }
  return true;
}

bool ExecutionBlock::beginAppend() const { return !failed_; }

bool ExecutionBlock::finishAppend() {
  if (failed_) return false;
  ++recordCount_;
  return true;
}

bool ExecutionBlock::appendRegister(const QbxRegister& record) {
  if (!beginAppend()) return false;
  putU16(static_cast<std::uint16_t>(qbx::kRegisterTag));
  putU16(record.registerNumber);
  putU32(record.mask);
  putU32(record.value);
  return finishAppend();
}

bool ExecutionBlock::appendBuffer(const QbxBuffer& record) { return appendBuffer(record.kind, record.data); }

bool ExecutionBlock::appendBuffer(std::uint16_t kind, const BitVector& data) {
  if (!beginAppend()) return false;
  putU16(static_cast<std::uint16_t>(qbx::kBufferTag));
  putU16(kind);
  putBitVector(data);
  return finishAppend();
}

bool ExecutionBlock::appendVector(const QbxVector& record) {
  return appendVector(record.macroCode, record.length, record.expectTdo, record.useMask,
                      record.loadOnTheFly, record.tdi, record.tdo, record.mask);
}

bool ExecutionBlock::putLongVector(std::uint32_t macroCode, std::uint32_t length, std::uint32_t flags,
                                   const BitVector& tdi, const BitVector& tdo, const BitVector& mask) {
  if (!beginAppend()) return false;
  putU16(static_cast<std::uint16_t>(qbx::kVectorTag));
  putU32(macroCode);
  putU32(length);
  putU32(flags);
  putBitVector(tdi);
  putBitVector(tdo);
  putBitVector(mask);
  return finishAppend();
}

bool ExecutionBlock::putShortVector(std::uint32_t macroCode, std::uint32_t length, std::uint32_t flags,
                                    const BitVector& tdi, const BitVector& tdo, const BitVector& mask) {
  if (!beginAppend()) return false;
  ShortVectorRecord record;
  record.tag = static_cast<std::uint16_t>(qbx::kShortVectorTag);
  std::uint32_t shape = flags;
  std::uint32_t used = 0;
  // Each copy may run up to three words past the vector's own; the next
  // part, or the record's end, covers them.
  const auto part = [&](const BitVector& v, unsigned k) {
    const std::uint32_t words = v.wordCount();
    shape |= (std::uint32_t{v.fill()} << (qbx::kShortFillShift + k)) |
             (words << (qbx::kShortWordsShift + qbx::kShortWordsBits * k));
    record.lengths[k] = static_cast<std::uint8_t>(v.length());
    v.copyShortWords(record.words + used);
    used += words;
  };
  part(tdi, 0);
  part(tdo, 1);
  part(mask, 2);
  record.shape = static_cast<std::uint16_t>(shape);
  record.unused = 0;
  record.macroCode = macroCode;
  record.length = length;
  putUpTo<sizeof record>(&record, qbx::kShortVectorFixedBytes + used * sizeof(std::uint32_t));
  return finishAppend();
}

namespace {

// How much of a user command's bytes reading it back takes: up to two NULs
// in a row, or the first byte alone when it is a NUL. Only that much is
// stored: the rest could never be read, and the next record then starts
// where the reading stops.
std::size_t readBackLength(const std::string& bytes) {
  if (!bytes.empty() && bytes[0] == '\0') return 1;
  const std::size_t pair = bytes.find(std::string_view("\0\0", 2));
  return pair == std::string::npos ? bytes.size() : pair + 2;
}

}  // namespace

bool ExecutionBlock::appendUserExec(const QbxUserExec& record) {
  if (!beginAppend()) return false;
  putU16(static_cast<std::uint16_t>(qbx::kUserExecTag));
  put(record.bytes.data(), readBackLength(record.bytes));
  if (!finishAppend()) return false;
  ++markCount_;
  return true;
}

bool ExecutionBlock::appendMarker(const std::string& name) {
  // A name ends at its first NUL in the file, so that is the name it is known by.
  const std::string stored = name.substr(0, name.find('\0'));
  if (marks_.count(stored)) return false;
  if (!beginAppend()) return false;
  putU16(static_cast<std::uint16_t>(qbx::kMarkerTag));
  put(stored.c_str(), stored.size() + 1);
  if (!finishAppend()) return false;
  ++markCount_;
  marks_.emplace(stored, markCount_);
  return true;
}

// ---- reading -----------------------------------------------------------------

bool ExecutionBlock::seekRecord(std::size_t i) {
  if (i >= recordCount_ || failed_) return false;
  if (i < cursorRecord_) {
    cursorRecord_ = 0;
    cursorPosition_ = 0;
    cursorTag_ = 0;
  }
  while (cursorRecord_ < i) {
    if (!skipRecord()) return false;
  }
  return true;
}

bool ExecutionBlock::storedTagAtCursor(std::uint16_t& tag) {
  if (cursorTag_ == 0) {
    std::uint16_t stored = 0;
    if (cursorPosition_ + sizeof stored <= flushedEnd_) {
      readPosition_ = cursorPosition_;
      if (!getU16(stored)) return false;
    } else {
      // A tag still in the write buffer is read from there: the kind of a
      // record is known without writing it out, so a write that then fails
      // is reported as a failed read of that kind.
      unsigned char bytes[sizeof stored];
      for (std::size_t k = 0; k < sizeof stored; ++k) {
        const std::uint64_t at = cursorPosition_ + k;
        if (at < flushedEnd_) {
          readPosition_ = at;
          if (!get(&bytes[k], 1)) return false;
        } else if (failed_ || at - flushedEnd_ >= writeUsed_) {
          return false;
        } else {
          bytes[k] = writeBuffer_[static_cast<std::size_t>(at - flushedEnd_)];
        }
      }
      std::memcpy(&stored, bytes, sizeof stored);
    }
    cursorTag_ = stored;
  }
  tag = cursorTag_;
  return true;
}

namespace {

// Reads record i of `block` into a throwaway record of its kind.
template <typename Record>
bool readAway(ExecutionBlock& block, bool (ExecutionBlock::*read)(std::size_t, Record&), std::size_t i) {
  Record record;
  return (block.*read)(i, record);
}

}  // namespace

// Reads the record at the cursor into a throwaway one, which moves the
// cursor past it.
bool ExecutionBlock::skipRecord() {
  std::uint16_t tag = 0;
  if (!storedTagAtCursor(tag)) return false;
  const std::size_t i = cursorRecord_;
  switch (kindOf(tag)) {
    case qbx::kRegisterTag: return readAway(*this, &ExecutionBlock::readRegister, i);
    case qbx::kBufferTag: return readAway(*this, &ExecutionBlock::readBuffer, i);
    case qbx::kVectorTag: return readAway(*this, &ExecutionBlock::readVector, i);
    case qbx::kUserExecTag: return readAway(*this, &ExecutionBlock::readUserExec, i);
    case qbx::kMarkerTag: {
      std::string name;
      int ordinal = 0;
      return readMarker(i, name, ordinal);
    }
    default: return false;
  }
}

bool ExecutionBlock::getSlow(void* data, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(data);
  while (count > 0) {
    if (failed_) return false;
    const bool buffered = readPosition_ >= readBufferStart_ &&
                          readPosition_ < readBufferStart_ + readBufferLength_;
    if (!buffered) {
      // Appended bytes reach the file when a read reaches them. A read past
      // the end of what was appended fails like one from a broken file.
      if (readPosition_ >= flushedEnd_ && (!flushWrites() || readPosition_ >= flushedEnd_)) {
        failed_ = true;
        return false;
      }
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(readBuffer_.size(), flushedEnd_ - readPosition_));
      if (!file_.read(readBuffer_.data(), want, static_cast<long long>(readPosition_))) {
        failed_ = true;
        return false;
      }
      readBufferStart_ = readPosition_;
      readBufferLength_ = want;
    }
    const std::size_t offset = static_cast<std::size_t>(readPosition_ - readBufferStart_);
    const std::size_t n = std::min(count, readBufferLength_ - offset);
    std::memcpy(bytes, readBuffer_.data() + offset, n);
    bytes += n;
    count -= n;
    readPosition_ += n;
  }
  return true;
}

bool ExecutionBlock::getBitVector(BitVector& vector) {
  if (!failed_ && readPosition_ >= readBufferStart_ &&
      readPosition_ - readBufferStart_ + sizeof(ShortStoredVector) <= readBufferLength_) {
    // Short scans, with the largest short form in the buffer: one fixed-size copy.
    ShortStoredVector stored;
    std::memcpy(&stored, readBuffer_.data() + (readPosition_ - readBufferStart_), sizeof stored);
    if (std::memcmp(stored.head.tag, qbx::kBitVectorTag, sizeof stored.head.tag) == 0 &&
        stored.head.words <= BitVector::kInlineWords) {
      vector.reshape(stored.head.length, stored.head.fill != 0, stored.head.words);
      for (std::uint32_t i = 0; i < stored.head.words; ++i) vector.setWord(i, stored.words[i]);
      readPosition_ += sizeof stored.head + stored.head.words * sizeof(std::uint32_t);
      return true;
    }
  }
  StoredVectorHead head;
  if (!get(head.tag, sizeof head.tag)) return false;
  if (std::memcmp(head.tag, kSharedVectorTag, sizeof head.tag) == 0) {
    std::uint32_t number = 0;
    if (!getU32(number) || number >= shared_.size()) return false;
    vector = shared_[number];
    return true;
  }
  // Anything but the tag leaves the vector as it was; the read goes on with
  // the next field.
  if (std::memcmp(head.tag, qbx::kBitVectorTag, sizeof head.tag) != 0) return true;
  if (!get(&head.length, sizeof head - sizeof head.tag)) return false;
  const std::uint32_t length = head.length, words = head.words;
  vector.reshape(length, head.fill != 0, words, spares_);
  if (words <= BitVector::kInlineWords) {
    // Short scans: no staging array.
    std::uint32_t stored[BitVector::kInlineWords];
    if (!get(stored, words * sizeof(std::uint32_t))) return false;
    for (std::uint32_t i = 0; i < words; ++i) vector.setWord(i, stored[i]);
    return true;
  }
  if (std::uint32_t* memory = vector.wordsInMemory()) {
    // A store in memory takes its words straight from the file's buffer.
    return get(memory, static_cast<std::size_t>(words) * sizeof(std::uint32_t));
  }
  std::array<std::uint32_t, kWordChunk> chunk;
  for (std::uint32_t first = 0; first < words;) {
    const std::uint32_t n = std::min(kWordChunk, words - first);
    if (!get(chunk.data(), n * sizeof(std::uint32_t))) return false;
    vector.writeWords(first, n, chunk.data());
    first += n;
  }
  return true;
}

bool ExecutionBlock::getShortVector(QbxVector& out) {
  // The record is read from its tag on, so that its words are aligned; in
  // the common case all of it is in the read buffer and comes in one copy.
  readPosition_ = cursorPosition_;
  ShortVectorRecord record;
  const bool whole = peekUpTo<sizeof record>(&record);
  if (!whole && !get(&record, qbx::kShortVectorFixedBytes)) return false;
  const std::uint32_t shape = record.shape;
  const auto words = [shape](unsigned k) {
    return (shape >> (qbx::kShortWordsShift + qbx::kShortWordsBits * k)) & kShortWordsMask;
  };
  const std::uint32_t tdi_words = words(0), tdo_words = words(1), mask_words = words(2);
  if (tdi_words > qbx::kShortVectorWords || tdo_words > qbx::kShortVectorWords ||
      mask_words > qbx::kShortVectorWords) {
    return false;
  }
  const std::uint32_t used = tdi_words + tdo_words + mask_words;
  if (whole) {
    readPosition_ += qbx::kShortVectorFixedBytes + used * sizeof(std::uint32_t);
  } else if (!get(record.words, used * sizeof(std::uint32_t))) {
    return false;
  }
  out.macroCode = record.macroCode;
  out.length = record.length;
  out.expectTdo = (shape & qbx::kStoredExpectTdo) != 0;
  out.useMask = (shape & qbx::kStoredUseMask) != 0;
  out.loadOnTheFly = (shape & qbx::kStoredLoadOnTheFly) != 0;
  const auto part = [&](BitVector& v, unsigned k, std::uint32_t count, std::uint32_t at) {
    v.assignShortWords(record.lengths[k], (shape >> (qbx::kShortFillShift + k)) & 1u, count, record.words + at);
  };
  part(out.tdi, 0, tdi_words, 0);
  part(out.tdo, 1, tdo_words, tdi_words);
  part(out.mask, 2, mask_words, tdi_words + tdo_words);
  return true;
}

bool ExecutionBlock::readRegister(std::size_t i, QbxRegister& out) {
  if (!beginRead(i, qbx::kRegisterTag)) return false;
  if (!getU16(out.registerNumber) || !getU32(out.mask) || !getU32(out.value)) return false;
  return finishRead(i);
}

bool ExecutionBlock::readBuffer(std::size_t i, QbxBuffer& out) {
  if (!beginRead(i, qbx::kBufferTag)) return false;
  if (!getU16(out.kind) || !getBitVector(out.data)) return false;
  return finishRead(i);
}

bool ExecutionBlock::readVector(std::size_t i, QbxVector& out) {
  if (!beginRead(i, qbx::kVectorTag)) return false;
  if (cursorTag_ == static_cast<std::uint16_t>(qbx::kShortVectorTag)) {
    return getShortVector(out) && finishRead(i);
  }
  std::uint32_t flags = 0;
  if (!getU32(out.macroCode) || !getU32(out.length) || !getU32(flags)) return false;
  out.expectTdo = (flags & qbx::kStoredExpectTdo) != 0;
  out.useMask = (flags & qbx::kStoredUseMask) != 0;
  out.loadOnTheFly = (flags & qbx::kStoredLoadOnTheFly) != 0;
  if (!getBitVector(out.tdi) || !getBitVector(out.tdo) || !getBitVector(out.mask)) return false;
  return finishRead(i);
}

bool ExecutionBlock::readUserExec(std::size_t i, QbxUserExec& out) {
  if (!beginRead(i, qbx::kUserExecTag)) return false;
  out.bytes.clear();
  out.stringCount = 0;
  char previous = 'x';
  for (;;) {
    char c;
    if (!get(&c, 1)) return false;
    out.bytes.push_back(c);
    if (c != '\0') {
      previous = c;
      continue;
    }
    if (previous == '\0' || out.bytes.size() == 1) break;
    ++out.stringCount;
    previous = c;
  }
  return finishRead(i);
}

bool ExecutionBlock::readMarker(std::size_t i, std::string& name, int& ordinal) {
  if (!beginRead(i, qbx::kMarkerTag)) return false;
  name.clear();
  for (;;) {
    char c;
    if (!get(&c, 1)) return false;
    if (c == '\0') break;
    name.push_back(c);
  }
  const auto found = marks_.find(name);
  if (found == marks_.end()) return false;
  ordinal = found->second;
  return finishRead(i);
}

std::string ExecutionBlock::fileContents() {
  std::string contents;
  if (!flushWrites()) return contents;
  contents.resize(static_cast<std::size_t>(flushedEnd_));
  if (!file_.read(contents.data(), contents.size(), 0)) return {};
  return contents;
}

}  // namespace converter::generator
