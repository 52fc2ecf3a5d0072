// Dataset layer against the raw SQLite C API: append 100,000 rows of a 40-column table in one
// transaction, then key-search every row. Prints both figures and their ratio. The machine is
// shared: each figure is the best of three rounds, the two sides alternating, each round on
// fresh files.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "platform/db/Db.h"

using namespace vh::db;

namespace {

// Both sides use these sizes.
constexpr int kRows = 100000;
constexpr int kCols = 40;

// Builds KEYCOL followed by C1 to C39, with the type chosen by c % 3: 1 gives CHAR(20), 2 gives
// INTEGER and 0 gives MONEY. That makes 13 columns of each type, plus a unique index on KEYCOL.
QString createSql() {
  QString s = "CREATE TABLE \"BIG\" (\n  \"KEYCOL\" CHAR(12),\n";
  for (int c = 1; c < kCols; ++c) {
    if (c % 3 == 0) s += QString("  \"C%1\" MONEY").arg(c);
    else if (c % 3 == 1) s += QString("  \"C%1\" CHAR(20)").arg(c);
    else s += QString("  \"C%1\" INTEGER").arg(c);
    // Every column line ends with a comma except the last one, C39.
    s += c + 1 < kCols ? ",\n" : "\n";
  }
  s += ");\nCREATE UNIQUE INDEX \"BIG#KEY\" ON \"BIG\" (\"KEYCOL\");\n";
  return s;
}

// Fixed width, so text order follows numeric order; for example 123 gives "E000000123".
QString key(int i) { return QString("E%1").arg(i, 9, 10, QChar('0')); }

// The seconds spent in each timed phase.
struct Figures {
  double append, search;
};

// Builds the schema on the payroll database that main created, then opens the table on its key
// index. The 40 field pointers are collected before the clock starts, so the append loop sets
// values by pointer and never looks a field up.
Figures layer(const QString& dir) {
  Connection conn;
  conn.ConnectPath = dir;
  conn.connect();
  conn.execSql(schemaSql(createSql()));
  Table t(&conn, "BIG");
  t.setIndexName("KEY");
  t.Open();
  std::vector<Field*> f;
  for (int c = 0; c < kCols; ++c) f.push_back(&t.FieldAt(c));
  QElapsedTimer timer;
  timer.start();
  // The timed span includes the begin and the commit, as it does on the raw side.
  conn.beginTransaction();
  for (int i = 0; i < kRows; ++i) {
    t.Append();
    f[0]->SetAsString(key(i));
    for (int c = 1; c < kCols; ++c) {
      // The raw side stores a double of i + c/10000.0 in this column, for example 5.0003 at i = 5,
      // c = 3, where this side passes the raw value 50003.
      if (c % 3 == 0) f[c]->SetAsCurrency(vh::Currency::fromRaw(i * 10000LL + c));
      else if (c % 3 == 1) f[c]->SetAsString(QStringLiteral("text value %1").arg(c));
      else f[c]->SetAsInteger(i + c);
    }
    t.Post();
  }
  conn.commit();
  double append = timer.nsecsElapsed() / 1e9;
  timer.restart();
  int found = 0;
  // Searches the keys in insert order; every key was appended, so each search should find its row.
  // A shortfall is reported to stderr.
  for (int i = 0; i < kRows; ++i) found += t.FindKey({key(i)}) ? 1 : 0;
  double search = timer.nsecsElapsed() / 1e9;
  if (found != kRows) std::fprintf(stderr, "layer: found %d of %d\n", found, kRows);
  return {append, search};
}

// Writes its own file in a separate folder, using WAL and synchronous NORMAL, and builds the same
// schema by running the whole script through sqlite3_exec.
Figures raw(const QString& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  sqlite3_exec(db, createSql().toUtf8().constData(), nullptr, nullptr, nullptr);
  QString ins = "INSERT INTO BIG VALUES (?";
  for (int c = 1; c < kCols; ++c) ins += ",?";
  ins += ")";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ins.toUtf8().constData(), -1, &st, nullptr);
  QElapsedTimer timer;
  timer.start();
  // The timer starts before BEGIN so the transaction cost is counted as on the layer side.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < kRows; ++i) {
    QByteArray k = key(i).toUtf8();
    sqlite3_bind_text(st, 1, k.constData(), k.size(), SQLITE_TRANSIENT);
    for (int c = 1; c < kCols; ++c) {
      if (c % 3 == 0) sqlite3_bind_double(st, c + 1, i + c / 10000.0);
      else if (c % 3 == 1) {
        // The text is rebuilt for every row. SQLITE_TRANSIENT makes SQLite take its own copy,
        // which is needed because v goes out of scope at the end of this block.
        QByteArray v = QStringLiteral("text value %1").arg(c).toUtf8();
        sqlite3_bind_text(st, c + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
      } else sqlite3_bind_int64(st, c + 1, i + c);
    }
    sqlite3_step(st);
    // Resetting lets the one prepared statement serve every row; every parameter is bound again on
    // the next pass.
    sqlite3_reset(st);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  double append = timer.nsecsElapsed() / 1e9;
  sqlite3_finalize(st);
  // The search statement is prepared once, outside the timed loop.
  sqlite3_prepare_v2(db, "SELECT * FROM BIG WHERE KEYCOL=?", -1, &st, nullptr);
  timer.restart();
  int found = 0;
  for (int i = 0; i < kRows; ++i) {
    QByteArray k = key(i).toUtf8();
    sqlite3_bind_text(st, 1, k.constData(), k.size(), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
      // Read the row as the layer does, so both sides do the same work.
      for (int c = 0; c < kCols; ++c) (void)sqlite3_column_value(st, c);
      ++found;
    }
    sqlite3_reset(st);
  }
  double search = timer.nsecsElapsed() / 1e9;
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (found != kRows) std::fprintf(stderr, "raw: found %d of %d\n", found, kRows);
  return {append, search};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Starting at 1e9 means the first round's figures always replace these values.
  Figures l{1e9, 1e9}, r{1e9, 1e9};
  for (int round = 0; round < 3; ++round) {
    // Fresh folders each round: a holds the payroll database for the layer, and b receives the raw
    // file.
    QTemporaryDir a, b;
    createPayrollDatabase(a.path());
    const Figures lr = layer(a.path());
    const Figures rr = raw(b.path() + "/raw.sqlite");
    // Each phase keeps its own minimum, so the best append and the best search can come from
    // different rounds.
    l = {std::min(l.append, lr.append), std::min(l.search, lr.search)};
    r = {std::min(r.append, rr.append), std::min(r.search, rr.search)};
  }
  std::printf("rows %d, columns %d\n", kRows, kCols);
  std::printf("append: layer %.3f s, raw %.3f s, ratio %.2f\n", l.append, r.append, l.append / r.append);
  std::printf("key search: layer %.3f s, raw %.3f s, ratio %.2f\n", l.search, r.search, l.search / r.search);
  return 0;
}
