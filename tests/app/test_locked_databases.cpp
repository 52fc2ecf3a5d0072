// A payroll database another program holds locked past the engine's wait, through the program on
// the example in its layouts: the run names it as locked, with its path, on its own line and in the
// system log, never as a file that is not a payroll database, a table whose encryption failed or a
// connection left unmade; and it ends as it did before it named the lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>

#include "tests/app/LayoutsTest.h"

namespace {

using vhtest::DatabaseLocked;
using vhtest::LayoutsTest;
using vhtest::layoutAndShard;

// The database locked: one the run runs (the last, after a whole run of the first where there are
// two), one it skips (the example's own in the one-database layout, else the first turned off), or
// the database of the company list (multi-database layout only). A database the run runs, or whose
// switches it cannot read, fails the run (status 1); one it skips and can read never does.
class ALockedDatabaseTest : public LayoutsTest {
 protected:
  enum Which { Run, Skipped, CompanyList };
  struct Case {
    const char* what;
    Which which;
    DatabaseLocked::Kind kind;
    int status;
  };
  QList<Case> cases() const {
    QList<Case> all = {{"a database the run runs, its writes locked", Run, DatabaseLocked::Writes, 1},
                       {"a database the run runs, locked whole", Run, DatabaseLocked::Whole, 1},
                       {"a database the run skips, locked whole: its switches cannot be read", Skipped, DatabaseLocked::Whole, 1},
                       {"a database the run skips, its writes locked", Skipped, DatabaseLocked::Writes, 0}};
    if (layout() == "multi")
      all += QList<Case>{{"the company list's database, its writes locked", CompanyList, DatabaseLocked::Writes, 1},
                         {"the company list's database, locked whole", CompanyList, DatabaseLocked::Whole, 1}};
    return all;
  }
  std::string layout() const { return std::get<0>(GetParam()); }
  // The database of the case, turned off where the run is to skip it; its file.
  QString prepare(const QString& run, Which which) {
    if (which == CompanyList) return run + "/multi/payroll.sqlite";
    if (layout() == "one") return database(run, which == Run ? "data/PAYROLL1" : "data/PAYROLL2");
    if (which == Run) return database(run, last());
    turn(run, first(), "NO");
    return database(run, first());
  }
  // Every system log of the run: the databases' own and the run's own beside the settings file.
  static QString systemLogs(const QString& run) {
    QString text;
    for (const QString& folder : {run + "/logs", run})
      for (const QString& log : QDir(folder).entryList({"SYSTEMLOG_*"}, QDir::Files)) {
        QFile f(folder + "/" + log);
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
      }
    return text;
  }
};

TEST_P(ALockedDatabaseTest, IsNamedAsLockedWithItsPath) {
  for (const Case& c : thisShard(cases())) {
    SCOPED_TRACE(c.what);
    const QString run = layOut();
    const QStringList delivered = importFolder(run);
    const QString file = prepare(run, c.which);
    {
      DatabaseLocked lock(file, c.kind);
      ASSERT_TRUE(lock.locked()) << file.toStdString();
      EXPECT_EQ(runProgram(run), c.status) << lastOutput.toStdString();
    }
    const QString named = "database is locked by another program: " + file;
    const QString logs = systemLogs(run);
    if (c.status == 0) {
      EXPECT_FALSE(lastOutput.contains("database is locked")) << lastOutput.toStdString();
      continue;
    }
    EXPECT_TRUE(lastOutput.contains(named)) << lastOutput.toStdString();
    EXPECT_TRUE(logs.contains(named)) << logs.toStdString();
    for (const char* other : {"Not a payroll database", "Cannot enable encryption", "Parameter count mismatch", "is not connected"}) {
      EXPECT_FALSE(lastOutput.contains(other)) << lastOutput.toStdString();
      EXPECT_FALSE(logs.contains(other)) << logs.toStdString();
    }
    // The run that failed deleted nothing.
    EXPECT_EQ(importFolder(run), delivered);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ALockedDatabaseTest,
                         ::testing::Combine(::testing::Values("one", "two", "multi"), ::testing::Range(0, 3)), layoutAndShard);

}  // namespace
