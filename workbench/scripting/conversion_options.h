#pragma once

// ConversionOptions: the conversion options of one converter command (the
// five of the converter's usage text, and -V), as the options panel shows
// them and the script keeps them.
//
// Example:
//   ConversionOptions options;
//   options.suppressFlags = kSuppressErrors;
//   options.finalChoice.code = SDR;   // written as "-FSDR"

#include <array>
#include <optional>
#include <string_view>

#include "converter/tap/tap_state.h"

namespace workbench::scripting {

/// StateCode names a TAP state in an option record; the codes are those of scripts and panels.
enum StateCode : int { UNK = 2, TLR = 4, RTI = 6, PIR = 8, PDR = 10, SIR = 12, SDR = 14 };

/// One row of the state table: a code and the name used in option tokens.
struct StateName {
  int code;
  std::string_view name;
};

/// kStateNames lists the states in the order of the option tokens and of the panel's items.
/// The names are the TAP layer's short names, which qbxconv's -I and -F take.
inline constexpr std::array<StateName, 7> kStateNames{{
    {UNK, converter::tap::tapStateShortName(converter::tap::UNK)},
    {TLR, converter::tap::tapStateShortName(converter::tap::TLR)},
    {RTI, converter::tap::tapStateShortName(converter::tap::RTI)},
    {PIR, converter::tap::tapStateShortName(converter::tap::PIR)},
    {PDR, converter::tap::tapStateShortName(converter::tap::PDR)},
    {SIR, converter::tap::tapStateShortName(converter::tap::SIR)},
    {SDR, converter::tap::tapStateShortName(converter::tap::SDR)}}};

/// NameOfState returns the token name of a state code, or nothing for a code outside the table.
std::optional<std::string_view> NameOfState(int code);

/// Bits of ConversionOptions::suppressFlags.
inline constexpr int kSuppressWarnings = 1;
/// Bit of ConversionOptions::suppressFlags that silences the converter's error reports.
inline constexpr int kSuppressErrors = 2;

/// Values of ConversionOptions::byteOrderChoice.
enum ByteOrderChoice : int { kPlatformOrder = 0, kLittleEndian = 1, kBigEndian = 2 };

/// TapStateChoice pairs a state code with which of the two state options it is (0 initial, 1 final).
struct TapStateChoice {
  int which = 0;
  int code = UNK;

  friend bool operator==(const TapStateChoice&, const TapStateChoice&) = default;
};

/// ConversionOptions is a plain record copied by value between the script and the options panel.
struct ConversionOptions {
  int loadOnTheFly = 0;     ///< 0 off, 1 force load-on-the-fly
  int suppressFlags = 0;    ///< kSuppressWarnings | kSuppressErrors
  int byteOrderChoice = 0;  ///< a ByteOrderChoice
  TapStateChoice initialChoice{0, UNK};
  TapStateChoice finalChoice{1, UNK};
  int verify = 0;           ///< 0 off, 1 verify the program against the SVF (-V)

  friend bool operator==(const ConversionOptions&, const ConversionOptions&) = default;
};

}  // namespace workbench::scripting
