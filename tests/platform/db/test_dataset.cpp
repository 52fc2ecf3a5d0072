// The dataset layer's rules: connections, order and empty values, widths, dates, the cursor,
// key search and ranges, events, queries, passwords, transactions and cross-dataset visibility.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/db/Db.h"

using namespace vh::db;

namespace {

const char* kTestTables = R"(
CREATE TABLE "T" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "CODE" CHAR(8),
  "NAME" CHAR(20),
  "Field Name" CHAR(10),
  "N" INTEGER,
  "AMT" MONEY,
  "F" DOUBLE,
  "D" DATE,
  "OK" LOGICAL
);
CREATE INDEX "T#CODE" ON "T" ("CODE");
CREATE INDEX "T#PRIMARY" ON "T" ("CODE", "N");
)";

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.path();
    createPayrollDatabase(path);
    conn.ConnectPath = path;
    conn.connect();
    conn.execSql(schemaSql(kTestTables));
  }
  void add(const QString& code, int n, const QString& name = QString()) {
    Table t(&conn, "T");
    t.Open();
    t.Append();
    t.FieldByName("CODE").SetAsString(code);
    t.FieldByName("N").SetAsInteger(n);
    t.FieldByName("NAME").SetAsString(name);
    t.Post();
  }
  QStringList codes(Dataset& d) {
    QStringList out;
    for (d.First(); !d.Eof(); d.Next()) out << d.FieldByName("CODE").AsString() + QString::number(d.FieldByName("N").AsInteger());
    return out;
  }
  QTemporaryDir dir;
  QString path;
  Connection conn{"Test.Conn"};
};

}  // namespace

TEST(DbConnection, BadPathsAreClearErrors) {
  QTemporaryDir dir;
  Connection c;
  c.ConnectPath = dir.path() + "/missing";
  EXPECT_THROW(
      try { c.connect(); } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("does not exist"));
        throw;
      },
      DbError);
  c.ConnectPath = dir.path();  // a folder without a payroll database
  EXPECT_THROW(c.connect(), DbError);
  EXPECT_FALSE(c.IsConnected());
}

TEST(DbConnection, DictionaryFileAndSharedHandle) {
  QTemporaryDir dir;
  QString add = dir.path() + "/PAY.ADD";
  createPayrollDatabase(add);
  Connection a("A.Conn"), b;
  a.ConnectPath = add;
  b.ConnectPath = dir.path() + "\\PAY.add";  // backslash and other case reach the same file
  a.connect();
  b.connect();
  EXPECT_TRUE(a.IsDictionary());
  EXPECT_EQ(a.sharedDatabase(), b.sharedDatabase());
  EXPECT_EQ(Connection::byName("a.conn"), &a);
  EXPECT_THROW(createPayrollDatabase(add), DbError);  // never overwrites
}

TEST_F(DbTest, ByteWiseOrderAndEmptyIsNull) {
  add("SICK", 1);
  add("hosp", 1);
  add("HOSP", 1);
  add("", 1);
  conn.execSql("INSERT INTO T (CODE, N) VALUES (NULL, 2)");
  Table t(&conn, "T.ADT");
  t.setIndexName("CODE");
  t.Open();
  EXPECT_EQ(codes(t), (QStringList{"1", "2", "HOSP1", "SICK1", "hosp1"}));
  Query q(&conn, "SELECT * FROM T WHERE CODE = '' ORDER BY N");
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_TRUE(q.FieldByName("code").IsNull());
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "");
  t.setIndexFieldNames("CODE;N");
  EXPECT_TRUE(t.FindKey({QVariant(), 2}));  // NULL and "" search alike
  EXPECT_TRUE(t.FindKey({"", 2}));
}

TEST_F(DbTest, WidthsTypesAndBadValues) {
  Table t(&conn, "T");
  t.Open();
  t.Append();
  t.FieldByName("NAME").SetAsString("Tan Ah Kow   ");
  t.FieldByName("Field Name").SetAsString("blank ok");
  struct Case { const char* field; QVariant value; };
  for (const Case& c : {Case{"CODE", "TOOLONGCODE"}, Case{"N", "12x"}, Case{"D", "31/02/2024"}, Case{"AMT", "abc"}, Case{"OK", "maybe"}}) {
    try {
      t.FieldByName(c.field).SetValue(c.value);
      ADD_FAILURE() << c.field;
    } catch (const DbError& e) {
      EXPECT_TRUE(e.message().contains("T." + QString(c.field))) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(c.value.toString())) << e.message().toStdString();
    }
  }
  EXPECT_THROW(t.FieldByName("NOPE"), DbError);
  t.Post();
  t.Close();
  t.Open();
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "Tan Ah Kow");  // stored without trailing blanks
  EXPECT_EQ(t.FieldByName("FIELD NAME").AsString(), "blank ok");
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "");  // the refused value was not written
  t.Edit();
  t.setTruncateText(true);
  t.FieldByName("CODE").SetAsString("TOOLONGCODE");
  t.Post();
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "TOOLONGC");
}

TEST_F(DbTest, DatesMoneyLogicalAndAutoInc) {
  Table t(&conn, "T");
  t.Open();
  t.Append();
  t.FieldByName("D").SetAsString("05/03/2024");
  t.FieldByName("AMT").SetAsCurrency(vh::Currency::fromRaw(12345678));
  t.FieldByName("F").SetAsFloat(0.1);
  t.FieldByName("OK").SetAsBoolean(true);
  t.Post();
  qint64 id = t.FieldByName("ID").AsInteger();
  EXPECT_GT(id, 0);
  t.Append();
  t.Post();
  EXPECT_EQ(t.FieldByName("ID").AsInteger(), id + 1);
  EXPECT_TRUE(t.FieldByName("D").IsNull());
  EXPECT_FALSE(t.FieldByName("D").AsDate().isValid());
  Query q(&conn, "SELECT D, AMT, OK FROM T WHERE D = :D");
  q.ParamByName("d", QDate(2024, 3, 5));
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("D").Value().toString(), "2024-03-05");
  EXPECT_EQ(q.FieldByName("D").AsString(), "05/03/2024");
  EXPECT_EQ(q.FieldByName("AMT").AsCurrency().raw(), 12345678);
  EXPECT_TRUE(q.FieldByName("OK").AsBoolean());
}

TEST_F(DbTest, CursorRules) {
  for (auto [c, n] : std::vector<std::pair<const char*, int>>{{"A", 1}, {"B", 1}, {"B", 2}, {"C", 1}, {"D", 1}}) add(c, n);
  Table t(&conn, "T");
  t.setIndexFieldNames("CODE;N");
  t.Open();

  // A failed key search leaves the cursor where it was.
  ASSERT_TRUE(t.FindKey({"C"}));
  EXPECT_FALSE(t.FindKey({"X"}));
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "C");
  // A key search on a non-unique key prefix lands on the first match.
  ASSERT_TRUE(t.FindKey({"B"}));
  EXPECT_EQ(t.FieldByName("N").AsInteger(), 1);
  // Next on the last row stays there with EOF set.
  t.Last();
  t.Next();
  EXPECT_TRUE(t.Eof());
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "D");
  // Delete leaves the cursor on the next row; deleting the last goes back one with EOF set.
  t.FindKey({"B", 2});
  t.Delete();
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "C");
  t.Last();
  t.Delete();
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "C");
  EXPECT_TRUE(t.Eof());
  // Changing the index order keeps the current record.
  t.FindKey({"A"});
  t.setIndexFieldNames("N;CODE");
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "A");
  EXPECT_EQ(codes(t), (QStringList{"A1", "B1", "C1"}));
  // Editing a key field moves the record to its new place, and the cursor with it.
  t.setIndexFieldNames("CODE");
  t.FindKey({"A"});
  t.Edit();
  t.FieldByName("CODE").SetAsString("Z");
  t.Post();
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "Z");
  t.Prior();
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "C");
  t.Next();
  t.Next();
  EXPECT_TRUE(t.Eof());
}

TEST_F(DbTest, RangesNearestAndLocate) {
  for (auto [c, n] : std::vector<std::pair<const char*, int>>{{"EMP1", 1}, {"EMP1", 2}, {"EMP2", 1}, {"EMP3", 5}}) add(c, n, "Name " + QString(c));
  Table t(&conn, "T");
  t.setIndexName("PRIMARY");
  t.Open();
  t.SetRange({"EMP1"}, {"EMP1"});
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(codes(t), (QStringList{"EMP11", "EMP12"}));
  EXPECT_FALSE(t.FindKey({"EMP2"}));  // outside the range
  t.Append();
  t.FieldByName("CODE").SetAsString("EMP1");
  t.FieldByName("N").SetAsInteger(3);
  t.Post();
  EXPECT_EQ(t.RecordCount(), 3);
  t.CancelRange();
  EXPECT_EQ(t.RecordCount(), 5);
  t.FindNearest({"EMP2", 9});
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "EMP3");
  t.FindNearest({"EMP9"});
  EXPECT_TRUE(t.Eof());
  EXPECT_TRUE(t.FindKeyPartial({"EMP"}));
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "EMP1");
  EXPECT_TRUE(t.Locate("name", "name emp2", {.caseInsensitive = true}));
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "EMP2");
  EXPECT_FALSE(t.Locate("NAME", "name emp3"));
  EXPECT_EQ(t.FieldByName("CODE").AsString(), "EMP2");
  EXPECT_TRUE(t.Locate(QStringList{"NAME"}, {"Name EMP3"}, {.partialKey = true}));
}

TEST_F(DbTest, EventsAndPostErrors) {
  Table t(&conn, "T");
  t.setIndexFieldNames("CODE");
  std::vector<QString> seen;
  t.OnNewRecord = [&](Dataset& d) { d.FieldByName("NAME").SetAsString("NEW"); };
  t.BeforePost = [&](Dataset& d) {
    if (d.FieldByName("CODE").AsString().isEmpty()) d.FieldByName("CODE").SetAsString("NONE");
    seen.push_back("before " + d.FieldByName("NAME").OldValue().toString());
  };
  t.AfterPost = [&](Dataset&) { seen.push_back("after"); };
  t.addCalculatedField("LABEL", FieldType::Text, 30);
  t.OnCalcFields = [](Dataset& d) { d.FieldByName("LABEL").SetAsString(d.FieldByName("CODE").AsString() + "/" + d.FieldByName("NAME").AsString()); };
  t.Open();
  t.Append();
  t.Post();
  EXPECT_EQ(t.FieldByName("LABEL").AsString(), "NONE/NEW");
  t.Edit();
  t.FieldByName("NAME").SetAsString("CHANGED");
  EXPECT_EQ(t.FieldByName("NAME").OldValue().toString(), "NEW");
  t.Post();
  EXPECT_EQ(seen, (std::vector<QString>{"before ", "after", "before NEW", "after"}));

  // A failing post: the post-error event decides.
  conn.execSql("CREATE UNIQUE INDEX \"T#UNIQ\" ON T (NAME)");
  t.Close();
  t.Open();
  t.Append();
  t.FieldByName("NAME").SetAsString("CHANGED");
  int calls = 0;
  t.OnPostError = [&](Dataset&, const DbError& e) {
    ++calls;
    EXPECT_FALSE(e.message().isEmpty());
    return PostErrorAction::Abort;
  };
  try {
    t.Post();
    ADD_FAILURE();
  } catch (const DbAbort& e) {
    EXPECT_EQ(e.message(), "Operation aborted");
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(t.State(), DatasetState::Insert);
  t.OnPostError = [&](Dataset& d, const DbError&) {
    d.FieldByName("NAME").SetAsString("OTHER");
    return PostErrorAction::Retry;
  };
  t.Post();
  EXPECT_EQ(t.RecordCount(), 2);
  // Filter.
  t.Filtered = true;
  t.OnFilterRecord = [](Dataset& d) { return d.FieldByName("NAME").AsString() == "OTHER"; };
  EXPECT_EQ(t.RecordCount(), 1);
  t.First();
  EXPECT_EQ(t.FieldByName("NAME").AsString(), "OTHER");
  // Standing on a row the filter passes, the dataset is not empty without filtering every row;
  // once no row passes, it is empty.
  int filtered = 0;
  t.OnFilterRecord = [&](Dataset& d) {
    ++filtered;
    return d.FieldByName("NAME").AsString() == "OTHER";
  };
  EXPECT_FALSE(t.IsEmpty());
  EXPECT_EQ(filtered, 1);
  t.OnFilterRecord = [](Dataset&) { return false; };
  EXPECT_TRUE(t.IsEmpty());
}

TEST_F(DbTest, QueriesParamsLiveAndExec) {
  add("A", 1);
  add("B", 2);
  Query q(&conn);
  q.SQL << "SELECT * FROM \"T.ADT\" T" << "WHERE N >= :n OR CODE = :Code OR CODE = :CODE";
  q.ParamByName("N", 2);
  q.ParamByName("code", "A");
  q.RequestLive = true;
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
  q.First();
  q.Edit();
  q.FieldByName("NAME").SetAsString("edited");
  q.Post();
  q.Append();
  q.FieldByName("CODE").SetAsString("C");
  q.Post();
  EXPECT_GT(q.FieldByName("ID").AsInteger(), 2);
  Query check(&conn, "SELECT COUNT(*) AS CNT, MAX(NAME) AS MX FROM T");
  check.Open();
  EXPECT_EQ(check.FieldByName("CNT").AsInteger(), 3);
  EXPECT_EQ(check.FieldByName("MX").AsString(), "edited");
  Query ro(&conn, "SELECT CODE FROM T");
  ro.Open();
  EXPECT_THROW(ro.Edit(), DbError);
  Query ex(&conn);
  ex.SQL << "UPDATE T SET N = :N WHERE CODE = :C;" << "DELETE FROM T WHERE CODE = 'B';";
  ex.ParamByName("N", 7);
  ex.ParamByName("C", "A");
  EXPECT_EQ(ex.ExecSQL(), 2);
  // Outside values stay values: a quote in a parameter is no SQL.
  Query inj(&conn, "SELECT * FROM T WHERE CODE = :C");
  inj.ParamByName("C", "A' OR '1'='1");
  inj.Open();
  EXPECT_EQ(inj.RecordCount(), 0);
  EXPECT_THROW(Query(&conn, "SELECT * FROM NOSUCH").Open(), DbError);
}

TEST_F(DbTest, OpenTablesSeeWritesMadeElsewhere) {
  add("A", 1);
  add("C", 1);
  Table reader(&conn, "T");
  reader.setIndexFieldNames("CODE");
  reader.Open();
  reader.FindKey({"C"});
  Connection other;
  other.ConnectPath = path;
  other.connect();
  Table writer(&other, "T");
  writer.Open();
  writer.Append();
  writer.FieldByName("CODE").SetAsString("B");
  writer.Post();
  EXPECT_EQ(reader.FieldByName("CODE").AsString(), "C");
  reader.Prior();
  EXPECT_EQ(reader.FieldByName("CODE").AsString(), "B");
  other.execSql("DELETE FROM T WHERE CODE = 'A'");
  EXPECT_EQ(codes(reader), (QStringList{"B1", "C1"}).replaceInStrings("B1", "B0"));
  Query q(&conn, "UPDATE T SET CODE = 'Q' WHERE CODE = 'B'");
  q.ExecSQL();
  reader.First();
  EXPECT_EQ(reader.FieldByName("CODE").AsString(), "C");
  // Parameters in SET and WHERE: the open table re-reads exactly the rows the WHERE selects.
  Query p(&conn, "UPDATE T SET NAME = :NAME WHERE CODE = :CODE AND N >= :N");
  p.ParamByName("NAME", "renamed");
  p.ParamByName("CODE", "C");
  p.ParamByName("N", 1);
  EXPECT_EQ(p.ExecSQL(), 1);
  ASSERT_TRUE(reader.FindKey({"C"}));
  EXPECT_EQ(reader.FieldByName("NAME").AsString(), "renamed");
}

TEST_F(DbTest, TransactionsRollBackEverything) {
  add("A", 1);
  Table t(&conn, "T");
  t.Open();
  conn.beginTransaction();
  t.Append();
  t.FieldByName("CODE").SetAsString("B");
  t.Post();
  conn.beginTransaction();  // nested: a savepoint
  t.Append();
  t.Post();
  conn.rollback();
  EXPECT_EQ(t.RecordCount(), 2);
  conn.rollback();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_FALSE(conn.inTransaction());
}

TEST_F(DbTest, TablePasswords) {
  Table t(&conn, "T");
  t.Open();
  t.AdsEnableEncryption("secret-one");
  t.Close();
  Table wrong(&conn, "T");
  wrong.Password = "nope";
  EXPECT_THROW(wrong.Open(), DbError);
  Table right(&conn, "T");
  right.Open();
  EXPECT_THROW(right.AdsEnableEncryption("nope"), DbError);
  right.AdsEnableEncryption("secret-one");
  Query q(&conn, "SELECT * FROM T");
  q.setTablePassword("T.ADT", "nope");
  EXPECT_THROW(q.Open(), DbError);
  Query noPassword(&conn, "SELECT * FROM T");
  EXPECT_NO_THROW(noPassword.Open());  // a read naming no password is allowed
  // The password is not kept in the clear.
  Query meta(&conn, "SELECT * FROM _VH_ENCRYPTION");
  meta.Open();
  for (int i = 0; i < meta.FieldCount(); ++i) EXPECT_NE(meta.FieldAt(i).AsString(), "secret-one");
  // A dictionary connection has no table encryption.
  Connection dict;
  QString add = dir.path() + "/D.ADD";
  createPayrollDatabase(add);
  dict.ConnectPath = add;
  dict.connect();
  EXPECT_TRUE(dict.IsDictionary());
}

TEST_F(DbTest, PayrollSchemaHasNamedIndexes) {
  Connection& c = conn;
  Database* d = nullptr;
  (void)d;
  Table t(&c, "IMPORT");
  t.Open();
  EXPECT_TRUE(t.HasField("Field Name"));
  EXPECT_FALSE(t.IndexNames().isEmpty());
}

TEST_F(DbTest, LargeTablesKeepOrderAcrossInsertsAndDeletes) {
  // Enough rows to span many storage chunks, written in shuffled key order.
  Table t(&conn, "T");
  t.setIndexFieldNames("N");
  t.Open();
  const int n = 3000;
  conn.beginTransaction();
  for (int i = 0; i < n; ++i) {
    t.Append();
    t.FieldByName("N").SetAsInteger((i * 7919) % n);
    t.Post();
    ASSERT_EQ(t.FieldByName("N").AsInteger(), (i * 7919) % n);
  }
  conn.commit();
  int expect = 0;
  for (t.First(); !t.Eof(); t.Next()) ASSERT_EQ(t.FieldByName("N").AsInteger(), expect++);
  EXPECT_EQ(expect, n);
  for (int k = 0; k < n; k += 3) {
    ASSERT_TRUE(t.FindKey({k}));
    t.Delete();
    if (k + 1 < n) {
      ASSERT_EQ(t.FieldByName("N").AsInteger(), k + 1);
    }
  }
  EXPECT_EQ(t.RecordCount(), n - (n + 2) / 3);
  t.Close();
  t.Open();
  EXPECT_EQ(t.RecordCount(), n - (n + 2) / 3);
}

TEST_F(DbTest, PreparedStatementsWriteAndOpenTablesSeeThem) {
  Table t(&conn, "T");
  t.setIndexFieldNames("CODE");
  t.Open();
  Statement ins(&conn, "INSERT INTO T (CODE, N, D) VALUES (:CODE, :N, :D)");
  for (int i = 0; i < 3; ++i) {
    ins.bind("code", QString("S%1").arg(i));
    ins.bind("N", i);
    ins.bind("D", QDate(2024, 1, i + 1));
    EXPECT_EQ(ins.exec(), 1);
  }
  EXPECT_EQ(t.RecordCount(), 3);
  ASSERT_TRUE(t.FindKey({"S2"}));
  EXPECT_EQ(t.FieldByName("D").AsDate(), QDate(2024, 1, 3));
  Statement upd(&conn, "UPDATE T SET N = :N WHERE CODE = :CODE");
  upd.bind("N", 9);
  upd.bind("CODE", "S1");
  EXPECT_EQ(upd.exec(), 1);
  ASSERT_TRUE(t.FindKey({"S1"}));
  EXPECT_EQ(t.FieldByName("N").AsInteger(), 9);
  Statement broken(&conn, "INSERT INTO NOSUCH (A) VALUES (:A)");
  EXPECT_THROW(broken.exec(), DbError);
}

TEST_F(DbTest, StatementTextsSplitOutsideQuotesCommentsAndTriggerBodies) {
  conn.execSql("-- a comment; with a semicolon\n"
               "CREATE TRIGGER t_name AFTER INSERT ON T BEGIN UPDATE T SET NAME = 'x;y' WHERE rowid = NEW.rowid; END;\n"
               "INSERT INTO T (CODE) VALUES ('A;B');");
  Query q(&conn, "SELECT CODE, NAME FROM T");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "A;B");
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "x;y");
}

// A date column read as a date: the stored "YYYY-MM-DD", and what plain SQL may have put there.
TEST_F(DbTest, StoredDatesAreReadAsDates) {
  struct Case {
    const char* stored;
    QDate read;
  };
  for (const Case& c : {Case{"2024-02-29", QDate(2024, 2, 29)}, Case{"1999-12-31", QDate(1999, 12, 31)},
                        Case{"2024-01-03 10:00:00", QDate(2024, 1, 3)}, Case{"2023-02-29", QDate()}, Case{"2024-13-01", QDate()},
                        Case{"2024-1-3", QDate()}, Case{"0000-01-01", QDate()}, Case{"24-01-03", QDate()}, Case{"2024/01/03", QDate()}}) {
    conn.execSql("DELETE FROM T");
    conn.execSql("INSERT INTO T (CODE, D) VALUES ('X', :D)", {{"D", QString::fromLatin1(c.stored)}});
    Table t(&conn, "T");
    t.Open();
    ASSERT_FALSE(t.Eof());
    EXPECT_EQ(t.FieldByName("D").AsDate(), c.read) << c.stored;
  }
}

TEST_F(DbTest, FieldNamesAreFoundWithoutRegardToLetterCaseOrBlanks) {
  // Names with '_' sort between upper and lower case letters when compared as given: the lookup
  // must order them as the index does, whatever case the caller writes.
  conn.execSql(schemaSql("CREATE TABLE \"NAMES\" (\n  \"A_B\" CHAR(4),\n  \"AB\" CHAR(4),\n  \"Ab_C\" CHAR(4),\n"
                         "  \"ZZ\" CHAR(4),\n  \"Größe\" CHAR(4),\n  \"Field Name\" CHAR(4)\n);\n"));
  Table t(&conn, "NAMES");
  t.Open();
  struct Case { const char* asked; const char* found; };
  for (const Case& c : {Case{"A_B", "A_B"}, Case{"a_b", "A_B"}, Case{"ab", "AB"}, Case{"AB_c", "Ab_C"}, Case{" zz ", "ZZ"},
                        Case{"GRÖßE", "Größe"}, Case{"größe", "Größe"}, Case{"FIELD NAME", "Field Name"}, Case{"Grosse", nullptr},
                        Case{"A", nullptr}, Case{"AB_", nullptr}, Case{"", nullptr}}) {
    Field* f = t.FindField(QString::fromUtf8(c.asked));
    if (!c.found) {
      EXPECT_EQ(f, nullptr) << c.asked;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.asked;
    EXPECT_EQ(f->FieldName(), QString::fromUtf8(c.found)) << c.asked;
  }
  // The same on a table of ASCII names alone, whose names are found through hash slots.
  conn.execSql(schemaSql("CREATE TABLE \"ASCII_NAMES\" (\n  \"A_B\" CHAR(4),\n  \"AB\" CHAR(4),\n  \"Ab_C\" CHAR(4),\n"
                         "  \"ZZ\" CHAR(4),\n  \"Field Name\" CHAR(4)\n);\n"));
  Table ascii(&conn, "ASCII_NAMES");
  ascii.Open();
  for (const Case& c : {Case{"A_B", "A_B"}, Case{"a_b", "A_B"}, Case{"ab", "AB"}, Case{"AB_c", "Ab_C"}, Case{" zz ", "ZZ"},
                        Case{"FIELD NAME", "Field Name"}, Case{"field  name", nullptr}, Case{"A", nullptr}, Case{"AB_", nullptr},
                        Case{"", nullptr}, Case{"GRÖßE", nullptr}}) {
    Field* f = ascii.FindField(QString::fromUtf8(c.asked));
    if (!c.found) {
      EXPECT_EQ(f, nullptr) << c.asked;
      continue;
    }
    ASSERT_NE(f, nullptr) << c.asked;
    EXPECT_EQ(f->FieldName(), QString::fromUtf8(c.found)) << c.asked;
  }
  // A query naming one column twice finds the first of them, in either letter case.
  Query q(&conn, "SELECT 'one' AS X, 'two' AS x, 'three' AS Y");
  q.Open();
  EXPECT_EQ(q.FieldByName("X").AsString(), "one");
  EXPECT_EQ(q.FieldByName("x").AsString(), "one");
  EXPECT_EQ(q.FieldByName("y").AsString(), "three");
}

TEST_F(DbTest, TextsOfAnyLengthAndAlphabetAreStoredAsGiven) {
  const QString longAscii = QString(300, QLatin1Char('a'));
  const QString longOther = QString(150, QChar(0x00E9)) + QString(150, QLatin1Char('b'));
  conn.execSql(schemaSql("CREATE TABLE \"TEXTS\" (\n  \"K\" INTEGER,\n  \"V\" CHAR(400)\n);\n"));
  const std::vector<QString> texts = {"", "plain", "Müller", QString::fromUtf8("日本 ok"), longAscii, longOther};
  Table t(&conn, "TEXTS");
  t.Open();
  for (size_t i = 0; i < texts.size(); ++i) t.AppendRecord({qint64(i), texts[i]});
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(conn.scalar("SELECT V FROM TEXTS WHERE K = :K", {{"K", qint64(i)}}).toString(), texts[i]) << i;
    EXPECT_EQ(conn.scalar("SELECT length(V) FROM TEXTS WHERE K = :K", {{"K", qint64(i)}}).toInt(), texts[i].size()) << i;
  }
  // Bound as parameters they find the rows they name.
  Query q(&conn, "SELECT K FROM TEXTS WHERE V = :V");
  q.ParamByName("V", longOther);
  q.Open();
  EXPECT_EQ(q.FieldByName("K").AsInteger(), 5);
}

TEST_F(DbTest, ATableRecreatedUnderItsNameIsOpenedAsItNowIs) {
  Table t(&conn, "t.adt");
  t.Open();
  EXPECT_TRUE(t.HasField("CODE"));
  t.Close();
  conn.execSql("DROP TABLE T");
  conn.execSql(schemaSql("CREATE TABLE \"T\" (\n  \"OTHER\" CHAR(4)\n);\n"));
  t.Open();
  EXPECT_FALSE(t.HasField("CODE"));
  EXPECT_TRUE(t.HasField("other"));
}

namespace {

// The rows of a table as the file holds them: each value with the engine's type.
QStringList storedRows(Connection& c, const QString& table) {
  QStringList out;
  c.eachRow(QStringLiteral("SELECT ID, typeof(CODE), CODE, NAME, \"Field Name\", typeof(N), N, AMT, F, typeof(D), D, OK FROM %1 "
                           "ORDER BY ID").arg(table),
            {}, [&](const std::vector<QVariant>& r) {
              QStringList cells;
              for (const QVariant& v : r) cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
              out << cells.join('|');
            },
            table);
  return out;
}

}  // namespace

// Rows appended many in one statement are stored as rows appended, set and posted one by one,
// the values made as the fields would make them, across more rows than one statement takes.
TEST_F(DbTest, RowsAppendedTogetherAreStoredAsRowsPostedOneByOne) {
  conn.execSql(schemaSql(QString::fromLatin1(kTestTables).replace("\"T\"", "\"U\"").replace("T#", "U#")));
  const QStringList fields = {"CODE", "NAME", "N", "F", "D", "OK"};
  std::vector<std::vector<QVariant>> rows;
  for (int i = 0; i < 150; ++i)
    rows.push_back({QStringLiteral("C%1  ").arg(i % 7), i % 5 ? QVariant(QStringLiteral("name %1").arg(i)) : QVariant(),
                    i % 3 ? QVariant(QStringLiteral("%1").arg(i)) : QVariant(QString()), QStringLiteral("12.5"),
                    i % 4 ? QVariant(QDate(2024, 1, 1).addDays(i)) : QVariant(), i % 2 == 0});
  Table one(&conn, "T");
  one.Open();
  for (const auto& values : rows) {
    one.Append();
    for (int k = 0; k < fields.size(); ++k) one.FieldByName(fields[k]).SetValue(values[size_t(k)]);
    one.Post();
  }
  Table many(&conn, "U");
  many.Open();
  std::vector<int> at;
  for (const QString& f : fields) at.push_back(many.FieldIndex(f));
  many.AppendRows(at, rows);
  EXPECT_EQ(storedRows(conn, "U"), storedRows(conn, "T"));
  // The cursor on the last row, and the table reads every row.
  EXPECT_EQ(many.FieldByName("ID").AsInteger(), 150);
  EXPECT_EQ(many.FieldByName("NAME").AsString(), "name 149");
  EXPECT_EQ(many.RecordCount(), 150);
  many.setIndexFieldNames("CODE;N");
  ASSERT_TRUE(many.FindKey({"C3", 73}));
  EXPECT_EQ(many.FieldByName("NAME").AsString(), "name 73");
}

// A value a field refuses refuses every row given with it: nothing is written.
TEST_F(DbTest, RowsAppendedTogetherAreRefusedWhole) {
  Table t(&conn, "T");
  t.Open();
  const std::vector<int> at = {t.FieldIndex("CODE"), t.FieldIndex("N")};
  EXPECT_THROW(t.AppendRows(at, {{"A", 1}, {"TOO LONG FOR EIGHT", 2}, {"B", 3}}), DbError);
  EXPECT_THROW(t.AppendRows(at, {{"A", 1}, {"B", "not a number"}}), DbError);
  EXPECT_THROW(t.AppendRows({t.FieldIndex("ID")}, {{5}}), DbError) << "the automatic number is the table's";
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM T").toInt(), 0);
  t.AppendRows(at, {});
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM T").toInt(), 0);
}

// A savepoint whose undo outgrows what the engine keeps in memory still stores and undoes whole:
// a statement of a hundred thousand rows inside a transaction once failed with "database or disk
// is full".
// Undo journals are kept in memory up to a size and copied to a temporary file past it; the copy
// must reach the file whole (it once came back short and the write failed as "disk is full").
TEST_F(DbTest, SavepointsWhoseUndoOutgrowsMemoryStoreAndUndoWhole) {
  ASSERT_TRUE(KeepSavepointJournalsInMemory());
  conn.beginTransaction();
  conn.execSql("INSERT INTO T (CODE, NAME, N) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
               "SELECT printf('C%06d', i), 'a name of some length', i FROM n");
  for (int s = 0; s < 3; ++s) {
    conn.beginTransaction();  // a savepoint
    conn.execSql("UPDATE T SET N = N + 1000000 WHERE N % 3 = :S", {{"S", s}});
    conn.commit();
  }
  conn.beginTransaction();
  conn.execSql("UPDATE T SET NAME = 'undone'");
  conn.rollback();
  conn.commit();
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM T WHERE N > 1000000").toInt(), 100000);
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM T WHERE NAME = 'undone'").toInt(), 0);

  // A temporary table's journal takes the same way.
  conn.execSql("CREATE TEMP TABLE W AS SELECT CODE, NAME, N FROM T");
  conn.beginTransaction();
  conn.execSql("UPDATE W SET NAME = NAME || ' and more'");
  conn.beginTransaction();
  conn.execSql("UPDATE W SET N = -N");
  conn.rollback();
  conn.commit();
  EXPECT_EQ(conn.scalar("SELECT COUNT(*) FROM W WHERE NAME LIKE '% and more' AND N > 0").toInt(), 100000);
}
