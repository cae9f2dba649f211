#pragma once

// NullBuffer and NullConsole swallow everything, so that the targets can
// report as much as they like without the console slowing a fuzzing run down.

#include <cstdint>
#include <streambuf>
#include <string_view>

#include "converter/console/console_sink.h"

namespace fuzz {

/// A console that drops every report.
class NullConsole : public converter::console::ConsoleSink {
 public:
  void inputError(std::string_view, const converter::console::InputPosition&) override {}
  void inputWarning(std::string_view, const converter::console::InputPosition&) override {}
  void inputNotOpened(std::string_view, std::string_view) override {}
  void statistics(const converter::console::ProgramStatistics&) override {}
};

/// A stream buffer that accepts and drops every character.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char_type*, std::streamsize count) override { return count; }
};

}  // namespace fuzz
