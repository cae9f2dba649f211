#pragma once

// The controller's register fields, named for the listing: which fields a
// masked register write changes and to what.
//
// Example:
//   registerName(4);                       // "SETUPR"
//   registerFields(4, 0x8, 0x4B);          // trst = 1

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qbxdump {

/// One field a register write changes: its name and its new value, a word
/// where the field's values have names and a number otherwise.
struct RegisterField {
  std::string_view name;
  std::string_view word;  // empty: the value is `number`
  std::uint32_t number = 0;

  /// The value as the listing shows it.
  std::string valueText() const { return word.empty() ? std::to_string(number) : std::string(word); }
};

/// The fields one write changes, in bit order; at most a register's fields.
struct RegisterFields {
  static constexpr std::size_t kMaxFields = 7;
  std::array<RegisterField, kMaxFields> fields{};
  std::size_t count = 0;

  const RegisterField* begin() const { return fields.data(); }
  const RegisterField* end() const { return fields.data() + count; }
};

/// "START", "INTCTRL", "SETUPR" or "CLKDIV" for registers 0, 2, 4 and 5; "?" otherwise.
std::string_view registerName(std::uint32_t number);

/// The fields of register `number` whose bits `mask` selects, with their values
/// from `value`, in bit order. The start register gives the slot it starts.
RegisterFields registerFields(std::uint32_t number, std::uint32_t mask, std::uint32_t value);

}  // namespace qbxdump
