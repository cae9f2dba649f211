#pragma once

// Anonymous temporary files for data too large to keep in memory. The file is
// created in $TMPDIR (or /tmp) and has no name from the start (or loses it at
// once), so it vanishes when the descriptor is closed, even if the process is
// killed.

namespace converter::bitvector {

/// Opens a new anonymous read-write temporary file; returns its descriptor, or
/// -1 with errno set when none can be created.
[[nodiscard]] int openAnonymousTempFile();

/// The folder temporary files go to: $TMPDIR when set and non-empty, else /tmp.
const char* tempFolder();

/// Full-length pread/pwrite that retry on EINTR and short transfers; true when
/// every byte was transferred.
[[nodiscard]] bool readFully(int fd, void* buffer, unsigned long long size, long long offset);
[[nodiscard]] bool writeFully(int fd, const void* buffer, unsigned long long size, long long offset);

/// A scratch file: a temporary file only this object can reach, removed when
/// the object goes (the file has no name, or loses it at once). Reads and
/// writes are whole or fail.
///
/// Example:
///   ScratchFile file;
///   if (!file.openAnonymous() || !file.write(data, size, 0)) ...;
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  /// Moves hand the file over; the source is left closed.
  ScratchFile(ScratchFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ScratchFile& operator=(ScratchFile&& other) noexcept;

  /// Opens a new anonymous file in tempFolder(); false, errno set, when none
  /// can be created.
  [[nodiscard]] bool openAnonymous();
  bool isOpen() const { return fd_ >= 0; }

  [[nodiscard]] bool read(void* buffer, unsigned long long size, long long offset) const {
    return readFully(fd_, buffer, size, offset);
  }
  [[nodiscard]] bool write(const void* buffer, unsigned long long size, long long offset) {
    return writeFully(fd_, buffer, size, offset);
  }
  /// Sets the file's length; new bytes read as zeros.
  [[nodiscard]] bool resize(unsigned long long size);

 private:
  int fd_ = -1;
};

}  // namespace converter::bitvector
