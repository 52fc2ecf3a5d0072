// The two exports on 10,000 employees. The leave export fills the example's template with a year
// of leave days (24 a employee, or as many as given) and 1,000 leavers' balances; it is set
// against writing the same cells into a fresh XLSX workbook with the same writer and no queries,
// and the longest pause between two of its steps (where the progress window handles the window
// system's events) is given as a figure. The outbound file of 10,000 employees (six history lines
// each) is set against a raw SELECT of the same sums written to a file. Each measurement runs in a
// child process of its own (so that its peak memory is its own); the parent repeats each three
// times and prints min and median, the ratios, the peak memory and the longest pause.
//   bench_exports [DAYS]          seed (DAYS leave days a employee: 12 to 336, a multiple of 12), measure, report
//   bench_exports MODE DB OUT     one measurement (leave, cells, outbound, raw) in this process
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "menu/export/LeaveExport.h"
#include "menu/export/PayrollFile.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/workbook/Workbook.h"
#include "platform/workbook/XlsxTemplateWriter.h"

using namespace vh;

namespace {

constexpr int kEmployees = 10000;
const QString kTemplate = QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX");

double peakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression re(QStringLiteral("^VmHWM:\\s+(\\d+)\\s+kB"), QRegularExpression::MultilineOption);
  const auto m = re.match(QString::fromLatin1(f.readAll()));
  return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

void seed(db::Connection& c, int days) {
  c.beginTransaction();
  const std::map<QString, QVariant> n{{QStringLiteral("N"), kEmployees}};
  c.execSql(QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, HIRED_DATE, TERMINATION_DATE, COMPANY_CODE) "
                           "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < :N) "
                           "SELECT printf('E%06d', i), 'Employee ' || i, '2015-01-05', "
                           "CASE WHEN i % 10 = 0 THEN date('2024-01-01', '+' || (i % 365) || ' days') END, 'CO' || (i % 3) FROM e"),
            n);
  c.execSql(QStringLiteral("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, CUT_OFF_DATE, PRORATE_METHOD) "
                           "VALUES ('2024', 'A', '2024-01-01', '2024-12-31', 'L', 15, 'Y')"));
  c.execSql(QStringLiteral("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('LEA', 'ANNU', 'ANNUAL')"));
  // The same number of leave days each month (two by default), on days that differ by employee;
  // sick, annual and medical leave in turn.
  const int perMonth = days / 12, apart = 28 / perMonth;
  c.execSql(QStringLiteral("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"YEAR\", \"MONTH\", \"DAY\", APPROVED) "
                           "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < :N), "
                           "d(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM d WHERE k + 1 < :DAYS) "
                           "SELECT printf('E%06d', i), CASE (i + k) % 3 WHEN 0 THEN 'SICK' WHEN 1 THEN 'ANNU' ELSE 'MEDI' END, "
                           "printf('2024-%02d-%02d', 1 + k / :PER, 1 + (i % :SPREAD) + (k % :PER) * :APART), '2024', 1 + k / :PER, "
                           "CASE k % 4 WHEN 3 THEN 0.5 ELSE 1 END, 'Y' FROM e, d"),
            {{QStringLiteral("N"), kEmployees},
             {QStringLiteral("DAYS"), days},
             {QStringLiteral("PER"), perMonth},
             {QStringLiteral("APART"), apart},
             {QStringLiteral("SPREAD"), std::min(13, apart)}});
  c.execSql(QStringLiteral("INSERT INTO EMP_LVTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, \"YEAR\", \"MONTH\", TXBALANCE) "
                           "SELECT '2024', EMP_NO, 'ANNU', '2024', '07', 3.5 FROM EMPLOYEE"));
  c.execSql(QStringLiteral("INSERT INTO PSINTERFACE (QZCODE, PSCODE, UNIT_VALUES, WORKSHEET, DATA_FORMAT, WAGE_CODE, WAGE_CODE_2) VALUES "
                           "('SICK', 'SL', 'DAYS', 0, 'D', '2100', '2101'), ('ANNU', 'AL', 'DAYS', 0, 'D', '2000', '2001'), "
                           "('MEDI', 'ML', 'DAYS', 1, 'D', '2200', '2201'), ('SAL', '1000', 'M', 0, '', '', ''), "
                           "('ALW', '2000', 'M', 0, '', '', ''), ('BON', '3000', 'O', 0, '', '', ''), ('DED', '4000', 'M', 0, '', '', '')"));
  c.execSql(QStringLiteral("INSERT INTO EXPORT (SECTION, NO, \"column\", TYPE, \"Field Name\", FORMAT, \"value\", DELIMITER) VALUES "
                           "('RZ1', 1, 'A', 'A', 'COMPANY_CODE', NULL, NULL, NULL), ('RZ1', 2, 'B', 'A', 'EMPCODE', NULL, NULL, NULL), "
                           "('RZ1', 3, 'C', 'A', 'WAGE_TYPE', NULL, NULL, NULL), ('RZ1', 4, 'D', 'A', 'START_DATE', 'dd/mm/yyyy', NULL, NULL), "
                           "('RZ1', 5, 'E', 'A', 'END_DATE', 'dd/mm/yyyy', NULL, NULL), ('RZ1', 6, 'F', 'N', 'DAY', NULL, NULL, NULL), "
                           "('RZ1', 7, 'G', 'A', 'UNIT_VALUES', NULL, NULL, NULL), ('RZ2', 1, 'A', 'A', 'EMPCODE', NULL, NULL, NULL), "
                           "('RZ2', 2, 'B', 'A', 'DATE', 'dd/mm/yyyy', NULL, NULL), ('RZ2', 3, 'C', 'N', 'DAY', NULL, NULL, NULL), "
                           "('RZ2', 4, 'D', 'A', 'WAGE_TYPE', NULL, NULL, NULL), "
                           "('QUENBYH1', 1, NULL, NULL, 'FIX', NULL, 'HDR', ';'), ('QUENBYH1', 2, NULL, NULL, 'STDATE', 'yyyymmdd', NULL, ';'), "
                           "('QUENBYH1', 3, NULL, NULL, 'EDDATE', 'yyyymmdd', NULL, NULL), ('QUENBY', 1, NULL, NULL, 'EMPCODE', NULL, NULL, ';'), "
                           "('QUENBY', 2, NULL, NULL, 'CODE', NULL, NULL, ';'), ('QUENBY', 3, NULL, NULL, 'AMOUNT', NULL, NULL, ';'), "
                           "('QUENBY', 4, NULL, NULL, 'FREQ', NULL, NULL, NULL)"));
  c.execSql(QStringLiteral("INSERT INTO GLPARA (CODE, \"KEY\", PARAMETER) VALUES ('INTERFAC', 'EXCELFILE', :T)"), {{QStringLiteral("T"), kTemplate}});
  c.execSql(QStringLiteral("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE) SELECT '202407', '1', EMP_NO FROM EMPLOYEE"));
  c.execSql(QStringLiteral("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT) "
                           "WITH l(k, code) AS (VALUES (0, 'SAL'), (1, 'ALW'), (2, 'BON'), (3, 'BON'), (4, 'OT'), (5, 'DED')) "
                           "SELECT EMP_NO, '202407', '1', code, 100 + k * 10.25 + rowid % 7 FROM EMPLOYEE, l"));
  c.commit();
}

struct Figures {
  double ms = 0, mb = 0, pauseMs = 0;
};

// The cells of a workbook, read back (untimed) so that the fresh workbook gets exactly the same ones.
struct CellCopy {
  int sheet, row, column;
  bool number;
  QString text;
  double value;
};

int child(const QString& mode, const QString& dbPath, const QString& out) {
  dialogs::setMode(dialogs::Mode::Unattended);
  db::Connection c;
  c.ConnectPath = dbPath;
  c.connect();
  QElapsedTimer t;
  long count = 0;
  qint64 longestPause = 0;  // between two steps of the leave export, from its first to its last
  if (mode == QLatin1String("leave")) {
    // A progress that never stops the run: its queries pause to ask it, as under the screen. Each
    // step is where the progress window would handle the window system's events.
    QElapsedTimer sinceStep;
    const auto step = [&] {
      if (sinceStep.isValid()) longestPause = std::max(longestPause, sinceStep.nsecsElapsed() / 1000000);
      sinceStep.start();
      return true;
    };
    menu::LeaveExport e(c, {[](int, const QString&) {}, step, [] {}});
    t.start();
    if (e.ExportLeaveWorkbook({QDate(2024, 1, 1), QDate(2024, 12, 31), out, 2024, 7, QString()}) != menu::ExportResult::Completed) return 2;
    count = e.RowsWritten[0] + e.RowsWritten[1];
  } else if (mode == QLatin1String("cells")) {
    std::vector<CellCopy> cells;
    {
      auto book = workbook::Workbook::open(out + QStringLiteral(".source"));
      for (int s = 0; s < 2; ++s)
        for (int r = 4; r <= book->sheet(s).lastRow(); ++r)
          for (int col = 0; col < 7; ++col) {
            const workbook::Cell cell = book->sheet(s).cell(r, col);
            if (!cell.isEmpty()) cells.push_back({s, r, col, cell.type == workbook::CellType::Number, cell.text, cell.number});
          }
    }
    t.start();
    workbook::WriteBlankXlsx(out + QStringLiteral(".blank"), {QStringLiteral("Absences"), QStringLiteral("Leave days")});
    workbook::XlsxTemplateWriter w(out + QStringLiteral(".blank"));
    for (const CellCopy& cell : cells) {
      if (cell.number) w.setNumber(cell.sheet, cell.row, cell.column, cell.value);
      else w.setText(cell.sheet, cell.row, cell.column, cell.text);
    }
    w.saveAs(out);
    count = static_cast<long>(cells.size());
  } else if (mode == QLatin1String("outbound")) {
    menu::PayrollFile f(c, {});
    t.start();
    if (f.ExportPayrollFile({out, 202407, QString()}) != menu::ExportResult::Completed) return 2;
    count = f.LinesWritten;
  } else {  // raw: the same sums through SQLite's own interface, one line each
    sqlite3* h = nullptr;
    t.start();
    sqlite3_open_v2(db::databaseFileFor(dbPath).toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h,
                       "SELECT D.EMPCODE, M.PSCODE, SUM(AMOUNT), M.UNIT_VALUES FROM P_DTRXAW D JOIN P_HTRX H ON H.EMPCODE = D.EMPCODE AND "
                       "H.PERIOD = D.PERIOD JOIN EMPLOYEE E ON E.EMP_NO = D.EMPCODE JOIN PSINTERFACE M ON M.QZCODE = D.ALLW_DED_CODE WHERE D.PERIOD = '202407' AND AMOUNT <> 0 "
                       "GROUP BY D.EMPCODE, ALLW_DED_CODE, M.PSCODE, M.UNIT_VALUES ORDER BY D.EMPCODE, ALLW_DED_CODE",
                       -1, &st, nullptr);
    FILE* f = std::fopen(out.toUtf8().constData(), "wb");
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::fprintf(f, "%s;%s;%.2f;%s\r\n", sqlite3_column_text(st, 0), sqlite3_column_text(st, 1), sqlite3_column_double(st, 2),
                   sqlite3_column_text(st, 3));
      ++count;
    }
    std::fclose(f);
    sqlite3_finalize(st);
    sqlite3_close(h);
  }
  std::printf("%lld %.1f %ld %lld\n", static_cast<long long>(t.elapsed()), peakMb(), count, static_cast<long long>(longestPause));
  return 0;
}

Figures runChild(const QString& mode, const QString& dbPath, const QString& out, long* count) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(), {mode, dbPath, out});
  p.waitForFinished(-1);
  const QStringList parts = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(u' ');
  if (p.exitCode() != 0 || parts.size() != 4) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(mode), p.readAllStandardError().constData());
    std::exit(1);
  }
  *count = parts[2].toLong();
  return {parts[0].toDouble(), parts[1].toDouble(), parts[3].toDouble()};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 4) return child(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  const int days = argc > 1 ? std::atoi(argv[1]) : 24;
  if (days < 12 || days > 336 || days % 12 != 0) {
    std::fprintf(stderr, "bench_exports: the leave days a employee are a multiple of 12 from 12 to 336, not %s\n", argv[1]);
    return 1;
  }

  QTemporaryDir tmp;
  const QString dbPath = tmp.filePath(QStringLiteral("db"));
  QDir().mkpath(dbPath);
  db::createPayrollDatabase(dbPath);
  {
    db::Connection c;
    c.ConnectPath = dbPath;
    c.connect();
    seed(c, days);
  }
  const QString leaveOut = tmp.filePath(QStringLiteral("out.xlsx"));
  std::vector<double> leave, cells, outbound, raw, leaveMb, cellsMb, leavePause;
  long rows = 0, cellCount = 0, lines = 0, rawLines = 0;
  for (int i = 0; i < 3; ++i) {
    const Figures l = runChild(QStringLiteral("leave"), dbPath, leaveOut, &rows);
    QFile::remove(tmp.filePath(QStringLiteral("fresh.xlsx.source")));
    QFile::copy(leaveOut, tmp.filePath(QStringLiteral("fresh.xlsx.source")));
    const Figures c = runChild(QStringLiteral("cells"), dbPath, tmp.filePath(QStringLiteral("fresh.xlsx")), &cellCount);
    const Figures o = runChild(QStringLiteral("outbound"), dbPath, tmp.filePath(QStringLiteral("out.txt")), &lines);
    const Figures r = runChild(QStringLiteral("raw"), dbPath, tmp.filePath(QStringLiteral("raw.txt")), &rawLines);
    leave.push_back(l.ms), leaveMb.push_back(l.mb), leavePause.push_back(l.pauseMs), cells.push_back(c.ms), cellsMb.push_back(c.mb);
    outbound.push_back(o.ms), raw.push_back(r.ms);
    std::printf("run %d: leave export %.0f ms (%.1f MB, longest pause %.0f ms), same cells fresh %.0f ms (%.1f MB), outbound %.0f ms, "
                "raw select %.0f ms\n",
                i + 1, l.ms, l.mb, l.pauseMs, c.ms, c.mb, o.ms, r.ms);
  }
  auto minOf = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::vector<double> leaveRatio, outRatio;
  for (size_t i = 0; i < leave.size(); ++i) leaveRatio.push_back(leave[i] / cells[i]), outRatio.push_back(outbound[i] / raw[i]);
  std::printf("leave export: %ld rows (%ld cells) of %d employees; per employee min %.3f ms, median %.3f ms; peak memory max %.1f MB "
              "(target under 150)\n",
              rows, cellCount, kEmployees, minOf(leave) / kEmployees, median(leave) / kEmployees, *std::max_element(leaveMb.begin(), leaveMb.end()));
  std::printf("leave export / same cells into a fresh workbook: min %.2f, median %.2f\n", minOf(leaveRatio), median(leaveRatio));
  std::printf("leave export: longest pause between two steps (the progress window's events): min %.0f ms, median %.0f ms, max %.0f ms "
              "(target about a second at most)\n",
              minOf(leavePause), median(leavePause), *std::max_element(leavePause.begin(), leavePause.end()));
  std::printf("outbound file: %ld lines (raw select %ld); outbound / raw select to a file: min %.2f, median %.2f (target within 2)\n", lines,
              rawLines, minOf(outRatio), median(outRatio));
  return 0;
}
