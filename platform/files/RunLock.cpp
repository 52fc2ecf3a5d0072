// The run lock: flock on its own open of the settings file's folder (closed in every child
// process). The file itself is no place for it: a file replaced by rename is a new file, and a
// second run would lock that one while the first still holds the old.
#include "platform/files/RunLock.h"

#include "platform/files/SafeFiles.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vh::files {

bool RunLock::tryLock(const QString& path, bool* busy, QString* error) {
  release();
  if (busy) *busy = false;
  auto fail = [&](const QString& name, int e) {
    if (error) *error = name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(e));
    return false;
  };
  if (KindOf(path) == Kind::Missing) return fail(path, ENOENT);
  const QString folder = QFileInfo(path).absolutePath();
  const int fd = ::open(EncodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail(folder, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (busy) *busy = e == EWOULDBLOCK;
    if (e == EWOULDBLOCK) {
      if (error) *error = QStringLiteral("another import run holds the lock on ") + path;
      return false;
    }
    return fail(folder, e);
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
