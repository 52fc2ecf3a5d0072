// The deletion gate for hub files.
#include "import/run/HubFileDeletion.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "import/run/ImportedFiles.h"
#include "import/session/FileList.h"
#include "import/session/ImportState.h"
#include "platform/files/Digest.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

namespace vh {

bool MayDeleteHubFile(ImportRunState& st, const QString& path, QString* reason, files::JudgedFile* judged) {
  return MayDeleteHubFile(st, st.Switches, path, reason, judged);
}

bool MayDeleteHubFile(ImportRunState& st, const ImportSwitches& sw, const QString& path, QString* reason, files::JudgedFile* judged) {
  files::FileIdentity hashed;
  st.HubFiles.checkUnchanged(path, &hashed);
  // The run's own record: read with " OK ", its processed copy verified.
  const DeletionVerdict verdict = st.HubFiles.deletionVerdict(path, !sw.value(QStringLiteral("PROCESSEDFOLDER")).isEmpty());
  if (!verdict.Delete) {
    if (reason) *reason = verdict.Reason;
    return false;
  }
  // Each backup it needs holds it; a folder other than the deleting database's own is named.
  const QString own = sw.value(QStringLiteral("BACKUPDIR"));
  for (const QString& folder : BackupFoldersNeeded(st, sw, path)) {
    const QString key = FolderKey(folder);
    const QString where = !own.isEmpty() && FolderKey(own) == key ? QString() : QStringLiteral(" in ") + folder;
    const auto backup = st.Backups.find(key);
    QString why;
    if (!st.HubFiles.backedUpIn(path, key))
      why = QStringLiteral("no verified zip backup");
    else if (backup == st.Backups.end())
      why = QStringLiteral("no backup made yet");
    else if (!backup->second.verified(path))
      why = QStringLiteral("not in a verified backup");
    if (!why.isEmpty()) {
      if (reason) *reason = why + where;
      return false;
    }
  }
  if (!judged) return true;
  if (const HubFileRecord* r = st.HubFiles.find(path); hashed.valid() && r && r->Read.valid()) {
    *judged = {hashed, r->Read.Sha256};
  } else if (const std::shared_ptr<files::OpenFile> file = files::OpenFile::open(path, nullptr)) {
    // A file the run holds no fingerprint of is held to what was at its name when it was judged.
    *judged = {file->identity(), file->sha256()};
  } else {
    *judged = {};
  }
  return true;
}

QStringList BackupFoldersNeeded(const ImportRunState& st, const ImportSwitches& sw, const QString& path) {
  QStringList folders, keys;
  const auto add = [&](const QString& folder) {
    if (folder.isEmpty() || keys.contains(FolderKey(folder))) return;
    keys << FolderKey(folder);
    folders << folder;
  };
  add(sw.value(QStringLiteral("BACKUPDIR")));
  if (const HubFileRecord* r = st.HubFiles.find(path))
    for (const QString& database : r->ReadFor)
      if (const auto it = st.BackupDirOfDatabase.find(database); it != st.BackupDirOfDatabase.end()) add(it->second);
  const QFileInfo file(LocalPath(path));
  if (!st.TidiedFolders.empty() && QDir::match(TidiedHubFileMasks(), file.fileName()))
    for (const ImportRunState::TidiedFolder& t : st.TidiedFolders)
      if (FolderKey(t.Folder) == FolderKey(file.absolutePath())) add(t.Switches.value(QStringLiteral("BACKUPDIR")));
  return folders;
}

QString FolderKey(const QString& folder) {
  const QFileInfo info(LocalPath(folder));
  const QString canonical = info.canonicalFilePath();  // empty when the folder does not exist
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

const QStringList& TidiedHubFileMasks() {
  static const QStringList masks = {QStringLiteral("*.CSV"), QStringLiteral("*.XLS"), QStringLiteral("*.XLSX")};
  return masks;
}

bool DeleteJudgedHubFile(ImportRunState& st, const QString& path, const files::JudgedFile& judged, files::FileIdentity* putBack) {
  QString error, keptAs;
  // A test stops the run, or holds it, while the file is aside.
  const auto aside = [] {
    TestStopPoint("moved-aside");
    TestPausePoint("moved-aside");
  };
  const bool deleted =
      files::RemoveJudgedFile(path, judged, &error, &keptAs, aside, [] { TestPausePoint("hashed-aside"); }, putBack);
  // Whatever is at its name once the file imported is gone from there, or stays aside, came while
  // the file was being deleted: the deletion never touches it, and it is named.
  if ((deleted || !keptAs.isEmpty()) && files::KindOf(path) != files::Kind::Missing) {
    const QString refused = files::RefusalReason(path);
    NoteKeptFile(st, path, QStringLiteral("a delivery came to its name while the file imported was being deleted; ") +
                               (refused.isEmpty() ? QStringLiteral("a later run reads it") : QStringLiteral("refused: ") + refused));
  }
  if (deleted) return true;
  const QString kept = keptAs.isEmpty() ? path : keptAs;
  if (files::KindOf(kept) != files::Kind::Missing) NoteKeptFile(st, kept, QStringLiteral("cannot be deleted: ") + error);
  return false;
}

void NoteKeptFile(ImportRunState& st, const QString& path, const QString& reason) { st.KeptFiles[path] = reason; }

void WriteKeptFileNotes(ImportRunState& st) {
  for (const auto& [path, reason] : st.KeptFiles) {
    if (files::KindOf(path) == files::Kind::Missing) continue;  // a link is kept too, its target aside
    const QString line = files::LogSafe(QStringLiteral("kept: ") + path + QStringLiteral(" (") + reason + u')');
    qInfo().noquote() << line;
    AppendSystemLogLine(st, line);
  }
  st.KeptFiles.clear();
}

bool AppendSystemLogLine(ImportRunState& st, const QString& line) {
  QFile& log = st.SystemLogFile;
  const bool wasOpen = log.isOpen();
  QString error;
  if (!wasOpen && (st.SystemLogName.isEmpty() || !files::OpenForAppend(log, st.SystemLogName, &error))) return false;
  const bool written = files::WriteAll(log, (files::LogSafe(line) + QStringLiteral("\r\n")).toUtf8(), &error);
  if (!written) qWarning().noquote() << error;
  if (!wasOpen) log.close();
  return written;
}

bool SameFileBytes(const QString& a, const QString& b, files::JudgedFile* judged) {
  const std::shared_ptr<files::OpenFile> fa = files::OpenFile::open(a, nullptr);
  QFile fb;
  if (!fa || !files::OpenRegularForReading(fb, b, nullptr)) return false;
  const std::unique_ptr<QIODevice> in = fa->reader();
  if (in->size() != fb.size()) return false;
  files::Sha256 hash;
  // A file that shrinks or fails under the comparison ends it unequal, never in a loop.
  for (;;) {
    const QByteArray x = in->read(1 << 16), y = fb.read(1 << 16);
    if (x != y) return false;
    if (x.isEmpty()) break;
    hash.add(x);
  }
  if (!fb.atEnd()) return false;
  if (judged) *judged = {fa->identity(), hash.result()};
  return true;
}

}  // namespace vh
