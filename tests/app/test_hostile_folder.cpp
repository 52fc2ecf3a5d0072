// The unattended run next to folders that others write into, through the program itself: links at
// every name it reads or writes, names that are not UTF-8, a second run on the same settings file,
// a full log folder, hub files changed or replaced while the run reads them, the decryption's work
// files where the file system makes no file without a name and gives no leases.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include "platform/db/Db.h"
#include "platform/files/RunLock.h"
#include "platform/files/SafeFiles.h"
#include "platform/zip/ZipArchive.h"
#include "tests/app/ProgramRun.h"
#include "tests/platform/workbook/MakeWorkbooks.h"
#include "tests/support/SharedMapping.h"

namespace {

using vhtest::exeDir;
using vhtest::PausedProgram;
using vh::files::DecodeName;
using vh::files::EncodeName;
using vh::files::Kind;
using vh::files::KindOf;
const QString kExamples = QStringLiteral(VH_SOURCE_DIR) + "/examples";

const QByteArray kEmpHeader =
    "EMP_NO,EMP_NAME,NEW_IC,SEX,HIRED_DATE,DOB,DEPARTMENT_CODE,DEPT_DESC,BASE_WAGE,BANK_ID,BANK_BRANCH_CODE,BANK_AC_NO,"
    "BANK_ID2,BANK_BRANCH_CODE2,BANK_AC_NO2,NAME,IC_PASSPORT_NUM,RELATIONSHIP,NAME,IC_PASSPORT_NUM,RELATIONSHIP\r\n";
const QByteArray kFamilyHeader = "EMP_CODE,NAME,RELATIONSHIP,SEX,BIRTH_DATE\r\n";
QByteArray emp(const QByteArray& no, const QByteArray& hired = "01/03/2019") {
  return no + ",Name Of " + no + ",S1234567D,F," + hired + ",12/07/1990,FIN,Finance,5200.00,7171,001,001-556677-1,,,,,,,,,\r\n";
}
const QByteArray kPrivate = "PRIVATE KEY BYTES";
const QByteArray kOutside = "OUTSIDE FILE BYTES";

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The example's first database alone, a private file, a file outside every folder of the run, and
// the payroll database: the three things a planted link points at.
class HostileFolder : public ::testing::Test {
 public:
  QTemporaryDir tmp;
  QString run, output, privateFile, outsideFile, database;
  const QString emp1 = "AB12_EEMaster_20240105093000.CSV", family1 = "AB12_Family_20240105093000.CSV";

  void SetUp() override {
    if (!QFile::exists(exeDir() + "velkor-hub")) GTEST_SKIP() << "program not built";
    run = tmp.path();
    for (const char* sub : {"import", "logs", "processed", "backup", "data", "private", "outside"}) QDir().mkpath(run + "/" + sub);
    QFile ini(run + "/KORVO.Ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(("[PATH]\nDATAPATH=" + run + "/data/PAYROLL1\n").toUtf8());
    ini.close();
    privateFile = run + "/private/secret.key";
    outsideFile = run + "/outside/notes.txt";
    database = run + "/data/PAYROLL1/payroll.sqlite";
    makeDatabase();
    write(privateFile, kPrivate);
    ::chmod(privateFile.toUtf8().constData(), 0600);
    write(outsideFile, kOutside);
  }

  // The example's first database, made afresh.
  void makeDatabase() {
    QDir(run + "/data/PAYROLL1").removeRecursively();
    QProcess p;
    p.start(exeDir() + "velkor-hub-makedb", {"--param", "RUN_DIR=" + run, run + "/data/PAYROLL1", kExamples + "/seed-payroll1.sql"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
  }

  static void write(const QString& path, const QByteArray& content) {
    FILE* f = std::fopen(EncodeName(path).constData(), "wb");
    ASSERT_NE(f, nullptr) << path.toStdString();
    std::fwrite(content.constData(), 1, content.size(), f);
    std::fclose(f);
  }
  void hub(const QString& name, const QByteArray& content) { write(run + "/import/" + name, content); }
  // The hub's files of one set: an employee file with one row error (so listings are printed) and a family file.
  void hubFiles() {
    hub(emp1, kEmpHeader + emp("E001") + emp("E003", "31/02/2024"));
    hub(family1, kFamilyHeader + "E001,Tan Jun Kai,SON,M,04/06/2018\r\n");
  }
  void freshFolders() {
    for (const char* sub : {"import", "logs", "processed", "backup"}) {
      QDir(run + "/" + sub).removeRecursively();
      QDir().mkpath(run + "/" + sub);
    }
  }
  // A set failed for a file changed while the run read it: nothing of the set stored, every file
  // kept (`left`), the changed file holding `bytes`, the reason in the system log.
  void expectSetFailedForChangedFile(const QString& changed, const QByteArray& bytes, QStringList left) const {
    vh::db::Connection db;
    db.ConnectPath = run + "/data/PAYROLL1";
    db.connect();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM EMPLOYEE").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FAMILY").toInt(), 0);
    left.sort();
    EXPECT_EQ(hubFilesLeft(), left);
    EXPECT_EQ(readAll(run + "/import/" + changed), bytes);
    const QByteArray log = theSystemLog();
    EXPECT_TRUE(log.contains("File changed while the run was reading it")) << log.toStdString();
    EXPECT_TRUE(log.contains((run + "/import/" + changed).toUtf8())) << log.toStdString();
  }
  // The first column of each row a query of the run's database gives.
  QStringList column(const QString& sql) const {
    vh::db::Connection db;
    db.ConnectPath = run + "/data/PAYROLL1";
    db.connect();
    vh::db::Query q(&db, sql);
    q.Open();
    QStringList values;
    for (q.First(); !q.Eof(); q.Next()) values << q.FieldAt(0).AsString();
    return values;
  }
  // The one system log the run wrote (a failure when it wrote none or several).
  QByteArray theSystemLog() const {
    const QStringList logs = QDir(run + "/logs").entryList({"SYSTEMLOG_*"}, QDir::Files);
    EXPECT_EQ(logs.size(), 1);
    return logs.isEmpty() ? QByteArray() : readAll(run + "/logs/" + logs.first());
  }
  QStringList hubFilesLeft() const { return QDir(run + "/import").entryList({"AB12_*"}, QDir::Files | QDir::System, QDir::Name); }

  int runProgram() { return vhtest::runTool(exeDir() + "velkor-hub", {}, vhtest::programEnvironment(run), &output); }

  // Links at a name made of the time for every second of the next two minutes (the names the run
  // writes are predictable to the second), pointing at the private file, the payroll database and
  // the outside file in turn.
  QStringList plantLinks(const QString& folder, const QString& timeFormat) {
    QStringList links;
    const QString targets[] = {privateFile, database, outsideFile};
    const QDateTime now = QDateTime::currentDateTime();
    for (int s = -2; s < 120; ++s) {
      const QString link = run + "/" + folder + "/" + now.addSecs(s).toString(timeFormat);
      if (::symlink(targets[(s + 2) % 3].toUtf8().constData(), link.toUtf8().constData()) == 0) links << link;
    }
    return links;
  }
  QStringList plantFixedLinks(const QString& folder, const QStringList& names) {
    QStringList links;
    for (const QString& name : names) {
      const QString link = run + "/" + folder + "/" + name;
      if (::symlink(database.toUtf8().constData(), link.toUtf8().constData()) == 0) links << link;
    }
    return links;
  }

  // Whether a process other than this one holds a lock on the database file's shared-lock bytes,
  // as SQLite's last-connection check sees it.
  bool runHoldsDatabaseLock(qint64 pid) const {
    const int fd = ::open(database.toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0x40000000;
    probe.l_len = 512;
    const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid == pid;
    ::close(fd);
    return held;
  }
  // One outside update of OUTSIDE_NOTE through a connection of its own, opened and closed as a
  // program would; outsideCommitted counts those that committed.
  int outsideCommitted = 0, outsideAttempts = 0;
  void outsideWrite() {
    const QString name = QString("outside%1").arg(++outsideAttempts);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
      db.setDatabaseName(database);
      db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=20000");
      if (db.open() && QSqlQuery(db).exec(QString("INSERT INTO OUTSIDE_NOTE VALUES (%1)").arg(outsideAttempts))) ++outsideCommitted;
    }
    QSqlDatabase::removeDatabase(name);
  }

  void expectTargetsIntact() {
    struct stat st {};
    ::stat(privateFile.toUtf8().constData(), &st);
    EXPECT_EQ(readAll(privateFile), kPrivate);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readAll(outsideFile), kOutside);
    EXPECT_TRUE(readAll(database).startsWith(QByteArray("SQLite format 3\0", 16)));
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    vh::db::Query q(&c, "PRAGMA integrity_check");
    q.Open();
    EXPECT_EQ(q.FieldAt(0).AsString(), "ok");
  }
  // No copy of the private or outside bytes anywhere the run writes to.
  void expectNoLeak() {
    for (const char* sub : {"processed", "backup", "logs"})
      for (const QString& f : QDir(run + "/" + sub).entryList(QDir::Files)) {
        const QByteArray bytes = readAll(run + "/" + sub + "/" + f);
        EXPECT_FALSE(bytes.contains(kPrivate) || bytes.contains(kOutside)) << f.toStdString();
      }
  }
};

// A link at any name the run writes is refused, never written through: the file it points at
// stays as it was, the link stays, and the run ends before deleting anything (exit 1), or, for a
// processed copy, keeps that hub file and fails it (exit 2).
TEST_F(HostileFolder, LinksAtEveryNameTheRunWritesAreRefused) {
  struct Case {
    const char* what;
    std::function<QStringList(HostileFolder&)> plant;
    int exitStatus;
  };
  const std::vector<Case> cases = {
      {"system log", [](HostileFolder& t) { return t.plantLinks("logs", "'SYSTEMLOG_'yyyyMMddHHmmss'.TXT'"); }, 1},
      {"run log", [](HostileFolder& t) { return t.plantLinks("logs", "'LOG_'yyyyMMdd HHmmss'.TXT'"); }, 1},
      {"file set's error listing",
       [](HostileFolder& t) { return t.plantLinks("import", "'ERRORLOG_'ddMMyyyyHHmmss'.PDF'"); }, 1},
      {"run's error listing", [](HostileFolder& t) { return t.plantLinks("logs", "'ERRORLOG_'yyyyMMdd HHmmss'.PDF'"); }, 1},
      {"zip backup", [](HostileFolder& t) { return t.plantLinks("backup", "'BACKUP_'yyyyMMddHHmmss'.ZIP'"); }, 1},
      {"processed copy", [](HostileFolder& t) { return t.plantFixedLinks("processed", {t.emp1}); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolders();
    hubFiles();
    const QStringList links = c.plant(*this);
    ASSERT_FALSE(links.isEmpty());
    EXPECT_EQ(runProgram(), c.exitStatus) << output.toStdString();
    for (const QString& link : links) EXPECT_EQ(KindOf(link), Kind::Link) << link.toStdString();
    expectTargetsIntact();
    // Exit 1: nothing deleted. Exit 2: the file whose copy was refused stays, the other goes.
    EXPECT_EQ(hubFilesLeft(), c.exitStatus == 1 ? QStringList({emp1, family1}) : QStringList{emp1});
  }
  expectNoLeak();
}

// Links and other entries among the hub's files are refused: never read, copied, backed up or
// deleted; the run names them and ends with exit status 2, and a FIFO never hangs it.
TEST_F(HostileFolder, LinksAndFifosAmongTheHubFilesAreRefused) {
  hub(emp1, kEmpHeader + emp("E001"));
  const QString linkToPrivate = run + "/import/" + family1;
  const QString linkToDatabase = run + "/import/AB12_EEMaster_20240106093000.CSV";
  const QString linkOutside = run + "/import/AB12_Leave_20240105093000.TXT";
  const QString fifo = run + "/import/AB12_Leave_20240105093000.CSV";
  ASSERT_EQ(::symlink(privateFile.toUtf8().constData(), linkToPrivate.toUtf8().constData()), 0);
  ASSERT_EQ(::symlink(database.toUtf8().constData(), linkToDatabase.toUtf8().constData()), 0);
  ASSERT_EQ(::symlink(outsideFile.toUtf8().constData(), linkOutside.toUtf8().constData()), 0);
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);

  EXPECT_EQ(runProgram(), 2) << output.toStdString();
  for (const QString& link : {linkToPrivate, linkToDatabase, linkOutside}) EXPECT_EQ(KindOf(link), Kind::Link);
  EXPECT_EQ(KindOf(fifo), Kind::Other);
  EXPECT_FALSE(QFile::exists(run + "/import/" + emp1));  // the good file was read, copied, backed up, deleted
  expectTargetsIntact();
  expectNoLeak();
  const QStringList backups = QDir(run + "/backup").entryList({"BACKUP_*.ZIP"});
  ASSERT_EQ(backups.size(), 1);
  EXPECT_EQ(vh::zip::EntryNames(run + "/backup/" + backups.first()), QStringList{emp1});
  EXPECT_EQ(QDir(run + "/processed").entryList(QDir::Files), QStringList{emp1});
  QString systemLog;
  for (const QString& f : QDir(run + "/logs").entryList({"SYSTEMLOG_*"})) systemLog += readAll(run + "/logs/" + f);
  for (const QString& refused : {linkToPrivate, linkToDatabase, linkOutside})
    EXPECT_TRUE(systemLog.contains("refused: " + refused + " (symbolic link, not followed)")) << refused.toStdString();
  EXPECT_TRUE(systemLog.contains("refused: " + fifo + " (not a regular file)"));
}

// Names that are not UTF-8 are listed, named in the logs with their bytes escaped, failed and
// kept; they hold their places, so the files after them still form the same sets.
TEST_F(HostileFolder, NamesThatAreNotUtf8AreSeenFailedAndKeptInTheirSets) {
  const QString bad1 = DecodeName("AB12_EEMaster_20240105\xfe.CSV"), bad2 = DecodeName("AB12_EEMaster_20240105\xff.CSV");
  hub(emp1, kEmpHeader + emp("E001"));
  hub(bad1, kEmpHeader + emp("E002"));
  hub(bad2, kEmpHeader + emp("E003"));
  // The n-th family file joins the n-th set: the third belongs with the second bad name.
  hub("AB12_Family_1.CSV", kFamilyHeader + "E001,Child One,SON,M,04/06/2018\r\n");
  hub("AB12_Family_2.CSV", kFamilyHeader + "E001,Child Two,SON,M,04/06/2018\r\n");
  hub("AB12_Family_3.CSV", kFamilyHeader + "E001,Child Three,SON,M,04/06/2018\r\n");

  EXPECT_EQ(runProgram(), 2) << output.toStdString();
  QString runLog;
  for (const QString& f : QDir(run + "/logs").entryList({"LOG_*"})) runLog += QString::fromUtf8(readAll(run + "/logs/" + f));
  const QString set3 = "Load Import Employee Filename : " + run + "/import/AB12_EEMaster_20240105\\xFF.CSV\r\n" +
                       "Load Import Family Filename : " + run + "/import/AB12_Family_3.CSV";
  EXPECT_TRUE(runLog.contains(set3)) << runLog.toStdString();
  EXPECT_TRUE(runLog.contains("Uploaded Import Employee Filename : " + run + "/import/AB12_EEMaster_20240105\\xFE.CSV FAILED "));
  EXPECT_TRUE(runLog.contains("Uploaded Import Employee Filename : " + run + "/import/AB12_EEMaster_20240105\\xFF.CSV FAILED "));
  // Both bad names are still there, byte for byte; every family file of the three sets was read.
  EXPECT_EQ(KindOf(run + "/import/" + bad1), Kind::Regular);
  EXPECT_EQ(KindOf(run + "/import/" + bad2), Kind::Regular);
  EXPECT_EQ(column("SELECT NAME FROM FAMILY WHERE EMP_CODE = 'E001' ORDER BY NAME"), QStringList({"Child One", "Child Three", "Child Two"}));
}

// A second run on the same settings file while the first holds it does nothing and says so in one
// line (exit status 3); a lock whose holder was killed is free again.
TEST_F(HostileFolder, ASecondRunOnTheSameSettingsFileTouchesNothing) {
  hubFiles();
  {
    vh::files::RunLock first;  // this test process as the first run
    bool busy = false;
    QString error;
    ASSERT_TRUE(first.tryLock(run + "/KORVO.Ini", &busy, &error));
    EXPECT_EQ(runProgram(), 3) << output.toStdString();
    EXPECT_EQ(output.count("Another import run is in progress on " + run + "/KORVO.Ini: this run did nothing."), 1)
        << output.toStdString();
    EXPECT_EQ(QDir(run + "/logs").entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(hubFilesLeft(), QStringList({emp1, family1}));
  }
  // A real first run (held up before its deletions by PAUSE), a second one while it runs, then the
  // first killed: the kernel gives its lock back and the next run goes ahead.
  vh::db::Connection c;
  c.ConnectPath = run + "/data/PAYROLL1";
  c.connect();
  c.execSql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'PAUSE', '600000')");
  QProcess first;
  first.setProcessEnvironment(vhtest::programEnvironment(run));
  first.start(exeDir() + "velkor-hub", {});
  ASSERT_TRUE(first.waitForStarted());
  // The first run has the lock once its system log is there (probing the lock would take it).
  bool started = false;
  for (int i = 0; i < 6000 && !started && first.state() == QProcess::Running; ++i) {
    started = !QDir(run + "/logs").entryList({"SYSTEMLOG_*"}).isEmpty();
    if (!started) first.waitForFinished(10);
  }
  ASSERT_TRUE(started) << first.readAllStandardError().toStdString();
  EXPECT_EQ(runProgram(), 3) << output.toStdString();
  first.kill();  // SIGKILL
  first.waitForFinished();
  c.execSql("DELETE FROM PSPARA WHERE \"KEY\" = 'PAUSE'");
  c.disconnect();
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  EXPECT_EQ(hubFilesLeft(), QStringList());
}

// The settings file replaced by rename (an editor's save, sed -i) while a run holds the lock: a
// second run still finds the lock taken and touches nothing.
TEST_F(HostileFolder, TheLockHoldsWhenTheSettingsFileIsReplacedByRename) {
  hubFiles();
  vh::db::Connection c;
  c.ConnectPath = run + "/data/PAYROLL1";
  c.connect();
  c.execSql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'PAUSE', '600000')");
  c.disconnect();
  QProcess first;
  first.setProcessEnvironment(vhtest::programEnvironment(run));
  first.start(exeDir() + "velkor-hub", {});
  ASSERT_TRUE(first.waitForStarted());
  bool started = false;
  for (int i = 0; i < 6000 && !started && first.state() == QProcess::Running; ++i) {
    started = !QDir(run + "/logs").entryList({"SYSTEMLOG_*"}).isEmpty();
    if (!started) first.waitForFinished(10);
  }
  ASSERT_TRUE(started) << first.readAllStandardError().toStdString();
  write(run + "/KORVO.Ini.new", readAll(run + "/KORVO.Ini") + "; saved again\n");
  ASSERT_EQ(::rename((run + "/KORVO.Ini.new").toUtf8().constData(), (run + "/KORVO.Ini").toUtf8().constData()), 0);
  EXPECT_EQ(runProgram(), 3) << output.toStdString();
  EXPECT_EQ(output.count("Another import run is in progress on " + run + "/KORVO.Ini: this run did nothing."), 1)
      << output.toStdString();
  first.kill();
  first.waitForFinished();
  EXPECT_EQ(hubFilesLeft(), QStringList({emp1, family1}));
}

// The hidden work files that a killed run left where the run writes (a partial zip in the backup
// folder, a half copy, a half listing) go with the next run, which names each in its system log;
// a link of that pattern, the file it points at, a hub file of that pattern and a work file that a
// live process holds stay.
TEST_F(HostileFolder, WorkFilesThatAKilledRunLeftAreRemovedByTheNext) {
  hubFiles();
  const QStringList leftovers = {run + "/backup/.BACKUP_20240105093015.ZIP.Qm7x2A.part",
                                 run + "/processed/." + emp1 + ".k3Jd90.part",
                                 run + "/logs/.ERRORLOG_20240105 093015.PDF.b8Zz01.part",
                                 run + "/import/.ERRORLOG_05012024093015.PDF.Pq4r5S.part"};
  for (const QString& f : leftovers) write(f, "PK\x03\x04 partial");
  const QString hubWork = run + "/import/." + emp1 + ".Hub123.part";
  const QString held = run + "/backup/.BACKUP_20240105093016.ZIP.Held01.part";
  write(hubWork, "the hub's own upload");
  write(held, "being written");
  const QString link = run + "/backup/.BACKUP_20240105093017.ZIP.Link01.part";
  ASSERT_EQ(::symlink(outsideFile.toUtf8().constData(), link.toUtf8().constData()), 0);
  QProcess holder;  // a live writer of its own work file, in a process of its own
  holder.start("flock", {"-x", held, "sleep", "120"});
  ASSERT_TRUE(holder.waitForStarted());
  QThread::msleep(300);

  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  holder.kill();
  holder.waitForFinished();
  for (const QString& f : leftovers) EXPECT_EQ(KindOf(f), Kind::Missing) << f.toStdString();
  EXPECT_EQ(KindOf(hubWork), Kind::Regular);
  EXPECT_EQ(KindOf(held), Kind::Regular);
  EXPECT_EQ(KindOf(link), Kind::Link);
  expectTargetsIntact();
  const QByteArray log = theSystemLog();
  for (const QString& f : leftovers)
    EXPECT_TRUE(log.contains(("Leftover work file of an earlier run removed : " + f).toUtf8())) << log.toStdString();
}

// Where the file system cannot make a file without a name, the decryption writes under a work name
// it records first; a run killed then leaves that file (decrypted payroll data), which the next run
// removes and names in its system log. Only the very files recorded go: a recorded name another
// file was renamed to since, files of any shape the run did not record (one of the old work-file
// shape among them), a link, a second name of another file, and a recorded file another process
// holds (locked with flock, under a POSIX lock, or open without a lock) stay.
TEST_F(HostileFolder, WorkFilesOfAKilledDecryptionAreRemovedByTheNextOnlyAsRecorded) {
  hubFiles();
  const QString pgp = "AB12_EEMaster_20240106093000.PGP", decrypted = run + "/decrypted/";
  hub(pgp, "encrypted delivery");
  const QString tools = run + "/gpgtool";
  QDir().mkpath(tools);
  QDir().mkpath(decrypted);
  // GnuPG's stand-in: the pass phrase's line, then the encrypted bytes, a CSV on its output.
  write(tools + "/gpg", "#!/bin/sh\nIFS= read -r phrase\ncat > /dev/null\nprintf 'EMP_NO\\r\\nE1\\r\\n'\n");
  ::chmod((tools + "/gpg").toUtf8().constData(), 0700);
  const QString name = decrypted + ".AB12_EEMaster_20240106093000.CSV.";
  const QString own = name + "Ab12Cd.new", replaced = name + "Rp12Cd.new";
  const QString heldFlock = name + "Fl12Cd.new", heldLock = name + "Lk12Cd.new", heldOpen = name + "Op12Cd.new";
  const QStringList recorded = {own, replaced, heldFlock, heldLock, heldOpen};
  for (const QString& f : recorded) write(f, "EMP_NO,EMP_NAME,BASE_WAGE\r\nE001,Tan Mei Ling,52");
  {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    c.execSql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'PGPFILES', :P)", {{"P", run + "/import/*.PGP"}});
    c.execSql("INSERT INTO PGPSETUP (PGPExePath, PassPhrase, outputTo) VALUES (:T, 'phrase', :O)", {{"T", tools}, {"O", decrypted}});
    for (const QString& f : recorded) {
      struct stat st {};
      ASSERT_EQ(::stat(f.toUtf8().constData(), &st), 0);
      c.execSql("INSERT INTO DECRYPTION_WORK_FILE (WORK_PATH, FILE_DEVICE, FILE_INODE) VALUES (:P, :D, :I)",
                {{"P", f}, {"D", qint64(st.st_dev)}, {"I", qint64(st.st_ino)}});
    }
  }
  write(run + "/other", "someone else's");
  ASSERT_EQ(::rename((run + "/other").toUtf8().constData(), replaced.toUtf8().constData()), 0);
  const QStringList others = {name + "Ab12Cd.part", decrypted + ".AB12_EEMaster_20240107093000.CSV.Ab12Cd.new"};
  for (const QString& f : others) write(f, "someone else's");
  const QString link = name + "Link01.new", second = name + "Hard01.new";
  ASSERT_EQ(::symlink(outsideFile.toUtf8().constData(), link.toUtf8().constData()), 0);
  ASSERT_EQ(::link(privateFile.toUtf8().constData(), second.toUtf8().constData()), 0);
  // Held by this process, which is another than the run's: with flock, a POSIX lock, and open.
  const int flocked = ::open(heldFlock.toUtf8().constData(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(flocked, LOCK_EX), 0);
  const int locked = ::open(heldLock.toUtf8().constData(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(locked, F_OFD_SETLK, &lock), 0);
  const int opened = ::open(heldOpen.toUtf8().constData(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(opened, 0);

  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  for (const int fd : {flocked, locked, opened}) ::close(fd);
  EXPECT_EQ(KindOf(own), Kind::Missing);
  const QByteArray log = theSystemLog();
  EXPECT_TRUE(log.contains(("Leftover work file of an earlier run removed : " + own).toUtf8())) << log.toStdString();
  EXPECT_FALSE(log.contains(("Leftover work file of an earlier run removed : " + replaced).toUtf8())) << log.toStdString();
  EXPECT_EQ(readAll(replaced), "someone else's");
  for (const QString& f : others + QStringList{second, heldFlock, heldLock, heldOpen}) EXPECT_EQ(KindOf(f), Kind::Regular) << f.toStdString();
  for (const QString& f : {heldFlock, heldLock, heldOpen})
    EXPECT_TRUE(output.contains("kept: " + f + " (work file of a decryption, not removed: another process")) << output.toStdString();
  EXPECT_EQ(KindOf(link), Kind::Link);
  expectTargetsIntact();
  EXPECT_EQ(readAll(decrypted + "AB12_EEMaster_20240106093000.CSV"), "EMP_NO\r\nE1\r\n");
  vh::db::Connection c;
  c.ConnectPath = run + "/data/PAYROLL1";
  c.connect();
  EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM DECRYPTION_WORK_FILE").toInt(), 3);  // the three held ones
}

// Where the file system makes no file without a name and gives no leases (NFS, CIFS: the program
// runs with both refused), the decryption writes under a work name. The hub's employee file comes
// encrypted; GnuPG's stand-in hands the encrypted bytes back, which decrypt to the employee file.
class WithoutUnnamedFilesOrLeases : public HostileFolder {
 public:
  QString pgp;
  const QByteArray plain = kEmpHeader + emp("E001");

  void SetUp() override {
    HostileFolder::SetUp();
    if (IsSkipped()) return;
    pgp = run + "/import/AB12_EEMaster_20240105093000.PGP";
    write(pgp, plain);
    const QString tools = run + "/gpgtool";
    QDir().mkpath(tools);
    write(tools + "/gpg", "#!/bin/sh\nIFS= read -r phrase\n[ -z \"$STAND_IN_REFUSES\" ] || exit 2\nexec cat\n");
    ::chmod((tools + "/gpg").toUtf8().constData(), 0700);
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    c.execSql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'PGPFILES', :P)", {{"P", run + "/import/*.PGP"}});
    c.execSql("INSERT INTO PGPSETUP (PGPExePath, PassPhrase, outputTo) VALUES (:T, 'phrase', :O)", {{"T", tools}, {"O", run + "/import"}});
  }
  // The program's environment, for the settings file in `settingsDir`, with both refused.
  QProcessEnvironment environment(const QString& settingsDir) const {
    QProcessEnvironment env = vhtest::programEnvironment(settingsDir);
    env.insert("LD_PRELOAD", VH_WITHOUT_UNNAMED_FILES_OR_LEASES);
    return env;
  }
  QStringList workFiles() const { return QDir(run + "/import").entryList({".*.new"}, QDir::Files | QDir::Hidden | QDir::System); }
  QString systemLogs() const {
    QString all;
    for (const QString& log : QDir(run + "/logs").entryList({"SYSTEMLOG_*"}, QDir::Files)) all += QString::fromUtf8(readAll(run + "/logs/" + log));
    return all;
  }
  // The employee file was imported, as decrypted, and the encrypted file moved away.
  void expectImported() {
    EXPECT_EQ(column("SELECT EMP_NO FROM EMPLOYEE"), QStringList{"E001"});
    EXPECT_EQ(column("SELECT CONTENT_HASH FROM IMPORTED_FILE WHERE FILE_NAME = 'AB12_EEMaster_20240105093000.CSV'"),
              QStringList{QString::fromLatin1(QCryptographicHash::hash(plain, QCryptographicHash::Sha256).toHex())});
    EXPECT_EQ(KindOf(pgp), Kind::Missing);
    EXPECT_EQ(readAll(run + "/processed/AB12_EEMaster_20240105093000.CSV"), plain);
    EXPECT_EQ(workFiles(), QStringList());
  }
};

// A run of the same database under another settings file (another run lock) sweeps while the first
// is held mid-decryption, its work file recorded and open. The work file is held locked, so the
// sweep leaves it without leases, and says so without calling it stopped; the first's decryption
// then ends whole and its employee file is imported. (GnuPG's stand-in refuses the second run's
// decryption, so that the second imports nothing itself: only its sweep meets the first's work
// file.)
TEST_F(WithoutUnnamedFilesOrLeases, ALiveDecryptionsWorkFileIsLeftToItByAnotherRunsSweep) {
  vhtest::PausedProgram first(run, "decrypting:1", QString(), environment(run));
  ASSERT_TRUE(first.waitForPause());
  ASSERT_EQ(workFiles().size(), 1);
  const QString work = run + "/import/" + workFiles().first();
  EXPECT_EQ(column("SELECT WORK_PATH FROM DECRYPTION_WORK_FILE"), QStringList{work});

  const QString second = run + "/second";
  QDir().mkpath(second);
  write(second + "/KORVO.Ini", ("[PATH]\nDATAPATH=" + run + "/data/PAYROLL1\n").toUtf8());
  QProcessEnvironment env = environment(second);
  env.insert("STAND_IN_REFUSES", "1");
  EXPECT_EQ(vhtest::runTool(exeDir() + "velkor-hub", {}, env, &output), 2) << output.toStdString();
  EXPECT_EQ(KindOf(work), Kind::Regular);
  EXPECT_TRUE(output.contains("kept: " + work + " (work file of a decryption, not removed: another process holds it locked)"))
      << output.toStdString();
  EXPECT_FALSE(systemLogs().contains("Leftover work file of an earlier run removed")) << systemLogs().toStdString();
  EXPECT_FALSE(systemLogs().contains("stopped") || output.contains("stopped")) << output.toStdString();

  first.goOn();
  EXPECT_EQ(first.finish(&output), 0) << output.toStdString();
  expectImported();
  EXPECT_EQ(column("SELECT COUNT(*) FROM DECRYPTION_WORK_FILE"), QStringList{"0"});
}

// A run killed once the decrypted bytes are whole leaves its work file, which the database
// recorded; the file system is then mounted again, which gives it another device number. The next
// run knows the file by its name and inode: it removes it, names it in the system log, and
// decrypts and imports the employee file.
TEST_F(WithoutUnnamedFilesOrLeases, AKilledDecryptionsWorkFileIsRemovedThoughItsDeviceNumberChanged) {
  QProcessEnvironment env = environment(run);
  env.insert("VH_TEST_STOP_AT", "decrypted:1");
  ASSERT_EQ(vhtest::runTool(exeDir() + "velkor-hub", {}, env, &output), -1) << output.toStdString();
  ASSERT_EQ(workFiles().size(), 1);
  const QString work = run + "/import/" + workFiles().first();
  EXPECT_EQ(readAll(work), plain);
  {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    EXPECT_EQ(c.execSql("UPDATE DECRYPTION_WORK_FILE SET FILE_DEVICE = FILE_DEVICE + 1 WHERE WORK_PATH = :P", {{"P", work}}), 1);
  }

  EXPECT_EQ(vhtest::runTool(exeDir() + "velkor-hub", {}, environment(run), &output), 0) << output.toStdString();
  EXPECT_EQ(KindOf(work), Kind::Missing);
  EXPECT_TRUE(systemLogs().contains("Leftover work file of an earlier run removed : " + work)) << systemLogs().toStdString();
  expectImported();
  EXPECT_EQ(column("SELECT COUNT(*) FROM DECRYPTION_WORK_FILE"), QStringList{"0"});
}

// A full log folder ends the run with exit status 1 before anything is deleted, and the run log
// says "Log file created" only of a listing that is whole. The folder is a small file system of
// its own, mounted in a private mount namespace for the run alone.
TEST_F(HostileFolder, AFullLogFolderEndsTheRunBeforeAnythingIsDeleted) {
  if (QProcess::execute("unshare", {"-r", "-m", "sh", "-c", "mount -t tmpfs -o size=4k none " + run + "/logs"}) != 0)
    GTEST_SKIP() << "no private mount namespace here";
  const struct {
    const char* what;
    int freePages;  // of 4 KB, left for the logs
  } cases[] = {{"no room for the system log", 0}, {"room for the text logs, not for the listing", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolders();
    hubFiles();
    QDir().mkpath(run + "/logs-copy");
    QProcess p;
    p.setProcessEnvironment(vhtest::programEnvironment(run));
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The folder's own size less a filler; the logs are copied out before the mount goes.
    p.start("unshare", {"-r", "-m", "sh", "-c",
                        "mount -t tmpfs -o size=" + QString::number((c.freePages + 1) * 4) +
                            "k none \"$1\" && head -c 4096 /dev/zero > \"$1/filler\" && \"$2\"; rc=$?; cp \"$1\"/*.TXT \"$3\"/ 2>/dev/null; exit $rc",
                        "sh", run + "/logs", exeDir() + "velkor-hub", run + "/logs-copy"});
    ASSERT_TRUE(p.waitForFinished(120000));
    output = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("No space left on device")) << output.toStdString();
    EXPECT_EQ(hubFilesLeft(), QStringList({emp1, family1}));
    QString runLog;
    for (const QString& f : QDir(run + "/logs-copy").entryList({"LOG_*"})) runLog += readAll(run + "/logs-copy/" + f);
    EXPECT_FALSE(runLog.contains("Log file created")) << runLog.toStdString();
  }
}

// Second names of the payroll database planted where the run reads (a hub file's name) and where
// it sweeps work files, while another program writes through its own SQLite connection all along.
// Closing any descriptor of the database's file drops every POSIX lock SQLite holds on it in the
// process: the run must never open those names. So the run still holds its lock on the database
// while it deletes the files (probed as another program sees it), the planted names stay (the hub
// file refused with its reason, exit status 2), and every committed outside write is there.
TEST_F(HostileFolder, SecondNamesOfTheDatabaseAreNeverOpenedAndTheDatabaseKeepsItsLocks) {
  hubFiles();
  const QStringList planted = {run + "/import/AB12_Family_20240101093000.CSV", run + "/processed/.payroll.sqlite.abc123.part",
                               run + "/logs/.payroll.sqlite.abc123.part"};
  {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    c.execSql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'PAUSE', '1500')");
    c.execSql("CREATE TABLE OUTSIDE_NOTE (N INTEGER)");
  }
  for (const QString& name : planted) ASSERT_EQ(::link(database.toUtf8().constData(), name.toUtf8().constData()), 0) << name.toStdString();

  QProcess program;
  program.setProcessEnvironment(vhtest::programEnvironment(run));
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(exeDir() + "velkor-hub", {});
  ASSERT_TRUE(program.waitForStarted());
  int probes = 0, lockHeld = 0;
  while (program.state() != QProcess::NotRunning) {
    outsideWrite();
    // Once the set is done (the run log says so) the run deletes its files, one per PAUSE; the
    // employee file goes first.
    QString runLog;
    for (const QString& f : QDir(run + "/logs").entryList({"LOG_*"}, QDir::Files)) runLog += readAll(run + "/logs/" + f);
    if ((runLog.contains("Log file created") || runLog.contains("Import data completed")) && QFile::exists(run + "/import/" + emp1)) {
      ++probes;
      if (runHoldsDatabaseLock(program.processId())) ++lockHeld;
    }
    program.waitForFinished(100);
  }
  output = QString::fromUtf8(program.readAll());
  EXPECT_EQ(program.exitCode(), 2) << output.toStdString();
  EXPECT_GT(probes, 2);
  EXPECT_EQ(lockHeld, probes) << "the run lost its lock on the database";
  outsideWrite();
  EXPECT_GT(outsideCommitted, 5);
  vh::db::Connection c;
  c.ConnectPath = run + "/data/PAYROLL1";
  c.connect();
  EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM OUTSIDE_NOTE").toInt(), outsideCommitted);
  EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E001'").toInt(), 1);
  EXPECT_EQ(c.scalar("PRAGMA integrity_check").toString(), "ok");
  for (const QString& name : planted) EXPECT_EQ(KindOf(name), Kind::Regular) << name.toStdString();
  // The planted name is the set's family file (the first of its mask): refused, and the family
  // file after it waits for a set of its own.
  EXPECT_EQ(hubFilesLeft(), QStringList({"AB12_Family_20240101093000.CSV", family1}));
  const QByteArray log = theSystemLog();
  EXPECT_TRUE(log.contains(("refused: " + planted[0] + " (a file with other names (hard links))").toUtf8())) << log.toStdString();
  EXPECT_FALSE(log.contains("Leftover work file")) << log.toStdString();
}

// The sweep removes only the work files of the names the run's own writers give, letter case
// included: names that merely fit a wider pattern stay.
TEST_F(HostileFolder, TheSweepRemovesOnlyTheWorkFilesOfTheRunsOwnNames) {
  hubFiles();
  const QStringList others = {run + "/logs/.my-notes.txt.backup.part", run + "/import/.ERRORLOG_my notes.PDF.qwerty.part",
                              run + "/import/.errorlog_lower.pdf.ABCDEF.part", run + "/logs/.ERRORLOG_20240105 093015.pdf.b8Zz01.part",
                              run + "/backup/.BACKUP_2024.ZIP.Qm7x2A.part", run + "/logs/.SYSTEMLOG_20240105093015.TXT.Qm7x2A.part",
                              run + "/processed/.my-notes.txt.backup.part", run + "/processed/.AB12_Payslips_2024.PDF.Qm7x2A.part"};
  const QStringList own = {run + "/logs/.ERRORLOG_20240105 093015.PDF.b8Zz01.part", run + "/import/.ERRORLOG_05012024093015.PDF.Pq4r5S.part",
                           run + "/backup/.BACKUP_20240105093015.ZIP.Qm7x2A.part",
                           run + "/processed/.AB12_Family_20240105093000.CSV.Qm7x2A.part"};
  for (const QString& f : others + own) write(f, "partial");
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  for (const QString& f : others) EXPECT_EQ(KindOf(f), Kind::Regular) << f.toStdString();
  for (const QString& f : own) EXPECT_EQ(KindOf(f), Kind::Missing) << f.toStdString();
}

// A run that cannot take the run lock for another reason than a run holding it (a link planted at
// the lock file's name, a FIFO, a second name of the database) cannot know it runs alone: it
// touches nothing, says why, and ends with status 1; what is at the name stays as it was.
TEST_F(HostileFolder, ARunThatCannotTakeTheLockTouchesNothing) {
  const QString lockFile = run + "/KORVO.Ini.lock";
  const QList<std::function<void()>> plants = {
      [&] { ASSERT_EQ(::symlink(privateFile.toUtf8().constData(), lockFile.toUtf8().constData()), 0); },
      [&] { ASSERT_EQ(::mkfifo(lockFile.toUtf8().constData(), 0600), 0); },
      [&] { ASSERT_EQ(::link(database.toUtf8().constData(), lockFile.toUtf8().constData()), 0); }};
  for (const auto& plant : plants) {
    freshFolders();
    hubFiles();
    plant();
    EXPECT_EQ(runProgram(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains("Cannot take the run lock: " + lockFile)) << output.toStdString();
    EXPECT_EQ(hubFilesLeft(), QStringList({emp1, family1}));
    EXPECT_EQ(QDir(run + "/logs").entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(readAll(privateFile), kPrivate);
    ::unlink(lockFile.toUtf8().constData());
  }
  hubFiles();
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  EXPECT_EQ(hubFilesLeft(), QStringList());
}

// Puts `bytes` (as many as the file holds) in place of what the file at `path` holds, in the
// file itself or as a new file renamed over it, and gives it back its modification time: its
// size and time then say that nothing changed.
void replaceKeepingSizeAndTime(const QString& path, const QByteArray& bytes, bool inPlace) {
  struct stat st {};
  ASSERT_EQ(::stat(path.toUtf8().constData(), &st), 0);
  ASSERT_EQ(qint64(st.st_size), bytes.size());
  const QString target = inPlace ? path : QFileInfo(path).path() + "/.replacement";
  const int fd = ::open(target.toUtf8().constData(), inPlace ? O_WRONLY : O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.constData(), bytes.size(), 0), bytes.size());
  ::close(fd);
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, target.toUtf8().constData(), times, 0), 0);
  if (!inPlace) ASSERT_EQ(::rename(target.toUtf8().constData(), path.toUtf8().constData()), 0);
}

// A hub file replaced between its set's validation pass and its import pass by one of the same
// size whose modification time is put back, in the file itself or renamed over it, is not the file
// that was validated: its set fails whole (exit status 1, nothing of the set stored, every file
// kept, the reason in the system log). A workbook rewritten in place fails its part's checksum,
// but only at the part's end, after its rows were read; one renamed over it is sound. The same
// sets unchanged are imported.
// The example's employee workbook (E007 and E008) with its parts stored, so that a value of the
// sheet can be changed in the file's own bytes (E007's wage becomes 9100.5): as it is, with that
// value changed in its bytes alone (its part's checksum then fails), and made again with the value
// changed (a sound workbook of the same size).
struct EmployeeWorkbooks {
  QByteArray book, damaged, sound;
};
EmployeeWorkbooks employeeWorkbooks(const QString& folder) {
  using namespace vh::workbook::testing;
  EmployeeWorkbooks w;
  std::map<QString, QByteArray> parts = ReadXlsxParts(kExamples + "/hub/AB12_EEMaster_20240108093000.XLSX");
  EXPECT_TRUE(parts["xl/worksheets/sheet1.xml"].contains("<v>4100.5</v>"));
  WriteXlsx(folder + "/book.xlsx", parts, true);
  w.book = readAll(folder + "/book.xlsx");
  w.damaged = w.book;
  w.damaged.replace("<v>4100.5</v>", "<v>9100.5</v>");
  parts["xl/worksheets/sheet1.xml"].replace("<v>4100.5</v>", "<v>9100.5</v>");
  WriteXlsx(folder + "/book.xlsx", parts, true);
  w.sound = readAll(folder + "/book.xlsx");
  QFile::remove(folder + "/book.xlsx");
  EXPECT_NE(w.damaged, w.book);
  EXPECT_NE(w.sound, w.damaged);
  EXPECT_EQ(w.sound.size(), w.book.size());
  return w;
}

TEST_F(HostileFolder, AFileReplacedBetweenThePassesFailsItsSetAndNothingOfTheSetIsStored) {
  const QString book = "AB12_EEMaster_20240105093000.XLSX";
  const EmployeeWorkbooks books = employeeWorkbooks(run);
  const QByteArray &bookBytes = books.book, &damagedBook = books.damaged, &soundBook = books.sound;
  const QByteArray text = kEmpHeader + emp("E001") + emp("E003", "31/02/2024");
  QByteArray otherText = text;
  otherText.replace("E001", "E007");

  struct Case {
    const char* what;
    bool workbook;
    QByteArray replacement;  // empty: the file stays as it is
    bool inPlace;
  };
  const std::vector<Case> cases = {
      {"a text file unchanged", false, {}, true},
      {"a text file rewritten in place", false, otherText, true},
      {"a text file renamed over", false, otherText, false},
      {"a workbook unchanged", true, {}, true},
      {"a workbook rewritten in place", true, damagedBook, true},
      {"a workbook renamed over", true, soundBook, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolders();
    makeDatabase();
    const QString employeeFile = c.workbook ? book : emp1;
    hub(employeeFile, c.workbook ? bookBytes : text);
    hub(family1, kFamilyHeader + (c.workbook ? "E007" : "E001") + ",Tan Jun Kai,SON,M,04/06/2018\r\n");

    PausedProgram program(run, "between-passes");
    ASSERT_TRUE(program.waitForPause());
    if (!c.replacement.isEmpty()) replaceKeepingSizeAndTime(run + "/import/" + employeeFile, c.replacement, c.inPlace);
    program.goOn();
    const int status = program.finish(&output);

    vh::db::Connection db;
    db.ConnectPath = run + "/data/PAYROLL1";
    db.connect();
    const auto employees = [&](const QString& where) { return db.scalar("SELECT COUNT(*) FROM EMPLOYEE WHERE " + where).toInt(); };
    if (c.replacement.isEmpty()) {
      EXPECT_EQ(status, 0) << output.toStdString();
      EXPECT_EQ(employees(c.workbook ? "EMP_NO IN ('E007', 'E008')" : "EMP_NO = 'E001'"), c.workbook ? 2 : 1);
      EXPECT_EQ(hubFilesLeft(), QStringList());
      continue;
    }
    EXPECT_EQ(status, 1) << output.toStdString();
    expectSetFailedForChangedFile(employeeFile, c.replacement, {employeeFile, family1});
  }
}

// Bytes written into a workbook through a shared mapping between its set's validation pass and its
// import pass, moving neither its size nor its times, and put back once the import pass has read
// them: every piece the import pass read was held to the fingerprint its set took when it opened
// the file, so the set fails whole (exit status 1, nothing of it stored, every file kept, the
// reason in the system log), although the file holds its own bytes again by the set's commit.
TEST_F(HostileFolder, AWorkbookWrittenThroughASharedMappingBetweenItsPassesFailsItsSet) {
  const QString book = "AB12_EEMaster_20240105093000.XLSX";
  const EmployeeWorkbooks books = employeeWorkbooks(run);
  hub(book, books.book);
  hub(family1, kFamilyHeader + "E007,Tan Jun Kai,SON,M,04/06/2018\r\n");
  vhtest::SharedMapping mapping(run + "/import/" + book);
  ASSERT_TRUE(mapping.valid());
  // The reads: the workbook and the family file validated (1, 2), then imported (3, 4).
  PausedProgram program(run, "between-passes,after-read:3");
  ASSERT_TRUE(program.waitForPause());
  mapping.write(books.sound);
  program.goOn();
  // (Had the kernel written the mapped pages back meanwhile, the write would have moved the file's
  // times, and the set would have failed before the import pass read it.)
  const bool readByTheImportPass = program.waitForPause();
  mapping.write(books.book);
  if (readByTheImportPass) program.goOn();
  EXPECT_EQ(program.finish(&output), 1) << output.toStdString();
  expectSetFailedForChangedFile(book, books.book, {book, family1});
}

// What the run checked of a hub file is what its reader reads: a second name of the payroll
// database, or a symbolic link to a file of planted rows, put at a set's file name between the
// run's look at the file and its reader is never opened. The reader reads the file that was
// there; the run keeps its locks on the database all along (probed as another program sees them)
// while another program commits through its own connection, and, the name no longer naming the
// file that was read, the set fails whole: nothing of it stored, every outside commit there, the
// planted name and what it points at as they were.
TEST_F(HostileFolder, ANameReplacedBeforeItsReaderIsNeverOpenedAndTheSetFails) {
  const QString planted = run + "/outside/family.csv";
  write(planted, kFamilyHeader + "E001,Planted Child,SON,M,01/01/2020\r\n");
  struct Case {
    const char* what;
    bool hardLink;
  };
  for (const Case& c : {Case{"a second name of the database", true}, Case{"a symbolic link", false}}) {
    SCOPED_TRACE(c.what);
    freshFolders();
    makeDatabase();
    {
      vh::db::Connection db;
      db.ConnectPath = run + "/data/PAYROLL1";
      db.connect();
      db.execSql("CREATE TABLE OUTSIDE_NOTE (N INTEGER)");
    }
    outsideCommitted = 0;
    outsideWrite();
    hubFiles();
    const QString name = run + "/import/" + family1;
    // The reads: the employee file and the family file validated (1, 2), then imported (3, 4).
    PausedProgram program(run, "before-read:4,after-read:4");
    ASSERT_TRUE(program.waitForPause());
    ASSERT_EQ(::unlink(name.toUtf8().constData()), 0);
    if (c.hardLink)
      ASSERT_EQ(::link(database.toUtf8().constData(), name.toUtf8().constData()), 0);
    else
      ASSERT_EQ(::symlink(planted.toUtf8().constData(), name.toUtf8().constData()), 0);
    program.goOn();
    ASSERT_TRUE(program.waitForPause());
    EXPECT_TRUE(runHoldsDatabaseLock(program.pid())) << "the run lost its lock on the database";
    program.goOn();
    const int status = program.finish(&output);
    for (int i = 0; i < 3; ++i) outsideWrite();

    EXPECT_EQ(status, 1) << output.toStdString();
    vh::db::Connection db;
    db.ConnectPath = run + "/data/PAYROLL1";
    db.connect();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM OUTSIDE_NOTE").toInt(), outsideCommitted);
    EXPECT_EQ(outsideCommitted, 4);
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM EMPLOYEE").toInt(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FAMILY").toInt(), 0);
    EXPECT_EQ(KindOf(name), c.hardLink ? Kind::Regular : Kind::Link);
    EXPECT_EQ(hubFilesLeft(), QStringList({emp1, family1}));
    EXPECT_EQ(readAll(planted), kFamilyHeader + "E001,Planted Child,SON,M,01/01/2020\r\n");
    const QByteArray log = theSystemLog();
    EXPECT_TRUE(log.contains("File changed while the run was reading it")) << log.toStdString();
    EXPECT_TRUE(log.contains(name.toUtf8())) << log.toStdString();
    ::unlink(name.toUtf8().constData());
  }
  expectTargetsIntact();
}

// A run stopped after the commit of its first set leaves that set's files with their journal
// entries standing; the next run finds them already imported and lets them go as read: a file of
// the masks before the sets are formed, the career file that ID2 names (which every set keeps) in
// its set. A new delivery put at such a name after that look is not what was found imported: it
// is not copied, backed up or deleted, but kept with its reason, and a later run reads it.
TEST_F(HostileFolder, ADeliveryPutAtTheNameOfAFileFoundAlreadyImportedIsKeptAndReadByTheNextRun) {
  const QString emp2 = "AB12_EEMaster_20240106093000.CSV", family2 = "AB12_Family_20240106093000.CSV";
  const QString career = "career.CSV";
  const QByteArray firstFamily = kFamilyHeader + "E001,Tan Jun Kai,SON,M,04/06/2018\r\n";
  const QByteArray careerHeader = "EMP_CODE,CODE,PROGRESSION_DATE,PAY_EFFECTIVE_DATE,NEW_SALARY,DEPARTMENT,CODE_DESC\r\n";
  const QByteArray firstCareer = careerHeader + "E001,FJOIN,01/03/2019,01/03/2019,4500.00,FIN,Joined\r\n";
  struct Case {
    const char* what;
    bool careerOfId2;  // the replaced file: the career file ID2 names, else the first family file
  };
  for (const Case& c : {Case{"found before the sets are formed", false}, Case{"found in its set", true}}) {
    SCOPED_TRACE(c.what);
    freshFolders();
    makeDatabase();
    if (c.careerOfId2) {
      vh::db::Connection db;
      db.ConnectPath = run + "/data/PAYROLL1";
      db.connect();
      db.execSql("DELETE FROM PSPARA WHERE CODE = 'INTERFAC' AND \"KEY\" = 'CAREER_FILE_AUTO'");
      db.execSql("INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'ID2', 'Career file', :F)",
                 {{"F", run + "/import/" + career}});
      hub(career, firstCareer);
    }
    const QString replaced = c.careerOfId2 ? career : family1;
    const QByteArray newDelivery = c.careerOfId2 ? firstCareer + "E001,INCR,01/01/2022,01/01/2022,4800.00,FIN,Increment\r\n"
                                                 : firstFamily + "E001,Tan Mei Ling,DAUGHTER,F,09/09/2020\r\n";
    hub(emp1, kEmpHeader + emp("E001"));
    hub(family1, firstFamily);
    hub(emp2, kEmpHeader + emp("E002"));
    hub(family2, kFamilyHeader + "E002,Lee Wei,SON,M,01/02/2019\r\n");
    QProcessEnvironment env = vhtest::programEnvironment(run);
    env.insert("VH_TEST_STOP_AT", "after-commit:1");
    ASSERT_EQ(vhtest::runTool(exeDir() + "velkor-hub", {}, env, &output), -1);

    {
      // The second set's first read comes after both looks for files already imported.
      PausedProgram program(run, "before-read:1");
      ASSERT_TRUE(program.waitForPause());
      write(run + "/import/.delivery", newDelivery);
      ASSERT_EQ(::rename((run + "/import/.delivery").toUtf8().constData(), (run + "/import/" + replaced).toUtf8().constData()), 0);
      program.goOn();
      program.finish(&output);
    }
    QByteArray runLogs;
    for (const QString& log : QDir(run + "/logs").entryList({"LOG_*"}, QDir::Files)) runLogs += readAll(run + "/logs/" + log);
    EXPECT_TRUE(runLogs.contains(("Already imported, not imported again : " + run + "/import/" + replaced).toUtf8())) << runLogs.toStdString();
    EXPECT_EQ(hubFilesLeft(), c.careerOfId2 ? QStringList() : QStringList{family1}) << output.toStdString();
    EXPECT_TRUE(QFile::exists(run + "/import/" + replaced));
    EXPECT_EQ(readAll(run + "/import/" + replaced), newDelivery);
    EXPECT_TRUE(output.contains("kept: " + run + "/import/" + replaced + " (failed: changed since this run read it)")) << output.toStdString();
    EXPECT_NE(readAll(run + "/processed/" + replaced), newDelivery);

    // With the next employee file, the next run reads the new delivery.
    hub("AB12_EEMaster_20240107093000.CSV", kEmpHeader + emp("E001"));
    EXPECT_EQ(runProgram(), 0) << output.toStdString();
    EXPECT_FALSE(QFile::exists(run + "/import/" + replaced));
    vh::db::Connection db;
    db.ConnectPath = run + "/data/PAYROLL1";
    db.connect();
    if (c.careerOfId2)
      EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM EMP_PROS WHERE EMP_CODE = 'E001' AND CODE = 'INCR'").toInt(), 1);
    else
      EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E001' AND NAME = 'Tan Mei Ling'").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FAMILY WHERE EMP_CODE = 'E002'").toInt(), 1);
  }
}

// The deletion takes the very file the deletion gate judged, with the bytes it judged, and nothing
// else. Between the gate and the deletion: a file renamed over it, the file written in place (its
// size and time put back) or through a shared mapping (moving neither), a second name given to it,
// a link or a FIFO put at the name keep what is at the name for the next run, each with its
// reason. While the deletion holds the file aside to check it: its bytes written through a shared
// mapping, or with write() once they were hashed, put it back under its name, kept; a file renamed
// over its name stays, untouched and named, and the judged file goes. The file left as it was goes.
TEST_F(HostileFolder, TheDeletionTakesOnlyTheFileItJudged) {
  const QByteArray text = kEmpHeader + emp("E001");
  QByteArray other = text;
  other.replace("E001", "E009");
  std::unique_ptr<vhtest::SharedMapping> mapping;
  struct Case {
    const char* what;
    std::function<void(const QString& name)> change;  // null: the file stays as it is
    const char* reason;                                // of the file kept at the name; empty: none
    QByteArray left;                                   // what the name holds afterwards; empty: nothing
    const char* pauseAt = "before-deletion:1";
  };
  const std::vector<Case> cases = {
      {"left as it was", nullptr, "", ""},
      {"a file renamed over it", [&](const QString& name) { replaceKeepingSizeAndTime(name, other, false); },
       "cannot be deleted: another file was put at its name after it was checked for deletion", other},
      {"written in place", [&](const QString& name) { replaceKeepingSizeAndTime(name, other, true); },
       "cannot be deleted: it changed after it was checked for deletion", other},
      {"written through a shared mapping", [&](const QString&) { mapping->write(other); },
       "cannot be deleted: it changed after it was checked for deletion", other},
      {"given a second name", [&](const QString& name) { ASSERT_EQ(::link(name.toUtf8().constData(), (run + "/outside/second").toUtf8().constData()), 0); },
       "cannot be deleted: it changed after it was checked for deletion", text},
      {"a link put at its name",
       [&](const QString& name) {
         ASSERT_EQ(::unlink(name.toUtf8().constData()), 0);
         ASSERT_EQ(::symlink(privateFile.toUtf8().constData(), name.toUtf8().constData()), 0);
       },
       "cannot be deleted: symbolic link", kPrivate},
      {"a FIFO put at its name",
       [&](const QString& name) {
         ASSERT_EQ(::unlink(name.toUtf8().constData()), 0);
         ASSERT_EQ(::mkfifo(name.toUtf8().constData(), 0600), 0);
       },
       "cannot be deleted: not a regular file", ""},
      {"written through a shared mapping while it is aside", [&](const QString&) { mapping->write(other); },
       "cannot be deleted: it changed after it was checked for deletion", other, "moved-aside:1"},
      {"a file renamed over its name while it is aside",
       [&](const QString& name) {
         write(run + "/import/.delivery", other);
         ASSERT_EQ(::rename((run + "/import/.delivery").toUtf8().constData(), name.toUtf8().constData()), 0);
       },
       "a delivery came to its name while the file imported was being deleted; a later run reads it", other, "moved-aside:1"},
      {"written with write() once its bytes aside were hashed",
       [&](const QString&) {
         const QStringList aside = QDir(run + "/import").entryList({"*.deleting"}, QDir::Files | QDir::Hidden);
         ASSERT_EQ(aside.size(), 1);
         const int fd = ::open((run + "/import/" + aside.first()).toUtf8().constData(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::pwrite(fd, other.constData(), other.size(), 0), other.size());
         ::close(fd);
       },
       "cannot be deleted: it changed after it was checked for deletion", other, "hashed-aside:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshFolders();
    makeDatabase();
    ::unlink((run + "/outside/second").toUtf8().constData());
    hub(emp1, text);
    const QString name = run + "/import/" + emp1;
    mapping = std::make_unique<vhtest::SharedMapping>(name);  // made before the run opens the file
    PausedProgram program(run, c.pauseAt);
    ASSERT_TRUE(program.waitForPause());
    if (c.change) c.change(name);
    program.goOn();
    EXPECT_EQ(program.finish(&output), 0) << output.toStdString();
    mapping.reset();
    EXPECT_EQ(hubFilesLeft(), c.left.isEmpty() && QString(c.reason).isEmpty() ? QStringList() : QStringList{emp1});
    if (KindOf(name) != Kind::Other) EXPECT_EQ(readAll(name), c.left);
    EXPECT_EQ(QDir(run + "/import").entryList({"*.deleting"}, QDir::Files | QDir::Hidden | QDir::System), QStringList());
    if (QString(c.reason).isEmpty())
      EXPECT_FALSE(output.contains("kept: " + name)) << output.toStdString();
    else
      EXPECT_TRUE(output.contains("kept: " + name + " (" + c.reason)) << output.toStdString();
    ::unlink(name.toUtf8().constData());
  }
  EXPECT_EQ(readAll(privateFile), kPrivate);
}

// A run stopped while a hub file it deletes is aside (moved to its work name, not yet checked or
// unlinked) leaves nothing lost or hidden: the next run deletes the file it imported, as the stopped
// run would have (never importing it again), and puts any other back under its name to read it (its
// bytes written through a shared mapping after the check). A file the deletion could not put back
// (a delivery was put at its name meanwhile) stays under its work name, noted, until a run finds
// its name free and reads it.
TEST_F(HostileFolder, AFileLeftAsideByAStoppedDeletionIsDeletedOrReadByALaterRun) {
  const QByteArray text = kEmpHeader + emp("E001");
  QByteArray written = text, delivery = text;
  written.replace("E001", "E009");
  delivery.replace("E001", "E008");
  const QString name = run + "/import/" + emp1;
  const auto workFiles = [&] { return QDir(run + "/import").entryList({"*.deleting"}, QDir::Files | QDir::Hidden | QDir::System); };
  // The employees stored, and how often the employee file was imported.
  const auto employees = [&] {
    return std::make_pair(column("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO"),
                          column("SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = '" + emp1 + "'").value(0).toInt());
  };
  const auto systemLogs = [&] {
    QByteArray all;
    for (const QString& f : QDir(run + "/logs").entryList({"SYSTEMLOG_*"}, QDir::Files)) all += readAll(run + "/logs/" + f);
    return all;
  };

  // Stopped with the judged file aside: the next run finishes its deletion.
  hubFiles();
  QProcessEnvironment env = vhtest::programEnvironment(run);
  env.insert("VH_TEST_STOP_AT", "moved-aside:1");
  ASSERT_EQ(vhtest::runTool(exeDir() + "velkor-hub", {}, env, &output), -1) << output.toStdString();
  EXPECT_EQ(workFiles().size(), 1);
  EXPECT_EQ(hubFilesLeft(), QStringList{family1});
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  EXPECT_EQ(hubFilesLeft(), QStringList());
  EXPECT_EQ(workFiles(), QStringList());
  EXPECT_EQ(employees(), std::make_pair(QStringList({"E001", "E003"}), 1));  // imported once
  EXPECT_TRUE(systemLogs().contains(("Deletion begun by an earlier run finished : " + name).toUtf8())) << systemLogs().toStdString();

  // Its bytes written after the check, and stopped with it aside: the next run reads it again.
  freshFolders();
  makeDatabase();
  hub(emp1, text);
  {
    vhtest::SharedMapping mapping(name);
    PausedProgram program(run, "before-deletion:1", "moved-aside:1");
    ASSERT_TRUE(program.waitForPause());
    mapping.write(written);
    program.goOn();
    program.finish(&output);
  }
  // (Had the kernel written the mapped page back before the write, the write would have moved the
  // file's times: the run would have kept the file at its name without moving it aside.)
  const bool leftAside = workFiles().size() == 1;
  EXPECT_TRUE(leftAside || output.contains("kept: " + name)) << output.toStdString();
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  EXPECT_EQ(workFiles(), QStringList());
  EXPECT_EQ(hubFilesLeft(), QStringList());
  EXPECT_EQ(employees().first, QStringList({"E001", "E009"}));
  if (leftAside)
    EXPECT_TRUE(systemLogs().contains(("Put back under its name, where an earlier deletion had moved it aside : " + name).toUtf8()))
        << systemLogs().toStdString();

  // Written while aside, a delivery put at its name meanwhile: kept aside until its name is free.
  freshFolders();
  makeDatabase();
  hub(emp1, text);
  {
    vhtest::SharedMapping mapping(name);
    PausedProgram program(run, "moved-aside:1");
    ASSERT_TRUE(program.waitForPause());
    mapping.write(written);
    write(run + "/import/.delivery", delivery);
    ASSERT_EQ(::rename((run + "/import/.delivery").toUtf8().constData(), name.toUtf8().constData()), 0);
    program.goOn();
    EXPECT_EQ(program.finish(&output), 0) << output.toStdString();
  }
  ASSERT_EQ(workFiles().size(), 1);
  const QString aside = run + "/import/" + workFiles().first();
  EXPECT_TRUE(output.contains("kept: " + aside + " (cannot be deleted: it changed after it was checked for deletion")) << output.toStdString();
  EXPECT_EQ(readAll(aside), written);
  EXPECT_EQ(readAll(name), delivery);
  // The next run reads the delivery at the name; the file aside waits for the name.
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  EXPECT_EQ(workFiles().size(), 1);
  EXPECT_TRUE(output.contains("kept: " + aside + " (moved aside by an earlier deletion and not put back under its name: a file is at its name)")) << output.toStdString();
  EXPECT_EQ(employees().first, QStringList({"E001", "E008"}));
  // The one after finds the name free and reads the file that was aside.
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  EXPECT_EQ(workFiles(), QStringList());
  EXPECT_EQ(hubFilesLeft(), QStringList());
  EXPECT_EQ(employees().first, QStringList({"E001", "E008", "E009"}));
}

// An encrypted delivery that a stopped deletion left aside (it was put at the name of the judged
// file just before the move) goes back under its name after the run decrypted the encrypted files:
// it is kept, with the reason, instead of being copied away and deleted undecrypted, also by a run
// that lists no employee file (and so does not tidy), and the next run hands it to the decryption
// (which fails here, none being set up, so it stays).
TEST_F(HostileFolder, AnEncryptedFilePutBackAfterTheDecryptionIsKeptForTheNextRun) {
  {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    c.execSql("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'PGPFILES', :P)", {{"P", run + "/import/*.PGP"}});
  }
  const QString pgp = "AB12_EEMaster_20240106093000.PGP", name = run + "/import/" + pgp;
  const QByteArray delivery = "-----BEGIN PGP MESSAGE-----\r\nnot decrypted yet\r\n-----END PGP MESSAGE-----\r\n";
  for (const bool withEmployeeFile : {true, false}) {
    SCOPED_TRACE(withEmployeeFile ? "with the delivery's files" : "no employee file listed");
    freshFolders();
    if (withEmployeeFile) hubFiles();
    write(run + "/processed/" + pgp, "the copy of the file the stopped run judged");
    write(run + "/import/." + pgp + ".Ab12Cd.deleting", delivery);
    EXPECT_EQ(runProgram(), 0) << output.toStdString();
    EXPECT_EQ(readAll(name), delivery) << output.toStdString();
    EXPECT_EQ(QDir(run + "/import").entryList({"*.deleting"}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(output.contains("kept: " + name + " (put back under its name after this run's decryption")) << output.toStdString();
    const QByteArray log = theSystemLog();
    EXPECT_TRUE(log.contains(("Put back under its name, where an earlier deletion had moved it aside : " + name).toUtf8())) << log.toStdString();

    for (const QString& f : QDir(run + "/logs").entryList(QDir::Files)) QFile::remove(run + "/logs/" + f);
    EXPECT_EQ(runProgram(), 2) << output.toStdString();
    EXPECT_EQ(readAll(name), delivery);
    EXPECT_TRUE(output.contains("kept: " + name + " (failed: decryption failed")) << output.toStdString();
  }
}

// Every entry at a deletion's work name (".<name>.XXXXXX.deleting") that the run passes over is
// named in a "kept:" line with why: a folder there was put by someone else, a work file whose name
// holds a line break before its suffix stands for a name its masks do not take.
TEST_F(HostileFolder, EveryEntryAtAWorkNameThatIsPassedOverIsNoted) {
  hubFiles();
  const QString folder = run + "/import/." + emp1 + ".Ab12Cd.deleting";
  const QString broken = run + "/import/." + family1 + "\n.Qw34Er.deleting";
  ASSERT_TRUE(QDir().mkpath(folder));
  write(broken, kFamilyHeader + "E001,Tan Jun Kai,SON,M,04/06/2018\r\n");
  EXPECT_EQ(runProgram(), 0) << output.toStdString();
  for (const QString& line :
       {"kept: " + folder + " (at a deletion's work name, passed over: a folder, not a file)",
        "kept: " + vh::files::LogSafe(broken) +
            " (moved aside by an earlier deletion and not put back under its name: the masks of this database do not take files of its name)"})
    EXPECT_TRUE(output.contains(line)) << line.toStdString() << "\n" << output.toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_TRUE(QFile::exists(broken));
}

// The processed copy is of the file the run read, written from that open file: a delivery renamed
// over its name just before the copy (a file of a set, or a file found already imported) is never
// what the processed folder gets; the delivery stays, kept for a later run.
TEST_F(HostileFolder, TheProcessedCopyIsOfTheFileTheRunRead) {
  const QString emp2 = "AB12_EEMaster_20240106093000.CSV", family2 = "AB12_Family_20240106093000.CSV";
  const QByteArray firstFamily = kFamilyHeader + "E001,Tan Jun Kai,SON,M,04/06/2018\r\n";
  const QByteArray newDelivery = firstFamily + "E001,Tan Mei Ling,DAUGHTER,F,09/09/2020\r\n";
  struct Case {
    const char* what;
    bool foundAlreadyImported;
    const char* pauseAt;  // the copy of the family file of the first set
  };
  // The copies of the second run that finds the first set already imported: the second set's
  // (employee, family), then the first set's.
  for (const Case& c : {Case{"a file of its set", false, "before-copy:2"}, Case{"a file found already imported", true, "before-copy:4"}}) {
    SCOPED_TRACE(c.what);
    freshFolders();
    makeDatabase();
    hub(emp1, kEmpHeader + emp("E001"));
    hub(family1, firstFamily);
    hub(emp2, kEmpHeader + emp("E002"));
    hub(family2, kFamilyHeader + "E002,Lee Wei,SON,M,01/02/2019\r\n");
    if (c.foundAlreadyImported) {
      QProcessEnvironment env = vhtest::programEnvironment(run);
      env.insert("VH_TEST_STOP_AT", "after-commit:1");
      ASSERT_EQ(vhtest::runTool(exeDir() + "velkor-hub", {}, env, &output), -1);
    }
    {
      PausedProgram program(run, c.pauseAt);
      ASSERT_TRUE(program.waitForPause());
      write(run + "/import/.delivery", newDelivery);
      ASSERT_EQ(::rename((run + "/import/.delivery").toUtf8().constData(), (run + "/import/" + family1).toUtf8().constData()), 0);
      program.goOn();
      EXPECT_EQ(program.finish(&output), 2) << output.toStdString();
    }
    EXPECT_EQ(readAll(run + "/processed/" + family1), firstFamily);
    EXPECT_FALSE(output.contains("Copy File fail")) << output.toStdString();
    EXPECT_EQ(hubFilesLeft(), QStringList{family1});
    EXPECT_EQ(readAll(run + "/import/" + family1), newDelivery);
    EXPECT_TRUE(output.contains("kept: " + run + "/import/" + family1 + " (failed: changed since this run read it)")) << output.toStdString();
  }
}

}  // namespace
