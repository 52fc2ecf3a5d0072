// The audit-trail report over a USERAUDIT of 3,000,000 rows (500 employees, 250 rows each per
// month over two years): the report for one employee and one month against the raw indexed
// SELECT of the same rows through SQLite itself. Each measurement runs in a child process of its
// own, five times, so that its peak resident memory is its own; the parent prints min and median
// and the ratios to the raw SELECT (the report's rows should stay within 3 times it), the PDF's
// cost apart from its fixed cost (an empty month's report) and the peak memory of a long report.
//   bench_audit_report              seed, then every measurement and the ratios
//   bench_audit_report DB MODE      one measurement: raw, rows (the report's query walked) or pdf
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "menu/audit/AuditTrailReport.h"
#include "platform/db/Db.h"

using namespace vh;

namespace {

constexpr int kEmployees = 500;
constexpr int kRowsPerEmployeeMonth = 250;
constexpr int kMonths = 24;  // 2024 and 2025
int kRepeats = qEnvironmentVariableIntValue("BENCH_REPEATS") > 0 ? qEnvironmentVariableIntValue("BENCH_REPEATS") : 20;

double peakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression re(QStringLiteral("^VmHWM:\\s+(\\d+)\\s+kB"), QRegularExpression::MultilineOption);
  const auto m = re.match(QString::fromLatin1(f.readAll()));
  return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

void seed(const QString& path) {
  db::createPayrollDatabase(path);
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  c.beginTransaction();
  // Rows in the order an import writes them: month by month, each employee's rows of a day
  // together, times through the day.
  c.execSql(QStringLiteral(
                "INSERT INTO USERAUDIT (OPERATION, USERID, TABLE_NAME, FIELD_NAME, OLD_VALUE, NEW_VALUE, CREATION_DATE, "
                "CREATION_TIMES, EMP_NAME, EMP_NO, SALARY_FIELD) "
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :N) "
                "SELECT 'EDIT', CASE i % 3 WHEN 0 THEN 'SYSTEM' ELSE 'ADMIN' END, 'EMPLOYEE', 'FIELD_' || (i % 40), "
                "'old value ' || i, 'new value ' || (i + 1), "
                "date('2024-01-01', printf('+%d months', (i / (:E * :R)) % :M), printf('+%d days', i % 28)), "
                "printf('%02d:%02d:%02d', (i / 7) % 24, (i / 3) % 60, i % 60), 'Employee ' || ((i / :R) % :E), "
                "printf('E%05d', (i / :R) % :E), 'N' FROM n"),
            {{QStringLiteral("N"), kEmployees * kRowsPerEmployeeMonth * kMonths},
             {QStringLiteral("E"), kEmployees},
             {QStringLiteral("R"), kRowsPerEmployeeMonth},
             {QStringLiteral("M"), kMonths}});
  c.commit();
}

// One employee and one month; "empty" is a month without rows (the report's fixed cost), "wide"
// forty employees' month (10,000 rows: the peak memory of a long report).
QString modeNow;
AuditSelection selection() {
  const QDate from = modeNow == u"empty" ? QDate(2027, 3, 1) : QDate(2025, 3, 1);
  return AuditSelection{QStringLiteral("E00100"), modeNow == u"wide" ? QStringLiteral("E00139") : QStringLiteral("E00100"),
                        QStringLiteral("A"), QStringLiteral("Z"), from, from.addMonths(1).addDays(-1)};
}

// The same rows through SQLite alone, on the same index, every column read (the file is open).
int rawSelect(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT EMP_NO, EMP_NAME, CREATION_DATE, CREATION_TIMES, USERID, OPERATION, FIELD_NAME, OLD_VALUE, NEW_VALUE "
                     "FROM USERAUDIT WHERE EMP_NO = ?1 AND USERID >= ?2 AND USERID <= ?3 AND CREATION_DATE >= ?4 AND "
                     "CREATION_DATE <= ?5 ORDER BY EMP_NO, CREATION_DATE, CREATION_TIMES, ID",
                     -1, &st, nullptr);
  const AuditSelection s = selection();
  const QByteArray emp = s.EmpFrom.toUtf8(), u1 = s.UserFrom.toUtf8(), u2 = s.UserTo.toUtf8();
  const QByteArray d1 = s.DateFrom.toString(Qt::ISODate).toUtf8(), d2 = s.DateTo.toString(Qt::ISODate).toUtf8();
  sqlite3_bind_text(st, 1, emp.constData(), -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, u1.constData(), -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 3, u2.constData(), -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 4, d1.constData(), -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 5, d2.constData(), -1, SQLITE_STATIC);
  int rows = 0;
  size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int i = 0; i < 9; ++i) bytes += sqlite3_column_bytes(st, i) + (sqlite3_column_text(st, i) ? 1 : 0);
    ++rows;
  }
  sqlite3_finalize(st);
  return bytes > 0 ? rows : 0;
}

int child(const QString& path, const QString& mode) {
  std::vector<double> ms;
  int rows = 0;
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  sqlite3* raw = nullptr;
  sqlite3_open_v2(db::databaseFileFor(path).toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  modeNow = mode;
  if (mode == u"wide") kRepeats = 1;
  for (int k = 0; k < kRepeats; ++k) {
    QElapsedTimer t;
    t.start();
    if (mode == u"raw") {
      rows = rawSelect(raw);
    } else if (mode == u"rows") {
      AuditTrailRows source(c, selection());
      QStringList cells;
      rows = 0;
      for (source.rewind(); source.next(cells);) ++rows;
    } else {
      QString error;
      AuditTrailRows source(c, selection());
      rows = source.count();
      if (!AuditTrailReport(selection(), QStringLiteral("BENCH"), QDateTime::currentDateTime())
               .writePdf(path + QStringLiteral("/audit.pdf"), source, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
      }
    }
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  sqlite3_close(raw);
  std::sort(ms.begin(), ms.end());
  std::printf("%s %d %.3f %.3f %.1f\n", qPrintable(mode), rows, ms.front(), ms[ms.size() / 2], peakMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 3) return child(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));

  // BENCH_DB names a folder to keep the seeded database in between runs.
  QTemporaryDir dir;
  const QString path = qEnvironmentVariableIsEmpty("BENCH_DB") ? dir.path() : qEnvironmentVariable("BENCH_DB");
  QElapsedTimer t;
  t.start();
  if (!QFile::exists(db::databaseFileFor(path))) seed(path);
  std::printf("seeded %d USERAUDIT rows in %.1f s\n", kEmployees * kRowsPerEmployeeMonth * kMonths, t.elapsed() / 1000.0);

  struct Result {
    int rows = 0;
    double min = 0, median = 0, peak = 0;
  };
  std::map<QString, Result> results;
  for (const QString& mode : {QStringLiteral("raw"), QStringLiteral("rows"), QStringLiteral("pdf"), QStringLiteral("empty"), QStringLiteral("wide")}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {path, mode});
    p.waitForFinished(-1);
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    if (f.size() < 5) {
      std::printf("%s failed\n", qPrintable(mode));
      return 1;
    }
    results[mode] = {f[1].toInt(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble()};
    std::printf("%-5s %6d rows  min %9.3f ms  median %9.3f ms  peak %6.1f MB\n", qPrintable(mode), results[mode].rows,
                results[mode].min, results[mode].median, results[mode].peak);
  }
  const Result& raw = results["raw"];
  for (const char* mode : {"rows", "pdf"})
    std::printf("%s / raw SELECT: min %.2f  median %.2f\n", mode, results[mode].min / raw.min, results[mode].median / raw.median);
  const Result& pdf = results["pdf"];
  const Result& empty = results["empty"];
  std::printf("pdf without its fixed cost (the empty report), per row: min %.3f ms  median %.3f ms\n",
              (pdf.min - empty.min) / pdf.rows, (pdf.median - empty.median) / pdf.rows);
  return 0;
}
