// What became of each hub file in one unattended run (read, copied, backed up, failed), kept in
// one place so that the deletion after the last database removes only files that are safe.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>

#include "platform/files/OpenFile.h"

namespace vh {

// What became of a file of a set, as the run log's "Uploaded" lines say it.
inline const QString kFileRead = QStringLiteral(" OK ");           // read without a reader failure
inline const QString kFileSkipped = QStringLiteral(" SKIPPED ");   // no reader took it
inline const QString kFileFailed = QStringLiteral(" FAILED ");     // missing, unreadable, or its reader failed


// What a hub file held when the run read it: its size, modification time and SHA-256. A file
// whose fingerprint differs later was changed after (or while) the run read it.
struct HubFileFingerprint {
  qint64 Size = -1;          // -1: the file could not be read
  qint64 ModifiedMs = 0;     // milliseconds since the epoch
  QByteArray Sha256;
  // Which file was read, as the kernel told it just before its bytes were hashed; not part of what
  // a fingerprint is compared by (a chmod moves it, not the bytes).
  files::FileIdentity Identity;
  bool valid() const { return Size >= 0; }
  bool operator==(const HubFileFingerprint& o) const { return Size == o.Size && ModifiedMs == o.ModifiedMs && Sha256 == o.Sha256; }
};

// The file's fingerprint as it is now; not valid when it cannot be read.
HubFileFingerprint FingerprintOf(const QString& file);
// The fingerprint of a file already open: its bytes as they are now, its size and time as it was
// opened; with `pieces`, the digest of each piece of those bytes too, and `see` shown those bytes,
// from the same read. Not valid when its bytes cannot be read, with `error` saying why.
HubFileFingerprint FingerprintOf(const files::OpenFile& file, QString* error = nullptr, files::PieceDigests* pieces = nullptr,
                                 const std::function<void(QByteArrayView)>& see = {});
// The SHA-256 of bytes, to hold a copy or an archive entry against what was read.
QByteArray Sha256Of(const QByteArray& bytes);

// Why a file is kept after the run read it (the ledger's texts, as the "kept:" lines say them).
inline const QString kChangedWhileRead = QStringLiteral("changed while this run was reading it");
inline const QString kChangedSinceRead = QStringLiteral("changed since this run read it");

// One hub file of the run. Outcome is the worst the run reported for it (" FAILED " over " OK "
// over " SKIPPED "); empty when no file set named it.
struct HubFileRecord {
  QString Outcome;
  QString FailureReason;      // why it failed (decryption, read, copy), for the logs
  QString SkipReason;         // why no reader took it, when the run knows more than that
  bool CopyWanted = false;    // PROCESSEDFOLDER was set when its file set was run
  bool CopyVerified = false;  // its copy there was written and read back equal
  // The backup folders (FolderKey) whose zip backup of this run holds it, verified (marked by the
  // backup step).
  std::set<QString> BackedUpIn;
  HubFileFingerprint Read;    // what it held when a reader of this run first read it
  QString HeldBack;           // why the run keeps it although it was read (its set's employee file failed)
  // The databases of the run (connect paths) that read it " OK ", and those whose masks list it:
  // a file of a folder that databases share goes only when every one that lists it read it.
  std::set<QString> ReadFor;
  std::set<QString> ListedFor;
};

// Whether a file may be deleted, and when not, why it stays.
struct DeletionVerdict {
  bool Delete = false;
  QString Reason;
};

class HubFileLedger {
 public:
  void clear() { files_.clear(); }

  // The outcome of a file of a set; the worst one of the run stays. The reason says why a file
  // failed or why no reader took it (the first reason given stays).
  void recordOutcome(const QString& file, const QString& outcome, const QString& reason = QString());
  // A file that failed outside the readers (decryption, a copy) with its reason.
  void recordFailure(const QString& file, const QString& reason);
  // A reader read the file and it held `fp`: the first read of the run is recorded; a later one
  // (another set's, of another database) that differs fails the file (changed while the run was
  // reading it). False when it differs.
  bool recordRead(const QString& file, const HubFileFingerprint& fp);
  // Whether the file at the name of a file read by this run is still the file read, with what it
  // held; a file that is not fails (changed since this run read it). A file the run did not read
  // counts as unchanged. With `judged`, the identity of the file found unchanged (not valid when
  // none was looked at). The bytes of a file whose identity is the one they were hashed at are not
  // read again: the deletion, the one step that asks, holds them to the bytes read as it takes the
  // file (files::RemoveJudgedFile).
  bool checkUnchanged(const QString& file, files::FileIdentity* judged = nullptr);
  // Whether `sha256` is the hash of the bytes read from the file (true for a file not read).
  bool holdsReadBytes(const QString& file, const QByteArray& sha256) const;
  // The run keeps a file it read, for the next run, with the reason.
  void holdBack(const QString& file, const QString& reason);
  void recordCopy(const QString& file, bool verified);
  // The database read the file " OK " (or found its rows already stored); its masks list the file.
  void recordReadFor(const QString& file, const QString& database);
  void recordListedFor(const QString& file, const QString& database);
  void requireCopy(const QString& file);
  // The seam of the zip backup: it marks each file it has written into the archive it made in the
  // backup folder `folder` (FolderKey) and verified.
  void markBackedUp(const QString& file, const QString& folder);
  bool backedUpIn(const QString& file, const QString& folder) const;
  // Whether the database read any file " OK " in this run.
  bool anyReadFor(const QString& database) const;

  // A file is deleted only when this run read it with the outcome " OK ", every database of the
  // run whose masks list it read it so, and, where the run keeps copies (PROCESSEDFOLDER), its copy
  // was written and verified. The zip backups it needs are the deletion gate's to check.
  DeletionVerdict deletionVerdict(const QString& file, bool processedFolderSet) const;

  // Whether any file failed (decryption, read, copy): the run then ends with exit status 2.
  bool anyFileFailed() const;
  QStringList failedFiles() const;

  const HubFileRecord* find(const QString& file) const;

 private:
  std::map<QString, HubFileRecord> files_;  // by absolute, cleaned path
  HubFileRecord& at(const QString& file);
};

}  // namespace vh
