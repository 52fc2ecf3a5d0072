// Read-only query results of a few thousand rows, walked far beyond the rows decoded around the
// cursor: every value against the file as the engine's own C API reads it, counts and filters,
// locate, the snapshot an open query keeps, inferred columns, events, live queries and failures.
// Each case runs with the default memory limit and with one so small that the result leaves memory.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/db/Db.h"

using namespace vh::db;

namespace {

// Every field type the dataset reads, with K indexed; the query orders by K, and fill() stores
// each of 0..kRows-1 in K once, so a row's K is also its place in the result.
const char* kTables = R"(
CREATE TABLE "W" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "K" INTEGER,
  "CODE" CHAR(10),
  "NAME" CHAR(30),
  "NOTE" TEXT,
  "N" INTEGER,
  "AMT" MONEY,
  "F" DOUBLE,
  "D" DATE,
  "OK" LOGICAL,
  "PIC" BLOB,
  "REMARK" MEMO
);
CREATE INDEX "W#K" ON "W" ("K");
)";

// Columns of  SELECT * FROM W.
enum Col { ID, K, CODE, NAME, NOTE, N, AMT, F, D, OK, PIC, REMARK };

// Long remarks make the result about a megabyte: whatever the size of the pieces it is stored in,
// the small limit moves most of it to the file.
const int kRows = 3000;
// Far below the default of 16 * 1024 * 1024 that TheLimitDecidesWhatLeavesMemory checks, so a
// result of about a megabyte must leave memory under it.
const qint64 kSmallLimit = 4096;
// Ordered by K, so index i of reference(kSql) is the row whose K is i, which lets the tests index
// the reference by K.
const QString kSql = QStringLiteral("SELECT * FROM W ORDER BY K");

// One value as the engine's C API gives it.
struct Raw {
  // The default type makes a default-built Raw read as NULL.
  int type = SQLITE_NULL;
  qint64 i = 0;
  double f = 0;
  QByteArray bytes;
  bool null() const { return type == SQLITE_NULL; }
  // Text as the dataset reads it: without trailing blanks, NULL as "".
  QString text() const {
    QString s = QString::fromUtf8(bytes);
    while (s.endsWith(' ')) s.chop(1);
    return s;
  }
};
using RawRow = std::vector<Raw>;

// The value a dataset field must read for the value the file holds.
::testing::AssertionResult sameValue(Field& f, const Raw& r) {
  // Reports the field, what the dataset read and what the file holds, so a failed walk shows which
  // value differs.
  auto fail = [&](const QString& got) {
    return ::testing::AssertionFailure() << f.FieldName().toStdString() << ": read '" << got.toStdString() << "', file holds '"
                                         << (r.null() ? std::string("NULL") : QString::fromUtf8(r.bytes).toStdString()) << "'";
  };
  switch (f.DataType()) {
    // Text fields read NULL and empty text alike: a stored '' must be null and read "", and a
    // stored NULL reads "".
    case FieldType::Text:
    case FieldType::Memo:
      if (f.AsString() != r.text() || f.IsNull() != r.text().isEmpty()) return fail(f.AsString());
      break;
    case FieldType::Integer:
    case FieldType::AutoInc:
      if (f.IsNull() != r.null() || (!r.null() && f.AsInteger() != r.i)) return fail(f.AsString());
      break;
    // Money is checked at four decimals, as the raw value llround(value * 10000); -98.7653 must be
    // -987653. Then it falls through to compare the exact double as well.
    case FieldType::Money:
      if (!r.null() && f.AsCurrency().raw() != std::llround(r.f * 10000)) return fail(f.AsString());
      [[fallthrough]];
    case FieldType::Float:
      if (f.IsNull() != r.null() || (!r.null() && f.AsFloat() != r.f)) return fail(f.AsString());
      break;
    case FieldType::Date:
      // A stored date is ISO text; NULL must read as the null QDate.
      if (f.IsNull() != r.null() || f.AsDate() != (r.null() ? QDate() : QDate::fromString(r.text(), Qt::ISODate))) return fail(f.AsString());
      break;
    case FieldType::Logical:
      // NULL is compared as false: the engine's integer accessor gives 0 for NULL, so r.i is 0.
      if (f.AsBoolean() != (r.i != 0)) return fail(f.AsString());
      break;
    case FieldType::Blob:
      if (f.IsNull() != r.null() || f.Value().toByteArray() != r.bytes) return fail(f.Value().toByteArray().toHex());
      break;
    default:
      return ::testing::AssertionFailure() << "unexpected type of " << f.FieldName().toStdString();
  }
  return ::testing::AssertionSuccess();
}

// The query's current row holds the reference row, column by column.
::testing::AssertionResult sameRow(Dataset& q, const RawRow& r) {
  // Both flags set means the result is empty, so there are no fields to compare.
  if (q.Eof() && q.Bof()) return ::testing::AssertionFailure() << "no current row";
  for (size_t c = 0; c < r.size(); ++c) {
    auto res = sameValue(q.FieldAt(static_cast<int>(c)), r[c]);
    if (!res) return res;
  }
  return ::testing::AssertionSuccess();
}

// The parameter is whether the small result memory limit is in force.
class QueryWindowTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    conn.execSql(schemaSql(kTables));
    fill();
    // A second engine handle on the same file: it reads the reference rows, and through rawExec it
    // writes outside the connection. The busy timeout lets it wait out the connection's locks
    // instead of failing at once.
    ASSERT_EQ(sqlite3_open_v2(databaseFileFor(dir.path()).toUtf8().constData(), &ref_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(ref_, 5000);
    // The limit is static, so the default is saved here and put back in TearDown; otherwise the
    // small limit would carry over into later tests. It is set after fill(), so it affects only
    // the queries the test bodies open.
    defaultLimit = Query::resultMemoryLimit();
    if (small()) Query::setResultMemoryLimit(kSmallLimit);
  }
  void TearDown() override {
    Query::setResultMemoryLimit(defaultLimit);
    sqlite3_close(ref_);
  }
  bool small() const { return GetParam(); }

  // Rows stored by plain SQL, in an order unlike the query's: texts in both letter cases, with
  // trailing and leading blanks, empty, non-ASCII; NULL numbers, money, dates and blobs; long memos.
  void fill() {
    // Nine codes cycle with i % 9. The nullptr entry, at i % 9 == 6, becomes "k" + i % 13; for i =
    // 6 that is "k6".
    static const char* codes[] = {"abc", "ABC", "", "Abc  ", "Zoë", "日本", nullptr, "abcdef", "  lead"};
    // One transaction for all 3000 inserts, so the fill costs one commit.
    conn.beginTransaction();
    Statement ins(&conn, "INSERT INTO W (K, CODE, NAME, NOTE, N, AMT, F, D, OK, PIC, REMARK) "
                         "VALUES (:K, :CODE, :NAME, :NOTE, :N, :AMT, :F, :D, :OK, :PIC, :REMARK)");
    for (int i = 0; i < kRows; ++i) {
      // 7919 shares no factor with 3000 (2^3 * 3 * 5^3), so K runs through every value 0..2999
      // once, in an order unlike i: i = 1 gives K = 1919.
      ins.bind("K", (i * 7919) % kRows);
      ins.bind("CODE", codes[i % 9] ? QString::fromUtf8(codes[i % 9]) : QString("k%1").arg(i % 13));
      ins.bind("NAME", i % 4 == 0 ? QString("Name %1   ").arg(i) : QString("Müller-%1").arg(i));
      // NOTE is NULL when i % 3 == 0 and '' when i % 3 == 1, so NULL and empty text both occur in
      // the file.
      ins.bind("NOTE", i % 3 == 0 ? QVariant() : QVariant(i % 3 == 1 ? QString("") : QString("note %1").arg(i)));
      // Numbers start negative: i = 1 stores -1499. Every eleventh row is NULL.
      ins.bind("N", i % 11 == 0 ? QVariant() : QVariant(i - 1500));
      // Amounts span -100 to below 100 with four decimals: i = 1 gives (12347 - 1000000) / 10000 =
      // -98.7653.
      ins.bind("AMT", i % 13 == 0 ? QVariant() : QVariant(((i * 12347) % 2000000 - 1000000) / 10000.0));
      ins.bind("F", i % 17 == 0 ? QVariant() : QVariant(i / 7.0));
      // Every third day from 2019-12-30, so i = 1 stores 2020-01-02; every fifth row has no date.
      ins.bind("D", i % 5 == 0 ? QVariant() : QVariant(QDate(2019, 12, 30).addDays(i * 3).toString(Qt::ISODate)));
      ins.bind("OK", i % 2);
      // The length argument keeps the zero byte that the three bytes begin with, so a blob that a
      // C string would cut short must come back whole.
      ins.bind("PIC", i % 10 == 0 ? QVariant(QByteArray("\x00\x01\xff", 3) + QByteArray::number(i)) : QVariant());
      // Twenty repeats per row make the result about a megabyte. Rows with i % 4 == 1 add trailing
      // blanks, which the memo must drop.
      ins.bind("REMARK", QString("remark %1, ").arg(i).repeated(20) + (i % 4 == 1 ? "  " : ""));
      ins.exec();
    }
    conn.commit();
  }

  // The rows of a SELECT as the engine's C API reads them from the file, on a handle of its own.
  std::vector<RawRow> reference(const QString& sql) {
    std::vector<RawRow> out;
    sqlite3_stmt* st = nullptr;
    QByteArray text = sql.toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(ref_, text.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(ref_);
    while (sqlite3_step(st) == SQLITE_ROW) {
      RawRow row(sqlite3_column_count(st));
      for (int c = 0; c < static_cast<int>(row.size()); ++c) {
        Raw& v = row[c];
        // The type is read first, before the int64, double and text accessors run on the same
        // column; the numbers are kept for every type so sameValue can use whichever one it needs.
        v.type = sqlite3_column_type(st, c);
        v.i = sqlite3_column_int64(st, c);
        v.f = sqlite3_column_double(st, c);
        const void* b = v.type == SQLITE_BLOB ? sqlite3_column_blob(st, c) : sqlite3_column_text(st, c);
        // A NULL gives no pointer and zero bytes, so its bytes stay empty.
        v.bytes = QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(st, c));
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return out;
  }
  // Writes through the reference handle, which stands for another process changing the file.
  void rawExec(const QString& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(ref_, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  }

  // Walks First..Eof (or Last..Bof with Prior) and checks the rows visited against 'want'.
  void expectWalk(Dataset& q, const std::vector<RawRow>& want, bool backwards = false) {
    size_t seen = 0;
    if (!backwards) {
      for (q.First(); !q.Eof(); q.Next(), ++seen) {
        ASSERT_LT(seen, want.size());
        ASSERT_TRUE(sameRow(q, want[seen])) << "row " << seen;
      }
    } else {
      for (q.Last(); !q.Bof(); q.Prior(), ++seen) {
        ASSERT_LT(seen, want.size());
        ASSERT_TRUE(sameRow(q, want[want.size() - 1 - seen])) << "row " << want.size() - 1 - seen;
      }
    }
    EXPECT_EQ(seen, want.size()) << (backwards ? "backwards" : "forwards");
  }

  QTemporaryDir dir;
  Connection conn{"QueryWindow.Conn"};
  sqlite3* ref_ = nullptr;
  qint64 defaultLimit = 0;
};

std::string limitName(const ::testing::TestParamInfo<bool>& p) { return p.param ? "SmallLimit" : "DefaultLimit"; }

}  // namespace

// Each TEST_P runs twice, named DefaultLimit and SmallLimit.
INSTANTIATE_TEST_SUITE_P(Limits, QueryWindowTest, ::testing::Values(false, true), limitName);

TEST_P(QueryWindowTest, TheLimitDecidesWhatLeavesMemory) {
  if (!small()) {
    EXPECT_EQ(Query::resultMemoryLimit(), 16 * 1024 * 1024);
  }
  Query big(&conn, kSql);
  big.Open();
  EXPECT_EQ(big.resultOnDisk(), small());
  // K < 3 keeps three rows, which fit in memory under either limit.
  Query few(&conn, "SELECT * FROM W WHERE K < 3 ORDER BY K");
  few.Open();
  EXPECT_FALSE(few.resultOnDisk());
  Query live(&conn, kSql);
  live.RequestLive = true;
  live.Open();
  EXPECT_FALSE(live.resultOnDisk());  // live results stay whole in memory
  big.Close();
  // Closing gives up the on-disk result.
  EXPECT_FALSE(big.resultOnDisk());
}

TEST_P(QueryWindowTest, WalksReadEveryRowAsTheFileHoldsIt) {
  auto ref = reference(kSql);
  ASSERT_EQ(ref.size(), size_t(kRows));
  Query q(&conn, kSql);
  q.Open();
  ASSERT_EQ(q.FieldCount(), int(ref[0].size()));
  expectWalk(q, ref);
  expectWalk(q, ref, true);

  // Back and forth across the edges of whatever is decoded, and past both ends.
  enum Op { First, Last, Next, Prior };
  struct Move { Op op; int times; };
  // Traced from row 0: Next 450 reaches 450; Prior 700 reaches 0 after 450 moves and stays there
  // with Bof set; Next 1300 reaches 1300; Prior 37 reaches 1263; Last reaches 2999; Prior 1200
  // reaches 1799; Next 1500 stops at 2999 with Eof set; First, then Next 2999 lands on 2999 with
  // Eof clear; Prior 5 ends at 2994.
  const Move moves[] = {{Next, 450}, {Prior, 700}, {Next, 1300}, {Prior, 37}, {Last, 1}, {Prior, 1200},
                        {Next, 1500}, {First, 1}, {Next, kRows - 1}, {Prior, 5}};
  const int last = kRows - 1;
  int at = 0;
  bool eof = false, bof = true;
  q.First();
  for (const Move& m : moves) {
    for (int k = 0; k < m.times; ++k) {
      switch (m.op) {
        // In this model, First sets Bof and Last sets Eof. Next on the last row and Prior on the
        // first only set the flag and leave the row where it was.
        case First: q.First(); at = 0, bof = true, eof = false; break;
        case Last: q.Last(); at = last, eof = true, bof = false; break;
        case Next: q.Next(); at == last ? void(eof = true) : void((++at, eof = bof = false)); break;
        case Prior: q.Prior(); at == 0 ? void(bof = true) : void((--at, eof = bof = false)); break;
      }
      ASSERT_TRUE(sameRow(q, ref[at])) << "move " << int(m.op) << " at " << at;
      ASSERT_EQ(q.Eof(), eof) << at;
      ASSERT_EQ(q.Bof(), bof) << at;
    }
  }
}

TEST_P(QueryWindowTest, CountsAndFiltersCoverTheWholeResult) {
  auto ref = reference(kSql);
  Query q(&conn, kSql);
  q.Open();
  EXPECT_EQ(q.RecordCount(), kRows);
  EXPECT_FALSE(q.IsEmpty());

  struct Case { const char* what; std::function<bool(qint64 k)> keep; };
  const Case cases[] = {{"every 7th row", [](qint64 k) { return k % 7 == 0; }},
                        {"the last rows only", [](qint64 k) { return k >= kRows - 3; }},
                        {"no row", [](qint64) { return false; }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RawRow> kept;
    for (auto& r : ref)
      if (c.keep(r[K].i)) kept.push_back(r);
    // The filter captures the case by reference. It is valid for this iteration because Filtered
    // is switched off again at its end.
    q.OnFilterRecord = [&](Dataset& d) { return c.keep(d.FieldByName("K").AsInteger()); };
    q.Filtered = true;
    // Counting leaves the cursor where it was, far into the result.
    int at = -1;
    q.Last();
    for (int k = 0; k < 300; ++k) q.Prior();
    if (!kept.empty()) {
      // The cursor sits 300 kept rows before the last one, or on the first kept row if fewer are
      // kept. Every 7th K keeps 429 rows (0..2996), so at = 428 - 300 = 128. The last three rows
      // give at = 2 - 2 = 0. No row leaves at at -1.
      at = int(kept.size()) - 1 - std::min<int>(300, int(kept.size()) - 1);
      ASSERT_TRUE(sameRow(q, kept[at]));
    }
    EXPECT_EQ(q.RecordCount(), int(kept.size()));
    EXPECT_EQ(q.IsEmpty(), kept.empty());
    if (at >= 0) {
      EXPECT_TRUE(sameRow(q, kept[at]));
      q.Next();
      // The next kept row, or the same row when the cursor was already on the last kept one.
      EXPECT_TRUE(sameRow(q, kept[std::min(at + 1, int(kept.size()) - 1)]));
    }
    expectWalk(q, kept);
    expectWalk(q, kept, true);
    q.Filtered = false;
  }
  q.OnFilterRecord = nullptr;
  EXPECT_EQ(q.RecordCount(), kRows);

  Query none(&conn, "SELECT * FROM W WHERE K < 0 ORDER BY K");
  none.Open();
  EXPECT_EQ(none.RecordCount(), 0);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(none.Eof() && none.Bof());
  // On an empty result a field still answers, with empty text.
  EXPECT_EQ(none.FieldByName("CODE").AsString(), "");
  none.Last();
  EXPECT_TRUE(none.Eof() && none.Bof());
}

TEST_P(QueryWindowTest, LocateFindsTheFirstRowInQueryOrder) {
  auto ref = reference(kSql);
  // Values of a row far down the result that the filter below keeps (K is the row's place).
  size_t deep = 2702;
  while (ref[deep][N].null() || ref[deep][AMT].null() || ref[deep][D].null()) deep += 7;
  const RawRow& dr = ref[deep];
  auto text = [](const Raw& r) { return r.text(); };
  struct Case {
    const char* what;
    QStringList fields;
    std::vector<QVariant> values;
    LocateOptions opt;
    std::function<bool(const RawRow&)> match;  // nullptr: nothing matches
  };
  const Case cases[] = {
      {"exact text", {"CODE"}, {"abc"}, {}, [&](const RawRow& r) { return text(r[CODE]) == "abc"; }},
      {"exact text, other case", {"CODE"}, {"ABC"}, {}, [&](const RawRow& r) { return text(r[CODE]) == "ABC"; }},
      {"stored with trailing blanks", {"CODE"}, {"Abc"}, {}, [&](const RawRow& r) { return text(r[CODE]) == "Abc"; }},
      {"case-insensitive", {"code"}, {"aBC"}, {.caseInsensitive = true},
       [&](const RawRow& r) { return text(r[CODE]).toLower() == "abc"; }},
      {"partial key", {"CODE"}, {"abc"}, {.partialKey = true}, [&](const RawRow& r) { return text(r[CODE]).startsWith("abc"); }},
      {"partial, case-insensitive", {"CODE"}, {"ABCD"}, {.caseInsensitive = true, .partialKey = true},
       [&](const RawRow& r) { return text(r[CODE]) == "abcdef"; }},
      {"non-ASCII, case-insensitive", {"CODE"}, {"ZOË"}, {.caseInsensitive = true}, [&](const RawRow& r) { return text(r[CODE]) == "Zoë"; }},
      {"empty text column value", {"CODE"}, {""}, {}, [&](const RawRow& r) { return text(r[CODE]).isEmpty(); }},
      {"empty text finds a NULL", {"NOTE", "CODE"}, {"", "abc"}, {},
       [&](const RawRow& r) { return r[NOTE].null() && text(r[CODE]) == "abc"; }},
      {"empty text finds an empty text", {"NOTE", "CODE"}, {"", "ABC"}, {},
       [&](const RawRow& r) { return !r[NOTE].null() && r[NOTE].bytes.isEmpty() && text(r[CODE]) == "ABC"; }},
      {"integer", {"N"}, {dr[N].i}, {}, [&](const RawRow& r) { return !r[N].null() && r[N].i == dr[N].i; }},
      {"integer NULL", {"N"}, {QVariant()}, {}, [&](const RawRow& r) { return r[N].null(); }},
      {"money", {"AMT"}, {dr[AMT].f}, {}, [&](const RawRow& r) { return !r[AMT].null() && r[AMT].f == dr[AMT].f; }},
      {"date", {"D"}, {QDate::fromString(text(dr[D]), Qt::ISODate)}, {}, [&](const RawRow& r) { return text(r[D]) == text(dr[D]); }},
      {"two fields", {"CODE", "N"}, {text(dr[CODE]), dr[N].i}, {},
       [&](const RawRow& r) { return text(r[CODE]) == text(dr[CODE]) && !r[N].null() && r[N].i == dr[N].i; }},
      {"a row the filter rejects", {"K"}, {1}, {}, [&](const RawRow& r) { return r[K].i == 1; }},
      {"absent text", {"CODE"}, {"nothere"}, {}, nullptr},
      {"absent text, case-insensitive", {"CODE"}, {"ABCDEFG"}, {.caseInsensitive = true}, nullptr},
      {"absent number", {"N"}, {999999}, {}, nullptr},
      {"absent pair", {"NOTE", "CODE"}, {"", "日本"}, {}, nullptr},
  };
  Query q(&conn, kSql);
  q.Open();
  for (bool filtered : {false, true}) {
    auto keep = [&](const RawRow& r) { return !filtered || r[K].i % 7 == 0; };
    // The same filter is set on both passes; only Filtered decides whether it applies.
    q.OnFilterRecord = [](Dataset& d) { return d.FieldByName("K").AsInteger() % 7 == 0; };
    q.Filtered = filtered;
    // The first index after 'from' in the direction of 'step' whose row the pass keeps, or -1 if
    // none. nextKept(kRows, -1) gives 2999 unfiltered and 2996 filtered.
    auto nextKept = [&](int from, int step) {
      for (int i = from + step; i >= 0 && i < kRows; i += step)
        if (keep(ref[i])) return i;
      return -1;
    };
    const int lastKept = nextKept(kRows, -1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (filtered ? ", filtered" : ""));
      int want = -1;
      for (int i = 0; c.match && i < kRows && want < 0; ++i)
        if (c.match(ref[i]) && keep(ref[i])) want = i;
      ASSERT_TRUE(!c.match || want >= 0 || filtered) << "the fixture has no matching row";
      q.Last();  // far from the rows sought
      const bool found = q.Locate(c.fields, c.values, c.opt);
      EXPECT_EQ(found, want >= 0);
      if (want < 0) {
        EXPECT_TRUE(sameRow(q, ref[lastKept]));  // the cursor stays where it was
        q.Prior();
        EXPECT_TRUE(sameRow(q, ref[nextKept(lastKept, -1)]));
        continue;
      }
      ASSERT_TRUE(sameRow(q, ref[want])) << "found " << q.FieldByName("K").AsInteger() << ", expected " << want;
      // The walk goes on from the row found.
      int next = nextKept(want, 1), prior = nextKept(want, -1);
      q.Next();
      EXPECT_TRUE(sameRow(q, ref[next < 0 ? want : next]));
      // Without a next kept row the Next only set Eof and left the cursor on 'want', so one Prior
      // is enough to reach the row before it.
      if (next >= 0) q.Prior();
      q.Prior();
      EXPECT_TRUE(sameRow(q, ref[prior < 0 ? want : prior]));
    }
  }
}

TEST_P(QueryWindowTest, AnOpenQueryKeepsItsRowsUntilReopened) {
  Connection other;
  other.ConnectPath = dir.path();
  other.connect();
  struct Writer { const char* what; std::function<void(const QString&)> run; };
  const Writer writers[] = {{"SQL on the query's connection", [&](const QString& s) { conn.execSql(s); }},
                            {"another connection", [&](const QString& s) { other.execSql(s); }},
                            {"another handle on the file", [&](const QString& s) { rawExec(s); }}};
  Query q(&conn, kSql);
  int w = 0;
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.what);
    q.Open();
    q.Next();
    auto before = reference(kSql);
    // Each writer deletes its own ranges: w = 0 deletes K 100..149 and 2000..2099, w = 1 deletes
    // 200..249 and 2300..2399. The 50 rows inserted with K + 10000 * (w + 1) never fall below 50,
    // so each round removes 150 rows and adds 50, and the count must change.
    writer.run(QString("DELETE FROM W WHERE K BETWEEN %1 AND %2 OR K BETWEEN %3 AND %4;\n"
                       "UPDATE W SET NAME = 'changed %5', AMT = NULL, D = '2030-01-01' WHERE K % 3 = %5;\n"
                       "INSERT INTO W (K, CODE, NAME) SELECT K + %6, 'new', 'new' FROM W WHERE K < 50;")
                   .arg(100 + w * 100).arg(149 + w * 100).arg(2000 + w * 300).arg(2099 + w * 300).arg(w).arg((w + 1) * 10000));
    auto after = reference(kSql);
    ASSERT_NE(after.size(), before.size());
    // The open query still shows the rows as they were when it opened; the update it ignores is
    // what the Locate below must not find.
    EXPECT_TRUE(sameRow(q, before[1]));
    EXPECT_EQ(q.RecordCount(), int(before.size()));
    expectWalk(q, before, true);
    expectWalk(q, before);
    EXPECT_TRUE(q.Locate("NAME", QString("changed %1").arg(w)) == false);
    q.Close();
    q.Open();
    EXPECT_EQ(q.RecordCount(), int(after.size()));
    expectWalk(q, after);
    q.Close();
    ++w;
  }
}

TEST_P(QueryWindowTest, InferredColumnsKeepTheirTypesAcrossTheResult) {
  const QString sql =
      "SELECT K, K * 2 AS DBL, CASE WHEN K % 2 = 0 THEN NULL ELSE 'x' || K END AS T, NULL AS Z,"
      " CASE WHEN K < 1000 THEN NULL ELSE K * 0.5 END AS H, CASE WHEN K >= 2000 THEN 'late ' || K END AS LT,"
      " CASE WHEN K >= 2500 THEN K END AS LI FROM W ORDER BY K";
  auto ref = reference(sql);
  Query q(&conn, sql);
  q.Open();
  // The types come from the whole result. T is NULL on its first row (K = 0 is even), Z is never
  // anything but NULL, H is NULL until K = 1000, LT until 2000 and LI until 2500, yet each has the
  // type of its later values.
  const std::pair<const char*, FieldType> types[] = {{"DBL", FieldType::Integer}, {"T", FieldType::Text}, {"Z", FieldType::Text},
                                                     {"H", FieldType::Float},     {"LT", FieldType::Text}, {"LI", FieldType::Integer}};
  for (auto [name, type] : types) EXPECT_EQ(q.FieldByName(name).DataType(), type) << name;
  // The end first: the types were settled by the whole result, not by the rows near the cursor.
  expectWalk(q, ref, true);
  expectWalk(q, ref);
  q.First();
  EXPECT_EQ(q.FieldByName("T").AsString(), "");  // NULL before the first text
  EXPECT_TRUE(q.FieldByName("H").IsNull());
  q.Last();
  EXPECT_EQ(q.FieldByName("Z").AsString(), "");
  EXPECT_EQ(q.FieldByName("LT").AsString(), QString("late %1").arg(kRows - 1));
  EXPECT_EQ(q.FieldByName("LI").AsInteger(), kRows - 1);
}

TEST_P(QueryWindowTest, CalculatedFieldsAndScrollEventsSeeTheCurrentRow) {
  auto ref = reference(kSql);
  Query q(&conn, kSql);
  q.addCalculatedField("LABEL", FieldType::Text, 40);
  q.OnCalcFields = [](Dataset& d) {
    d.FieldByName("LABEL").SetAsString(d.FieldByName("CODE").AsString() + "/" + d.FieldByName("ID").AsString());
  };
  std::vector<qint64> scrolled;
  q.AfterScroll = [&](Dataset& d) {
    const qint64 k = d.FieldByName("K").AsInteger();
    // The event checks the row it reports against the reference, and the calculated field against
    // the reference's CODE and ID.
    EXPECT_TRUE(sameRow(d, ref[k]));  // K is the row's place in the result
    EXPECT_EQ(d.FieldByName("LABEL").AsString(), ref[k][CODE].text() + "/" + QString::number(ref[k][ID].i));
    scrolled.push_back(k);
  };
  q.Open();
  std::vector<qint64> order;
  for (q.First(); !q.Eof(); q.Next()) order.push_back(q.FieldByName("K").AsInteger());
  for (q.Last(); !q.Bof(); q.Prior()) order.push_back(q.FieldByName("K").AsInteger());
  // Row 2345's N, or NULL if it has none; the row found is the first in query order with that
  // value, which need not be row 2345.
  ASSERT_TRUE(q.Locate("N", ref[2345][N].null() ? QVariant() : QVariant(ref[2345][N].i)));
  order.push_back(q.FieldByName("K").AsInteger());
  // One entry for each row the walks visit and one for the located row, 2 * 3000 + 1 in all, in
  // the same order.
  EXPECT_EQ(scrolled, order);
  EXPECT_EQ(scrolled.size(), size_t(2 * kRows + 1));
}

TEST_P(QueryWindowTest, LiveQueriesGoToRowsAndWriteInTheMiddle) {
  auto ref = reference(kSql);
  Query q(&conn, kSql);
  q.RequestLive = true;
  q.Open();
  for (int p : {2500, 10, kRows - 1, 1500}) {
    ASSERT_TRUE(q.GotoRowId(ref[p][ID].i)) << p;
    EXPECT_TRUE(sameRow(q, ref[p])) << p;
    EXPECT_EQ(q.RowId(), ref[p][ID].i);
  }
  // No row has this ID, so the failed jump keeps the cursor on row 1500.
  EXPECT_FALSE(q.GotoRowId(999999));
  EXPECT_TRUE(sameRow(q, ref[1500]));  // stays put

  auto fileRow = [&](qint64 id) { return reference(QString("SELECT * FROM W WHERE ID = %1").arg(id)); };
  const qint64 edited = ref[1500][ID].i;
  q.Edit();
  q.FieldByName("NAME").SetAsString("edited");
  // A raw value of 15000 is 1.5 at four decimals, as the file check below reads it.
  q.FieldByName("AMT").SetAsCurrency(vh::Currency::fromRaw(15000));
  q.Post();
  ASSERT_EQ(fileRow(edited).size(), 1u);
  EXPECT_EQ(fileRow(edited)[0][NAME].text(), "edited");
  EXPECT_EQ(fileRow(edited)[0][AMT].f, 1.5);

  ASSERT_TRUE(q.GotoRowId(ref[1000][ID].i));
  q.Insert();
  q.FieldByName("K").SetAsInteger(kRows + 5);
  q.FieldByName("CODE").SetAsString("ins");
  q.Post();
  const qint64 inserted = q.FieldByName("ID").AsInteger();
  ASSERT_EQ(fileRow(inserted).size(), 1u);
  EXPECT_EQ(fileRow(inserted)[0][CODE].text(), "ins");
  q.Next();
  // The inserted row is the current one after the post, so one Next leads to the row that was
  // current before the insert.
  EXPECT_TRUE(sameRow(q, ref[1000]));  // the new row went in before the current one

  const qint64 deleted = ref[2000][ID].i;
  ASSERT_TRUE(q.GotoRowId(deleted));
  q.Delete();
  EXPECT_TRUE(fileRow(deleted).empty());
  EXPECT_TRUE(sameRow(q, ref[2001]));
  // One row in and one row out leave the count at kRows.
  EXPECT_EQ(q.RecordCount(), kRows);

  // The whole result: the file's rows, in query order with the new row where it went in.
  std::vector<qint64> ids;
  for (int p = 0; p < kRows; ++p) {
    if (p == 1000) ids.push_back(inserted);
    if (p != 2000) ids.push_back(ref[p][ID].i);
  }
  std::map<qint64, RawRow> now;
  for (auto& r : reference("SELECT * FROM W")) now[r[ID].i] = r;
  std::vector<RawRow> want;
  for (qint64 id : ids) want.push_back(now.at(id));
  expectWalk(q, want);
  expectWalk(q, want, true);
}

TEST_P(QueryWindowTest, AFailedOpenLeavesTheQueryClosed) {
  auto ref = reference(kSql);
  conn.execSql("CREATE TABLE X (A INTEGER); INSERT INTO X (A) VALUES (1);");
  struct Case { const char* what; QString sql; std::function<void()> before; };
  const Case cases[] = {
      {"a table dropped since the last open", "SELECT * FROM X", [&] { conn.execSql("DROP TABLE X"); }},
      {"a missing table with a parameter", "SELECT * FROM NOSUCH WHERE A = :A", nullptr},
      // The engine fails on the row of K = 2500, after many rows were read.
      {"a failure part way", "SELECT K, abs(CASE WHEN K = 2500 THEN -9223372036854775807 - 1 ELSE K END) AS A FROM W ORDER BY K", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Query q(&conn, c.sql);
    // Set for every case; only the second case names :A.
    q.ParamByName("A", 1);
    if (c.before) {
      q.Open();
      q.Close();
      c.before();
    }
    EXPECT_THROW(q.Open(), DbError);
    EXPECT_FALSE(q.Active());
    EXPECT_THROW(q.FieldByName("K"), DbError);
    // The query opens again once its SQL is sound.
    q.setSql(kSql);
    q.Open();
    expectWalk(q, ref);
  }
}

TEST_P(QueryWindowTest, TwoQueriesOverOneResultWalkIndependently) {
  auto ref = reference(kSql);
  Query a(&conn, kSql), b(&conn, kSql);
  a.Open();
  b.Open();
  EXPECT_EQ(a.resultOnDisk(), small());
  EXPECT_EQ(b.resultOnDisk(), small());
  a.First();
  b.Last();
  for (int i = 0; i < kRows; ++i) {
    ASSERT_TRUE(sameRow(a, ref[i])) << i;
    ASSERT_TRUE(sameRow(b, ref[kRows - 1 - i])) << i;
    a.Next();
    b.Prior();
  }
  EXPECT_TRUE(a.Eof() && b.Bof());
  // Closing one query must not disturb the other's walk.
  a.Close();
  expectWalk(b, ref);
}

TEST_P(QueryWindowTest, WithoutATemporaryFolderTheResultStaysWholeInMemory) {
  if (!small()) GTEST_SKIP() << "only a small limit asks for the file";
  // qgetenv gives a null array when TMPDIR is unset, which tells "unset" apart from "empty" when
  // it is restored.
  const QByteArray saved = qgetenv("TMPDIR");
  qputenv("TMPDIR", dir.filePath("no-such-folder").toUtf8());
  Query q(&conn, kSql);
  q.Open();
  // Restored right after the open, so only this open sees the missing folder.
  if (saved.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", saved);
  EXPECT_FALSE(q.resultOnDisk());
  expectWalk(q, reference(kSql));
}
