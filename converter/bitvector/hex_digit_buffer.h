#pragma once

// HexDigitBuffer collects the hex digits of one SVF vector as the scanner reads
// them. The first kMemoryDigits digits stay in memory, the rest spill into an
// anonymous temporary file, so a vector of any length never exists as one
// token text. BitVector::fromHexDigits reads the digits back in order.
//
// Example:
//   HexDigitBuffer digits;
//   digits.start();
//   digits.append("A5", 2);
//   std::optional<BitVector> v = BitVector::fromHexDigits(digits);

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace converter::bitvector {

class HexDigitBuffer {
 public:
  /// Digits kept in memory before the temporary file takes over.
  static constexpr std::size_t kMemoryDigits = 1024;

  HexDigitBuffer();
  ~HexDigitBuffer();
  HexDigitBuffer(const HexDigitBuffer&) = delete;
  HexDigitBuffer& operator=(const HexDigitBuffer&) = delete;

  /// Starts a new vector: count 0; the spill file is overwritten, not truncated.
  void start();
  /// Appends hex digit characters ('0'-'9', 'A'-'F', 'a'-'f' only: the
  /// decoder trusts the buffer to hold nothing else); throws
  /// BitVectorStorageError when the spill file cannot be created or written.
  void append(char digit);
  void append(const char* digits, std::size_t count);

  /// Number of digits collected since start().
  std::uint64_t size() const;

  /// Reads the collected digits back in order, in chunks: calls
  /// `sink(chunk, n)` until all digits were delivered. Returns false when the
  /// spill file cannot be read back.
  template <typename Sink>
  bool forEachChunk(Sink&& sink) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool readChunk(std::uint64_t offset, char* out, std::size_t n) const;
  // Spilled digits come back through one buffer kept for the buffer's life:
  // a block this large allocated per vector would be mapped and unmapped
  // each time, at a page fault per 4 KiB.
  static constexpr std::size_t kReadBackDigits = 262144;
  char* readBackBuffer() const;
  const char* memoryDigits() const;
};

template <typename Sink>
bool HexDigitBuffer::forEachChunk(Sink&& sink) const {
  const std::uint64_t total = size();
  const std::size_t in_memory = total < kMemoryDigits ? static_cast<std::size_t>(total) : kMemoryDigits;
  if (in_memory) sink(memoryDigits(), in_memory);
  if (in_memory == total) return true;
  char* chunk = readBackBuffer();
  for (std::uint64_t offset = in_memory; offset < total;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBackDigits, total - offset));
    if (!readChunk(offset - kMemoryDigits, chunk, n)) return false;
    sink(static_cast<const char*>(chunk), n);
    offset += n;
  }
  return true;
}

}  // namespace converter::bitvector
