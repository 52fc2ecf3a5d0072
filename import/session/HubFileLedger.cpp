// What became of each hub file in one unattended run.
#include "import/session/HubFileLedger.h"

#include <QDir>
#include <QFileInfo>

#include "import/session/FileList.h"

namespace vh {

namespace {

QString key(const QString& file) { return QDir::cleanPath(QFileInfo(LocalPath(QString(file).remove(u'"'))).absoluteFilePath()); }

int rank(const QString& outcome) { return outcome == kFileFailed ? 2 : outcome == kFileRead ? 1 : 0; }

}  // namespace

HubFileRecord& HubFileLedger::at(const QString& file) { return files_[key(file)]; }

const HubFileRecord* HubFileLedger::find(const QString& file) const {
  const auto it = files_.find(key(file));
  return it == files_.end() ? nullptr : &it->second;
}

void HubFileLedger::recordOutcome(const QString& file, const QString& outcome) {
  HubFileRecord& r = at(file);
  if (r.Outcome.isEmpty() || rank(outcome) > rank(r.Outcome)) r.Outcome = outcome;
}

void HubFileLedger::recordFailure(const QString& file, const QString& reason) {
  HubFileRecord& r = at(file);
  r.Outcome = kFileFailed;
  if (r.FailureReason.isEmpty()) r.FailureReason = reason;
}

void HubFileLedger::requireCopy(const QString& file) { at(file).CopyWanted = true; }

void HubFileLedger::recordCopy(const QString& file, bool verified) {
  HubFileRecord& r = at(file);
  r.CopyWanted = true;
  // A file of two databases' sets is copied twice: one failed copy keeps it.
  r.CopyVerified = verified && (r.CopyVerified || r.FailureReason.isEmpty());
  if (!verified) recordFailure(file, QStringLiteral("copy to the processed folder failed"));
}

void HubFileLedger::markBackedUp(const QString& file) { at(file).BackedUp = true; }

DeletionVerdict HubFileLedger::deletionVerdict(const QString& file, bool processedFolderSet, bool backupDirSet) const {
  const HubFileRecord* r = find(file);
  if (!r || r->Outcome.isEmpty()) return {false, QStringLiteral("not read by this run")};
  if (r->Outcome == kFileFailed)
    return {false, r->FailureReason.isEmpty() ? QStringLiteral("failed") : QStringLiteral("failed: ") + r->FailureReason};
  if (r->Outcome != kFileRead) return {false, QStringLiteral("no reader took it")};
  if ((processedFolderSet || r->CopyWanted) && !r->CopyVerified)
    return {false, QStringLiteral("no verified copy in the processed folder")};
  if (backupDirSet && !r->BackedUp) return {false, QStringLiteral("no verified zip backup")};
  return {true, QString()};
}

bool HubFileLedger::anyFileFailed() const {
  for (const auto& [file, r] : files_)
    if (r.Outcome == kFileFailed) return true;
  return false;
}

QStringList HubFileLedger::failedFiles() const {
  QStringList out;
  for (const auto& [file, r] : files_)
    if (r.Outcome == kFileFailed) out << file;
  return out;
}

}  // namespace vh
