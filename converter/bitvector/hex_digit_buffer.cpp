#include "converter/bitvector/hex_digit_buffer.h"

#include <unistd.h>

#include <cstring>

#include "converter/bitvector/bit_vector.h"
#include "converter/bitvector/temp_file.h"

namespace converter::bitvector {

// Digits beyond the first kMemoryDigits are staged in a write buffer and go to
// the spill file a block at a time.
struct HexDigitBuffer::Impl {
  // Large blocks: each system call on the spill file costs as much as
  // copying tens of kilobytes.
  static constexpr std::size_t kStageSize = 262144;

  char memory[kMemoryDigits];
  std::uint64_t count = 0;
  ScratchFile file;
  std::unique_ptr<char[]> stage;
  std::unique_ptr<char[]> readBack;
  std::size_t staged = 0;
  std::uint64_t written = 0;  // digits already in the file

  void spill(const char* p, std::size_t n) {
    if (!stage) stage.reset(new char[kStageSize]);
    while (n > 0) {
      const std::size_t take = std::min(n, kStageSize - staged);
      std::memcpy(stage.get() + staged, p, take);
      staged += take;
      p += take;
      n -= take;
      if (staged == kStageSize) flushStage();
    }
  }

  void flushStage() {
    if (staged == 0) return;
    if (!file.isOpen() && !file.openAnonymous()) {
      throw BitVectorStorageError("Unable to create temporary hex digit file");
    }
    if (!file.write(stage.get(), staged, static_cast<long long>(written)))
      throw BitVectorStorageError("Failed writing temporary hex digit file");
    written += staged;
    staged = 0;
  }
};

HexDigitBuffer::HexDigitBuffer() : impl_(std::make_unique<Impl>()) {}

HexDigitBuffer::~HexDigitBuffer() = default;

void HexDigitBuffer::start() {
  impl_->count = 0;
  impl_->staged = 0;
  impl_->written = 0;
}

void HexDigitBuffer::append(char digit) { append(&digit, 1); }

void HexDigitBuffer::append(const char* digits, std::size_t count) {
  Impl& d = *impl_;
  if (d.count < kMemoryDigits) {
    const std::size_t take = std::min<std::size_t>(count, kMemoryDigits - d.count);
    std::memcpy(d.memory + d.count, digits, take);
    d.count += take;
    digits += take;
    count -= take;
  }
  if (count == 0) return;
  d.spill(digits, count);
  d.count += count;
}

std::uint64_t HexDigitBuffer::size() const { return impl_->count; }

const char* HexDigitBuffer::memoryDigits() const { return impl_->memory; }

char* HexDigitBuffer::readBackBuffer() const {
  if (!impl_->readBack) impl_->readBack.reset(new char[kReadBackDigits]);
  return impl_->readBack.get();
}

bool HexDigitBuffer::readChunk(std::uint64_t offset, char* out, std::size_t n) const {
  Impl& d = *impl_;
  // Everything before the stage is in the file; the stage holds the tail.
  if (offset >= d.written) {
    std::memcpy(out, d.stage.get() + (offset - d.written), n);
    return true;
  }
  const std::size_t fromFile = static_cast<std::size_t>(std::min<std::uint64_t>(n, d.written - offset));
  if (!d.file.read(out, fromFile, static_cast<long long>(offset))) return false;
  if (fromFile < n) std::memcpy(out + fromFile, d.stage.get(), n - fromFile);
  return true;
}

}  // namespace converter::bitvector
