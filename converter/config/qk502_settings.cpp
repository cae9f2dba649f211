#include "converter/config/qk502_settings.h"

#include <optional>
#include <string>

#include "converter/config/qk502_keys.h"

namespace converter::config {

namespace {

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

}  // namespace converter::config
