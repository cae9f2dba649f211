#pragma once

// QK502Settings: every setting the QK502 device model and generator use, read
// from the configuration once and checked once. Each keeps its lookup status;
// firstProblem() names the first setting that stops a run, with the message
// of the part of the converter it belongs to. The device and the generator
// take only settings that have passed it, and check nothing again.
//
// Example:
//   const QK502Configuration configuration(loaded);
//   const QK502Settings settings = QK502Settings::read(configuration);
//   if (const std::optional<SettingProblem> problem = settings.firstProblem()) {
//     throw the generator's or the device's exception with problem->message;
//   }
//
// The keys, their spellings and their words come from the key table
// (qk502_keys.h).

#include <cstdint>
#include <optional>
#include <string_view>

#include "converter/config/tap_configuration.h"

namespace converter::config {

/// One setting as read: the lookup status and, when it is kOk, the value.
template <typename T>
struct Setting {
  int status = TapConfiguration::kMissing;
  T value{};

  bool ok() const { return status == TapConfiguration::kOk; }
  /// The value, or `fallback` when the key was missing or unusable.
  T valueOr(T fallback) const { return ok() ? value : fallback; }
};

/// Vector slots the start register can name: its slot field has three bits.
inline constexpr std::int32_t kMaximumVectorSlots = 8;

/// The part of the converter whose exception reports a setting that stops a
/// run: the generator owns the capacities, the device the clock.
enum class SettingOwner { kGenerator, kDevice };

/// A setting that stops a run: whose it is, and the message, word for word.
struct SettingProblem {
  SettingOwner owner;
  std::string_view message;
};

struct QK502Settings {
  // Capacities and clock.
  Setting<std::int32_t> maximumVectors;
  Setting<std::int32_t> vectorSlotBitWidth;
  Setting<std::int32_t> maximumMacros;
  Setting<double> clockFrequency;
  Setting<std::int32_t> clockDivider;
  Setting<bool> emulateUnmaskedCompare;

  // The SETUP register.
  Setting<bool> use32BitInterface;
  Setting<bool> scanBridgeSupport;
  // Words the controller knows by name ("Hold", "High", ...), as the code of
  // the word (settingWordCode); kInvalid when the value is none of them.
  Setting<std::uint32_t> tdoSmControlMode;
  Setting<std::uint32_t> tdoDefaultValue;
  Setting<std::uint32_t> trstMode;
  Setting<std::uint32_t> testLoopbackMode;

  // Interrupts.
  Setting<bool> vectorInterruptEnable;
  Setting<bool> tdiFullInterruptEnable;
  Setting<bool> tdiHalfFullInterruptEnable;
  Setting<bool> tdoEmptyInterruptEnable;
  Setting<bool> tdoHalfEmptyInterruptEnable;

  static QK502Settings read(const TapConfiguration& configuration);

  /// The first setting that stops a run (missing, not a value of its kind, or
  /// out of its range), in the order MaximumVectors, VectorSlotBitWidth,
  /// MaximumMacros (the generator's), ClockFrequency, ClockDivider (the
  /// device's); nothing when every one can be used.
  std::optional<SettingProblem> firstProblem() const;
};

}  // namespace converter::config
