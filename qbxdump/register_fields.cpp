#include "qbxdump/register_fields.h"

#include <array>

#include "qbx/qbx_layout.h"

namespace qbxdump {

using namespace qbx;
namespace {

struct FieldLayout {
  const char* name;
  int shift;
  std::uint32_t bits;  // mask of the field after shifting down
  std::array<const char*, 4> words;  // names of the values, or empty for numbers
};

// INTCTRL: bits 0-2 take the vector number before each on-the-fly vector when
// vector interrupts are on; bits 9-12 enable the FIFO interrupts.
constexpr std::array<FieldLayout, 5> kIntCtrl = {{
    {"vector-interrupt", 0, 0x7, {}},
    {"tdi-half-full-irq", 9, 0x1, {}},
    {"tdi-full-irq", 10, 0x1, {}},
    {"tdo-empty-irq", 11, 0x1, {}},
    {"tdo-half-empty-irq", 12, 0x1, {}},
}};

// SETUPR; the converter assumes 0x0043 after reset.
constexpr std::array<FieldLayout, 7> kSetup = {{
    {"loopback", 0, 0x3, {"Normal", "TDOtoTDI", "TMStoTDI", "Safe"}},
    {"setup-reset", 2, 0x1, {}},
    {"trst", 3, 0x1, {}},
    {"scan-bridge", 4, 0x1, {}},
    {"tdo-default", 6, 0x1, {"Low", "High"}},
    {"tdo-sm-mode", 10, 0x3, {"Hold", "Default1", "Default2", "Tristate"}},
    {"32-bit-interface", 15, 0x1, {}},
}};

template <std::size_t N>
RegisterFields describe(const std::array<FieldLayout, N>& layout, std::uint32_t mask,
                        std::uint32_t value) {
  static_assert(N <= RegisterFields::kMaxFields, "a register has more fields than the list holds");
  RegisterFields fields;
  for (const FieldLayout& field : layout) {
    if (((mask >> field.shift) & field.bits) == 0) continue;
    const std::uint32_t v = (value >> field.shift) & field.bits;
    const char* word = v < field.words.size() ? field.words[v] : nullptr;
    fields.fields[fields.count++] = {field.name, word != nullptr ? word : "", v};
  }
  return fields;
}

RegisterFields one(std::string_view name, std::uint32_t number) {
  RegisterFields fields;
  fields.fields[fields.count++] = {name, "", number};
  return fields;
}

}  // namespace

std::string_view registerName(std::uint32_t number) {
  switch (number) {
    case kStartRegister: return "START";
    case kIntCtrlRegister: return "INTCTRL";
    case kSetupRegister: return "SETUPR";
    case kClockDividerRegister: return "CLKDIV";
    default: return "?";
  }
}

RegisterFields registerFields(std::uint32_t number, std::uint32_t mask, std::uint32_t value) {
  switch (number) {
    case kStartRegister:
      return one("slot", (value + kStartValueMask) & kStartValueMask);
    case kIntCtrlRegister:
      return describe(kIntCtrl, mask, value);
    case kSetupRegister:
      return describe(kSetup, mask, value);
    case kClockDividerRegister:
      // Bits 1-7 hold the divider itself: 2, 4, ... 128, one bit set.
      if ((mask & 0xFE) == 0) return {};
      return one("divider", value & 0xFE);
    default:
      return {};
  }
}

}  // namespace qbxdump
