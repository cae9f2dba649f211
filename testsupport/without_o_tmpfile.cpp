// Test helper, preloaded into qbxconv (LD_PRELOAD): every open() with
// O_TMPFILE fails with EOPNOTSUPP, as on a file system that has no such
// files, so that a test reaches the fallbacks made for those.
//
// Example:
//   LD_PRELOAD=build/testsupport/libwithout_o_tmpfile.so qbxconv a.cfg b.svf c.qbx

// The fortified headers wrap open() in inline functions that this file
// replaces.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

bool asksForTmpfile(int flags) { return (flags & __O_TMPFILE) == __O_TMPFILE; }

// The mode argument is there only with O_CREAT or O_TMPFILE.
mode_t modeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) || asksForTmpfile(flags) ? va_arg(arguments, mode_t) : 0;
}

int refuse() {
  errno = EOPNOTSUPP;
  return -1;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

// open() and open64() of the C library, or refuse().
int openPath(const char* name, const char* path, int flags, mode_t mode) {
  if (asksForTmpfile(flags)) return refuse();
  return next<Open>(name)(path, flags, mode);
}

// openat() and openat64() of the C library, or refuse().
int openInFolder(const char* name, int folder, const char* path, int flags, mode_t mode) {
  if (asksForTmpfile(flags)) return refuse();
  return next<OpenAt>(name)(folder, path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openPath("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openPath("open64", path, flags, mode);
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openInFolder("openat", folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openInFolder("openat64", folder, path, flags, mode);
}
