#pragma once

// HexDigitBuffer collects the hex digits of one SVF vector as the scanner reads
// them, decoding them into words as they come: word k holds digits 8k to
// 8k + 7, the first of them in its top four bits. A vector's word alignment
// (bit 0 is the last digit's) is known only at its ")". In memory the words
// are stored from the top of the array down, so that the newest comes first,
// as a vector's lowest word does: BitVector::assignHexDigits then copies them
// in ascending order, shifted past the zeros after the last digit. Words
// beyond memory go to a temporary file in arrival order, and a long vector
// takes that file as it stands and reads it reversed. A vector of any length
// thus never exists as one token text, nor are its digits stored and read
// back before they are decoded.
//
// Example:
//   HexDigitBuffer digits;
//   digits.start();
//   digits.append("A5", 2);
//   BitVector v;
//   v.assignHexDigits(digits);

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "converter/bitvector/spare_arrays.h"
#include "converter/bitvector/temp_file.h"

namespace converter::bitvector {

class HexDigitBuffer {
 public:
  /// Words kept in memory before the temporary file takes over.
  static constexpr std::uint32_t kMemoryWords = 65536;

  HexDigitBuffer();
  ~HexDigitBuffer();
  HexDigitBuffer(const HexDigitBuffer&) = delete;
  HexDigitBuffer& operator=(const HexDigitBuffer&) = delete;

  /// Starts a new vector: no digits.
  void start();
  /// Appends hex digit characters ('0'-'9', 'A'-'F', 'a'-'f' only: the
  /// decoder trusts the buffer to hold nothing else); throws
  /// BitVectorStorageError when the temporary file cannot be created or written.
  void append(char digit);
  void append(const char* digits, std::size_t count);
  /// Appends the run of hex digits that starts at `p`, up to the first other
  /// character, `end` or `limit` digits, whichever comes first, and returns
  /// where it stopped. Finding the run's end and decoding it are one pass
  /// over the characters.
  const char* appendRun(const char* p, const char* end, std::uint64_t limit);

  /// Number of digits appended since start().
  std::uint64_t size() const { return count_; }

  /// Ends the vector: the last, partial word is stored with zeros after its
  /// digits, and with `toFile` (or when the words outgrew memory) every word
  /// is in the temporary file. Throws BitVectorStorageError as append() does.
  void finish(bool toFile);
  /// After finish(): the words, in arrival order; ceil(size() / 8) of them.
  std::uint64_t wordCount() const { return (count_ + 7) / 8; }
  /// After finish(false), when the words did not outgrow memory: the words,
  /// newest first.
  const std::uint32_t* newestWords() const {
    assert(written_ == 0 && "the words spilled to the file");
    return memory_.get() + (kMemoryWords - used_);
  }
  /// After finish(true): the file holding the words from offset 0; the next
  /// vector gets a file of its own.
  ScratchFile takeFile();

  /// The arrays that vectors decoded from this buffer take and give back.
  const std::shared_ptr<SpareArrays>& spares() const { return spares_; }

 private:
  void appendSlow(const char* digits, std::size_t count);
  void emit(std::uint32_t word) {
    if (used_ == kMemoryWords) spill();
    memory_[kMemoryWords - ++used_] = word;
  }
  void spill();

  std::unique_ptr<std::uint32_t[]> memory_;  // left uninitialised: words are written before use
  std::uint32_t used_ = 0;                   // words in memory_, at its top, newest lowest
  std::uint64_t written_ = 0;                // words already in the file
  std::uint64_t count_ = 0;                  // digits since start()
  std::uint32_t partial_ = 0;                // digits of an unfinished word, from its top
  unsigned partialDigits_ = 0;
  ScratchFile file_;
  std::shared_ptr<SpareArrays> spares_;
};

}  // namespace converter::bitvector
