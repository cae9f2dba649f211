// The QK502 macro classes nested in QK502Device: packing TMS paths, header and
// trailer selections into the 32-bit macro code. Every bit reaches the output
// file unchanged, so the layout below is part of the file format.

#include "converter/device/qk502_device.h"

#include <cstdint>

#include "converter/device/qk502_macro_code.h"

namespace converter::device {

namespace {

using namespace converter::device::macro_code;

// The hardware's path fields are 7 bits wide; the run entry has one more bit
// and a state move borrows bits 7 and 8 and the post field for up to 16.
constexpr std::uint32_t kMaxShiftClocks = 7;
constexpr std::uint32_t kMaxRunEntryClocks = 8;
constexpr std::uint32_t kMaxStatePreClocks = 9;
constexpr std::uint32_t kMaxTotalClocks = 16;

constexpr const char* kExcessPreShift = "Excess pre-shift bits in QK502::TapMacro";
constexpr const char* kExcessPostShift = "Excess post-shift bits in QK502::TapMacro";
constexpr const char* kExcessStatePreShift = "Excess pre-shift bits in QK502::StateMacro";
constexpr const char* kExcessTotalShift = "Excess total shift bits in QK502::StateMacro";

// The first `count` clocks of `tms`, clock i at bit i. Only called after the
// length check, so count is at most 16.
std::uint32_t packClocks(const BitVector& tms, std::uint32_t first, std::uint32_t count) {
  // Paths of one word (all of them, in practice) are that word: bits at and
  // beyond the length hold the fill bit, so the mask must cut at `count`.
  if (first == 0 && count < 32 && count <= tms.length() && tms.wordCount() > 0) {
    return tms.word(0) & ((1U << count) - 1);
  }
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (tms.bit(first + i)) value |= 1U << i;
  }
  return value;
}

// Writes bit `mask` of `code` to `value`.
void writeBit(std::uint32_t& code, std::uint32_t mask, bool value) {
  code = value ? (code | mask) : (code & ~mask);
}

}  // namespace

void QK502Device::TapMacro::setPreShift(const BitVector& tms) {
  code_ &= ~(kPrePathBits | kPreCountBits);
  const std::uint32_t n = tms.length();
  if (n > kMaxShiftClocks) throw TapDeviceException(kExcessPreShift);
  // The pre-shift field ends at bit 6: a short path sits at the top of it.
  const std::uint32_t path = packClocks(tms, 0, n) << (kMaxShiftClocks - n);
  code_ |= path | (n << kPreCountShift);
}

void QK502Device::TapMacro::setPostShift(const BitVector& tms) {
  code_ &= ~(kPostPathBits | kPostCountBits);
  const std::uint32_t n = tms.length();
  if (n > kMaxShiftClocks) throw TapDeviceException(kExcessPostShift);
  code_ |= (packClocks(tms, 0, n) << kPostPathShift) | (n << kPostCountShift);
}

void QK502Device::TapMacro::selectIrHeaderTrailer(bool header, bool trailer) {
  const std::uint32_t selection = (header ? 1U : 0U) + (trailer ? 2U : 0U);
  code_ = (code_ & ~kSelectionBits) | (selection << kSelectionShift);
}

void QK502Device::TapMacro::selectDrHeaderTrailer(bool header, bool trailer) {
  // DR selections follow the three IR ones: 4 header, 5 trailer, 6 both.
  const std::uint32_t either = (header ? 1U : 0U) + (trailer ? 2U : 0U);
  const std::uint32_t selection = either == 0 ? 0 : either + 3;
  code_ = (code_ & ~kSelectionBits) | (selection << kSelectionShift);
}

void QK502Device::BistMacro::setRunStatePath(const BitVector& tms) {
  code_ &= ~(kRunPathBits | kPreCountBits | kClock9Valid);
  code_ |= kClock8Valid;
  const std::uint32_t n = tms.length();
  if (n > kMaxRunEntryClocks) throw TapDeviceException(kExcessStatePreShift);
  const std::uint32_t path = packClocks(tms, 0, n) << (kMaxRunEntryClocks - n);
  // The count field holds clocks - 1: an entry path always has a clock.
  code_ |= path | (((n + 7) % 8) << kPreCountShift);
}

void QK502Device::StateMacro::setPreShift(const BitVector& tms) {
  code_ &= ~(kPrePathBits | kClock8Valid | kClock9Valid | kPreCountBits);
  const std::uint32_t n = tms.length();
  if (n > kMaxStatePreClocks) throw TapDeviceException(kExcessStatePreShift);
  const std::uint32_t short_count = n < kMaxShiftClocks ? n : kMaxShiftClocks;
  const std::uint32_t path = packClocks(tms, 0, short_count) << (kMaxShiftClocks - short_count);
  code_ |= path | (short_count << kPreCountShift);
  if (n > 7) {
    code_ |= kClock8Valid;
    writeBit(code_, kClock8Bit, tms.bit(7));
  }
  if (n > 8) {
    code_ |= kClock9Valid;
    writeBit(code_, kClock9Bit, tms.bit(8));
  }
}

void QK502Device::StateMacro::setTotalShift(const BitVector& tms) {
  code_ &= ~(kPrePathBits | kPostPathBits | kClock8Valid | kClock9Valid | kPreCountBits |
             kPostCountBits);
  const std::uint32_t n = tms.length();
  if (n > kMaxTotalClocks) throw TapDeviceException(kExcessTotalShift);
  // Clocks 0-6 fill the pre-shift field, 7 and 8 the two extra bits, 9-15
  // the post-shift field.
  const std::uint32_t pre_count = n < kMaxShiftClocks ? n : kMaxShiftClocks;
  const std::uint32_t post_count = n > 9 ? n - 9 : 0;
  const std::uint32_t pre = packClocks(tms, 0, pre_count) << (kMaxShiftClocks - pre_count);
  const std::uint32_t post = packClocks(tms, 9, post_count);
  code_ |= pre | (pre_count << kPreCountShift) | (post << kPostPathShift) |
           (post_count << kPostCountShift);
  if (n > 7) {
    code_ |= kClock8Valid;
    writeBit(code_, kClock8Bit, tms.bit(7));
  }
  if (n > 8) {
    code_ |= kClock9Valid;
    writeBit(code_, kClock9Bit, tms.bit(8));
  }
}

}  // namespace converter::device
