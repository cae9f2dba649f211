#pragma once

// Test helper: small QBX files written out word by word. Every word is a
// literal in the tests, so the files are a second statement of the layout,
// independent of the reader's constants.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qbx/byte_order.h"

namespace qbx::testing {

using Bytes = std::vector<std::uint8_t>;

/// Appends `words` to `file` in byte order `order`.
inline void appendWords(Bytes& file, ByteOrder order, std::initializer_list<std::uint32_t> words) {
  for (std::uint32_t w : words) {
    if (order == ByteOrder::LittleEndian) {
      file.insert(file.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                               static_cast<std::uint8_t>(w >> 16),
                               static_cast<std::uint8_t>(w >> 24)});
    } else {
      file.insert(file.end(), {static_cast<std::uint8_t>(w >> 24),
                               static_cast<std::uint8_t>(w >> 16),
                               static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
    }
  }
}

/// Appends `text` byte for byte (user-exec strings are not swapped).
inline void appendText(Bytes& file, std::string_view text) {
  file.insert(file.end(), text.begin(), text.end());
}

/// Overwrites the word at byte `offset`.
inline void setWord(Bytes& file, std::size_t offset, ByteOrder order, std::uint32_t value) {
  Bytes word;
  appendWords(word, order, {value});
  for (std::size_t i = 0; i < 4; ++i) file[offset + i] = word[i];
}

/// A header: longest vector and buffer, the four counts, the state word.
inline Bytes header(ByteOrder order, std::uint32_t longestVector, std::uint32_t longestBuffer,
                    std::uint32_t macros, std::uint32_t vectors, std::uint32_t buffers,
                    std::uint32_t registers, std::uint32_t states) {
  Bytes file;
  appendWords(file, order, {0x51425832, 0x00000102, longestVector, longestBuffer, macros, vectors,
                            buffers, registers, states});
  for (int i = 9; i < 24; ++i) appendWords(file, order, {0});
  return file;
}

/// A short program, 356 bytes: the reset of an unknown TAP, then an 8-bit SIR
/// with expected data and an IR header, kept in vector slot 3 and started twice.
///
///   byte  record
///     96  0 REG #0     SETUPR setup reset
///    120  1 MACRO #0   slot 0: state move 11111
///    140  2 VECTOR #0  slot 0, macro slot 0, no data
///    172  3 REG #1     start slot 0
///    196  4 BUFFER #0  IR header A5
///    220  5 MACRO #1   slot 1: capture 0110 / 10, IR header, compare, memory
///    240  6 VECTOR #1  slot 3, macro slot 1, TDI AB, TDO CD, stored mask 0F
///    284  7 REG #2     start slot 3
///    308  8 REG #3     start slot 3 again
///    332  9 EXEC #0    "run" "a"
inline Bytes sampleProgram(ByteOrder order) {
  // Initial state unknown, final state RTI (code 2).
  Bytes file = header(order, 8, 8, 2, 2, 1, 4, 0x00000200);
  appendWords(file, order, {0xFFFF0004, 24, 0, 4, 0x4, 0x4});
  appendWords(file, order, {0xFFFF0002, 20, 0, 1, 0x0503007C});
  appendWords(file, order, {0xFFFF0003, 32, 0, 0x00000100, 0, 0, 0, 0});
  appendWords(file, order, {0xFFFF0004, 24, 1, 0, 0x7, 1});
  appendWords(file, order, {0xFFFF0001, 24, 0, 1, 8, 0xA5});
  appendWords(file, order, {0xFFFF0002, 20, 1, 2, 0xD4060330});
  appendWords(file, order, {0xFFFF0003, 44, 1, 0x000C0203, 8, 8, 8, 8, 0xAB, 0xCD, 0x0F});
  appendWords(file, order, {0xFFFF0004, 24, 2, 0, 0x7, 4});
  appendWords(file, order, {0xFFFF0004, 24, 3, 0, 0x7, 4});
  appendWords(file, order, {0xFFFF0005, 24, 0, 0});
  appendText(file, std::string_view("run\0a\0\0\0", 8));
  return file;
}

// A temporary file holding `bytes`, removed when the test ends.
class TempFile {
 public:
  explicit TempFile(const Bytes& bytes) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qbxdump_test_XXXXXX.qbx";
    const int fd = ::mkstemps(path_.data(), 4);
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) {
      ::unlink(path_.c_str());
      throw std::runtime_error("cannot write the temporary file");
    }
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace qbx::testing
