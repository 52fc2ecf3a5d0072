// What the run itself moves, decrypts or holds back stays known, through the program on the example
// in its layouts: a delivery the hub sends again after a stop is read as one delivery; a file that
// another process holds while the run deletes it, or that another database imported and a stop
// left aside, is never imported twice; encrypted hub files stopped anywhere end as a run never
// stopped, and one that arrives during the run waits for the next; encrypted files are known by the
// file and leave no decrypted bytes behind or written over; a backup holds only files of import
// folders.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/zip/ZipArchive.h"
#include "tests/app/LayoutsTest.h"

namespace {

using vhtest::DatabasesAlikeTest;
using vhtest::LayoutsTest;
using vhtest::layoutAndShard;

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The set number of the journal entries of the named files is masked: the run again numbers them
// on from the sets it finished, where a run over them alone numbers its sets from 1.
QStringList maskSetNumbers(QStringList rows, const QStringList& names) {
  for (const QString& name : names)
    rows.replaceInStrings(QRegularExpression("^(IMPORTED_FILE: " + QRegularExpression::escape(name) + " \\| \\w+ \\| )\\d+"), "\\1SET");
  return rows;
}

// The hub files the run names kept as not read, from its output.
QStringList keptUnread(const QString& output) {
  static const QRegularExpression line("kept: \\S+/(\\S+) \\(not read by this run\\)");
  QStringList names;
  for (auto m = line.globalMatch(output); m.hasNext();) names << m.next().captured(1);
  return names;
}

// ---------------------------------------------------------------------------------------------
// A run stopped between two sets (or after the last one), then the hub sends again files of the
// stopped delivery at their names, then the run again. Every file sent again is held back from the
// delivery's remaining sets, whatever its kind and whatever follows it, and read after them as a run
// over a folder holding only the files sent again would read them (a family or career file sent
// without its employee file forms no set and stays). A database that had imported the files ends as
// a run never stopped followed by a run over what was sent again, journal included (the entry of a
// file replaced is closed); one the stopped run had not reached as a run never stopped over the
// delivery as sent again. Each case is a test of its own.
class ADeliverySentAgainTest : public LayoutsTest {
 protected:
  struct SentAgain {
    QString name;
    std::function<QByteArray(QByteArray)> change;  // the bytes sent, from those first sent
  };
  struct Case {
    const char* what;
    QString stopAt;
    std::vector<SentAgain> files;
  };
  static std::vector<Case> cases() {
    const auto same = [](QByteArray b) { return b; };
    return {
        {"an employee file with a new employee and a one-time file with his bonus", "after-commit:1",
         {{"AB12_EEMaster_20240105093000.CSV",
           [](QByteArray b) {
             return b + "E010,Lim Wei Jie,S9876543C,M,01/01/2024,14/02/1992,FIN,Finance,3900.00,7171,001,001-101010-1,,,,,,,,,\r\n";
           }},
          {"AB12_Onetime_20240105093000.CSV", [](QByteArray b) { return b + "E010,BONUS,01/01/2024,31/01/2024,300.00\r\n"; }}}},
        {"a family file with a name corrected, before the last set's commit", "before-commit:4",
         {{"AB12_Family_20240105093000.CSV", [](QByteArray b) { return b.replace("Tan Jun Hao", "Tan Jun Haoh"); }}}},
        {"a family file with a name corrected, after the third set", "after-commit:3",
         {{"AB12_Family_20240105093000.CSV", [](QByteArray b) { return b.replace("Tan Jun Hao", "Tan Jun Haoh"); }}}},
        {"a career file with a salary corrected, after the first database's sets", "after-commit:4",
         {{"AB12_CPro_20240105093000.CSV", [](QByteArray b) { return b.replace("4800.00", "4850.00"); }}}},
        {"a career file with a salary corrected, after every set", "after-commit:8",
         {{"AB12_CPro_20240105093000.CSV", [](QByteArray b) { return b.replace("4800.00", "4850.00"); }}}},
        {"a family file with the same bytes", "after-commit:1", {{"AB12_Family_20240105093000.CSV", same}}},
    };
  }
  void sendAgain(const QString& run, const Case& c) {
    for (const SentAgain& f : c.files) writeAgain(run + "/import/" + f.name, f.change(bytesOf(examples + "/hub/" + f.name)));
  }
  QStringList namesOf(const Case& c) const {
    QStringList names;
    for (const SentAgain& f : c.files) names << f.name;
    return names;
  }
};

TEST_P(ADeliverySentAgainTest, IsReadAsOneDeliveryAfterTheRestOfTheStoppedOne) {
  const Case c = cases().at(std::get<1>(GetParam()));
  SCOPED_TRACE(c.what);
  const QStringList names = namesOf(c);

  // A run never stopped followed by a run over what was sent again.
  const QString afterItsImport = layOut();
  ASSERT_EQ(runProgram(afterItsImport), 0) << lastOutput.toStdString();
  int sets = 0;
  for (const QString& db : databases()) sets += scalar(afterItsImport, db, "SELECT MAX(FILE_SET) FROM IMPORTED_FILE").toInt();
  if (c.stopAt.section(':', 1).toInt() > sets) GTEST_SKIP() << "the layout has " << sets << " sets";
  sendAgain(afterItsImport, c);
  ASSERT_EQ(runProgram(afterItsImport), 0) << lastOutput.toStdString();

  const QString run = layOut();
  ASSERT_EQ(runProgram(run, c.stopAt), -1);  // killed where it was told
  std::map<QString, bool> imported;         // whether the database had imported the files sent again
  for (const QString& db : databases())
    imported[db] = scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME IN ('" + names.join("','") + "')").toInt() > 0;
  sendAgain(run, c);
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  const QString output = lastOutput;

  // A run never stopped over the delivery as sent again, for a database the stopped run had not reached.
  QString asSent;
  std::map<QString, QString> referenceOf;
  QStringList expectedFolder;
  for (const QString& db : databases()) {
    if (!imported[db] && asSent.isEmpty()) {
      asSent = layOut();
      sendAgain(asSent, c);
      EXPECT_EQ(runProgram(asSent), 0) << lastOutput.toStdString();
    }
    referenceOf[db] = imported[db] ? afterItsImport : asSent;
    for (const QString& name : importFolder(referenceOf[db]))
      if (!expectedFolder.contains(name)) expectedFolder << name;
  }
  expectedFolder.sort();
  EXPECT_EQ(importFolder(run), expectedFolder);
  // A file kept unread is one that the references keep too (a file sent again that forms no set).
  for (const QString& name : keptUnread(output)) EXPECT_TRUE(expectedFolder.contains(name)) << name.toStdString();

  // Where databases share the folder, a file one of them keeps (a file sent again that forms no set
  // of its own) stays for all: the journal of a database that read it stands for it while it is
  // there, and its entry is closed only once it is gone.
  QStringList staying = names;
  for (const QString& name : names)
    if (!expectedFolder.contains(name)) staying.removeAll(name);
  for (const QString& db : databases()) {
    SCOPED_TRACE((db + (imported[db] ? " (had imported the files)" : " (not reached)")).toStdString());
    const auto journal = [&](const QString& run) {
      QStringList r = maskSetNumbers(rows(run, db, false), names);
      for (const QString& name : staying)
        r.replaceInStrings(QRegularExpression("^(IMPORTED_FILE: " + QRegularExpression::escape(name) + " \\| .*\\| )(TS)?$"), "\\1OPEN OR CLOSED");
      return r;
    };
    expectSameRows(journal(run), journal(referenceOf[db]));
    // An entry that stands is one for the very file at its name (its inode and change time).
    for (const QVariant& open : columnOf(run, db, "SELECT FILE_NAME || '|' || FILE_INODE || '|' || FILE_CHANGED FROM IMPORTED_FILE "
                                                  "WHERE CLOSED_AT IS NULL")) {
      const QString name = open.toString().section('|', 0, 0);
      struct stat st {};
      ASSERT_EQ(::stat((run + "/import/" + name).toUtf8().constData(), &st), 0) << name.toStdString();
      EXPECT_EQ(open.toString(), QString("%1|%2|%3.%4").arg(name).arg(st.st_ino).arg(st.st_ctim.tv_sec).arg(st.st_ctim.tv_nsec, 9, 10, QChar('0')));
    }
    EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%not existed%' AND MSG NOT LIKE '%E009%'").toInt(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ADeliverySentAgainTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 6)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// Another process (a sync or scanning agent) holds a shared lock on hub files while the run deletes
// them: each stays where it is, never moved, "kept ... (cannot be deleted: another process holds
// it)", and the next run, the lock given up, lets it go as read: every database ends as a run never
// stopped, its journal holding one entry per file. Shard 0 holds the first employee file, shard 1
// every hub file.
class AFileHeldByAnotherProcessTest : public LayoutsTest {};

TEST_P(AFileHeldByAnotherProcessTest, StaysWhereItIsAndGoesAsReadWithTheNextRun) {
  const bool everyFile = std::get<1>(GetParam()) == 1;
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  std::map<QString, QStringList> want;
  for (const QString& db : databases()) want[db] = rows(whole, db, false);
  const QStringList keptWhole = importFolder(whole);

  const QString run = layOut();
  const QStringList held = everyFile ? importFolder(run) : QStringList{"AB12_EEMaster_20240105093000.CSV"};
  {
    vhtest::FilesHeld agent(run + "/import", held);
    ASSERT_TRUE(agent.held());
    EXPECT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    for (const QString& name : held)
      if (!keptWhole.contains(name))
        EXPECT_TRUE(lastOutput.contains("kept: " + run + "/import/" + name + " (cannot be deleted: another process holds it)"))
            << name.toStdString() << "\n" << lastOutput.toStdString();
  }
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  expectEndedAsARunNeverStopped(run, want, keptWhole);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFileHeldByAnotherProcessTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 2)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// The agent that holds every hub file while the run deletes them (a shared flock) also moves each
// file's change time, never its bytes or its modification time: it changes its mode, sets its owner
// again, gives it an extended attribute, or renames it away and back; the journal is the run's own,
// or one an earlier version made (its entries hold the change time alone). The next run, the lock
// given up, lets every file go as read: each database ends as a run never stopped.
class AFileWhoseChangeTimeAloneMovedTest : public LayoutsTest {
 protected:
  struct Case {
    const char* what;
    std::function<int(const QByteArray& path)> change;  // 0 once done
    bool earlierJournal;
  };
  static QList<Case> cases() {
    const auto mode = [](const QByteArray& path) { return ::chmod(path.constData(), 0640); };
    return {{"its mode changed", mode, false},
            {"its owner set again", [](const QByteArray& path) { return ::chown(path.constData(), ::getuid(), ::getgid()); }, false},
            {"an extended attribute given",
             [](const QByteArray& path) { return ::setxattr(path.constData(), "user.scanned", "1", 1, 0); }, false},
            {"renamed away and back",
             [](const QByteArray& path) {
               const QByteArray away = path + ".scanning";
               return ::rename(path.constData(), away.constData()) || ::rename(away.constData(), path.constData());
             },
             false},
            {"its mode changed, the journal an earlier version's", mode, true},
            {"renamed away and back, the journal an earlier version's",
             [](const QByteArray& path) {
               const QByteArray away = path + ".scanning";
               return ::rename(path.constData(), away.constData()) || ::rename(away.constData(), path.constData());
             },
             true}};
  }
};

TEST_P(AFileWhoseChangeTimeAloneMovedTest, IsStillTheFileImported) {
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  std::map<QString, QStringList> want;
  for (const QString& db : databases()) want[db] = rows(whole, db, false);
  const QStringList keptWhole = importFolder(whole);

  for (const Case& c : thisShard(cases())) {
    SCOPED_TRACE(c.what);
    const QString run = layOut();
    {
      vhtest::FilesHeld agent(run + "/import", importFolder(run));
      ASSERT_TRUE(agent.held());
      EXPECT_EQ(runProgram(run), 0) << lastOutput.toStdString();
      if (c.earlierJournal)
        for (const QString& db : databases()) makeJournalOfAnEarlierVersion(run, db);
      for (const QString& name : importFolder(run)) {
        const QString path = run + "/import/" + name;
        const QString before = changeTime(path);
        ASSERT_EQ(c.change(path.toUtf8()), 0) << name.toStdString();
        ASSERT_NE(changeTime(path), before) << name.toStdString();
      }
    }
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    expectEndedAsARunNeverStopped(run, want, keptWhole);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFileWhoseChangeTimeAloneMovedTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// Two databases share the import folder, the first skipped (AUTO "NO"); the run is stopped while
// the ninth hub file it deletes is aside, and the first database is then turned on. The file aside
// is the last database's (its journal stands for it): the first neither puts it back nor imports
// it, and the last finishes its deletion, importing nothing again. The files the stopped deletion
// had not reached yet are still at their names, but the run had judged them and begun deleting
// them: the first database imports none of them (it would import a delivery without its first
// employee files). Both end as a run never stopped followed by a run with the first turned on.
class AFileAsideThatAnotherDatabaseImportedTest : public LayoutsTest {
 protected:
  void turn(const QString& run, const char* onOrOff) { LayoutsTest::turn(run, first(), onOrOff); }
};

TEST_P(AFileAsideThatAnotherDatabaseImportedTest, IsNeitherPutBackNorImportedAgain) {
  const QString whole = layOut();
  turn(whole, "NO");
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  turn(whole, "YES");
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();

  const QString run = layOut();
  turn(run, "NO");
  ASSERT_EQ(runProgram(run, "moved-aside:9"), -1);
  const QStringList aside = QDir(run + "/import").entryList({"*.deleting"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(aside.size(), 1);
  const QString name = aside.first().mid(1).section('.', 0, -3);
  turn(run, "YES");
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();

  for (const QString& db : {first(), last()}) {
    SCOPED_TRACE(db.toStdString());
    expectSameRows(rows(run, db, false), rows(whole, db, false));
  }
  EXPECT_EQ(scalar(run, last(), "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = '" + name + "'").toInt(), 1);
  EXPECT_EQ(scalar(run, last(), "SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL").toInt(), 0);
  EXPECT_EQ(scalar(run, first(), "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = '" + name + "'").toInt(), 0);
  EXPECT_EQ(QDir(run + "/import").entryList({"*.deleting"}, QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(importFolder(run), importFolder(whole));
}

// The first database on too, without the employee files' template: it fails the employee files
// (and keeps the files of their sets for them), which the last reads. The run is stopped while the
// first hub file it deletes is aside; the template is then put back. The files the first failed
// were never judged for deletion: they reach the first database with the next run, as after a run
// never stopped, though the last database's journal stands for them.
TEST_P(AFileAsideThatAnotherDatabaseImportedTest, AFileTheFirstFailedReachesItWithTheNextRun) {
  const auto templateOfEmployeeFiles = [&](const QString& run, const char* from, const char* to) {
    scalar(run, first(), QString("UPDATE IMPORT SET SECTION = '%1' WHERE SECTION = '%2'").arg(to, from));
  };
  const QString whole = layOut();
  templateOfEmployeeFiles(whole, "EMPLOYEE", "EMPLOYEE-AWAY");
  ASSERT_EQ(runProgram(whole), 2) << lastOutput.toStdString();
  templateOfEmployeeFiles(whole, "EMPLOYEE-AWAY", "EMPLOYEE");
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  ASSERT_GT(scalar(whole, first(), "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E001'").toInt(), 0);

  const QString run = layOut();
  templateOfEmployeeFiles(run, "EMPLOYEE", "EMPLOYEE-AWAY");
  ASSERT_EQ(runProgram(run, "moved-aside:1"), -1);
  templateOfEmployeeFiles(run, "EMPLOYEE-AWAY", "EMPLOYEE");
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  // The sets of the first database are numbered on from the stopped run's, whose masters it read.
  const QStringList hub = QDir(examples + "/hub").entryList(QDir::Files);
  for (const QString& db : {first(), last()}) {
    SCOPED_TRACE(db.toStdString());
    expectSameRows(maskSetNumbers(rows(run, db, false), hub), maskSetNumbers(rows(whole, db, false), hub));
  }
  EXPECT_EQ(importFolder(run), importFolder(whole));
}

// The first database skipped, another process holds the first employee file while the run deletes
// it: the deletion keeps it, a file of the folder as any other. The first database, turned on, then
// imports it (and the last, which imported it, lets it go as read).
TEST_P(AFileAsideThatAnotherDatabaseImportedTest, AFileTheDeletionKeptReachesADatabaseTurnedOnSince) {
  const QString run = layOut();
  const QString held = "AB12_EEMaster_20240105093000.CSV";
  turn(run, "NO");
  {
    const int fd = ::open((run + "/import/" + held).toUtf8().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    ::close(fd);
  }
  ASSERT_TRUE(lastOutput.contains("kept: " + run + "/import/" + held + " (cannot be deleted: another process holds it)"))
      << lastOutput.toStdString();
  turn(run, "YES");
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_EQ(scalar(run, first(), "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = '" + held + "'").toInt(), 1);
  EXPECT_EQ(scalar(run, last(), "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = '" + held + "'").toInt(), 1);
  EXPECT_FALSE(importFolder(run).contains(held));
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFileAsideThatAnotherDatabaseImportedTest,
                         ::testing::Combine(::testing::Values("two", "multi"), ::testing::Values(0)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// Encrypted hub files (PGPFILES, decrypted with PGPSETUP's row into the import folder). A run
// stopped after a committed set, before its tidying, and then run again ends as a run never
// stopped: the file decrypted again into the very bytes of the file imported leaves that file as
// it is, so it goes as already imported; nothing is left in the hub, nothing imported twice, no
// entry open. An encrypted file that arrives while the run reads its first set is not decrypted by
// that run, and is not moved away by its tidying: it stays, noted, and the next run decrypts and
// imports it, as a run over it after a run never stopped would. Each case is a test of its own.
class EncryptedHubFilesTest : public LayoutsTest {
 protected:
  const QByteArray passphrase = "hub pass phrase";
  const QStringList encrypted = {"AB12_CPro_20240105093000", "AB12_Family_20240106093000"};
  const QString arriving = "AB12_EEMaster_20240109093000";
  QTemporaryDir gnupgHome;

  void SetUp() override {
    LayoutsTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(gnupgHome.isValid());
    QFile::setPermissions(gnupgHome.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    addedEnvironment.insert("GNUPGHOME", gnupgHome.path());
  }
  void TearDown() override {
    QProcess kill;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(addedEnvironment);
    kill.setProcessEnvironment(env);
    kill.start("gpgconf", {"--kill", "gpg-agent"});
    kill.waitForFinished(10000);
    LayoutsTest::TearDown();
  }
  // The file at `plain` encrypted with the pass phrase into `pgp`.
  void encrypt(const QString& plain, const QString& pgp) {
    QProcess gpg;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(addedEnvironment);
    gpg.setProcessEnvironment(env);
    gpg.start("gpg", {"--batch", "--yes", "--pinentry-mode", "loopback", "--passphrase", QString::fromUtf8(passphrase), "--symmetric",
                      "--output", pgp, plain});
    ASSERT_TRUE(gpg.waitForFinished(60000));
    ASSERT_EQ(gpg.exitCode(), 0) << gpg.readAllStandardError().toStdString();
  }
  // The layout with two of its hub files (or those named) delivered encrypted, every database
  // decrypting them; PGPFILES names the import folder as `pgpFolder` (under the run) spells it.
  QString layOutEncrypted(const QStringList& names = {}, const QString& pgpFolder = "import") {
    const QString run = layOut();
    for (const QString& name : names.isEmpty() ? encrypted : names) {
      encrypt(run + "/import/" + name + ".CSV", run + "/import/" + name + ".PGP");
      QFile::remove(run + "/import/" + name + ".CSV");
    }
    decryptInto(run, pgpFolder);
    return run;
  }
  // Every database decrypts the encrypted files of `pgpFolder` (under the run) into the import folder.
  void decryptInto(const QString& run, const QString& pgpFolder = "import") {
    for (const QString& db : databases()) {
      scalar(run, db, "INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'PGPFILES', 'Encrypted files', '" +
                          run + "/" + pgpFolder + "/*.PGP')");
      scalar(run, db, "INSERT INTO PGPSETUP (PGPExePath, clientPublicKeyId, PassPhrase, outputTo) VALUES ('', '', '" +
                          QString::fromUtf8(passphrase) + "', '" + run + "/import')");
    }
  }
  // A new employee's file, encrypted, put in the import folder.
  void deliverEncryptedEmployee(const QString& run) {
    const QString plain = run + "/" + arriving + ".CSV";
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytesOf(examples + "/hub/AB12_EEMaster_20240106093000.CSV").split('\n').first() + "\n" +
            "E010,Lim Wei Jie,S9876543C,M,01/01/2024,14/02/1992,FIN,Finance,3900.00,7171,001,001-101010-1,,,,,,,,,\r\n");
    f.close();
    encrypt(plain, run + "/" + arriving + ".part");
    ASSERT_TRUE(QFile::rename(run + "/" + arriving + ".part", run + "/import/" + arriving + ".PGP"));
  }
};

TEST_P(EncryptedHubFilesTest, StoppedAnywhereOrJoinedByAnotherTheyEndAsARunNeverStopped) {
  const int part = std::get<1>(GetParam());
  const QString whole = layOutEncrypted();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  ASSERT_EQ(scalar(whole, databases().first(), "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = '" + encrypted.first() + ".CSV'").toInt(), 1);
  if (part == 2) {
    deliverEncryptedEmployee(whole);
    ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
    ASSERT_EQ(scalar(whole, databases().first(), "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E010'").toInt(), 1);
  }

  const QString run = layOutEncrypted();
  if (part < 2) {
    const QString stopAt = part == 0 ? "after-commit:1" : "after-commit:4";
    SCOPED_TRACE(stopAt.toStdString());
    ASSERT_EQ(runProgram(run, stopAt), -1);
  } else {
    SCOPED_TRACE("an encrypted file arriving while the first set is read");
    vhtest::PausedProgram program(run, "between-passes:1", QString(), environmentOf(run));
    ASSERT_TRUE(program.waitForPause());
    deliverEncryptedEmployee(run);
    program.goOn();
    ASSERT_EQ(program.finish(&lastOutput), 0) << lastOutput.toStdString();
    // Never moved away undecrypted: it waits, noted, or a later database of the run decrypted it.
    if (QFile::exists(run + "/import/" + arriving + ".PGP"))
      EXPECT_TRUE(lastOutput.contains("kept: " + run + "/import/" + arriving + ".PGP (not decrypted by this run")) << lastOutput.toStdString();
    else
      EXPECT_TRUE(QFile::exists(run + "/import/" + arriving + ".CSV") || QFile::exists(run + "/processed/" + arriving + ".CSV"));
  }
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();

  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    expectSameRows(maskSetNumbers(rows(run, db, false), {arriving + ".CSV"}), maskSetNumbers(rows(whole, db, false), {arriving + ".CSV"}));
    EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL").toInt(), 0);
  }
  EXPECT_EQ(importFolder(run), importFolder(whole));
  EXPECT_EQ(QDir(run + "/import").entryList({"*.PGP"}, QDir::Files), QStringList());
  EXPECT_EQ(QDir(run + "/processed").entryList(QDir::Files, QDir::Name), QDir(whole + "/processed").entryList(QDir::Files, QDir::Name));
  EXPECT_FALSE(lastOutput.contains(unreadHubFile)) << lastOutput.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, EncryptedHubFilesTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// Encrypted hub files are known by the file, and no decrypted bytes are left outside the file the
// run reads. Each test runs in the layouts where it concerns more than one database.
class DecryptedFilesTest : public EncryptedHubFilesTest {
 protected:
  // The hub file's own bytes, as the examples hold it.
  QByteArray hubBytes(const QString& name) const { return bytesOf(examples + "/hub/" + name); }
  // The work files of the import folder (".<name>.XXXXXX.part").
  static QStringList workFiles(const QString& run) {
    return QDir(run + "/import").entryList({".*.part"}, QDir::Files | QDir::Hidden | QDir::System);
  }
  // Every line of the run's system logs.
  static QString systemLogs(const QString& run) {
    QString all;
    for (const QString& log : QDir(run + "/logs").entryList({"SYSTEMLOG_*.TXT"}, QDir::Files)) all += QString::fromUtf8(bytesOf(run + "/logs/" + log));
    return all;
  }
  // A database's rows without the decryption's settings, which the same files delivered plain lack.
  QStringList dataRows(const QString& run, const QString& db) {
    QStringList r = rows(run, db, false);
    r.removeIf([](const QString& row) { return row.startsWith("PGPSETUP: ") || row.contains(QRegularExpression("^PSPARA: .* \\| PGPFILES \\| ")); });
    return r;
  }
  int entriesFor(const QString& run, const QString& db, const QString& name) {
    return scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = '" + name + "'").toInt();
  }
  // GnuPG, the paused program's child, has written all it decrypted and ended.
  static bool toolEnded(qint64 pid) {
    QFile children(QString("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& child : children.readAll().split(' ')) {
      if (child.trimmed().isEmpty()) continue;
      QFile stat("/proc/" + QString::fromLatin1(child.trimmed()) + "/stat");
      const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
      const qsizetype end = line.lastIndexOf(')');
      if (end < 0 || end + 2 >= line.size() || line[end + 2] != 'Z') return false;
    }
    return true;
  }
  // Every file under the run that holds these bytes, hidden ones too.
  static QStringList holding(const QString& run, const QByteArray& bytes) {
    QStringList found;
    QDirIterator it(run, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      if (QFileInfo(f).size() == bytes.size() && bytesOf(f) == bytes) found << f.mid(run.size() + 1);
    }
    return found;
  }
};

// PGPFILES names the import folder through a symbolic link, IMPORTDIR names it as it is: the
// tidying knows the files this run decrypted all the same. Each is moved away once, and a second
// run decrypts and imports nothing again: the databases end as after two runs with one spelling.
TEST_P(DecryptedFilesTest, EncryptedFilesNamedThroughALinkAreMovedOnceAndNeverImportedAgain) {
  const QString whole = layOutEncrypted();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();

  const QString run = layOutEncrypted({}, "implink");
  ASSERT_TRUE(QFile::link(run + "/import", run + "/implink"));
  std::map<QString, QByteArray> delivered;
  for (const QString& name : encrypted) delivered[name] = bytesOf(run + "/import/" + name + ".PGP");
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    EXPECT_FALSE(lastOutput.contains(".PGP (not decrypted by this run")) << lastOutput.toStdString();
    EXPECT_EQ(QDir(run + "/import").entryList({"*.PGP"}, QDir::Files), QStringList());
  }
  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    for (const QString& name : encrypted) EXPECT_EQ(entriesFor(run, db, name + ".CSV"), 1) << name.toStdString();
    expectSameRows(rows(run, db, false).replaceInStrings("RUN/implink/", "RUN/import/"), rows(whole, db, false));
  }
  for (const QString& name : encrypted) EXPECT_EQ(bytesOf(run + "/processed/" + name + ".PGP"), delivered[name]);
  EXPECT_EQ(importFolder(run), importFolder(whole));
}

// A run killed once GnuPG has written a decrypted file leaves no decrypted byte behind (the file
// had no name yet), and the next run ends as a run never stopped.
TEST_P(DecryptedFilesTest, ARunKilledOnceGnuPGHasWrittenLeavesNoDecryptedBytes) {
  const QString whole = layOutEncrypted();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();

  const QString run = layOutEncrypted();
  const QByteArray plain = hubBytes(encrypted.first() + ".CSV");
  {
    vhtest::PausedProgram program(run, "decrypting:1", QString(), environmentOf(run));
    ASSERT_TRUE(program.waitForPause());
    for (int i = 0; i < 1200 && !toolEnded(program.pid()); ++i) QThread::msleep(50);
    ASSERT_TRUE(toolEnded(program.pid()));
    program.killHere();
  }
  EXPECT_EQ(holding(run, plain), QStringList());
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_EQ(workFiles(run), QStringList());
  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    expectSameRows(rows(run, db, false), rows(whole, db, false));
    EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL").toInt(), 0);
  }
  EXPECT_EQ(importFolder(run), importFolder(whole));
  EXPECT_EQ(QDir(run + "/import").entryList({"*.PGP"}, QDir::Files), QStringList());
}

// A plain employee file is delivered beside an encrypted one of the same name (another delivery):
// the decryption never writes over it. It is read, copied and backed up as any file there; the
// encrypted file stays, named with why, and the next run decrypts and imports it: the databases end
// as after a run over the plain file followed by a run over the decrypted one.
TEST_P(DecryptedFilesTest, APlainFileBesideItsEncryptedOneIsReadAndTheEncryptedOneWaits) {
  const QString employee = "AB12_EEMaster_20240105093000.CSV";
  const QByteArray plain = hubBytes(employee).replace("5200.00", "5999.00");
  ASSERT_NE(plain, hubBytes(employee));

  const QString reference = layOutEncrypted();
  writeAgain(reference + "/import/" + employee, plain);
  ASSERT_EQ(runProgram(reference), 0) << lastOutput.toStdString();
  writeAgain(reference + "/import/" + employee, hubBytes(employee));
  ASSERT_EQ(runProgram(reference), 0) << lastOutput.toStdString();

  const QString run = layOutEncrypted();
  const QString pgp = run + "/import/" + employee + ".PGP";
  encrypt(run + "/import/" + employee, pgp);
  writeAgain(run + "/import/" + employee, plain);
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_TRUE(lastOutput.contains("kept: " + pgp + " (not decrypted: its output's name " + run + "/import/" + employee +
                                  " holds another file"))
      << lastOutput.toStdString();
  EXPECT_TRUE(QFile::exists(pgp));
  EXPECT_FALSE(QFile::exists(run + "/import/" + employee));
  const QStringList zips = QDir(run + "/backup").entryList({"BACKUP_*.ZIP"}, QDir::Files);
  ASSERT_EQ(zips.size(), 1);
  QByteArray zipped;
  EXPECT_TRUE(vh::zip::ReadEntry(run + "/backup/" + zips.first(), employee, &zipped));
  EXPECT_EQ(zipped, plain);

  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_FALSE(QFile::exists(pgp));
  EXPECT_TRUE(QFile::exists(run + "/processed/" + employee + ".PGP"));
  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    EXPECT_EQ(entriesFor(run, db, employee), 2);
    expectSameRows(rows(run, db, false), rows(reference, db, false));
  }
  EXPECT_EQ(importFolder(run), importFolder(reference));
  EXPECT_EQ(workFiles(run), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DecryptedFilesTest, ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Values(0)),
                         layoutAndShard);

// An encrypted file put back under its name (its processed copy gone, a stop while it was aside)
// whose decrypted file forms no set of its own: the run that put it back names it with why, and
// the next run, which knows its output was imported, moves it without decrypting it again.
// (Where a later database of the run shares the folder, it decrypts the file put back and moves
// it in the same run.)
class AnEncryptedFilePutBackTest : public DecryptedFilesTest {};

TEST_P(AnEncryptedFilePutBackTest, IsNamedWhileItStaysAndMovedOnceKnownImported) {
  const QString family = "AB12_Family_20240106093000";
  const QString run = layOutEncrypted({family});
  const QString pgp = run + "/import/" + family + ".PGP";
  ASSERT_EQ(runProgram(run, "moved-aside:1"), -1);
  ASSERT_FALSE(QFile::exists(pgp));
  ASSERT_TRUE(QFile::remove(run + "/processed/" + family + ".PGP"));
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_TRUE(lastOutput.contains("kept: " + pgp + " (put back under its name")) << lastOutput.toStdString();
  // Its output was imported before the stop: the next run moves it, decrypting nothing again.
  const QByteArray delivered = bytesOf(pgp);
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_FALSE(QFile::exists(pgp)) << lastOutput.toStdString();
  EXPECT_EQ(bytesOf(run + "/processed/" + family + ".PGP"), delivered);
  EXPECT_FALSE(QFile::exists(run + "/import/" + family + ".CSV"));
  EXPECT_EQ(entriesFor(run, databases().first(), family + ".CSV"), 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnEncryptedFilePutBackTest, ::testing::Combine(::testing::Values("one"), ::testing::Values(0)),
                         layoutAndShard);

// Two databases share the import folder, the first skipped; the run is stopped after the last
// database's sets, before its tidying, and the first is then turned on. The first decrypts the
// encrypted files again into the very bytes of the files the last imported: those stay the files
// they are, so the first imports each once and the last never again. Both end as a run never
// stopped with both turned on.
class ADatabaseTurnedOnAfterAStopBeforeTheTidyingTest : public DecryptedFilesTest {};

TEST_P(ADatabaseTurnedOnAfterAStopBeforeTheTidyingTest, ImportsTheDecryptedFilesOnceAndTheOtherNeverAgain) {
  const QString whole = layOutEncrypted();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();
  const int sets = scalar(whole, last(), "SELECT MAX(FILE_SET) FROM IMPORTED_FILE").toInt();

  const QString run = layOutEncrypted();
  turn(run, first(), "NO");
  ASSERT_EQ(runProgram(run, QString("after-commit:%1").arg(sets)), -1);
  for (const QString& name : encrypted) ASSERT_TRUE(QFile::exists(run + "/import/" + name + ".PGP"));
  turn(run, first(), "YES");
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();

  for (const QString& db : {first(), last()}) {
    SCOPED_TRACE(db.toStdString());
    for (const QString& name : encrypted) EXPECT_EQ(entriesFor(run, db, name + ".CSV"), 1) << name.toStdString();
    expectSameRows(rows(run, db, false), rows(whole, db, false));
  }
  EXPECT_EQ(importFolder(run), importFolder(whole));
  EXPECT_EQ(QDir(run + "/import").entryList({"*.PGP"}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Layouts, ADatabaseTurnedOnAfterAStopBeforeTheTidyingTest,
                         ::testing::Combine(::testing::Values("two", "multi"), ::testing::Values(0)), layoutAndShard);

// A decryption is whole or it failed: the import folder, where the decrypted files go, is a small
// file system that is full before the decryption of a large employee file writes, in its middle,
// or at its last page (the room comes back once the first file set is being read). The run fails
// that decryption (exit status 2) and puts no short file in place; the next run decrypts and
// imports every row, as after a run without that file and a run with it.
class AFullDiskTest : public DecryptedFilesTest {
 protected:
  const QString big = "AB12_EEMaster_20240109093000";
  QByteArray bigFile() const {
    QByteArray bytes = hubBytes("AB12_EEMaster_20240106093000.CSV").split('\n').first() + "\n";
    for (int i = 0; i < 100; ++i)
      bytes += QString("E%1,Employee Number %1,S%2C,M,01/01/2024,14/02/1992,FIN,Finance,3900.00,7171,001,001-101010-1,,,,,,,,,\r\n")
                   .arg(1000 + i)
                   .arg(7000000 + i)
                   .toUtf8();
    return bytes;
  }
};

TEST_P(AFullDiskTest, ADecryptionIsWholeOrItFailsAndTheNextRunImportsEveryRow) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const QByteArray plain = bigFile();
  const qint64 pages = (plain.size() + 4095) / 4096;
  ASSERT_GE(pages, 3);

  const QString reference = layOut();
  ASSERT_EQ(runProgram(reference), 0) << lastOutput.toStdString();
  writeAgain(reference + "/import/" + big + ".CSV", plain);
  ASSERT_EQ(runProgram(reference), 0) << lastOutput.toStdString();

  const struct {
    const char* what;
    qint64 freePages;
  } cases[] = {{"full before it writes", 0}, {"full in its middle", pages / 2}, {"full at its last page", pages - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString run = layOut();
    writeAgain(run + "/" + big + ".CSV", plain);
    encrypt(run + "/" + big + ".CSV", run + "/" + big + ".PGP");
    decryptInto(run);
    // The import folder becomes a small file system of its own, holding what it held.
    const QString import = run + "/import", stage = run + "/stage";
    ASSERT_TRUE(QDir().rename(import, stage));
    ASSERT_TRUE(QDir().mkpath(import));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", import}) != 0) GTEST_SKIP() << "cannot mount here";
    struct Unmount {
      QString at;
      ~Unmount() { QProcess::execute("umount", {"-l", at}); }
    } unmount{import};
    for (const QString& name : QDir(stage).entryList(QDir::Files)) ASSERT_TRUE(QFile::copy(stage + "/" + name, import + "/" + name));
    ASSERT_TRUE(QFile::rename(run + "/" + big + ".PGP", import + "/" + big + ".PGP"));
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(import.toUtf8().constData(), &fs), 0);
    const qint64 filler = qint64(fs.f_bavail) * qint64(fs.f_frsize) - c.freePages * 4096;
    ASSERT_GE(filler, 0);
    {
      QFile f(import + "/.filler");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(QByteArray(filler, '\0')), filler);
    }
    {
      vhtest::PausedProgram program(run, "between-passes:1", QString(), environmentOf(run));
      ASSERT_TRUE(program.waitForPause());
      EXPECT_FALSE(QFile::exists(import + "/" + big + ".CSV"));
      ASSERT_TRUE(QFile::remove(import + "/.filler"));
      program.goOn();
      ASSERT_EQ(program.finish(&lastOutput), 2) << lastOutput.toStdString();
    }
    EXPECT_TRUE(systemLogs(run).contains("PGP decryption failed : " + import + "/" + big + ".PGP")) << systemLogs(run).toStdString();
    EXPECT_TRUE(systemLogs(run).contains("could not be written whole")) << systemLogs(run).toStdString();
    const QByteArray left = bytesOf(import + "/" + big + ".CSV");
    EXPECT_TRUE(left.isEmpty() || left == plain);  // a later database of the run, with room, decrypted it whole
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    for (const QString& db : databases()) {
      SCOPED_TRACE(db.toStdString());
      EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO BETWEEN 'E1000' AND 'E1099'").toInt(), 100);
      expectSameRows(maskSetNumbers(dataRows(run, db), {big + ".CSV"}), maskSetNumbers(dataRows(reference, db), {big + ".CSV"}));
    }
    const auto hubFiles = [](const QString& folder) {  // the listings' names are their times
      return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^(?!ERRORLOG_)"));
    };
    EXPECT_EQ(hubFiles(import), hubFiles(reference + "/import"));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AFullDiskTest, ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Values(0)),
                         layoutAndShard);

// An encrypted delivery is decrypted and imported once. Each case takes three runs over the
// encrypted files where the tidying cannot move them after the first (no PROCESSEDFOLDER or
// BACKUPFOLDER; PGPFILES in a folder of its own; the encrypted files held by another process, or
// their mode changed, while the first run tidies), against three runs over the same files
// delivered plain: each database ends with the same rows, no decrypted file is left, and each
// encrypted file that stays is named in a "kept:" line by every run; one the tidying can move
// later is moved by the next run, never decrypted again.
class AnEncryptedDeliveryTest : public DecryptedFilesTest {
 public:


 protected:
  void withoutTidyingTarget(const QString& run) {
    for (const QString& db : databases())
      scalar(run, db, "DELETE FROM PSPARA WHERE CODE = 'INTERFAC' AND \"KEY\" IN ('PROCESSEDFOLDER', 'BACKUPFOLDER')");
  }
  QStringList pgpFiles(const QString& folder) const { return QDir(folder).entryList({"*.PGP"}, QDir::Files, QDir::Name); }
};

TEST_P(AnEncryptedDeliveryTest, IsDecryptedAndImportedOnceWhateverTheTidyingCanDo) {
  struct Case {
    const char* what;
    QString pgpFolder;  // under the run
    bool tidyingTarget;
    // What happens to the encrypted files while the first run tidies: none, "held", "mode".
    QString atTidying;
    bool movedLater;  // the next run moves them
  };
  const QList<Case> cases = {{"no tidying target", "import", false, {}, false},
                             {"PGPFILES in a folder of its own", "inbox", true, {}, false},
                             {"held by another process while the first run tidies", "import", true, "held", true},
                             {"their mode changed before the first run tidies", "import", true, "mode", true}};
  for (const Case& c : thisShard(cases)) {
    SCOPED_TRACE(c.what);
    const QString plain = layOut();
    if (!c.tidyingTarget) withoutTidyingTarget(plain);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(runProgram(plain), 0) << lastOutput.toStdString();

    const QString run = layOutEncrypted({}, c.pgpFolder);
    if (!c.tidyingTarget) withoutTidyingTarget(run);
    const QString folder = run + "/" + c.pgpFolder;
    if (c.pgpFolder != "import") {
      QDir().mkpath(folder);
      for (const QString& name : encrypted) ASSERT_TRUE(QFile::rename(run + "/import/" + name + ".PGP", folder + "/" + name + ".PGP"));
    }
    const QStringList delivered = pgpFiles(folder);
    if (c.atTidying == "held") {
      std::vector<std::unique_ptr<QProcess>> holders;
      for (const QString& name : delivered) {
        holders.push_back(std::make_unique<QProcess>());
        holders.back()->start("flock", {"-o", "-x", folder + "/" + name, "sleep", "600"});
        ASSERT_TRUE(holders.back()->waitForStarted());
        const auto locked = [&] {
          const int fd = ::open((folder + "/" + name).toUtf8().constData(), O_RDONLY | O_CLOEXEC);
          const bool held = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
          if (fd >= 0) ::close(fd);
          return held;
        };
        while (!locked() && holders.back()->state() == QProcess::Running) holders.back()->waitForFinished(20);
        ASSERT_TRUE(locked());
      }
      ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
      EXPECT_TRUE(lastOutput.contains("(cannot be deleted: another process holds it)")) << lastOutput.toStdString();
      for (auto& h : holders) {
        h->kill();
        h->waitForFinished();
      }
    } else if (c.atTidying == "mode") {
      vhtest::PausedProgram program(run, "between-passes:1", QString(), environmentOf(run));
      ASSERT_TRUE(program.waitForPause());
      for (const QString& name : delivered) ASSERT_EQ(::chmod((folder + "/" + name).toUtf8().constData(), 0640), 0);
      program.goOn();
      ASSERT_EQ(program.finish(&lastOutput), 0) << lastOutput.toStdString();
      // (Where a database follows, it decrypts them again as they are now, and moves them.)
      if (databases().size() == 1) EXPECT_TRUE(lastOutput.contains("(changed since this run decrypted it")) << lastOutput.toStdString();
    } else {
      ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
      for (const QString& name : delivered)
        EXPECT_TRUE(lastOutput.contains("kept: " + folder + "/" + name + " (decrypted: ")) << lastOutput.toStdString();
    }
    for (int i = 1; i < 3; ++i) {
      SCOPED_TRACE(i + 1);
      ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
      EXPECT_FALSE(systemLogs(run).contains("PGP decryption failed"));
      if (c.movedLater) {
        EXPECT_EQ(pgpFiles(folder), QStringList()) << lastOutput.toStdString();
        for (const QString& name : delivered) EXPECT_TRUE(QFile::exists(run + "/processed/" + name)) << name.toStdString();
      } else {
        EXPECT_EQ(pgpFiles(folder), delivered);
        for (const QString& name : delivered)
          EXPECT_TRUE(lastOutput.contains("kept: " + folder + "/" + name + " (decrypted and imported already")) << lastOutput.toStdString();
      }
    }
    for (const QString& db : databases()) {
      SCOPED_TRACE(db.toStdString());
      for (const QString& name : encrypted) EXPECT_EQ(entriesFor(run, db, name + ".CSV"), 1) << name.toStdString();
      expectSameRows(dataRows(run, db), dataRows(plain, db));
    }
    EXPECT_EQ(importFolder(run), importFolder(plain));
    EXPECT_EQ(workFiles(run), QStringList());
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnEncryptedDeliveryTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// The decryption's own earlier output does not hold back a correction: the hub's encrypted
// employee file decrypts to a file that fails (saved as UTF-32) and stays, its set's other files
// kept with it; the corrected one is sent at the same name. The next run's decryption puts the
// correction in place of the output every database has read, and imports it with its set: each
// database ends as after the same two deliveries plain.
class ACorrectedEncryptedDeliveryTest : public AnEncryptedDeliveryTest {
 protected:
  // The text saved as UTF-32 (little-endian, with its mark), which no reader takes.
  static QByteArray asUtf32(const QByteArray& utf8) {
    QByteArray bytes("\xFF\xFE\x00\x00", 4);
    for (const char32_t u : QString::fromUtf8(utf8).toUcs4())
      for (int i = 0; i < 4; ++i) bytes += char((u >> (8 * i)) & 0xFF);
    return bytes;
  }
};

TEST_P(ACorrectedEncryptedDeliveryTest, ReplacesTheEarlierOutputThatFailed) {
  const QString employee = "AB12_EEMaster_20240106093000";
  const QByteArray right = hubBytes(employee + ".CSV");
  const QByteArray wrong = asUtf32(right);

  const QString plain = layOut();
  writeAgain(plain + "/import/" + employee + ".CSV", wrong);
  ASSERT_EQ(runProgram(plain), 2) << lastOutput.toStdString();
  writeAgain(plain + "/import/" + employee + ".CSV", right);
  ASSERT_EQ(runProgram(plain), 0) << lastOutput.toStdString();

  const QString run = layOutEncrypted({employee});
  const QString pgp = run + "/import/" + employee + ".PGP", staged = run + "/" + employee + ".CSV";
  writeAgain(staged, wrong);
  QFile::remove(pgp);
  encrypt(staged, pgp);
  ASSERT_EQ(runProgram(run), 2) << lastOutput.toStdString();
  ASSERT_EQ(bytesOf(run + "/import/" + employee + ".CSV"), wrong);
  writeAgain(staged, right);
  encrypt(staged, run + "/" + employee + ".part");
  QFile::remove(pgp);
  ASSERT_TRUE(QFile::rename(run + "/" + employee + ".part", pgp));
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_FALSE(lastOutput.contains("holds another file")) << lastOutput.toStdString();
  EXPECT_TRUE(systemLogs(run).contains("replaced by the decryption of " + pgp + " : " + run + "/import/" + employee + ".CSV"))
      << systemLogs(run).toStdString();
  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    EXPECT_EQ(entriesFor(run, db, employee + ".CSV"), 1);
    expectSameRows(dataRows(run, db), dataRows(plain, db));
  }
  EXPECT_EQ(importFolder(run), importFolder(plain));
  EXPECT_FALSE(QFile::exists(pgp)) << lastOutput.toStdString();
  EXPECT_EQ(workFiles(run), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Layouts, ACorrectedEncryptedDeliveryTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Values(0)), layoutAndShard);

// The same where the database run first is off when the output fails, and reads it (failing it in
// turn) only in the next run, in which nothing is decrypted: the correction sent after that takes
// the output's place as well, once both databases have read it.
class ACorrectedEncryptedDeliveryLaterTest : public ACorrectedEncryptedDeliveryTest {};

TEST_P(ACorrectedEncryptedDeliveryLaterTest, ReplacesTheEarlierOutputOnceEveryDatabaseHasReadIt) {
  const QString employee = "AB12_EEMaster_20240106093000";
  const QByteArray right = hubBytes(employee + ".CSV");
  const QByteArray wrong = asUtf32(right);

  const QString run = layOutEncrypted({employee});
  const QString pgp = run + "/import/" + employee + ".PGP", staged = run + "/" + employee + ".CSV";
  writeAgain(staged, wrong);
  QFile::remove(pgp);
  encrypt(staged, pgp);
  turn(run, first(), "NO");
  ASSERT_EQ(runProgram(run), 2) << lastOutput.toStdString();
  turn(run, first(), "YES");
  ASSERT_EQ(runProgram(run), 2) << lastOutput.toStdString();
  ASSERT_EQ(bytesOf(run + "/import/" + employee + ".CSV"), wrong);
  writeAgain(staged, right);
  encrypt(staged, run + "/" + employee + ".part");
  ASSERT_TRUE(QFile::rename(run + "/" + employee + ".part", pgp));
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_FALSE(lastOutput.contains("holds another file")) << lastOutput.toStdString();
  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    EXPECT_EQ(entriesFor(run, db, employee + ".CSV"), 1);
  }
  EXPECT_FALSE(QFile::exists(pgp));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ACorrectedEncryptedDeliveryLaterTest,
                         ::testing::Combine(::testing::Values("two", "multi"), ::testing::Values(0)), layoutAndShard);

// An encrypted file the hub sends again with the very same bytes is a new delivery, as the same
// file sent plain is: decrypted and imported again, wherever it lands. The first is imported (and
// tidied away, where the run has a folder to move it to), E001's department is then changed in the
// payroll, and the same encrypted bytes are sent again: at the inode the first one had (what held
// that inode since, a listing or a backup, cleaned away by the site first), at another inode,
// written in place over the file the run could not move (also where the run keeps the files it
// decrypted, FILTERS_EXT deleting none of them: the earlier output gives way to the new one), or
// that very file taken out of the folder for a run (which lists no encrypted file then) and put
// back. Each database ends as after the same deliveries plain: the re-send imported again (E001's
// department back as the file sets it), and a further run imports nothing more.
class AnEncryptedFileSentAgainTest : public AnEncryptedDeliveryTest {
 protected:
  static qint64 inodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(path.toUtf8().constData(), &st) == 0 ? qint64(st.st_ino) : -1;
  }
  // Writes `bytes` as a new file at `path` whose inode is `inode`, with the modification time
  // `modified` (as a copy that keeps the times of what it copies does): whatever under the run
  // holds that inode now (a listing, a log or a zip backup the run wrote since) is cleaned away
  // first, and the file system then gives the freed inode to the next file made, as ext4 does.
  // Where it does not (another file system, or the inode is held by what must stay), the record of
  // each database is told the new file's inode in place of the first one's, as if it had landed
  // there. Only the end of the first file's entry then tells the two apart.
  void sendAtInode(const QString& run, const QString& path, const QByteArray& bytes, qint64 inode, const struct timespec& modified,
                   const QString& pgpName) {
    QDirIterator it(run, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString f = it.next();
      const QString folder = QFileInfo(f).dir().dirName();
      if (inodeOf(f) == inode && (folder == "logs" || folder == "backup" || folder == "import")) QFile::remove(f);
    }
    for (int i = 0; i < 3 && inodeOf(path) != inode; ++i) {
      QFile::remove(path);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(bytes), bytes.size());
    }
    const struct timespec times[2] = {modified, modified};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toUtf8().constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    if (inodeOf(path) == inode) return;
    for (const QString& db : databases())
      scalar(run, db, QString("UPDATE ENCRYPTED_FILE SET FILE_INODE = %1 WHERE FILE_INODE = %2 AND FILE_NAME = '%3'")
                          .arg(inodeOf(path))
                          .arg(inode)
                          .arg(pgpName));
  }
  // Writes `bytes` as a new file at `path`, at an inode other than `inode`.
  static void sendAtAnotherInode(const QString& path, const QByteArray& bytes, qint64 inode) {
    QFile::remove(path);
    const QString holder = path + ".holder";  // takes the freed inode, should it be given first
    QFile h(holder);
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    QFile::remove(holder);
    ASSERT_NE(inodeOf(path), inode);
  }
  void changeDepartmentOfE001(const QString& run) {
    for (const QString& db : databases()) scalar(run, db, "UPDATE EMPLOYEE SET DEPARTMENT_CODE = 'MOVED' WHERE EMP_NO = 'E001'");
  }
};

TEST_P(AnEncryptedFileSentAgainTest, IsANewDeliveryWhateverInodeItLandsOn) {
  const QString employee = "AB12_EEMaster_20240105093000";
  const QByteArray csv = hubBytes(employee + ".CSV");
  struct Case {
    const char* what;
    QString where;  // "inode it had", "another inode", "in place", "away and back"
    bool tidyingTarget;
    bool keepsDecrypted = false;  // the run deletes no CSV file
    bool firstOffThen = false;    // the database run first is off for the re-send's run
  };
  const QList<Case> cases = {{"at the inode it had, once the run moved it away", "inode it had", true},
                             {"at another inode, once the run moved it away", "another inode", true},
                             {"written in place over the file the run could not move", "in place", false},
                             {"taken out of the folder for a run and put back", "away and back", false},
                             {"written in place beside its decrypted file, which the run keeps", "in place", false, true},
                             {"at the inode it had, read then by the database that read it second", "inode it had", true, false, true}};
  const auto setUp = [&](const QString& run, const Case& c) {
    if (!c.tidyingTarget) withoutTidyingTarget(run);
    if (c.keepsDecrypted)
      for (const QString& db : databases())
        scalar(run, db, "INSERT INTO PSPARA (CODE, \"KEY\", \"DESC\", PARAMETER) VALUES ('INTERFAC', 'FILTERS_EXT', 'Deleted', '*.TXT')");
  };
  for (const Case& c : thisShard(cases)) {
    SCOPED_TRACE(c.what);
    if (c.firstOffThen && databases().size() < 2) continue;
    const QString plain = layOut();
    setUp(plain, c);
    ASSERT_EQ(runProgram(plain), 0) << lastOutput.toStdString();
    changeDepartmentOfE001(plain);
    // (The plain file is deleted once imported: it is sent again, after a run without it.)
    if (c.where == "away and back") ASSERT_EQ(runProgram(plain), 0) << lastOutput.toStdString();
    if (c.firstOffThen) turn(plain, first(), "NO");
    writeAgain(plain + "/import/" + employee + ".CSV", csv);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(runProgram(plain), 0) << lastOutput.toStdString();

    const QString run = layOutEncrypted({employee});
    setUp(run, c);
    const QString pgp = run + "/import/" + employee + ".PGP";
    const QByteArray delivered = bytesOf(pgp);
    const qint64 inode = inodeOf(pgp);
    struct stat sent {};
    ASSERT_EQ(::lstat(pgp.toUtf8().constData(), &sent), 0);
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    ASSERT_EQ(QFile::exists(pgp), !c.tidyingTarget);
    // (The multi-database run deletes the hub files by its own masks, FILTERS_EXT aside.)
    const bool outputKept = QFile::exists(run + "/import/" + employee + ".CSV");
    if (c.keepsDecrypted) EXPECT_EQ(outputKept, databases().first() != "ALPHA");
    // The file moved away, no database's entry stands for it, also one that read its output after
    // the database that decrypted it had moved it.
    if (c.tidyingTarget)
      for (const QString& db : databases())
        EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM ENCRYPTED_FILE WHERE GONE_AT IS NULL").toInt(), 0) << db.toStdString();
    changeDepartmentOfE001(run);
    if (c.firstOffThen) turn(run, first(), "NO");
    if (c.where == "inode it had")
      sendAtInode(run, pgp, delivered, inode, sent.st_mtim, employee + ".PGP");
    else if (c.where == "another inode")
      sendAtAnotherInode(pgp, delivered, inode);
    else if (c.where == "in place")
      writeAgain(pgp, delivered);
    else {
      ASSERT_TRUE(QFile::rename(pgp, run + "/aside"));
      ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
      ASSERT_TRUE(QFile::rename(run + "/aside", pgp));
    }
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    EXPECT_FALSE(lastOutput.contains("kept: " + pgp + " (decrypted and imported already")) << lastOutput.toStdString();
    if (outputKept)
      EXPECT_TRUE(systemLogs(run).contains("replaced by the decryption of " + pgp + " : " + run + "/import/" + employee + ".CSV"))
          << systemLogs(run).toStdString();
    for (const QString& db : databases())
      EXPECT_EQ(scalar(run, db, "SELECT DEPARTMENT_CODE FROM EMPLOYEE WHERE EMP_NO = 'E001'").toString().toStdString(),
                scalar(plain, db, "SELECT DEPARTMENT_CODE FROM EMPLOYEE WHERE EMP_NO = 'E001'").toString().toStdString())
          << db.toStdString();
    ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    if (c.tidyingTarget) {
      EXPECT_FALSE(QFile::exists(pgp));
      EXPECT_EQ(bytesOf(run + "/processed/" + employee + ".PGP"), delivered);
    } else {
      EXPECT_TRUE(lastOutput.contains("kept: " + pgp + " (decrypted and imported already")) << lastOutput.toStdString();
    }
    for (const QString& db : databases()) {
      SCOPED_TRACE(db.toStdString());
      EXPECT_EQ(entriesFor(run, db, employee + ".CSV"), c.firstOffThen && db == first() ? 1 : 2);
      expectSameRows(dataRows(run, db), dataRows(plain, db));
    }
    EXPECT_EQ(importFolder(run), importFolder(plain));
    EXPECT_EQ(workFiles(run), QStringList());
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnEncryptedFileSentAgainTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// A record of encrypted deliveries an earlier version made holds no modification time of the
// encrypted file: its entries are held to the time of their decryption. The encrypted file the run
// cannot move is the delivery imported while it is not written again (passed over, nothing imported
// twice); written again in place with the same bytes, it is a new delivery, as with the record of
// this version.
class AnEncryptedFileOfAnEarlierRecordTest : public AnEncryptedFileSentAgainTest {};

TEST_P(AnEncryptedFileOfAnEarlierRecordTest, IsPassedOverUntilItIsWrittenAgain) {
  const QString employee = "AB12_EEMaster_20240105093000";
  const QString plain = layOut();
  withoutTidyingTarget(plain);
  ASSERT_EQ(runProgram(plain), 0) << lastOutput.toStdString();
  changeDepartmentOfE001(plain);
  writeAgain(plain + "/import/" + employee + ".CSV", hubBytes(employee + ".CSV"));
  ASSERT_EQ(runProgram(plain), 0) << lastOutput.toStdString();

  const QString run = layOutEncrypted({employee});
  withoutTidyingTarget(run);
  const QString pgp = run + "/import/" + employee + ".PGP";
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  for (const QString& db : databases()) scalar(run, db, "ALTER TABLE ENCRYPTED_FILE DROP COLUMN FILE_MODIFIED");
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  EXPECT_TRUE(lastOutput.contains("kept: " + pgp + " (decrypted and imported already")) << lastOutput.toStdString();
  for (const QString& db : databases()) EXPECT_EQ(entriesFor(run, db, employee + ".CSV"), 1) << db.toStdString();

  // Written again once the clock has passed the second of its last decryption.
  changeDepartmentOfE001(run);
  const QDateTime decrypted = QDateTime::fromString(
      scalar(run, databases().last(), "SELECT MAX(DECRYPTED_AT) FROM ENCRYPTED_FILE").toString(), "yyyy-MM-dd HH:mm:ss");
  ASSERT_TRUE(decrypted.isValid());
  while (QDateTime::currentDateTime() < decrypted.addSecs(1)) QThread::msleep(50);
  writeAgain(pgp, bytesOf(pgp));
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    EXPECT_EQ(entriesFor(run, db, employee + ".CSV"), 2);
    expectSameRows(dataRows(run, db), dataRows(plain, db));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AnEncryptedFileOfAnEarlierRecordTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Values(0)), layoutAndShard);

// Nothing put in the way of the decrypted bytes while GnuPG writes them is taken for them, and no
// decrypted byte is left behind by a kill once GnuPG has written them, whatever becomes of the
// encrypted file after: a file renamed over, and a second name made to, whatever the import folder
// holds of them then; a kill followed by the encrypted file renamed or withdrawn. The next run
// leaves no decrypted bytes but the outputs it put in place (and their processed copies), and a run
// meddled with ends as a run never stopped.
class ADecryptionInTheWayTest : public DecryptedFilesTest {};

TEST_P(ADecryptionInTheWayTest, NothingPutInItsWayIsTakenAndAKillLeavesNoDecryptedBytes) {
  const QString first = encrypted.first();  // the first file decrypted
  const QByteArray plain = hubBytes(first + ".CSV");
  const QString whole = layOutEncrypted();
  ASSERT_EQ(runProgram(whole), 0) << lastOutput.toStdString();

  struct Case {
    const char* what;
    QString then;  // "meddle": rename over and link, and go on; else a kill, then "renamed" or "withdrawn"
  };
  const QList<Case> cases = {{"a file renamed over and a second name made", "meddle"},
                             {"killed, the encrypted file renamed", "renamed"},
                             {"killed, the encrypted file withdrawn", "withdrawn"}};
  for (const Case& c : thisShard(cases)) {
    SCOPED_TRACE(c.what);
    const QString run = layOutEncrypted();
    const QString pgp = run + "/import/" + first + ".PGP";
    {
      vhtest::PausedProgram program(run, "decrypting:1", QString(), environmentOf(run));
      ASSERT_TRUE(program.waitForPause());
      for (int i = 0; i < 1200 && !toolEnded(program.pid()); ++i) QThread::msleep(50);
      ASSERT_TRUE(toolEnded(program.pid()));
      if (c.then == "meddle") {
        for (const QString& name : QDir(run + "/import").entryList({".*"}, QDir::Files | QDir::Hidden | QDir::System)) {
          ::link((run + "/import/" + name).toUtf8().constData(), (run + "/elsewhere").toUtf8().constData());
          QFile intruder(run + "/intruder");
          ASSERT_TRUE(intruder.open(QIODevice::WriteOnly));
          intruder.write(QByteArray(plain).replace("E001", "E999"));
          intruder.close();
          ASSERT_EQ(::rename((run + "/intruder").toUtf8().constData(), (run + "/import/" + name).toUtf8().constData()), 0);
        }
        program.goOn();
        ASSERT_EQ(program.finish(&lastOutput), 0) << lastOutput.toStdString();
        EXPECT_NE(bytesOf(run + "/elsewhere"), plain);
      } else {
        program.killHere();
      }
    }
    if (c.then == "renamed") ASSERT_TRUE(QFile::rename(pgp, run + "/import/AB12_CPro_20240105093001.PGP"));
    if (c.then == "withdrawn") ASSERT_TRUE(QFile::remove(pgp));
    if (c.then != "meddle") ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
    EXPECT_EQ(workFiles(run), QStringList());
    EXPECT_EQ(QDir(run + "/import").entryList({".*"}, QDir::Files | QDir::Hidden | QDir::System), QStringList());
    for (const QString& f : holding(run, plain)) EXPECT_TRUE(f.startsWith("processed/")) << f.toStdString();
    if (c.then == "meddle")
      for (const QString& db : databases()) {
        SCOPED_TRACE(db.toStdString());
        expectSameRows(rows(run, db, false), rows(whole, db, false));
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ADecryptionInTheWayTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

// A second name is given to the decrypted file, made without a name, while GnuPG writes it: as
// `ln -L /proc/PID/fd/N` gives it, by the same account, at each decryption of the run (one per
// database that decrypts). The file never takes its name with another: the decryption fails, the
// second name keeps no decrypted byte, the encrypted file stays with a "kept:" line that says why,
// and nothing of it is imported. The next run (the second names removed, or still there) decrypts
// and imports it: each database ends as after a run without the file and a run with it plain.
class ASecondNameGivenToTheDecryptedFileTest : public DecryptedFilesTest {
 protected:
  // Gives the file the paused program `pid` writes without a name in `folder` the name `second`.
  static bool nameTheUnnamedFile(qint64 pid, const QString& folder, const QString& second) {
    const QString fds = QString("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      const QString open = QFile::symLinkTarget(fds + "/" + fd);
      if (open.startsWith(folder + "/#") && open.endsWith(" (deleted)"))
        return ::linkat(AT_FDCWD, (fds + "/" + fd).toUtf8().constData(), AT_FDCWD, second.toUtf8().constData(), AT_SYMLINK_FOLLOW) == 0;
    }
    return false;
  }
};

TEST_P(ASecondNameGivenToTheDecryptedFileTest, FailsTheDecryptionAndTheNextRunImportsIt) {
  const bool secondNamesRemoved = std::get<1>(GetParam()) == 0;
  SCOPED_TRACE(secondNamesRemoved ? "the second names removed before the next run" : "the second names still there");
  const QString run = layOut();
  deliverEncryptedEmployee(run);
  decryptInto(run);
  const QString pgp = run + "/import/" + arriving + ".PGP";

  const QString reference = layOut();
  ASSERT_EQ(runProgram(reference), 0) << lastOutput.toStdString();
  writeAgain(reference + "/import/" + arriving + ".CSV", bytesOf(run + "/" + arriving + ".CSV"));
  ASSERT_EQ(runProgram(reference), 0) << lastOutput.toStdString();

  QStringList seconds;
  {
    vhtest::PausedProgram program(run, "decrypting:1,decrypting:2,decrypting:3", QString(), environmentOf(run));
    while (program.waitForPause()) {
      seconds << run + QString("/second-name-%1").arg(seconds.size() + 1);
      ASSERT_TRUE(nameTheUnnamedFile(program.pid(), run + "/import", seconds.last()));
      program.goOn();
    }
    ASSERT_EQ(program.finish(&lastOutput), 2) << lastOutput.toStdString();
  }
  EXPECT_EQ(seconds.size(), databases().size() == 1 ? 1 : 2);
  for (const QString& second : seconds) EXPECT_EQ(QFileInfo(second).size(), 0) << second.toStdString();
  EXPECT_TRUE(QFile::exists(pgp));
  EXPECT_TRUE(lastOutput.contains(QRegularExpression(
      "kept: " + QRegularExpression::escape(pgp) + " \\(failed: decryption failed, exit code -1: [^)]*another name was made to its unnamed work file")))
      << lastOutput.toStdString();
  for (const QString& db : databases())
    EXPECT_EQ(scalar(run, db, "SELECT COUNT(*) FROM EMPLOYEE WHERE EMP_NO = 'E010'").toInt(), 0) << db.toStdString();
  EXPECT_EQ(holding(run, bytesOf(run + "/" + arriving + ".CSV")), QStringList{arriving + ".CSV"});  // the plain file the test keeps

  if (secondNamesRemoved)
    for (const QString& second : seconds) ASSERT_TRUE(QFile::remove(second));
  ASSERT_EQ(runProgram(run), 0) << lastOutput.toStdString();
  for (const QString& db : databases()) {
    SCOPED_TRACE(db.toStdString());
    EXPECT_EQ(entriesFor(run, db, arriving + ".CSV"), 1);
    expectSameRows(maskSetNumbers(dataRows(run, db), {arriving + ".CSV"}), maskSetNumbers(dataRows(reference, db), {arriving + ".CSV"}));
  }
  EXPECT_EQ(importFolder(run), importFolder(reference));
  EXPECT_FALSE(QFile::exists(pgp));
  EXPECT_EQ(workFiles(run), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Layouts, ASecondNameGivenToTheDecryptedFileTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 2)), layoutAndShard);

// ---------------------------------------------------------------------------------------------
// A multi-database run whose companies are all skipped still makes the last company's backup, as
// the driver does, and it holds nothing: no company's run listed an import folder, and the
// process's own folder, where the program was started, is none.
TEST_F(DatabasesAlikeTest, ABackupWithEveryCompanySkippedHoldsNoFileOfTheProgramsFolder) {
  const QString run = layOutMulti();
  for (const char* company : {"ALPHA", "BETA"})
    scalar(run, company, "UPDATE PSPARA SET PARAMETER = 'NO' WHERE CODE = 'INTERFAC' AND \"KEY\" = 'AUTO'");
  const QString started = run + "/started-here";
  QDir().mkpath(started);
  QFile stray(started + "/PRIVATE_NOTES.CSV");
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.write("not a hub file\r\n");
  stray.close();

  QProcess program;
  program.setProcessEnvironment(environmentOf(run));
  program.setWorkingDirectory(started);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(exe, {});
  ASSERT_TRUE(program.waitForFinished(120000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();

  const QStringList zips = QDir(run + "/backup").entryList({"BACKUP_*.ZIP"}, QDir::Files);
  ASSERT_EQ(zips.size(), 1);
  EXPECT_EQ(vh::zip::EntryNames(run + "/backup/" + zips.first()), QStringList());
  EXPECT_TRUE(QFile::exists(started + "/PRIVATE_NOTES.CSV"));
}

}  // namespace
