#pragma once

// TapConfiguration: the `key = value` settings file that describes the
// controller, with typed lookups that report a missing key (-1) or an invalid
// value (-2) by status instead of throwing.
//
// Example:
//   QK502Configuration config("QKA502.cfg");
//   std::int32_t macros = 0;
//   if (config.getInteger("MaximumMacros", macros) == 0) { ... }
//
// Errors in this layer: a file that cannot be read or parsed throws
// TapConfigurationException (message, file, line). Lookups return the status
// codes kOk, kMissing and kInvalid and never throw; QK502Settings::firstProblem()
// returns the setting that stops a run as a value, which the driver throws as
// the exception of the part it belongs to; warnings come back as a list.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace converter::config {

/// A failure to load a configuration file: message, file name and line (0 when
/// no line was read).
class TapConfigurationException : public std::exception {
 public:
  TapConfigurationException(std::string message, std::string fileName, std::int32_t line);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }
  const std::string& fileName() const { return fileName_; }
  std::int32_t line() const { return line_; }

 private:
  std::string message_;
  std::string fileName_;
  std::int32_t line_;
};

class TapConfiguration {
 public:
  /// Lookup statuses.
  static constexpr int kOk = 0;
  static constexpr int kMissing = -1;
  static constexpr int kInvalid = -2;

  /// Loads the file; throws TapConfigurationException.
  explicit TapConfiguration(const std::string& fileName);
  /// Loads from a stream already open (tests); `fileName` names it in errors.
  TapConfiguration(std::istream& in, const std::string& fileName);
  virtual ~TapConfiguration();
  TapConfiguration& operator=(const TapConfiguration&) = delete;

  /// The stored value, or an empty string when the key is missing.
  const std::string& value(const std::string& key) const;
  /// Inserts the pair only when the key is missing.
  void setDefault(const std::string& key, const std::string& value);

  int getBoolean(const std::string& key, bool& out) const;
  int getInteger(const std::string& key, std::int32_t& out) const;
  int getUnsigned(const std::string& key, std::uint32_t& out, int base) const;
  int getReal(const std::string& key, double& out) const;
  /// strncpy semantics: at most `size` characters, no terminator when the
  /// value has `size` or more characters, zero padding otherwise.
  /// (No converter path uses it since QK502Settings reads word settings.)
  int getString(const std::string& key, char* buffer, std::size_t size) const;

  /// Header, one "key = value" line per entry in key order, footer, empty line.
  void dump(std::ostream& out) const;

  const std::map<std::string, std::string>& entries() const { return entries_; }
  /// The line of the file that set the value of `key` (the last one, when
  /// several did); 0 for a default or a missing key.
  std::int32_t lineOf(const std::string& key) const;

 protected:
  /// A copy of the settings of a file already loaded, for a configuration
  /// that adds to them; nothing else copies a configuration.
  TapConfiguration(const TapConfiguration& loaded) = default;

 private:
  void load(std::istream& in, const std::string& fileName);
  std::map<std::string, std::string> entries_;
  std::map<std::string, std::int32_t> lines_;
};

/// The settings plus the QK502 defaults for every key the file does not set.
class QK502Configuration : public TapConfiguration {
 public:
  explicit QK502Configuration(const std::string& fileName);
  QK502Configuration(std::istream& in, const std::string& fileName);
  /// The settings of a file already loaded, without reading it again.
  explicit QK502Configuration(const TapConfiguration& loaded);
  QK502Configuration(const QK502Configuration&) = delete;

 private:
  void applyDefaults();
};

}  // namespace converter::config
