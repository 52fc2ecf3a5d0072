// The run lock: flock on the run's own open of a lock file beside the settings file (closed in
// every child process). The settings file itself is no place for it: a file replaced by rename is
// a new file, and a second run would lock that one while the first still holds the old. The lock
// file is opened for writing and made 0600, so that only an account that may change it can take
// the lock: a lock anyone who can read a folder may take would let any account stop every run.
#include "platform/files/RunLock.h"

#include "platform/files/SafeFiles.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vh::files {

QString RunLock::lockFileOf(const QString& path) {
  const QFileInfo settings(path);
  return settings.absolutePath() + u'/' + settings.fileName() + QStringLiteral(".lock");
}

bool RunLock::tryLock(const QString& path, bool* busy, QString* error) {
  release();
  if (busy) *busy = false;
  auto fail = [&](const QString& name, const QString& why) {
    if (error) *error = name + QStringLiteral(": ") + why;
    return false;
  };
  auto failErrno = [&](const QString& name, int e) { return fail(name, QString::fromLocal8Bit(std::strerror(e))); };
  if (KindOf(path) == Kind::Missing) return failErrno(path, ENOENT);
  const QString lockFile = lockFileOf(path);
  // Created when missing, never truncated, replaced, followed through a link, opened when it is
  // a FIFO or has a second name.
  QString why;
  const int fd = OpenSingleNamedFile(lockFile, O_WRONLY | O_NONBLOCK, 0600, true, &why);
  if (fd < 0) return fail(lockFile, why);
  struct stat st {};
  QString refusal;
  if (::fstat(fd, &st) != 0) refusal = QString::fromLocal8Bit(std::strerror(errno));
  else if (st.st_uid != ::geteuid()) refusal = QStringLiteral("the file belongs to another account");
  else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) refusal = QString::fromLocal8Bit(std::strerror(errno));
  if (!refusal.isEmpty()) {
    ::close(fd);
    return fail(lockFile, refusal);
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (busy) *busy = e == EWOULDBLOCK;
    if (e == EWOULDBLOCK) {
      if (error) *error = QStringLiteral("another import run holds the lock on ") + path;
      return false;
    }
    return failErrno(lockFile, e);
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
