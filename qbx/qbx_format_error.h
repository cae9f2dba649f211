#pragma once

// QbxFormatError: the one way a malformed file is reported. The message names
// where (record and byte offset) and what was expected, ready to follow a
// tool's "qbxdump: error: 'file': ".

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qbx {

class QbxFormatError : public std::runtime_error {
 public:
  /// `offset` is the byte the message points at; `message` already names it.
  QbxFormatError(std::uint64_t offset, const std::string& message)
      : std::runtime_error(message), offset_(offset) {}

  std::uint64_t offset() const { return offset_; }

 private:
  std::uint64_t offset_;
};

/// The error for record `number` at byte `offset`: "record N at byte X: what".
inline QbxFormatError recordError(std::uint64_t number, std::uint64_t offset,
                                  const std::string& what) {
  return QbxFormatError(offset, "record " + std::to_string(number) + " at byte " +
                                    std::to_string(offset) + ": " + what);
}

}  // namespace qbx
