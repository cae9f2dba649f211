#pragma once

// The time axis of a VCD dump: how long each TCK half period lasts, in a time
// unit VCD can name.
//
// The program holds its clock-divider (CLKDIV) writes but not the controller
// clock they divide. Told the real TCK (--tck, or a configuration's
// ClockFrequency / ClockDivider), that frequency is the TCK at the program's
// first clock, and a later divider scales it; told nothing, the controller
// clock is taken as 1 MHz, qbxconv's default ClockFrequency.
//
// Example:
//   const VcdClockPlan plan = VcdClockPlan::of(source);
//   const VcdTime time(plan, TckModel::of(plan, 5e6));
//   time.unit().text;         // "100 ns"
//   time.halfPeriod(2);       // 1.0 (time steps at divider 2)

#include <cstdint>
#include <optional>
#include <string>

#include "qbx/byte_source.h"

namespace qbxdump {

/// A VCD time unit: its text and its length in femtoseconds.
struct VcdTimescale {
  std::uint64_t femtoseconds;
  const char* text;
};

/// What the dump needs to know of the program's clock before its first line.
struct VcdClockPlan {
  /// The divider at the first clock; 0 when the program sets none before it.
  std::uint32_t firstDivider = 0;
  /// The record of the divider write that set it.
  std::uint64_t firstDividerRecord = 0;
  /// Bit k set when some vector runs at divider 2^k (bit 0: no divider).
  std::uint32_t dividersUsed = 0;

  /// Reads the program's register writes (the file must have been validated).
  static VcdClockPlan of(const qbx::ByteSource& source);
};

/// The divider a CLKDIV image names, or 0 when it names none.
std::uint32_t clockDividerOf(std::uint32_t image);

/// The clock CLKDIV divides, and TCK before any divider.
struct TckModel {
  double controllerHz = 1e6;
  double undividedHz = 1e6;
  /// True when the real TCK was given.
  bool given = false;

  /// The model for `plan`: with `tckHz`, that TCK at the first clock; without,
  /// the 1 MHz assumption.
  static TckModel of(const VcdClockPlan& plan, std::optional<double> tckHz);
  /// TCK at `divider` (0: no divider set).
  double tckHz(std::uint32_t divider) const {
    return divider == 0 ? undividedHz : controllerHz / divider;
  }
};

/// The unit the dump counts time in, and each divider's half period in it.
class VcdTime {
 public:
  VcdTime(const VcdClockPlan& plan, const TckModel& model);

  const VcdTimescale& unit() const { return *unit_; }
  /// True when every half period is a whole number of units; otherwise each
  /// edge is rounded to the nearest unit (the unit is then at most a
  /// thousandth of the shortest half period).
  bool exact() const { return exact_; }
  /// Half a TCK period at `divider`, in units.
  double halfPeriod(std::uint32_t divider) const;
  const TckModel& model() const { return model_; }

 private:
  TckModel model_;
  const VcdTimescale* unit_;
  bool exact_ = true;
};

}  // namespace qbxdump
