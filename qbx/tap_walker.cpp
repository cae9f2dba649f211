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

void TapWalker::clock(bool tms) {
  std::uint16_t next = 0;
  for (int s = 0; s < kTapStateCount; ++s) {
    if ((possible_ >> s) & 1) next |= static_cast<std::uint16_t>(1u << nextTapState(static_cast<TapState>(s), tms));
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

int TapWalker::state() const {
  if (std::popcount(possible_) != 1) return UNK;
  return std::countr_zero(possible_);
}

}  // namespace qbx
