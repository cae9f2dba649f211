#pragma once

// TextFileOutput: a small text file written beside its target and renamed
// over it in one step, so the name holds the earlier file or the whole new
// one, never part of one. What may be replaced is the caller's to say: a
// missing name, an empty file, or a file whose first bytes show it is one of
// its own kind; anything else (and a folder, a device, the file standard
// output goes to) is refused before anything is written.
//
// Example:
//   TextFileOutput gtkw("prog.gtkw", [](std::string_view head) { return head.starts_with("[*]"); },
//                       "a GTKWave save file");
//   gtkw.check();                  // throws OutputFileError
//   ...                            // the long work
//   gtkw.write(text);              // throws OutputFileError

#include <stdexcept>
#include <string>
#include <string_view>

namespace qbxdump {

/// A file that cannot be written: its name and the reason.
class OutputFileError : public std::runtime_error {
 public:
  OutputFileError(std::string file, const std::string& reason)
      : std::runtime_error(reason), file_(std::move(file)) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

class TextFileOutput {
 public:
  /// True when a file that starts with `head` may be replaced.
  using Replaceable = bool (*)(std::string_view head);

  /// The file `path`; `kind` names what an existing one must be ("a GTKWave save file").
  TextFileOutput(std::string path, Replaceable replaceable, std::string kind);

  /// Refuses a name that may not be replaced or a folder that takes no new file.
  void check() const;
  /// Writes `text` under the name (checking again first).
  void write(std::string_view text) const;

  const std::string& path() const { return path_; }
  /// The name with its folder's absolute path; as given when the folder cannot be resolved.
  std::string absolutePath() const;

 private:
  // The name to write: a symbolic link's final target, so the link stays.
  std::string target() const;
  // A new hidden file in the target's folder, open for writing.
  int createBeside(const std::string& target, std::string& name) const;

  std::string path_;
  Replaceable replaceable_;
  std::string kind_;
};

}  // namespace qbxdump
