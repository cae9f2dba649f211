#include "converter/xsvf/xsvf_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "converter/bitvector/temp_file.h"
#include "converter/xsvf/xsvf_messages.h"

namespace converter::xsvf {

using converter::bitvector::BitVector;

namespace {

[[noreturn]] void throwReadError(int cause) {
  const char* reason = cause != 0 ? std::strerror(cause) : "the file ended early";
  throw XsvfInputError(std::string(messages::kReadFailed) + reason);
}

}  // namespace

XsvfInput::~XsvfInput() {
  if (fd_ >= 0) ::close(fd_);
}

bool XsvfInput::open(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(status.st_size);
  } else {
    // A pipe can be read only once and tells no size in advance.
    copyToScratch(fd);
    ::close(fd);
  }
  buffer_ = std::make_unique<std::uint8_t[]>(kWindowBytes);
  return true;
}

void XsvfInput::copyToScratch(int source) {
  fd_ = converter::bitvector::openAnonymousTempFile();
  if (fd_ < 0) throwReadError(errno);
  std::vector<std::uint8_t> block(kWindowBytes);
  for (;;) {
    const ssize_t n = ::read(source, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int cause = errno;
      ::close(source);
      throwReadError(cause);
    }
    if (n == 0) return;
    if (!converter::bitvector::writeFully(fd_, block.data(), static_cast<unsigned long long>(n),
                                          static_cast<long long>(size_))) {
      const int cause = errno;
      ::close(source);
      throwReadError(cause);
    }
    size_ += static_cast<std::uint64_t>(n);
  }
}

void XsvfInput::openBytes(std::string_view bytes) {
  memory_ = reinterpret_cast<const std::uint8_t*>(bytes.data());
  size_ = bytes.size();
  position_ = 0;
}

const std::uint8_t* XsvfInput::window(std::size_t count) {
  if (memory_) return memory_ + position_;
  if (position_ < bufferStart_ || position_ + count > bufferStart_ + bufferLength_) {
    bufferStart_ = position_;
    bufferLength_ = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, remaining()));
    if (bufferLength_ < count ||
        !converter::bitvector::readFully(fd_, buffer_.get(), bufferLength_, static_cast<long long>(bufferStart_))) {
      const int cause = errno;
      bufferLength_ = 0;
      throwReadError(cause);
    }
  }
  return buffer_.get() + (position_ - bufferStart_);
}

const std::uint8_t* XsvfInput::take(std::size_t count) {
  const std::uint8_t* bytes = window(count);
  position_ += count;
  return bytes;
}

std::uint64_t XsvfInput::number(unsigned count) {
  const std::uint8_t* bytes = take(count);
  std::uint64_t value = 0;
  for (unsigned i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

bool XsvfInput::skipText() {
  while (remaining() > 0) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, remaining()));
    const std::uint8_t* bytes = window(count);
    const void* zero = std::memchr(bytes, 0, count);
    if (zero) {
      position_ += static_cast<const std::uint8_t*>(zero) - bytes + 1;
      return true;
    }
    position_ += count;
  }
  return false;
}

// The data goes through in chunks of the window's size, from its first byte
// (the highest bits) to its last, so that no scan is ever held whole.
void XsvfInput::readBits(std::uint32_t bits, BitVector& target, std::uint32_t offset) {
  const std::uint64_t total = (static_cast<std::uint64_t>(bits) + 7) / 8;
  for (std::uint64_t done = 0; done < total;) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, total - done));
    placeChunk(take(count), count, total - done - count, bits, target, offset);
    done += count;
  }
}

bool XsvfInput::skipZeros(std::uint64_t count) {
  const std::uint64_t start = position_;
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, count - done));
    const std::uint8_t* bytes = take(n);
    if (std::any_of(bytes, bytes + n, [](std::uint8_t b) { return b != 0; })) {
      position_ = start;
      return false;
    }
    done += n;
  }
  return true;
}

// Puts `count` bytes of data, whose last byte is byte `lowByte` of the value
// counted from its least significant end, into the target words they cover,
// four bytes at a time from the last (the lowest bits) up. Only the word at
// either end of the chunk can hold bits of something else (the next chunk,
// the neighbouring piece of a scan in pieces): those two are read back and
// merged, every other word is written whole.
void XsvfInput::placeChunk(const std::uint8_t* data, std::size_t count, std::uint64_t lowByte, std::uint32_t bits,
                           BitVector& target, std::uint32_t offset) {
  const std::uint64_t first = offset + 8 * lowByte;
  const std::uint64_t end = offset + std::min<std::uint64_t>(bits, 8 * (lowByte + count));
  if (first >= end) return;
  const auto low = static_cast<std::uint32_t>(first / 32);
  const auto high = static_cast<std::uint32_t>((end - 1) / 32);
  words_.assign(high - low + 1, 0);
  const auto place = [&](std::uint64_t at, std::uint32_t value) {
    const std::uint64_t shifted = static_cast<std::uint64_t>(value) << (at % 32);
    words_[at / 32 - low] |= static_cast<std::uint32_t>(shifted);
    if (shifted >> 32) words_[at / 32 - low + 1] |= static_cast<std::uint32_t>(shifted >> 32);
  };
  std::size_t left = count;
  std::uint64_t at = first;
  const auto wordAt = [](const std::uint8_t* group) {
    return std::uint32_t{group[0]} << 24 | std::uint32_t{group[1]} << 16 | std::uint32_t{group[2]} << 8 | group[3];
  };
  if (first % 32 == 0) {
    // A chunk that starts at a word (the usual case): each four bytes are a word.
    for (; left >= 4 && at + 32 <= offset + std::uint64_t{bits}; left -= 4, at += 32) {
      words_[at / 32 - low] = wordAt(data + left - 4);
    }
  }
  for (; left >= 4 && at + 32 <= offset + std::uint64_t{bits}; left -= 4, at += 32) {
    place(at, wordAt(data + left - 4));
  }
  // The first bytes of the value: its top byte holds bits above `bits`.
  for (; left > 0; --left, at += 8) {
    const std::uint64_t bit = at - offset;
    std::uint32_t byte = data[left - 1];
    if (bit + 8 > bits) byte &= (1u << (bits - bit)) - 1;
    place(at, byte);
  }
  std::uint32_t held = 0;
  if (first % 32 != 0) {
    target.readWords(low, 1, &held);
    words_.front() |= held;
  }
  if (end % 32 != 0 && (high != low || first % 32 == 0)) {
    target.readWords(high, 1, &held);
    words_.back() |= held;
  }
  target.writeWords(low, high - low + 1, words_.data());
}

}  // namespace converter::xsvf
