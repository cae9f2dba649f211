#pragma once

// VectorMemory: how much scan data the controller's vector slots hold. It is
// the one statement of that capacity: the device asks it whether a scan may
// be held in vector memory at all (bit 31 of its macro code, and whether the
// scan is loaded on the fly), the vector-slot cache how many slots a vector
// takes and whether it fits them.
//
// Slot 0 takes the vector being sent; slots 1 to MaximumVectors - 1 keep
// vectors for reuse, VectorSlotBitWidth bits each. A vector kept there takes
// its bits and a 32-bit slot header, in whole slots, and one slot more when
// the two end exactly on a slot boundary: (bits + 32) / width + 1 slots.
//
//   preloads(bits): bits <= (MaximumVectors - 1) x VectorSlotBitWidth, the
//                   whole memory (worked out in 32 bits, as the controller's
//                   registers hold it);
//   fits(bits):     slotsFor(bits) <= MaximumVectors - 1, which comes to
//                   bits + 32 < (MaximumVectors - 1) x VectorSlotBitWidth.
//
// So the slot header decides the 33 lengths in between: such a scan is held
// in vector memory by its macro code, but no run of slots can take it, and it
// goes through slot 0 like a scan loaded on the fly. With the demo settings
// (4 slots of 3584 bits) scans of up to 10,719 bits are cached, those of
// 10,720 to 10,752 bits are held but sent through slot 0, and longer ones are
// loaded on the fly.
//
// Example:
//   const VectorMemory memory(4, 3584);
//   memory.preloads(10752);   // true
//   memory.fits(10720);       // false: (10720 + 32) / 3584 + 1 = 4 slots

#include <cstdint>

namespace converter::generator {

class VectorMemory {
 public:
  /// The memory of `maximumVectors` slots (slot 0 included) of `slotBitWidth`
  /// bits, as the configuration gives them.
  constexpr VectorMemory(std::int32_t maximumVectors, std::int32_t slotBitWidth)
      : cachedSlots_(maximumVectors > 1 ? static_cast<std::uint32_t>(maximumVectors - 1) : 0),
        slotWidth_(static_cast<std::uint32_t>(slotBitWidth)),
        // Unsigned, so that odd settings wrap like the controller's 32-bit
        // registers instead of overflowing.
        preloadBits_(maximumVectors > 0
                         ? (static_cast<std::uint32_t>(maximumVectors) - 1U) * static_cast<std::uint32_t>(slotBitWidth)
                         : 0) {}

  /// Slots that keep vectors for reuse: all but slot 0.
  constexpr std::uint32_t cachedSlots() const { return cachedSlots_; }
  /// Bits per slot.
  constexpr std::uint32_t slotWidth() const { return slotWidth_; }
  /// The longest scan that may be held in vector memory.
  constexpr std::uint32_t preloadBits() const { return preloadBits_; }
  /// True when a scan of `bits` bits may be held in vector memory.
  constexpr bool preloads(std::uint32_t bits) const { return bits <= preloadBits_; }
  /// True when a vector of `bits` bits, with its header, fits the cached slots.
  constexpr bool fits(std::uint32_t bits) const { return slotsFor(bits, slotWidth_) <= cachedSlots_; }

  /// Slots of `slotWidth` bits that a vector of `bits` bits takes, its slot
  /// header included; 64-bit, so that the longest scans do not wrap.
  static constexpr std::uint64_t slotsFor(std::uint32_t bits, std::uint32_t slotWidth) {
    return (std::uint64_t{bits} + kSlotHeaderBits) / (slotWidth > 0 ? slotWidth : 1) + 1;
  }

  /// Bits of the header a slot holds in front of a vector's data.
  static constexpr std::uint32_t kSlotHeaderBits = 32;

 private:
  std::uint32_t cachedSlots_;
  std::uint32_t slotWidth_;
  std::uint32_t preloadBits_;
};

}  // namespace converter::generator
