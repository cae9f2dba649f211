/*
 * Keeps the single table of QK502 configuration keys, with each key's name, default, kind and
 * allowed words or numbers, and answers lookups on it. The small constexpr builders fill the
 * unused spans of a row with empty ones. A compile-time check ties each row's position to its enum
 * value, so qk502Key can index the table directly. settingWordCode and allowedNumber search only
 * the list of the key's own row, and words are matched without regard to ASCII case.
 */
#include "converter/config/qk502_keys.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace converter::config {

namespace {

// The controller's words. TDOSMControlMode and TestLoopbackMode fill a
// two-bit field; the others one bit.
constexpr std::array<SettingWord, 4> kTdoModeWords = {
    {{"Hold", 0}, {"Default1", 1}, {"Default2", 2}, {"Tristate", 3}}};
// High is listed before Low, so messages offer them in that order, even though their codes are 1
// and 0.
constexpr std::array<SettingWord, 2> kLevelWords = {{{"High", 1}, {"Low", 0}}};
constexpr std::array<SettingWord, 4> kLoopbackWords = {
    {{"Normal", 0}, {"TDOtoTDI", 1}, {"TMStoTDI", 2}, {"Safe", 3}}};
constexpr std::array<SettingWord, 2> kBooleanWords = {{{"true", 1}, {"false", 0}}};

// What the clock divider register can divide by.
constexpr std::array<std::int32_t, 7> kClockDividers = {2, 4, 8, 16, 32, 64, 128};

// A value of this many characters or more matches no word.
constexpr std::size_t kWordLimit = 20;

// Every boolean key shares the same two words, so only the name and the default differ from row to
// row.
constexpr QK502KeyInfo boolean(QK502Key key, std::string_view name, std::string_view defaultValue) {
  return {key, name, defaultValue, SettingKind::kBoolean, kBooleanWords, {}, {}};
}

constexpr QK502KeyInfo words(QK502Key key, std::string_view name, std::string_view defaultValue,
                             std::span<const SettingWord> list) {
  return {key, name, defaultValue, SettingKind::kWord, list, {}, {}};
}

// Used for kinds with no list to check against: the device type, counts and the real clock.
constexpr QK502KeyInfo plain(QK502Key key, std::string_view name, std::string_view defaultValue,
                             SettingKind kind) {
  return {key, name, defaultValue, kind, {}, {}, {}};
}

// "TRSTMode" is spelled as the controller documentation has always spelled
// it and is listed among the settings with its default, but the register
// setting has always been read as "TrstMode", which that default does not
// reach.
constexpr std::array<QK502KeyInfo, 20> kKeys = {{
    plain(QK502Key::kDeviceType, "DeviceType", "", SettingKind::kDeviceType),
    words(QK502Key::kTrstMode, "TrstMode", "", kLevelWords),
    words(QK502Key::kTDOSMControlMode, "TDOSMControlMode", "Hold", kTdoModeWords),
    words(QK502Key::kTDODefaultValue, "TDODefaultValue", "High", kLevelWords),
    {QK502Key::kTRSTMode, "TRSTMode", "Low", SettingKind::kNoEffect, {}, {}, "TrstMode"},
    words(QK502Key::kTestLoopbackMode, "TestLoopbackMode", "Normal", kLoopbackWords),
    boolean(QK502Key::kVectorInterruptEnable, "VectorInterruptEnable", "false"),
    boolean(QK502Key::kSequencerInterruptEnable, "SequencerInterruptEnable", "false"),
    boolean(QK502Key::kTDIFullInterruptEnable, "TDIFullInterruptEnable", "false"),
    boolean(QK502Key::kTDIHalfFullInterruptEnable, "TDIHalfFullInterruptEnable", "false"),
    boolean(QK502Key::kTDOEmptyInterruptEnable, "TDOEmptyInterruptEnable", "false"),
    boolean(QK502Key::kTDOHalfEmptyInterruptEnable, "TDOHalfEmptyInterruptEnable", "false"),
    boolean(QK502Key::kUse32BitInterface, "Use32BitInterface", "false"),
    boolean(QK502Key::kScanBridgeSupport, "ScanBridgeSupport", "false"),
    {QK502Key::kClockDivider, "ClockDivider", "2", SettingKind::kChoice, {}, kClockDividers, {}},
    plain(QK502Key::kMaximumMacros, "MaximumMacros", "16", SettingKind::kCount),
    plain(QK502Key::kMaximumVectors, "MaximumVectors", "4", SettingKind::kCount),
    plain(QK502Key::kVectorSlotBitWidth, "VectorSlotBitWidth", "3584", SettingKind::kCount),
    plain(QK502Key::kClockFrequency, "ClockFrequency", "1.0E+6", SettingKind::kReal),
    boolean(QK502Key::kEmulateUnmaskedCompare, "EmulateUnmaskedCompare", "true"),
}};

// Runs at compile time, so a row moved or a key added out of order stops the build instead of
// making qk502Key return the wrong row.
constexpr bool tableFollowsTheKeys() {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (static_cast<std::size_t>(kKeys[i].key) != i) return false;
  }
  return true;
}
static_assert(tableFollowsTheKeys(), "a row of the key table is out of the order of QK502Key");

// Only the ASCII capitals A to Z are changed; every other byte compares as it is.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool sameLetters(std::string_view a, std::string_view b) {
  // The sizes are compared first, so std::equal never reads past the end of b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::span<const QK502KeyInfo> qk502Keys() { return kKeys; }

const QK502KeyInfo& qk502Key(QK502Key key) { return kKeys[static_cast<std::size_t>(key)]; }

std::optional<std::uint32_t> settingWordCode(QK502Key key, std::string_view value) {
  // For example, "safe\0x" becomes "safe". With no zero byte, find returns npos and substr keeps
  // the whole value.
  value = value.substr(0, value.find('\0'));
  if (value.size() >= kWordLimit) return std::nullopt;
  // Keys with no words, such as the counts, have an empty list, so every value yields nothing.
  for (const SettingWord& word : qk502Key(key).words) {
    if (sameLetters(value, word.word)) return word.code;
  }
  return std::nullopt;
}

bool allowedNumber(QK502Key key, std::int32_t value) {
  const std::span<const std::int32_t> numbers = qk502Key(key).numbers;
  // Only ClockDivider has numbers in the table, so for any other key this returns false.
  return std::find(numbers.begin(), numbers.end(), value) != numbers.end();
}

}  // namespace converter::config
