#pragma once

// OutputFile: where qbxconv writes its program. The output name receives
// only a finished program: a regular file (or one that does not exist yet)
// is written as a new file beside the final target, symbolic links followed,
// and takes the target's name only when commit() is called at the end of a
// run that succeeded. A run that fails, is killed or is cancelled leaves the
// name exactly as it was.
//
// The new file is made with O_TMPFILE, so it has no name until commit() and
// vanishes with the process. Where the file system cannot do that, it gets a
// hidden unique name in the same folder, removed on every way out short of
// SIGKILL (failure, destruction, a terminating signal).
//
// A device, FIFO or other file that is not regular (/dev/stdout, /dev/null)
// cannot be replaced; it is opened and written directly.
//
// Example:
//   OutputFile output;
//   if (const int error = output.open("c.qbx"); error != 0) { report strerror(error); }
//   write(output.stream());
//   output.commit();   // throws std::runtime_error when the name cannot be given

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace converter::driver {

class OutputFile {
 public:
  /// How a new file beside the target is made.
  enum class Creation {
    kAnonymous,  // O_TMPFILE first, a hidden name where the file system has none
    kHiddenName, // a hidden name straight away (tests of the fallback)
  };

  explicit OutputFile(Creation creation = Creation::kAnonymous);
  /// Discards whatever was written unless commit() succeeded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Prepares the output for the name as given; 0 on success, else the
  /// errno value that says why no file can be written there (nothing is
  /// left behind then).
  [[nodiscard]] int open(const std::string& name, std::size_t bufferBytes = kDefaultBufferBytes);
  /// The stream to write the program to (seekable for a regular file).
  std::ostream& stream() { return *stream_; }
  /// True when the output is written directly (not a regular file).
  bool direct() const { return direct_; }
  /// Flushes what was written and gives a descriptor that reads it back (the
  /// output keeps it), so that the program can be checked before commit();
  /// -1 for an output written directly. Throws std::runtime_error when the
  /// flush fails.
  int readBack();

  /// Flushes the program and gives it the output name, replacing what was
  /// there. Throws std::runtime_error with the reason when that fails; the
  /// name is then left as it was.
  void commit();

  /// Bytes buffered before they go to the file: the program is written in
  /// many small pieces.
  static constexpr std::size_t kDefaultBufferBytes = std::size_t{1} << 20;

 private:
  struct Target;
  int openDirect(const std::string& name);
  int openBeside(const Target& target);
  int createAnonymous();
  int createHidden();
  void attachStream(int fd);
  void nameAnonymous();
  void renameHidden();
  void discard();

  Creation creation_;
  std::string name_;       // as given
  std::string base_;       // the final target's name within its folder
  std::string folder_;     // the final target's folder, as a path
  int folderFd_ = -1;      // that folder, held for the *at calls
  int fd_ = -1;            // the file written (owned by the stream once attached)
  bool direct_ = false;
  bool replacing_ = false; // an earlier file is at the target
  bool committed_ = false;
  std::string hiddenName_; // the fallback's name within the folder, while it exists
  std::size_t bufferBytes_ = kDefaultBufferBytes;
  std::unique_ptr<std::streambuf> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace converter::driver
