// What became of each hub file in one unattended run (read, copied, backed up, failed), kept in
// one place so that the deletion after the last database removes only files that are safe.
#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace vh {

// What became of a file of a set, as the run log's "Uploaded" lines say it.
inline const QString kFileRead = QStringLiteral(" OK ");           // read without a reader failure
inline const QString kFileSkipped = QStringLiteral(" SKIPPED ");   // no reader took it
inline const QString kFileFailed = QStringLiteral(" FAILED ");     // missing, unreadable, or its reader failed


// One hub file of the run. Outcome is the worst the run reported for it (" FAILED " over " OK "
// over " SKIPPED "); empty when no file set named it.
struct HubFileRecord {
  QString Outcome;
  QString FailureReason;      // why it failed (decryption, read, copy), for the logs
  bool CopyWanted = false;    // PROCESSEDFOLDER was set when its file set was run
  bool CopyVerified = false;  // its copy there was written and read back equal
  bool BackedUp = false;      // the zip backup holds it, verified (marked by the backup step)
};

// Whether a file may be deleted, and when not, why it stays.
struct DeletionVerdict {
  bool Delete = false;
  QString Reason;
};

class HubFileLedger {
 public:
  void clear() { files_.clear(); }

  // The outcome of a file of a set; the worst one of the run stays.
  void recordOutcome(const QString& file, const QString& outcome);
  // A file that failed outside the readers (decryption, a copy) with its reason.
  void recordFailure(const QString& file, const QString& reason);
  void recordCopy(const QString& file, bool verified);
  void requireCopy(const QString& file);
  // The seam of the zip backup: it marks each file it has written into the archive and verified.
  void markBackedUp(const QString& file);

  // A file is deleted only when this run read it with the outcome " OK " and, where the run keeps
  // copies (PROCESSEDFOLDER) or backups (BACKUPDIR), its copy or backup was written and verified.
  DeletionVerdict deletionVerdict(const QString& file, bool processedFolderSet, bool backupDirSet) const;

  // Whether any file failed (decryption, read, copy): the run then ends with exit status 2.
  bool anyFileFailed() const;
  QStringList failedFiles() const;

  const HubFileRecord* find(const QString& file) const;

 private:
  std::map<QString, HubFileRecord> files_;  // by absolute, cleaned path
  HubFileRecord& at(const QString& file);
};

}  // namespace vh
