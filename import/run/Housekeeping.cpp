// Tidying the import folder after a database run: the decrypted files go, and the encrypted
// files of PGPFILES move to the processed folder (copied, the copy checked, then deleted).
#include "import/session/ImportSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/StringRoutines.h"
#include "import/run/FileSetDispatcher.h"
#include "import/run/HubFileDeletion.h"
#include "import/run/ImportedFiles.h"
#include "import/run/RunLogs.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

namespace vh {

namespace {

// The names the file parts of these masks list, and the files named outright (each taken as it
// is spelt), as one regular expression (letter case aside, as the file lists match them); empty
// when they name nothing.
QString NamesOfMasks(const QStringList& masks, const QStringList& files = {}) {
  QStringList alternatives;
  for (const QString& mask : masks)
    for (const QString& pattern : LocalPath(mask).split(QRegularExpression(QStringLiteral("[ ;]")), Qt::SkipEmptyParts))
      if (const QString name = QFileInfo(pattern).fileName(); !name.isEmpty())
        alternatives << QRegularExpression::wildcardToRegularExpression(name, QRegularExpression::UnanchoredWildcardConversion);
  for (const QString& file : files)
    if (const QString name = QFileInfo(LocalPath(file)).fileName(); !name.isEmpty()) alternatives << QRegularExpression::escape(name);
  if (alternatives.isEmpty()) return {};
  return QStringLiteral("(?i)(?:") + alternatives.join(u'|') + u')';
}

// Why an encrypted file that the run put back is kept.
const QString kPutBackAfterDecryption = QStringLiteral("put back under its name after this run's decryption; the next run decrypts it");

}  // namespace

void ImportSession::TidyImportFolder() {
  QString pattern, target, importDir;
  if (!TidyingFolders(pattern, target, importDir)) return;

  // The encrypted files go first: a run stopped between the two steps then leaves the decrypted
  // files, which its journal knows, rather than encrypted files that the next run would decrypt
  // into files it does not know.
  // The file part of the pattern selects the encrypted files of the import folder.
  MoveEncryptedFiles(importDir, QFileInfo(LocalPath(pattern)).fileName(), target);

  // While databases follow, one of them may list the hub files of this folder: were they deleted
  // now, it would never read them. They go after the last database, as every database listed them.
  // Either way the folder stays this database's tidying: after the last database, its zip backups
  // made, the files still there are judged by this database's settings (a file that waited for a
  // backup goes then), and none of them goes without this database's backup.
  State.TidiedFolders.push_back({importDir, State.Switches});
  if (!moreDatabasesFollow_) {
    NoteDatabasesListingFiles();
    DeleteFilesOfMasks(importDir, TidiedHubFileMasks(), HubFileGate());
  }
}

// The tidying's settings: the encrypted files (PGPFILES), the folder they move to (the processed
// folder, else BACKUPFOLDER) and the import folder; false when one of them is missing, and the
// tidying then neither deletes nor moves anything.
bool ImportSession::TidyingFolders(QString& Pattern, QString& Target, QString& ImportDir) const {
  Target = ReadSwitch(QStringLiteral("PROCESSEDFOLDER"));
  if (Target.isEmpty()) Target = ReadSwitch(QStringLiteral("BACKUPFOLDER"));
  Pattern = ReadSwitch(QStringLiteral("PGPFILES"));
  ImportDir = ReadSwitch(QStringLiteral("IMPORTDIR"));
  return !Pattern.isEmpty() && !Target.isEmpty() && !ImportDir.isEmpty();
}

// The encrypted files that this database run decrypted go to the target folder: each is copied
// from the file the decryption read, held to the bytes it read, and deleted once every copy holds
// them. Anything else at such a name stays for the next run, with why (WhyEncryptedFileStays).
void ImportSession::MoveEncryptedFiles(const QString& Folder, const QString& Mask, const QString& Target, bool OnlyPassedOver) {
  FileListBox1.setDirectory(Folder);
  FileListBox1.setMask(Mask);
  std::vector<HubFileToDelete> copied;  // deleted once each is copied
  for (int i = 0; i < FileListBox1.Count(); ++i) {
    const QString file = FileListBox1.FullName(i);
    const QString name = FileListBox1.Items().at(i);
    std::shared_ptr<files::OpenFile> open;
    files::JudgedFile decrypted;
    if (const QString why = WhyEncryptedFileStays(file, name, open, decrypted); !why.isEmpty()) {
      if (!OnlyPassedOver) NoteKeptFile(State, file, why);
      continue;
    }
    if (OnlyPassedOver && !State.EncryptedFilesPassedOver.count(ImportRunState::DecryptedFileKey(open->identity()))) continue;
    // The copy is of the file the decryption read, written from it and held to its bytes.
    const QString copy = LocalPath(Target) + u'/' + name;
    QString error;
    if (!files::CopyOpenFile(*open, copy, decrypted.Sha256, &error) || FingerprintOf(copy).Sha256 != decrypted.Sha256) {
      NoteKeptFile(State, file,
                   QStringLiteral("no verified copy in ") + Target + (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
      continue;
    }
    copied.push_back({file, true, decrypted});
  }
  // Each file moved is the end of its entries in the record of encrypted deliveries: the same
  // bytes sent again later, at whatever inode, are a new delivery.
  std::vector<std::pair<QString, files::JudgedFile>> moved;
  DeleteJudgedHubFiles(copied, {}, [&](const HubFileToDelete& f) { moved.push_back({f.Path, f.File}); });
  NoteEncryptedFilesMovedByRun(moved);
}

// Why an encrypted file of the import folder stays where it is; empty when the tidying may move
// it, `open` then holding the file opened at its name and `decrypted` the file and bytes the
// decryption read. A file the decryption failed on, or left undecrypted because its output's name
// holds another file, stays; so does one that arrived after the decryption or was put back since,
// and one renamed over a file decrypted or changed since. Each is known by the file, however
// PGPFILES and IMPORTDIR spell its folder. (Where the console tool decrypted the folder, the run
// cannot tell what it read: each file goes once its copy holds the bytes that were copied.)
QString ImportSession::WhyEncryptedFileStays(const QString& file, const QString& name, std::shared_ptr<files::OpenFile>& open,
                                             files::JudgedFile& decrypted) {
  if (const HubFileRecord* r = State.HubFiles.find(file); r && r->Outcome == kFileFailed)
    return QStringLiteral("failed: ") + r->FailureReason;
  if (encryptedFilesPutBack_.count(name)) return kPutBackAfterDecryption;
  if (const QString refusal = files::RefusalReason(file); !refusal.isEmpty()) return QStringLiteral("not copied: ") + refusal;
  QString error;
  open = files::OpenFile::open(file, &error);
  if (!open) return QStringLiteral("not copied: ") + error;
  const auto key = ImportRunState::DecryptedFileKey(open->identity());
  if (const auto d = State.DecryptedFiles.find(key); d != State.DecryptedFiles.end()) {
    decrypted = d->second;
  } else if (const auto p = State.EncryptedFilesPassedOver.find(key); p != State.EncryptedFilesPassedOver.end()) {
    decrypted = p->second;
  } else if (const auto n = State.EncryptedFilesNotDecrypted.find(key); n != State.EncryptedFilesNotDecrypted.end()) {
    return n->second;
  } else if (State.DecryptedByConsoleTool) {
    decrypted = {open->identity(), open->sha256(&error)};
    if (!decrypted.valid()) return QStringLiteral("not copied: ") + error;
  } else if (!State.DecryptedPlaces.count(ImportRunState::PlaceOf(file))) {
    return QStringLiteral("not decrypted by this run; the next run decrypts it");
  }
  if (open->identity() != decrypted.Identity)
    return QStringLiteral("changed since this run decrypted it (or another file was put at its name); the next run decrypts it");
  return {};
}

// A database run that reads no file set does not tidy its folder (the tidying follows the sets),
// but the encrypted files the tidying would have looked at are named all the same, each with why
// it stays: none waits unnamed, run after run.
void ImportSession::NameEncryptedFilesLeft() {
  QString pattern, target, importDir;
  if (!TidyingFolders(pattern, target, importDir)) return;
  FileListBox list;
  list.setDirectory(importDir);
  list.setMask(QFileInfo(LocalPath(pattern)).fileName());
  for (int i = 0; i < list.Count(); ++i) {
    const QString file = list.FullName(i);
    std::shared_ptr<files::OpenFile> open;
    files::JudgedFile decrypted;
    QString why = WhyEncryptedFileStays(file, list.Items().at(i), open, decrypted);
    // One passed over as imported already, that the move before kept, keeps the note of why.
    if (why.isEmpty() && State.EncryptedFilesPassedOver.count(ImportRunState::DecryptedFileKey(open->identity()))) continue;
    if (why.isEmpty())
      why = QStringLiteral("decrypted, but this run read no file set: a run that reads its decrypted file moves it");
    NoteKeptFile(State, file, why);
  }
}

// A run killed while it wrote a listing, a copy, the backup or a decrypted file left the file's
// hidden work copy beside it (".<name>.XXXXXX.part"); the next run of the database removes those
// of the folders it writes into, and only the work files of the names its writers give: the run's
// listings in the log folder and in the import folder (the hub's files there stay, whatever their
// names), the zip backups in the backup folder, the copies in the folders of copies (in the
// processed folder those of the names the sets' masks list and of the career file ID2 names, in
// the folder the encrypted files move to those of PGPFILES). Any other name there (someone's own
// work file of that shape) stays. The decryption leaves no work file of its own behind, but where
// the file system made it write one under a name, it recorded that very file, and only that goes
// (RemoveDecryptionWorkFiles).
void ImportSession::RemoveLeftoverWorkFiles(const QString& Prefix) {
  const ImportSwitches& sw = State.Switches;
  QList<std::pair<QString, QString>> folders;  // folder, names of the targets written there
  const auto add = [&](const QString& folder, const QString& targets) {
    if (!folder.isEmpty() && !targets.isEmpty()) folders.append({folder, targets});
  };
  add(sw.value(QStringLiteral("LOGDIR")), QStringLiteral("ERRORLOG_[0-9]{8} [0-9]{6}\\.PDF"));
  add(sw.value(QStringLiteral("BACKUPDIR")), QStringLiteral("BACKUP_[0-9]{14}\\.ZIP"));
  add(sw.value(QStringLiteral("PROCESSEDFOLDER")), NamesOfMasks(HubFileMasks(Prefix), {CareerFileOfId2()}));
  // TidyImportFolder's target: the processed folder, else BACKUPFOLDER; only when it moves files.
  QString tidyTarget = sw.value(QStringLiteral("PROCESSEDFOLDER"));
  if (tidyTarget.isEmpty()) tidyTarget = sw.value(QStringLiteral("BACKUPFOLDER"));
  if (!sw.value(QStringLiteral("IMPORTDIR")).isEmpty()) add(tidyTarget, NamesOfMasks({sw.value(QStringLiteral("PGPFILES"))}));
  add(sw.value(QStringLiteral("IMPORTDIR")), QStringLiteral("ERRORLOG_[0-9]{14}\\.PDF"));
  QStringList seen;
  for (const auto& [folder, targets] : folders) {
    const QString local = LocalPath(folder);
    if (seen.contains(local + u'\n' + targets)) continue;
    seen << local + u'\n' + targets;
    for (const QString& removed : files::RemoveLeftoverWorkFiles(local, targets))
      AppendLogLine(State.SystemLogFile, QStringLiteral("Leftover work file of an earlier run removed : ") + files::LogSafe(removed));
  }
  RemoveDecryptionWorkFiles();
}

// A run stopped while it deleted a hub file may have left the file aside under its work name
// (".<name>.XXXXXX.deleting"), with its name free or given to a later delivery; a deletion that
// found the file changed and a delivery at its name leaves it there too. Such a file is not
// gone, and must not stay hidden: the file this database imported (its entry stands for its name,
// bytes and inode, or an entry of this very file was closed while it lay aside, as an earlier
// version closed them), or an encrypted file whose copy holds its bytes, was judged and is deleted as
// the stopped run would have; one that another database of the run imported is left to that
// database, which deletes it (this one neither puts it back nor reads it); any other (a delivery
// put at the name before the move, bytes written after the check) goes back under its name when
// this database takes files of that name and the name is free, to be read as any file there (the
// file imported, kept because its times moved while it was hashed, goes back as the file imported,
// its entries following it). The rest stay, each noted with why, until a run can put them back; so
// does anything at such a name that is not a regular file with one name, and a work file that a
// live deletion holds.
void ImportSession::FinishStoppedDeletions(const QString& Prefix, db::Connection& Connection) {
  encryptedFilesPutBack_.clear();
  const ImportSwitches& sw = State.Switches;
  const QString folder = LocalPath(sw.value(QStringLiteral("IMPORTDIR")));
  if (folder.isEmpty()) return;
  const QString pgpFiles = NamesOfMasks({sw.value(QStringLiteral("PGPFILES"))});
  const QString taken = NamesOfMasks(HubFileMasks(Prefix) << sw.value(QStringLiteral("PGPFILES")), {CareerFileOfId2()});
  const auto lists = [](const QString& names, const QString& name) {
    return !names.isEmpty() && QRegularExpression(QRegularExpression::anchoredPattern(names)).match(name).hasMatch();
  };
  QString copies = sw.value(QStringLiteral("PROCESSEDFOLDER"));
  if (copies.isEmpty()) copies = sw.value(QStringLiteral("BACKUPFOLDER"));
  const QString passedOver = QStringLiteral("at a deletion's work name, passed over: ");
  for (const files::Entry& e : files::ListFolder(folder)) {
    const QString name = files::NameOfDeletionWork(e.name);
    if (name.isEmpty()) continue;
    const QString aside = folder + u'/' + e.name, path = folder + u'/' + name;
    // Only a regular file with one name is a deletion's: a link, a FIFO, a folder or a second name
    // at such a name was put there by someone else (and is refused as any such entry is).
    if (e.kind != files::Kind::Regular) {
      NoteKeptFile(State, aside, passedOver + files::RefusalReason(aside));
      continue;
    }
    bool refused = false;
    QString why;
    const std::shared_ptr<files::OpenFile> file = files::OpenFile::open(aside, &why, &refused);
    if (refused) {
      NoteKeptFile(State, aside, passedOver + why);
      continue;
    }
    ImportedFileKey key;  // the file's name and bytes, once hashed
    if (file) {
      // Deleted as the run's own deletion deletes a file aside: locked, hashed, judged, and its
      // times looked at once more after the hash (bytes written meanwhile keep it).
      bool judged = false;
      const auto judge = [&](const QByteArray& sha256) {
        key = ImportedFileKeyOf(*file, sha256);
        key.Name = name;
        judged = WasImportedBeforeItsMove(Connection, key) ||
                 (lists(pgpFiles, name) && !copies.isEmpty() && SameFileBytes(aside, QDir(LocalPath(copies)).filePath(name)));
        return judged ? QString() : QStringLiteral("not imported");
      };
      why = files::DeleteFileAside(aside, *file, {{}, judge, [] { TestPausePoint("hashed-aside"); }});
      if (why.isEmpty()) {
        AppendLogLine(State.SystemLogFile, QStringLiteral("Deletion begun by an earlier run finished : ") + files::LogSafe(path));
        if (lists(pgpFiles, name))
          NoteEncryptedFilesMovedByRun({{path, {file->identity(), QByteArray::fromHex(key.Hash.toLatin1())}}});
        continue;
      }
      if (why == files::kHeldByAnotherProcess) {
        NoteKeptFile(State, aside, passedOver + why);
        continue;
      }
      // Put back, it would be read again here, and by the database that imported it: that one
      // finishes its deletion (or, when it cannot be asked, a later run does).
      if (const QString other = judged ? QString() : AnotherJournalStandsFor(runDatabases_, Connection.ConnectPath, key);
          !other.isEmpty()) {
        NoteKeptFile(State, aside, QStringLiteral("moved aside by an earlier deletion and not put back under its name: ") + other);
        continue;
      }
    }
    why = QStringLiteral("the masks of this database do not take files of its name");
    if (lists(taken, name) && files::MoveWithoutReplacing(aside, path, &why)) {
      AppendLogLine(State.SystemLogFile, QStringLiteral("Put back under its name, where an earlier deletion had moved it aside : ") + files::LogSafe(path));
      // The file imported (one whose deletion kept it, its bytes written after they were hashed or
      // its times touched) is still that file: the entries that stood for it before its move (name,
      // bytes, inode, whatever its times) go on standing for it, with its times there, not noted as
      // being deleted, in every database of the run.
      const files::FileIdentity back = file ? files::IdentityWhereNamed(path, *file) : files::FileIdentity{};
      if (key.valid() && back.valid()) {
        key.forgetTimes();
        for (const QString& database : DatabasesOfRun())
          NoteInJournalOf(database, QStringLiteral("put back under its name: ") + path,
                          [&](db::Connection& c) { NoteDeletion(c, {}, {{key, back}}); });
      }
      // The encrypted files were decrypted before: the tidying must not move this one away unread.
      if (lists(pgpFiles, name)) {
        encryptedFilesPutBack_.insert(name);
        NoteKeptFile(State, path, kPutBackAfterDecryption);
      }
      continue;
    }
    NoteKeptFile(State, aside, QStringLiteral("moved aside by an earlier deletion and not put back under its name: ") + why);
  }
}

// The tidying's hub files left while databases followed the one that tidied, or kept waiting for
// a zip backup, once the last database has listed its files and the backups are made. Each is
// judged by the settings of the database that tidied its folder; where several did, it goes only
// when every one of them lets it go.
void ImportSession::DeleteHubFilesLeftByTidying() {
  if (State.TidiedFolders.empty()) return;
  NoteDatabasesListingFiles();
  QStringList folders;
  for (const ImportRunState::TidiedFolder& t : State.TidiedFolders)
    if (!folders.contains(t.Folder)) folders << t.Folder;
  for (const QString& folder : folders) {
    std::vector<const ImportSwitches*> settings;
    for (const ImportRunState::TidiedFolder& t : State.TidiedFolders)
      if (t.Folder == folder) settings.push_back(&t.Switches);
    const DeletionGate gate = [&](const QString& file, QString* reason, files::JudgedFile* judged) {
      for (const ImportSwitches* sw : settings)
        if (!MayDeleteHubFile(State, *sw, file, reason, judged)) return false;
      return true;
    };
    DeleteFilesOfMasks(folder, TidiedHubFileMasks(), gate);
  }
  State.TidiedFolders.clear();
}

ImportSession::DeletionGate ImportSession::HubFileGate() {
  return [this](const QString& file, QString* reason, files::JudgedFile* judged) { return MayDeleteHubFile(State, file, reason, judged); };
}

// A file that cannot be deleted is passed over; a link or anything but a file stays, and so does a
// file put at the name, or changed, since the gate judged it.
void ImportSession::DeleteFilesOfMasks(const QString& Folder, const QStringList& Masks, const DeletionGate& MayDelete) {
  FileListBox1.setDirectory(Folder);
  std::vector<HubFileToDelete> listed;
  for (const QString& mask : Masks) {
    FileListBox1.setMask(mask);
    JudgeListedFiles(MayDelete, listed);
  }
  DeleteJudgedHubFiles(listed);
}

void ImportSession::JudgeListedFiles(const DeletionGate& MayDelete, std::vector<HubFileToDelete>& Into) {
  for (int i = 0; i < FileListBox1.Count(); ++i) {
    HubFileToDelete file;
    file.Path = FileListBox1.FullName(i);
    QString reason;
    file.Judged = MayDelete(file.Path, &reason, &file.File);
    if (!file.Judged) NoteKeptFile(State, file.Path, reason);
    Into.push_back(file);
  }
}

}  // namespace vh
