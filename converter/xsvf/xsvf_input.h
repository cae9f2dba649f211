#pragma once

// XsvfInput: the bytes of one XSVF file, read through a window of
// kWindowBytes, with what the reader needs: operands, skipping, going back to
// an earlier byte, and scan data put straight into a BitVector.
//
// Every input has a known size, so that the reader checks each length against
// the bytes left before it reads or allocates anything. A file that is not
// regular (a pipe, a terminal) is therefore first copied into an anonymous
// scratch file, which also lets the reader go over a scan in pieces twice.
//
// Example:
//   XsvfInput input;
//   if (!input.open("prog.xsvf")) { /* errno says why */ }
//   const std::uint8_t code = input.byte();
//   BitVector tdi(bits, false);
//   input.readBits(bits, tdi, 0);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converter/bitvector/bit_vector.h"
#include "converter/console/input_read_error.h"

namespace converter::xsvf {

/// The operating system failed to read the XSVF input file.
class XsvfInputError : public converter::console::InputReadError {
 public:
  using InputReadError::InputReadError;
};

class XsvfInput {
 public:
  /// Bytes read from the file at a time; also the largest piece of scan data
  /// held in memory at once, however long the scan.
  static constexpr std::size_t kWindowBytes = 64 * 1024;

  XsvfInput() = default;
  ~XsvfInput();
  XsvfInput(const XsvfInput&) = delete;
  XsvfInput& operator=(const XsvfInput&) = delete;

  /// Opens a file; false, errno set, when it cannot be opened. Throws
  /// XsvfInputError when a file that is not regular cannot be copied.
  [[nodiscard]] bool open(const std::string& fileName);
  /// Reads `bytes` instead of a file; they must outlive the reading.
  void openBytes(std::string_view bytes);

  std::uint64_t size() const { return size_; }
  std::uint64_t position() const { return position_; }
  std::uint64_t remaining() const { return size_ - position_; }
  void seek(std::uint64_t position) { position_ = position; }
  void skip(std::uint64_t count) { position_ += count; }

  /// The next byte. Callers check remaining() first; a failed read throws
  /// XsvfInputError, as every read here does.
  std::uint8_t byte() { return *take(1); }
  /// The next `count` bytes (at most 8), most significant first.
  std::uint64_t number(unsigned count);
  /// Skips a text up to and including its zero byte; false, at the end of
  /// the input, when no zero byte follows.
  [[nodiscard]] bool skipText();
  /// Moves past the next `count` bytes when every one of them is zero and
  /// says so; otherwise stays where it is. Callers check remaining() first.
  [[nodiscard]] bool skipZeros(std::uint64_t count);
  /// Reads scan data of `bits` bits (ceil(bits / 8) bytes, most significant
  /// first, the bits above `bits` in the first byte ignored) into bits
  /// offset to offset + bits - 1 of `target`, which must hold zeros there.
  /// Callers check remaining() first.
  void readBits(std::uint32_t bits, converter::bitvector::BitVector& target, std::uint32_t offset);

 private:
  /// The next `count` bytes (at most kWindowBytes), which move past.
  const std::uint8_t* take(std::size_t count);
  const std::uint8_t* window(std::size_t count);
  void copyToScratch(int source);
  void placeChunk(const std::uint8_t* data, std::size_t count, std::uint64_t lowByte, std::uint32_t bits,
                  converter::bitvector::BitVector& target, std::uint32_t offset);

  int fd_ = -1;
  const std::uint8_t* memory_ = nullptr;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  // The target words of one chunk of scan data, kept for the next chunk.
  std::vector<std::uint32_t> words_;
};

}  // namespace converter::xsvf
