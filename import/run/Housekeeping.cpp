// Tidying the import folder after a database run: the decrypted files go, and the encrypted
// files of PGPFILES move to the processed folder (copied, the copy checked, then deleted).
#include "import/session/ImportSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/StringRoutines.h"
#include "import/run/FileSetDispatcher.h"
#include "import/run/HubFileDeletion.h"
#include "import/run/RunLogs.h"
#include "platform/files/SafeFiles.h"

namespace vh {

void ImportSession::TidyImportFolder() {
  QString target = ReadSwitch(QStringLiteral("PROCESSEDFOLDER"));
  if (target.isEmpty()) target = ReadSwitch(QStringLiteral("BACKUPFOLDER"));
  const QString pattern = ReadSwitch(QStringLiteral("PGPFILES"));
  const QString importDir = ReadSwitch(QStringLiteral("IMPORTDIR"));
  if (pattern.isEmpty() || target.isEmpty() || importDir.isEmpty()) return;

  auto hubGate = [this](const QString& file, QString* reason) { return MayDeleteHubFile(State, file, reason); };
  for (const char* mask : {"*.CSV", "*.XLS", "*.XLSX"}) DeleteFilesOfMask(importDir, QString::fromLatin1(mask), hubGate);

  // The file part of the pattern selects the encrypted files of the import folder.
  const QString filePattern = QFileInfo(LocalPath(pattern)).fileName();
  CopyFilesOfMask(importDir, filePattern, target);
  // An encrypted file goes only when its copy holds the same bytes: a failed copy keeps it, and
  // so does a failed decryption, so that the next run tries the file again.
  const QString targetDir = LocalPath(target);
  DeleteFilesOfMask(importDir, filePattern, [&](const QString& file, QString* reason) {
    if (const HubFileRecord* r = State.HubFiles.find(file); r && r->Outcome == kFileFailed) {
      *reason = QStringLiteral("failed: ") + r->FailureReason;
      return false;
    }
    if (SameFileBytes(file, QDir(targetDir).filePath(QFileInfo(file).fileName()))) return true;
    *reason = QStringLiteral("no verified copy in ") + target;
    return false;
  });
}

// A run killed while it wrote a listing, a copy or the backup left the file's hidden work copy
// beside it (".<name>.XXXXXX.part"); the next run of the database removes those of the folders it
// writes into, and only the work files of the names its writers give: the run's listings in the
// log folder and in the import folder (the hub's files there stay, whatever their names), the zip
// backups in the backup folder, and the copies (of any hub file's name) in the folders of copies.
void ImportSession::RemoveLeftoverWorkFiles() {
  const ImportSwitches& sw = State.Switches;
  QList<std::pair<QString, QString>> folders;  // folder, names of the targets written there
  const auto add = [&](const char* key, const QString& targets) {
    if (const QString folder = sw.value(QString::fromLatin1(key)); !folder.isEmpty()) folders.append({folder, targets});
  };
  add("LOGDIR", QStringLiteral("ERRORLOG_[0-9]{8} [0-9]{6}\\.PDF"));
  add("BACKUPDIR", QStringLiteral("BACKUP_[0-9]{14}\\.ZIP"));
  add("PROCESSEDFOLDER", QStringLiteral(".+"));
  add("BACKUPFOLDER", QStringLiteral(".+"));
  add("IMPORTDIR", QStringLiteral("ERRORLOG_[0-9]{14}\\.PDF"));
  QStringList seen;
  for (const auto& [folder, targets] : folders) {
    const QString local = LocalPath(folder);
    if (seen.contains(local + u'\n' + targets)) continue;
    seen << local + u'\n' + targets;
    for (const QString& removed : files::RemoveLeftoverWorkFiles(local, targets))
      AppendLogLine(State.SystemLogFile, QStringLiteral("Leftover work file of an earlier run removed : ") + files::LogSafe(removed));
  }
}

void ImportSession::DeleteFilesOfMask(const QString& Folder, const QString& Mask, const DeletionGate& MayDelete) {
  FileListBox1.setDirectory(Folder);
  FileListBox1.setMask(Mask);
  for (int i = 0; i < FileListBox1.Count(); ++i) {
    const QString file = FileListBox1.FullName(i);
    QString reason;
    if (MayDelete && !MayDelete(file, &reason)) {
      NoteKeptFile(State, file, reason);
      continue;
    }
    // A file that cannot be deleted is passed over; a link or anything but a file stays.
    QString error;
    if (!files::RemoveRegularFile(file, &error) && files::KindOf(file) != files::Kind::Missing) NoteKeptFile(State, file, error);
  }
}

void ImportSession::CopyFilesOfMask(const QString& Folder, const QString& Mask, const QString& Target) {
  FileListBox1.setDirectory(Folder);
  FileListBox1.setMask(Mask);
  // A failed copy is passed over (its file is then kept: its copy does not match); a link is
  // never copied, nor a copy written through a link.
  for (int i = 0; i < FileListBox1.Count(); ++i) {
    QString error;
    if (!files::CopyRegularFile(FileListBox1.FullName(i), LocalPath(Target) + u'/' + FileListBox1.Items().at(i), &error))
      NoteKeptFile(State, FileListBox1.FullName(i), QStringLiteral("not copied: ") + error);
  }
}

}  // namespace vh
