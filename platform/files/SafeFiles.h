// File services for a run that works in folders other programs write into: names as the file
// system holds them (any bytes), entries told apart without following links, files written and
// copied so that a link planted at a name never sends the bytes anywhere else.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>

#include "platform/files/OpenFile.h"

namespace vh::files {

// --- Names ---------------------------------------------------------------------------------
// A name decodes as UTF-8 when its bytes are valid UTF-8; otherwise each byte that is not part of
// a valid sequence becomes the lone surrogate U+DC00 + byte. No valid name holds such a character,
// so the decoded name is unique and EncodeName gives back its exact bytes.
QString DecodeName(const QByteArray& bytes);
QByteArray EncodeName(const QString& name);
// Whether the name's bytes are valid UTF-8, so that every other layer can open it by its text.
bool IsPlainName(const QString& name);
// One line of a log from text taken from outside: line breaks, tabs and other control characters,
// and the raw bytes of a name that is not UTF-8, become visible escapes (\r, \n, \t, \xNN).
QString LogSafe(const QString& text);

// --- Entries -------------------------------------------------------------------------------
enum class Kind { Missing, Regular, Directory, Link, Other };
// The entry itself, never what a link points at.
Kind KindOf(const QString& path);
// Why a hub file at `path` must not be read, copied or deleted; empty for a regular file whose
// name is valid UTF-8.
QString RefusalReason(const QString& path);

struct Entry {
  QString name;  // decoded as above
  Kind kind = Kind::Missing;
};
// Every entry of a folder but "." and "..", unsorted; empty when the folder cannot be read.
QList<Entry> ListFolder(const QString& folder);

// --- Reading -------------------------------------------------------------------------------
// Opens a regular file for reading without following a link at its name (a FIFO never blocks).
bool OpenRegularForReading(QFile& file, const QString& path, QString* error);
// The same for a file named by a setting, whose link (chosen by whoever keeps the settings) is
// followed; what it leads to must still be a regular file.
bool OpenSettingFileForReading(QFile& file, const QString& path, QString* error);

// --- Writing -------------------------------------------------------------------------------
// The mode a file made for the user gets as any program of his would make it: 0666 less his umask.
mode_t UserFileMode();

// A file written under a hidden temporary name beside its target (created new, mode `mode`) and
// put in place by commit(), which checks that every byte reached the disk and refuses a target
// that is a link or not a regular file. A file not committed is removed. Work that can still be
// cancelled at the last moment calls finish() first (every byte written out and on the disk),
// asks, and only then commits (the rename), so that a cancel given until then leaves the target.
class ReplacingFile {
 public:
  explicit ReplacingFile(const QString& target, mode_t mode = 0600);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool open();
  QFile* device() { return &file_; }
  QString tempPath() const { return tempPath_; }
  // Written out and synced, not yet in place. The sync takes as long as the disk does (seconds on
  // a slow or remote one): with `whileSyncing`, it runs on a thread of its own while this thread
  // calls whileSyncing about every 50 ms until it ends (a screen handles its events there).
  bool finish(const std::function<void()>& whileSyncing = {});
  bool commit();  // finished if it is not yet, then put in place
  QString error() const { return error_; }

 private:
  bool fail(const QString& why);
  void releaseLock();
  QString target_;
  QString tempPath_;
  mode_t mode_;
  QFile file_;
  int fd_ = -1;
  int lockFd_ = -1;  // holds the work file's lock until it is in place or gone
  bool finished_ = false;
  bool committed_ = false;
  QString error_;
};

// Whose work files a sweep may remove: any account's it can, or this account's own only.
enum class Owners { Any, ThisAccount };
// Removes the hidden work files (".<name>.XXXXXX.part", as ReplacingFile writes them) that a
// process killed while writing left in `folder`: regular files of that pattern only, never a link
// or what it points at, a file with a second name, or one that a live process still holds (locked
// in any way, or open: WhyHeldElsewhere); with
// `targets`, only work files of targets whose whole names match that regular expression (letter
// case counts: the writers' names are exact); with Owners::ThisAccount, only this account's. The
// paths removed.
QStringList RemoveLeftoverWorkFiles(const QString& folder, const QString& targets = QStringLiteral(".+"), Owners owners = Owners::Any);

// Opens the file at `path` with `flags` only when it is a regular file with no other name (never
// through a link, never a FIFO, never a second name of another file, such as the database's: a
// descriptor of it closed would drop the locks SQLite holds on it in this process). With
// `create`, a missing file is made new with `mode`. The descriptor, or -1 with `why` set and, when
// asked, `refused` telling a name refused for what it is (a link, not a regular file, other names)
// from one that could not be opened (missing, no permission).
int OpenSingleNamedFile(const QString& path, int flags, mode_t mode, bool create, QString* why, bool* refused = nullptr);

// Opens a log to add lines after what it holds (created 0600 when missing). A link, a name that
// is not a regular file, or a file with other names (hard links) is refused; a wider mode than
// 0600 is narrowed when the file is ours.
bool OpenForAppend(QFile& file, const QString& path, QString* error);
// Writes all of `bytes` and flushes them; false (with the reason) when any byte did not go.
bool WriteAll(QFile& file, const QByteArray& bytes, QString* error);

// Copies a regular file (never through a link at either name) to `target`, replacing it; the
// copy gets the source's permission bits without execute or special bits.
bool CopyRegularFile(const QString& source, const QString& target, QString* error);
// Copies the bytes of a file already open (read through it from its start, never by a name) to
// `target` in the same way, only when they hash to `sha256` (the bytes the run read); otherwise
// the target stays as it was, and `otherBytes` is set when it was for bytes that hash otherwise.
bool CopyOpenFile(const OpenFile& source, const QString& target, const QByteArray& sha256, QString* error,
                  bool* otherBytes = nullptr);
// Deletes a regular file; a link or anything else at the name stays.
bool RemoveRegularFile(const QString& path, QString* error);
// A file judged safe to delete: which file it was (its identity, the name looked at without
// following a link) and the SHA-256 of the bytes it was judged by.
struct JudgedFile {
  FileIdentity Identity;
  QByteArray Sha256;
  bool valid() const { return Identity.valid() && !Sha256.isEmpty(); }
};
// Why a deletion keeps a file: what is at the name is another file, the file is not as judged, or
// another process holds it.
inline const QString kPutAtItsName = QStringLiteral("another file was put at its name after it was checked for deletion");
inline const QString kChangedAfterCheck = QStringLiteral("it changed after it was checked for deletion");
inline const QString kHeldByAnotherProcess = QStringLiteral("another process holds it");

// Deletes the judged file at `path`, and only that file. No system call unlinks a name only while
// it names a given file, so the file is first opened at its name and locked (flock: a file another
// process holds that way stays where it is, and another run's look at the work name passes over it),
// then moved aside (renamed, never over anything, to a hidden work name of its own in the same
// folder, DeletionWorkName), looked at there (the very file opened, as it was judged: its names,
// size, modification time and bytes, and its times once more after its bytes were hashed:
// DeleteFileAside), and only then unlinked; the hub name itself is never unlinked, so whatever is put at `path` meanwhile
// is never touched. A file that is not the one judged goes back to its name (never over a file put
// there since) and stays, `error` saying why; when a file was put at its name meanwhile, it stays
// under the work name, which `keptAs` then gets.
// Where the file system refuses RENAME_NOREPLACE, the move aside is a plain rename to the random
// work name once it is seen free, and the way back a second name made where none is (link()) and
// the work name then removed.
// What no call can rule out stays: bytes written by any means in the instant between the last look
// at its times and the unlink go with the file, and so do bytes written through a shared mapping
// into what was hashed on a file system that moves no time for such a write (tmpfs); where
// RENAME_NOREPLACE is refused, a file put at the work name in the instant between its look and the
// rename (by someone who guessed the random name) is replaced.
// `movedAside`, when given, is called once the file is aside, and `hashedAside` once its bytes
// there are hashed (a test stops or holds the run there). A file that went back under its name has
// another change time (the renames set it): `putBack` then gets its identity there.
bool RemoveJudgedFile(const QString& path, const JudgedFile& judged, QString* error, QString* keptAs = nullptr,
                      const std::function<void()>& movedAside = {}, const std::function<void()>& hashedAside = {},
                      FileIdentity* putBack = nullptr);

// What a deletion holds a file aside to before it unlinks it (DeleteFileAside).
struct AsideCheck {
  // Why the file, as it is before its bytes are read, is not the file to delete; empty when it may be.
  std::function<QString(const FileIdentity& now)> Looked;
  // Why the file whose bytes hash to `sha256` is not the file to delete; empty when it is.
  std::function<QString(const QByteArray& sha256)> Bytes;
  // Called once its bytes are hashed and judged (a test holds the run there).
  std::function<void()> Hashed;
};
// The steps of every deletion of a file aside (the run's own, RemoveJudgedFile, and the finishing of
// one a stopped run left there), in this order: the file held open as `file` is locked (one another
// process holds stays, kHeldByAnotherProcess), must still be the file at the work name `aside`, is
// written out to disk and looked at (check.Looked), its bytes hashed and judged (check.Bytes), its
// times looked at once more after the hash (a write meanwhile, even into bytes already hashed and
// through a shared mapping, moves its change time: the file stays), and only then unlinked while
// the work name still names it. Empty when it was deleted, otherwise why it stays; `sha256` gets
// the hash of its bytes once taken.
QString DeleteFileAside(const QString& aside, const OpenFile& file, const AsideCheck& check, QByteArray* sha256 = nullptr);
// The hidden name a deletion moves a file to (".<name>.XXXXXX.deleting" beside it), and the name a
// work name of that form stands for (empty when it is not one).
QString DeletionWorkName(const QString& path);
QString NameOfDeletionWork(const QString& workName);
// Moves `from` (a work name of the run's own) to `to` in the same folder unless something is at
// `to` (never replaced: false, with `error` saying so).
bool MoveWithoutReplacing(const QString& from, const QString& to, QString* error);
// The identity of the file held open as `file`, as it is now, when `path` names it (a file moved
// back under its name: the renames moved its change time); not valid when the name names another
// file or nothing.
FileIdentity IdentityWhereNamed(const QString& path, const OpenFile& file);
// Unlinks the name `path` only while it still names `file` (a look as close before the unlink as
// one can come).
bool UnlinkIfStill(const QString& path, const OpenFile& file, QString* error);

// Test seam: every write to a path for which the hook answers true fails as a full disk does.
void SetWriteFailureForTesting(std::function<bool(const QString& path)> hook);
// Test seam: a hook runs once a replacing file's bytes are on the disk, before it is put in place
// (as long as a slow disk takes to sync them); an empty one ends that.
void SetFinishedFileHoldForTesting(std::function<void(const QString& target)> hook);
// Test seam: a hook runs where a replacing file's bytes are synced, on the thread that syncs them,
// before the sync itself (as long as a slow disk takes); an empty one ends that.
void SetSyncHoldForTesting(std::function<void(const QString& target)> hook);
// Test seam: with a hook, renameat2 with RENAME_NOREPLACE is refused (EINVAL) as on a file system
// without it, and the hook runs between the two calls that take its place; an empty one ends that.
void SetRenameNoReplaceRefusedForTesting(std::function<void()> betweenCalls);

}  // namespace vh::files
