// The unattended run stopped as kill -9 would, at chosen points, and run again: it ends with the
// rows of a run that was never stopped, and a second run over the same files changes nothing.
// A database failure inside a file set (a write refused, a file that can grow no further, the
// engine ending the transaction) takes the whole set back and ends the run with its files kept;
// the run again then ends with the rows of a run that never failed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include "core/ServerMod.h"
#include "import/run/FormImport.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"
#include "tests/app/ProgramRunTest.h"

namespace {

class RerunAfterKillTest : public vhtest::ProgramRunTest {
 protected:
  // The example laid out afresh: both databases, the settings file and the hub's files.
  QString layOut() {
    const QString run = newRunFolder();
    EXPECT_TRUE(vhtest::layOutExample(examples, run));
    makedb(run, "data/PAYROLL1", {"seed-payroll1.sql", "seed-leave-year.sql"});
    makedb(run, "data/PAYROLL2", {"seed-payroll2.sql"});
    QFile::copy(vhtest::exeDir() + "velkor-hub", run + "/velkor-hub");
    return run;
  }
  // The program's exit code (-1 when it was killed), with VH_TEST_STOP_AT set to stopAt.
  int runProgram(const QString& run, const QString& stopAt = QString()) {
    QProcessEnvironment env = vhtest::programEnvironment(run);
    if (!stopAt.isEmpty()) env.insert("VH_TEST_STOP_AT", stopAt);
    QString output;
    return vhtest::runTool(exe, {}, env, &output);
  }
  static void copyHubFiles(const QString& examples, const QString& run) {
    for (const QString& name : QDir(examples + "/hub").entryList(QDir::Files)) {
      QFile::remove(run + "/import/" + name);
      QFile::copy(examples + "/hub/" + name, run + "/import/" + name);
    }
  }
  // SQL run on the example's payroll database (its triggers, for the faults the run meets).
  static void exec(const QString& run, const QString& sql) {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    c.execSql(sql);
  }
  static QStringList hubFiles(const QString& examples) {
    return QDir(examples + "/hub").entryList({"*.CSV", "*.XLS", "*.XLSX"}, QDir::Files, QDir::Name);
  }
  void expectSameRows(const QStringList& got, const QStringList& want) {
    EXPECT_EQ(got.size(), want.size());
    for (const QString& r : want)
      if (!got.contains(r)) ADD_FAILURE() << "missing: " << r.toStdString();
    for (const QString& r : got)
      if (!want.contains(r)) ADD_FAILURE() << "extra: " << r.toStdString();
  }
  QStringList importFolder(const QString& run) const {
    return QDir(run + "/import").entryList({"*.CSV", "*.XLS", "*.XLSX"}, QDir::Files, QDir::Name);
  }

  // One statement on a payroll database of a run, and the first value of a query there.
  QVariant onPayroll(const QString& run, const QString& sql, const QString& database = "data/PAYROLL1") {
    QVariant value;
    const QString name = QString("sql%1").arg(++runs);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
      db.setDatabaseName(run + "/" + database + "/payroll.sqlite");
      EXPECT_TRUE(db.open());
      QSqlQuery q(db);
      EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
      if (q.next()) value = q.value(0);
    }
    QSqlDatabase::removeDatabase(name);
    return value;
  }

  static qint64 pageCount(const QString& run) {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    return c.scalar("PRAGMA page_count").toLongLong();
  }
  static int setsCommitted(const QString& run) {
    vh::db::Connection c;
    c.ConnectPath = run + "/data/PAYROLL1";
    c.connect();
    return c.hasTable("IMPORTED_FILE") ? c.scalar("SELECT COUNT(DISTINCT FILE_SET) FROM IMPORTED_FILE").toInt() : 0;
  }

  // Every row of the payroll database, sorted, without what belongs to one run (its progress
  // lines, error rows and log report, the time stamps and the run's folder).
  QStringList rows(const QString& run) {
    QStringList out;
    const QString name = QString("rows%1").arg(++runs);
    {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
      db.setDatabaseName(run + "/data/PAYROLL1/payroll.sqlite");
      EXPECT_TRUE(db.open());
      QSqlQuery tables(db);
      tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
      QStringList names;
      while (tables.next()) names << tables.value(0).toString();
      static const QRegularExpression stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"), clock("\\b\\d\\d:\\d\\d:\\d\\d\\b");
      for (const QString& t : names) {
        // The encryption records carry a salt of their own each time.
        if (QStringList{"LOG", "ERRORLOG", "ERRORLOGHD", "ERRORLOGDETAIL", "_VH_ENCRYPTION"}.contains(t.toUpper())) continue;
        QSqlQuery q(db);
        // A journal entry's file identity (device, inode, change time) is the run's own.
        q.exec(t.toUpper() == "IMPORTED_FILE" ? "SELECT FILE_NAME, CONTENT_HASH, FILE_SET, IMPORTED_AT, CLOSED_AT FROM IMPORTED_FILE"
                                              : "SELECT * FROM \"" + t + "\"");
        while (q.next()) {
          QStringList cells;
          for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
          out << t + ": " + cells.join(" | ").replace(run, "RUN").replace(stamp, "TS").replace(clock, "TIME");
        }
      }
    }
    QSqlDatabase::removeDatabase(name);
    out.sort();
    return out;
  }
};

TEST_F(RerunAfterKillTest, ARunStoppedAnywhereAndRunAgainEndsWithTheRowsOfAWholeRun) {
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0);
  const QStringList want = rows(whole);
  ASSERT_GT(want.size(), 100);
  const QStringList keptWhole = importFolder(whole);

  // The same files sent once more after the finished run deleted them are a new delivery: each
  // file is imported again and journaled again (both entries closed once it is deleted), and the
  // files go as before. Leave, allowances, family and every other row stay as they were; the
  // employee and career files sent again re-derive their service and career rows and audit that.
  copyHubFiles(examples, whole);
  ASSERT_EQ(runProgram(whole), 0);
  const QStringList again = rows(whole);
  auto settled = [](QStringList r) {
    r.removeIf([](const QString& row) {
      for (const char* t : {"IMPORTED_FILE: ", "EMPSERV: ", "EMP_PROS: ", "USERAUDIT: ", "sqlite_sequence: "})
        if (row.startsWith(QLatin1String(t))) return true;
      return false;
    });
    return r;
  };
  EXPECT_EQ(settled(again), settled(want));
  EXPECT_EQ(again.filter(QRegularExpression("^IMPORTED_FILE: .* \\| TS \\| TS$")).size(), 2 * want.filter("IMPORTED_FILE: ").size());
  EXPECT_EQ(importFolder(whole), keptWhole);

  for (const char* stopAt : {"before-commit:1", "before-commit:3", "after-commit:1", "after-commit:4", "during-deletion:1",
                             "during-deletion:5"}) {
    SCOPED_TRACE(stopAt);
    const QString run = layOut();
    ASSERT_EQ(runProgram(run, stopAt), -1);  // killed where it was told
    ASSERT_EQ(runProgram(run), 0);
    const QStringList got = rows(run);
    EXPECT_EQ(got, want);
    if (got != want) {
      for (const QString& r : want)
        if (!got.contains(r)) ADD_FAILURE() << "missing: " << r.toStdString();
      for (const QString& r : got)
        if (!want.contains(r)) ADD_FAILURE() << "extra: " << r.toStdString();
    }
    EXPECT_EQ(importFolder(run), keptWhole);
  }
}

// The hub sends a file again after the administrator added the mapping that refused one of its
// rows: the first delivery was imported and deleted, so this one is a new delivery, imported whole.
TEST_F(RerunAfterKillTest, AFileSentAgainAfterItsImportIsANewDelivery) {
  const QString run = layOut();
  ASSERT_EQ(runProgram(run), 0);
  const QString leave = "AB12_Leave_20240105093000.CSV", employees = "AB12_EEMaster_20240105093000.CSV";
  ASSERT_FALSE(QFile::exists(run + "/import/" + leave));
  const QString holiday = "SELECT COUNT(*) FROM EMPLEAVE WHERE EMPCODE='E001' AND START_DATE='2024-06-25' AND LEAVE_CODE='ANNU'";
  ASSERT_EQ(onPayroll(run, holiday).toInt(), 0);  // its leave code HOL had no mapping
  onPayroll(run, "INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('LEA', 'HOL', 'Holiday', 'ANNU', "
                 "'ANNUAL LEAVE')");
  for (const QString& name : {employees, leave}) ASSERT_TRUE(QFile::copy(examples + "/hub/" + name, run + "/import/" + name));
  ASSERT_EQ(runProgram(run), 0);
  EXPECT_EQ(onPayroll(run, holiday).toInt(), 1);
  EXPECT_FALSE(QFile::exists(run + "/import/" + leave));
  // Both deliveries are in the journal, and neither stands in the way of a third.
  EXPECT_EQ(onPayroll(run, "SELECT COUNT(*) || ' ' || COUNT(CLOSED_AT) FROM IMPORTED_FILE WHERE FILE_NAME='" + leave + "'").toString(),
            "2 2");
}

// A run stopped at any point between a deletion and the closing of the journal, then run idle or
// not, and the hub sending the same name and bytes again (after the administrator added the
// mapping that refused one of its rows): the new delivery is imported, never passed over as the
// copy the stopped run left behind.
TEST_F(RerunAfterKillTest, AFileSentAgainAfterARunStoppedBeforeItsEntryWasClosedIsImported) {
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0);
  const int deleted = hubFiles(examples).size() - importFolder(whole).size();
  ASSERT_GT(deleted, 2);
  const QString leave = "AB12_Leave_20240105093000.CSV", employees = "AB12_EEMaster_20240105093000.CSV";
  const QString holiday = "SELECT COUNT(*) FROM EMPLEAVE WHERE EMPCODE='E001' AND START_DATE='2024-06-25' AND LEAVE_CODE='ANNU'";
  for (const QString& stopAt : {QString("during-deletion:1"), QString("during-deletion:%1").arg(deleted), QString("after-deletion")}) {
    for (const bool idleRun : {false, true}) {
      SCOPED_TRACE((stopAt + (idleRun ? " then an idle run" : "")).toStdString());
      const QString run = layOut();
      ASSERT_EQ(runProgram(run, stopAt), -1);
      if (idleRun) ASSERT_EQ(runProgram(run), 0);
      onPayroll(run, "INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC) VALUES ('LEA', 'HOL', 'Holiday', 'ANNU', "
                     "'ANNUAL LEAVE')");
      for (const QString& name : {employees, leave}) {
        QFile::remove(run + "/import/" + name);
        ASSERT_TRUE(QFile::copy(examples + "/hub/" + name, run + "/import/" + name));
      }
      ASSERT_EQ(runProgram(run), 0);
      EXPECT_EQ(onPayroll(run, holiday).toInt(), 1);
      EXPECT_FALSE(QFile::exists(run + "/import/" + leave));
    }
  }
}

// A write that cannot even be prepared inside a set (a trigger whose body names a table dropped
// since) is a database failure like a write that fails to run: the set is taken back whole and the
// run ends with status 1, every table as before and every hub file kept; once the trigger is gone,
// the run again ends with the rows of a run that never failed.
TEST_F(RerunAfterKillTest, AWriteThatFailsToPrepareInASetEndsTheSetLikeAWriteThatFails) {
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0);
  const QStringList want = rows(whole);
  const QStringList keptWhole = importFolder(whole);
  for (const char* table : {"EMP_BNK", "EMPLOYEE", "USERAUDIT", "EMP_ALW"}) {
    SCOPED_TRACE(table);
    const QString run = layOut();
    exec(run, "CREATE TABLE GONE (X INTEGER)");
    for (const char* event : {"INSERT", "UPDATE"})
      exec(run, QString("CREATE TRIGGER broken_%1 AFTER %1 ON %2 BEGIN INSERT INTO GONE VALUES (1); END").arg(event, table));
    exec(run, "DROP TABLE GONE");
    const QStringList before = rows(run);
    EXPECT_EQ(runProgram(run), 1);
    expectSameRows(rows(run), before);
    EXPECT_EQ(importFolder(run), hubFiles(examples));
    for (const char* event : {"INSERT", "UPDATE"}) exec(run, QString("DROP TRIGGER broken_%1").arg(event));
    ASSERT_EQ(runProgram(run), 0);
    expectSameRows(rows(run), want);
    EXPECT_EQ(importFolder(run), keptWhole);
  }
}

// A write the database refuses in the first file set, or the engine ending its transaction: the
// run ends with status 1, every table as it was before, every hub file kept; run again once the
// cause is gone, it ends with the rows of a run that never failed.
TEST_F(RerunAfterKillTest, ADatabaseFailureInASetTakesTheSetBackAndTheRunAgainEndsWhole) {
  const QString whole = layOut();
  ASSERT_EQ(runProgram(whole), 0);
  const QStringList want = rows(whole);
  const QStringList keptWhole = importFolder(whole);

  const struct {
    const char* what;
    const char* table;
    const char* when;
    const char* raise;
  } cases[] = {
      {"an audit row refused", "USERAUDIT", "NEW.EMP_NO = 'E002'", "ABORT"},
      {"a ledger row refused", "EMP_LVTX", "NEW.EMPCODE = 'E002'", "ABORT"},
      {"a calendar row refused", "EMP_CLD", "NEW.EMP_NO = 'E002'", "ABORT"},
      {"a journal row refused", "IMPORTED_FILE", "1", "ABORT"},
      {"the engine ends the transaction", "EMPMISC", "NEW.EMP_NO = 'E002'", "ROLLBACK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString run = layOut();
    exec(run, QString("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN %2 BEGIN SELECT RAISE(%3, 'refused by the test'); END")
                  .arg(c.table, c.when, c.raise));
    const QStringList before = rows(run);
    EXPECT_EQ(runProgram(run), 1);
    expectSameRows(rows(run), before);
    EXPECT_EQ(importFolder(run), hubFiles(examples));
    exec(run, "DROP TRIGGER refuse");
    ASSERT_EQ(runProgram(run), 0);
    expectSameRows(rows(run), want);
    EXPECT_EQ(importFolder(run), keptWhole);
  }
}

// The payroll file fills up in the middle of a file set (the engine may grow it by so many pages
// and no more, and then reports it full as it would a full disk, rolling the transaction back
// itself): the run ends failed with every hub file kept, the sets committed before it stand and
// nothing of the failed set does; the run again ends with the rows of a run that never failed.
TEST_F(RerunAfterKillTest, AFileThatFillsUpMidSetTakesTheSetBackAndTheRunAgainEndsWhole) {
  const QString whole = layOut();
  const qint64 firstPages = pageCount(whole);
  ASSERT_EQ(runProgram(whole), 0);
  const QStringList want = rows(whole);
  const QStringList keptWhole = importFolder(whole);
  const qint64 grown = pageCount(whole) - firstPages;
  ASSERT_GT(grown, 4);

  const QString run = layOut();
  vh::db::Connection limit;  // holds the payroll file's handle, which the run then shares
  limit.ConnectPath = run + "/data/PAYROLL1";
  limit.connect();
  limit.execSql(QString("PRAGMA max_page_count = %1").arg(pageCount(run) + grown / 2));
  vh::setSettingsFolder(run);
  vh::DataModule1 = new vh::TDataModule1();
  QString failure;
  {
    vh::TFormImport form;
    form.Timer1.stop();
    form.Timer1Timer();
    EXPECT_TRUE(form.RunFailed());
    failure = form.FailureMessage();
  }
  delete vh::DataModule1;
  vh::DataModule1 = nullptr;
  vh::setSettingsFolder(QString());
  vh::dialogs::clearRecorded();
  limit.disconnect();
  EXPECT_TRUE(failure.contains("full")) << failure.toStdString();
  EXPECT_EQ(importFolder(run), hubFiles(examples));

  // The sets the journal names stood: the file holds what a run stopped right after their commit
  // holds, and nothing of the set that failed.
  const int committed = setsCommitted(run);
  const QString stopped = layOut();
  if (committed > 0) ASSERT_EQ(runProgram(stopped, QString("after-commit:%1").arg(committed)), -1);
  expectSameRows(rows(run), rows(stopped));

  ASSERT_EQ(runProgram(run), 0);
  expectSameRows(rows(run), want);
  EXPECT_EQ(importFolder(run), keptWhole);
}

// Two databases import the same files in one run: when the run has deleted them, the entries of
// the first database are closed too, not only those of the database the run ended on.
TEST_F(RerunAfterKillTest, EveryDatabaseOfTheRunClosesTheEntriesOfTheDeletedFiles) {
  const QString run = layOut();
  makedb(run, "data/PAYROLL3", {"seed-payroll1.sql", "seed-leave-year.sql"});
  QFile ini(run + "/KORVO.Ini");
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QString settings = QString::fromUtf8(ini.readAll()).replace("/data/PAYROLL2", "/data/PAYROLL3");
  ini.close();
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ini.write(settings.toUtf8());
  ini.close();
  ASSERT_EQ(runProgram(run), 0);
  const QString journal = "SELECT COUNT(*) || ' ' || COUNT(CLOSED_AT) FROM IMPORTED_FILE";
  for (const QString& db : {QString("data/PAYROLL3"), QString("data/PAYROLL1")}) {
    SCOPED_TRACE(db.toStdString());
    const QStringList counts = onPayroll(run, journal, db).toString().split(' ');
    ASSERT_EQ(counts.size(), 2);
    EXPECT_GT(counts[0].toInt(), 10);
    EXPECT_EQ(counts[1], counts[0]);
  }
}

}  // namespace
