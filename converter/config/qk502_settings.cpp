#include "converter/config/qk502_settings.h"

#include <cstddef>

namespace converter::config {

namespace {

constexpr std::size_t kLongestWord = 19;

Setting<std::int32_t> integer(const TapConfiguration& configuration, const char* key) {
  Setting<std::int32_t> setting;
  setting.status = configuration.getInteger(key, setting.value);
  return setting;
}

Setting<double> real(const TapConfiguration& configuration, const char* key) {
  Setting<double> setting;
  setting.status = configuration.getReal(key, setting.value);
  return setting;
}

Setting<bool> boolean(const TapConfiguration& configuration, const char* key) {
  Setting<bool> setting;
  setting.status = configuration.getBoolean(key, setting.value);
  return setting;
}

std::optional<std::string> word(const TapConfiguration& configuration, const char* key) {
  const auto& entries = configuration.entries();
  const auto it = entries.find(key);
  if (it == entries.end()) return std::nullopt;
  std::string text = it->second.substr(0, it->second.find('\0'));
  if (text.size() > kLongestWord) return std::nullopt;
  return text;
}

}  // namespace

QK502Settings QK502Settings::read(const TapConfiguration& configuration) {
  QK502Settings s;
  s.maximumVectors = integer(configuration, "MaximumVectors");
  s.vectorSlotBitWidth = integer(configuration, "VectorSlotBitWidth");
  s.maximumMacros = integer(configuration, "MaximumMacros");
  s.clockFrequency = real(configuration, "ClockFrequency");
  s.clockDivider = integer(configuration, "ClockDivider");
  s.emulateUnmaskedCompare = boolean(configuration, "EmulateUnmaskedCompare");
  s.use32BitInterface = boolean(configuration, "Use32BitInterface");
  s.scanBridgeSupport = boolean(configuration, "ScanBridgeSupport");
  s.tdoSmControlMode = word(configuration, "TDOSMControlMode");
  s.tdoDefaultValue = word(configuration, "TDODefaultValue");
  // The generator has always looked this key up as "TrstMode", which the
  // QK502 default ("TRSTMode") does not reach.
  s.trstMode = word(configuration, "TrstMode");
  s.testLoopbackMode = word(configuration, "TestLoopbackMode");
  s.vectorInterruptEnable = boolean(configuration, "VectorInterruptEnable");
  s.tdiFullInterruptEnable = boolean(configuration, "TDIFullInterruptEnable");
  s.tdiHalfFullInterruptEnable = boolean(configuration, "TDIHalfFullInterruptEnable");
  s.tdoEmptyInterruptEnable = boolean(configuration, "TDOEmptyInterruptEnable");
  s.tdoHalfEmptyInterruptEnable = boolean(configuration, "TDOHalfEmptyInterruptEnable");
  return s;
}

}  // namespace converter::config
