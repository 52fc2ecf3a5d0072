// The zip backup of the import folder that the drivers make after the last database: the hub
// files go into BACKUPDIR/BACKUP_<time>.ZIP, and each counts as backed up only once the finished
// archive was read back with its bytes.
#include "import/session/ImportSession.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "import/run/RunLogs.h"

namespace vh {

void ImportSession::BackupImportFiles(const QString& password) {
  State.BackupMade = false;
  State.Backup = {};
  const QString backupDir = ReadSwitch(QStringLiteral("BACKUPDIR"));
  if (backupDir.isEmpty()) return;

  const QString folder = LocalPath(backupDir);
  const QString archive =
      folder + QStringLiteral("/BACKUP_") + RunClock().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".ZIP");
  auto failure = [&](const QString& why) {
    return RunFailure(QStringLiteral("OnError event:  ZipFile \r\rZip Filename: ") + archive + QStringLiteral("\rPath: ") +
                      backupDir + QStringLiteral("\rECode Str: ") + why);
  };
  // The drivers pass no password; an encrypted backup is not offered, so none is made unasked.
  if (!password.isEmpty()) throw failure(QStringLiteral("encrypted backups are not supported"));

  // The hub files of the folder the file list points at (the import folder of the last database
  // whose run reached its file list).
  FileListBox files;
  files.setDirectory(ImportFolder());
  files.setMask(QStringLiteral("*.TXT *.CSV *.XLS *.XLSX"));
  QStringList paths;
  for (int i = 0; i < files.Count(); ++i) paths << files.FullName(i);

  zip::ArchiveResult result = zip::WriteVerifiedArchive(archive, paths);
  if (!result.ok) throw failure(result.error);
  for (const zip::EntryResult& e : result.entries) {
    if (!e.verified) {
      qWarning().noquote() << QStringLiteral("Backup of ") + e.source + QStringLiteral(" not verified: ") + e.problem;
      continue;
    }
    // A file this run read counts as backed up only when the archive holds the bytes imported.
    const HubFileRecord* read = State.HubFiles.find(e.source);
    if (read && read->Read.valid()) {
      QByteArray bytes;
      if (!zip::ReadEntry(archive, e.entryName, &bytes) || !State.HubFiles.holdsReadBytes(e.source, Sha256Of(bytes))) {
        State.HubFiles.recordFailure(e.source, kChangedSinceRead);
        continue;
      }
    }
    State.HubFiles.markBackedUp(e.source);
  }
  State.Backup = std::move(result);
  State.BackupMade = true;
}

}  // namespace vh
