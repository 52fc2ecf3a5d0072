// What a table answers from the rows it holds, and what a post keeps of the values it wrote: a key
// search answered from the window sees every other writer the contract names (another handle on
// the file, another dataset, SQL, a rollback, a transaction's snapshot), and the row held after a
// post is the row in the file, also where the engine changes what was written (a trigger, a
// default, an INTEGER PRIMARY KEY, a number-looking text in a column without text affinity).
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

#include "platform/db/Db.h"
#include "support/OtherHandles.h"

using namespace vh::db;

namespace {

const char* kTables = R"(
CREATE TABLE "T" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "CODE" CHAR(8),
  "NAME" CHAR(20),
  "N" INTEGER
);
CREATE INDEX "T#CODE" ON "T" ("CODE");
)";

class HeldRowsTest : public ::testing::Test {
 public:  // the cases' writers reach the fixture's connection and handles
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
  // The stored row of a rowid, every column as text ("<null>" for NULL), read on a handle of its own.
  QStringList stored(const QString& table, qint64 rowid) {
    sqlite3* h = otherHandle();
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QString("SELECT * FROM \"%1\" WHERE rowid = %2").arg(table).arg(rowid).toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr), SQLITE_OK);
    QStringList out;
    if (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (sqlite3_column_type(st, i) == SQLITE_NULL) out << "<null>";
        else if (sqlite3_column_type(st, i) == SQLITE_FLOAT) out << QString::number(sqlite3_column_double(st, i), 'g', 15);
        else out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
      }
    }
    sqlite3_finalize(st);
    return out;
  }
  // The current row as the dataset holds it, in the same form.
  static QStringList held(Dataset& d) {
    QStringList out;
    for (int i = 0; i < d.FieldCount(); ++i) {
      Field& f = d.FieldAt(i);
      if (f.Value().isNull() || (f.DataType() == FieldType::Date && f.Value().toString().isEmpty())) out << "<null>";
      else if (f.DataType() == FieldType::Float || f.DataType() == FieldType::Money) out << QString::number(f.AsFloat(), 'g', 15);
      else out << f.Value().toString();
    }
    return out;
  }
  void seed() {
    conn.execSql("INSERT INTO T (CODE, NAME, N) VALUES ('A', 'x', 1), ('B', 'x', 1), ('B', 'x', 2), ('C', 'x', 1)");
  }
  QTemporaryDir dir;
  Connection conn{"Held.Conn"};
  vhtest::OtherHandles others{dir.path()};
};

}  // namespace

// A key search over rows the table holds already gives what another writer left, whoever wrote.
TEST_F(HeldRowsTest, AKeySearchOverHeldRowsSeesEveryOtherWriter) {
  struct Case {
    const char* name;
    std::function<void(HeldRowsTest&, Table&)> write;
    bool found;
    const char* nameAfter;
  };
  const std::vector<Case> cases = {
      {"nobody", [](HeldRowsTest&, Table&) {}, true, "x"},
      {"another handle updates", [](HeldRowsTest& t, Table&) { run(t.otherHandle(), "UPDATE T SET NAME = 'other' WHERE CODE = 'B'"); },
       true, "other"},
      {"another handle deletes", [](HeldRowsTest& t, Table&) { run(t.otherHandle(), "DELETE FROM T WHERE CODE = 'B'"); }, false, ""},
      {"another dataset edits",
       [](HeldRowsTest& t, Table&) {
         Table u(&t.conn, "T");
         u.setIndexFieldNames("CODE;N");
         u.Open();
         ASSERT_TRUE(u.FindKey({"B", 1}));
         u.Edit();
         u.FieldByName("NAME").SetAsString("dataset");
         u.Post();
       },
       true, "dataset"},
      {"a statement updates",
       [](HeldRowsTest& t, Table&) {
         Statement s(&t.conn, "UPDATE T SET NAME = :N WHERE CODE = 'B'");
         s.bind("N", "statement");
         s.exec();
       },
       true, "statement"},
      {"SQL deletes the first of the key", [](HeldRowsTest& t, Table&) { t.conn.execSql("DELETE FROM T WHERE CODE = 'B' AND N = 1"); },
       true, "x"},
      {"an edit rolled back",
       [](HeldRowsTest& t, Table& table) {
         t.conn.beginTransaction();
         ASSERT_TRUE(table.FindKey({"B"}));
         table.Edit();
         table.FieldByName("NAME").SetAsString("rolled");
         table.Post();
         ASSERT_TRUE(table.FindKey({"B"}));
         EXPECT_EQ(table.FieldByName("NAME").AsString(), "rolled");
         t.conn.rollback();
       },
       true, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    conn.execSql("DELETE FROM T");
    seed();
    Table t(&conn, "T");
    t.setIndexFieldNames("CODE");
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
    }
    // The whole table is held now; the search finds the first row of the key among them.
    ASSERT_TRUE(t.FindKey({"B"}));
    EXPECT_EQ(t.FieldByName("N").AsInteger(), 1);
    c.write(*this, t);
    EXPECT_EQ(t.FindKey({"B"}), c.found);
    if (c.found) {
      EXPECT_EQ(t.FieldByName("NAME").AsString(), c.nameAfter);
    }
    // Repeated, the search gives the same answer.
    EXPECT_EQ(t.FindKey({"B"}), c.found);
    if (c.found) {
      EXPECT_EQ(t.FieldByName("NAME").AsString(), c.nameAfter);
    }
  }
}

// A row inserted in a transaction and then rolled back is not found again; a filter that passes
// none of the key's rows leaves the cursor where it was, held rows or not.
TEST_F(HeldRowsTest, AKeySearchAfterARollbackAndUnderAFilter) {
  seed();
  Table t(&conn, "T");
  t.setIndexFieldNames("CODE;N");
  t.Open();
  conn.beginTransaction();
  t.Append();
  t.FieldByName("CODE").SetAsString("D");
  t.FieldByName("N").SetAsInteger(1);
  t.Post();
  ASSERT_TRUE(t.FindKey({"D", 1}));
  ASSERT_TRUE(t.FindKey({"D"}));
  conn.rollback();
  EXPECT_FALSE(t.FindKey({"D"}));
  EXPECT_FALSE(t.FindKey({"D", 1}));

  ASSERT_TRUE(t.FindKey({"B", 2}));
  t.Filtered = true;
  t.OnFilterRecord = [](Dataset& d) { return d.FieldByName("N").AsInteger() == 2; };
  ASSERT_TRUE(t.FindKey({"B"}));
  EXPECT_EQ(t.FieldByName("N").AsInteger(), 2);  // the first row of the key the filter passes
  ASSERT_TRUE(t.FindKey({"B"}));
  EXPECT_EQ(t.FieldByName("N").AsInteger(), 2);
  t.OnFilterRecord = [](Dataset& d) { return d.FieldByName("CODE").AsString() != "B"; };
  ASSERT_TRUE(t.FindKey({"C"}));
  EXPECT_FALSE(t.FindKey({"B"}));
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "C");

  // A search that finds nothing puts back the rows held as they were read: a row another handle
  // deleted meanwhile is not found among them (the failed search read the file after the delete).
  Table w(&conn, "T");
  w.setIndexFieldNames("CODE");
  w.Open();
  ASSERT_EQ(w.FieldByName("CODE").AsString(), "A");  // the first rows are held, C among them
  w.Filtered = true;
  w.OnFilterRecord = [](Dataset& d) { return d.FieldByName("CODE").AsString() != "B"; };
  run(otherHandle(), "DELETE FROM T WHERE CODE = 'C'");
  EXPECT_FALSE(w.FindKey({"B"}));
  EXPECT_FALSE(w.FindKey({"C"}));
}

// A transaction begins as a writer: another process cannot commit while it is open, so the rows it
// searched stay as it read them; once the transaction ends, the other process's commit goes in and
// the next search sees it.
TEST_F(HeldRowsTest, ATransactionKeepsItsSnapshotAndSeesTheFileAfterwards) {
  seed();
  Table t(&conn, "T");
  t.setIndexFieldNames("CODE");
  t.Open();
  sqlite3* other = otherHandle();
  conn.beginTransaction();
  ASSERT_TRUE(t.FindKey({"C"}));
  sqlite3_busy_timeout(other, 0);
  EXPECT_EQ(sqlite3_exec(other, "UPDATE T SET NAME = 'later' WHERE CODE = 'C'", nullptr, nullptr, nullptr),
            SQLITE_BUSY);
  ASSERT_TRUE(t.FindKey({"C"}));
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "x");
  conn.commit();
  run(other, "UPDATE T SET NAME = 'later' WHERE CODE = 'C'");
  ASSERT_TRUE(t.FindKey({"C"}));
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "later");
  // Savepoints nest and roll back by depth, as many times as asked.
  for (int round = 0; round < 3; ++round) {
    conn.beginTransaction();
    conn.beginTransaction();
    t.Edit();
    t.FieldByName("NAME").SetAsString("inner");
    t.Post();
    conn.rollback();
    ASSERT_TRUE(t.FindKey({"C"}));
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "later");
    t.Edit();
    t.FieldByName("N").SetAsInteger(round);
    t.Post();
    conn.commit();
  }
  EXPECT_EQ(stored("T", t.RowId()).at(3), "2");
}

// After a post the row held is the row in the file: as written where the engine stores what the
// layer writes, as read back where it changes it.
TEST_F(HeldRowsTest, ThePostedRowHeldIsTheStoredRow) {
  conn.execSql(schemaSql(R"(
CREATE TABLE "TRIG" (
  "CODE" CHAR(8),
  "NAME" CHAR(20),
  "N" INTEGER
);
CREATE TRIGGER "TRIG_UP" AFTER INSERT ON "TRIG" BEGIN UPDATE "TRIG" SET NAME = upper(NAME), N = 10 WHERE rowid = NEW.rowid; END;
CREATE TRIGGER "TRIG_ED" AFTER UPDATE OF CODE ON "TRIG" BEGIN UPDATE "TRIG" SET N = N + 1 WHERE rowid = NEW.rowid; END;
CREATE TABLE "DFLT" (
  "CODE" CHAR(8),
  "N" INTEGER NOT NULL ON CONFLICT REPLACE DEFAULT 7,
  "AMT" MONEY
);
CREATE TABLE "IPK" (
  "K" INTEGER PRIMARY KEY,
  "CODE" CHAR(8)
);
CREATE TABLE "AFF" (
  "CODE" CHAR(8),
  "AT" TIME,
  "D" DATE,
  "AMT" MONEY
);
)"));
  struct Case {
    const char* table;
    std::function<void(Table&)> fill;
  };
  const std::vector<Case> cases = {
      {"T", [](Table& t) { t.FieldByName("CODE").SetAsString("P"), t.FieldByName("NAME").SetAsString("plain"); }},
      {"TRIG", [](Table& t) { t.FieldByName("CODE").SetAsString("P"), t.FieldByName("NAME").SetAsString("lower"); }},
      {"DFLT", [](Table& t) { t.FieldByName("CODE").SetAsString("P"), t.FieldByName("AMT").SetAsString("-0.00001"); }},
      {"IPK", [](Table& t) { t.FieldByName("CODE").SetAsString("P"); }},
      {"AFF",
       [](Table& t) {
         t.FieldByName("CODE").SetAsString("P"), t.FieldByName("AT").SetAsString("0830");
         t.FieldByName("D").SetAsString("05/03/2024"), t.FieldByName("AMT").SetAsString("-0.00001");
       }},
      {"AFF", [](Table& t) { t.FieldByName("CODE").SetAsString("Q"), t.FieldByName("AT").SetAsString("08:30:00"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    Table t(&conn, c.table);
    t.setIndexFieldNames("CODE");
    t.Open();
    t.Append();
    c.fill(t);
    t.Post();
    EXPECT_EQ(held(t), stored(c.table, t.RowId()));
    // An edit of the key, and one of another field.
    t.Edit();
    t.FieldByName("CODE").SetAsString("R");
    t.Post();
    EXPECT_EQ(held(t), stored(c.table, t.RowId()));
    t.Edit();
    t.FieldByName(c.table == QString("IPK") ? "CODE" : (t.HasField("NAME") ? "NAME" : "AMT")).SetAsString("12");
    t.Post();
    EXPECT_EQ(held(t), stored(c.table, t.RowId()));
  }
  // The trigger's values are what the table shows after the posts.
  Table trig(&conn, "TRIG");
  trig.Open();
  ASSERT_TRUE(trig.Locate("CODE", "R"));
  EXPECT_EQ(trig.FieldByName("NAME").AsString(), "12");
  EXPECT_EQ(trig.FieldByName("N").AsInteger(), 11);
}
