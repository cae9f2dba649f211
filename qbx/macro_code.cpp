#include "qbx/macro_code.h"

#include <array>

#include "qbx/hex_word.h"

namespace qbx {
namespace {

constexpr std::uint32_t kEighthClockValid = 1u << 21;
constexpr std::uint32_t kNinthClockValid = 1u << 22;
constexpr std::uint32_t kReservedBit = 1u << 23;

bool clockBit(std::uint32_t code, int bit) { return ((code >> bit) & 1) != 0; }

}  // namespace

TmsPath MacroCode::prePath() const {
  // The pre-shift field is aligned to its top: c clocks sit in bits 7-c to 6.
  const int count = static_cast<int>((code_ >> 24) & 7);
  TmsPath path = TmsPath::of((code_ & 0x7F) >> (7 - count), count);
  if ((code_ & kEighthClockValid) != 0) path.append(clockBit(code_, 7));
  if ((code_ & kNinthClockValid) != 0) path.append(clockBit(code_, 8));
  return path;
}

TmsPath MacroCode::postPath() const {
  return TmsPath::of((code_ >> 9) & 0x7F, static_cast<int>((code_ >> 27) & 7));
}

ScanRegister MacroCode::selectionRegister() const {
  const int s = selection();
  if (s >= 1 && s <= 3) return ScanRegister::Ir;
  if (s >= 4 && s <= 6) return ScanRegister::Dr;
  return ScanRegister::None;
}

bool MacroCode::selectsHeader() const {
  const int s = selection();
  return s == 1 || s == 3 || s == 4 || s == 6;
}

bool MacroCode::selectsTrailer() const {
  const int s = selection();
  return s == 2 || s == 3 || s == 5 || s == 6;
}

std::string MacroCode::problem() const {
  const std::string hex = hex32(code_);
  if ((code_ & kReservedBit) != 0) return "macro code " + hex + " sets bit 23, which is always 0";
  if (selection() == 7) {
    return "macro code " + hex + " selects header/trailer code 7; codes run from 0 to 6";
  }
  switch (kind()) {
    case MacroKind::Run:
      // A run-entry path is at least one clock and its last clock is bit 7.
      if ((code_ & kEighthClockValid) == 0) {
        return "run macro " + hex + " lacks bit 21, which every run-entry path sets";
      }
      if ((code_ & kNinthClockValid) != 0) {
        return "run macro " + hex + " sets bit 22; a run-entry path has at most 8 clocks";
      }
      break;
    case MacroKind::Shift:
    case MacroKind::ShiftCapture:
      if ((code_ & (kEighthClockValid | kNinthClockValid)) != 0) {
        return "shift macro " + hex + " sets bit 21 or 22; a pre-shift path has at most 7 clocks";
      }
      break;
    case MacroKind::State:
      break;
  }
  return {};
}

std::string_view MacroCode::kindName(MacroKind kind) {
  constexpr std::array<std::string_view, 4> names = {"run", "shift", "capture", "state"};
  return names[static_cast<int>(kind)];
}

std::string_view MacroCode::selectionName(int selection) {
  constexpr std::array<std::string_view, 8> names = {
      "none", "ir-hdr", "ir-trl", "ir-hdr+trl", "dr-hdr", "dr-trl", "dr-hdr+trl", "invalid"};
  return names[static_cast<std::size_t>(selection & 7)];
}

}  // namespace qbx
