// Work folders under the temporary folder. A folder is known as the program's own by its name and
// the lock file inside, and as dead by that lock: flock locks belong to an open of the file, so any
// other open (of this process too) sees the lock while the work that took it lives, and the kernel
// lets it go when that work ends, however it ends. Everything is done through descriptors of the
// folders, so that no link planted at a name sends a removal anywhere else.
#include "platform/files/WorkFolder.h"

#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/PosixCalls.h"
#include "platform/files/SafeFiles.h"

namespace vh::files {

namespace {

const char kLockName[] = ".velkor-hub.lock";
// How deep a work folder's own folders go at most (a converter's profile is about ten deep).
const int kDeepest = 32;

// The names in the folder open as `dfd` but "." and "..".
std::vector<std::string> namesIn(int dfd) {
  std::vector<std::string> names;
  const int listFd = ::fcntl(dfd, F_DUPFD_CLOEXEC, 0);
  if (listFd < 0) return names;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return names;
  }
  while (const dirent* d = ::readdir(dir))
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.emplace_back(d->d_name);
  ::closedir(dir);
  return names;
}

// Removes every entry of the folder open as `dfd` but `keep`, a folder's own entries first, never
// following a link and never entering another file system (a folder mounted there stays, and so
// does this one). False when an entry stays.
bool emptyFolder(int dfd, const char* keep, int depth) {
  struct stat self {};
  if (::fstat(dfd, &self) != 0) return false;
  bool all = true;
  for (const std::string& name : namesIn(dfd)) {
    if (keep && name == keep) continue;
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      all = all && errno == ENOENT;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) all = false;
      continue;
    }
    if (st.st_dev != self.st_dev || depth >= kDeepest) {
      all = false;
      continue;
    }
    const int sub = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    const bool emptied = sub >= 0 && ::fstat(sub, &opened) == 0 && SameInode(opened, st) && emptyFolder(sub, nullptr, depth + 1);
    if (sub >= 0) ::close(sub);
    if (!emptied || ::unlinkat(dfd, name.c_str(), AT_REMOVEDIR) != 0) all = false;
  }
  return all;
}

// Removes the folder `name` of the folder open as `parentFd`, open as `folderFd` and held through
// `lockFd`: what the work put in it, then its lock file and itself, each only while its name still
// names it. The lock goes last (when the caller closes it): a folder being made again under the
// same lock is then seen gone by its maker, which makes another.
bool removeHeld(int parentFd, const std::string& name, int folderFd, int lockFd) {
  if (!emptyFolder(folderFd, kLockName, 0)) return false;
  struct stat named {}, held {};
  if (::fstatat(folderFd, kLockName, &named, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(lockFd, &held) != 0 || !SameInode(named, held) ||
      ::unlinkat(folderFd, kLockName, 0) != 0)
    return false;
  if (::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(folderFd, &held) != 0 || !SameInode(named, held))
    return false;
  return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

const QRegularExpression& workFolderName() {
  // What mkdtemp makes of "velkor-hub-XXXXXX".
  static const QRegularExpression name(QStringLiteral("^velkor-hub-[A-Za-z0-9]{6}$"));
  return name;
}

}  // namespace

WorkFolder::WorkFolder(const QString& tempFolder) {
  const int parentFd = ::open(EncodeName(tempFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) {
    error_ = tempFolder + QStringLiteral(": ") + ErrnoText(errno);
    return;
  }
  // A sweep of another process may take a new folder's lock before its maker does, and remove it
  // (it is empty then): the maker sees it gone, or its lock taken, and makes another.
  for (int attempt = 0; attempt < 16 && lockFd_ < 0; ++attempt) {
    QByteArray pattern = EncodeName(tempFolder) + "/velkor-hub-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
      error_ = tempFolder + QStringLiteral(": ") + ErrnoText(errno);
      break;
    }
    const std::string name = pattern.mid(pattern.lastIndexOf('/') + 1).toStdString();
    const int folderFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int lockFd = folderFd < 0 ? -1 : ::openat(folderFd, kLockName, O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat folderNamed {}, folderHeld {}, lockNamed {}, lockHeld {};
    const bool taken = lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0 &&
                       ::fstatat(parentFd, name.c_str(), &folderNamed, AT_SYMLINK_NOFOLLOW) == 0 &&
                       ::fstat(folderFd, &folderHeld) == 0 && SameInode(folderNamed, folderHeld) &&
                       ::fstatat(folderFd, kLockName, &lockNamed, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(lockFd, &lockHeld) == 0 &&
                       SameInode(lockNamed, lockHeld);
    if (taken) {
      path_ = DecodeName(pattern);
      folderFd_ = folderFd;
      lockFd_ = lockFd;
      break;
    }
    error_ = tempFolder + QStringLiteral(": ") + ErrnoText(errno);
    if (lockFd >= 0) ::close(lockFd);
    if (folderFd >= 0) ::close(folderFd);
  }
  if (lockFd_ >= 0) {
    error_.clear();
    parentFd_ = parentFd;
  } else {
    ::close(parentFd);
  }
}

WorkFolder::~WorkFolder() {
  if (lockFd_ < 0) return;
  // Whatever stays (a file another process still holds open stays removable; a folder mounted
  // inside does not) is removed by a later sweep once this lock is gone.
  const QByteArray name = EncodeName(path_);
  removeHeld(parentFd_, name.mid(name.lastIndexOf('/') + 1).toStdString(), folderFd_, lockFd_);
  ::close(lockFd_);
  ::close(folderFd_);
  ::close(parentFd_);
}

QStringList RemoveDeadWorkFolders(const QString& tempFolder) {
  QStringList removed;
  const int parentFd = ::open(EncodeName(tempFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return removed;
  for (const std::string& name : namesIn(parentFd)) {
    if (!workFolderName().match(QString::fromStdString(name)).hasMatch()) continue;
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int folderFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0) continue;
    struct stat opened {}, lock {};
    const int lockFd = ::fstat(folderFd, &opened) == 0 && SameInode(opened, st)
                           ? ::openat(folderFd, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                           : -1;
    // The folder's own lock file, and no live process holds it.
    if (lockFd >= 0 && ::fstat(lockFd, &lock) == 0 && S_ISREG(lock.st_mode) && lock.st_nlink == 1 && lock.st_uid == ::geteuid() &&
        ::flock(lockFd, LOCK_EX | LOCK_NB) == 0 && removeHeld(parentFd, name, folderFd, lockFd))
      removed << tempFolder + u'/' + DecodeName(QByteArray::fromStdString(name));
    if (lockFd >= 0) ::close(lockFd);
    ::close(folderFd);
  }
  ::close(parentFd);
  return removed;
}

}  // namespace vh::files
