/*
 * Decides the reader of an input first by a case-insensitive ".xsvf" name suffix and then, for
 * regular files only, by reading up to kSniffBytes from offset 0 and applying the content rule.
 */
#include "converter/xsvf/xsvf_detect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "converter/xsvf/xsvf_codes.h"

namespace converter::xsvf {

namespace {

bool hasXsvfExtension(std::string_view name) {
  constexpr std::string_view kExtension = ".xsvf";
  if (name.size() < kExtension.size()) return false;
  // Compares the name's last five characters, lowered, against the lowercase extension.
  return std::equal(kExtension.begin(), kExtension.end(), name.end() - kExtension.size(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// A byte no SVF text holds: SVF is printable text and white space.
bool isBinary(unsigned char byte) { return byte < 0x20 && !(byte >= 0x09 && byte <= 0x0D); }

}  // namespace

bool looksLikeXsvf(std::string_view firstBytes) {
  if (firstBytes.empty() || !isXsvfCode(static_cast<std::uint8_t>(firstBytes.front()))) return false;
  return std::any_of(firstBytes.begin(), firstBytes.end(),
                     [](char byte) { return isBinary(static_cast<unsigned char>(byte)); });
}

bool isXsvfInput(const std::string& fileName) {
  if (hasXsvfExtension(fileName)) return true;
  // O_NONBLOCK keeps a FIFO with no writer from blocking the open; a file that cannot be opened
  // counts as SVF.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status {};
  std::string head;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    head.resize(kSniffBytes);
    const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
    // A failed read leaves head empty, which looksLikeXsvf rejects.
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  ::close(fd);
  return looksLikeXsvf(head);
}

}  // namespace converter::xsvf
