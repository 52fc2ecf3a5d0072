// What the run does with the record of encrypted deliveries (EncryptedDeliveries.h): the
// decryption step's questions to it, what goes into it once the step and the sets are done, and
// the work files a killed decryption left under a name it recorded.
#include "import/session/ImportSession.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <vector>

#include "core/PgpDecrypt.h"
#include "core/ServerMod.h"
#include "import/run/EncryptedDeliveries.h"
#include "import/run/HubFileDeletion.h"
#include "import/run/RunLogs.h"
#include "platform/files/FileNamedWhenWhole.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

namespace vh {

struct ImportSession::DecryptedDeliveriesOfRun {
  std::vector<std::pair<QString, std::pair<DeliveredFileKey, DeliveredFileKey>>> Outputs;  // path, (file, output)
  // What each database's sets take, as its switches say; Unknown: it could not be asked.
  struct Taken {
    bool Unknown = false;
    std::optional<ListingDatabase> Listing;
  };
  std::map<QString, Taken> TakenBy;
  // The encrypted files the run's tidying moved or deleted: a database that records reading one's
  // output after that (it runs after the database that decrypted it) records its entry ended.
  std::vector<DeliveredFileKey> Moved;
};

namespace {

db::Connection& connection() {
  if (!DataModule1) throw db::DbError(QStringLiteral("DataModule1 does not exist"));
  return DataModule1->AdsConnection1;
}

QString hexOf(const QByteArray& sha256) { return QString::fromLatin1(sha256.toHex()); }

// Whether a database's sets take the file at `path`: its folder is one a mask's pattern lists (the
// import folder, or a folder of the pattern's own below it) and the pattern matches its name, or it
// is the career file ID2 names.
bool takes(const ImportSession::ListingDatabase& d, const QString& path) {
  const QFileInfo file(path);
  const QString folder = FolderKey(file.path()), name = file.fileName();
  const auto inFolder = [&](const QString& pattern) {
    const QFileInfo info(pattern);
    return FolderKey(pattern.contains(u'/') ? QDir(d.Folder).filePath(info.path()) : d.Folder) == folder ? info.fileName() : QString();
  };
  if (const QString career = inFolder(LocalPath(d.CareerFile)); !career.isEmpty() && career.compare(name, Qt::CaseInsensitive) == 0)
    return true;
  for (const QString& mask : d.Masks)
    for (const QString& pattern : LocalPath(mask).split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts))
      if (const QString own = inFolder(pattern); !own.isEmpty() &&
          QRegularExpression(QRegularExpression::wildcardToRegularExpression(own), QRegularExpression::CaseInsensitiveOption)
              .match(name)
              .hasMatch())
        return true;
  return false;
}

const QString kPassedOver = QStringLiteral("decrypted and imported already by every database that takes its output; not decrypted again");

}  // namespace

ImportSession::DecryptedDeliveriesOfRun& ImportSession::DecryptedDeliveries() {
  if (!decryptedDeliveries_) decryptedDeliveries_ = std::make_shared<DecryptedDeliveriesOfRun>();
  return *decryptedDeliveries_;
}

bool ImportSession::DatabaseTakesFile(const QString& Database, const QString& Path) {
  auto& takenBy = DecryptedDeliveries().TakenBy;
  auto it = takenBy.find(Database);
  if (it == takenBy.end()) {
    DecryptedDeliveriesOfRun::Taken taken;
    try {
      WithJournalOf(Database, [&](db::Connection& c) {
        ImportSwitches sw;
        sw.load(c);
        if (SkippedByAuto(sw) || !sw.exists(QStringLiteral("IMPORTDIR"))) return;
        const QString folder = LocalPath(sw.value(QStringLiteral("IMPORTDIR")));
        const QString prefix = sw.exists(QStringLiteral("COMID")) ? sw.value(QStringLiteral("COMID")) : QString();
        taken.Listing = ListingDatabase{Database, folder, HubFileMasksOf(sw, folder, prefix),
                                        QString(sw.value(QStringLiteral("ID2"))).remove(u'"')};
      });
    } catch (const std::exception&) {
      taken.Unknown = true;  // it may take anything: nothing is taken for read by it
    }
    it = takenBy.emplace(Database, taken).first;
  }
  return it->second.Unknown || (it->second.Listing && takes(*it->second.Listing, Path));
}

PgpOptions ImportSession::EncryptedDeliveryOptions(const QString& OutputFolder) {
  PgpOptions options;
  const QString self = connection().ConnectPath;
  // Each other database of the run that takes `output` answers `read` for it.
  const auto everyOtherTaker = [this, self](const QString& output, const std::function<bool(db::Connection&)>& read) {
    for (const QString& database : DatabasesOfRun()) {
      if (database == self || !DatabaseTakesFile(database, output)) continue;
      bool yes = false;
      try {
        WithJournalOf(database, [&](db::Connection& c) { yes = read(c); });
      } catch (const std::exception&) {
        yes = false;  // a database that cannot be asked has not read it
      }
      if (!yes) return false;
    }
    return true;
  };
  // The very encrypted file (its inode, size, modification time and bytes) whose output this
  // database, and every other that takes its output, imported: not decrypted again. Only a file the
  // record may know by its identity is hashed for it.
  options.passOver = [this, OutputFolder, everyOtherTaker](const files::OpenFile& encrypted, QByteArray* sha256) -> QString {
    db::Connection& c = connection();
    if (!RecordsEncryptedFile(c, encrypted.identity())) return {};
    const QByteArray bytes = encrypted.sha256();
    if (bytes.isEmpty()) return {};
    *sha256 = bytes;
    const DeliveredFileKey file = DeliveredFileKeyOf(encrypted, bytes);
    const std::optional<EncryptedFileEntry> entry = EntryOfEncryptedFile(c, file);
    if (!entry || entry->Read != OutputRead::Imported) return {};
    const bool everyone = everyOtherTaker(QDir(OutputFolder).filePath(entry->Output.Name), [&](db::Connection& other) {
      const std::optional<EncryptedFileEntry> e = EntryOfEncryptedFile(other, file);
      return e && e->Read == OutputRead::Imported;
    });
    return everyone ? kPassedOver : QString();
  };
  // A file at an output's name that this step made (the record knows it by its name, inode, size
  // and bytes) and that this database, and every other that takes it, has read (imported or
  // failed) gives way to the output of a newer delivery, whatever its bytes; the output of the very
  // encrypted file being decrypted (again, after a stop) stays the file it is. Only a file the
  // record knows so is hashed.
  options.earlierOutput = [this, everyOtherTaker](const files::OpenFile& there, const QByteArray& thereSha256,
                                                  const files::OpenFile& encrypted, const QByteArray& encryptedSha256) -> QByteArray {
    db::Connection& c = connection();
    const files::FileIdentity& id = there.identity();
    const QString name = QFileInfo(there.path()).fileName();
    if (!EntryOfOutput(c, name, static_cast<qint64>(id.Inode), id.Size)) return {};
    if (const std::optional<EncryptedFileEntry> own = EntryOfEncryptedFile(c, DeliveredFileKeyOf(encrypted, encryptedSha256));
        own && own->Output.Inode == static_cast<qint64>(id.Inode) && own->Output.Name == name)
      return {};
    const QByteArray bytes = thereSha256.isEmpty() ? there.sha256() : thereSha256;
    if (bytes.isEmpty()) return {};
    const DeliveredFileKey output = DeliveredFileKeyOf(there, bytes);
    if (HowOutputWasRead(c, output) == OutputRead::No) return {};
    if (!everyOtherTaker(there.path(), [&](db::Connection& other) { return HowOutputWasRead(other, output) != OutputRead::No; }))
      return {};
    return bytes;
  };
  // A work file made under a name is recorded (committed) before any decrypted byte goes into it.
  options.workNameMade = [](const QString& work, const files::FileIdentity& file) {
    try {
      RecordDecryptionWorkFile(connection(), work, file);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  return options;
}

void ImportSession::RecordDecryptions(const QString& OutputFolder, const QList<PgpFileResult>& Results) {
  db::Connection& c = connection();
  QString pattern, target, importDir;
  const bool tidies = TidyingFolders(pattern, target, importDir);
  // The outputs whose bytes this database imported already, opened once: they go as read.
  const auto alreadyImported = [&](const QString& path, const QString& hash) {
    SetHubFile found;
    found.File = files::OpenFile::open(path, &found.Why, &found.Refused);
    if (found.File) found.Read = FingerprintOf(*found.File);
    if (found.Read.valid() && hexOf(found.Read.Sha256) == hash) decryptedAlreadyImported_[path] = found;
  };
  for (const PgpFileResult& r : Results) {
    const DeliveredFileKey file = DeliveredFileKeyOf(r.inputFile, r.input);
    const std::optional<EncryptedFileEntry> entry = EntryOfEncryptedFile(c, file);
    const bool imported = entry && entry->Read == OutputRead::Imported;
    // Where the tidying will never move it, an encrypted file is named while it stays, from the run
    // that decrypts it on.
    const bool moved = tidies && FolderKey(QFileInfo(r.inputFile).path()) == FolderKey(LocalPath(importDir));
    const QString stays = !tidies  ? QStringLiteral(": no PROCESSEDFOLDER or BACKUPFOLDER to move it to")
                          : !moved ? QStringLiteral(": the tidying moves only the encrypted files of the import folder")
                                   : QString();
    if (!r.passedOver.isEmpty()) {
      if (!r.input.valid()) continue;
      State.EncryptedFilesPassedOver[ImportRunState::DecryptedFileKey(r.input.Identity)] = r.input;
      // Its output may still be here (a run stopped before its deletion, or decrypted again for
      // another database): the very bytes imported go as already imported.
      if (entry) {
        const QString output = QDir(OutputFolder).filePath(entry->Output.Name);
        if (files::IdentityAtName(output).Size == entry->Output.Size) alreadyImported(output, entry->Output.Hash);
      }
      NoteKeptFile(State, r.inputFile, kPassedOver + stays);
      continue;
    }
    if (!r.ok() || !r.output.Identity.valid() || !file.valid()) continue;
    if (!stays.isEmpty()) NoteKeptFile(State, r.inputFile, QStringLiteral("decrypted") + stays);
    // (The bytes of an output the step made are hashed when a set reads it.)
    const files::FileIdentity& id = r.output.Identity;
    const DeliveredFileKey output{QFileInfo(r.outputFile).fileName(), static_cast<qint64>(id.Device), static_cast<qint64>(id.Inode),
                                  id.Size, r.output.Sha256.isEmpty() ? QString() : hexOf(r.output.Sha256)};
    RecordDecryption(c, file, output);
    DecryptedDeliveries().Outputs.push_back({r.outputFile, {file, output}});
    // Decrypted again for another database: the same encrypted bytes give the very bytes this one
    // imported, which go as already imported.
    if (imported && entry->Output.Size == output.Size) alreadyImported(r.outputFile, entry->Output.Hash);
    if (r.earlierOutputReplaced)
      State.DecryptionNotes << QStringLiteral("Earlier decrypted output, read by every database that takes it, replaced by the decryption of ") +
                                   files::LogSafe(r.inputFile) + QStringLiteral(" : ") + files::LogSafe(r.outputFile);
  }
}

// Each joins the files already imported, as the import folder's list spells it, when this
// database's sets take it and no standing journal entry has brought it there already.
void ImportSession::PassDecryptedOutputsAlreadyImported() {
  if (decryptedAlreadyImported_.empty() || listingDatabases_.empty()) return;
  const ListingDatabase& self = listingDatabases_.back();
  for (const auto& [path, found] : decryptedAlreadyImported_) {
    const QString name = QFileInfo(path).fileName();
    if (alreadyImportedNames_.count(name) || sentAgainNames_.count(name) || FolderKey(QFileInfo(path).path()) != FolderKey(ImportFolder()) ||
        !takes(self, path))
      continue;
    const QString file = QDir(ImportFolder()).filePath(name);
    alreadyImportedFiles_ << file;
    alreadyImportedRead_[file] = found;
    alreadyImportedNames_.insert(name);
  }
  decryptedAlreadyImported_.clear();
}

void ImportSession::NoteDecryptedOutputsRead() {
  if (listingDatabases_.empty()) return;
  db::Connection& c = connection();
  const ListingDatabase& self = listingDatabases_.back();
  // The outputs decrypted in this run, and any other file of the folder that a database of the run
  // records as a decryption's output (one decrypted by an earlier run, read here for the first time).
  auto outputs = DecryptedDeliveries().Outputs;
  struct Unknown {
    QString path, name;
    files::FileIdentity id;
  };
  std::vector<Unknown> unknown;
  std::set<QString> encryptedFileGone;  // of those, the outputs whose encrypted file the record knows gone
  FileListBox csv;
  csv.setDirectory(ImportFolder());
  csv.setMask(QStringLiteral("*.CSV"));
  for (int i = 0; i < csv.Count(); ++i) {
    const QString path = csv.FullName(i);
    if (const HubFileRecord* r = State.HubFiles.find(path); !r || !r->Read.valid()) continue;  // not read here
    const files::FileIdentity id = files::IdentityAtName(path);
    if (!id.valid() || std::any_of(outputs.begin(), outputs.end(), [&](const auto& o) { return o.second.second.Inode == qint64(id.Inode); }))
      continue;
    unknown.push_back({path, csv.Items().at(i), id});
  }
  // Each database is opened once for all of them, in the run's order: the first that records a
  // file as an output tells what it is.
  for (const QString& database : DatabasesOfRun()) {
    if (unknown.empty()) break;
    try {
      WithJournalOf(database, [&](db::Connection& other) {
        std::erase_if(unknown, [&](const Unknown& u) {
          const std::optional<EncryptedFileEntry> entry = EntryOfOutput(other, u.name, qint64(u.id.Inode), u.id.Size);
          if (entry) outputs.push_back({u.path, {entry->File, entry->Output}});
          if (entry && entry->Gone) encryptedFileGone.insert(u.path);
          return entry.has_value();
        });
      });
    } catch (const std::exception&) {
      // a database that cannot be asked tells nothing of them
    }
  }
  for (const auto& [path, keys] : outputs) {
    const auto& [file, made] = keys;
    if (FolderKey(QFileInfo(path).path()) != FolderKey(ImportFolder()) || !takes(self, path)) continue;
    const HubFileRecord* r = State.HubFiles.find(QDir(ImportFolder()).filePath(QFileInfo(path).fileName()));
    // What this database read at the name must be that output, whose bytes the read hashed.
    if (!r || !r->Read.valid() || r->Read.Identity.Inode != static_cast<quint64>(made.Inode)) continue;
    DeliveredFileKey output = made;
    output.Hash = hexOf(r->Read.Sha256);
    const OutputRead read = r->ReadFor.count(c.ConnectPath) ? OutputRead::Imported
                            : r->Outcome == kFileFailed     ? OutputRead::Failed
                                                            : OutputRead::No;
    const auto& moved = DecryptedDeliveries().Moved;
    const bool gone = encryptedFileGone.count(path) > 0 ||
                      std::any_of(moved.begin(), moved.end(), [&](const DeliveredFileKey& m) { return SameEncryptedFile(m, file); });
    RecordOutputRead(c, file, output, read, gone);
  }
}

void ImportSession::NoteEncryptedFilesGoneFrom(const QString& Folder, const QStringList& Names) {
  // A folder that cannot be listed (unmounted, say) tells nothing of the files in it.
  const QFileInfo folder(Folder);
  if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable()) return;
  std::vector<files::FileIdentity> present;
  for (const QString& name : Names) present.push_back(files::IdentityAtName(QDir(Folder).filePath(name)));
  for (const files::Entry& e : files::ListFolder(Folder))
    if (e.kind == files::Kind::Regular && !files::NameOfDeletionWork(e.name).isEmpty())
      present.push_back(files::IdentityAtName(QDir(Folder).filePath(e.name)));
  NoteEncryptedFilesGone(connection(), present);
}

void ImportSession::NoteEncryptedFilesMovedByRun(const std::vector<std::pair<QString, files::JudgedFile>>& Files) {
  std::vector<DeliveredFileKey> moved;
  QStringList names;
  for (const auto& [path, judged] : Files)
    if (const DeliveredFileKey key = DeliveredFileKeyOf(path, judged); key.valid()) {
      moved.push_back(key);
      names << files::LogSafe(path);
    }
  if (moved.empty()) return;
  auto& movedByRun = DecryptedDeliveries().Moved;
  movedByRun.insert(movedByRun.end(), moved.begin(), moved.end());
  for (const QString& database : DatabasesOfRun()) {
    try {
      WithJournalOf(database, [&](db::Connection& c) { NoteEncryptedFilesMoved(c, moved); });
    } catch (const std::exception& e) {
      AppendSystemLogLine(State, QStringLiteral("Record of encrypted files of the database ") + database + QStringLiteral(" not written (") +
                                     FailureText(e) + QStringLiteral("); a later run of it finds them gone: ") +
                                     names.join(QStringLiteral(", ")));
    }
  }
}

void ImportSession::MoveEncryptedFilesPassedOver() {
  QString pattern, target, importDir;
  if (State.EncryptedFilesPassedOver.empty() || !TidyingFolders(pattern, target, importDir)) return;
  MoveEncryptedFiles(importDir, QFileInfo(LocalPath(pattern)).fileName(), target, true);
}

// The recorded work files of decryptions that another run, killed or still under way, made on this
// database. A live one is held locked by its writer and stays, named as held, never as stopped: it
// may be another run's decryption in progress.
void ImportSession::RemoveDecryptionWorkFiles() {
  db::Connection& c = connection();
  for (const DecryptionWorkFile& work : DecryptionWorkFiles(c)) {
    bool removed = false;
    const QString why = files::RemoveWorkFileMade(work.Path, work.File, &removed);
    if (!why.isEmpty()) {
      NoteKeptFile(State, work.Path, QStringLiteral("work file of a decryption, not removed: ") + why);
      continue;
    }
    if (removed)
      AppendLogLine(State.SystemLogFile, QStringLiteral("Leftover work file of an earlier run removed : ") + files::LogSafe(work.Path));
    ForgetDecryptionWorkFile(c, work);
  }
}

}  // namespace vh
