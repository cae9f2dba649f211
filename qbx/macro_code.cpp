/*
 * Checks a QK502 macro code for fields that no valid code holds, and names kinds and
 * header/trailer selections for listings. problem() tests bit 23, then selection 7, then the
 * clock-count flags the code's kind allows, and returns only the first fault it finds, or an empty
 * string.
 */
#include "qbx/macro_code.h"

#include <array>

#include "qbx/hex_word.h"

namespace qbx {
namespace {

constexpr std::uint32_t kReservedBit = 1u << 23;

}  // namespace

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
      // A pre-shift path fits in bits 0-6, so either flag is a fault: 0xD3220330 sets bit 21 and
      // fails here.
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
  // Masking to the low three bits keeps any int inside the table: selection 3 gives "ir-hdr+trl"
  // and 7 gives "invalid".
  return names[static_cast<std::size_t>(selection & 7)];
}

}  // namespace qbx
