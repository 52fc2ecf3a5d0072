// Preloaded into a program by tests (LD_PRELOAD), it makes every file system look like a network
// one that makes no file without a name and gives no leases, as NFS and CIFS do.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

template <typename Call>
Call nextCall(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

bool unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

mode_t modeOf(int flags, va_list args) { return (flags & O_CREAT) || unnamed(flags) ? mode_t(va_arg(args, int)) : 0; }

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);
using FcntlCall = int (*)(int, int, ...);

int refused(int e) {
  errno = e;
  return -1;
}

}  // namespace

// Each call is passed on to the one it stands in front of, but for a file without a name (refused
// as such a file system refuses it) and a lease (refused as one that gives none). The mode is read
// only where the flags say it was given; fcntl's argument, a number or a pointer as the command
// says, is passed on as the widest of them.
extern "C" {

#define VH_OPEN(name)                                                          \
  int name(const char* path, int flags, ...) {                                 \
    static const OpenCall next = nextCall<OpenCall>(#name);                    \
    va_list args;                                                              \
    va_start(args, flags);                                                     \
    const mode_t mode = modeOf(flags, args);                                   \
    va_end(args);                                                              \
    return unnamed(flags) ? refused(EOPNOTSUPP) : next(path, flags, mode);     \
  }
#define VH_OPENAT(name)                                                        \
  int name(int folder, const char* path, int flags, ...) {                     \
    static const OpenAtCall next = nextCall<OpenAtCall>(#name);                \
    va_list args;                                                              \
    va_start(args, flags);                                                     \
    const mode_t mode = modeOf(flags, args);                                   \
    va_end(args);                                                              \
    return unnamed(flags) ? refused(EOPNOTSUPP) : next(folder, path, flags, mode); \
  }
#define VH_FCNTL(name)                                                         \
  int name(int fd, int cmd, ...) {                                             \
    static const FcntlCall next = nextCall<FcntlCall>(#name);                  \
    va_list args;                                                              \
    va_start(args, cmd);                                                       \
    void* arg = va_arg(args, void*);                                           \
    va_end(args);                                                              \
    return cmd == F_SETLEASE ? refused(EINVAL) : next(fd, cmd, arg);           \
  }

VH_OPEN(open)
VH_OPEN(open64)
VH_OPENAT(openat)
VH_OPENAT(openat64)
VH_FCNTL(fcntl)
VH_FCNTL(fcntl64)
}
