#pragma once

// ByteWriter: the one place that knows how a QBX word is laid out in bytes.
// It collects output in a large buffer and hands it to the stream in big
// chunks; bit-vector data is fetched and converted 64 Ki words at a
// time, so a vector of a billion bits costs a few hundred reads, not a stream
// call per word.
//
// Example:
//   ByteWriter out(stream, ByteOrder::BigEndian);
//   out.putU32(qbx::kMagic);          // 51 42 58 32
//   out.putBitVector(tdi);            // ceil(length / 32) words
//   if (!out.flush()) { ... }         // the stream failed
//
// A stream failure shows in good() as soon as buffered bytes reach the stream
// (when the buffer fills, and at flush()).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/generator/tap_generator.h"

namespace converter::generator {

class ByteWriter {
 public:
  /// Bytes collected before they are handed to the stream. 256 KiB: a system
  /// call per block costs little next to the copying, and a larger buffer
  /// cost more in first-touch page faults than it saved in calls.
  static constexpr std::size_t kDefaultBufferBytes = std::size_t{1} << 18;
  /// Words of a bit vector fetched and converted in one go.
  /// (256 KiB: each fetch from a file-backed vector is a system call.)
  static constexpr std::uint32_t kWordChunk = 65536;

  /// Writes to `out` (not owned) in `order`.
  ByteWriter(std::ostream& out, ByteOrder order, std::size_t bufferBytes = kDefaultBufferBytes);
  /// Hands whatever is still buffered to the stream. A failed run leaves
  /// nothing under the output name all the same: the driver discards the
  /// unfinished file.
  ~ByteWriter();
  ByteWriter(const ByteWriter&) = delete;
  ByteWriter& operator=(const ByteWriter&) = delete;

  /// One 32-bit word in the output byte order.
  void putU32(std::uint32_t value);
  /// Several words in the output byte order, in one step (the fixed part of
  /// a record).
  template <std::size_t N>
  void putU32s(const std::uint32_t (&values)[N]);
  /// `count` words in the output byte order.
  void putWords(const std::uint32_t* words, std::size_t count);
  /// Bytes exactly as they are.
  void putBytes(const void* data, std::size_t count);
  /// `count` zero bytes.
  void putZeros(std::size_t count);
  /// The data words of `vector`: ceil(length / 32) words, bit 32k in the least
  /// significant bit of word k, positions at or beyond the length holding the
  /// fill bit. Throws BitVectorStorageError when the vector cannot be read.
  void putBitVector(const BitVector& vector);

  // A record of short vectors (the common case of many files) goes out in one
  // piece: room() gives space for its largest size, the record is encoded
  // there, and commit() keeps the bytes it really took.

  /// Words of the longest short vector.
  static constexpr std::uint32_t kShortWords = BitVector::kInlineWords;
  /// True when `vector` has at most kShortWords data and stored words.
  static bool isShort(const BitVector& vector) {
    return vector.length() <= 32 * kShortWords && vector.wordCount() <= kShortWords;
  }
  /// Space for `bytes` bytes after those put so far.
  unsigned char* room(std::size_t bytes) {
    if (bufferSize_ - used_ < bytes) (void)flush();
    return buffer_.get() + used_;
  }
  /// Keeps `bytes` bytes of the room.
  void commit(std::size_t bytes) {
    used_ += bytes;
    put_ += bytes;
  }
  /// `N` words in the output byte order at `at`.
  template <std::size_t N>
  void encodeU32s(const std::uint32_t (&values)[N], unsigned char* at) const;
  /// What putBitVector() puts for a short vector, at `at`, which must have
  /// room for kShortWords words (those beyond the vector's own are
  /// unspecified); returns the number of words that count.
  std::uint32_t encodeShortVector(const BitVector& vector, unsigned char* at) const;

  /// Hands the buffered bytes to the stream; false when the stream has failed.
  [[nodiscard]] bool flush();
  /// False once the stream has failed.
  bool good() const { return !out_.fail(); }
  /// Bytes put since construction (buffered or not).
  std::uint64_t bytesPut() const { return put_; }

 private:
  unsigned char* reserve(std::size_t bytes);
  // `count` words in the output byte order at `at`.
  void encodeWords(const std::uint32_t* words, std::size_t count, unsigned char* at) const;
  // reserve() with the common case, room in the buffer, inline.
  unsigned char* take(std::size_t bytes) {
    if (bufferSize_ - used_ < bytes) return reserve(bytes);
    unsigned char* at = buffer_.get() + used_;
    used_ += bytes;
    put_ += bytes;
    return at;
  }
  // Anything that is not LittleEndian is written most significant byte
  // first, as the controller reads it.
  template <ByteOrder Order>
  static void encodeAs(std::uint32_t value, unsigned char* at) {
    if constexpr (Order == ByteOrder::LittleEndian) {
      at[0] = static_cast<unsigned char>(value);
      at[1] = static_cast<unsigned char>(value >> 8);
      at[2] = static_cast<unsigned char>(value >> 16);
      at[3] = static_cast<unsigned char>(value >> 24);
    } else {
      at[0] = static_cast<unsigned char>(value >> 24);
      at[1] = static_cast<unsigned char>(value >> 16);
      at[2] = static_cast<unsigned char>(value >> 8);
      at[3] = static_cast<unsigned char>(value);
    }
  }
  void encode(std::uint32_t value, unsigned char* at) const {
    if (order_ == ByteOrder::LittleEndian) {
      encodeAs<ByteOrder::LittleEndian>(value, at);
    } else {
      encodeAs<ByteOrder::BigEndian>(value, at);
    }
  }

  std::ostream& out_;
  ByteOrder order_;
  std::size_t bufferSize_;
  // Not cleared first: every byte is written before it is handed on.
  std::unique_ptr<unsigned char[]> buffer_;
  std::vector<std::uint32_t> chunk_;  // words of a long vector, allocated on first use
  std::size_t used_ = 0;
  std::uint64_t put_ = 0;
};

// Records are mostly a handful of words: the common case stays in the caller.
inline void ByteWriter::putU32(std::uint32_t value) {
  if (bufferSize_ - used_ >= 4) {
    encode(value, buffer_.get() + used_);
    used_ += 4;
    put_ += 4;
    return;
  }
  encode(value, reserve(4));
}

template <std::size_t N>
void ByteWriter::encodeU32s(const std::uint32_t (&values)[N], unsigned char* at) const {
  if (order_ == ByteOrder::LittleEndian && std::endian::native == std::endian::little) {
    std::memcpy(at, values, sizeof values);
  } else if (order_ == ByteOrder::LittleEndian) {
    for (std::size_t i = 0; i < N; ++i) encodeAs<ByteOrder::LittleEndian>(values[i], at + 4 * i);
  } else {
    for (std::size_t i = 0; i < N; ++i) encodeAs<ByteOrder::BigEndian>(values[i], at + 4 * i);
  }
}

template <std::size_t N>
void ByteWriter::putU32s(const std::uint32_t (&values)[N]) {
  encodeU32s(values, take(4 * N));
}

inline std::uint32_t ByteWriter::encodeShortVector(const BitVector& vector, unsigned char* at) const {
  // The words go straight to their place in the buffer and are put right
  // there: a copy of them on the stack would cost a stack check on top.
  const auto load = [at](std::uint32_t i) {
    std::uint32_t word;
    std::memcpy(&word, at + 4 * i, 4);
    return word;
  };
  const auto store = [at](std::uint32_t i, std::uint32_t word) { std::memcpy(at + 4 * i, &word, 4); };
  const std::uint32_t length = vector.length();
  const std::uint32_t total = (length + 31) / 32;
  vector.copyShortWords(at);
  // Words the vector does not store read as its fill bit, and so do the bits
  // of the last word beyond the length, whatever the store holds there.
  const std::uint32_t fill_word = vector.fill() ? 0xFFFFFFFFu : 0u;
  for (std::uint32_t i = vector.wordCount(); i < total; ++i) store(i, fill_word);
  if (const unsigned tail_bits = length % 32) {
    const std::uint32_t keep = (1u << tail_bits) - 1;
    store(total - 1, (load(total - 1) & keep) | (fill_word & ~keep));
  }
  if (order_ != ByteOrder::LittleEndian || std::endian::native != std::endian::little) {
    for (std::uint32_t i = 0; i < total; ++i) encode(load(i), at + 4 * i);
  }
  return total;
}

}  // namespace converter::generator
