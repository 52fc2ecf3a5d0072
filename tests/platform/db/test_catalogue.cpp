// The schema catalogue through a connection, indexes rebuilt in one transaction, and a table
// row's place in index order.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>

#include "platform/db/Db.h"

using namespace vh::db;

namespace {

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    conn.execSql(schemaSql(R"(
CREATE TABLE "K" (
  "CAT" CHAR(4),
  "CODE" CHAR(8),
  "Field Name" CHAR(10)
);
CREATE INDEX "K#CAT" ON "K" ("CAT", "CODE");
)"));
  }
  void add(const QString& cat, const QString& code) {
    conn.execSql("INSERT INTO K (CAT, CODE) VALUES (:C, :D)", {{"C", cat}, {"D", code}});
  }
  QStringList indexes() {
    Table t(&conn, "K");
    t.Open();
    return t.IndexNames();
  }
  QTemporaryDir dir;
  Connection conn{"Catalogue.Conn"};
};

}  // namespace

TEST_F(Catalogue, TableInfoGivesColumnsAndIndexesOrNothing) {
  auto k = conn.tableInfo("k.adt");
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->name, "K");
  EXPECT_GE(k->columnIndex("field name"), 0);
  ASSERT_EQ(k->indexes.size(), 1u);
  EXPECT_EQ(k->indexes[0].fields, (QStringList{"CAT", "CODE"}));
  EXPECT_FALSE(conn.tableInfo("NO_SUCH_TABLE").has_value());
}

TEST_F(Catalogue, RebuildReplacesEveryIndex) {
  conn.rebuildIndexes("K", {{"BYCODE", {"CODE"}, false}, {"BOTH", {"CODE", "CAT"}, true}});
  QStringList names = indexes();
  names.sort();
  EXPECT_EQ(names, (QStringList{"BOTH", "BYCODE"}));
  auto k = conn.tableInfo("K");
  ASSERT_TRUE(k.has_value());
  for (const IndexInfo& ii : k->indexes) {
    if (ii.name == "BOTH") {
      EXPECT_TRUE(ii.unique);
    }
  }
}

TEST_F(Catalogue, AFailedRebuildKeepsTheIndexesTheTableHad) {
  add("A", "X");
  add("A", "X");
  struct Case {
    const char* what;
    std::vector<IndexInfo> list;
    const char* message;
  } cases[] = {
      {"duplicate keys under a unique index", {{"FIRST", {"CAT"}, false}, {"UNIQ", {"CAT", "CODE"}, true}}, "UNIQ"},
      {"a field the table lacks", {{"FIRST", {"CAT"}, false}, {"BAD", {"NOPE"}, false}}, "NOPE"},
  };
  // Under a watch (a progress window's) the rebuild runs beside the watch, and fails alike.
  for (const bool watched : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(watched ? "watched" : "not watched");
      std::optional<StatementWatch> watch;
      if (watched) watch.emplace(conn, [] { return true; });
      try {
        conn.rebuildIndexes("K", c.list);
        ADD_FAILURE() << "no error";
      } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(c.message)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("K")) << e.message().toStdString();
      }
      EXPECT_EQ(indexes(), QStringList{"CAT"});
      EXPECT_FALSE(conn.inTransaction());
    }
  // The table still reads in its old order.
  Table t(&conn, "K");
  t.setIndexName("CAT");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(Catalogue, RowsBeforeIsTheRowsPlaceInIndexOrder) {
  // Duplicate keys are ordered by their rowid; a range counts from its own start.
  for (const char* code : {"M", "B", "M", "Z", "A"}) add("P", code);
  add("Q", "A");
  add("O", "Z");
  Table t(&conn, "K");
  t.setIndexFieldNames("CAT;CODE");
  t.Open();
  qint64 expected = 0;
  for (t.First(); !t.Eof(); t.Next()) EXPECT_EQ(t.RowsBefore(), expected++);
  t.SetRange({"P"}, {"P"});
  expected = 0;
  for (t.First(); !t.Eof(); t.Next()) EXPECT_EQ(t.RowsBefore(), expected++);
  // After a post that moves the row, the count follows it.
  t.Locate("CODE", "A");
  t.Edit();
  t.FieldByName("CODE").SetAsString("ZZ");
  t.Post();
  EXPECT_EQ(t.RowsBefore(), 4);
}

// Under a watch (a progress window's), the rebuild of a large table runs in a transaction beside
// it, the watch called meanwhile: the table gets exactly its new indexes, the log they filled is
// copied back into the file at the commit, and the connection reads through them at once.
TEST_F(Catalogue, AWatchedRebuildOfALargeTableIsWholeAndItsLogCopiedBack) {
  conn.execSql("INSERT INTO K (CAT, CODE) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 300000) "
               "SELECT 'C' || (i % 7), printf('%08d', (i * 7919) % 300000) FROM n");
  int watched = 0;
  {
    StatementWatch watch(conn, [&] {
      ++watched;
      return true;
    });
    conn.rebuildIndexes("K", {{"BYCODE", {"CODE"}, false}, {"BOTH", {"CODE", "CAT"}, true}});
  }
  EXPECT_GT(watched, 0);
  QStringList names = indexes();
  names.sort();
  EXPECT_EQ(names, (QStringList{"BOTH", "BYCODE"}));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(databaseFileFor(dir.path()).toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  int log = -1, copied = -1;
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied), SQLITE_OK);
  EXPECT_EQ(copied, log) << "frames of the log not copied back into the file";
  sqlite3_close(other);
  Table t(&conn, "K");
  t.setIndexName("BOTH");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 300000);
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "00000000");
}
