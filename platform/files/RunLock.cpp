// The run lock: flock on its own open of the settings file (closed in every child process).
#include "platform/files/RunLock.h"

#include "platform/files/SafeFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vh::files {

bool RunLock::tryLock(const QString& path, bool* busy, QString* error) {
  release();
  if (busy) *busy = false;
  const int fd = ::open(EncodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (busy) *busy = e == EWOULDBLOCK;
    if (error)
      *error = e == EWOULDBLOCK ? QStringLiteral("another import run holds the lock on ") + path
                                : path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e));
    return false;
  }
  fd_ = fd;
  return true;
}

void RunLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor of this open gives the lock back
  fd_ = -1;
}

}  // namespace vh::files
