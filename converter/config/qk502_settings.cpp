#include "converter/config/qk502_settings.h"

#include <cmath>
#include <optional>
#include <string>

#include "converter/config/qk502_keys.h"

namespace converter::config {

namespace {

// The messages of the settings that stop a run, as the converter has always
// printed them ("invlaid" included).
constexpr std::string_view kMaximumVectorsInvalid = "MaximumVectors missing or invlaid in configuration";
constexpr std::string_view kMaximumVectorsTooLarge = "MaximumVectors must be at most 8 in configuration";
constexpr std::string_view kSlotWidthInvalid = "VectorSlotBitWidth missing or invalid in configuration";
constexpr std::string_view kSlotWidthTooSmall = "VectorSlotBitWidth must be at least 1 in configuration";
constexpr std::string_view kMaximumMacrosInvalid = "MaximumMacros missing or invalid in configuration";
constexpr std::string_view kMaximumMacrosTooSmall = "MaximumMacros must be at least 1 in configuration";
constexpr std::string_view kClockFrequencyInvalid = "ClockFrequency missing or invalid in configuration";
constexpr std::string_view kClockFrequencyNotPositive = "ClockFrequency must be a positive number in configuration";
constexpr std::string_view kClockDividerInvalid = "ClockDivider missing or invalid in configuration";

std::string name(QK502Key key) { return std::string(qk502Key(key).name); }

Setting<std::int32_t> integer(const TapConfiguration& configuration, QK502Key key) {
  Setting<std::int32_t> setting;
  setting.status = configuration.getInteger(name(key), setting.value);
  return setting;
}

Setting<double> real(const TapConfiguration& configuration, QK502Key key) {
  Setting<double> setting;
  setting.status = configuration.getReal(name(key), setting.value);
  return setting;
}

Setting<bool> boolean(const TapConfiguration& configuration, QK502Key key) {
  Setting<bool> setting;
  setting.status = configuration.getBoolean(name(key), setting.value);
  return setting;
}

Setting<std::uint32_t> word(const TapConfiguration& configuration, QK502Key key) {
  Setting<std::uint32_t> setting;
  const auto& entries = configuration.entries();
  const auto it = entries.find(name(key));
  if (it == entries.end()) return setting;
  const std::optional<std::uint32_t> code = settingWordCode(key, it->second);
  setting.status = code ? TapConfiguration::kOk : TapConfiguration::kInvalid;
  setting.value = code.value_or(0);
  return setting;
}

}  // namespace

QK502Settings QK502Settings::read(const TapConfiguration& configuration) {
  using K = QK502Key;
  QK502Settings s;
  s.maximumVectors = integer(configuration, K::kMaximumVectors);
  s.vectorSlotBitWidth = integer(configuration, K::kVectorSlotBitWidth);
  s.maximumMacros = integer(configuration, K::kMaximumMacros);
  s.clockFrequency = real(configuration, K::kClockFrequency);
  s.clockDivider = integer(configuration, K::kClockDivider);
  s.emulateUnmaskedCompare = boolean(configuration, K::kEmulateUnmaskedCompare);
  s.use32BitInterface = boolean(configuration, K::kUse32BitInterface);
  s.scanBridgeSupport = boolean(configuration, K::kScanBridgeSupport);
  s.tdoSmControlMode = word(configuration, K::kTDOSMControlMode);
  s.tdoDefaultValue = word(configuration, K::kTDODefaultValue);
  // Read as "TrstMode"; the QK502 default ("TRSTMode") does not reach it.
  s.trstMode = word(configuration, K::kTrstMode);
  s.testLoopbackMode = word(configuration, K::kTestLoopbackMode);
  s.vectorInterruptEnable = boolean(configuration, K::kVectorInterruptEnable);
  s.tdiFullInterruptEnable = boolean(configuration, K::kTDIFullInterruptEnable);
  s.tdiHalfFullInterruptEnable = boolean(configuration, K::kTDIHalfFullInterruptEnable);
  s.tdoEmptyInterruptEnable = boolean(configuration, K::kTDOEmptyInterruptEnable);
  s.tdoHalfEmptyInterruptEnable = boolean(configuration, K::kTDOHalfEmptyInterruptEnable);
  return s;
}

// Each range has its reason: the start register names a vector slot in three
// bits, so a ninth slot would start the wrong vector; slots per vector are
// counted by dividing by the width; each macro slot's share is the total use
// divided by the slot count; run times become clock counts through the
// frequency, so zero, a negative or a non-finite one would make every count
// wrong. MaximumVectors below 1 only means a cache without entries, and a
// ClockDivider that is not positive falls back to the controller's reset value.
std::optional<SettingProblem> QK502Settings::firstProblem() const {
  using O = SettingOwner;
  const struct {
    bool ok;
    bool inRange;
    SettingOwner owner;
    std::string_view invalid;
    std::string_view outOfRange;
  } checks[] = {
      {maximumVectors.ok(), maximumVectors.value <= kMaximumVectorSlots, O::kGenerator, kMaximumVectorsInvalid,
       kMaximumVectorsTooLarge},
      {vectorSlotBitWidth.ok(), vectorSlotBitWidth.value >= 1, O::kGenerator, kSlotWidthInvalid,
       kSlotWidthTooSmall},
      {maximumMacros.ok(), maximumMacros.value >= 1, O::kGenerator, kMaximumMacrosInvalid, kMaximumMacrosTooSmall},
      {clockFrequency.ok(), std::isfinite(clockFrequency.value) && clockFrequency.value > 0.0, O::kDevice,
       kClockFrequencyInvalid, kClockFrequencyNotPositive},
      {clockDivider.ok(), true, O::kDevice, kClockDividerInvalid, {}},
  };
  for (const auto& check : checks) {
    if (!check.ok) return SettingProblem{check.owner, check.invalid};
    if (!check.inRange) return SettingProblem{check.owner, check.outOfRange};
  }
  return std::nullopt;
}

}  // namespace converter::config
