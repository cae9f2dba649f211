#pragma once

// OutputFile: where qbxconv writes its program. The output receives only a
// finished program, and only when commit() is called at the end of a run that
// succeeded; a run that fails, is killed or is cancelled leaves it exactly as
// it was.
//
// A regular file (or one that does not exist yet) is written as a new file
// beside the final target, symbolic links followed, and takes the target's
// name at commit(), with the old file's owner (where allowed), permission
// bits, ACLs and other extended attributes. The new file is made with
// O_TMPFILE, so it has no name until then and vanishes with the process.
// Where the file system cannot do that, it gets a hidden name of the form
// ".qbxconv-PID-XXXXXX.tmp", removed on every way out short of SIGKILL (and
// by a later run to the same folder after a SIGKILL).
//
// A stream cannot be replaced: a pipe, FIFO, socket or device, or a
// descriptor the process already holds (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N). The program is built in an anonymous scratch file and
// copied to the stream at commit(), through the same open file (so output
// into a file opened for appending is appended, and a shell's position kept).
//
// Example:
//   OutputFile output;
//   if (const int error = output.open("c.qbx"); error != 0) { report strerror(error); }
//   write(output.stream());
//   output.commit();   // throws std::runtime_error when the name cannot be given

#include <sys/stat.h>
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
  /// errno value that says why no program can be written there (nothing is
  /// left behind then).
  [[nodiscard]] int open(const std::string& name, std::size_t bufferBytes = kDefaultBufferBytes);
  /// The stream to write the program to (always seekable).
  std::ostream& stream() { return *stream_; }
  /// True when the output is a stream, which gets the program at commit().
  bool isStream() const { return streamFd_ >= 0; }
  /// Flushes what was written and gives a descriptor that reads it back (the
  /// output keeps it), so that the program can be checked before commit();
  /// -1 when nothing is open. Throws std::runtime_error when the flush fails.
  int readBack();

  /// Flushes the program and hands it over: gives it the output name,
  /// replacing what was there, or copies it to the stream. Throws
  /// std::runtime_error with the reason when that fails; a name is then left
  /// as it was. Once a file has its name, the termination signals stay
  /// blocked: the run has succeeded, and a signal must not make it look
  /// failed in the moments before the process ends.
  void commit();

  /// Bytes buffered before they go to the file: the program is written in
  /// many small pieces.
  static constexpr std::size_t kDefaultBufferBytes = std::size_t{1} << 20;

 private:
  struct Target;
  int openStreamByName(const std::string& name);
  int openStream(int fd, bool regular);
  int openBeside(const Target& target);
  int keepWhatTheOldFileHad(int fd, const Target& target);
  int createAnonymous();
  int createHidden();
  void attachStream(int fd);
  void copyToStream();
  void nameFile();
  void nameAnonymous();
  void renameHidden();
  void discard();

  Creation creation_;
  std::string name_;       // as given
  std::string base_;       // the final target's name within its folder
  std::string folder_;     // the final target's folder, as a path
  int folderFd_ = -1;      // that folder, held for the *at calls
  int fd_ = -1;            // the file written (owned by the stream once attached)
  int streamFd_ = -1;      // the stream that gets the program at commit()
  bool streamIsRegular_ = false; // a file reached as a stream: emptied before the copy
  bool replacing_ = false; // an earlier file is at the target
  bool committed_ = false;
  std::string hiddenName_; // the fallback's name within the folder, while it exists
  std::size_t bufferBytes_ = kDefaultBufferBytes;
  std::unique_ptr<std::streambuf> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace converter::driver
