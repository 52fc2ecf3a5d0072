// One run at a time: an advisory lock on the folder of the settings file, which an editor's save
// or a rename never replaces, and which the kernel gives back when the holding process ends.
#pragma once

#include <QString>

namespace vh::files {

class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock of the settings file `path` (held on its folder) without waiting. False with
  // `error` set when another run holds it (`*busy` true) or the file or its folder cannot be
  // opened (`*busy` false).
  bool tryLock(const QString& path, bool* busy, QString* error);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vh::files
