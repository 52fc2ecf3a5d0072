// The audit-trail report over a USERAUDIT of 3,000,000 rows (500 employees, 250 rows each per
// month over two years): the report for one employee and one month against the raw indexed
// SELECT of the same rows through SQLite itself (prepared, stepped, every column read). Each
// measurement runs in a child process of its own, so that its peak resident memory is its own,
// and times the raw SELECT and the report in turn, so that both see the same machine load. The
// parent prints min and median of each and their ratios: the report's rows (its query walked,
// the cells made) against the raw SELECT, several runs, which should stay within 3 times it; the
// whole PDF against the raw SELECT, split into its fixed cost (an empty month's report) and its
// cost per row; the peak memory of a one-month report and of a long one (forty employees'
// month, 10,000 rows), which the report streams through one row at a time.
//   bench_audit_report              seed, then every measurement and the ratios
//   bench_audit_report DB MODE      one measurement: rows, pdf, empty or wide
// BENCH_DB names a folder that keeps the seeded database between runs; BENCH_REPEATS the timed
// repeats per measurement (40), BENCH_RUNS the runs of the rows measurement (3).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <vector>

#include "menu/audit/AuditTrailReport.h"
#include "platform/db/Db.h"

using namespace vh;

namespace {

constexpr int kEmployees = 500;
constexpr int kRowsPerEmployeeMonth = 250;
constexpr int kMonths = 24;  // 2024 and 2025
const int kRepeats = qEnvironmentVariableIntValue("BENCH_REPEATS") > 0 ? qEnvironmentVariableIntValue("BENCH_REPEATS") : 40;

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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times the raw SELECT and the measured mode in alternate blocks of repeats, so that both see
// the same machine load while each block runs warm, as a tight loop of it alone would (the raw
// SELECT is not slowed by the report's work between its runs). One untimed round first: the
// first report of a process also loads its fonts, and that time is printed apart. Prints
// "mode rows min median peakMB rawMin rawMedian firstMs".
int child(const QString& path, const QString& mode) {
  std::vector<double> ms, rawMs;
  int rows = 0;
  double first = 0;
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  sqlite3* raw = nullptr;
  sqlite3_open_v2(db::databaseFileFor(path).toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
  modeNow = mode;
  auto runRaw = [&] {
    QElapsedTimer t;
    t.start();
    if (rawSelect(raw) != (mode == u"empty" ? 0 : kRowsPerEmployeeMonth)) {
      std::fprintf(stderr, "the raw SELECT did not find the seeded rows\n");
      std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
  };
  auto runMode = [&] {
    QElapsedTimer t;
    t.start();
    if (mode == u"rows") {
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
        std::exit(1);
      }
    }
    return t.nsecsElapsed() / 1e6;
  };
  runRaw();
  first = runMode();
  if (mode == u"wide") {
    // One long report: its time is the first one's.
    ms.push_back(first);
    for (int k = 0; k < 5; ++k) rawMs.push_back(runRaw());
  } else {
    const int block = std::max(1, kRepeats / 4);
    for (int round = 0; round < 4; ++round) {
      for (int k = 0; k < block; ++k) rawMs.push_back(runRaw());
      for (int k = 0; k < block; ++k) ms.push_back(runMode());
    }
  }
  sqlite3_close(raw);
  std::printf("%s %d %.4f %.4f %.1f %.4f %.4f %.3f\n", qPrintable(mode), rows, *std::min_element(ms.begin(), ms.end()), median(ms),
              peakMb(), *std::min_element(rawMs.begin(), rawMs.end()), median(rawMs), first);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 3) return child(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));

  QTemporaryDir dir;
  const QString path = qEnvironmentVariableIsEmpty("BENCH_DB") ? dir.path() : qEnvironmentVariable("BENCH_DB");
  QElapsedTimer t;
  t.start();
  if (QFile::exists(db::databaseFileFor(path))) {
    std::printf("the seeded database of %s is used again\n", qPrintable(path));
  } else {
    seed(path);
    std::printf("seeded %d USERAUDIT rows in %.1f s\n", kEmployees * kRowsPerEmployeeMonth * kMonths, t.elapsed() / 1000.0);
  }

  struct Result {
    int rows = 0;
    double min = 0, median = 0, peak = 0, rawMin = 0, rawMedian = 0, first = 0;
  };
  auto measure = [&](const QString& mode, Result& r) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {path, mode});
    p.waitForFinished(-1);
    const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    if (f.size() < 8) return false;
    r = {f[1].toInt(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble(), f[5].toDouble(), f[6].toDouble(), f[7].toDouble()};
    return true;
  };
  auto line = [](const char* what, const Result& r) {
    std::printf("%-22s %6d rows  min %9.3f ms  median %9.3f ms   raw SELECT min %7.3f ms  median %7.3f ms  peak %6.1f MB\n", what,
                r.rows, r.min, r.median, r.rawMin, r.rawMedian, r.peak);
  };

  // The report's rows against the raw SELECT, several runs: the target is every run within 3.
  const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;
  double worstMin = 0, worstMedian = 0;
  for (int run = 1; run <= runs; ++run) {
    Result r;
    if (!measure(QStringLiteral("rows"), r)) {
      std::printf("rows failed\n");
      return 1;
    }
    line(qPrintable(QStringLiteral("rows (run %1)").arg(run)), r);
    worstMin = std::max(worstMin, r.min / r.rawMin);
    worstMedian = std::max(worstMedian, r.median / r.rawMedian);
    std::printf("  rows / raw SELECT: min %.2f  median %.2f\n", r.min / r.rawMin, r.median / r.rawMedian);
  }
  std::printf("rows / raw SELECT, worst of %d runs: min %.2f  median %.2f  (target: within 3: %s)\n\n", runs, worstMin,
              worstMedian, worstMin <= 3 && worstMedian <= 3 ? "yes" : "NO");

  std::map<QString, Result> results;
  for (const QString& mode : {QStringLiteral("pdf"), QStringLiteral("empty"), QStringLiteral("wide")}) {
    if (!measure(mode, results[mode])) {
      std::printf("%s failed\n", qPrintable(mode));
      return 1;
    }
  }
  const Result& pdf = results["pdf"];
  const Result& empty = results["empty"];
  const Result& wide = results["wide"];
  line("whole PDF", pdf);
  line("empty report", empty);
  line("long report (1 run)", wide);
  std::printf("whole PDF / raw SELECT: min %.1f  median %.1f\n", pdf.min / pdf.rawMin, pdf.median / pdf.rawMedian);
  std::printf("  fixed cost (the empty report): min %.3f ms  median %.3f ms = %.1f / %.1f times the one-month raw SELECT\n",
              empty.min, empty.median, empty.min / pdf.rawMin, empty.median / pdf.rawMedian);
  const double perRowMin = (pdf.min - empty.min) / pdf.rows, perRowMedian = (pdf.median - empty.median) / pdf.rows;
  std::printf("  per row: min %.4f ms  median %.4f ms = %.1f / %.1f times the raw SELECT's time per row\n", perRowMin,
              perRowMedian, perRowMin / (pdf.rawMin / pdf.rows), perRowMedian / (pdf.rawMedian / pdf.rows));
  std::printf("  the first report of a process (its fonts loaded): %.1f ms\n", pdf.first);
  std::printf("peak memory: empty report %.1f MB, %d rows %.1f MB, %d rows %.1f MB\n", empty.peak, pdf.rows, pdf.peak,
              wide.rows, wide.peak);
  return 0;
}
