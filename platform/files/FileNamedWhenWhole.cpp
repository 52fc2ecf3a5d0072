// A file written whole before it takes its name (see FileNamedWhenWhole.h).
#include "platform/files/FileNamedWhenWhole.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/PosixCalls.h"
#include "platform/files/SafeFiles.h"

namespace vh::files {

namespace {

bool& unnamedRefused() {
  static bool refused = false;
  return refused;
}

// File systems that cannot make a file without a name say so with one of these.
bool unnamedUnsupported(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL || e == ENOENT; }

}  // namespace

FileNamedWhenWhole::FileNamedWhenWhole(const QString& target, mode_t mode) : target_(target), mode_(mode & 0666) {}

FileNamedWhenWhole::~FileNamedWhenWhole() {
  if (!named_) fail(QString());
  if (fd_ >= 0) ::close(fd_);
}

// A file not named loses its bytes (wherever a second name made to it keeps them) and its work name.
bool FileNamedWhenWhole::fail(const QString& why) {
  if (!why.isEmpty() || error_.isEmpty()) error_ = why;
  if (fd_ >= 0 && !named_) {
    ::ftruncate(fd_, 0);
    if (!work_.isEmpty()) {
      const QByteArray name = EncodeName(work_);
      struct stat named {}, held {};
      if (::lstat(name.constData(), &named) == 0 && ::fstat(fd_, &held) == 0 && SameInode(named, held)) ::unlink(name.constData());
    }
    ::close(fd_);
    fd_ = -1;
  }
  work_.clear();
  finished_ = false;
  return false;
}

bool FileNamedWhenWhole::open(const WorkNameMade& workNameMade) {
  const QFileInfo info(target_);
  const QByteArray folder = EncodeName(info.path());
  error_.clear();
  size_ = 0;
  finished_ = named_ = false;
  if (!unnamedRefused()) {
    fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_);
    if (fd_ < 0 && !unnamedUnsupported(errno))
      return fail(target_ + QStringLiteral(": cannot make a file in its folder: ") + ErrnoText(errno));
  }
  if (fd_ < 0) {
    QByteArray pattern = EncodeName(info.path() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX.new";
    fd_ = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd_ < 0) return fail(target_ + QStringLiteral(": cannot make a file beside it: ") + ErrnoText(errno));
    work_ = DecodeName(pattern);
    // Locked before anyone is told of it, until it is named or removed: another process's sweep
    // (RemoveWorkFileMade) then never takes it for what a killed writer left, leases or not.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
      return fail(target_ + QStringLiteral(": cannot lock its work file %1: ").arg(LogSafe(work_)) + ErrnoText(errno));
  }
  if (::fchmod(fd_, mode_) != 0) return fail(target_ + QStringLiteral(": ") + ErrnoText(errno));
  if (!work_.isEmpty() && workNameMade) {
    const FileIdentity made = IdentityOfOpen(fd_);
    if (!made.valid()) return fail(target_ + QStringLiteral(": ") + ErrnoText(errno));
    if (!workNameMade(work_, made)) return fail(target_ + QStringLiteral(": its work file could not be recorded"));
  }
  return true;
}

bool FileNamedWhenWhole::write(QByteArrayView bytes) {
  if (fd_ < 0 || finished_) return fail(target_ + QStringLiteral(": not open"));
  const char* p = bytes.data();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, size_t(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(target_ + QStringLiteral(": ") + ErrnoText(n < 0 ? errno : ENOSPC));
    p += n;
    left -= n;
    size_ += n;
  }
  return true;
}

bool FileNamedWhenWhole::finish() {
  if (finished_) return true;
  if (fd_ < 0) return fail(target_ + QStringLiteral(": not open"));
  // The file holds what was written, and nothing after it.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(target_ + QStringLiteral(": ") + ErrnoText(errno));
  if (qint64(st.st_size) != size_)
    return fail(target_ + QStringLiteral(": it holds %1 bytes where %2 were written").arg(qint64(st.st_size)).arg(size_));
  if (::fsync(fd_) != 0) return fail(target_ + QStringLiteral(": ") + ErrnoText(errno));
  finished_ = true;
  return true;
}

bool FileNamedWhenWhole::name(bool* taken) {
  if (taken) *taken = false;
  if (named_) return true;
  if (!finish()) return false;
  return work_.isEmpty() ? nameWithoutWorkName(taken) : nameFromWorkName(taken);
}

bool FileNamedWhenWhole::nameWithoutWorkName(bool* taken) {
  const QByteArray to = EncodeName(target_);
  // A file made without a name has none until it is given one here; a name another process gave it
  // through this process's open file (/proc/PID/fd) would keep the bytes beside the output, which
  // its reader then refuses as a file with other names.
  struct stat held {};
  if (::fstat(fd_, &held) != 0) return fail(target_ + QStringLiteral(": ") + ErrnoText(errno));
  if (held.st_nlink != 0) return fail(target_ + QStringLiteral(": another name was made to its unnamed work file while it was written"));
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
  int done = ::linkat(AT_FDCWD, self, AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW);
  int e = errno;
  if (done != 0 && e == ENOENT) {
    // Without /proc, the open file itself (which needs the right to look a file up by its handle).
    done = ::linkat(fd_, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH);
    if (done != 0 && errno != ENOENT && errno != EPERM) e = errno;
  }
  if (done != 0) {
    if (e == EEXIST) {
      if (taken) *taken = true;
      error_ = target_ + QStringLiteral(": a file is at its name");
      return false;
    }
    return fail(target_ + QStringLiteral(": ") + ErrnoText(e));
  }
  // Its one name now, unless another was made in the instant between the look and the link: the
  // name given goes again (while it still names this file) and the file fails.
  if (::fstat(fd_, &held) != 0 || held.st_nlink != 1) {
    struct stat there {};
    if (::lstat(to.constData(), &there) == 0 && SameInode(there, held)) ::unlink(to.constData());
    return fail(target_ + QStringLiteral(": another name was made to its unnamed work file while it was named"));
  }
  named_ = true;
  return true;
}

bool FileNamedWhenWhole::nameFromWorkName(bool* taken) {
  const QByteArray work = EncodeName(work_), to = EncodeName(target_);
  // The work name must still name the very file written, and that file no other name: a file
  // renamed over the work name, or a second name made to the file, is never put in place.
  struct stat named {}, held {};
  if (::lstat(work.constData(), &named) != 0 || ::fstat(fd_, &held) != 0 || !SameInode(named, held))
    return fail(target_ + QStringLiteral(": its work file %1 was replaced or removed while it was written").arg(LogSafe(work_)));
  if (held.st_nlink != 1)
    return fail(target_ + QStringLiteral(": another name was made to its work file %1 while it was written").arg(LogSafe(work_)));
  QString why;
  if (!MoveWithoutReplacing(work_, target_, &why)) {
    if (KindOf(target_) != Kind::Missing) {
      if (taken) *taken = true;
      error_ = target_ + QStringLiteral(": ") + why;
      return false;
    }
    return fail(target_ + QStringLiteral(": ") + why);
  }
  // What was renamed is the file written, unless another was put at the work name in the instant
  // between the look and the rename: that one goes back, never over anything, and this one fails.
  struct stat there {};
  if (::lstat(to.constData(), &there) != 0 || !SameInode(there, held)) {
    MoveWithoutReplacing(target_, work_, &why);
    work_.clear();
    return fail(target_ + QStringLiteral(": its work file was replaced while it was put in place"));
  }
  work_.clear();
  named_ = true;
  return true;
}

QByteArray FileNamedWhenWhole::sha256() const { return fd_ < 0 ? QByteArray() : Sha256OfDescriptor(fd_); }

FileIdentity FileNamedWhenWhole::identity() const { return IdentityOfOpen(fd_); }

QString WhyHeldElsewhere(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return QStringLiteral("another process holds it locked");
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
    lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &lock) != 0) return QStringLiteral("its locks cannot be looked at: ") + ErrnoText(errno);
  }
  if (lock.l_type != F_UNLCK) return QStringLiteral("another process holds a lock on it");
  // A write lease is given only while no other open file description of the file exists. Where the
  // file system gives no leases at all, the locks are all that can be told.
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) {
    const int e = errno;
    if (e == EINVAL || e == ENOSYS) return {};
    return e == EAGAIN ? QStringLiteral("another process has it open")
                       : QStringLiteral("whether another process has it open cannot be told: ") + ErrnoText(e);
  }
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return {};
}

QString RemoveWorkFileMade(const QString& workName, const FileIdentity& made, bool* removed) {
  if (removed) *removed = false;
  const QByteArray name = EncodeName(workName);
  struct stat named {};
  if (::lstat(name.constData(), &named) != 0) return {};
  // Known by its inode at the name: the device number may change when the file system is mounted
  // again (a network file system above all), while the inode stays with the file.
  if (quint64(named.st_ino) != made.Inode) return {};  // not the file made
  if (!S_ISREG(named.st_mode)) return QStringLiteral("not a regular file");
  if (named.st_uid != ::geteuid()) return QStringLiteral("another account's file");
  const int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ErrnoText(errno);
  struct stat held {};
  QString why;
  if (::fstat(fd, &held) != 0) why = ErrnoText(errno);
  else if (!SameInode(named, held)) why = QStringLiteral("another file was put at its name");
  else why = WhyHeldElsewhere(fd);
  // The lock WhyHeldElsewhere took stays while fd is open, and a writer gives its work file its
  // name before it lets its own lock go: from here on, the work name names the file opened only
  // where no writer of it lives (a live one's file was named, and is gone from the work name).
  bool gone = false;
  const auto stillNamed = [&] {
    if (::lstat(name.constData(), &named) == 0) return SameInode(named, held);
    gone = errno == ENOENT;
    return false;
  };
  if (why.isEmpty() && stillNamed()) {
    ::ftruncate(fd, 0);
    if (!stillNamed()) why = QStringLiteral("another file was put at its name");
    else if (::unlink(name.constData()) != 0) why = ErrnoText(errno);
    else if (removed) *removed = true;
  } else if (why.isEmpty() && !gone) {
    why = QStringLiteral("another file was put at its name");
  }
  ::close(fd);
  return gone ? QString() : why;
}

void SetUnnamedFilesRefusedForTesting(bool refused) { unnamedRefused() = refused; }

}  // namespace vh::files
