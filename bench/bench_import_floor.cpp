// The floor of the employee import: the first import of N employees (both passes, as
// bench_employee_import times it), then exactly the rows it wrote inserted again into a fresh
// database of the same schema through the raw SQLite C API, one prepared INSERT per table, all in
// one transaction. Prints the rows per table, both times and their ratio (same run).
//   bench_import_floor [EMPLOYEES]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EmployeeImportFile.h"
#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "platform/db/Db.h"

using namespace benchimport;

namespace {

// Lists the user tables of the given schema ("main" or the attached "src") and leaves out SQLite's
// own sqlite_ tables.
std::vector<std::string> tables(sqlite3* db, const char* schema) {
  std::vector<std::string> out;
  sqlite3_stmt* s = nullptr;
  const std::string sql = std::string("SELECT name FROM ") + schema + ".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  return out;
}

// Counts the rows of a quoted table in the given schema, or returns 0 if the step yields no row.
long long count(sqlite3* db, const std::string& schema, const std::string& table) {
  sqlite3_stmt* s = nullptr;
  const std::string sql = "SELECT COUNT(*) FROM " + schema + ".\"" + table + "\"";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  const long long n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  sqlite3_finalize(s);
  return n;
}

std::vector<std::string> columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> out;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA main.table_info(\"" + table + "\")").c_str(), -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  sqlite3_finalize(s);
  return out;
}

// Copies the rows the import added to each table (those after the set-up rows) from src into
// main, row by row through one prepared INSERT per table; with insert false only reads them.
double copyRows(sqlite3* db, const std::map<std::string, std::pair<long long, long long>>& added, bool insert) {
  QElapsedTimer t;
  t.start();
  // One BEGIN covers all tables, so the insert pass is a single transaction and the read pass can
  // be rolled back whole.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (const auto& [table, counts] : added) {
    const std::vector<std::string> cols = columns(db, table);
    std::string list, marks;
    for (const std::string& c : cols) {
      list += (list.empty() ? "\"" : ", \"") + c + "\"";
      marks += marks.empty() ? "?" : ", ?";
    }
    sqlite3_stmt* sel = nullptr;
    sqlite3_stmt* ins = nullptr;
    // The set-up rows are skipped by rowid order: with 5 set-up rows in main and 12 in src, the
    // rows from the sixth on are copied. LIMIT -1 means no limit, since SQLite takes OFFSET only
    // after a LIMIT.
    const std::string select = "SELECT " + list + " FROM src.\"" + table + "\" ORDER BY rowid LIMIT -1 OFFSET " +
                               std::to_string(counts.first);
    sqlite3_prepare_v2(db, select.c_str(), -1, &sel, nullptr);
    sqlite3_prepare_v2(db, ("INSERT INTO main.\"" + table + "\" (" + list + ") VALUES (" + marks + ")").c_str(), -1, &ins,
                       nullptr);
    const int n = static_cast<int>(cols.size());
    // Making touched volatile keeps the read-only pass fetching and inspecting every value, so its
    // time is a real reading cost to subtract.
    volatile long long touched = 0;
    while (sqlite3_step(sel) == SQLITE_ROW) {
      for (int i = 0; i < n; ++i) {
        // sqlite3_bind_value binds a copy, so the value may change at the next step of sel without
        // affecting the row already inserted.
        sqlite3_value* v = sqlite3_column_value(sel, i);
        if (insert)
          sqlite3_bind_value(ins, i + 1, v);
        else
          touched = touched + sqlite3_value_type(v);
      }
      if (insert) {
        // A failed insert is reported and the copy goes on with the next row.
        if (sqlite3_step(ins) != SQLITE_DONE) std::fprintf(stderr, "%s: %s\n", table.c_str(), sqlite3_errmsg(db));
        // Resetting lets ins run again for the next row, and each bind overwrites the previous
        // row's values.
        sqlite3_reset(ins);
      }
    }
    sqlite3_finalize(sel);
    sqlite3_finalize(ins);
  }
  // The read pass is rolled back, so main still holds only the set-up rows when the insert pass
  // runs.
  sqlite3_exec(db, insert ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int employees = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
  QTemporaryDir tmp;
  // The period is the current month as yyyyMM, e.g. 202407, and the year is its first four
  // characters.
  const QString period = QDate::currentDate().toString("yyyyMM");
  const QString year = period.left(4);

  // The importer's first import.
  const QString path = tmp.filePath("db");
  vh::db::createPayrollDatabase(path);
  vh::DataModule1 = new vh::TDataModule1();
  vh::db::Connection& c = vh::DataModule1->AdsConnection1;
  c.ConnectPath = path;
  c.connect();
  vh::DataModule1->SetHostUserId("SYSTEM");
  vh::DataModule1->SetHostPeriod(period.toInt());
  setUpDatabase(c, year, true);
  const QString file = tmp.filePath("AB12_EEMaster_1.CSV");
  writeFile(file, employees, false);
  auto session = std::make_unique<vh::ImportSession>();
  session->State.Switches.load(c);
  vh::ApplyLoadedSwitches(session->State.Switches, session->State);
  session->State.PeriodText = period;
  session->State.CustomerField = "TALVERNE";
  // The datasets are opened before the timer starts, so only the two passes and the log flush are
  // timed.
  session->OpenLogDatasets();
  session->OpenImporterDatasets();
  QElapsedTimer t;
  t.start();
  session->ReadTextFile("EMPLOYEE", vh::ImportPass::Validate, file);
  session->ReadTextFile("EMPLOYEE", vh::ImportPass::Import, file);
  session->FlushLogLines();
  const double importMs = t.nsecsElapsed() / 1e6;
  // Everything is torn down in reverse order of creation before the raw connection opens the
  // database files.
  session.reset();
  c.disconnect();
  delete vh::DataModule1;
  vh::DataModule1 = nullptr;

  // A fresh database with the same set-up rows, and the rows the import added.
  const QString floorPath = tmp.filePath("floor");
  // The fresh database gets the same set-up rows, so main's count per table equals src's count
  // before the import.
  vh::db::createPayrollDatabase(floorPath);
  {
    vh::db::Connection f;
    f.ConnectPath = floorPath;
    f.connect();
    setUpDatabase(f, year, true);
  }
  sqlite3* db = nullptr;
  sqlite3_open(vh::db::databaseFileFor(floorPath).toUtf8().constData(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  // Attaching the import's database as src lets one connection read its rows and insert them into
  // main.
  sqlite3_exec(db, ("ATTACH '" + vh::db::databaseFileFor(path).toStdString() + "' AS src").c_str(), nullptr, nullptr, nullptr);
  std::map<std::string, std::pair<long long, long long>> added;  // table -> set-up rows, rows after the import
  long long total = 0;
  // Only tables that grew are kept: 3 rows before and 10,003 after count as 10,000 added. Set-up
  // rows the import changed are not copied.
  for (const std::string& table : tables(db, "main")) {
    const long long before = count(db, "main", table), after = count(db, "src", table);
    if (after > before) {
      added[table] = {before, after};
      total += after - before;
    }
  }
  std::printf("employees: %d; rows the first import wrote: %lld\n", employees, total);
  for (const auto& [table, counts] : added) std::printf("  %-14s %lld\n", table.c_str(), counts.second - counts.first);

  // The read-only pass runs first and its time is subtracted from the insert pass, leaving the
  // cost of the inserts alone as the floor.
  const double readMs = copyRows(db, added, false);
  const double copyMs = copyRows(db, added, true);
  const double floorMs = copyMs - readMs;
  std::printf("importer first import (both passes): %.0f ms (%.3f ms/employee)\n", importMs, importMs / employees);
  std::printf("floor: prepared inserts %.0f ms (reading the rows back %.0f ms, not counted)\n", floorMs, readMs);
  // A ratio above 1 means the importer took longer than the bare prepared inserts.
  std::printf("ratio importer / floor: %.2f\n", importMs / floorMs);
  sqlite3_close(db);
  return 0;
}
