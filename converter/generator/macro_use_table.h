#pragma once

// MacroUseTable: how often each macro code is used, and which of the
// controller's macro slots each code gets. Codes are ranked by use; the most
// used share slot 0 until their uses pass one slot's share of all uses, the
// next ones move on to slot 1, and so on, so the rarest codes share the last
// slot.
//
// Example:
//   MacroUseTable table(16);
//   table.countUse(0x0503007C);
//   table.assignSlots();
//   std::int32_t slot = table.slotOf(0x0503007C);   // 0

#include <cstdint>
#include <map>

namespace converter::generator {

class MacroUseTable {
 public:
  /// Uses and slot of one code; `slot` is -1 until assignSlots().
  struct Entry {
    std::uint32_t useCount = 0;
    std::int32_t slot = -1;
  };

  /// A table for `slotCount` macro slots (at least 1).
  explicit MacroUseTable(std::int32_t slotCount);

  /// Counts one use of `code`.
  void countUse(std::uint32_t code);
  /// Gives every code its slot, 0 to slotCount - 1.
  void assignSlots();
  /// The code's slot; -1 for a known code before assignSlots(), and
  /// slotCount - 1 for a code never counted.
  std::int32_t slotOf(std::uint32_t code) const;

  /// Number of macro slots.
  std::int32_t slotCount() const { return slotCount_; }
  /// Every code counted, in ascending code order.
  const std::map<std::uint32_t, Entry>& uses() const { return uses_; }

 private:
  std::int32_t slotCount_;
  std::map<std::uint32_t, Entry> uses_;
};

}  // namespace converter::generator
