// A write that fails inside a transaction fails the transaction: nothing after it is written,
// neither inside the transaction nor in autocommit once the engine has ended it, nothing of it is
// committed, and its rollback leaves the file as it was before it began. Only a post-error event
// that aborts the post takes a record's refusal, and only while the transaction is intact.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include "platform/db/Db.h"

using namespace vh::db;

namespace {

const char* kTables = R"(
CREATE TABLE "T" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "CODE" CHAR(8), "N" INTEGER);
CREATE INDEX "T#CODE" ON "T" ("CODE");
CREATE TABLE "BIG" ("X" BLOB);
)";

class FailedTransaction : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    conn.execSql(schemaSql(kTables));
    conn.execSql("CREATE TRIGGER refuse BEFORE INSERT ON T WHEN NEW.CODE = 'NO' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    conn.execSql("CREATE TRIGGER giveup BEFORE INSERT ON T WHEN NEW.CODE = 'END' BEGIN SELECT RAISE(ROLLBACK, 'given up'); END");
  }
  void add(const QString& code, int n = 0) {
    Table t(&conn, "T");
    t.Open();
    t.Append();
    t.FieldByName("CODE").SetAsString(code);
    t.FieldByName("N").SetAsInteger(n);
    t.Post();
  }
  QStringList codes() {
    QStringList out;
    Query q(&conn, "SELECT CODE FROM T ORDER BY ID");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName("CODE").AsString();
    return out;
  }
  // The file may grow by a few pages only: a large row then finds it full.
  void limitGrowth() {
    const qint64 pages = conn.scalar("PRAGMA page_count").toLongLong();
    conn.execSql(QString("PRAGMA max_page_count = %1").arg(pages + 2));
  }
  QTemporaryDir dir;
  Connection conn{"Failed.Conn"};
};

TEST_F(FailedTransaction, NothingAfterAFailedWriteIsStoredAndTheRollbackRestoresTheFile) {
  const struct {
    const char* what;
    std::function<void(FailedTransaction&)> fail;
    std::function<void(FailedTransaction&)> undo;
  } cases[] = {
      {"a trigger refuses a record", [](FailedTransaction& t) { t.add("NO"); }, {}},
      {"a trigger makes the engine end the transaction", [](FailedTransaction& t) { t.add("END"); }, {}},
      {"a statement refused", [](FailedTransaction& t) { t.conn.execSql("INSERT INTO T (CODE) VALUES ('NO')"); }, {}},
      {"the file is full", [](FailedTransaction& t) {
         t.limitGrowth();
         t.conn.execSql("INSERT INTO BIG (X) VALUES (zeroblob(200000))");
       },
       [](FailedTransaction& t) { t.conn.execSql("PRAGMA max_page_count = 1073741823"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    conn.execSql("DELETE FROM T");
    add("A");
    conn.beginTransaction();  // a file set
    add("B");
    conn.beginTransaction();  // one row of it
    add("C");
    EXPECT_THROW(c.fail(*this), DbError);
    EXPECT_TRUE(conn.transactionFailed());
    // Nothing more is written, inside the transaction or beside it.
    EXPECT_THROW(add("D"), DbError);
    EXPECT_THROW(conn.execSql("INSERT INTO T (CODE) VALUES ('E')"), DbError);
    EXPECT_THROW(conn.beginTransaction(), DbError);
    // Taking back the row does not mend the set; it can only be taken back whole.
    conn.rollback();
    EXPECT_TRUE(conn.transactionFailed());
    EXPECT_THROW(add("F"), DbError);
    EXPECT_THROW(conn.commit(), DbError);
    EXPECT_TRUE(conn.inTransaction());
    conn.rollback();
    EXPECT_FALSE(conn.inTransaction());
    EXPECT_FALSE(conn.transactionFailed());
    if (c.undo) c.undo(*this);
    EXPECT_EQ(codes(), QStringList({"A"}));
    add("G");  // the file takes work again
    EXPECT_EQ(codes(), QStringList({"A", "G"}));
  }
}

// The failure is raised again with its own text, so the run that ends says what went wrong.
TEST_F(FailedTransaction, EveryLaterStatementRaisesTheFirstFailure) {
  conn.beginTransaction();
  EXPECT_THROW(add("NO"), DbError);
  try {
    add("D");
    ADD_FAILURE() << "a write after the failure was taken";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.message().contains("refused")) << e.message().toStdString();
  }
  conn.rollback();
}

// A post-error event that aborts the post takes a refusal of its record, and the transaction goes
// on; a full file is never offered to it.
TEST_F(FailedTransaction, APostErrorEventTakesARefusalButNeverAFailedTransaction) {
  Table big(&conn, "BIG");
  big.Open();
  int offered = 0;
  big.OnPostError = [&](Dataset&, const DbError&) {
    ++offered;
    return PostErrorAction::Abort;
  };
  conn.execSql("CREATE TRIGGER refuse_big BEFORE INSERT ON BIG WHEN length(NEW.X) = 1 BEGIN SELECT RAISE(ABORT, 'no'); END");
  const struct {
    const char* what;
    int bytes;
    bool refusal;
  } cases[] = {{"a trigger refuses the record", 1, true}, {"the file is full", 200000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    conn.execSql("DELETE FROM T");
    offered = 0;
    conn.beginTransaction();
    add("A");
    if (!c.refusal) limitGrowth();
    big.Append();
    big.FieldByName("X").SetValue(QByteArray(c.bytes, 'x'));
    try {
      big.Post();
      ADD_FAILURE() << "the post was taken";
    } catch (const DbAbort&) {
      EXPECT_TRUE(c.refusal);
    } catch (const DbError&) {
      EXPECT_FALSE(c.refusal);
    }
    big.Cancel();
    EXPECT_EQ(offered, c.refusal ? 1 : 0);
    EXPECT_EQ(conn.transactionFailed(), !c.refusal);
    if (c.refusal) {
      add("B");
      conn.commit();
      EXPECT_EQ(codes(), QStringList({"A", "B"}));
    } else {
      conn.rollback();
      conn.execSql("PRAGMA max_page_count = 1073741823");
      EXPECT_EQ(codes(), QStringList());
    }
  }
}

}  // namespace
