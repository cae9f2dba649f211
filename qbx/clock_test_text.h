#pragma once

// Test helper: a stream of ClockSpans written out clock by clock, one string
// of '0' and '1' per signal, so that a test states the clocks it expects as
// text. TDO is written '-' where it is not compared; register writes and
// TRST changes are listed as they come, with the clock they precede.

#include <algorithm>
#include <cstddef>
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
    // 64 clocks a read: a long scan read from a file a clock at a time
    // would be a system call a clock.
    for (std::uint64_t i = 0; i < span.count; i += 64) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(64, span.count - i));
      const auto word = [&](const SignalBits& s) {
        std::uint64_t w = 0;
        s.read(i, n, &w);
        return w;
      };
      const std::uint64_t tmsWord = word(span.tms);
      const std::uint64_t tdiWord = word(span.tdi);
      const std::uint64_t tdoWord = word(span.tdo);
      const std::uint64_t maskWord = word(span.mask);
      for (std::size_t k = 0; k < n; ++k) {
        const auto bit = [k](std::uint64_t w) { return ((w >> k) & 1) != 0; };
        tms += bit(tmsWord) ? '1' : '0';
        tdi += bit(tdiWord) ? '1' : '0';
        const bool compared = bit(maskWord);
        mask += compared ? '1' : '0';
        tdo += compared ? (bit(tdoWord) ? '1' : '0') : '-';
      }
    }
  }
};

}  // namespace qbx::testing
