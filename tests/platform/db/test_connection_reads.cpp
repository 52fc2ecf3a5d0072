// The small reads callers make through the connection: a query's first row and value, the
// transaction depth, table probes, the write-lock probe, the batch of appended texts, and a lock
// another program holds past the wait named as such.
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/db/Db.h"
#include "tests/platform/db/OtherWriter.h"

using namespace vh::db;

namespace {

class ConnectionReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    conn.execSql(schemaSql("CREATE TABLE \"NOTES\" (\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT, \"MSG\" CHAR(6), \"D\" DATE);"));
  }
  QTemporaryDir dir;
  Connection conn{"ConnectionReadsTest.conn"};
};

TEST_F(ConnectionReadsTest, FirstRowAndScalarGiveTheValuesAsStoredAndNothingForNoRow) {
  conn.execSql("INSERT INTO NOTES (MSG, D) VALUES ('a', :D)", {{"D", QDate(2024, 3, 1)}});
  conn.execSql("INSERT INTO NOTES (MSG, D) VALUES ('b', :D)", {{"D", QDate(2024, 5, 9)}});
  const std::vector<QVariant> row = conn.firstRow("SELECT COUNT(*), MAX(D) FROM NOTES");
  ASSERT_EQ(row.size(), 2u);
  EXPECT_EQ(row[0].toInt(), 2);
  EXPECT_EQ(row[1].toDate(), QDate(2024, 5, 9));
  EXPECT_EQ(conn.scalar("SELECT MSG FROM NOTES WHERE D = :D", {{"D", QDate(2024, 3, 1)}}).toString(), "a");
  EXPECT_TRUE(conn.firstRow("SELECT MSG FROM NOTES WHERE MSG = 'none'").empty());
  EXPECT_FALSE(conn.scalar("SELECT MSG FROM NOTES WHERE MSG = 'none'").isValid());
  EXPECT_THROW(conn.scalar("SELECT NOSUCH FROM NOTES"), DbError);
}

TEST_F(ConnectionReadsTest, TransactionDepthAndTableProbes) {
  EXPECT_EQ(conn.transactionDepth(), 0);
  conn.beginTransaction();
  conn.beginTransaction();
  EXPECT_EQ(conn.transactionDepth(), 2);
  conn.commit();
  conn.commit();
  EXPECT_EQ(conn.transactionDepth(), 0);
  EXPECT_TRUE(conn.hasTable("notes.adt"));
  EXPECT_FALSE(conn.hasTable("NOSUCH"));
  ASSERT_NE(conn.findTable("NOTES"), nullptr);
  EXPECT_EQ(conn.findTable("NOTES")->columnIndex("msg"), 1);
}

// Texts are cut to the column's width and lose their trailing blanks, in one batch of many rows.
TEST_F(ConnectionReadsTest, AppendedTextsAreCutToTheColumnAndKeptInOrder) {
  QStringList texts;
  for (int i = 0; i < 300; ++i) texts << QString("L%1").arg(i);
  texts << "toolongtext" << "ab   ";
  Connection::appendTexts(conn.sharedDatabase(), "NOTES", "MSG", texts);
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM NOTES").toInt(), 302);
  EXPECT_EQ(conn.scalar("SELECT MSG FROM NOTES WHERE ID = 300").toString(), "L299");
  EXPECT_EQ(conn.scalar("SELECT MSG FROM NOTES WHERE ID = 301").toString(), "toolon");
  EXPECT_EQ(conn.scalar("SELECT MSG FROM NOTES WHERE ID = 302").toString(), "ab");
  EXPECT_THROW(Connection::appendTexts(conn.sharedDatabase(), "NOTES", "NOSUCH", {"x"}), DbError);
}

// Another program holding the write lock: the probe says so at once and leaves no lock behind.
TEST_F(ConnectionReadsTest, TheWriteLockProbeSeesAnotherWriterWithoutWaiting) {
  EXPECT_TRUE(conn.writeLockFree());
  {
    QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-writer");
    other.setDatabaseName(databaseFileFor(dir.path()));
    ASSERT_TRUE(other.open());
    QSqlQuery q(other);
    ASSERT_TRUE(q.exec("BEGIN IMMEDIATE")) << q.lastError().text().toStdString();
    EXPECT_FALSE(conn.writeLockFree());
    q.exec("ROLLBACK");
    q.finish();
    other.close();
  }
  QSqlDatabase::removeDatabase("other-writer");
  EXPECT_TRUE(conn.writeLockFree());
  conn.execSql("INSERT INTO NOTES (MSG) VALUES ('after')");
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM NOTES").toInt(), 1);
}

// Another program holding the file locked past the busy wait: a connect while even its reads are
// refused, and a table's encryption set up while its writes are, fail naming the lock and the file,
// never as a file that is not a payroll database or an encryption that failed; once the lock is
// given back the file is read and written as before.
TEST_F(ConnectionReadsTest, ALockHeldPastTheWaitIsNamedWithTheFile) {
  const QString file = QFileInfo(databaseFileFor(dir.path())).canonicalFilePath();
  const struct {
    const char* what;
    bool whole;  // the engine's exclusive locking mode: reads wait too
  } cases[] = {{"locked whole, at connect", true}, {"its writes locked, a table's encryption set up", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    conn.disconnect();
    {
      QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other-holder");
      other.setDatabaseName(file);
      ASSERT_TRUE(other.open());
      QSqlQuery q(other);
      if (c.whole) ASSERT_TRUE(q.exec("PRAGMA locking_mode = EXCLUSIVE"));
      ASSERT_TRUE(q.exec("BEGIN EXCLUSIVE")) << q.lastError().text().toStdString();
      ASSERT_TRUE(q.exec("SELECT count(*) FROM sqlite_master") && q.next());
      q.finish();
      QString failure;
      try {
        conn.connect();
        conn.enableEncryption("NOTES", "secret");
      } catch (const DbError& e) {
        failure = e.message();
      }
      EXPECT_TRUE(failure.startsWith("database is locked by another program: " + file)) << failure.toStdString();
      for (const char* other : {"Not a payroll database", "Cannot enable encryption", "Parameter count mismatch"})
        EXPECT_FALSE(failure.contains(other)) << failure.toStdString();
      q.exec("ROLLBACK");
      q.finish();
      other.close();
    }
    QSqlDatabase::removeDatabase("other-holder");
  }
  conn.connect();
  conn.enableEncryption("NOTES", "secret");
  EXPECT_TRUE(conn.isEncrypted("NOTES"));
  conn.execSql("INSERT INTO NOTES (MSG) VALUES ('after')");
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM NOTES").toInt(), 1);
}

// A program committing every 20 ms: each transaction of the layer, which reads before it writes,
// waits its turn instead of failing when the other one committed in between.
TEST_F(ConnectionReadsTest, TransactionsWaitForAnotherProgramThatCommitsEvery20ms) {
  vhtest::OtherWriter other(databaseFileFor(dir.path()), "INSERT INTO NOTES (MSG) VALUES ('other')", 2, 20, 60);
  ASSERT_TRUE(other.started());
  int mine = 0;
  while (other.running() && mine < 200) {
    conn.beginTransaction();
    const int before = conn.scalar("SELECT COUNT(*) FROM NOTES").toInt();
    QThread::msleep(3);  // the other program commits meanwhile, now and then
    conn.execSql("INSERT INTO NOTES (MSG) VALUES ('mine')");
    EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM NOTES").toInt(), before + 1);
    conn.commit();
    ++mine;
  }
  ASSERT_TRUE(other.finish());
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM NOTES WHERE MSG = 'mine'").toInt(), mine);
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM NOTES WHERE MSG = 'other'").toInt(), 60);
}

// A lock held past the busy timeout still fails the transaction, with the engine's message, and
// leaves the connection usable once the lock is gone.
TEST_F(ConnectionReadsTest, ALockHeldPastTheBusyTimeoutFailsTheTransaction) {
  conn.execSql("PRAGMA busy_timeout = 200");
  {
    vhtest::OtherWriter other(databaseFileFor(dir.path()), "INSERT INTO NOTES (MSG) VALUES ('other')", 1000, 0, 1);
    ASSERT_TRUE(other.started());
    try {
      conn.beginTransaction();
      ADD_FAILURE() << "the transaction began while another program held the lock";
    } catch (const DbError& e) {
      EXPECT_TRUE(e.message().contains("locked")) << e.message().toStdString();
    }
    EXPECT_EQ(conn.transactionDepth(), 0);
    ASSERT_TRUE(other.finish());
  }
  conn.execSql("PRAGMA busy_timeout = 10000");
  conn.beginTransaction();
  conn.execSql("INSERT INTO NOTES (MSG) VALUES ('after')");
  conn.commit();
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM NOTES").toInt(), 2);
}

}  // namespace
