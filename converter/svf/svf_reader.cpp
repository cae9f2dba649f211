#include "converter/svf/svf_reader.h"

#include <cerrno>
#include <memory>
#include <stdexcept>

#include "converter/device/tap_device.h"
#include "converter/svf/svf_actions.h"
#include "converter/svf/svf_messages.h"
#include "converter/svf/svf_parse.h"

namespace converter::svf {

namespace {


struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

SvfReader::SvfReader(converter::device::TapDevice& device, converter::console::ConsoleSink& console,
                     bool quietWarnings, bool quietErrors,
                     converter::console::InputPosition* exceptionPosition)
    : device_(device), reports_(console, quietWarnings, quietErrors), exceptionPosition_(exceptionPosition) {}

SvfReader::~SvfReader() = default;

void SvfReader::open(const std::string& fileName) {
  result_ = false;
  FileHandle input(std::fopen(fileName.c_str(), "r"));
  if (!input) {
    reports_.notOpened(fileName, errno);
    return;
  }
  convert(input.get());
}

void SvfReader::openText(std::string_view text) {
  result_ = false;
  // fmemopen only reads from the buffer in "r" mode, so the cast lets nothing
  // write to it; an empty view may have no buffer at all.
  static char noText = '\0';
  char* data = text.empty() ? &noText : const_cast<char*>(text.data());
  FileHandle input(fmemopen(data, text.size(), "r"));
  if (!input) throw std::runtime_error("cannot read SVF text from memory");
  convert(input.get());
}

void SvfReader::convert(std::FILE* input) {
  line_ = 1;
  try {
    device_.begin();
    SvfActions actions(device_, *this);
    result_ = parseSvf(input, actions, digits_);
    // Whatever was applied before a syntax error is still finished and written.
    device_.finish();
  } catch (...) {
    result_ = false;
    if (exceptionPosition_) *exceptionPosition_ = converter::console::InputPosition::atLine(line_);
    throw;
  }
}

void SvfReader::error(std::string_view message) {
  reports_.error(message, converter::console::InputPosition::atLine(line_));
}

void SvfReader::warning(std::string_view message) {
  reports_.warning(message, converter::console::InputPosition::atLine(line_));
}

}  // namespace converter::svf
