#include "converter/config/qk502_warnings.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>

#include "converter/config/qk502_keys.h"

namespace converter::config {

namespace {

// A known key this close to an unknown one is named as what was meant.
constexpr std::size_t kMostEditsForASuggestion = 2;

const QK502KeyInfo* knownKey(std::string_view name) {
  for (const QK502KeyInfo& key : qk502Keys()) {
    if (key.name == name) return &key;
  }
  return nullptr;
}

std::string unknownSetting(std::string_view name) {
  std::string message = "Unknown setting '" + std::string(name) + "'";
  for (const QK502KeyInfo& key : qk502Keys()) {
    if (sameLetters(name, key.name) || editDistance(name, key.name) <= kMostEditsForASuggestion) {
      return message + " (did you mean '" + std::string(key.name) + "'?)";
    }
  }
  return message;
}

// "A, B or C".
template <typename T, typename Text>
std::string choices(std::span<const T> list, Text text) {
  std::string joined;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) joined += i + 1 == list.size() ? " or " : ", ";
    joined += text(list[i]);
  }
  return joined;
}

std::string invalidValue(const QK502KeyInfo& key, const std::string& value) {
  const std::string allowed =
      key.kind == SettingKind::kChoice
          ? choices(key.numbers, [](std::int32_t n) { return std::to_string(n); })
          : choices(key.words, [](const SettingWord& w) { return std::string(w.word); });
  return "Invalid value '" + value + "' for " + std::string(key.name) + " (" + allowed + ")";
}

// The warning about a known key's value, if it has one.
std::optional<std::string> valueWarning(const TapConfiguration& configuration, const QK502KeyInfo& key,
                                        const std::string& value) {
  const std::string name(key.name);
  switch (key.kind) {
    case SettingKind::kBoolean: {
      bool flag = false;
      if (configuration.getBoolean(name, flag) == TapConfiguration::kInvalid) return invalidValue(key, value);
      return std::nullopt;
    }
    case SettingKind::kWord:
      if (!settingWordCode(key.key, value)) return invalidValue(key, value);
      return std::nullopt;
    case SettingKind::kChoice: {
      // A value that is not a number at all stops the run with the device's
      // own error; only a number the register cannot take is a warning.
      std::int32_t number = 0;
      if (configuration.getInteger(name, number) == TapConfiguration::kOk && !allowedNumber(key.key, number)) {
        return invalidValue(key, value);
      }
      return std::nullopt;
    }
    case SettingKind::kNoEffect:
      return name + " has no effect (the setting is " + std::string(key.readAs) + ")";
    default:
      return std::nullopt;
  }
}

}  // namespace

std::vector<ConfigurationWarning> qk502Warnings(const TapConfiguration& configuration) {
  std::vector<ConfigurationWarning> warnings;
  for (const auto& [name, value] : configuration.entries()) {
    const std::int32_t line = configuration.lineOf(name);
    if (line == 0) continue;  // a default
    const QK502KeyInfo* key = knownKey(name);
    if (!key) {
      warnings.push_back({line, unknownSetting(name)});
    } else if (std::optional<std::string> message = valueWarning(configuration, *key, value)) {
      warnings.push_back({line, std::move(*message)});
    }
  }
  std::sort(warnings.begin(), warnings.end(),
            [](const ConfigurationWarning& a, const ConfigurationWarning& b) { return a.line < b.line; });
  return warnings;
}

std::size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the classic table at a time: row[j] is the distance between
  // the first i characters of a and the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace converter::config
