// The floor of the leave batch: the batch over N marked employees (the database of
// bench_leave_recalc: six leave codes, ten years of leave days, EMPENT rows and ledgers), against
// the same work done through the raw SQLite C API on a copy of the same database: per employee, in
// one transaction each, the rows the batch reads (the employee, his EMPENT and EMP_LVTX rows and
// leave days of the year, the applications of those days, his lieu rows; the setup, allocation
// and leave codes once) read through kept prepared statements, and the final values the batch
// left written once, only where they differ (an UPDATE by row id per changed row). Afterwards the
// two databases must agree table by table. Each round starts from fresh copies of one seeded
// database; prints both times and their ratio per round, then the ratio's min and median.
//   bench_leave_floor                   1,000 and 10,000 employees, three rounds each
//   bench_leave_floor N [ROUNDS]        one size
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "leave/batch/LeaveHandOver.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

#include "LeaveHistorySeed.h"

using namespace vh;

namespace {

const std::string kYear = std::to_string(benchleave::kLastYear);

void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

sqlite3_stmt* prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  check(db, sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), sql.c_str());
  return s;
}

std::vector<std::string> columns(sqlite3* db, const std::string& schema, const std::string& table) {
  std::vector<std::string> out;
  sqlite3_stmt* s = prepare(db, "PRAGMA " + schema + ".table_info(\"" + table + "\")");
  while (sqlite3_step(s) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  sqlite3_finalize(s);
  return out;
}

// One row: its row id and its column values (owned copies).
struct Row {
  sqlite3_int64 rowid = 0;
  std::vector<sqlite3_value*> values;
};

void freeRows(std::vector<Row>& rows) {
  for (Row& r : rows)
    for (sqlite3_value* v : r.values) sqlite3_value_free(v);
  rows.clear();
}

bool sameValue(sqlite3_value* a, sqlite3_value* b) {
  const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
  if (ta != tb) return false;
  switch (ta) {
    case SQLITE_NULL: return true;
    case SQLITE_INTEGER: return sqlite3_value_int64(a) == sqlite3_value_int64(b);
    case SQLITE_FLOAT: return sqlite3_value_double(a) == sqlite3_value_double(b);
    default: {
      const int n = sqlite3_value_bytes(a);
      return n == sqlite3_value_bytes(b) && std::equal(static_cast<const char*>(sqlite3_value_blob(a)),
                                                       static_cast<const char*>(sqlite3_value_blob(a)) + n,
                                                       static_cast<const char*>(sqlite3_value_blob(b)));
    }
  }
}

// The employee's rows of one table the batch works on: "SELECT rowid, * ... WHERE" the employee
// (parameter 1) and, where the table has one, the year (parameter 2).
struct EmployeeRows {
  std::string table, where;
  bool byYear = false;
};

const std::vector<EmployeeRows> kWritten = {
    {"EMPLOYEE", "EMP_NO = ?1", false},
    {"EMPENT", "EMPCODE = ?1 AND FIN_PERIOD = ?2", true},
    {"EMP_LVTX", "FIN_PERIOD = ?2 AND EMPCODE = ?1", true},
    {"LEAV_TRX", "EMPCODE = ?1 AND \"YEAR\" = ?2", true},
};
// Read, never written: the applications of the year's leave days and the lieu rows.
const std::vector<EmployeeRows> kReadOnly = {
    {"EMPLEAVE", "EMPCODE = ?1 AND ID IN (SELECT ID FROM LEAV_TRX WHERE EMPCODE = ?1 AND \"YEAR\" = ?2)", true},
    {"EMPLIEU", "EMP_NO = ?1", false},
};

std::vector<Row> readRows(sqlite3_stmt* s, const std::string& emp, bool keep) {
  sqlite3_reset(s);
  sqlite3_bind_text(s, 1, emp.c_str(), static_cast<int>(emp.size()), SQLITE_STATIC);
  if (sqlite3_bind_parameter_count(s) >= 2) sqlite3_bind_text(s, 2, kYear.c_str(), static_cast<int>(kYear.size()), SQLITE_STATIC);
  std::vector<Row> rows;
  const int n = sqlite3_column_count(s);
  volatile long long touched = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    Row r;
    r.rowid = sqlite3_column_int64(s, 0);
    for (int i = 1; i < n; ++i) {
      sqlite3_value* v = sqlite3_column_value(s, i);
      // Every value is decoded, as the batch's rows are.
      if (sqlite3_value_type(v) == SQLITE_TEXT) touched = touched + sqlite3_value_bytes(v);
      if (keep) r.values.push_back(sqlite3_value_dup(v));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// The marked employees, in the batch's order.
std::vector<std::string> employees(sqlite3* db) {
  std::vector<std::string> out;
  sqlite3_stmt* s = prepare(db, "SELECT EMP_NO FROM EMPLOYEE WHERE PCB_CODE = 'C' ORDER BY EMP_NO");
  while (sqlite3_step(s) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  return out;
}

// What the batch left: per employee and written table, the rows as they stand after it.
using FinalRows = std::vector<std::vector<std::vector<Row>>>;

FinalRows finalRows(const QString& path, const std::vector<std::string>& emps) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(db::databaseFileFor(path).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::vector<sqlite3_stmt*> sel;
  for (const EmployeeRows& t : kWritten) sel.push_back(prepare(db, "SELECT rowid, * FROM \"" + t.table + "\" WHERE " + t.where));
  FinalRows out;
  out.reserve(emps.size());
  for (const std::string& e : emps) {
    std::vector<std::vector<Row>> per;
    for (sqlite3_stmt* s : sel) per.push_back(readRows(s, e, true));
    out.push_back(std::move(per));
  }
  for (sqlite3_stmt* s : sel) sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// Processor time of this process so far, in milliseconds.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct FloorCounts {
  long long read = 0, updated = 0, inserted = 0, deleted = 0;
};

// The floor on the copy at path: per employee one transaction that reads his rows and writes the
// batch's final values where they differ. Returns the elapsed milliseconds.
double runFloor(const QString& path, const std::vector<std::string>& emps, const FinalRows& final, FloorCounts& counts,
                double& cpu) {
  QElapsedTimer t;
  t.start();
  const double cpu0 = cpuMs();
  sqlite3* db = nullptr;
  sqlite3_open(db::databaseFileFor(path).toUtf8().constData(), &db);
  // The dataset layer's settings: WAL, synchronous NORMAL, a 32 MB page cache.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32768;", nullptr, nullptr, nullptr);

  // What the batch reads once: the setup, its allocation and the leave codes.
  for (const char* sql : {"SELECT * FROM LEAVESET", "SELECT * FROM ALLOCATE ORDER BY CODE, ID",
                          "SELECT * FROM CODE WHERE CATEGORY = 'LEA' ORDER BY CODE"}) {
    sqlite3_stmt* s = prepare(db, sql);
    while (sqlite3_step(s) == SQLITE_ROW) ++counts.read;
    sqlite3_finalize(s);
  }
  struct Written {
    sqlite3_stmt *select, *update, *insert, *erase;
    int columns;
  };
  std::vector<Written> written;
  for (const EmployeeRows& t : kWritten) {
    const std::vector<std::string> cols = columns(db, "main", t.table);
    std::string sets, list, marks;
    for (size_t i = 0; i < cols.size(); ++i) {
      sets += (i ? ", \"" : "\"") + cols[i] + "\" = ?" + std::to_string(i + 1);
      list += (i ? ", \"" : "\"") + cols[i] + "\"";
      marks += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    const std::string rowidMark = "?" + std::to_string(cols.size() + 1);
    written.push_back({prepare(db, "SELECT rowid, * FROM \"" + t.table + "\" WHERE " + t.where),
                       prepare(db, "UPDATE \"" + t.table + "\" SET " + sets + " WHERE rowid = " + rowidMark),
                       prepare(db, "INSERT INTO \"" + t.table + "\" (rowid, " + list + ") VALUES (" + rowidMark + ", " + marks + ")"),
                       prepare(db, "DELETE FROM \"" + t.table + "\" WHERE rowid = ?1"), static_cast<int>(cols.size())});
  }
  std::vector<sqlite3_stmt*> readOnly;
  for (const EmployeeRows& t : kReadOnly) readOnly.push_back(prepare(db, "SELECT rowid, * FROM \"" + t.table + "\" WHERE " + t.where));
  sqlite3_stmt* begin = prepare(db, "BEGIN");
  sqlite3_stmt* commit = prepare(db, "COMMIT");

  for (size_t e = 0; e < emps.size(); ++e) {
    check(db, sqlite3_step(begin), "BEGIN");
    sqlite3_reset(begin);
    for (sqlite3_stmt* s : readOnly) counts.read += static_cast<long long>(readRows(s, emps[e], false).size());
    for (size_t w = 0; w < written.size(); ++w) {
      const Written& t = written[w];
      std::vector<Row> now = readRows(t.select, emps[e], true);
      counts.read += static_cast<long long>(now.size());
      std::map<sqlite3_int64, const Row*> before;
      for (const Row& r : now) before[r.rowid] = &r;
      for (const Row& r : final[e][w]) {
        const auto it = before.find(r.rowid);
        sqlite3_stmt* s = nullptr;
        if (it == before.end()) {
          s = t.insert;
          ++counts.inserted;
        } else {
          const Row& old = *it->second;
          before.erase(it);
          bool same = true;
          for (int i = 0; i < t.columns && same; ++i) same = sameValue(old.values[i], r.values[i]);
          if (same) continue;
          s = t.update;
          ++counts.updated;
        }
        for (int i = 0; i < t.columns; ++i) sqlite3_bind_value(s, i + 1, r.values[i]);
        sqlite3_bind_int64(s, t.columns + 1, r.rowid);
        check(db, sqlite3_step(s), "write");
        sqlite3_reset(s);
      }
      for (const auto& [rowid, row] : before) {
        sqlite3_bind_int64(t.erase, 1, rowid);
        check(db, sqlite3_step(t.erase), "DELETE");
        sqlite3_reset(t.erase);
        ++counts.deleted;
      }
      freeRows(now);
    }
    check(db, sqlite3_step(commit), "COMMIT");
    sqlite3_reset(commit);
  }
  for (const Written& t : written)
    for (sqlite3_stmt* s : {t.select, t.update, t.insert, t.erase}) sqlite3_finalize(s);
  for (sqlite3_stmt* s : readOnly) sqlite3_finalize(s);
  sqlite3_finalize(begin);
  sqlite3_finalize(commit);
  sqlite3_close(db);
  cpu = cpuMs() - cpu0;
  return t.nsecsElapsed() / 1e6;
}

// The tables of the two databases, compared row by row (every column but an auto-increment key):
// the names of the tables that differ, with the number of rows each side has that the other lacks.
std::vector<std::string> differences(const QString& batchPath, const QString& floorPath) {
  sqlite3* db = nullptr;
  sqlite3_open(db::databaseFileFor(floorPath).toUtf8().constData(), &db);
  check(db, sqlite3_exec(db, ("ATTACH '" + db::databaseFileFor(batchPath).toStdString() + "' AS b").c_str(), nullptr, nullptr, nullptr),
        "ATTACH");
  std::vector<std::string> tables, out;
  sqlite3_stmt* s = prepare(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  while (sqlite3_step(s) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  for (const std::string& table : tables) {
    std::string list;
    sqlite3_stmt* info = prepare(db, "PRAGMA main.table_info(\"" + table + "\")");
    while (sqlite3_step(info) == SQLITE_ROW) {
      if (sqlite3_column_int(info, 5) > 0 && std::string(reinterpret_cast<const char*>(sqlite3_column_text(info, 2))) == "INTEGER")
        continue;  // the row id
      list += (list.empty() ? "\"" : ", \"") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(info, 1))) + "\"";
    }
    sqlite3_finalize(info);
    long long n[2] = {0, 0};
    const char* sides[2][2] = {{"main", "b"}, {"b", "main"}};
    for (int i = 0; i < 2; ++i) {
      sqlite3_stmt* q = prepare(db, "SELECT COUNT(*) FROM (SELECT " + list + " FROM " + sides[i][0] + ".\"" + table +
                                        "\" EXCEPT SELECT " + list + " FROM " + sides[i][1] + ".\"" + table + "\")");
      if (sqlite3_step(q) == SQLITE_ROW) n[i] = sqlite3_column_int64(q, 0);
      sqlite3_finalize(q);
    }
    if (n[0] || n[1])
      out.push_back(table + " (floor only " + std::to_string(n[0]) + ", batch only " + std::to_string(n[1]) + ")");
  }
  sqlite3_close(db);
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool copyDatabase(const QString& from, const QString& to) {
  QDir().mkpath(to);
  const QString target = db::databaseFileFor(to);
  QFile::remove(target);
  return QFile::copy(db::databaseFileFor(from), target);
}

// Seeds one database of N employees, then per round: fresh copies, the batch on one, the floor on
// the other with the batch's final values, and (first round) the tables compared. Returns false
// when the tables disagree or the batch did not process every employee.
bool runSize(int n, int rounds) {
  QTemporaryDir tmp;
  const QString master = tmp.filePath(QStringLiteral("master"));
  QDir().mkpath(master);
  db::createPayrollDatabase(master);
  {
    db::Connection c;
    c.ConnectPath = master;
    c.connect();
    benchleave::seed(c, n);
    c.disconnect();
  }
  std::vector<double> ratios, cpuRatios;
  bool agreed = true;
  for (int round = 1; round <= rounds; ++round) {
    const QString batchPath = tmp.filePath(QStringLiteral("batch")), floorPath = tmp.filePath(QStringLiteral("floor"));
    if (!copyDatabase(master, batchPath) || !copyDatabase(master, floorPath)) {
      std::printf("could not copy the seeded database\n");
      return false;
    }
    std::vector<std::string> emps;
    {
      sqlite3* db = nullptr;
      sqlite3_open_v2(db::databaseFileFor(batchPath).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
      emps = employees(db);
      sqlite3_close(db);
    }

    leave::HandOverRequest r;
    r.ConnectPath = batchPath;
    r.FlagField = QStringLiteral("PCB_CODE");
    r.Today = QDate(benchleave::kLastYear, 3, 15);
    long long errors = 0;
    r.ReportError = [&](const QString&) { ++errors; };
    QElapsedTimer t;
    t.start();
    const double cpu0 = cpuMs();
    const auto result = leave::RunLeaveHandOver(r);
    const double batchMs = t.nsecsElapsed() / 1e6, batchCpu = cpuMs() - cpu0;
    if (result.Batch.Processed.size() != static_cast<qsizetype>(emps.size())) {
      std::printf("the batch processed %lld of %zu employees\n", static_cast<long long>(result.Batch.Processed.size()),
                  emps.size());
      agreed = false;
    }

    FinalRows final = finalRows(batchPath, emps);
    FloorCounts counts;
    double floorCpu = 0;
    const double floorMs = runFloor(floorPath, emps, final, counts, floorCpu);
    for (auto& per : final)
      for (auto& rows : per) freeRows(rows);
    const double ratio = batchMs / floorMs;
    ratios.push_back(ratio);
    cpuRatios.push_back(batchCpu / floorCpu);
    std::printf("%6d employees, round %d: batch %8.0f ms (%.3f ms/employee, %lld error rows), floor %6.0f ms "
                "(%lld rows read, %lld updated, %lld inserted, %lld deleted), ratio %.2f (processor time %.0f / %.0f ms: "
                "%.2f)\n",
                n, round, batchMs, batchMs / n, errors, floorMs, counts.read, counts.updated, counts.inserted,
                counts.deleted, ratio, batchCpu, floorCpu, batchCpu / floorCpu);
    std::fflush(stdout);
    if (round == 1) {
      const std::vector<std::string> diff = differences(batchPath, floorPath);
      if (diff.empty()) std::printf("  the batch's tables and the floor's agree\n");
      for (const std::string& d : diff) std::printf("  DIFFERENT: %s\n", d.c_str());
      if (!diff.empty()) agreed = false;
    }
  }
  std::printf("%6d employees: batch / floor min %.2f, median %.2f over %d rounds (target at most 3); by processor time "
              "min %.2f, median %.2f\n",
              n, *std::min_element(ratios.begin(), ratios.end()), median(ratios), rounds,
              *std::min_element(cpuRatios.begin(), cpuRatios.end()), median(cpuRatios));
  std::fflush(stdout);
  return agreed;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dialogs::setMode(dialogs::Mode::Unattended);
  const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 3;
  bool ok = true;
  if (argc > 1) {
    ok = runSize(QByteArray(argv[1]).toInt(), rounds);
  } else {
    for (int n : {1000, 10000}) ok = runSize(n, rounds) && ok;
  }
  return ok ? 0 : 1;
}
