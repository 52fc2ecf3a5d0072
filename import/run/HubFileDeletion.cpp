// The deletion gate for hub files.
#include "import/run/HubFileDeletion.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "import/session/ImportState.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

namespace vh {

bool MayDeleteHubFile(ImportRunState& st, const QString& path, QString* reason, files::FileIdentity* judged) {
  return MayDeleteHubFile(st, st.Switches, path, reason, judged);
}

bool MayDeleteHubFile(ImportRunState& st, const ImportSwitches& sw, const QString& path, QString* reason, files::FileIdentity* judged) {
  files::FileIdentity hashed;
  st.HubFiles.checkUnchanged(path, &hashed);
  const bool backupDirSet = !sw.value(QStringLiteral("BACKUPDIR")).isEmpty();
  // The run's own record: read with " OK ", its processed copy (and backup) verified.
  const DeletionVerdict verdict = st.HubFiles.deletionVerdict(path, !sw.value(QStringLiteral("PROCESSEDFOLDER")).isEmpty(), backupDirSet);
  if (!verdict.Delete) {
    if (reason) *reason = verdict.Reason;
    return false;
  }
  if (backupDirSet) {
    if (!st.BackupMade) {
      if (reason) *reason = QStringLiteral("no backup made yet");
      return false;
    }
    if (!st.Backup.verified(path)) {
      if (reason) *reason = QStringLiteral("not in a verified backup");
      return false;
    }
  }
  // A file the run holds no fingerprint of is held to what was at its name when it was judged.
  if (judged) *judged = hashed.valid() ? hashed : files::IdentityAtName(path);
  return true;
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

void AppendSystemLogLine(ImportRunState& st, const QString& line) {
  QFile& log = st.SystemLogFile;
  const bool wasOpen = log.isOpen();
  QString error;
  if (!wasOpen && (st.SystemLogName.isEmpty() || !files::OpenForAppend(log, st.SystemLogName, &error))) return;
  if (!files::WriteAll(log, (files::LogSafe(line) + QStringLiteral("\r\n")).toUtf8(), &error)) qWarning().noquote() << error;
  if (!wasOpen) log.close();
}

bool SameFileBytes(const QString& a, const QString& b, files::FileIdentity* judged) {
  const std::shared_ptr<files::OpenFile> fa = files::OpenFile::open(a, nullptr);
  QFile fb;
  if (!fa || !files::OpenRegularForReading(fb, b, nullptr)) return false;
  const std::unique_ptr<QIODevice> in = fa->reader();
  if (in->size() != fb.size()) return false;
  // A file that shrinks or fails under the comparison ends it unequal, never in a loop.
  for (;;) {
    const QByteArray x = in->read(1 << 16), y = fb.read(1 << 16);
    if (x != y) return false;
    if (x.isEmpty()) break;
  }
  if (!fb.atEnd()) return false;
  if (judged) *judged = fa->identity();
  return true;
}

}  // namespace vh
