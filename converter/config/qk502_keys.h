#pragma once

// The keys of a QK502 configuration, in one table: each key's spelling, its
// default, the kind of value it takes and the values it allows. The defaults
// applied after loading, the settings the device and the generator read, and
// the warnings about a configuration file all come from this table, so a key
// or a word added here is known to all three.
//
// Example:
//   const QK502KeyInfo& divider = qk502Key(QK502Key::kClockDivider);
//   if (!allowedNumber(QK502Key::kClockDivider, 3)) warn about divider.name;
//   settingWordCode(QK502Key::kTestLoopbackMode, "safe");   // 3

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace converter::config {

/// Every key the converter knows, in the order of the table: DeviceType,
/// TrstMode, then the keys with a QK502 default in the order they are applied.
enum class QK502Key {
  kDeviceType,
  kTrstMode,
  kTDOSMControlMode,
  kTDODefaultValue,
  kTRSTMode,
  kTestLoopbackMode,
  kVectorInterruptEnable,
  kSequencerInterruptEnable,
  kTDIFullInterruptEnable,
  kTDIHalfFullInterruptEnable,
  kTDOEmptyInterruptEnable,
  kTDOHalfEmptyInterruptEnable,
  kUse32BitInterface,
  kScanBridgeSupport,
  kClockDivider,
  kMaximumMacros,
  kMaximumVectors,
  kVectorSlotBitWidth,
  kClockFrequency,
  kEmulateUnmaskedCompare,
};

/// How a key's value is read and checked.
enum class SettingKind {
  kDeviceType,  // compared exactly by the driver
  kBoolean,     // true or false, in any case
  kWord,        // one of the key's words, in any case
  kChoice,      // a whole number, one of the key's numbers
  kCount,       // a whole number (a capacity); its range is the generator's to check
  kReal,        // a real number (the clock); its range is the device's to check
  kNoEffect,    // listed among the settings, read by nothing
};

/// A word a setting may hold and the code the controller gets for it.
struct SettingWord {
  std::string_view word;
  std::uint32_t code;
};

struct QK502KeyInfo {
  QK502Key key;
  std::string_view name;                  // as the file spells it (keys are case-sensitive)
  std::string_view defaultValue;          // empty: no default
  SettingKind kind;
  std::span<const SettingWord> words;     // kBoolean, kWord: the words, in the order messages list them
  std::span<const std::int32_t> numbers;  // kChoice: the numbers, in the order messages list them
  std::string_view readAs;                // kNoEffect: the key that is read instead
};

/// The whole table, in the order of QK502Key.
std::span<const QK502KeyInfo> qk502Keys();
/// One row of the table.
const QK502KeyInfo& qk502Key(QK502Key key);

/// The code of `value` among the words of `key`: the letters compared without
/// regard to case, the value taken up to its first zero byte and only when
/// that is shorter than 20 characters (the longest value the controller's
/// settings ever held); nothing when no word matches.
std::optional<std::uint32_t> settingWordCode(QK502Key key, std::string_view value);

/// True when `a` and `b` have the same letters, in any case.
bool sameLetters(std::string_view a, std::string_view b);

/// True when `value` is one of the numbers of `key`.
bool allowedNumber(QK502Key key, std::int32_t value);

}  // namespace converter::config
