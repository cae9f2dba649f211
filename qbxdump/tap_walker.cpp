#include "qbxdump/tap_walker.h"

#include <array>
#include <bit>

#include "converter/tap/tap_state.h"

namespace qbxdump {
namespace {

using namespace converter::tap;

// Next state for TMS 0 and TMS 1, indexed by state code.
constexpr std::array<std::array<int, 2>, 16> kNext = {{
    {RTI, TLR},  // TLR
    {RTI, SDS},  // RTI
    {CDR, SIS},  // SDS
    {SDR, E1D},  // CDR
    {SDR, E1D},  // SDR
    {PDR, UDR},  // E1D
    {PDR, E2D},  // PDR
    {SDR, UDR},  // E2D
    {RTI, SDS},  // UDR
    {CIR, TLR},  // SIS
    {SIR, E1I},  // CIR
    {SIR, E1I},  // SIR
    {PIR, UIR},  // E1I
    {PIR, E2I},  // PIR
    {SIR, UIR},  // E2I
    {RTI, SDS},  // UIR
}};

constexpr std::uint16_t kAllStates = 0xFFFF;

}  // namespace

TapWalker::TapWalker(int state)
    : possible_(isTapState(state) ? static_cast<std::uint16_t>(1u << state) : kAllStates) {}

void TapWalker::clock(bool tms) {
  std::uint16_t next = 0;
  for (int s = 0; s < kTapStateCount; ++s) {
    if ((possible_ >> s) & 1) next |= static_cast<std::uint16_t>(1u << kNext[s][tms ? 1 : 0]);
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

}  // namespace qbxdump
