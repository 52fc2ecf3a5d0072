// Employee import through both passes of the text reader: 10,000 employees of a 40-column file
// (bank details, two family members each) into an empty payroll database, then the same file
// again as an update; then a career file of five rows per employee through both passes and the
// career post-processing, in one transaction as a file set runs. Prints the time per employee of
// each pass and the peak memory.
// With --history the database first receives ten years of history for the same employees by
// raw inserts (300 USERAUDIT, 50 EMP_PROS, 100 EMP_ALW and 200 LEAV_TRX rows each: 3,000,000,
// 500,000, 1,000,000 and 2,000,000 rows at 10,000 employees), so that a run over a database that
// lived for years can be set against a run over an empty one.
//   bench_employee_import [EMPLOYEES] [--no-calendar] [--history]
//   bench_employee_import EMPLOYEES --write-file PATH   (only writes the first import's file)
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "EmployeeImportFile.h"
#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "platform/db/Db.h"

using namespace benchimport;

namespace {

// Adds user and system time of this process, each as seconds plus microseconds over 1e6.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Any failure prints the statement and SQLite's message, then ends the process with status 1.
void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, err ? err : "");
    std::exit(1);
  }
}

// Ten years of history for employees 1..n, written by raw inserts in one transaction per table.
void fillHistory(const QString& file, int n) {
  // Writes straight to the database file without going through the layer. synchronous=OFF and a
  // 16,384 KiB page cache (a negative cache_size counts KiB) speed up the bulk load, and all four
  // tables are filled inside the single BEGIN below.
  sqlite3* db = nullptr;
  sqlite3_open(file.toUtf8().constData(), &db);
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; PRAGMA cache_size=-16384;");
  // Exits the process if a statement fails to prepare.
  auto prepare = [&](const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
      std::exit(1);
    }
    return st;
  };
  // SQLITE_TRANSIENT makes SQLite copy the text, because b is destroyed when the lambda returns.
  auto text = [](sqlite3_stmt* st, int i, const QString& v) {
    QByteArray b = v.toUtf8();
    sqlite3_bind_text(st, i, b.constData(), b.size(), SQLITE_TRANSIENT);
  };
  // Any result other than SQLITE_DONE is fatal. The reset readies the statement for its next row.
  auto step = [&](sqlite3_stmt* st) {
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "history: %s\n", sqlite3_errmsg(db));
      std::exit(1);
    }
    sqlite3_reset(st);
  };
  const QDate base(2015, 1, 1);
  exec(db, "BEGIN");
  sqlite3_stmt* audit = prepare(
      "INSERT INTO USERAUDIT (OPERATION, USERID, TABLE_NAME, FIELD_NAME, OLD_VALUE, NEW_VALUE, CREATION_DATE, "
      "CREATION_TIMES, EMP_NAME, EMP_NO, SALARY_FIELD, SECTION_CODE, COMPANY_CODE, DEPARTMENT_CODE) "
      "VALUES ('EDIT', 'SYSTEM', 'EMPLOYEE', ?, ?, ?, ?, '10:00:00', ?, ?, 'N', 'SEC1', 'COM1', 'D01')");
  sqlite3_stmt* pros = prepare(
      "INSERT INTO EMP_PROS (EMP_CODE, PAY_EFFECTIVE_DATE, CODE, PROGRESSION_DATE, NEW_SALARY, OLD_SALARY, INCREMENT_AMT, "
      "SALTYPE, DEPARTMENT, IMPORT_YEAR, REMARKS) VALUES (?, ?, 'INC', ?, ?, ?, 50, 'M', 'D01', ?, 'yearly increment')");
  sqlite3_stmt* alw = prepare(
      "INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, EFFDATE, ENDDATE, AMT, FREQ, START_MTH, START_YEAR, END_MTH, "
      "END_YEAR, IS_PAY_MONTHLY, IS_PCB, IMPORT_YEAR) VALUES (?, ?, ?, ?, ?, 100, 'MONTHLY', ?, ?, ?, ?, 'Y', 'N', ?)");
  sqlite3_stmt* leave = prepare(
      "INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, DATE, ID, YEAR, MONTH, PERIOD, DAY, HOUR, APPROVED, STATUS) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 8, 'Y', 'A')");
  // Audit rows take their field name in turn, by k % 6.
  const char* fields[] = {"BASE_WAGE", "ADDR1", "DEPARTMENT_CODE", "TEL_NO", "HP_NO", "EMAIL_AC_NO"};
  // This counter runs across all employees, so IDs are unique in the table: 1 to 2,000,000 at
  // 10,000 employees.
  qint64 leaveId = 0;
  for (int i = 1; i <= n; ++i) {
    const QString no = QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
    const QString name = QStringLiteral("EMPLOYEE NAME %1").arg(i);
    // One audit row every 12 days from 2015-01-01; the last one, k = 299, falls 3,588 days later.
    for (int k = 0; k < 300; ++k) {
      const QDate d = base.addDays(k * 12);
      text(audit, 1, QLatin1String(fields[k % 6]));
      text(audit, 2, QStringLiteral("old value %1").arg(k));
      text(audit, 3, QStringLiteral("new value %1").arg(k + 1));
      text(audit, 4, d.toString("yyyy-MM-dd"));
      text(audit, 5, name);
      text(audit, 6, no);
      step(audit);
    }
    // One raise every 73 days. The new salary is 50 above the old one, so k = 0 gives 3050 against
    // 3000.
    for (int k = 0; k < 50; ++k) {
      const QDate d = base.addDays(k * 73);
      text(pros, 1, no);
      text(pros, 2, d.toString("yyyy-MM-dd"));
      text(pros, 3, d.toString("yyyy-MM-dd"));
      sqlite3_bind_double(pros, 4, 3000 + 50 * (k + 1));
      sqlite3_bind_double(pros, 5, 3000 + 50 * k);
      text(pros, 6, QString::number(d.year()));
      step(pros);
    }
    // k never reaches 120, so k % 120 equals k and the months run from January 2015 to April 2023.
    // Allowance codes go from A00 to A08, one per 12 rows, and ENDDATE is the last day of the
    // start month.
    for (int k = 0; k < 100; ++k) {
      const QDate d = base.addMonths(k % 120);
      text(alw, 1, no);
      text(alw, 2, QStringLiteral("A%1").arg(k / 12, 2, 10, QLatin1Char('0')));
      text(alw, 3, d.toString("yyyy-MM-dd"));
      text(alw, 4, d.toString("yyyy-MM-dd"));
      text(alw, 5, d.addMonths(1).addDays(-1).toString("yyyy-MM-dd"));
      text(alw, 6, QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')));
      text(alw, 7, QString::number(d.year()));
      text(alw, 8, QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')));
      text(alw, 9, QString::number(d.year()));
      text(alw, 10, QString::number(d.year()));
      step(alw);
    }
    // One leave day every 18 days. k % 3 gives MC for the 67 multiples of 3 in 0..199 and AL for
    // the other 133.
    for (int k = 0; k < 200; ++k) {
      const QDate d = base.addDays(k * 18);
      text(leave, 1, no);
      text(leave, 2, k % 3 ? QStringLiteral("AL") : QStringLiteral("MC"));
      text(leave, 3, d.toString("yyyy-MM-dd"));
      sqlite3_bind_int64(leave, 4, ++leaveId);
      text(leave, 5, QString::number(d.year()));
      sqlite3_bind_int(leave, 6, d.month());
      text(leave, 7, d.toString("yyyyMM"));
      step(leave);
    }
  }
  // The statements are finalized before the commit that closes the transaction.
  for (sqlite3_stmt* st : {audit, pros, alw, leave}) sqlite3_finalize(st);
  exec(db, "COMMIT");
  // TRUNCATE copies the WAL into the main file and empties it, so the import does not start behind
  // a large log.
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int employees = 10000;
  bool calendar = true;
  QString fileOnly;
  bool history = false;
  // Any argument that is not a known flag is read as the employee count, and toInt gives 0 for
  // text that is not a number. A trailing --write-file without a path falls through to that
  // branch.
  for (int i = 1; i < argc; ++i) {
    if (QByteArray(argv[i]) == "--no-calendar") calendar = false;
    else if (QByteArray(argv[i]) == "--history") history = true;
    else if (QByteArray(argv[i]) == "--write-file" && i + 1 < argc) fileOnly = QString::fromLocal8Bit(argv[++i]);
    else employees = QByteArray(argv[i]).toInt();
  }
  // Writes only the first import's file, then exits before any database is created.
  if (!fileOnly.isEmpty()) {
    writeFile(fileOnly, employees, false);
    return 0;
  }
  QTemporaryDir tmp;
  const QString path = tmp.filePath("db");
  vh::db::createPayrollDatabase(path);
  // History is written before the layer's connection opens the database.
  if (history) {
    QElapsedTimer fill;
    fill.start();
    fillHistory(vh::db::databaseFileFor(path), employees);
    std::printf("history of %d employees written in %.1f s\n", employees, fill.nsecsElapsed() / 1e9);
  }
  // Sets up the global data module and its connection; it is deleted at the end, after the
  // session.
  vh::DataModule1 = new vh::TDataModule1();
  vh::db::Connection& c = vh::DataModule1->AdsConnection1;
  c.ConnectPath = path;
  c.connect();
  vh::DataModule1->SetHostUserId("SYSTEM");
  // The period is the current month as yyyyMM, and the year is its first four characters.
  const QString period = QDate::currentDate().toString("yyyyMM");
  const QString year = period.left(4);
  vh::DataModule1->SetHostPeriod(period.toInt());

  setUpDatabase(c, year, calendar);
  // The second file is written with the update flag set, to be read as the update pass.
  const QString first = tmp.filePath("AB12_EEMaster_1.CSV"), second = tmp.filePath("AB12_EEMaster_2.CSV");
  writeFile(first, employees, false);
  writeFile(second, employees, true);

  // The switches are loaded from the database and applied, and the log and importer datasets are
  // opened, before any ReadTextFile.
  auto session = std::make_unique<vh::ImportSession>();
  session->State.Switches.load(c);
  vh::ApplyLoadedSwitches(session->State.Switches, session->State);
  session->State.PeriodText = period;
  session->State.CustomerField = "TALVERNE";
  session->OpenLogDatasets();
  session->OpenImporterDatasets();

  std::printf("employees: %d, columns: %zu, calendar: %s, history: %s\n", employees, std::size(kColumns), calendar ? "yes" : "no",
              history ? "yes" : "no");
  double total = 0;
  const double cpuBefore = cpuSeconds();
  // Each file runs Validate and then Import, and each pass is timed on its own. peakKb covers the
  // process so far, so the update line's peak includes the first import.
  for (const auto& [label, file] : {std::pair{"first import", first}, std::pair{"update", second}}) {
    QElapsedTimer t;
    t.start();
    const double cpuStart = cpuSeconds();
    session->ReadTextFile("EMPLOYEE", vh::ImportPass::Validate, file);
    const double validation = t.nsecsElapsed() / 1e6;
    t.restart();
    session->ReadTextFile("EMPLOYEE", vh::ImportPass::Import, file);
    const double import = t.nsecsElapsed() / 1e6;
    total += validation + import;
    std::printf("%-12s validation %.3f ms/employee, import %.3f ms/employee, both %.3f ms/employee; peak memory %ld MB; "
                "processor %.3f ms/employee\n",
                label, validation / employees, import / employees, (validation + import) / employees, peakKb() / 1024,
                (cpuSeconds() - cpuStart) * 1000 / employees);
  }
  // The processor time beside the elapsed time: on a shared machine the elapsed time of two runs
  // compares only when the load stayed the same; the processor time of this process varies less.
  std::printf("both passes: %.1f s (processor %.1f s)\n", total / 1000, cpuSeconds() - cpuBefore);
  // The career file: the joining row on the hire date and four yearly raises.
  const QString careerFile = tmp.filePath("AB12_CPro_1.CSV");
  {
    // Describes the career file's seven columns in IMPORT with SEQ_NO 1 to 7. Names ending in
    // _DATE get type D, NEW_SALARY gets N and the rest get A; only DEPARTMENT gets category DEP.
    // For example, PROGRESSION_DATE is row 3 with type D.
    int cseq = 1;
    for (const char* f : {"EMP_CODE", "CODE", "PROGRESSION_DATE", "PAY_EFFECTIVE_DATE", "NEW_SALARY", "DEPARTMENT", "CODE_DESC"})
      c.execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, CATEGORY, DATABASE) VALUES ('EMP_PROS', :N, :F, :T, :C, 'EMP_PROS')",
                {{"N", cseq++}, {"F", f}, {"T", QString(f).endsWith("_DATE") ? "D" : QString(f) == "NEW_SALARY" ? "N" : "A"},
                 {"C", QString(f) == "DEPARTMENT" ? "DEP" : ""}});
    // A header line, then five rows for each employee, written with CRLF endings in Latin-1.
    QFile f(careerFile);
    f.open(QIODevice::WriteOnly);
    f.write("EMP_CODE,CODE,PROGRESSION_DATE,PAY_EFFECTIVE_DATE,NEW_SALARY,DEPARTMENT,CODE_DESC\r\n");
    for (int i = 1; i <= employees; ++i) {
      const QString no = QStringLiteral("E%1").arg(i, 6, 10, QLatin1Char('0'));
      // The hire date moves by i % 2500 days. Row k falls k years after it, and the salary is 3000
      // + 150k + i % 500, so i = 7, k = 2 gives 3307.00. The department is D01 for k < 3 and D02
      // after that.
      const QDate hired = QDate(2015, 1, 1).addDays(i % 2500);
      for (int k = 0; k < 5; ++k) {
        const QString d = hired.addYears(k).toString("dd/MM/yyyy");
        f.write(QStringList{no, k == 0 ? "FJOIN" : "INCR", d, d, QString::number(3000 + 150 * k + i % 500) + ".00",
                            k < 3 ? "D01" : "D02", k == 0 ? "Joined" : "Increment"}
                    .join(u',').append("\r\n").toLatin1());
      }
    }
  }
  {
    // The elapsed figures stop before the commit, but the processor figure is read in the printf
    // after it, so only the processor figure includes the commit.
    c.beginTransaction();  // a file set's transaction
    QElapsedTimer t;
    t.start();
    const double cpuStart = cpuSeconds();
    // The career file path is recorded in the session state before both passes read it.
    session->State.Files.Career = careerFile;
    session->ReadTextFile("EMP_PROS", vh::ImportPass::Validate, careerFile);
    const double validation = t.nsecsElapsed() / 1e6;
    t.restart();
    session->ReadTextFile("EMP_PROS", vh::ImportPass::Import, careerFile);
    const double import = t.nsecsElapsed() / 1e6;
    t.restart();
    session->PostProcessEmployees();
    const double post = t.nsecsElapsed() / 1e6;
    c.commit();
    std::printf("career (5 rows/employee) validation %.3f ms/employee, import %.3f ms/employee, post-processing %.3f "
                "ms/employee, all %.3f ms/employee; peak memory %ld MB; processor %.3f ms/employee\n",
                validation / employees, import / employees, post / employees, (validation + import + post) / employees,
                peakKb() / 1024, (cpuSeconds() - cpuStart) * 1000 / employees);
  }
  // Counts the career rows and totals their increments after the commit.
  vh::db::Query chain(&c, "SELECT COUNT(*), SUM(INCREMENT_AMT) FROM EMP_PROS");
  chain.Open();
  std::printf("career rows %lld, increments %.2f\n", chain.FieldAt(0).AsInteger(), chain.FieldAt(1).AsFloat());

  vh::db::Query q(&c, "SELECT (SELECT COUNT(*) FROM EMPLOYEE), (SELECT COUNT(*) FROM FAMILY), (SELECT COUNT(*) FROM EMP_BNK), "
                      "(SELECT COUNT(*) FROM USERAUDIT), (SELECT COUNT(*) FROM EMP_CLD), (SELECT COUNT(*) FROM ERRORLOG)");
  q.Open();
  std::printf("rows: EMPLOYEE %lld, FAMILY %lld, EMP_BNK %lld, USERAUDIT %lld, EMP_CLD %lld, ERRORLOG %lld\n",
              q.FieldAt(0).AsInteger(), q.FieldAt(1).AsInteger(), q.FieldAt(2).AsInteger(), q.FieldAt(3).AsInteger(),
              q.FieldAt(4).AsInteger(), q.FieldAt(5).AsInteger());
  // The session is released before the data module whose connection it loaded its switches from.
  session.reset();
  delete vh::DataModule1;
  return 0;
}
