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

#include <array>
#include <cstddef>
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
  /// Copies count and slots; the copy remembers no recent codes.
  MacroUseTable(const MacroUseTable& other) : slotCount_(other.slotCount_), uses_(other.uses_) {}
  MacroUseTable& operator=(const MacroUseTable& other);

  /// Counts one use of `code`.
  void countUse(std::uint32_t code) {
    Recent& r = recent_[recentIndex(code)];
    if (r.entry && r.code == code) {
      ++r.entry->useCount;
      return;
    }
    countNewUse(code);
  }
  /// Gives every code its slot, 0 to slotCount - 1.
  void assignSlots();
  /// The code's slot; -1 for a known code before assignSlots(), and
  /// slotCount - 1 for a code never counted.
  std::int32_t slotOf(std::uint32_t code) const {
    const Recent& r = recent_[recentIndex(code)];
    return r.entry && r.code == code ? r.entry->slot : lookUpSlot(code);
  }

  /// Number of macro slots.
  std::int32_t slotCount() const { return slotCount_; }
  /// Every code counted, in ascending code order.
  const std::map<std::uint32_t, Entry>& uses() const { return uses_; }

 private:
  // The entries of the codes used last, one place per hash of the code: a
  // file uses a handful of codes over and over, and a map lookup for every
  // vector counted and written cost more than the rest of both. The map's
  // entries never move, so the pointers stay good.
  struct Recent {
    std::uint32_t code = 0;
    Entry* entry = nullptr;
  };
  static constexpr std::size_t kRecentCodes = 8;
  static std::size_t recentIndex(std::uint32_t code) { return (code * 0x9E3779B1u) >> 29; }
  static_assert(kRecentCodes == 8, "recentIndex() keeps the top three bits");

  void countNewUse(std::uint32_t code);
  std::int32_t lookUpSlot(std::uint32_t code) const;

  std::int32_t slotCount_;
  std::map<std::uint32_t, Entry> uses_;
  mutable std::array<Recent, kRecentCodes> recent_{};
};

}  // namespace converter::generator
