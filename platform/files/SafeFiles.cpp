// File services that never follow a link at a name the run reads, writes, copies or deletes.
#include "platform/files/SafeFiles.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QVariant>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <future>
#include <system_error>

#include "platform/files/Digest.h"
#include "platform/files/FileNamedWhenWhole.h"
#include "platform/files/OpenFile.h"
#include "platform/files/PosixCalls.h"

namespace vh::files {

namespace {

std::function<bool(const QString&)>& writeFailureHook() {
  static std::function<bool(const QString&)> hook;
  return hook;
}

bool injectedFailure(const QString& path) {
  const auto& hook = writeFailureHook();
  return hook && hook(path);
}

std::function<void(const QString&)>& finishedFileHold() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// A file opened on a descriptor forgets its name; the run's files keep it here.
const char* const kPathProperty = "vhPath";
void rememberPath(QFile& file, const QString& path) { file.setProperty(kPathProperty, path); }
QString pathOf(const QFile& file) {
  const QVariant p = file.property(kPathProperty);
  return p.isValid() ? p.toString() : file.fileName();
}

// The length of the valid UTF-8 sequence at p (at most n bytes left), 0 when there is none.
int validSequence(const unsigned char* p, qsizetype n, char32_t* cp) {
  const unsigned char b = p[0];
  int len;
  char32_t c, min;
  if (b < 0x80) {
    *cp = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2, c = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, c = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, c = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (n < len) return 0;
  for (int i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *cp = c;
  return len;
}

bool isEscapedByte(const QString& s, qsizetype i) {
  const char16_t u = s.at(i).unicode();
  if (u < 0xDC80 || u > 0xDCFF) return false;
  return i == 0 || !QChar::isHighSurrogate(s.at(i - 1).unicode());
}

QString hex2(unsigned v) { return QStringLiteral("\\x") + QString::number(v, 16).rightJustified(2, u'0').toUpper(); }

// Opens the regular file at `name` with `flags` (never through a link at the name) only once it is
// known to be a regular file with no other name. A file with a second name may be the payroll
// database's own file (or its -wal, -shm or journal) under that name, and closing any descriptor
// of it would drop every lock SQLite holds on it in this process: another program's connection
// would then take itself for the last one and checkpoint and delete the -wal under the run. The
// file is first opened as a bare path (whose closing drops no lock), looked at, and then opened
// through that very open, so that no other file can take its place in between. With `create`, a
// missing file is made new (`mode`). -1 with `why` set when refused or failed.
int openSingleName(const QByteArray& name, int flags, mode_t mode, bool create, QString* why, bool* refusedName = nullptr) {
  if (refusedName) *refusedName = false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int pathFd = ::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (pathFd < 0) {
      const int e = errno;
      if (e == ENOENT && create) {
        const int fd = ::open(name.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) return fd;
        if (errno == EEXIST) continue;  // made by someone else meanwhile: looked at as any other
        *why = ErrnoText(errno);
        return -1;
      }
      *why = ErrnoText(e);
      return -1;
    }
    struct stat st {};
    QString refused;
    if (::fstat(pathFd, &st) != 0) refused = ErrnoText(errno);
    else if (S_ISLNK(st.st_mode)) refused = QStringLiteral("symbolic link, not followed");
    else if (!S_ISREG(st.st_mode)) refused = QStringLiteral("not a regular file");
    else if (st.st_nlink > 1) refused = QStringLiteral("a file with other names (hard links)");
    if (!refused.isEmpty()) {
      ::close(pathFd);
      *why = refused;
      if (refusedName) *refusedName = true;
      return -1;
    }
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", pathFd);
    const int openFlags = (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_TRUNC)) | O_CLOEXEC | O_NOCTTY;
    int fd = ::open(self, openFlags);
    if (fd < 0 && errno == ENOENT) {
      // Without /proc the name is opened again, and must still name the file looked at.
      fd = ::open(name.constData(), openFlags | O_NOFOLLOW);
      struct stat again {};
      if (fd >= 0 && (::fstat(fd, &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)) {
        ::close(fd);
        fd = -1;
        errno = EAGAIN;
      }
    }
    const int e = errno;
    ::close(pathFd);
    if (fd < 0) *why = ErrnoText(e);
    return fd;
  }
  *why = ErrnoText(EEXIST);
  return -1;
}

}  // namespace

// --- Names ---------------------------------------------------------------------------------

QString DecodeName(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n;) {
    char32_t cp = 0;
    const int len = validSequence(p + i, n - i, &cp);
    if (len == 0) {
      out += QChar(char16_t(0xDC00 + p[i]));
      ++i;
      continue;
    }
    if (cp > 0xFFFF) {
      out += QChar(QChar::highSurrogate(cp));
      out += QChar(QChar::lowSurrogate(cp));
    } else {
      out += QChar(char16_t(cp));
    }
    i += len;
  }
  return out;
}

QByteArray EncodeName(const QString& name) {
  if (IsPlainName(name)) return name.toUtf8();
  QByteArray out;
  qsizetype from = 0;
  for (qsizetype i = 0; i < name.size(); ++i) {
    if (!isEscapedByte(name, i)) continue;
    out += QStringView(name).mid(from, i - from).toUtf8();
    out += char(name.at(i).unicode() - 0xDC00);
    from = i + 1;
  }
  out += QStringView(name).mid(from).toUtf8();
  return out;
}

bool IsPlainName(const QString& name) {
  for (qsizetype i = 0; i < name.size(); ++i)
    if (isEscapedByte(name, i)) return false;
  return true;
}

QString LogSafe(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    if (u == u'\r') out += QStringLiteral("\\r");
    else if (u == u'\n') out += QStringLiteral("\\n");
    else if (u == u'\t') out += QStringLiteral("\\t");
    else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F)) out += hex2(u);
    else if (u == 0x2028 || u == 0x2029) out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
    else if (isEscapedByte(text, i)) out += hex2(u - 0xDC00u);
    else out += QChar(u);
  }
  return out;
}

// --- Entries -------------------------------------------------------------------------------

Kind KindOf(const QString& path) {
  struct stat st {};
  if (::lstat(EncodeName(path).constData(), &st) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::Regular;
  if (S_ISDIR(st.st_mode)) return Kind::Directory;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

QString RefusalReason(const QString& path) {
  if (!IsPlainName(path)) return QStringLiteral("file name is not valid UTF-8");
  struct stat st {};
  if (::lstat(EncodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1)
    return QStringLiteral("a file with other names (hard links)");
  switch (KindOf(path)) {
    case Kind::Regular: return {};
    case Kind::Missing: return QStringLiteral("not found");
    case Kind::Link: return QStringLiteral("symbolic link, not followed");
    case Kind::Directory: return QStringLiteral("a folder, not a file");
    case Kind::Other: break;
  }
  return QStringLiteral("not a regular file");
}

QList<Entry> ListFolder(const QString& folder) {
  QList<Entry> entries;
  const QByteArray dirPath = EncodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
  DIR* dir = ::opendir(dirPath.constData());
  if (!dir) return entries;
  const int dfd = ::dirfd(dir);
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    Entry e;
    e.name = DecodeName(QByteArray(d->d_name));
    struct stat st {};
    if (::fstatat(dfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      e.kind = S_ISREG(st.st_mode)   ? Kind::Regular
               : S_ISDIR(st.st_mode) ? Kind::Directory
               : S_ISLNK(st.st_mode) ? Kind::Link
                                     : Kind::Other;
    entries << e;
  }
  ::closedir(dir);
  return entries;
}

// --- Reading -------------------------------------------------------------------------------

namespace {
bool openRegular(QFile& file, const QString& path, QString* error, bool followLink) {
  auto fail = [&](const QString& why) {
    if (error) *error = path + QStringLiteral(": ") + why;
    return false;
  };
  int fd;
  if (followLink) {
    fd = ::open(EncodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return fail(ErrnoText(errno));
  } else {
    QString why;
    fd = openSingleName(EncodeName(path), O_RDONLY | O_NONBLOCK, 0, false, &why);
    if (fd < 0) return fail(why);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(QStringLiteral("not a regular file"));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (file.isOpen()) file.close();
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(file.errorString());
  }
  rememberPath(file, path);
  return true;
}
}  // namespace

bool OpenRegularForReading(QFile& file, const QString& path, QString* error) { return openRegular(file, path, error, false); }

bool OpenSettingFileForReading(QFile& file, const QString& path, QString* error) { return openRegular(file, path, error, true); }

// --- Writing -------------------------------------------------------------------------------

mode_t UserFileMode() {
  // The kernel tells the umask without changing it; umask() itself would have to set it for a
  // moment, which another thread creating a file could see.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("Umask:")) {
        bool ok = false;
        const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
        if (ok) return 0666 & ~mode_t(mask);
      }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

namespace {

std::function<void(const QString&)>& syncHold() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// fsync of `fd`, on a thread of its own while this one calls `whileSyncing` about every 50 ms when
// given; 0, or the error.
int syncBeside(int fd, const QString& target, const std::function<void()>& whileSyncing) {
  const auto sync = [fd, target, hold = syncHold()] {
    if (hold) hold(target);
    return ::fsync(fd) == 0 ? 0 : errno;
  };
  if (!whileSyncing) return sync();
  std::future<int> synced;
  try {
    synced = std::async(std::launch::async, sync);
  } catch (const std::system_error&) {
    return sync();  // no thread to be had: synced here
  }
  while (synced.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) whileSyncing();
  return synced.get();
}

}  // namespace

ReplacingFile::ReplacingFile(const QString& target, mode_t mode) : target_(target), mode_(mode & 0666) {}

ReplacingFile::~ReplacingFile() {
  if (!committed_) fail(QString());
}

// Any failure leaves no half file behind, whatever the caller does next.
bool ReplacingFile::fail(const QString& why) {
  error_ = why;
  if (file_.isOpen()) file_.close();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.isEmpty()) ::unlink(EncodeName(tempPath_).constData());
  tempPath_.clear();
  finished_ = false;
  releaseLock();
  return false;
}

void ReplacingFile::releaseLock() {
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

bool ReplacingFile::open() {
  const QFileInfo info(target_);
  if (KindOf(target_) == Kind::Link) return fail(target_ + QStringLiteral(": symbolic link, refused"));
  QByteArray pattern = EncodeName(info.path() + QStringLiteral("/.") + info.fileName()) + ".XXXXXX.part";
  committed_ = finished_ = false;
  fd_ = ::mkostemps(pattern.data(), 5, O_CLOEXEC);
  if (fd_ < 0) return fail(target_ + QStringLiteral(": cannot create a file beside it: ") + ErrnoText(errno));
  tempPath_ = DecodeName(pattern);
  // The work file is locked on an open of its own, kept until it is renamed into place: a later
  // run's sweep of leftovers passes over it while this process lives, whatever closes fd_ first.
  lockFd_ = ::open(pattern.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0)
    return fail(target_ + QStringLiteral(": cannot lock the file beside it: ") + ErrnoText(errno));
  ::fchmod(fd_, mode_);
  if (!file_.open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return fail(file_.errorString());
  rememberPath(file_, tempPath_);
  return true;
}

bool ReplacingFile::finish(const std::function<void()>& whileSyncing) {
  if (finished_) return true;
  if (fd_ < 0) return fail(target_ + QStringLiteral(": not open"));
  const bool flushed = file_.flush() && file_.error() == QFileDevice::NoError;
  const QString flushError = file_.errorString();
  file_.close();
  if (!flushed) return fail(target_ + QStringLiteral(": ") + flushError);
  if (injectedFailure(target_)) return fail(target_ + QStringLiteral(": ") + ErrnoText(ENOSPC));
  if (const int e = syncBeside(fd_, target_, whileSyncing); e != 0) return fail(target_ + QStringLiteral(": ") + ErrnoText(e));
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return fail(target_ + QStringLiteral(": ") + ErrnoText(errno));
  if (const auto& hold = finishedFileHold()) hold(target_);
  finished_ = true;
  return true;
}

bool ReplacingFile::commit() {
  if (committed_) return true;
  if (!finish()) return false;
  // A link or anything but a file at the target's name is refused, never replaced.
  const Kind kind = KindOf(target_);
  if (kind == Kind::Link) return fail(target_ + QStringLiteral(": symbolic link, refused"));
  if (kind != Kind::Missing && kind != Kind::Regular) return fail(target_ + QStringLiteral(": not a regular file, refused"));
  if (::rename(EncodeName(tempPath_).constData(), EncodeName(target_).constData()) != 0)
    return fail(target_ + QStringLiteral(": ") + ErrnoText(errno));
  committed_ = true;
  releaseLock();
  return true;
}

bool OpenForAppend(QFile& file, const QString& path, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("Cannot create file \"%1\". %2").arg(path, why);
    return false;
  };
  // A FIFO planted at the name is refused before it is opened, never waited on.
  QString why;
  const int fd = openSingleName(EncodeName(path), O_WRONLY | O_APPEND | O_NONBLOCK, 0600, true, &why);
  if (fd < 0) {
    if (why.startsWith(QStringLiteral("symbolic link"))) return fail(QStringLiteral("It is a symbolic link: refused."));
    if (why == u"not a regular file") return fail(QStringLiteral("It is not a regular file: refused."));
    if (why.startsWith(QStringLiteral("a file with other names"))) return fail(QStringLiteral("It has other names (hard links): refused."));
    return fail(why);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const QString e = ErrnoText(errno);
    ::close(fd);
    return fail(e);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if ((st.st_mode & 0177) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, st.st_mode & 0600);
  if (file.isOpen()) file.close();
  if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return fail(file.errorString());
  }
  rememberPath(file, path);
  return true;
}

bool WriteAll(QFile& file, const QByteArray& bytes, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = QStringLiteral("Cannot write file \"%1\". %2").arg(pathOf(file), why);
    return false;
  };
  if (injectedFailure(pathOf(file))) return fail(ErrnoText(ENOSPC));
  if (file.write(bytes) != bytes.size() || !file.flush()) return fail(file.errorString());
  return true;
}

namespace {

// Writes what `in` reads from its start to `target` (as ReplacingFile writes), put in place only
// when every byte went and, with `sha256`, when the bytes read hash to it (else `otherBytes`).
bool copyDevice(QIODevice& in, const QString& source, mode_t mode, const QString& target, const QByteArray& sha256, QString* error,
                bool* otherBytes = nullptr) {
  ReplacingFile out(target, mode & 0666);
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (!out.open()) return fail(out.error());
  Sha256 hash;
  char buffer[65536];
  for (;;) {
    const qint64 n = in.read(buffer, sizeof buffer);
    if (n < 0) return fail(source + QStringLiteral(": ") + in.errorString());
    if (n == 0) break;
    if (!sha256.isEmpty()) hash.add(QByteArrayView(buffer, n));
    if (out.device()->write(buffer, n) != n) return fail(target + QStringLiteral(": ") + out.device()->errorString());
  }
  if (!sha256.isEmpty() && hash.result() != sha256) {
    if (otherBytes) *otherBytes = true;
    return fail(source + QStringLiteral(": its bytes are not those that were read; not copied"));
  }
  if (!out.commit()) return fail(out.error());
  return true;
}

}  // namespace

bool CopyRegularFile(const QString& source, const QString& target, QString* error) {
  QFile in;
  if (!OpenRegularForReading(in, source, error)) return false;
  struct stat st {};
  ::fstat(in.handle(), &st);
  return copyDevice(in, source, st.st_mode, target, QByteArray(), error);
}

bool CopyOpenFile(const OpenFile& source, const QString& target, const QByteArray& sha256, QString* error, bool* otherBytes) {
  struct stat st {};
  if (::fstat(source.descriptor(), &st) != 0) {
    if (error) *error = source.path() + QStringLiteral(": ") + ErrnoText(errno);
    return false;
  }
  const std::unique_ptr<QIODevice> in = source.reader();
  return copyDevice(*in, source.path(), st.st_mode, target, sha256, error, otherBytes);
}

bool RemoveRegularFile(const QString& path, QString* error) {
  if (KindOf(path) != Kind::Regular) {
    if (error) *error = RefusalReason(path);
    return false;
  }
  if (::unlink(EncodeName(path).constData()) != 0) {
    if (error) *error = ErrnoText(errno);
    return false;
  }
  return true;
}

namespace {

std::function<void()>& renameRefusedHook() {
  static std::function<void()> hook;
  return hook;
}

// renameat2 with RENAME_NOREPLACE; false with errno set when it did not rename, EINVAL or ENOSYS
// where the file system cannot rename so (some network shares and FUSE file systems refuse the
// flag).
bool renameat2NoReplace(const QByteArray& from, const QByteArray& to) {
  if (renameRefusedHook()) {
    errno = EINVAL;
    return false;
  }
  return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
}

bool refusedFlag() { return errno == EINVAL || errno == ENOSYS; }

// Between the two calls of a move without the flag, where a test puts a file at a name.
void betweenFallbackCalls() {
  if (const auto& hook = renameRefusedHook()) hook();
}

// Puts the file at `from` (a work name of the run's own) back at `to` without ever replacing what
// is at `to`: renameat2 with RENAME_NOREPLACE, or, where the file system refuses the flag, a second
// name made where none is (link() never replaces) and then the work name removed, while it still
// names that file.
bool putBackWithoutReplacing(const QByteArray& from, const QByteArray& to) {
  if (renameat2NoReplace(from, to)) return true;
  if (!refusedFlag()) return false;
  if (::link(from.constData(), to.constData()) != 0) return false;
  betweenFallbackCalls();
  // The file is back; the work name goes only while it still names that file.
  struct stat back {}, work {};
  if (::lstat(to.constData(), &back) == 0 && ::lstat(from.constData(), &work) == 0 && SameInode(back, work)) ::unlink(from.constData());
  return true;
}

// Moves the file at `from` to the work name `to`, which nothing may hold: renameat2 with
// RENAME_NOREPLACE, or, where the file system refuses the flag, a plain rename to that name once
// it is seen free. The work name is random and known to this process alone until the rename, so
// only a file put there in that instant by someone who guessed it would be replaced; the hub name
// is never unlinked, so a file put at it meanwhile is never lost.
bool moveAside(const QByteArray& from, const QByteArray& to) {
  if (renameat2NoReplace(from, to)) return true;
  if (!refusedFlag()) return false;
  struct stat st {};
  if (::lstat(to.constData(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  betweenFallbackCalls();
  return ::rename(from.constData(), to.constData()) == 0;
}

// Waits until the coarse clock by which the kernel stamps a file's changes has passed the change
// time `id` was taken with (a tick, a few milliseconds, and never more than 50): a write after
// that moves the change time, where one within the same tick would leave it as it was.
void waitPastChangeTime(const FileIdentity& id) {
  for (int i = 0; i < 50; ++i) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > id.ChangedSec || (now.tv_sec == id.ChangedSec && now.tv_nsec > id.ChangedNsec)) return;
    ::usleep(1000);
  }
}

// Why the file `file` holds open, moved aside, is not the judged file as it is before its bytes are
// read. Its change time is not held to the judged one (the move aside set it), but to what it was
// once the file was aside (DeleteFileAside).
QString whyNotJudgedAside(const FileIdentity& now, const JudgedFile& judged) {
  const FileIdentity& was = judged.Identity;
  if (now.Links != was.Links || now.Size != was.Size || now.ModifiedSec != was.ModifiedSec || now.ModifiedNsec != was.ModifiedNsec)
    return kChangedAfterCheck;
  return {};
}

}  // namespace

QString DeletionWorkName(const QString& path) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const QFileInfo info(path);
  QString suffix;
  for (int i = 0; i < 6; ++i) suffix += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
  return info.path() + QStringLiteral("/.") + info.fileName() + u'.' + suffix + QStringLiteral(".deleting");
}

QString NameOfDeletionWork(const QString& workName) {
  // Any character may stand in a name, a line break too.
  static const QRegularExpression work(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}\\.deleting$"),
                                       QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = work.match(workName);
  return m.hasMatch() ? m.captured(1) : QString();
}

bool MoveWithoutReplacing(const QString& from, const QString& to, QString* error) {
  if (putBackWithoutReplacing(EncodeName(from), EncodeName(to))) return true;
  if (error) *error = errno == EEXIST ? QStringLiteral("a file is at its name") : ErrnoText(errno);
  return false;
}

FileIdentity IdentityWhereNamed(const QString& path, const OpenFile& file) {
  const FileIdentity held = file.identityNow(), there = IdentityAtName(path);
  return held.valid() && there.Device == held.Device && there.Inode == held.Inode ? held : FileIdentity{};
}

QString DeleteFileAside(const QString& aside, const OpenFile& file, const AsideCheck& check, QByteArray* sha256) {
  if (::flock(file.descriptor(), LOCK_EX | LOCK_NB) != 0) return kHeldByAnotherProcess;
  struct stat named {}, held {};
  if (::lstat(EncodeName(aside).constData(), &named) != 0 || ::fstat(file.descriptor(), &held) != 0) return ErrnoText(errno);
  // Another file was at its name by the time of the move: that one went aside.
  if (!SameInode(named, held)) return kPutAtItsName;
  // Its pages written out before its times are taken: a page that a shared mapping of the file has
  // written stays writable until it is written out, and a write into it meanwhile moves none of
  // the file's times. Written out, each page is write-protected again, so the next write through
  // a mapping faults and moves them.
  if (::fdatasync(file.descriptor()) != 0) return QStringLiteral("it cannot be written out to disk to be checked: ") + ErrnoText(errno);
  const FileIdentity before = file.identityNow();
  if (check.Looked)
    if (const QString why = check.Looked(before); !why.isEmpty()) return why;
  // Its bytes, whatever its size and times say: a write through a shared mapping before its pages
  // were written out moved neither. A write before they are read shows in them, one while or after
  // they are in its change time, once the coarse clock has passed the one it has now.
  waitPastChangeTime(before);
  QString why;
  const QByteArray hash = file.sha256(&why);
  if (hash.isEmpty()) return why;
  if (sha256) *sha256 = hash;
  if (check.Bytes)
    if (why = check.Bytes(hash); !why.isEmpty()) return why;
  if (check.Hashed) check.Hashed();
  if (file.identityNow() != before) return kChangedAfterCheck;
  if (!UnlinkIfStill(aside, file, &why)) return why;
  return {};
}

bool UnlinkIfStill(const QString& path, const OpenFile& file, QString* error) {
  const QByteArray name = EncodeName(path);
  struct stat named {}, held {};
  if (::lstat(name.constData(), &named) != 0 || ::fstat(file.descriptor(), &held) != 0 || !SameInode(named, held)) {
    if (error) *error = kPutAtItsName;
    return false;
  }
  if (::unlink(name.constData()) != 0) {
    if (error) *error = ErrnoText(errno);
    return false;
  }
  return true;
}

bool RemoveJudgedFile(const QString& path, const JudgedFile& judged, QString* error, QString* keptAs,
                      const std::function<void()>& movedAside, const std::function<void()>& hashedAside, FileIdentity* putBack) {
  const auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  if (keptAs) keptAs->clear();
  if (putBack) *putBack = {};
  if (KindOf(path) != Kind::Regular) return fail(RefusalReason(path));
  // What is at the name now, before anything is moved: another file, or the file changed, stays.
  const FileIdentity now = IdentityAtName(path);
  if (!judged.valid() || !now.valid()) return fail(QStringLiteral("it was not looked at before its deletion"));
  if (now.Device != judged.Identity.Device || now.Inode != judged.Identity.Inode) return fail(kPutAtItsName);
  if (now != judged.Identity) return fail(kChangedAfterCheck);

  // The file is opened at its name and locked before it moves: a process that holds it keeps it
  // where it is, and another run's look at the work name passes over it while it is aside.
  QString why;
  bool refused = false;
  const std::shared_ptr<OpenFile> file = OpenFile::open(path, &why, &refused);
  if (!file) {
    if (!refused) return fail(why);
    const FileIdentity there = IdentityAtName(path);
    return fail(there.Device == judged.Identity.Device && there.Inode == judged.Identity.Inode ? kChangedAfterCheck : kPutAtItsName);
  }
  if (::flock(file->descriptor(), LOCK_EX | LOCK_NB) != 0) return fail(kHeldByAnotherProcess);
  if (file->identity().Device != judged.Identity.Device || file->identity().Inode != judged.Identity.Inode) return fail(kPutAtItsName);
  if (file->identity() != judged.Identity) return fail(kChangedAfterCheck);

  // Aside, under a name no one else puts a file at, the file is looked at whole and unlinked there.
  QString aside;
  bool moved = false;
  for (int attempt = 0; attempt < 8 && !moved; ++attempt) {
    aside = DeletionWorkName(path);
    moved = moveAside(EncodeName(path), EncodeName(aside));
    if (!moved && errno != EEXIST) return fail(ErrnoText(errno));
  }
  if (!moved) return fail(ErrnoText(EEXIST));
  if (movedAside) movedAside();
  why = DeleteFileAside(aside, *file,
                        {[&](const FileIdentity& now) { return whyNotJudgedAside(now, judged); },
                         [&](const QByteArray& sha256) { return sha256 == judged.Sha256 ? QString() : kChangedAfterCheck; }, hashedAside});
  if (why.isEmpty()) return true;

  // Anything else goes back under its name, never over a file put there since.
  QString notBack;
  if (MoveWithoutReplacing(aside, path, &notBack)) {
    // The file held open is the one now at its name, unless another was renamed over it already.
    if (putBack) *putBack = IdentityWhereNamed(path, *file);
    return fail(why);
  }
  if (keptAs) *keptAs = aside;
  return fail(why + QStringLiteral("; it was moved aside to be checked and cannot go back under its name (") + notBack +
              QStringLiteral("), so it stays under this name until its name is free"));
}

int OpenSingleNamedFile(const QString& path, int flags, mode_t mode, bool create, QString* why, bool* refused) {
  QString reason;
  const int fd = openSingleName(EncodeName(path), flags, mode, create, &reason, refused);
  if (why) *why = reason;
  return fd;
}

QStringList RemoveLeftoverWorkFiles(const QString& folder, const QString& targets, Owners owners) {
  // ".", the target's name, ".", six letters or digits, ".part": the names mkostemps makes of
  // ReplacingFile's pattern ".<name>.XXXXXX.part".
  static const QRegularExpression workName(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}\\.part$"));
  const QRegularExpression target(QRegularExpression::anchoredPattern(targets));
  QStringList removed;
  for (const Entry& e : ListFolder(folder)) {
    if (e.kind != Kind::Regular) continue;
    const QRegularExpressionMatch m = workName.match(e.name);
    if (!m.hasMatch() || !target.match(m.captured(1)).hasMatch()) continue;
    const QString path = folder + u'/' + e.name;
    const QByteArray name = EncodeName(path);
    // Never opened when it has a second name: that may be the database's own file.
    QString why;
    const int fd = openSingleName(name, O_RDONLY | O_NONBLOCK, 0, false, &why);
    if (fd < 0) continue;
    struct stat held {}, named {};
    // Still a regular file, not taken by a writer that lives, and the very file at the name.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && (owners == Owners::Any || held.st_uid == ::geteuid()) &&
        WhyHeldElsewhere(fd).isEmpty() &&
        ::lstat(name.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
        ::unlink(name.constData()) == 0)
      removed << path;
    ::close(fd);
  }
  return removed;
}

void SetWriteFailureForTesting(std::function<bool(const QString& path)> hook) { writeFailureHook() = std::move(hook); }

void SetFinishedFileHoldForTesting(std::function<void(const QString& target)> hook) { finishedFileHold() = std::move(hook); }

void SetSyncHoldForTesting(std::function<void(const QString& target)> hook) { syncHold() = std::move(hook); }

void SetRenameNoReplaceRefusedForTesting(std::function<void()> betweenCalls) { renameRefusedHook() = std::move(betweenCalls); }

}  // namespace vh::files
