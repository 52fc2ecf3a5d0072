// Table cursors against the raw SQLite C API, each ratio measured in the same run:
//  * open a 40-column table and find one row by key, at 20,000 and at 2,000,000 rows;
//  * open and walk a 200,000-row, 40-column table from start to end;
//  * set a range of 365 rows on a 2,000,000-row calendar table (employee, date) and walk it;
//  * open a read-only query over the 200,000 rows and walk it, against the raw SELECT walk; the
//    memory it holds while open, against a live query over the same rows (held decoded).
// Tables are filled with raw inserts. Prints each figure and its ratio.
//   bench_cursor [BIG_ROWS]   (2,000,000 by default)
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "platform/db/Db.h"

using namespace vh::db;

namespace {

constexpr int kCols = 40;

QString bigSql() {
  QString s = "CREATE TABLE \"BIG\" (\n  \"KEYCOL\" CHAR(12),\n";
  for (int c = 1; c < kCols; ++c) {
    if (c % 3 == 0) s += QString("  \"C%1\" MONEY").arg(c);
    else if (c % 3 == 1) s += QString("  \"C%1\" CHAR(20)").arg(c);
    else s += QString("  \"C%1\" INTEGER").arg(c);
    s += c + 1 < kCols ? ",\n" : "\n";
  }
  s += ");\nCREATE UNIQUE INDEX \"BIG#KEY\" ON \"BIG\" (\"KEYCOL\");\n";
  return s;
}

QString key(int i) { return QString("E%1").arg(i, 9, 10, QChar('0')); }
QString emp(int i) { return QString("EMP%1").arg(i, 6, 10, QChar('0')); }

sqlite3* openRaw(const QString& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  return db;
}

void fillBig(const QString& dir, int rows) {
  {
    Connection c;
    c.ConnectPath = dir;
    c.connect();
    c.execSql(schemaSql(bigSql()));
  }
  sqlite3* db = openRaw(databaseFileFor(dir));
  QString ins = "INSERT INTO BIG VALUES (?";
  for (int c = 1; c < kCols; ++c) ins += ",?";
  ins += ")";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ins.toUtf8().constData(), -1, &st, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  std::vector<QByteArray> texts;
  for (int c = 0; c < kCols; ++c) texts.push_back(QStringLiteral("text value %1").arg(c).toUtf8());
  for (int i = 0; i < rows; ++i) {
    QByteArray k = key(i).toUtf8();
    sqlite3_bind_text(st, 1, k.constData(), k.size(), SQLITE_TRANSIENT);
    for (int c = 1; c < kCols; ++c) {
      if (c % 3 == 0) sqlite3_bind_double(st, c + 1, i + c / 10000.0);
      else if (c % 3 == 1) sqlite3_bind_text(st, c + 1, texts[c].constData(), texts[c].size(), SQLITE_STATIC);
      else sqlite3_bind_int64(st, c + 1, i + c);
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void fillCalendar(const QString& dir, int rows) {
  sqlite3* db = openRaw(databaseFileFor(dir));
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO EMP_CLD (EMP_NO, DATE, WORKCODE) VALUES (?,?,?)", -1, &st, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  const QDate start(2020, 1, 1);
  std::vector<QByteArray> dates;
  for (int d = 0; d < 365; ++d) dates.push_back(start.addDays(d).toString("yyyy-MM-dd").toUtf8());
  // Written day by day across employees, as a yearly calendar run would: not in key order.
  const int employees = rows / 365;
  for (int d = 0; d < 365; ++d) {
    for (int e = 0; e < employees; ++e) {
      QByteArray k = emp(e).toUtf8();
      sqlite3_bind_text(st, 1, k.constData(), k.size(), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, dates[d].constData(), dates[d].size(), SQLITE_STATIC);
      sqlite3_bind_text(st, 3, d % 7 < 5 ? "W" : "O", 1, SQLITE_STATIC);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// Reads every column of the current result row as the engine gives it.
qint64 touch(sqlite3_stmt* st) {
  qint64 sum = 0;
  const int n = sqlite3_column_count(st);
  for (int c = 0; c < n; ++c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
      case SQLITE_FLOAT: sum += static_cast<qint64>(sqlite3_column_double(st, c)); break;
      case SQLITE_TEXT: sum += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c)).size(); break;
      default: break;
    }
  }
  return sum;
}

// Open the table and find one row, many times over random keys.
double layerFind(const QString& dir, int rows, int lookups) {
  Connection conn;
  conn.ConnectPath = dir;
  conn.connect();
  QRandomGenerator rng(7);
  QElapsedTimer t;
  t.start();
  int found = 0;
  for (int i = 0; i < lookups; ++i) {
    Table tab(&conn, "BIG");
    tab.setIndexName("KEY");
    tab.Open();
    if (tab.FindKey({key(rng.bounded(rows))})) found += tab.FieldByName("C2").AsInteger() > 0;
  }
  double s = t.nsecsElapsed() / 1e9;
  if (found != lookups) std::fprintf(stderr, "layer find: %d of %d\n", found, lookups);
  return s;
}

// The SELECT prepared for each lookup (as an open does), or once for all (the engine alone).
double rawFind(const QString& dir, int rows, int lookups, bool reuse = false) {
  sqlite3* db = openRaw(databaseFileFor(dir));
  QRandomGenerator rng(7);
  QElapsedTimer t;
  t.start();
  int found = 0;
  sqlite3_stmt* kept = nullptr;
  if (reuse) sqlite3_prepare_v2(db, "SELECT rowid, * FROM BIG WHERE KEYCOL=?", -1, &kept, nullptr);
  for (int i = 0; i < lookups; ++i) {
    sqlite3_stmt* st = kept;
    if (!reuse) sqlite3_prepare_v2(db, "SELECT rowid, * FROM BIG WHERE KEYCOL=?", -1, &st, nullptr);
    QByteArray k = key(rng.bounded(rows)).toUtf8();
    sqlite3_bind_text(st, 1, k.constData(), k.size(), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) found += touch(st) > 0;
    if (reuse) sqlite3_reset(st);
    else sqlite3_finalize(st);
  }
  if (kept) sqlite3_finalize(kept);
  double s = t.nsecsElapsed() / 1e9;
  sqlite3_close(db);
  if (found != lookups) std::fprintf(stderr, "raw find: %d of %d\n", found, lookups);
  return s;
}

double layerWalk(const QString& dir, int* count) {
  Connection conn;
  conn.ConnectPath = dir;
  conn.connect();
  QElapsedTimer t;
  t.start();
  Table tab(&conn, "BIG");
  tab.setIndexName("KEY");
  tab.Open();
  int n = 0;
  for (tab.First(); !tab.Eof(); tab.Next()) ++n;
  *count = n;
  return t.nsecsElapsed() / 1e9;
}

double rawWalk(const QString& dir, int* count) {
  sqlite3* db = openRaw(databaseFileFor(dir));
  QElapsedTimer t;
  t.start();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, * FROM BIG ORDER BY KEYCOL", -1, &st, nullptr);
  int n = 0;
  qint64 sum = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    sum += touch(st);
    ++n;
  }
  sqlite3_finalize(st);
  double s = t.nsecsElapsed() / 1e9;
  sqlite3_close(db);
  *count = n + static_cast<int>(sum & 0);
  return s;
}

// Heap bytes in use, large blocks mapped on their own included (the allocator's own count: what a
// dataset holds shows at once, unlike the process's resident size).
qint64 heapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<qint64>(m.uordblks + m.hblkhd);
}

// A query over every row in key order, opened and walked; 'held' receives the heap it holds
// while open: the heap right after Open less the heap once it is closed (the connection and its
// page cache stay).
double layerQueryWalk(const QString& dir, bool live, int* count, qint64* held) {
  Connection conn;
  conn.ConnectPath = dir;
  conn.connect();
  QElapsedTimer t;
  t.start();
  Query q(&conn, "SELECT * FROM BIG ORDER BY KEYCOL");
  q.RequestLive = live;
  q.Open();
  const qint64 open = heapInUse();
  int n = 0;
  qint64 sum = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    sum += q.FieldByName("C2").AsInteger();
    ++n;
  }
  *count = n + static_cast<int>(sum & 0);
  const double s = t.nsecsElapsed() / 1e9;
  q.Close();
  *held = open - heapInUse();
  return s;
}

double layerRange(const QString& dir, int employees, int times, int* rowsSeen) {
  Connection conn;
  conn.ConnectPath = dir;
  conn.connect();
  QRandomGenerator rng(11);
  QElapsedTimer t;
  t.start();
  int n = 0;
  for (int i = 0; i < times; ++i) {
    Table tab(&conn, "EMP_CLD");
    tab.setIndexFieldNames("EMP_NO;DATE");
    tab.Open();
    QString e = emp(rng.bounded(employees));
    tab.SetRange({e}, {e});
    for (tab.First(); !tab.Eof(); tab.Next()) n += tab.FieldByName("WORKCODE").AsString().size();
  }
  *rowsSeen = n;
  return t.nsecsElapsed() / 1e9;
}

double rawRange(const QString& dir, int employees, int times, int* rowsSeen) {
  sqlite3* db = openRaw(databaseFileFor(dir));
  QRandomGenerator rng(11);
  QElapsedTimer t;
  t.start();
  int n = 0;
  for (int i = 0; i < times; ++i) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, * FROM EMP_CLD WHERE EMP_NO=? ORDER BY DATE", -1, &st, nullptr);
    QByteArray k = emp(rng.bounded(employees)).toUtf8();
    sqlite3_bind_text(st, 1, k.constData(), k.size(), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      touch(st);
      n += sqlite3_column_bytes(st, 3);
    }
    sqlite3_finalize(st);
  }
  double s = t.nsecsElapsed() / 1e9;
  sqlite3_close(db);
  *rowsSeen = n;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int big = argc > 1 ? QByteArray(argv[1]).toInt() : 2000000;
  const int lookups = 5000;
  QTemporaryDir small, mid, large;
  for (auto* d : {&small, &mid, &large}) createPayrollDatabase(d->path());
  QElapsedTimer fill;
  fill.start();
  fillBig(small.path(), 20000);
  fillBig(mid.path(), 200000);
  fillBig(large.path(), big);
  fillCalendar(large.path(), big);
  std::printf("filled in %.1f s\n", fill.nsecsElapsed() / 1e9);

  for (auto [label, dir, rows] : {std::tuple{"20,000", small.path(), 20000}, std::tuple{"large", large.path(), big}}) {
    rawFind(dir, rows, 200);  // warm the file cache alike for both
    double l = 1e9, r = 1e9, k = 1e9;
    for (int round = 0; round < 3; ++round) {
      l = std::min(l, layerFind(dir, rows, lookups));
      r = std::min(r, rawFind(dir, rows, lookups));
      k = std::min(k, rawFind(dir, rows, lookups, true));
    }
    std::printf("open + FindKey at %s rows (%d): layer %.1f us, raw %.1f us, ratio %.2f; raw with the statement kept %.1f us, ratio %.2f\n",
                label, rows, l / lookups * 1e6, r / lookups * 1e6, l / r, k / lookups * 1e6, l / k);
  }
  // The machine is shared: each figure is the best of three rounds, the two sides alternating.
  int a = 0, b = 0;
  double lw = 1e9, rw = 1e9;
  rawWalk(mid.path(), &b);
  for (int round = 0; round < 3; ++round) {
    lw = std::min(lw, layerWalk(mid.path(), &a));
    rw = std::min(rw, rawWalk(mid.path(), &b));
  }
  std::printf("open + walk 200,000 rows: layer %.3f s (%d rows), raw %.3f s (%d rows), ratio %.2f\n", lw, a, rw, b, lw / rw);
  // Read-only query: held compactly (16 MB in memory, the rest in a temporary file), decoded a
  // window at a time; the live query over the same rows holds them all decoded.
  double lq = 1e9, rq = 1e9;
  qint64 heldRo = 0, heldLive = 0;
  for (int round = 0; round < 3; ++round) {
    lq = std::min(lq, layerQueryWalk(mid.path(), false, &a, &heldRo));
    rq = std::min(rq, rawWalk(mid.path(), &b));
  }
  int c = 0;
  layerQueryWalk(mid.path(), true, &c, &heldLive);
  std::printf("read-only query over 200,000 rows, open + walk: layer %.3f s (%d rows), raw %.3f s (%d rows), ratio %.2f\n", lq, a, rq,
              b, lq / rq);
  std::printf("memory held by the open query: read-only %.1f MB (%.0f bytes a row), live (all rows decoded) %.1f MB (%.0f bytes a row), "
              "ratio %.3f\n",
              heldRo / 1e6, double(heldRo) / a, heldLive / 1e6, double(heldLive) / c, double(heldRo) / double(heldLive));
  const int employees = big / 365;
  const int times = 300;
  double lr = 1e9, rr = 1e9;
  rawRange(large.path(), employees, 20, &b);
  for (int round = 0; round < 3; ++round) {
    lr = std::min(lr, layerRange(large.path(), employees, times, &a));
    rr = std::min(rr, rawRange(large.path(), employees, times, &b));
  }
  std::printf("SetRange to 365 of %d calendar rows + walk: layer %.1f us, raw %.1f us, ratio %.2f (%s)\n", big,
              lr / times * 1e6, rr / times * 1e6, lr / rr, a == b ? "same rows" : "ROWS DIFFER");
  return 0;
}
