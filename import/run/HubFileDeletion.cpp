// The deletion gate for hub files.
#include "import/run/HubFileDeletion.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "import/session/ImportState.h"
#include "platform/files/SafeFiles.h"

namespace vh {

bool MayDeleteHubFile(ImportRunState& st, const QString& path, QString* reason) {
  st.HubFiles.checkUnchanged(path);
  const ImportSwitches& sw = st.Switches;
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

bool SameFileBytes(const QString& a, const QString& b) {
  QFile fa, fb;
  if (!files::OpenRegularForReading(fa, a, nullptr) || !files::OpenRegularForReading(fb, b, nullptr)) return false;
  if (fa.size() != fb.size()) return false;
  while (!fa.atEnd()) {
    const QByteArray x = fa.read(1 << 16);
    if (x != fb.read(x.size())) return false;
  }
  return true;
}

}  // namespace vh
