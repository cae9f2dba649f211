#pragma once

// Anonymous temporary files for data too large to keep in memory. The file is
// created in $TMPDIR (or /tmp) and has no name from the start (or loses it at
// once), so it vanishes when the descriptor is closed, even if the process is
// killed.

namespace converter::bitvector {

/// Opens a new anonymous read-write temporary file; returns its descriptor, or
/// -1 with errno set when none can be created.
int openAnonymousTempFile();

/// The folder temporary files go to: $TMPDIR when set and non-empty, else /tmp.
const char* tempFolder();

/// Full-length pread/pwrite that retry on EINTR and short transfers; true when
/// every byte was transferred.
bool readFully(int fd, void* buffer, unsigned long long size, long long offset);
bool writeFully(int fd, const void* buffer, unsigned long long size, long long offset);

}  // namespace converter::bitvector
