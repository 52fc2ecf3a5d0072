// The payroll-history import of one workbook of 10,000 rows x 40 columns (1,000 employees, ten
// periods, 30 allowance and deduction columns), totals, contributions and report columns
// included, on a database that already holds two years of the payroll's own history (24,000
// headers, 240,000 lines). Each import runs in a child process of its own so that its peak
// resident memory is its own: the first import, then a second over the first, three times on a
// fresh copy. The parent prints the time per row, the peak memory (target: under 150 MB) and the
// ratio second / first (target: within 1.3), min and median.
//   bench_history_import                 everything
//   bench_history_import DB FOLDER       one import of FOLDER's workbooks into DB
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "menu/history/PayrollHistory.h"
#include "platform/db/Db.h"

using namespace vh;

namespace {

// One employee per index, numbered B00000 to B00999 in both the seeded EMPLOYEE table and the
// workbook's column A; with kPeriods this gives the 10,000 workbook rows.
constexpr int kEmployees = 1000;
constexpr int kPeriods = 10;
// The allowance and deduction columns A01 to A30, which follow the ten fixed headings to make the
// workbook's 40 columns.
constexpr int kCodes = 30;
// Each run takes a fresh copy of the seeded database and imports into it twice, so the second
// import always lands on the first one's rows.
constexpr int kRuns = 3;

// Reads VmHWM, the resident-memory high-water mark, from Linux's /proc/self/status and turns its
// kB into MB, e.g. 153600 kB gives 150.0. Returns -1 when the file can't be opened or the line is
// missing.
double peakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression re(QStringLiteral("^VmHWM:\\s+(\\d+)\\s+kB"), QRegularExpression::MultilineOption);
  const auto m = re.match(QString::fromLatin1(f.readAll()));
  return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : -1;
}

// Turns a zero-based index into a two-digit code: code(0) is "A01" and code(29) is "A30". This is
// the same form as printf('A%02d') in seed, so the history lines A01 to A10 share codes with the
// workbook columns.
QString code(int i) { return QStringLiteral("A%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

// The schema comes first, then the seed script runs outside any transaction. All the bulk rows
// after it go into one transaction that ends with the commit at the end.
void seed(const QString& path) {
  db::createPayrollDatabase(path);
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  QFile rates(QStringLiteral(VH_SOURCE_DIR "/examples/seed-payroll-history.sql"));
  rates.open(QIODevice::ReadOnly);
  c.execSql(QString::fromUtf8(rates.readAll()));
  c.beginTransaction();
  const std::map<QString, QVariant> n{{QStringLiteral("N"), kEmployees}};
  // The birth dates step one month per employee over a 480-month cycle from 1960-01-15, so
  // employee 13 is born on 1961-02-15.
  c.execSql(QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, DOB, FUND_LEVY, COMPANY_CODE, DEPARTMENT_CODE) "
                           "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i + 1 < :N) "
                           "SELECT printf('B%05d', i), 'Employee ' || i, date('1960-01-15', printf('+%d months', i % 480)), "
                           "'CLASS1', 'AB12', 'D' || (i % 9) FROM e"),
            n);
  // Each code gets an ALLOWNCE row for each of 2014, 2015 and 2016. IS_FUND cycles with k % 3
  // through "O", "A" and empty, so A01 is "O", A02 is "A" and A03 is empty.
  for (int k = 0; k < kCodes; ++k)
    for (const char* year : {"2014", "2015", "2016"})
      c.execSql(QStringLiteral("INSERT INTO ALLOWNCE (ALLOW_CODE, \"YEAR\", \"DESC\", IS_FUND) VALUES (:C, :Y, :D, :F)"),
                {{QStringLiteral("C"), code(k)}, {QStringLiteral("Y"), QString::fromLatin1(year)},
                 {QStringLiteral("D"), QStringLiteral("ALLOWANCE ") + code(k)},
                 {QStringLiteral("F"), k % 3 == 0 ? QStringLiteral("O") : k % 3 == 1 ? QStringLiteral("A") : QString()}});
  // The payroll's own history of 2014 and 2015: a header, its YTDEMPL row and ten lines each.
  c.execSql(QStringLiteral("CREATE TEMP TABLE P AS WITH RECURSIVE p(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM p WHERE i < 23) "
                           "SELECT printf('%04d%02d', 2014 + i / 12, 1 + i % 12) AS v FROM p"));
  // The temp table P holds the 24 periods 201401 to 201512; i = 13 gives 201502. Crossing it with
  // EMPLOYEE gives 1,000 × 24 = 24,000 headers.
  c.execSql(QStringLiteral("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC, CPFEMPEE, CPFEMPER, TOTAL_CPF) "
                           "SELECT P.v, '1', e.EMP_NO, 3000, -600, 510, 1110 FROM EMPLOYEE e, P"));
  // One YTDEMPL row per header, using the header's own key.
  c.execSql(QStringLiteral("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, CPFOWWAGE, CPFAWWAGE) "
                           "SELECT EMPCODE, PERIOD, CYCLE, 3000, 0 FROM P_HTRX"));
  // Crossing each header with k = 1..10 gives ten lines per header, 240,000 in all, with codes A01
  // to A10 and amounts 10 to 100.
  c.execSql(QStringLiteral("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT) "
                           "SELECT h.EMPCODE, h.PERIOD, h.CYCLE, printf('A%02d', k.value), 10 * k.value FROM P_HTRX h, "
                           "(WITH RECURSIVE k(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM k WHERE value < 10) SELECT value FROM k) k"));
  c.commit();
}

// toHtmlEscaped replaces &, <, > and the double quote, so any heading or employee number stays
// well-formed XML inside <t>.
QByteArray esc(const QString& s) { return s.toHtmlEscaped().toUtf8(); }

// A workbook as a spreadsheet program writes one: text cells inline, numbers as numbers.
void writeWorkbook(const QString& path) {
  QuaZip zip(path);
  zip.open(QuaZip::mdCreate);
  auto add = [&](const char* name, const QByteArray& data) {
    QuaZipFile f(&zip);
    f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)));
    f.write(data);
    f.close();
  };
  // The package is kept minimal. The root relationship r1 points to xl/workbook.xml, whose single
  // sheet "History" names r:id s1, and s1 resolves in workbook.xml.rels to worksheets/sheet1.xml,
  // so these ids have to match across the four parts.
  add("[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  add("_rels/.rels",
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>");
  add("xl/workbook.xml",
      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"History\" sheetId=\"1\" r:id=\"s1\"/></sheets></workbook>");
  add("xl/_rels/workbook.xml.rels",
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"s1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/></Relationships>");
  // The ten fixed headings plus the 30 codes fill row 1, in the same order as the cells written
  // below.
  QStringList headings = {"EMPCODE", "PERIOD", "CYCLE", "BASIC", "NPL", "CPFEMPEE", "CPFEMPER", "NETT_WAGE", "SDL", "PAYDAY"};
  for (int k = 0; k < kCodes; ++k) headings << code(k);
  // The whole sheet is built as one in-memory QByteArray before it is added to the archive.
  QByteArray sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  auto text = [](const QString& ref, const QString& t) {
    return "<c r=\"" + ref.toLatin1() + "\" t=\"inlineStr\"><is><t>" + esc(t) + "</t></is></c>";
  };
  // Writing with 15 significant digits keeps every value exact: 425.0 is written as "425" and
  // -120.5 as "-120.5".
  auto number = [](const QString& ref, double v) {
    return "<c r=\"" + ref.toLatin1() + "\"><v>" + QByteArray::number(v, 'g', 15) + "</v></c>";
  };
  // Maps a zero-based column to its letters and is correct up to two letters (index 701). For
  // example, 9 gives J, 10 gives K and 39 gives "A" + 'A'+13, which is AN.
  auto col = [](int c) {
    return c < 26 ? QString(QChar('A' + c)) : QString(QChar('A' + c / 26 - 1)) + QChar('A' + c % 26);
  };
  sheet += "<row r=\"1\">";
  for (int c = 0; c < headings.size(); ++c) sheet += text(col(c) + "1", headings[c]);
  sheet += "</row>";
  // Row 1 holds the headings. r is incremented before each data row, so the data runs from row 2
  // to row 10,001.
  int r = 1;
  // Periods form the outer loop, so the rows are grouped by period: 201601 to 201610, all within
  // the PayYear 2016 that child sets.
  for (int p = 0; p < kPeriods; ++p)
    for (int e = 0; e < kEmployees; ++e) {
      ++r;
      const QString row = QString::number(r);
      sheet += "<row r=\"" + row.toLatin1() + "\">";
      sheet += text("A" + row, QStringLiteral("B%1").arg(e, 5, 10, QLatin1Char('0')));
      sheet += number("B" + row, 201601 + p);
      sheet += number("C" + row, 1);
      // The basic pay is 2500 to 6400 in steps of 100; employee 7 gets 3200.
      const double basic = 2500 + e % 40 * 100;
      sheet += number("D" + row, basic);
      // Only every seventh employee has an NPL cell, and the other rows omit column E entirely.
      if (e % 7 == 0) sheet += number("E" + row, -120.5);
      // The fixed columns derive from basic: for basic 3200 they are 640, 544 and 2710.
      sheet += number("F" + row, basic * 0.2);
      sheet += number("G" + row, basic * 0.17);
      sheet += number("H" + row, basic * 0.8 + 150);
      sheet += number("I" + row, 11.25);
      sheet += number("J" + row, 22);
      for (int k = 0; k < kCodes; ++k) {
        // Skips about a quarter of the code cells, e.g. e = 0, k = 0, p = 0, so that the rows are
        // sparse.
        if ((e + k + p) % 4 == 0) continue;                       // empty cell
        // The value is zero when (e + k) % 11 == 0. Otherwise every fifth code (k = 4, 9, …) is
        // negative, -(5 + k), e.g. -9 for k = 4, and the rest are 10 × (k + 1) + e % 13, e.g. 27
        // for e = 7, k = 1.
        const double v = (e + k) % 11 == 0 ? 0 : (k % 5 == 4 ? -(5 + k) : 10 * (k + 1) + e % 13);
        // Code k sits at column 10 + k, so A01 is in K and A30 is in AN.
        sheet += number(col(10 + k) + row, v);
      }
      sheet += "</row>";
    }
  sheet += "</sheetData></worksheet>";
  add("xl/worksheets/sheet1.xml", sheet);
  zip.close();
}

int child(const QString& path, const QString& folder) {
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  QElapsedTimer t;
  // The timer starts after connecting, so the figure covers building TDataModule2 and the import
  // only.
  t.start();
  TDataModule2 m(c);
  m.ImportFolder = folder;
  m.PayYear = QStringLiteral("2016");
  m.UserId = QStringLiteral("BENCH");
  m.CalculateGross = true;
  m.CalculateNett = true;
  const HistoryRunOutcome out = m.ImportPayrollHistory();
  const double ms = t.nsecsElapsed() / 1e6;
  // An import with any error rows, or without its totals run, exits 1. runChild then returns a
  // zero Measure, which main treats as a failure.
  if (!out.TotalsRun || out.ErrorRows) {
    std::fprintf(stderr, "the import did not run clean: %d error rows\n", out.ErrorRows);
    return 1;
  }
  // Prints three fields: milliseconds, peak MB and the count of written keys. runChild checks that
  // there are at least three but uses only the first two.
  std::printf("%.1f %.1f %zu\n", ms, peakMb(), m.WrittenKeys().size());
  return 0;
}

struct Measure {
  double ms = 0, peak = 0;
};

// Reruns this executable with two arguments so that main takes the child path. The child's stderr
// is forwarded so that its failure message shows.
Measure runChild(const QString& db, const QString& folder) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QCoreApplication::applicationFilePath(), {db, folder});
  p.waitForFinished(-1);
  // SkipEmptyParts drops empty fields. Any trailing newline stays on the last field, which is
  // never read as a number.
  const QStringList f = QString::fromLatin1(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
  if (p.exitCode() != 0 || f.size() < 3) return {};
  return {f[0].toDouble(), f[1].toDouble()};
}

// Copies the database file with its WAL and shared-memory files when they exist. Any old target
// file is removed first because QFile::copy does not overwrite an existing file.
void copyDatabase(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const QString name = QString::fromLatin1(db::kFolderDatabaseFile) + QString::fromLatin1(suffix);
    QFile::remove(to + "/" + name);
    if (QFile::exists(from + "/" + name)) QFile::copy(from + "/" + name, to + "/" + name);
  }
}

// Takes v by value so the caller's order is kept. With kRuns = 3 it returns the middle value, at
// index 1.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen is set only when no platform is given, so a caller can still choose another one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Three arguments (program, database, folder) mark a child run.
  if (argc == 3) return child(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));

  QTemporaryDir dir;
  const QString seeded = dir.filePath("seeded"), folder = dir.filePath("workbooks");
  QDir().mkpath(folder);
  QElapsedTimer t;
  t.start();
  seed(seeded);
  writeWorkbook(folder + "/HISTORY.XLSX");
  std::printf("seeded and wrote %d rows x %d columns in %.1f s\n", kEmployees * kPeriods, 10 + kCodes, t.elapsed() / 1000.0);

  std::vector<double> first, second, ratio, peak;
  for (int k = 0; k < kRuns; ++k) {
    const QString db = dir.filePath(QStringLiteral("run%1").arg(k));
    copyDatabase(seeded, db);
    const Measure a = runChild(db, folder);
    const Measure b = runChild(db, folder);
    if (a.ms <= 0 || b.ms <= 0) {
      std::printf("an import failed\n");
      return 1;
    }
    first.push_back(a.ms);
    second.push_back(b.ms);
    ratio.push_back(b.ms / a.ms);
    // The run's peak is the larger of its two imports.
    peak.push_back(std::max(a.peak, b.peak));
    // The time per row uses the first import over its 10,000 rows.
    std::printf("run %d: first %.0f ms (%.3f ms/row, peak %.1f MB)  second %.0f ms (peak %.1f MB)  second/first %.2f\n", k + 1, a.ms,
                a.ms / (kEmployees * kPeriods), a.peak, b.ms, b.peak, b.ms / a.ms);
  }
  const int rows = kEmployees * kPeriods;
  std::printf("first import per row: min %.3f ms  median %.3f ms\n", *std::min_element(first.begin(), first.end()) / rows,
              median(first) / rows);
  std::printf("second / first: min %.2f  median %.2f\n", *std::min_element(ratio.begin(), ratio.end()), median(ratio));
  std::printf("peak memory: max %.1f MB\n", *std::max_element(peak.begin(), peak.end()));
  return 0;
}
