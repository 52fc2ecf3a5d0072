// One run at a time: an advisory lock on a lock file beside the settings file ("<settings>.lock"),
// which an editor's save or a rename of the settings file never replaces, and which the kernel
// gives back when the holding process ends.
#pragma once

#include <QString>

namespace vh::files {

class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock of the settings file `path` without waiting. False with `error` set when
  // another run holds it (`*busy` true) or the settings file or its lock file cannot be used
  // (`*busy` false).
  bool tryLock(const QString& path, bool* busy, QString* error);
  void release();
  bool held() const { return fd_ >= 0; }

  // The lock file of the settings file `path`.
  static QString lockFileOf(const QString& path);

 private:
  int fd_ = -1;
};

}  // namespace vh::files
