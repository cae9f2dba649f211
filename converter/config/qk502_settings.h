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

#include <cstdint>
#include <optional>
#include <string>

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
  // Words the controller knows by name ("Hold", "High", ...). A value is kept
  // up to its first zero byte, and only when that is shorter than 20
  // characters, the longest value the controller's settings ever held.
  std::optional<std::string> tdoSmControlMode;
  std::optional<std::string> tdoDefaultValue;
  std::optional<std::string> trstMode;
  std::optional<std::string> testLoopbackMode;

  // Interrupts.
  Setting<bool> vectorInterruptEnable;
  Setting<bool> tdiFullInterruptEnable;
  Setting<bool> tdiHalfFullInterruptEnable;
  Setting<bool> tdoEmptyInterruptEnable;
  Setting<bool> tdoHalfEmptyInterruptEnable;

  static QK502Settings read(const TapConfiguration& configuration);
};

}  // namespace converter::config
