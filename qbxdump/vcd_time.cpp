#include "qbxdump/vcd_time.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

#include "qbx/qbx_layout.h"
#include "qbx/qbx_reader.h"

namespace qbxdump {
namespace {

using namespace qbx;

// qbxconv's default ClockFrequency: the best guess at the controller clock,
// and the one RUNTEST times were turned into clocks with when the
// configuration keeps the default. TCK where no divider is set yet is taken
// as the same.
constexpr double kDefaultControllerHz = 1e6;
constexpr double kFemtosecondsPerSecond = 1e15;
// CLKDIV holds the divider in bits 1 to 7, one bit set: 2, 4, ... 128.
constexpr std::uint32_t kDividerField = 0xFE;
// Half periods that are whole femtoseconds to this fraction count as whole.
constexpr double kWholeTolerance = 1e-6;
// An inexact half period spans at least this many units, so rounding each
// edge moves it by less than a thousandth of a half period.
constexpr double kUnitsPerInexactHalf = 1000;
// An exact unit is given up when the longest half period spans more units
// than this: time must stay well inside 64 bits.
constexpr double kMaxUnitsPerHalf = 1e6;

// VCD's time units, largest first.
constexpr std::array<VcdTimescale, 16> kTimescales = {{{1'000'000'000'000'000, "1 s"},
                                                       {100'000'000'000'000, "100 ms"},
                                                       {10'000'000'000'000, "10 ms"},
                                                       {1'000'000'000'000, "1 ms"},
                                                       {100'000'000'000, "100 us"},
                                                       {10'000'000'000, "10 us"},
                                                       {1'000'000'000, "1 us"},
                                                       {100'000'000, "100 ns"},
                                                       {10'000'000, "10 ns"},
                                                       {1'000'000, "1 ns"},
                                                       {100'000, "100 ps"},
                                                       {10'000, "10 ps"},
                                                       {1'000, "1 ps"},
                                                       {100, "100 fs"},
                                                       {10, "10 fs"},
                                                       {1, "1 fs"}}};

std::uint32_t dividerBit(std::uint32_t divider) {
  return 1u << (divider == 0 ? 0 : std::countr_zero(divider));
}

double halfPeriodFs(const TckModel& model, std::uint32_t divider) {
  return kFemtosecondsPerSecond / (2 * model.tckHz(divider));
}

}  // namespace

std::uint32_t clockDividerOf(std::uint32_t image) {
  image &= kDividerField;
  return std::has_single_bit(image) ? image : 0;
}

VcdClockPlan VcdClockPlan::of(const ByteSource& source) {
  VcdClockPlan plan;
  QbxReader reader(source);
  reader.readHeader();
  std::uint32_t image = 0;
  std::uint64_t record_of_image = 0;
  while (const std::optional<QbxRecord> record = reader.next()) {
    const auto* reg = std::get_if<RegisterRecord>(&record->body);
    if (reg == nullptr) continue;
    if (reg->number == kClockDividerRegister) {
      image = (image & ~reg->mask) | (reg->value & reg->mask);
      record_of_image = record->number;
    } else if (reg->number == kStartRegister) {
      const std::uint32_t divider = clockDividerOf(image);
      if (plan.dividersUsed == 0) {
        plan.firstDivider = divider;
        plan.firstDividerRecord = record_of_image;
      }
      plan.dividersUsed |= dividerBit(divider);
    }
  }
  if (plan.dividersUsed == 0) plan.dividersUsed = dividerBit(plan.firstDivider);
  return plan;
}

TckModel TckModel::of(const VcdClockPlan& plan, std::optional<double> tckHz) {
  TckModel model;
  if (!tckHz) {
    model.controllerHz = model.undividedHz = kDefaultControllerHz;
    return model;
  }
  model.given = true;
  // Without a divider TCK is taken as the controller clock itself, as the
  // default model has it.
  model.undividedHz = *tckHz;
  model.controllerHz = *tckHz * (plan.firstDivider == 0 ? 1 : plan.firstDivider);
  return model;
}

VcdTime::VcdTime(const VcdClockPlan& plan, const TckModel& model)
    : model_(model), unit_(&kTimescales.back()) {
  std::uint64_t gcd = 0;
  double shortest = std::numeric_limits<double>::infinity();
  double longest = 0;
  for (std::uint32_t bits = plan.dividersUsed; bits != 0; bits &= bits - 1) {
    const int k = std::countr_zero(bits);
    const double half = halfPeriodFs(model, k == 0 ? 0 : 1u << k);
    shortest = std::min(shortest, half);
    longest = std::max(longest, half);
    const double whole = std::round(half);
    if (whole < 1 || whole > 1e18 || std::abs(half - whole) > kWholeTolerance * half) {
      exact_ = false;
    } else {
      gcd = std::gcd(gcd, static_cast<std::uint64_t>(whole));
    }
  }
  if (exact_) {
    unit_ = &*std::find_if(kTimescales.begin(), kTimescales.end(),
                           [gcd](const VcdTimescale& unit) { return gcd % unit.femtoseconds == 0; });
    exact_ = longest / static_cast<double>(unit_->femtoseconds) <= kMaxUnitsPerHalf;
  }
  if (!exact_) {
    const auto fits = [shortest](const VcdTimescale& unit) {
      return shortest / static_cast<double>(unit.femtoseconds) >= kUnitsPerInexactHalf;
    };
    const auto found = std::find_if(kTimescales.begin(), kTimescales.end(), fits);
    unit_ = found == kTimescales.end() ? &kTimescales.back() : &*found;
  }
}

double VcdTime::halfPeriod(std::uint32_t divider) const {
  const double units = halfPeriodFs(model_, divider) / static_cast<double>(unit_->femtoseconds);
  return exact_ ? std::round(units) : units;
}

}  // namespace qbxdump
