#pragma once

// QK502Settings: every setting the QK502 device model and generator use, read
// from the configuration once. Each keeps its lookup status, so that the
// device and the generator check what they need, in their own order and with
// their own messages, without looking keys up again.
//
// Example:
//   const QK502Configuration configuration(loaded);
//   const QK502Settings settings = QK502Settings::read(configuration);
//   if (!settings.maximumVectors.ok()) throw ...;
//
// The keys, their spellings and their words come from the key table
// (qk502_keys.h).

#include <cstdint>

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
};

}  // namespace converter::config
