/*
 * Refills the window from the source at a requested offset, reading as much as the buffer holds so
 * that later nearby reads need no new read call.
 */
#include "qbx/byte_window.h"

#include <algorithm>
#include <stdexcept>

namespace qbx {

ByteWindow::ByteWindow(const ByteSource& source, std::size_t capacity)
    : source_(source), buffer_(capacity) {}

const std::uint8_t* ByteWindow::fill(std::uint64_t offset, std::size_t count) {
  if (count > buffer_.size()) throw std::logic_error("window read larger than the window");
  const std::uint64_t size = source_.size();
  // Comparing against size - offset, after checking offset <= size, avoids the overflow that
  // offset + count could cause.
  if (offset > size || count > size - offset) throw std::logic_error("window read past the end");
  // Reads more than asked where it can, but stops at the file's end: with size 100, offset 90 and
  // capacity 64, it fills 10 bytes.
  const std::size_t fill =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), size - offset));
  source_.read(offset, buffer_.data(), fill);
  start_ = offset;
  filled_ = fill;
  return buffer_.data();
}

}  // namespace qbx
