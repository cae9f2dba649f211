#pragma once

// TmsPath: the TMS values of a short run of clocks, as a macro code holds
// them (at most 16: a state move spread over every path field). A value, not
// a string, so that replaying millions of macros builds nothing on the heap.
//
// Example:
//   TmsPath path;
//   path.append(true);
//   path.append(false);
//   path.text();   // "10": first clock first
//   path.at(0);    // true

#include <cstdint>
#include <ostream>
#include <string>

namespace qbx {

class TmsPath {
 public:
  /// The most clocks a path holds.
  static constexpr int kMaxClocks = 16;

  constexpr TmsPath() = default;
  /// The first `clocks` bits of `bits`, clock i in bit i.
  static constexpr TmsPath of(std::uint32_t bits, int clocks) {
    TmsPath path;
    path.clocks_ = static_cast<std::uint8_t>(clocks);
    path.bits_ = static_cast<std::uint16_t>(bits & ((1u << clocks) - 1));
    return path;
  }

  /// Adds one clock at the end; a path already at kMaxClocks stays as it is.
  constexpr void append(bool tms) {
    if (clocks_ == kMaxClocks) return;
    if (tms) bits_ = static_cast<std::uint16_t>(bits_ | (1u << clocks_));
    ++clocks_;
  }
  /// This path followed by `other`, cut at kMaxClocks.
  constexpr TmsPath then(TmsPath other) const {
    TmsPath path = *this;
    for (int i = 0; i < other.clocks(); ++i) path.append(other.at(i));
    return path;
  }

  constexpr int clocks() const { return clocks_; }
  constexpr bool empty() const { return clocks_ == 0; }
  /// The TMS value of clock `i` (0 = first).
  constexpr bool at(int i) const { return ((bits_ >> i) & 1u) != 0; }
  /// Clock i in bit i.
  constexpr std::uint16_t bits() const { return bits_; }

  /// One '0' or '1' per clock, first clock first.
  std::string text() const {
    std::string chars(static_cast<std::size_t>(clocks_), '0');
    for (int i = 0; i < clocks_; ++i) chars[static_cast<std::size_t>(i)] = at(i) ? '1' : '0';
    return chars;
  }

  constexpr bool operator==(const TmsPath&) const = default;

 private:
  std::uint16_t bits_ = 0;
  std::uint8_t clocks_ = 0;
};

/// Writes text().
inline std::ostream& operator<<(std::ostream& out, const TmsPath& path) {
  for (int i = 0; i < path.clocks(); ++i) out.put(path.at(i) ? '1' : '0');
  return out;
}

}  // namespace qbx
