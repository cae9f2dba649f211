#pragma once

// The controller's register fields, named for the listing: which fields a
// masked register write changes and to what.
//
// Example:
//   registerName(4);                       // "SETUPR"
//   registerFields(4, 0x8, 0x4B);          // {{"trst", "1"}}

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qbxdump {

/// One field a register write changes: its name and its new value as text.
struct RegisterField {
  std::string name;
  std::string value;
};

/// "START", "INTCTRL", "SETUPR" or "CLKDIV" for registers 0, 2, 4 and 5; "?" otherwise.
std::string_view registerName(std::uint32_t number);

/// The fields of register `number` whose bits `mask` selects, with their values
/// from `value`, in bit order. The start register gives the slot it starts.
std::vector<RegisterField> registerFields(std::uint32_t number, std::uint32_t mask,
                                          std::uint32_t value);

}  // namespace qbxdump
