#include "converter/config/tap_configuration.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>

#include "converter/config/qk502_keys.h"

namespace converter::config {

namespace {

// One line of the file must fit a 128-character buffer with its terminator, so
// the longest line the loader accepts has 127 characters without the line end.
constexpr std::streamsize kLineBufferSize = 128;

constexpr const char* kUnableToOpen = "Unable to open file";
constexpr const char* kSyntaxError = "Syntax error";
constexpr const char* kReadError = "Read error";

// States of the line scanner. kError throws; kValueDone skips everything left.
enum class ScanState { kError, kBeforeKey, kInKey, kAfterKey, kAfterEquals, kPlainValue, kQuotedValue, kValueDone };

enum class CharClass { kBlank, kOther, kEquals, kQuote };

CharClass classify(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
      return CharClass::kBlank;
    case '=':
      return CharClass::kEquals;
    case '"':
      return CharClass::kQuote;
    default:
      return CharClass::kOther;
  }
}

// What a character does besides moving the scanner on.
enum class Store { kNothing, kKey, kValue };

struct Transition {
  ScanState next;
  Store store;
};

// The transition for one state and character class.
Transition transition(ScanState state, CharClass cls) {
  using S = ScanState;
  using C = CharClass;
  switch (state) {
    case S::kBeforeKey:
      if (cls == C::kBlank) return {S::kBeforeKey, Store::kNothing};
      if (cls == C::kOther) return {S::kInKey, Store::kKey};
      return {S::kError, Store::kNothing};
    case S::kInKey:
      if (cls == C::kBlank) return {S::kAfterKey, Store::kNothing};
      if (cls == C::kOther) return {S::kInKey, Store::kKey};
      if (cls == C::kEquals) return {S::kAfterEquals, Store::kNothing};
      return {S::kError, Store::kNothing};
    case S::kAfterKey:
      if (cls == C::kBlank) return {S::kAfterKey, Store::kNothing};
      if (cls == C::kEquals) return {S::kAfterEquals, Store::kNothing};
      return {S::kError, Store::kNothing};
    case S::kAfterEquals:
      if (cls == C::kBlank) return {S::kAfterEquals, Store::kNothing};
      if (cls == C::kOther) return {S::kPlainValue, Store::kValue};
      if (cls == C::kQuote) return {S::kQuotedValue, Store::kNothing};
      return {S::kError, Store::kNothing};
    case S::kPlainValue:
      if (cls == C::kBlank) return {S::kValueDone, Store::kNothing};
      if (cls == C::kOther) return {S::kPlainValue, Store::kValue};
      return {S::kError, Store::kNothing};
    case S::kQuotedValue:
      if (cls == C::kQuote) return {S::kValueDone, Store::kNothing};
      return {S::kQuotedValue, Store::kValue};
    case S::kValueDone:
      return {S::kValueDone, Store::kNothing};
    case S::kError:
      break;
  }
  return {S::kError, Store::kNothing};
}

// True when nothing but the end of `text` follows `end`: a lookup rejects any
// character left over, an embedded zero byte included.
bool consumedAll(const std::string& text, const char* end) { return end == text.data() + text.size(); }

const std::string kEmpty;

}  // namespace

TapConfigurationException::TapConfigurationException(std::string message, std::string fileName,
                                                     std::int32_t line)
    : message_(std::move(message)), fileName_(std::move(fileName)), line_(line) {}

TapConfiguration::TapConfiguration(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in.is_open()) {
    throw TapConfigurationException(kUnableToOpen, fileName, 0);
  }
  load(in, fileName);
}

TapConfiguration::TapConfiguration(std::istream& in, const std::string& fileName) { load(in, fileName); }


TapConfiguration::~TapConfiguration() = default;

void TapConfiguration::load(std::istream& in, const std::string& fileName) {
  std::array<char, kLineBufferSize> buffer{};
  std::int32_t line = 0;
  while (in.good()) {
    ++line;
    in.getline(buffer.data(), kLineBufferSize, '\n');
    std::size_t length = 0;
    if (in.good()) {
      // The line end was consumed and is counted in gcount.
      length = static_cast<std::size_t>(in.gcount() - 1);
    } else if (in.eof() && !in.fail()) {
      // A last line without a line end: read like any other, or its setting
      // would silently fall back to a default.
      length = static_cast<std::size_t>(in.gcount());
    } else if (in.eof()) {
      break;  // nothing after the last line end
    } else {
      throw TapConfigurationException(kReadError, fileName, line);
    }
    std::string_view text(buffer.data(), length);
    if (const auto semicolon = text.find(';'); semicolon != std::string_view::npos) {
      text = text.substr(0, semicolon);
    }
    if (text.empty()) {
      continue;
    }

    ScanState state = ScanState::kBeforeKey;
    std::string key;
    std::string value;
    for (const char c : text) {
      const Transition step = transition(state, classify(c));
      if (step.next == ScanState::kError) {
        throw TapConfigurationException(kSyntaxError, fileName, line);
      }
      if (step.store == Store::kKey) {
        key.push_back(c);
      } else if (step.store == Store::kValue) {
        value.push_back(c);
      }
      state = step.next;
    }
    // Anything else (no "=", no value, an unclosed quote, "") is dropped quietly.
    if ((state == ScanState::kPlainValue || state == ScanState::kValueDone) && !key.empty() &&
        !value.empty()) {
      lines_[key] = line;
      entries_[key] = std::move(value);
    }
  }
}

const std::string& TapConfiguration::value(const std::string& key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? kEmpty : it->second;
}

std::int32_t TapConfiguration::lineOf(const std::string& key) const {
  const auto it = lines_.find(key);
  return it == lines_.end() ? 0 : it->second;
}

void TapConfiguration::setDefault(const std::string& key, const std::string& value) {
  entries_.try_emplace(key, value);
}

int TapConfiguration::getBoolean(const std::string& key, bool& out) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    return kMissing;
  }
  std::string lower = it->second;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (lower == "true") {
    out = true;
    return kOk;
  }
  if (lower == "false") {
    out = false;
    return kOk;
  }
  return kInvalid;
}

int TapConfiguration::getInteger(const std::string& key, std::int32_t& out) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    return kMissing;
  }
  const std::string& text = it->second;
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (!consumedAll(text, end)) {
    return kInvalid;
  }
  // Out-of-range values saturate at the 32-bit limits, whatever the width of
  // long on the platform.
  constexpr long long kMin = std::numeric_limits<std::int32_t>::min();
  constexpr long long kMax = std::numeric_limits<std::int32_t>::max();
  out = static_cast<std::int32_t>(parsed < kMin ? kMin : (parsed > kMax ? kMax : parsed));
  return kOk;
}

int TapConfiguration::getUnsigned(const std::string& key, std::uint32_t& out, int base) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    return kMissing;
  }
  if (base != 8 && base != 10 && base != 16) {
    return kInvalid;
  }
  const std::string& text = it->second;
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
  const bool overflow = errno == ERANGE;
  if (!consumedAll(text, end)) {
    return kInvalid;
  }
  // strtoull has already negated a value written with "-" modulo 2^64; undo
  // that to get the magnitude, which saturates at the 32-bit limit before a
  // sign is applied, exactly as a 32-bit strtoul does.
  std::size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) {
    ++first;
  }
  const bool negative = first < text.size() && text[first] == '-';
  const unsigned long long magnitude = negative ? 0ULL - parsed : parsed;
  constexpr unsigned long long kMax = std::numeric_limits<std::uint32_t>::max();
  if (overflow || magnitude > kMax) {
    out = std::numeric_limits<std::uint32_t>::max();
  } else {
    const auto value = static_cast<std::uint32_t>(magnitude);
    out = negative ? static_cast<std::uint32_t>(0U - value) : value;
  }
  return kOk;
}

int TapConfiguration::getReal(const std::string& key, double& out) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    return kMissing;
  }
  const std::string& text = it->second;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  if (!consumedAll(text, end)) {
    return kInvalid;
  }
  out = parsed;
  return kOk;
}

int TapConfiguration::getString(const std::string& key, char* buffer, std::size_t size) const {
  const auto it = entries_.find(key);
  if (it == entries_.end()) {
    return kMissing;
  }
  std::strncpy(buffer, it->second.c_str(), size);
  return kOk;
}

void TapConfiguration::dump(std::ostream& out) const {
  out << "********* Configuration Settings ************" << std::endl;
  for (const auto& [key, stored] : entries_) {
    out << key << " = " << stored << std::endl;
  }
  out << "*********************************************" << std::endl;
  out << std::endl;
}

QK502Configuration::QK502Configuration(const std::string& fileName) : TapConfiguration(fileName) {
  applyDefaults();
}

QK502Configuration::QK502Configuration(std::istream& in, const std::string& fileName)
    : TapConfiguration(in, fileName) {
  applyDefaults();
}

QK502Configuration::QK502Configuration(const TapConfiguration& loaded) : TapConfiguration(loaded) {
  applyDefaults();
}

// Applied after loading, so a value in the file always wins.
void QK502Configuration::applyDefaults() {
  for (const QK502KeyInfo& key : qk502Keys()) {
    if (!key.defaultValue.empty()) setDefault(std::string(key.name), std::string(key.defaultValue));
  }
}

}  // namespace converter::config
