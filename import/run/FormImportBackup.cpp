// The zip backups of the import folders that the drivers make after the last database: the hub
// files go into BACKUPDIR/BACKUP_<time>.ZIP, and each counts as backed up in that folder only once
// the finished archive was read back with its bytes.
#include "import/session/ImportSession.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "import/run/HubFileDeletion.h"
#include "import/run/RunLogs.h"

namespace vh {

// The hub files of the folder the file list points at (the import folder of the last database
// whose run reached its file list), in the BACKUPDIR of the database connected last.
void ImportSession::BackupImportFiles(const QString& password) {
  BackupImportFolders(password, ReadSwitch(QStringLiteral("BACKUPDIR")), {ImportFolder()});
}

void ImportSession::BackupImportFolders(const QString& password, const QString& backupDir, const QStringList& importFolders) {
  if (backupDir.isEmpty()) return;
  const QString key = FolderKey(backupDir);
  State.Backups.erase(key);

  const QString folder = LocalPath(backupDir);
  const QString archive =
      folder + QStringLiteral("/BACKUP_") + RunClock().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".ZIP");
  auto failure = [&](const QString& why) {
    return RunFailure(QStringLiteral("OnError event:  ZipFile \r\rZip Filename: ") + archive + QStringLiteral("\rPath: ") +
                      backupDir + QStringLiteral("\rECode Str: ") + why);
  };
  // The drivers pass no password; an encrypted backup is not offered, so none is made unasked.
  if (!password.isEmpty()) throw failure(QStringLiteral("encrypted backups are not supported"));

  QStringList paths;
  for (const QString& importFolder : importFolders) {
    FileListBox files;
    files.setDirectory(importFolder);
    files.setMask(QStringLiteral("*.TXT *.CSV *.XLS *.XLSX"));
    for (int i = 0; i < files.Count(); ++i) paths << files.FullName(i);
  }

  // A file this run read counts as backed up only when the archive holds the bytes imported: its
  // entry is read back and held to them.
  std::map<QString, QByteArray> read;
  for (const QString& path : paths)
    if (const HubFileRecord* r = State.HubFiles.find(path); r && r->Read.valid()) read[path] = r->Read.Sha256;
  zip::ArchiveResult result = zip::WriteVerifiedArchive(archive, paths, read);
  // An archive that does not read back as it was written is a backup that failed, whatever the
  // rest of it holds: the storage it lies on cannot be trusted with any file, so none goes, and
  // the archive was removed (its failure says so). The files are not at fault: each whose entry
  // failed is named with the archive and the entry.
  bool notAsWritten = false;
  for (const zip::EntryResult& e : result.entries) {
    if (!e.readsBackWrong) continue;
    NoteKeptFile(State, e.source,
                 QStringLiteral("the zip backup ") + archive + QStringLiteral(" does not read back as written (entry ") + e.entryName +
                     QStringLiteral(": ") + e.problem + u')');
    notAsWritten = true;
  }
  if (!result.ok) throw failure(notAsWritten ? result.error + QStringLiteral("; no file was deleted") : result.error);
  for (const zip::EntryResult& e : result.entries) {
    if (e.otherBytes) {
      // The entry reads back as it was written, from bytes other than the run read: the file changed.
      State.HubFiles.recordFailure(e.source, kChangedSinceRead);
      continue;
    }
    if (!e.verified) {
      qWarning().noquote() << QStringLiteral("Backup of ") + e.source + QStringLiteral(" not verified: ") + e.problem;
      continue;
    }
    State.HubFiles.markBackedUp(e.source, key);
  }
  State.Backups[key] = std::move(result);
}

}  // namespace vh
