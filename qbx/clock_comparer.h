#pragma once

// ClockComparer: holds a program's clocks (ProgramClocks) against the clocks
// expected of it, pushed span by span (the SVF's, as SvfClockDevice works
// them out), and finds the first clock where they differ.
//
// Both streams are walked together in runs: where both sides are constant
// (an idle run) a run of any length is one comparison; elsewhere the signals
// are compared a few thousand clocks at a time, 64 to a word.
//
// What is compared, clock by clock: TMS, TDI, MASK (whether TDO is compared)
// and, where both compare it, the expected TDO. TRST is compared by its
// changes: every change the expected stream makes must come in the program
// at the same place, between the same two clocks, and the program makes no
// other. Changes of TRST that change nothing (OFF while it is off) do not
// count on either side: the pin does not move.
//
// What is not compared, because it does not reach the TAP pins: controller
// register writes other than TRST (the clock divider, the interrupt
// register), and the controller set-up a program starts with when its TAP
// state is not known at the start (its register writes before the first
// clock): the TRST level it leaves is where both streams start from.
//
// Example:
//   ProgramClocks program(file);
//   ClockComparer comparer(program);
//   comparer.take(span);      // throws ClockMismatchFound at the first difference
//   comparer.finish();        // the program must end where the expected clocks do

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "qbx/clock_span.h"
#include "qbx/program_clocks.h"

namespace qbx {

/// The first place where a program's clocks differ from those expected.
struct ClockMismatch {
  enum class Signal { Tms, Tdi, Tdo, Mask, Trst, ProgramEnds, ProgramGoesOn };

  Signal signal = Signal::Tms;
  /// The clock, counted from 1; for TRST and the ends, the clock that follows.
  std::uint64_t clock = 0;
  /// The origin of the expected clock (an SVF line).
  std::uint64_t expectedOrigin = 0;
  /// The program's record for the clock, if the program has one there.
  std::optional<std::uint64_t> programRecord;
  bool programValue = false;
  bool expectedValue = false;

  /// "TDI" and so on; "TRST".
  static const char* signalName(Signal signal);
};

/// Thrown by ClockComparer at the first difference, to end the walk of the
/// expected stream there.
class ClockMismatchFound : public std::runtime_error {
 public:
  explicit ClockMismatchFound(const ClockMismatch& mismatch)
      : std::runtime_error("the clocks differ"), mismatch_(mismatch) {}
  const ClockMismatch& mismatch() const { return mismatch_; }

 private:
  ClockMismatch mismatch_;
};

/// The TRST level a register write in a program's stream sets, if it is a
/// write of the set-up register's TRST bit.
std::optional<bool> trstLevel(const ClockSpan& write);

class ClockComparer : public ClockSink {
 public:
  /// Compares against `program`, from its start.
  explicit ClockComparer(ProgramClocks& program);

  /// Compares the expected span `span` with the program's next clocks.
  /// Throws ClockMismatchFound at the first difference.
  void take(const ClockSpan& span) override;
  /// The expected clocks end at origin `origin`: the program must end too.
  /// Throws ClockMismatchFound otherwise.
  void finish(std::uint64_t origin);

  /// Clocks compared so far, all equal.
  std::uint64_t clocks() const { return clocks_; }

 private:
  // Makes the program's current span a clocks span with clocks left, taking
  // register writes on the way; false at the program's end.
  bool programClocks(std::uint64_t expectedOrigin);
  // A program register write: a TRST change where no change is expected fails.
  void programRegister(const ClockSpan& write, std::uint64_t expectedOrigin);
  void expectTrst(const ClockSpan& span);
  void compareClocks(const ClockSpan& span);
  // Compares `count` clocks: the expected span from `offset`, the program's
  // current span from its own offset.
  void compareRun(const ClockSpan& span, std::uint64_t offset, std::uint64_t count);
  // Compares up to 64 clocks, one word of TMS, TDI, MASK and TDO each side;
  // fails at the first difference.
  void compareWord(const std::array<std::uint64_t, 4>& expected,
                   const std::array<std::uint64_t, 4>& got, std::size_t count,
                   std::uint64_t expectedOrigin, std::uint64_t clocksBefore);
  [[noreturn]] void fail(ClockMismatch::Signal signal, std::uint64_t clock,
                         std::uint64_t expectedOrigin, bool programValue, bool expectedValue);

  // Takes the program's next span; false at its end.
  bool advance();

  ProgramClocks& program_;
  const ClockSpan* current_;     // the program's span being compared
  std::uint64_t offset_ = 0;     // clocks of current_ already compared
  bool ended_ = false;           // the program has no more spans
  bool trst_ = false;            // the TRST level, the same on both sides
  std::uint64_t clocks_ = 0;
};

}  // namespace qbx
