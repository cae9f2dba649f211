/*
 * Implements TapWalker's slower paths over a 16-bit set of possible states, where bit n stands for
 * state n: a clock taken from every possible state, text paths replayed clock by clock, and resets
 * or narrowing of the set.
 */
#include "qbx/tap_walker.h"

#include <bit>

#include "converter/tap/tap_state.h"
#include "converter/tap/tap_state_table.h"

namespace qbx {
namespace {

using namespace converter::tap;

constexpr std::uint16_t kAllStates = 0xFFFF;

}  // namespace

TapWalker::TapWalker(int state)
    : possible_(isTapState(state) ? static_cast<std::uint16_t>(1u << state) : kAllStates) {}

void TapWalker::clockAll(bool tms) {
  // Only the possible states are visited.
  std::uint16_t next = 0;
  // left & (left - 1) clears the lowest set bit, so the loop runs once for each possible state.
  for (std::uint16_t left = possible_; left != 0; left = static_cast<std::uint16_t>(left & (left - 1))) {
    const auto s = static_cast<TapState>(std::countr_zero(left));
    next = static_cast<std::uint16_t>(next | (1u << nextTapState(s, tms)));
  }
  possible_ = next;
}

void TapWalker::clockPath(std::string_view path) {
  for (char c : path) clock(c == '1');
}

void TapWalker::resetTo(int state) {
  possible_ = isTapState(state) ? static_cast<std::uint16_t>(1u << state) : kAllStates;
}

void TapWalker::restrictTo(std::uint16_t states) { possible_ &= states; }

}  // namespace qbx
