#pragma once

// Test helper: a stream of ClockSpans written out clock by clock, one string
// of '0' and '1' per signal, so that a test states the clocks it expects as
// text. TDO is written '-' where it is not compared; register writes and
// TRST changes are listed as they come, with the clock they precede.

#include <cstdint>
#include <string>
#include <vector>

#include "qbx/clock_span.h"

namespace qbx::testing {

struct ClockText {
  std::string tms;
  std::string tdi;
  std::string tdo;
  std::string mask;
  std::vector<std::string> events;  // "REG 4 0x8 0x4B @5", "TRST 1 @0"
  std::uint64_t spans = 0;

  /// Appends the clocks of `span`; none may have more than `limit` clocks.
  void add(const ClockSpan& span, std::uint64_t limit = 100000) {
    ++spans;
    const std::string at = " @" + std::to_string(tms.size());
    if (span.kind == ClockSpan::Kind::Register) {
      events.push_back("REG " + std::to_string(span.registerNumber) + " " +
                       std::to_string(span.registerMask) + " " +
                       std::to_string(span.registerValue) + at);
      return;
    }
    if (span.kind == ClockSpan::Kind::Trst) {
      events.push_back(std::string("TRST ") + (span.trst ? "1" : "0") + at);
      return;
    }
    if (span.count > limit) throw std::runtime_error("a span too long to write out");
    for (std::uint64_t i = 0; i < span.count; ++i) {
      const auto bit = [&](const SignalBits& s) {
        std::uint64_t word = 0;
        s.read(i, 1, &word);
        return (word & 1) != 0;
      };
      tms += bit(span.tms) ? '1' : '0';
      tdi += bit(span.tdi) ? '1' : '0';
      const bool compared = bit(span.mask);
      mask += compared ? '1' : '0';
      tdo += compared ? (bit(span.tdo) ? '1' : '0') : '-';
    }
  }
};

}  // namespace qbx::testing
