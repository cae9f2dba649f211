#include "converter/generator/macro_use_table.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace converter::generator {

MacroUseTable::MacroUseTable(std::int32_t slotCount) : slotCount_(slotCount) {}

MacroUseTable& MacroUseTable::operator=(const MacroUseTable& other) {
  slotCount_ = other.slotCount_;
  uses_ = other.uses_;
  recent_ = {};
  return *this;
}

void MacroUseTable::countNewUse(std::uint32_t code) {
  auto [entry, added] = uses_.try_emplace(code, Entry{1, -1});
  if (!added) ++entry->second.useCount;
  recent_[recentIndex(code)] = {code, &entry->second};
}

void MacroUseTable::assignSlots() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranked;  // (uses, code)
  ranked.reserve(uses_.size());
  std::uint32_t total = 0;
  for (auto& [code, entry] : uses_) {
    entry.slot = -1;
    total += entry.useCount;
    ranked.emplace_back(entry.useCount, code);
  }
  // Most used first; equal counts keep ascending code order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  if (slotCount_ < 1) return;
  const std::uint32_t last_slot = static_cast<std::uint32_t>(slotCount_) - 1;
  const std::uint32_t quota = total / static_cast<std::uint32_t>(slotCount_);
  std::uint32_t threshold = quota;
  std::uint32_t current = 0;
  std::uint32_t running = 0;
  for (const auto& [count, code] : ranked) {
    running += count;
    uses_[code].slot = static_cast<std::int32_t>(current);
    // The threshold moves once per code, so many rare codes would run past the
    // last slot: they share it instead.
    if (running > threshold) {
      if (current < last_slot) ++current;
      threshold += quota;
    }
  }
}

std::int32_t MacroUseTable::lookUpSlot(std::uint32_t code) const {
  const auto found = uses_.find(code);
  if (found == uses_.end()) return slotCount_ - 1;
  // The entry is this table's own; a const lookup only reads through it.
  recent_[recentIndex(code)] = {code, const_cast<Entry*>(&found->second)};
  return found->second.slot;
}

}  // namespace converter::generator
