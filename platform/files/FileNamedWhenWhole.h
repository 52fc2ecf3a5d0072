// A file the run writes itself, every write checked, made without a name and given its name only
// once it is whole and on the disk, as the very file written and never over anything there.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

#include <functional>

#include "platform/files/Digest.h"
#include "platform/files/OpenFile.h"

namespace vh::files {

// The file is made in the target's folder without a name (O_TMPFILE): nothing can be renamed over
// it, and a process killed at any moment leaves nothing behind. Its name comes with linkat, which
// never replaces what is at the name, and only while it has no other name (one made through
// /proc/PID/fd by the same account fails it). Where the file system cannot make a file without a
// name, it is made under a hidden work name of its own (".<name>.XXXXXX.new", 0600), held under
// flock from its making until it is named or removed, and `workNameMade` is told of it before any
// byte is written (so that a later run finds what a killed one left, and only that:
// RemoveWorkFileMade); at the last moment that work name must still name the very file written,
// with no other name, and the file then moves to its name without replacing anything. A file not
// named (failed, refused, or dropped) loses its bytes before it goes, so that no other name made
// to it keeps them.
class FileNamedWhenWhole {
 public:
  // Told the work name and the file made under it, before any byte is written; false stops.
  using WorkNameMade = std::function<bool(const QString& workName, const FileIdentity& file)>;

  explicit FileNamedWhenWhole(const QString& target, mode_t mode = 0600);
  ~FileNamedWhenWhole();
  FileNamedWhenWhole(const FileNamedWhenWhole&) = delete;
  FileNamedWhenWhole& operator=(const FileNamedWhenWhole&) = delete;

  bool open(const WorkNameMade& workNameMade = {});
  // Writes every byte (false, with the reason, when any did not go: a full disk, say).
  bool write(QByteArrayView bytes);
  // The bytes written so far, and the SHA-256 of the file's bytes, read back through the open file
  // (never a name) when asked (empty when they cannot be read).
  qint64 size() const { return size_; }
  QByteArray sha256() const;
  // Every byte on the disk (synced), the file not yet named.
  bool finish();
  // Finished if it is not yet, then given its name, never over anything there: with anything at
  // the name, false and `taken` set, and the file stays unnamed (the caller may look at what is
  // there, and try again once the name is free).
  bool name(bool* taken);
  // The file written, as it is now (after name(), the file at the target's name).
  FileIdentity identity() const;
  // The hidden work name it was made under; empty when it was made without a name.
  const QString& workName() const { return work_; }
  const QString& target() const { return target_; }
  QString error() const { return error_; }

 private:
  bool fail(const QString& why);
  bool nameWithoutWorkName(bool* taken);
  bool nameFromWorkName(bool* taken);
  QString target_;
  QString work_;
  mode_t mode_;
  int fd_ = -1;
  qint64 size_ = 0;
  bool finished_ = false;
  bool named_ = false;
  QString error_;
};

// Why the file open as `fd` is held by another process: it is locked (flock, or a POSIX or
// open-file lock on any of it), or another process has it open (a write lease cannot be had; where
// the file system gives no leases, only the locks tell). Empty when no other process holds it.
QString WhyHeldElsewhere(int fd);

// Removes what a process killed while it wrote a FileNamedWhenWhole left under its work name: only
// the very file made there (`made`: its inode at that name; the device is not compared, as it may
// change when the file system is mounted again), a regular file of this account that no other
// process holds (WhyHeldElsewhere: a live writer holds its work file locked), its bytes dropped
// first (a second name made to it keeps none of them) and then the work name unlinked while it
// still names it. Empty when it was removed (`removed` set) or is gone from the work name (another
// file there is not the one made); otherwise why it stays.
QString RemoveWorkFileMade(const QString& workName, const FileIdentity& made, bool* removed = nullptr);

// Test seam: with true, files are never made without a name (as on a file system without
// O_TMPFILE), and the work name is used.
void SetUnnamedFilesRefusedForTesting(bool refused);

}  // namespace vh::files
