#pragma once

// ConversionScript: one qbxconv command (three file names and the options),
// as the workbench edits it and keeps it in a one-line QBS file.
//
// The options are held twice, as values and as the canonical option text that
// goes into the file and onto the command line; every change of either
// rebuilds the text from the values, so the two never disagree.
//
// Example:
//   ConversionScript script;                      // the demo conversion
//   script.SetOptionsText("-fsdr -qe", 0);        // optionsText "-QE -FSDR "
//   script.SaveTo("demo.qbs");
//   ConversionScript again("demo.qbs");
//   assert(ConversionScript::SameContent(script, again));
//
// Errors in this layer (scripts, file checks, the converter process): nothing
// is thrown, since the window's event loop carries no exceptions. A failure
// comes back as a value: a [[nodiscard]] bool for a file that could not be
// written, the system's error number (0 for success) where the caller tells
// the user why, a std::optional<PipeFailure> where the failed step must be
// named, and a RegularFile that holds the error number of a failed look.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/scripting/conversion_options.h"

namespace workbench::scripting {

/// ConversionScript is the workbench's in-memory form of a QBS script.
class ConversionScript {
 public:
  /// The program word that starts every script and every command line.
  static constexpr std::string_view kProgramWord = "qbxconv";
  /// A script is one command line: three names of at most a few thousand
  /// bytes and the options. A larger file is something else.
  static constexpr std::size_t kMaximumScriptSize = 64 * 1024;

  /// Creates the demo script: the demo configuration, SVF and QBX files below
  /// the current folder, options "-IUNK -FUNK ", and no script file.
  ConversionScript();

  /// Reads the QBS file at scriptFile; an unreadable file (or one that is not a
  /// regular file, or is larger than kMaximumScriptSize) gives empty names and
  /// an empty option text, with every option off and both states UNK.
  explicit ConversionScript(std::string_view scriptFile);

  /// Takes the script from content, already read from scriptFile.
  ConversionScript(std::string_view scriptFile, std::string_view content);

  /// IsScript is true when content reads as a QBS script: text (no control
  /// characters but tabs and line ends) whose first word names the converter.
  static bool IsScript(std::string_view content);

  /// ConfigFile returns the configuration file's absolute path.
  const std::string& ConfigFile() const { return configFile_; }
  /// SvfFile returns the SVF input file's absolute path.
  const std::string& SvfFile() const { return svfFile_; }
  /// QbxFile returns the QBX output file's absolute path.
  const std::string& QbxFile() const { return qbxFile_; }
  /// OptionsText returns the canonical option text: upper case, each token followed by a blank.
  const std::string& OptionsText() const { return optionsText_; }
  /// ScriptFile returns the QBS file read or last saved to; empty for a new script.
  const std::string& ScriptFile() const { return scriptFile_; }

  /// SetConfigFile stores name made absolute against the current folder.
  void SetConfigFile(std::string_view name);
  /// SetSvfFile stores name made absolute against the current folder.
  void SetSvfFile(std::string_view name);
  /// SetQbxFile stores name made absolute against the current folder.
  void SetQbxFile(std::string_view name);

  /// SetOptionsText reads the option values from text (from position on) and
  /// rebuilds the canonical option text from them.
  void SetOptionsText(std::string_view text, std::size_t position);
  /// SetOptions takes the option values from record and rebuilds the option text.
  void SetOptions(const ConversionOptions& record);
  /// GetOptions returns the option values.
  ConversionOptions GetOptions() const { return options_; }
  /// ComposeOptions rebuilds the option text from the option values.
  void ComposeOptions();

  /// ReadScript takes the names and options from the content of a QBS file.
  /// Nothing is taken without the program word; options only after all three names.
  void ReadScript(std::string_view content);

  /// CommandLine returns the script as one line: program word, three quoted names, options.
  std::string CommandLine() const;

  /// CommandArguments returns the converter's argument vector: program word,
  /// the three names and one argument per option token, with no quoting.
  std::vector<std::string> CommandArguments() const;

  /// SaveTo writes CommandLine() to path, or to ScriptFile() when path is empty;
  /// a non-empty path becomes the script file. Returns false, with errno set,
  /// when the script was not written; only a regular file is written to.
  [[nodiscard]] bool SaveTo(std::string_view path);

  /// SameContent compares the three names and the option text of a and b without regard to case.
  static bool SameContent(const ConversionScript& a, const ConversionScript& b);

 private:
  using Composer = std::string (ConversionScript::*)() const;
  using Parser = void (ConversionScript::*)();

  std::string ComposeSuppress() const;
  std::string ComposeByteOrder() const;
  std::string ComposeLoadOnTheFly() const;
  std::string ComposeInitialState() const;
  std::string ComposeFinalState() const;
  std::string ComposeVerify() const;
  void ParseSuppress();
  void ParseByteOrder();
  void ParseLoadOnTheFly();
  void ParseInitialState();
  void ParseFinalState();
  void ParseVerify();
  int ParseState(std::string_view prefix) const;
  bool OptionsContain(std::string_view token) const;

  std::string configFile_;
  std::string svfFile_;
  std::string qbxFile_;
  std::string optionsText_;
  ConversionOptions options_;
  std::string scriptFile_;
  // Composing and parsing walk the option table in one fixed order: suppress,
  // byte order, load-on-the-fly, initial state, final state, verify.
  std::array<Composer, 6> composers_{
      &ConversionScript::ComposeSuppress, &ConversionScript::ComposeByteOrder,
      &ConversionScript::ComposeLoadOnTheFly, &ConversionScript::ComposeInitialState,
      &ConversionScript::ComposeFinalState, &ConversionScript::ComposeVerify};
  std::array<Parser, 6> parsers_{
      &ConversionScript::ParseSuppress, &ConversionScript::ParseByteOrder,
      &ConversionScript::ParseLoadOnTheFly, &ConversionScript::ParseInitialState,
      &ConversionScript::ParseFinalState, &ConversionScript::ParseVerify};
};

/// AbsoluteFileName makes name absolute against the current folder, expanding
/// "~", environment variables and "." or ".." parts; letter case is kept.
/// An empty name stays empty.
std::string AbsoluteFileName(std::string_view name);

}  // namespace workbench::scripting
