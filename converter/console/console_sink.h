#pragma once

// ConsoleSink: how the converter's library code (the SVF reader, the
// generator) reports to the user. The library decides what happened; the
// program that owns the console decides where it goes, so no library code
// writes to the process's streams.
//
// Example:
//   StreamConsoleSink console(std::cout, std::cerr);
//   console.inputError("syntax error", InputPosition::atLine(12));   // on err: the two-line report
//
// Every line is ended and flushed at once: a workbench or a script reading
// the console through a pipe sees each line as it happens, in order.
//
// Errors in this layer: none arise here. The console is where failures end:
// a sink only writes (a console that cannot be written has nowhere to report
// that). InputReadError, the one exception defined here, is thrown by the
// readers above and caught by the driver.

#include <cstdint>
#include <ostream>
#include <string_view>

#include "converter/console/input_position.h"
#include "converter/console/report_texts.h"

namespace converter::console {

/// What the generator reports when the program is written.
struct ProgramStatistics {
  std::uint32_t longestVector = 0;
  std::uint32_t longestBuffer = 0;
};

class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;

  /// An error in the input at `where`.
  virtual void inputError(std::string_view message, const InputPosition& where) = 0;
  /// A warning about the input at `where`.
  virtual void inputWarning(std::string_view message, const InputPosition& where) = 0;
  /// The input file could not be opened; `reason` is the system's text.
  virtual void inputNotOpened(std::string_view fileName, std::string_view reason) = 0;
  /// The figures of a program that was written.
  virtual void statistics(const ProgramStatistics& statistics) = 0;
};

/// The converter's console: notes and statistics on `out`, problems on `err`,
/// in the texts users and scripts know.
class StreamConsoleSink : public ConsoleSink {
 public:
  StreamConsoleSink(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void inputError(std::string_view message, const InputPosition& where) override {
    report(report_texts::kInputError.words, message, where);
  }
  void inputWarning(std::string_view message, const InputPosition& where) override {
    report(report_texts::kInputWarning.words, message, where);
  }
  void inputNotOpened(std::string_view fileName, std::string_view reason) override {
    // The reason has always followed on the other stream.
    err_ << report_texts::kCannotOpenInput.words << fileName << std::endl;
    out_ << report_texts::kDetailIndent << reason << std::endl;
  }
  void statistics(const ProgramStatistics& statistics) override {
    out_ << std::endl;
    out_ << "Longest Vector Bit Length: " << statistics.longestVector << std::endl;
    out_ << "Longest Buffered Bit Length: " << statistics.longestBuffer << std::endl;
  }

 private:
  void report(std::string_view kind, std::string_view message, const InputPosition& where) {
    err_ << kind << std::endl << report_texts::kDetailIndent << message << report_texts::kAt << where << std::endl;
  }

  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace converter::console
