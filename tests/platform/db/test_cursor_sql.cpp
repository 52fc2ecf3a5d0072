// Tables read from the file through the active index: order with NULL keys and ties across many
// windows, ranges and counts, writes made by another handle on the file while a table is open,
// checked posts and deletes, and the faults found in review (a table of cases).
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "platform/db/Db.h"
#include "support/OtherHandles.h"

using namespace vh::db;

namespace {

const char* kTables = R"(
CREATE TABLE "T" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "CODE" CHAR(8),
  "NAME" CHAR(20),
  "N" INTEGER,
  "AMT" MONEY,
  "D" DATE
);
CREATE INDEX "T#CODE_N" ON "T" ("CODE", "N");
CREATE INDEX "T#N" ON "T" ("N");
CREATE TABLE "U" (
  "CODE" CHAR(8),
  "NAME" CHAR(20)
);
CREATE UNIQUE INDEX "U#CODE" ON "U" ("CODE");
)";

class CursorSqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    conn.execSql(schemaSql(kTables));
  }
  // Another process's view of the file: its own engine handle.
  sqlite3* otherHandle() { return others.open(); }
  static void run(sqlite3* h, const char* sql) { vhtest::OtherHandles::run(h, sql); }
  QStringList walk(Table& t, bool backwards = false) {
    QStringList out;
    if (!backwards)
      for (t.First(); !t.Eof(); t.Next()) out << t.FieldByName("CODE").AsString() + "/" + t.FieldByName("N").AsString();
    else
      for (t.Last(); !t.Bof(); t.Prior()) out.prepend(t.FieldByName("CODE").AsString() + "/" + t.FieldByName("N").AsString());
    return out;
  }
  QTemporaryDir dir;
  Connection conn{"Cursor.Conn"};
  vhtest::OtherHandles others{dir.path()};
};

}  // namespace

TEST_F(CursorSqlTest, OrderWithNullKeysAndTiesHoldsAcrossWindowsBothWays) {
  // Many rows, NULL and repeated keys, written out of order: the walk in either direction
  // gives the engine's index order with the rowid breaking ties.
  conn.beginTransaction();
  Statement ins(&conn, "INSERT INTO T (CODE, N) VALUES (:C, :N)");
  const int n = 1500;
  for (int i = 0; i < n; ++i) {
    ins.bind("C", QString("K%1").arg((i * 37) % 11));
    ins.bind("N", i % 7 == 0 ? QVariant() : QVariant((i * 13) % 50));
    ins.exec();
  }
  conn.commit();
  QStringList expected;
  Query q(&conn, "SELECT CODE, N FROM T ORDER BY CODE, N, rowid");
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) expected << q.FieldByName("CODE").AsString() + "/" + q.FieldByName("N").AsString();
  Table t(&conn, "T");
  t.setIndexFieldNames("CODE;N");
  t.Open();
  EXPECT_EQ(t.RecordCount(), n);
  EXPECT_EQ(walk(t), expected);
  EXPECT_EQ(walk(t, true), expected);
  // A range on the first field, counted by the engine; a key search with a NULL second field.
  t.SetRange({"K3"}, {"K3"});
  QStringList k3 = expected.filter(QRegularExpression("^K3/"));
  EXPECT_EQ(t.RecordCount(), k3.size());
  EXPECT_EQ(walk(t), k3);
  EXPECT_EQ(walk(t, true), k3);
  ASSERT_TRUE(t.FindKey({"K3", QVariant()}));
  EXPECT_TRUE(t.FieldByName("N").IsNull());
  t.Prior();
  EXPECT_TRUE(t.Bof());  // NULL sorts first within the range
  // A range of two key values, and one that ends inside a key group.
  t.SetRange({"K3", 10}, {"K4", 5});
  int inside = 0;
  for (const QString& s : expected) {
    QString c = s.section('/', 0, 0);
    QString v = s.section('/', 1);
    bool after = c > "K3" || (c == "K3" && !v.isEmpty() && v.toInt() >= 10);
    bool before = c < "K4" || (c == "K4" && (v.isEmpty() || v.toInt() <= 5));
    inside += after && before;
  }
  EXPECT_EQ(t.RecordCount(), inside);
  EXPECT_EQ(walk(t).size(), inside);
  EXPECT_EQ(walk(t, true).size(), inside);
  // Filter and count agree.
  t.CancelRange();
  t.Filtered = true;
  t.OnFilterRecord = [](Dataset& d) { return d.FieldByName("CODE").AsString() == "K5"; };
  EXPECT_EQ(t.RecordCount(), expected.filter(QRegularExpression("^K5/")).size());
  EXPECT_EQ(walk(t), expected.filter(QRegularExpression("^K5/")));
}

TEST_F(CursorSqlTest, AnotherHandleInsertsUpdatesAndDeletesWhileATableIsOpen) {
  for (auto [c, n] : std::vector<std::pair<const char*, int>>{{"A", 1}, {"C", 1}, {"E", 1}}) {
    Statement s(&conn, "INSERT INTO T (CODE, N, NAME) VALUES (:C, :N, 'x')");
    s.bind("C", c);
    s.bind("N", n);
    s.exec();
  }
  Table t(&conn, "T");
  t.setIndexFieldNames("CODE");
  t.Open();
  ASSERT_TRUE(t.FindKey({"C"}));
  sqlite3* other = otherHandle();
  run(other, "INSERT INTO T (CODE, N, NAME) VALUES ('B', 1, 'x'), ('D', 1, 'x')");
  t.Next();
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "D");  // a movement outside the window reads the file
  EXPECT_EQ(walk(t), (QStringList{"A/1", "B/1", "C/1", "D/1", "E/1"}));
  EXPECT_EQ(t.RecordCount(), 5);
  run(other, "UPDATE T SET NAME = 'changed' WHERE CODE = 'B'");
  ASSERT_TRUE(t.FindKey({"B"}));
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "changed");
  run(other, "DELETE FROM T WHERE CODE IN ('A', 'E')");
  EXPECT_EQ(walk(t), (QStringList{"B/1", "C/1", "D/1"}));
  EXPECT_FALSE(t.FindKey({"A"}));
  // The current row deleted by the other handle: edit, post and delete refuse; nothing else moves.
  ASSERT_TRUE(t.FindKey({"C"}));
  run(other, "DELETE FROM T WHERE CODE = 'C'");
  EXPECT_THROW(t.Edit(), DbError);
  EXPECT_THROW(t.Delete(), DbError);
  Query left(&conn, "SELECT CODE FROM T ORDER BY CODE");
  left.Open();
  EXPECT_EQ(left.RecordCount(), 2);
}

TEST_F(CursorSqlTest, PostsAreCheckedAgainstTheRowAsRead) {
  Statement s(&conn, "INSERT INTO T (CODE, N, NAME, AMT) VALUES ('A', 1, 'first', 5)");
  s.exec();
  Table t(&conn, "T");
  t.setIndexFieldNames("CODE");
  t.Open();
  sqlite3* other = otherHandle();

  // Another writer changed a field this edit does not touch: the post keeps their value.
  t.Edit();
  t.FieldByName("NAME").SetAsString("mine");
  run(other, "UPDATE T SET AMT = 7 WHERE CODE = 'A'");
  t.Post();
  Query q(&conn, "SELECT NAME, AMT FROM T");
  q.Open();
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "mine");
  EXPECT_EQ(q.FieldByName("AMT").AsCurrency().raw(), 70000);

  // Another writer changed the same field: the post raises, naming table and key, and the
  // dataset stays in edit with its buffer.
  t.Edit();
  t.FieldByName("NAME").SetAsString("again");
  run(other, "UPDATE T SET NAME = 'theirs' WHERE CODE = 'A'");
  try {
    t.Post();
    ADD_FAILURE() << "post over a changed row";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.message().contains("T")) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains("CODE=A")) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains("changed or deleted by another user")) << e.message().toStdString();
  }
  EXPECT_EQ(t.State(), DatasetState::Edit);
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "again");
  t.Cancel();

  // The row deleted while in edit: the post raises and writes nothing anywhere.
  t.Edit();
  t.FieldByName("NAME").SetAsString("late");
  run(other, "DELETE FROM T");
  EXPECT_THROW(t.Post(), DbError);
  EXPECT_EQ(t.State(), DatasetState::Edit);
  t.Cancel();

  // A row deleted by another dataset of this process: Delete refuses rather than deleting the
  // row that took its place.
  Statement two(&conn, "INSERT INTO T (CODE, N) VALUES (:C, 1)");
  for (const char* c : {"P", "Q"}) {
    two.bind("C", c);
    two.exec();
  }
  ASSERT_TRUE(t.FindKey({"P"}));
  conn.execSql("DELETE FROM T WHERE CODE = 'P'");
  EXPECT_THROW(t.Delete(), DbError);
  EXPECT_EQ(conn.execSql("SELECT 1"), 0);
  Query qq(&conn, "SELECT CODE FROM T");
  qq.Open();
  EXPECT_EQ(qq.RecordCount(), 1);

  // A live query writes back by rowid with the same check.
  Query live(&conn, "SELECT * FROM T");
  live.RequestLive = true;
  live.Open();
  run(other, "UPDATE T SET NAME = 'moved on'");
  live.Edit();
  live.FieldByName("NAME").SetAsString("stale");
  EXPECT_THROW(live.Post(), DbError);
}

TEST_F(CursorSqlTest, FaultsFoundInReview) {
  // A failed index change leaves the previous index in force (open and closed).
  {
    Statement s(&conn, "INSERT INTO T (CODE, N) VALUES (:C, :N)");
    for (auto [c, n] : std::vector<std::pair<const char*, int>>{{"B", 1}, {"A", 2}}) {
      s.bind("C", c);
      s.bind("N", n);
      s.exec();
    }
    Table t(&conn, "T");
    t.setIndexFieldNames("CODE");
    EXPECT_THROW(t.setIndexFieldNames("NOPE"), DbError);
    EXPECT_EQ(t.IndexFieldNames(), "CODE");
    t.Open();
    EXPECT_THROW(t.setIndexFieldNames("CODE;NOPE"), DbError);
    EXPECT_EQ(t.IndexFieldNames(), "CODE");
    EXPECT_EQ(walk(t), (QStringList{"A/2", "B/1"}));
    EXPECT_TRUE(t.FindKey({"B"}));
    conn.execSql("DELETE FROM T");
  }
  // A text cut to width is stored without trailing blanks.
  {
    Table t(&conn, "T");
    t.Open();
    t.setTruncateText(true);
    t.Append();
    t.FieldByName("CODE").SetAsString("AB      CD");
    t.Post();
    Query q(&conn, "SELECT length(CODE) AS L FROM T");
    q.Open();
    EXPECT_EQ(q.FieldByName("L").AsInteger(), 2);
    conn.execSql("DELETE FROM T");
  }
  // An empty or null text parameter is '' on every path.
  {
    conn.execSql("INSERT INTO T (CODE, N) VALUES ('', 1)");
    for (const QVariant& empty : {QVariant(QString()), QVariant(QString("")), QVariant(QMetaType(QMetaType::QString))}) {
      Query q(&conn, "SELECT * FROM T WHERE CODE = :C");
      q.ParamByName("C", empty);
      q.Open();
      EXPECT_EQ(q.RecordCount(), 1);
      Statement upd(&conn, "UPDATE T SET N = N + 1 WHERE CODE = :C");
      upd.bind("C", empty);
      EXPECT_EQ(upd.exec(), 1);
      Query ex(&conn, "UPDATE T SET N = N + 1 WHERE CODE = :C");
      ex.ParamByName("C", empty);
      EXPECT_EQ(ex.ExecSQL(), 1);
    }
    conn.execSql("DELETE FROM T");
  }
  // INSERT OR REPLACE through any path leaves no ghost row in an open table.
  {
    conn.execSql("INSERT INTO U (CODE, NAME) VALUES ('A', 'one'), ('B', 'one')");
    Table u(&conn, "U");
    u.setIndexFieldNames("CODE");
    u.Open();
    ASSERT_TRUE(u.FindKey({"A"}));
    Statement rep(&conn, "INSERT OR REPLACE INTO U (CODE, NAME) VALUES (:C, :N)");
    rep.bind("C", "A");
    rep.bind("N", "two");
    rep.exec();
    conn.execSql("INSERT OR REPLACE INTO U (CODE, NAME) VALUES ('B', 'three')");
    QStringList seen;
    for (u.First(); !u.Eof(); u.Next()) seen << u.FieldByName("CODE").AsString() + u.FieldByName("NAME").AsString();
    EXPECT_EQ(seen, (QStringList{"Atwo", "Bthree"}));
    EXPECT_EQ(u.RecordCount(), 2);
  }
  // Money given as text is rounded on its decimal value, ties to even.
  {
    struct Case { const char* text; qint64 raw; };
    Table t(&conn, "T");
    t.Open();
    for (const Case& c : {Case{"0.00015", 2}, Case{"0.00025", 2}, Case{"-0.00025", -2}, Case{"1.23455", 12346},
                          Case{"2.00005", 20000}, Case{"0.000250001", 3}, Case{"1e-4", 1}, Case{" 12.5 ", 125000}}) {
      t.Append();
      t.FieldByName("AMT").SetAsString(c.text);
      t.Post();
      EXPECT_EQ(t.FieldByName("AMT").AsCurrency().raw(), c.raw) << c.text;
    }
  }
}
