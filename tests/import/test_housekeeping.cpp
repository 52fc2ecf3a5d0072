// The zip backup of the import folder (read back with QuaZip, every file's bytes compared), the
// deletion gate that lets only verified files go, and the tidying of the import folder.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "import/run/HubFileDeletion.h"
#include "import/RunFixtures.h"
#include "import/run/RunLogs.h"
#include "platform/files/OpenFile.h"
#include "platform/zip/ZipArchive.h"
#include "tests/platform/zip/ArchiveDamage.h"

using namespace vhtest;

namespace {

// When set, the stored entry of that name in a zip backup is changed as the writer flushes the
// archive, its CRC-32 with it: the archive then reads back sound, with other bytes than were
// written into it.
QByteArray rewriteOnFlush;

bool isBackupArchive(int fd) {
  char target[4096];
  const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target - 1);
  return n > 0 && QByteArray(target, int(n)).contains("BACKUP_");
}

}  // namespace

// This program's flush of a file, with the change above where a test asks for it.
extern "C" int fsync(int fd) {
  if (!rewriteOnFlush.isEmpty() && isBackupArchive(fd) &&
      !DamageFile(fd, [](QByteArray& d) { EXPECT_TRUE(RewriteStoredEntry(d, rewriteOnFlush)); }))
    ADD_FAILURE() << "cannot change the archive";
  return int(::syscall(SYS_fsync, fd));
}

namespace {

class HousekeepingTest : public RunFixture {
 protected:
  QByteArray bytesOf(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase); }
  QString systemLog() {
    QFile f(session->State.SystemLogName);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // The encrypted file as the decryption step of the run read it.
  void decrypted(const QString& file) {
    const vh::files::FileIdentity identity = vh::files::IdentityAtName(file);
    session->State.DecryptedFiles[vh::ImportRunState::DecryptedFileKey(identity)] = {
        identity, QCryptographicHash::hash(bytesOf(file), QCryptographicHash::Sha256)};
    session->State.DecryptedPlaces.insert(vh::ImportRunState::PlaceOf(file));
  }
  // A system log for the kept-file notes, as a database run leaves it.
  void startSystemLog() {
    session->State.SystemLogName = path("logs/SYSTEMLOG_TEST.TXT");
    vh::CreateTextLog(session->State.SystemLogFile, session->State.SystemLogName);
    session->State.SystemLogFile.close();
  }
};

}  // namespace

TEST_F(HousekeepingTest, TheBackupHoldsEveryHubFileOfTheImportFolderWithItsBytes) {
  QDir().mkpath(path("backup"));
  open({{"IMPORTDIR", path("in")}, {"BACKUPDIR", path("backup")}});
  QByteArray binary(70000, '\0');
  for (int i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 131) % 251);
  const QStringList hub = {"A_EEMaster.CSV", "leave.txt", "book.XLSX", "old.xls"};
  for (const QString& name : hub) writeFile(in(name), name.toUtf8() + "\r\n" + binary);
  writeFile(in("notes.doc"), "not a hub file");
  session->FileListBox1.setDirectory(path("in"));
  for (const QString& name : hub + QStringList{"notes.doc", "late.CSV"}) session->State.HubFiles.recordOutcome(in(name), " OK ");

  session->BackupImportFiles(QString());

  const QString archive = path("backup/BACKUP_20240105093015.ZIP");
  ASSERT_TRUE(QFile::exists(archive));
  QStringList names = vh::zip::EntryNames(archive);
  names.sort(Qt::CaseInsensitive);
  EXPECT_EQ(names, QStringList({"A_EEMaster.CSV", "book.XLSX", "leave.txt", "old.xls"}));
  for (const QString& name : hub) {
    QByteArray back;
    ASSERT_TRUE(vh::zip::ReadEntry(archive, name, &back));
    EXPECT_EQ(back, bytesOf(in(name))) << name.toStdString();
    QString reason;
    EXPECT_TRUE(vh::MayDeleteHubFile(session->State, in(name), &reason)) << name.toStdString();
  }
  QString reason;
  EXPECT_FALSE(vh::MayDeleteHubFile(session->State, in("notes.doc"), &reason));
  EXPECT_EQ(reason, "no verified zip backup");
  // A file that arrived after the backup is not in it either.
  writeFile(in("late.CSV"));
  EXPECT_FALSE(vh::MayDeleteHubFile(session->State, in("late.CSV"), &reason));
}

// An archive whose entry does not read back as it was written (changed after the archive was
// written) is a backup that failed: it ends the driver naming the archive and the entry, so no file
// is deleted, and the file it was to hold is kept with the backup named as at fault, never taken
// for a file that changed: the file itself has not failed. The archive is removed: nothing lies
// under the name of a backup, and its failure says so.
TEST_F(HousekeepingTest, AnEntryThatDoesNotReadBackAsWrittenFailsTheBackupNotTheFile) {
  open({{"LOGDIR", path("logs")}, {"IMPORTDIR", path("in")}, {"MAIL_LOG", "NO"}, {"IMPORTFILES", "E*.CSV"},
        {"EMP_FILE_AUTO", "YES"}, {"BACKUPDIR", path("backup")}});
  QDir().mkpath(path("backup"));
  startSystemLog();
  QByteArray bytes(100000, '\0');
  QRandomGenerator random(17);  // bytes that do not compress: the entry is stored as it is
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random.bounded(256));
  const QString file = in("E1.CSV");
  writeFile(file, bytes);
  session->btnImportClick();
  const vh::HubFileRecord* read = session->State.HubFiles.find(file);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->Outcome, " OK ");
  session->FileListBox1.setDirectory(path("in"));

  const QString archive = path("backup/BACKUP_20240105093015.ZIP");
  const QString fault = "the zip backup " + archive +
                        " does not read back as written (entry E1.CSV: read-back holds other bytes than were written into it)";
  rewriteOnFlush = "E1.CSV";
  try {
    session->BackupImportFiles(QString());
    ADD_FAILURE() << "the backup did not fail";
  } catch (const vh::RunFailure& e) {
    const QString text = QString::fromUtf8(e.what());
    EXPECT_TRUE(text.startsWith("OnError event:  ZipFile \r\rZip Filename: " + archive + "\rPath: " + path("backup") + "\rECode Str: "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("ECode Str: the archive does not read back as written (entry E1.CSV: read-back holds other bytes than "
                              "were written into it), so it was removed and is not kept as a backup; no file was deleted"))
        << text.toStdString();
  }
  rewriteOnFlush.clear();
  EXPECT_FALSE(QFile::exists(archive));
  EXPECT_EQ(QDir(path("backup")).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());

  QString reason;
  EXPECT_FALSE(vh::MayDeleteHubFile(session->State, file, &reason));
  EXPECT_EQ(reason, "no verified zip backup");
  EXPECT_FALSE(session->FileFailed());
  vh::WriteKeptFileNotes(session->State);
  EXPECT_TRUE(systemLog().contains("kept: " + file + " (" + fault + ")")) << systemLog().toStdString();
  EXPECT_FALSE(systemLog().contains("changed since this run read it")) << systemLog().toStdString();
  EXPECT_EQ(bytesOf(file), bytes);
}

TEST_F(HousekeepingTest, WithoutBackupDirNoArchiveIsMadeAndTheBackupDoesNotHoldDeletionsBack) {
  open({{"IMPORTDIR", path("in")}});
  writeFile(in("a.CSV"));
  session->FileListBox1.setDirectory(path("in"));
  session->State.HubFiles.recordOutcome(in("a.CSV"), " OK ");
  session->BackupImportFiles(QString());
  EXPECT_TRUE(session->State.Backups.empty());
  EXPECT_TRUE(vh::MayDeleteHubFile(session->State, in("a.CSV"), nullptr));
}

TEST_F(HousekeepingTest, AFailedBackupEndsTheDriverWithItsTextAndKeepsEveryFile) {
  open({{"IMPORTDIR", path("in")}, {"BACKUPDIR", path("backup")}});
  QByteArray big(300000, '\0');
  QRandomGenerator random(11);  // bytes that do not compress
  for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>(random.bounded(256));
  writeFile(in("a.CSV"), big);
  session->FileListBox1.setDirectory(path("in"));

  // No backup folder: the archive cannot be created.
  try {
    session->BackupImportFiles(QString());
    FAIL() << "no failure";
  } catch (const vh::RunFailure& e) {
    const QString text = QString::fromUtf8(e.what());
    EXPECT_TRUE(text.startsWith("OnError event:  ZipFile \r\rZip Filename: " + path("backup") + "/BACKUP_20240105093015.ZIP\rPath: " +
                                path("backup") + "\rECode Str: "))
        << text.toStdString();
  }
  EXPECT_FALSE(vh::MayDeleteHubFile(session->State, in("a.CSV"), nullptr));

  // A disk that fills while the archive is written (a file-size limit stands in for it).
  QDir().mkpath(path("backup"));
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit lim = old;
  lim.rlim_cur = 32 * 1024;
  setrlimit(RLIMIT_FSIZE, &lim);
  bool failed = false;
  try {
    session->BackupImportFiles(QString());
  } catch (const vh::RunFailure&) {
    failed = true;
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(vh::MayDeleteHubFile(session->State, in("a.CSV"), nullptr));
  EXPECT_EQ(bytesOf(in("a.CSV")), big);
  EXPECT_TRUE(filesIn(path("backup")).isEmpty());  // no half archive left behind
}

// The tidying moves the encrypted files this run decrypted, each held to the file and the bytes
// the decryption read; any other file at such a name stays for the next run, with why: one that
// arrived after the decryption, one renamed over a decrypted file, one written since.
TEST_F(HousekeepingTest, TidyingMovesTheEncryptedFilesAndKeepsThoseWhoseCopyFailed) {
  struct Case {
    const char* what;
    bool targetExists;
    bool backupDir;
    QStringList left;       // import folder afterwards
    QStringList moved;      // target folder afterwards
    std::function<void(const QString& folder)> afterDecryption = {};
    const char* reason = "";  // of the encrypted file kept, b.PGP
  };
  const auto renameOver = [&](const QString& file) {
    writeFile(file + ".new", "b.PGP, sent again");
    ASSERT_EQ(std::rename((file + ".new").toUtf8().constData(), file.toUtf8().constData()), 0);
  };
  const Case cases[] = {
      {"copied", true, false, {"keep.doc"}, {"a.pgp", "b.PGP"}},
      {"target folder missing: nothing copied, the encrypted files stay", false, false, {"a.pgp", "b.PGP", "keep.doc"}, {}},
      // With a backup to come, the decrypted files wait for it.
      {"backup to come", true, true, {"d.CSV", "e.xlsx", "f.XLS", "keep.doc"}, {"a.pgp", "b.PGP"}},
      {"an encrypted file that arrived after the decryption", true, false, {"c.pgp", "keep.doc"}, {"a.pgp", "b.PGP"},
       [&](const QString& folder) { writeFile(folder + "/c.pgp", "c.pgp"); }, "not decrypted by this run; the next run decrypts it"},
      {"a file renamed over one decrypted", true, false, {"b.PGP", "keep.doc"}, {"a.pgp"},
       [&](const QString& folder) { renameOver(folder + "/b.PGP"); }, "changed since this run decrypted it"},
      {"a file decrypted written since", true, false, {"b.PGP", "keep.doc"}, {"a.pgp"},
       [&](const QString& folder) { writeFile(folder + "/b.PGP", "b.PGP, written again"); }, "changed since this run decrypted it"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString sub = QString::number(n++);
    const QString target = path("processed" + sub);
    if (c.targetExists) QDir().mkpath(target);
    SwitchRows sw = {{"IMPORTDIR", path("in" + sub)}, {"PGPFILES", path("in" + sub) + "/*.pgp"}, {"PROCESSEDFOLDER", target}};
    if (c.backupDir) sw.push_back({"BACKUPDIR", path("backup")});
    QDir().mkpath(path("in" + sub));
    open(sw);
    startSystemLog();
    for (const QString& name : {"a.pgp", "b.PGP", "d.CSV", "e.xlsx", "f.XLS", "keep.doc"})
      writeFile(path("in" + sub + "/" + name), name.toUtf8());
    // The run decrypted the encrypted files, and read and copied the decrypted ones.
    for (const QString& name : {"a.pgp", "b.PGP"}) decrypted(path("in" + sub + "/" + name));
    for (const QString& name : {"d.CSV", "e.xlsx", "f.XLS"}) {
      session->State.HubFiles.recordOutcome(path("in" + sub + "/" + name), " OK ");
      session->State.HubFiles.recordCopy(path("in" + sub + "/" + name), true);
    }
    if (c.afterDecryption) c.afterDecryption(path("in" + sub));

    session->TidyImportFolder();
    vh::WriteKeptFileNotes(session->State);  // as the run does when it ends

    EXPECT_EQ(filesIn(path("in" + sub)), c.left);
    EXPECT_EQ(filesIn(target), c.moved);
    for (const QString& name : c.moved) EXPECT_EQ(bytesOf(target + "/" + name), name.toUtf8());
    for (const QString& name : c.left)
      if (name != "keep.doc") EXPECT_TRUE(systemLog().contains("kept: " + path("in" + sub + "/" + name))) << name.toStdString();
    if (*c.reason) EXPECT_TRUE(systemLog().contains(c.reason)) << systemLog().toStdString();
  }
}

TEST_F(HousekeepingTest, TidyingNeedsThePatternTheTargetAndTheImportFolder) {
  const SwitchRows missingOne[] = {
      {{"IMPORTDIR", path("in")}, {"PROCESSEDFOLDER", path("p")}},
      {{"IMPORTDIR", path("in")}, {"PGPFILES", "*.pgp"}},
      {{"PGPFILES", "*.pgp"}, {"PROCESSEDFOLDER", path("p")}},
  };
  QDir().mkpath(path("p"));
  for (const SwitchRows& sw : missingOne) {
    open(sw);
    writeFile(in("a.pgp"));
    writeFile(in("b.CSV"));
    session->FileListBox1.setDirectory(path("in"));
    session->TidyImportFolder();
    EXPECT_EQ(filesIn(path("in")), QStringList({"a.pgp", "b.CSV"}));
  }
  // BACKUPFOLDER stands in for an empty PROCESSEDFOLDER.
  open({{"IMPORTDIR", path("in")}, {"PGPFILES", "*.pgp"}, {"PROCESSEDFOLDER", ""}, {"BACKUPFOLDER", path("p")}});
  decrypted(in("a.pgp"));
  session->State.HubFiles.recordOutcome(in("b.CSV"), " OK ");
  session->TidyImportFolder();
  EXPECT_EQ(filesIn(path("in")), QStringList());
  EXPECT_EQ(filesIn(path("p")), QStringList{"a.pgp"});
}

// A hub file is what the run read: one changed while or after the run read it fails and stays,
// with the reason in its "kept:" line; one changed while its set reads it fails the whole set,
// which stores nothing. A processed copy the run keeps holds the bytes that were read, and the zip
// backup counts for a file only when its entry holds them.
TEST_F(HousekeepingTest, AFileChangedAfterItWasReadIsKeptAndItsCopyHoldsWhatWasRead) {
  enum class When { Never, BetweenPasses, WhileImported, PutBackWhileImported, BeforeCopy, BeforeBackup, BeforeDeletion };
  struct Case {
    const char* name;
    When when;
    QString kept;  // the deletion gate's reason; empty: the file goes
  };
  const QString whileRead = "failed: changed while this run was reading it", since = "failed: changed since this run read it";
  const std::vector<Case> cases = {
      {"unchanged", When::Never, ""},
      {"rewritten between the validation and the import pass", When::BetweenPasses, whileRead},
      {"rewritten while the import pass reads it", When::WhileImported, whileRead},
      // The reader hashed other bytes than the file holds before and after: it was rewritten and
      // put back while the reader went through it.
      {"rewritten and put back while the import pass reads it", When::PutBackWhileImported, whileRead},
      {"rewritten after the import, before it is copied", When::BeforeCopy, since},
      {"rewritten after its copy, before the backup", When::BeforeBackup, since},
      {"rewritten after the backup, before the deletion", When::BeforeDeletion, since},
  };
  const QByteArray read = "EMP_NO\r\nE1\r\n", rewritten = "EMP_NO\r\nE1\r\nE2\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* folder : {"in", "processed", "backup"}) {
      QDir(path(folder)).removeRecursively();
      QDir().mkpath(path(folder));
    }
    open({{"LOGDIR", path("logs")}, {"IMPORTDIR", path("in")}, {"MAIL_LOG", "NO"}, {"IMPORTFILES", "E*.CSV"},
          {"EMP_FILE_AUTO", "YES"}, {"CAREER_FILE_AUTO", "C*.CSV"}, {"PROCESSEDFOLDER", path("processed")},
          {"BACKUPDIR", path("backup")}});
    const QString file = in("E1.CSV");
    writeFile(file, read);
    writeFile(in("C1.CSV"), "EMP_NO\r\nE1\r\n");
    onRead = [&](const ReadCall& r) {
      // The career file is read between the employee file's two passes.
      if (c.when == When::BetweenPasses && r.file.endsWith("C1.CSV") && r.pass == vh::ImportPass::Validate) writeFile(file, rewritten);
      if (c.when == When::WhileImported && r.file == file && r.pass == vh::ImportPass::Import) writeFile(file, rewritten);
      if (c.when == When::PutBackWhileImported && r.file == file && r.pass == vh::ImportPass::Import)
        session->State.ReaderSha256 = vh::Sha256Of(rewritten);
      return 1;
    };
    const bool whileItsSetReads = c.when == When::BetweenPasses || c.when == When::WhileImported || c.when == When::PutBackWhileImported;
    if (c.when == When::BeforeCopy) {
      // The copy follows the set: the rewrite comes in the run's last post-step before it.
      session->btnImportClick();
      writeFile(file, rewritten);
      session->CopyProcessedFiles();
    } else if (whileItsSetReads) {
      try {
        session->btnImportClick();
        ADD_FAILURE() << "the set was not failed";
      } catch (const vh::RunFailure& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("File changed while the run was reading it")) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(file)) << e.what();
      }
      EXPECT_EQ(count("SELECT COUNT(*) FROM IMPORTED_FILE"), 0);
    } else {
      session->btnImportClick();
    }
    if (c.when == When::BeforeBackup) writeFile(file, rewritten);
    session->FileListBox1.setDirectory(path("in"));
    session->BackupImportFiles(QString());
    if (c.when == When::BeforeDeletion) writeFile(file, rewritten);

    QString reason;
    EXPECT_EQ(vh::MayDeleteHubFile(session->State, file, &reason), c.kept.isEmpty()) << reason.toStdString();
    EXPECT_EQ(reason, c.kept);
    EXPECT_EQ(session->FileFailed(), !c.kept.isEmpty());
    // Whatever copy the run keeps holds the bytes that were read.
    if (QFile::exists(path("processed/E1.CSV"))) EXPECT_EQ(bytesOf(path("processed/E1.CSV")), read);
    if (c.when == When::Never) {
      QByteArray entry;
      ASSERT_TRUE(vh::zip::ReadEntry(path("backup/BACKUP_20240105093015.ZIP"), "E1.CSV", &entry));
      EXPECT_EQ(entry, read);
    }
    if (c.when == When::BeforeCopy)
      EXPECT_EQ(count("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE 'File changed since it was read; not copied%'"), 1);
  }
}

// A killed run's work files in the folders of copies go only when they are of a copy this run
// writes: in the processed folder of a name that its sets' masks list, in the folder the encrypted
// files move to of a PGPFILES name. Anything else of the work-file shape there stays.
TEST_F(HousekeepingTest, TheSweepOfTheFoldersOfCopiesTakesOnlyTheWorkFilesOfItsOwnCopies) {
  struct Case {
    const char* what;
    SwitchRows switches;
    QString prefix;
    QStringList gone, stay;  // work files, under the test's folder
  };
  const QString foreign = ".my-notes.txt.backup.part";
  const std::vector<Case> cases = {
      {"the masks of the employee and family files",
       {{"PROCESSEDFOLDER", path("p")}, {"IMPORTFILES", in("*_EEMaster_*.CSV")}, {"EMP_FILE_AUTO", "YES"},
        {"FAMILY_AUTO", "*_Family_*.CSV;*_Family_*.XLS"}},
       "AB12",
       {"p/.AB12_EEMaster_20240105093000.CSV.Qm7x2A.part", "p/.ab12_family_20240106.xls.b8Zz01.part"},
       {"p/" + foreign, "p/.AB12_Payslips_2024.PDF.abc123.part", "p/.AB12_CPro_20240105093000.CSV.abc123.part",
        "p/.AB12_EEMaster_20240105093000.TXT.abc123.part"}},
      {"the default employee mask and the siblings of the customer's prefix",
       {{"PROCESSEDFOLDER", path("p")}, {"IMPORTDIR", path("in")}},
       "AB12",
       {"p/.AB12_EEMaster_20240105093000.txt.Qm7x2A.part", "p/.AB12_CPro_20240105093000.TXT.b8Zz01.part"},
       {"p/" + foreign, "p/.XY99_CPro_20240105093000.TXT.b8Zz01.part", "p/.AB12_Family_20240105.TXT.b8Zz01.part"}},
      {"the encrypted files moved to BACKUPFOLDER",
       {{"BACKUPFOLDER", path("b")}, {"PGPFILES", in("*.pgp")}, {"IMPORTDIR", path("in")},
        {"IMPORTFILES", in("*_EEMaster_*.CSV")}},
       "AB12",
       {"b/.pay_20240105.pgp.Qm7x2A.part"},
       {"b/" + foreign, "b/.AB12_EEMaster_20240105093000.CSV.Qm7x2A.part"}},
      {"the encrypted files moved to the processed folder: BACKUPFOLDER holds no copy of this run",
       {{"PROCESSEDFOLDER", path("p")}, {"BACKUPFOLDER", path("b")}, {"PGPFILES", in("*.pgp")}, {"IMPORTDIR", path("in")},
        {"IMPORTFILES", in("*_EEMaster_*.CSV")}},
       "AB12",
       {"p/.pay_20240105.pgp.Qm7x2A.part", "p/.AB12_EEMaster_1.CSV.Qm7x2A.part"},
       {"b/.pay_20240105.pgp.Qm7x2A.part", "b/" + foreign}},
      {"the career file that ID2 names, taken as the one name it is, not as patterns split at its blank",
       {{"PROCESSEDFOLDER", path("p")}, {"IMPORTDIR", path("in")}, {"EMP_FILE", "YES"}, {"ID2", in("pay [1] career.CSV")}},
       "AB12",
       {"p/.pay [1] career.CSV.Qm7x2A.part"},
       {"p/.career.CSV.Qm7x2A.part", "p/.pay.Qm7x2A.part", "p/.pay 1 career.CSV.Qm7x2A.part"}},
      {"the zip backups' folder",
       {{"BACKUPDIR", path("b")}, {"IMPORTFILES", in("*_EEMaster_*.CSV")}},
       "AB12",
       {"b/.BACKUP_20240105093015.ZIP.Qm7x2A.part"},
       {"b/" + foreign, "b/.AB12_EEMaster_1.CSV.Qm7x2A.part"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"p", "b"}) {
      QDir(path(folder)).removeRecursively();
      QDir().mkpath(path(folder));
    }
    open(c.switches);
    for (const QString& f : c.gone + c.stay) writeFile(path(f), "partial");
    session->RemoveLeftoverWorkFiles(c.prefix);
    for (const QString& f : c.gone) EXPECT_FALSE(QFile::exists(path(f))) << f.toStdString();
    for (const QString& f : c.stay) EXPECT_TRUE(QFile::exists(path(f))) << f.toStdString();
  }
}
