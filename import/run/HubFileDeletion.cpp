// The deletion gate for hub files.
#include "import/run/HubFileDeletion.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "import/run/ImportedFiles.h"
#include "import/session/ImportState.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

namespace vh {

bool MayDeleteHubFile(ImportRunState& st, const QString& path, QString* reason, files::JudgedFile* judged) {
  return MayDeleteHubFile(st, st.Switches, path, reason, judged);
}

bool MayDeleteHubFile(ImportRunState& st, const ImportSwitches& sw, const QString& path, QString* reason, files::JudgedFile* judged) {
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

bool DeleteJudgedHubFile(ImportRunState& st, const QString& path, const files::JudgedFile& judged) {
  QString error, keptAs;
  // A test stops the run, or holds it, while the file is aside.
  const auto aside = [] {
    TestStopPoint("moved-aside");
    TestPausePoint("moved-aside");
  };
  if (files::RemoveJudgedFile(path, judged, &error, &keptAs, aside)) return true;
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

void AppendSystemLogLine(ImportRunState& st, const QString& line) {
  QFile& log = st.SystemLogFile;
  const bool wasOpen = log.isOpen();
  QString error;
  if (!wasOpen && (st.SystemLogName.isEmpty() || !files::OpenForAppend(log, st.SystemLogName, &error))) return;
  if (!files::WriteAll(log, (files::LogSafe(line) + QStringLiteral("\r\n")).toUtf8(), &error)) qWarning().noquote() << error;
  if (!wasOpen) log.close();
}

bool SameFileBytes(const QString& a, const QString& b, files::JudgedFile* judged) {
  const std::shared_ptr<files::OpenFile> fa = files::OpenFile::open(a, nullptr);
  QFile fb;
  if (!fa || !files::OpenRegularForReading(fb, b, nullptr)) return false;
  const std::unique_ptr<QIODevice> in = fa->reader();
  if (in->size() != fb.size()) return false;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A file that shrinks or fails under the comparison ends it unequal, never in a loop.
  for (;;) {
    const QByteArray x = in->read(1 << 16), y = fb.read(1 << 16);
    if (x != y) return false;
    if (x.isEmpty()) break;
    hash.addData(x);
  }
  if (!fb.atEnd()) return false;
  if (judged) *judged = {fa->identity(), hash.result()};
  return true;
}

}  // namespace vh
