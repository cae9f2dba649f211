/*
 * Encodes 32-bit words in the chosen byte order into a private buffer and hands the buffer to the
 * stream only when a put would overrun it or at flush(). Every put goes through reserve() or
 * take(), which flush first when the request does not fit, so a single request must never exceed
 * the buffer size. Bit vectors take one of three paths: a stack copy for short ones, their own
 * memory when fully stored, or a reused chunk filled from the store and padded with the fill word.
 */
#include "converter/generator/byte_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "converter/generator/binary_format.h"

namespace converter::generator {

// The floor of 4 * kWordChunk bytes lets putWords() always fit one whole chunk of words into an
// emptied buffer, even when a caller asks for a buffer of 1 byte.
ByteWriter::ByteWriter(std::ostream& out, ByteOrder order, std::size_t bufferBytes)
    : out_(out), order_(order), bufferSize_(std::max<std::size_t>(bufferBytes, 4 * kWordChunk)),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(bufferSize_)) {}

// Destructors must not throw, so a stream that throws on failure is silenced here and the flush
// result is dropped.
ByteWriter::~ByteWriter() {
  try {
    (void)flush();
  } catch (...) {
    // A stream that throws on failure has nothing more to tell a destructor.
  }
}

// After a flush used_ is 0, so a request up to bufferSize_ always fits; callers split larger data
// to keep within this.
unsigned char* ByteWriter::reserve(std::size_t bytes) {
  if (bufferSize_ - used_ < bytes) (void)flush();
  unsigned char* at = buffer_.get() + used_;
  used_ += bytes;
  put_ += bytes;
  return at;
}

// Only the little-endian file order on a little-endian machine can copy words unchanged; every
// other case encodes word by word.
void ByteWriter::encodeWords(const std::uint32_t* words, std::size_t count, unsigned char* at) const {
  if (order_ == ByteOrder::LittleEndian && std::endian::native == std::endian::little) {
    std::memcpy(at, words, count * qbx::kWordBytes);
  } else if (order_ == ByteOrder::LittleEndian) {
    for (std::size_t i = 0; i < count; ++i) encodeAs<ByteOrder::LittleEndian>(words[i], at + i * qbx::kWordBytes);
  } else {
    for (std::size_t i = 0; i < count; ++i) encodeAs<ByteOrder::BigEndian>(words[i], at + i * qbx::kWordBytes);
  }
}

void ByteWriter::putWords(const std::uint32_t* words, std::size_t count) {
  while (count > 0) {
    const std::size_t n = std::min<std::size_t>(count, kWordChunk);
    encodeWords(words, n, reserve(n * qbx::kWordBytes));
    words += n;
    count -= n;
  }
}

// Pieces of at most bufferSize_ bytes keep each reserve() within the buffer.
void ByteWriter::putBytes(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    const std::size_t n = std::min(count, bufferSize_);
    std::memcpy(reserve(n), bytes, n);
    bytes += n;
    count -= n;
  }
}

void ByteWriter::putZeros(std::size_t count) {
  while (count > 0) {
    const std::size_t n = std::min(count, bufferSize_);
    std::memset(reserve(n), 0, n);
    count -= n;
  }
}

void ByteWriter::putBitVector(const BitVector& vector) {
  const std::uint64_t total = qbx::dataWords(vector.length());
  const std::uint32_t stored = vector.wordCount();
  const std::uint32_t fill_word = vector.fill() ? 0xFFFFFFFFu : 0u;
  // Bits of the last word that lie beyond the length read as the fill bit,
  // whatever the store holds there.
  const unsigned tail_bits = vector.length() % 32;
  // For 33 bits, tail_bits is 1 and tail_keep is 1, so bits 1 to 31 of the second word take the
  // fill; a multiple of 32 keeps the whole word.
  const std::uint32_t tail_keep = tail_bits ? ((1u << tail_bits) - 1) : 0xFFFFFFFFu;
  if (total <= BitVector::kInlineWords && stored <= BitVector::kInlineWords) {
    // Short scans, the bulk of many files: no chunking, no flush.
    static_assert(BitVector::kInlineWords == 4, "one fill word per inline word");
    std::uint32_t words[BitVector::kInlineWords] = {fill_word, fill_word, fill_word, fill_word};
    const auto n = static_cast<std::uint32_t>(total);
    vector.readWords(0, std::min(n, stored), words);
    if (n) words[n - 1] = (words[n - 1] & tail_keep) | (fill_word & ~tail_keep);
    encodeWords(words, n, take(n * qbx::kWordBytes));
    return;
  }
  // Used only when every data word is stored; a shorter store falls through to the chunk loop,
  // which pads the missing words with the fill.
  if (const std::uint32_t* memory = vector.wordsInMemory(); memory && total > 0 && stored >= total) {
    // Words in memory go out from where they are, only the last one masked.
    putWords(memory, static_cast<std::size_t>(total - 1));
    const std::uint32_t last = (memory[total - 1] & tail_keep) | (fill_word & ~tail_keep);
    putWords(&last, 1);
    return;
  }
  if (chunk_.empty()) chunk_.resize(kWordChunk);
  std::uint32_t* chunk = chunk_.data();
  for (std::uint64_t first = 0; first < total;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(kWordChunk, total - first));
    const auto from_store =
        static_cast<std::uint32_t>(first < stored ? std::min<std::uint64_t>(n, stored - first) : 0);
    if (from_store) vector.readWords(static_cast<std::uint32_t>(first), from_store, chunk);
    std::fill(chunk + from_store, chunk + n, fill_word);
    if (first + n == total) chunk[n - 1] = (chunk[n - 1] & tail_keep) | (fill_word & ~tail_keep);
    putWords(chunk, n);
    first += n;
  }
}

// A failed write sets the stream's fail bit, which good() reports; the buffered bytes are dropped
// either way.
bool ByteWriter::flush() {
  if (used_ > 0) {
    out_.write(reinterpret_cast<const char*>(buffer_.get()), static_cast<std::streamsize>(used_));
    used_ = 0;
  }
  return good();
}

}  // namespace converter::generator
