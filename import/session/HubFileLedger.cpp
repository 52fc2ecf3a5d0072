// What became of each hub file in one unattended run.
#include "import/session/HubFileLedger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "import/session/FileList.h"
#include "platform/files/Digest.h"
#include "platform/files/OpenFile.h"

namespace vh {

namespace {

// Quotes are stripped, backslashes become slashes, and the path is made absolute and cleaned, so
// different spellings of one file share one record.
QString key(const QString& file) { return QDir::cleanPath(QFileInfo(LocalPath(QString(file).remove(u'"'))).absoluteFilePath()); }

// The worst outcome ranks highest: failed 2, read 1, any other text 0.
int rank(const QString& outcome) { return outcome == kFileFailed ? 2 : outcome == kFileRead ? 1 : 0; }

}  // namespace

HubFileFingerprint FingerprintOf(const QString& file) {
  // Never through a link, and never a second name of another file (the database's above all).
  const std::shared_ptr<files::OpenFile> open = files::OpenFile::open(file, nullptr);
  // A file that cannot be opened yields a default fingerprint with Size -1, which is not valid.
  return open ? FingerprintOf(*open) : HubFileFingerprint{};
}

HubFileFingerprint FingerprintOf(const files::OpenFile& file, QString* error, files::PieceDigests* pieces,
                                 const std::function<void(QByteArrayView)>& see) {
  HubFileFingerprint fp;
  const QByteArray sha256 = file.sha256(error, pieces, see);
  // An empty hash means the bytes could not be read; fp still has Size -1, so callers see it as
  // not valid.
  if (sha256.isEmpty()) return fp;
  const files::FileIdentity& id = file.identity();
  fp.Size = id.Size;
  // Seconds and nanoseconds become whole milliseconds: 12 s and 3,456,789 ns give 12003.
  fp.ModifiedMs = id.ModifiedSec * 1000 + id.ModifiedNsec / 1000000;
  fp.Sha256 = sha256;
  fp.Identity = id;
  return fp;
}

QByteArray Sha256Of(const QByteArray& bytes) { return files::Sha256::of(bytes); }

// operator[] creates an empty record for a file not yet seen, so each recording method adds the
// file to the ledger.
HubFileRecord& HubFileLedger::at(const QString& file) { return files_[key(file)]; }

const HubFileRecord* HubFileLedger::find(const QString& file) const {
  const auto it = files_.find(key(file));
  return it == files_.end() ? nullptr : &it->second;
}

void HubFileLedger::recordOutcome(const QString& file, const QString& outcome, const QString& reason) {
  HubFileRecord& r = at(file);
  // The first outcome is always taken; a later one replaces it only when it ranks worse: " OK "
  // then " SKIPPED " stays " OK ", while " OK " then " FAILED " becomes " FAILED ".
  if (r.Outcome.isEmpty() || rank(outcome) > rank(r.Outcome)) r.Outcome = outcome;
  if (reason.isEmpty()) return;
  // A reason is stored under its outcome's kind even when that outcome did not replace the
  // recorded one.
  if (outcome == kFileFailed && r.FailureReason.isEmpty()) r.FailureReason = reason;
  if (outcome == kFileSkipped && r.SkipReason.isEmpty()) r.SkipReason = reason;
}

void HubFileLedger::recordFailure(const QString& file, const QString& reason) {
  HubFileRecord& r = at(file);
  // Failed ranks highest, so setting it directly gives what recordOutcome would keep.
  r.Outcome = kFileFailed;
  if (r.FailureReason.isEmpty()) r.FailureReason = reason;
}

bool HubFileLedger::recordRead(const QString& file, const HubFileFingerprint& fp) {
  if (!fp.valid()) return true;  // a file gone or unreadable fails as such
  HubFileRecord& r = at(file);
  if (!r.Read.valid()) {
    r.Read = fp;
    return true;
  }
  // The comparison leaves Identity out, so the same size, time and hash count as the same read.
  if (r.Read == fp) {
    r.Read.Identity = fp.Identity;  // the same bytes, hashed again as the file is now
    return true;
  }
  recordFailure(file, kChangedWhileRead);
  return false;
}

bool HubFileLedger::checkUnchanged(const QString& file, files::FileIdentity* judged) {
  const auto it = files_.find(key(file));
  // A file with no record, or no valid read, counts as unchanged.
  if (it == files_.end() || !it->second.Read.valid()) return true;
  const HubFileFingerprint& read = it->second.Read;
  // Never through a link, and never a second name of another file (the database's above all).
  const std::shared_ptr<files::OpenFile> open = files::OpenFile::open(file, nullptr);
  // When the held identity equals the open file's, the bytes are not hashed again; otherwise the
  // file is fingerprinted afresh and compared by size, time and hash.
  if (open && ((read.Identity.valid() && open->identity() == read.Identity) || FingerprintOf(*open) == read)) {
    // judged is written only on success, so a caller's prior value stays when the file has
    // changed.
    if (judged) *judged = open->identity();
    return true;
  }
  recordFailure(file, kChangedSinceRead);
  return false;
}

bool HubFileLedger::holdsReadBytes(const QString& file, const QByteArray& sha256) const {
  const HubFileRecord* r = find(file);
  // With no record or no valid read, any hash is accepted.
  return !r || !r->Read.valid() || r->Read.Sha256 == sha256;
}

void HubFileLedger::holdBack(const QString& file, const QString& reason) {
  HubFileRecord& r = at(file);
  // The first reason given stays.
  if (r.HeldBack.isEmpty()) r.HeldBack = reason;
}

void HubFileLedger::requireCopy(const QString& file) { at(file).CopyWanted = true; }

void HubFileLedger::recordCopy(const QString& file, bool verified) {
  HubFileRecord& r = at(file);
  r.CopyWanted = true;
  // A file of two databases' sets is copied twice: one failed copy keeps it.
  r.CopyVerified = verified && (r.CopyVerified || r.FailureReason.isEmpty());
  if (!verified) recordFailure(file, QStringLiteral("copy to the processed folder failed"));
}

void HubFileLedger::recordReadFor(const QString& file, const QString& database) { at(file).ReadFor.insert(database); }

void HubFileLedger::recordListedFor(const QString& file, const QString& database) { at(file).ListedFor.insert(database); }

void HubFileLedger::markBackedUp(const QString& file, const QString& folder) { at(file).BackedUpIn.insert(folder); }

bool HubFileLedger::backedUpIn(const QString& file, const QString& folder) const {
  const HubFileRecord* r = find(file);
  // No record means not backed up there.
  return r && r->BackedUpIn.count(folder);
}

bool HubFileLedger::anyReadFor(const QString& database) const {
  for (const auto& [file, r] : files_)
    if (r.ReadFor.count(database)) return true;
  return false;
}

DeletionVerdict HubFileLedger::deletionVerdict(const QString& file, bool processedFolderSet) const {
  const HubFileRecord* r = find(file);
  // The checks run in order and the first refusal gives the reason, so a failed file reports its
  // failure before any hold-back or copy reason.
  if (!r || r->Outcome.isEmpty()) return {false, QStringLiteral("not read by this run")};
  if (r->Outcome == kFileFailed)
    return {false, r->FailureReason.isEmpty() ? QStringLiteral("failed") : QStringLiteral("failed: ") + r->FailureReason};
  // Any outcome besides read and failed is reported with its skip reason.
  if (r->Outcome != kFileRead) return {false, r->SkipReason.isEmpty() ? QStringLiteral("no reader took it") : r->SkipReason};
  if (!r->HeldBack.isEmpty()) return {false, r->HeldBack};
  // A database that lists the file and did not read it would never see its rows once it is gone.
  for (const QString& database : r->ListedFor)
    if (!r->ReadFor.count(database))
      return {false, QStringLiteral("listed by the masks of ") + database + QStringLiteral(", which did not read it")};
  // A copy is needed when the processed folder is set now or was set when the file's set ran.
  if ((processedFolderSet || r->CopyWanted) && !r->CopyVerified)
    return {false, QStringLiteral("no verified copy in the processed folder")};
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
