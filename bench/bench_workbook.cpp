// The workbook readers in one run: the same 20,000 rows of 40 columns as an XLSX workbook, an
// XLS workbook (15,000 rows, to stay under 10 MB) and a CSV file, each through its reader's
// validation and import passes (template rows, routing to a recording importer), by the file's name
// and as the run reads a file of a set (opened once, its fingerprint and piece digests taken, each
// piece a pass reads held to them: "as a set's file", against the same open file without those
// checks); the layer's own
// walk of every cell of each workbook; the peak memory of a process that only opens and walks one
// workbook ("--walk FILE"), and of one that only reads one workbook through the reader's two passes
// ("--passes DATABASE FILE [--set]"), each run as a child so that its high-water mark is that file's alone;
// and the time until sheets nested millions of elements deep are refused, each made and refused in
// a child of its own ("--refuse FILE LEVELS EVERY"), so that what those cost stays out of the
// figures of this process.
// Every figure is printed as "name: value" so that two builds can be compared by ratios
// (bench/compare-workbook).
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "import/session/ImportState.h"
#include "import/session/SetHubFiles.h"
#include "platform/files/OpenFile.h"
#include "import/logs/ImportLogs.h"
#include "import/session/TemplateRows.h"
#include "import/read/TextReader.h"
#include "import/read/WorkbookReader.h"
#include "platform/db/Db.h"
#include "platform/workbook/Workbook.h"
#include "tests/platform/workbook/MakeWorkbooks.h"

using namespace vh;

namespace {

constexpr int kRows = 20000;
constexpr int kXlsRows = 15000;
constexpr int kCols = 40;

class RecordingImporters : public RowImporters {
 public:
  long calls = 0;
  void ProcessEmployeeRow(const QString&, ImportPass) override { ++calls; }
  void WriteEmployeeRecord(const QString&, ImportPass) override { ++calls; }
  void WriteSelfServiceAccount(const QString&, const QString&, const QString&, const QString&) override { ++calls; }
  void MarkEmployeeUpdated(const QString&) override { ++calls; }
  void ImportCareerByTemplate(ImportPass) override { ++calls; }
  void ImportCareerCsvRow(ImportPass) override { ++calls; }
  void ImportLeaveRow(ImportPass) override { ++calls; }
  void ImportAllowanceRow(ImportPass) override { ++calls; }
  void ImportAllowanceByPosition(ImportPass, const QString&) override { ++calls; }
  void ImportBankFileRow(ImportPass) override { ++calls; }
  void ImportFamilyRow(ImportPass, TemplateRows&) override { ++calls; }
  void ImportCodeMasterRow(ImportPass) override { ++calls; }
  void ImportAllowanceMasterRow(ImportPass) override { ++calls; }
  void ImportCarriedForwardRow(ImportPass) override { ++calls; }
  void ImportCareerSheetRow(ImportPass) override { ++calls; }
  void ImportCustomerAllowanceRow(ImportPass) override { ++calls; }
};

QString typeOf(int c) { return c == 0 ? "A" : c % 4 == 1 ? "N" : c % 4 == 2 ? "I" : c % 4 == 3 ? "D" : "A"; }

// The cell of row i, column c: its CSV text, and how the workbook holds it.
struct Value {
  QByteArray csv;
  QString text;     // a shared string when not empty
  double number = 0;
  bool date = false;
};

Value valueOf(int i, int c) {
  Value v;
  const QString t = typeOf(c);
  if (c == 0) v.text = "E" + QString::number(100000 + i);
  else if (t == "N") v.number = i % 5000 + 0.25;
  else if (t == "I") v.number = i % 97;
  else if (t == "D") {
    const QDate d(2023, 1 + i % 9, 15);
    v.number = QDate(1899, 12, 30).daysTo(d);
    v.date = true;
    v.csv = d.toString("dd/MM/yyyy").toLatin1();
  } else if (c % 8 == 0) {
    v.text = "Name, with comma " + QString::number(i);
    v.csv = "\"" + v.text.toLatin1() + "\"";
  } else {
    v.text = "Text value " + QString::number(c);
  }
  if (v.csv.isEmpty()) v.csv = v.text.isEmpty() ? workbook::NumberText(v.number).toLatin1() : v.text.toLatin1();
  return v;
}

void writeCsv(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QByteArray line;
  for (int c = 0; c < kCols; ++c) line += (c ? "," : "") + QByteArray("COL") + QByteArray::number(c);
  f.write(line + "\r\n");
  for (int i = 0; i < kRows; ++i) {
    line.clear();
    for (int c = 0; c < kCols; ++c) line += (c ? "," : "") + valueOf(i, c).csv;
    f.write(line + "\r\n");
  }
}

QByteArray esc(const QString& s) { return s.toHtmlEscaped().toUtf8(); }

void writeXlsx(const QString& path) {
  QuaZip zip(path);
  zip.open(QuaZip::mdCreate);
  auto add = [&](const char* name, const QByteArray& data) {
    QuaZipFile f(&zip);
    f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)));
    f.write(data);
    f.close();
  };
  add("[Content_Types].xml",
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  add("_rels/.rels",
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>");
  add("xl/workbook.xml",
      "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
      "<sheet name=\"Data\" sheetId=\"1\" r:id=\"s1\"/></sheets></workbook>");
  add("xl/_rels/workbook.xml.rels",
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"s1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"st\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"ss\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
      "Target=\"sharedStrings.xml\"/></Relationships>");
  add("xl/styles.xml",
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
  QHash<QString, int> index;
  QStringList strings;
  auto sst = [&](const QString& s) {
    auto it = index.find(s);
    if (it != index.end()) return *it;
    strings << s;
    return *index.insert(s, strings.size() - 1);
  };
  QByteArray sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                     "<dimension ref=\"A1:AN" + QByteArray::number(kRows + 1) + "\"/><sheetData>";
  for (int i = -1; i < kRows; ++i) {
    const QByteArray r = QByteArray::number(i + 2);
    sheet += "<row r=\"" + r + "\">";
    for (int c = 0; c < kCols; ++c) {
      const QByteArray ref = workbook::ColumnLetters(c).toLatin1() + r;
      if (i < 0) {
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(sst("COL" + QString::number(c))) + "</v></c>";
        continue;
      }
      const Value v = valueOf(i, c);
      if (!v.text.isEmpty())
        sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(sst(v.text)) + "</v></c>";
      else
        sheet += "<c r=\"" + ref + "\"" + (v.date ? " s=\"1\"" : "") + "><v>" + workbook::NumberText(v.number).toLatin1() +
                 "</v></c>";
    }
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  add("xl/worksheets/sheet1.xml", sheet);
  QByteArray sstXml = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                      "uniqueCount=\"" + QByteArray::number(strings.size()) + "\">";
  for (const QString& s : strings) sstXml += "<si><t>" + esc(s) + "</t></si>";
  sstXml += "</sst>";
  add("xl/sharedStrings.xml", sstXml);
  zip.close();
}

// The same rows as an XLS workbook as spreadsheet programs write one: texts in the shared
// strings, whole numbers as RK cells, others as NUMBER cells, dates under a date format.
void writeXls(const QString& path) {
  using namespace workbook::testing;
  QHash<QByteArray, quint32> index;
  std::vector<QByteArray> strings;
  auto sst = [&](const QByteArray& s) {
    auto it = index.find(s);
    if (it != index.end()) return *it;
    strings.push_back(s);
    return *index.insert(s, quint32(strings.size() - 1));
  };
  QByteArray cells;
  for (int i = -1; i < kXlsRows; ++i) {
    const int row = i + 2;
    for (int c = 0; c < kCols; ++c) {
      if (i < 0) {
        cells += biff::LabelSst(row, c, sst("COL" + QByteArray::number(c)));
        continue;
      }
      const Value v = valueOf(i, c);
      if (!v.text.isEmpty()) cells += biff::LabelSst(row, c, sst(v.text.toLatin1()));
      else if (v.number == std::trunc(v.number)) cells += biff::Rk(row, c, qint32(v.number), v.date ? 1 : 0);
      else cells += biff::Number(row, c, v.number, v.date ? 1 : 0);
    }
  }
  const QByteArray globals = biff::Xf(0) + biff::Xf(14) + biff::SstRecords(strings);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(CompoundFile(WorkbookStream(globals, {{"Data", cells}}), nullptr, 12));
}

long statusKb(const char* key) {
  QFile f("/proc/self/status");
  f.open(QIODevice::ReadOnly);
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith(key)) return l.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
  return 0;
}

// Opens one workbook and reads every cell of its first sheet, row by row in one reading; prints the
// time and the process's peak resident memory. Without a file, the peak of the process alone.
int walkOnly(const QString& file) {
  QElapsedTimer t;
  t.start();
  long cells = 0;
  if (!file.isEmpty()) {
    auto book = workbook::Workbook::open(file);
    workbook::Sheet& s = book->sheet(0);
    for (int r = s.nextRow(0); r > 0; r = s.nextRow(r))
      for (int c = 0; c < kCols; ++c) cells += !s.cell(r, c).isEmpty();
  }
  std::printf("walk seconds: %.3f\nwalk cells: %ld\npeak kB: %ld\n", t.nsecsElapsed() / 1e9, cells, statusKb("VmHWM:"));
  return 0;
}

// The figures ("name: value") a child run with `args` printed.
std::map<QByteArray, double> childFigures(const QStringList& args) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(), args);
  p.waitForFinished(600000);
  std::map<QByteArray, double> figures;
  for (const QByteArray& l : p.readAllStandardOutput().split('\n'))
    if (const qsizetype colon = l.indexOf(':'); colon > 0) figures[l.left(colon + 1)] = l.mid(colon + 1).trimmed().toDouble();
  return figures;
}

// The figure `key` a child run with `args` printed; -1 when it printed none.
double childFigure(const QStringList& args, const char* key) {
  const auto figures = childFigures(args);
  const auto it = figures.find(QByteArray(key));
  return it == figures.end() ? -1 : it->second;
}

// The peak memory of a child walking the file.
long childPeakKb(const QString& file) { return long(childFigure({QStringLiteral("--walk"), file}, "peak kB:")); }

// Writes a sheet nested `levels` deep (one in `every` elements named apart) into the file, then
// prints the time until the reader refuses it, read to its end, and the file's size. Making such
// a file costs hundreds of megabytes, which are this child's, not the readers'.
int refuseOnly(const QString& file, int levels, int every) {
  using namespace workbook::testing;
  WriteXlsx(file, XlsxParts(SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", NestedElements(levels, every))));
  std::printf("refused bytes: %lld\n", static_cast<long long>(QFileInfo(file).size()));
  QElapsedTimer t;
  t.start();
  try {
    (void)workbook::Workbook::open(file)->sheet(0).lastRow();
    std::printf("it was read\n");
  } catch (const workbook::WorkbookError&) {
  }
  std::printf("refused seconds: %.3f\n", t.nsecsElapsed() / 1e9);
  return 0;
}

long residentKb() {
  QFile f("/proc/self/status");
  f.open(QIODevice::ReadOnly);
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').first().toLong();
  return 0;
}

// How the reader's passes get their workbook: by its name; as a file of a set whose every piece
// each pass reads is held to the digests taken when the set opened it (the run's way); or through
// the same open file, fingerprinted, without those checks (the run's way before them).
enum class Reading { ByName, SetFile, SetFileUnchecked };

// The reader's validation and import passes over one workbook, opened as `how` says.
int readerPasses(WorkbookReaderParts parts, const QString& file, Reading how) {
  SetHubFiles set;
  std::shared_ptr<files::OpenFile> open;
  if (how == Reading::SetFile) {
    const SetHubFile& opened = set.open(file);
    parts.File = opened.File.get();
    parts.Pieces = opened.Pieces;
  } else if (how == Reading::SetFileUnchecked) {
    open = files::OpenFile::open(file, nullptr);
    FingerprintOf(*open);
    parts.File = open.get();
  }
  return ReadWorkbook(parts, "EMP_BNK", vh::ImportPass::Validate, file) + ReadWorkbook(parts, "EMP_BNK", vh::ImportPass::Import, file);
}

// Reads one workbook through the reader's two passes (as a set's file with "--set"), with the
// template rows of the database given, and prints the process's peak resident memory.
int passesOnly(const QString& dbPath, const QString& file, bool asASet) {
  db::Connection conn(QStringLiteral("Bench.Child"));
  conn.ConnectPath = dbPath;
  conn.connect();
  ImportRunState st;
  ImportLogs logs(st, conn.name());
  logs.OpenLogDatasets();
  RecordingImporters importers;
  const int rows = readerPasses({conn, st, logs, importers}, file, asASet ? Reading::SetFile : Reading::ByName);
  std::printf("rows: %d\npeak kB: %ld\n", rows, statusKb("VmHWM:"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc >= 2 && qstrcmp(argv[1], "--walk") == 0) return walkOnly(argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString());
  if (argc >= 5 && qstrcmp(argv[1], "--refuse") == 0)
    return refuseOnly(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt(), QByteArray(argv[4]).toInt());
  if (argc >= 4 && qstrcmp(argv[1], "--passes") == 0)
    return passesOnly(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argc >= 5 && qstrcmp(argv[4], "--set") == 0);
  QTemporaryDir dir;
  const QString dbPath = dir.filePath("db");
  QDir().mkpath(dbPath);
  db::createPayrollDatabase(dbPath);
  db::Connection conn(QStringLiteral("Bench.Connection"));
  conn.ConnectPath = dbPath;
  conn.connect();
  for (int c = 0; c < kCols; ++c)
    conn.execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, SIZE, EXCEL_COL) "
                 "VALUES ('EMP_BNK', :N, :F, :T, 40, :X)",
                 {{"N", c + 1}, {"F", c == 0 ? QString("EMP_NO") : QString("COL%1").arg(c)}, {"T", typeOf(c)},
                  {"X", workbook::ColumnLetters(c)}});
  const QString csv = dir.filePath("bench.csv");
  const QString xlsx = dir.filePath("bench.xlsx");
  const QString xls = dir.filePath("bench.xls");
  writeCsv(csv);
  writeXlsx(xlsx);
  writeXls(xls);

  // The layer alone: every cell of the sheet, with the resident memory after the first and the last row.
  auto walk = [&](const QString& file, long* afterFirst, long* afterLast) {
    QElapsedTimer t;
    t.start();
    long cells = 0;
    auto book = workbook::Workbook::open(file);
    workbook::Sheet& s = book->sheet(0);
    for (int r = s.nextRow(1); r > 0; r = s.nextRow(r)) {
      for (int c = 0; c < kCols; ++c) cells += !s.cell(r, c).isEmpty();
      if (r == 2) *afterFirst = residentKb();
    }
    *afterLast = residentKb();
    return std::make_pair(t.nsecsElapsed() / 1e9, cells);
  };
  const long before = residentKb();
  long xlsxFirst = 0, xlsxLast = 0, xlsFirst = 0, xlsLast = 0;
  const auto [xlsxWalk, xlsxCells] = walk(xlsx, &xlsxFirst, &xlsxLast);
  const auto [xlsWalk, xlsCells] = walk(xls, &xlsFirst, &xlsLast);

  // Sheets that nest elements millions deep (a file of 17 KB, and one of 1.3 MB within the inflate
  // limits): the time until the reader refuses them, each in a child (what the files and their
  // refusals cost is theirs, not the readers').
  auto refused = [&](const char* name, int levels, int every) {
    const QStringList args = {QStringLiteral("--refuse"), dir.filePath(QString::fromLatin1(name)), QString::number(levels),
                              QString::number(every)};
    auto figures = childFigures(args);
    return std::make_pair(figures.count("refused seconds:") ? figures["refused seconds:"] : -1.0, qint64(figures["refused bytes:"]));
  };
  const auto deepSmall = refused("deep-small.xlsx", 2300000, 0);
  const auto deepLarge = refused("deep-large.xlsx", 14000000, 48);

  ImportRunState st;
  ImportLogs logs(st, conn.name());
  logs.OpenLogDatasets();
  RecordingImporters importers;
  TextReaderParts textParts{conn, st, logs, importers};
  QElapsedTimer t;
  t.restart();
  const int textRows = ReadTextFile(textParts, "EMP_BNK", vh::ImportPass::Validate, csv) + ReadTextFile(textParts, "EMP_BNK", vh::ImportPass::Import, csv);
  const double text = t.nsecsElapsed() / 1e9;

  WorkbookReaderParts bookParts{conn, st, logs, importers};
  t.restart();
  const int xlsxRows = readerPasses(bookParts, xlsx, Reading::ByName);
  const double xlsxReader = t.nsecsElapsed() / 1e9;
  t.restart();
  const int xlsRows = readerPasses(bookParts, xls, Reading::ByName);
  const double xlsReader = t.nsecsElapsed() / 1e9;
  // As a set's file, with and without the checks of its pieces, in turn, three times, so that
  // neither gains from the other's warm caches: the best of three each.
  double xlsxSet = 1e9, xlsSet = 1e9, xlsxOpen = 1e9, xlsOpen = 1e9;
  for (int round = 0; round < 3; ++round)
    for (auto [file, how, best] : {std::tuple{&xlsx, Reading::SetFile, &xlsxSet}, {&xlsx, Reading::SetFileUnchecked, &xlsxOpen},
                                   {&xls, Reading::SetFile, &xlsSet}, {&xls, Reading::SetFileUnchecked, &xlsOpen}}) {
      t.restart();
      readerPasses(bookParts, *file, how);
      *best = std::min(*best, t.nsecsElapsed() / 1e9);
    }

  std::printf("csv bytes: %lld\nxlsx bytes: %lld\nxls bytes: %lld\n", static_cast<long long>(QFileInfo(csv).size()),
              static_cast<long long>(QFileInfo(xlsx).size()), static_cast<long long>(QFileInfo(xls).size()));
  std::printf("text reader s: %.3f\n(%d rows in 2 passes)\n", text, textRows);
  std::printf("xlsx reader s: %.3f\n(%d rows in 2 passes)\n", xlsxReader, xlsxRows);
  std::printf("xls reader s: %.3f\n(%d rows in 2 passes)\n", xlsReader, xlsRows);
  std::printf("xlsx/text ratio: %.2f (target: at most 3)\n", xlsxReader / text);
  std::printf("xlsx reader as a set's file s: %.3f (unchecked %.3f, ratio %.2f)\n", xlsxSet, xlsxOpen, xlsxSet / xlsxOpen);
  std::printf("xls reader as a set's file s: %.3f (unchecked %.3f, ratio %.2f)\n", xlsSet, xlsOpen, xlsSet / xlsOpen);
  std::printf("xlsx walk s: %.3f\n(%ld cells)\n", xlsxWalk, xlsxCells);
  std::printf("xls walk s: %.3f\n(%ld cells)\n", xlsWalk, xlsCells);
  std::printf("resident kB: %ld before opening; xlsx %ld after the first row, %ld after the last; "
              "xls %ld after the first row, %ld after the last\n",
              before, xlsxFirst, xlsxLast, xlsFirst, xlsLast);
  std::printf("error rows: %d\n", logs.ErrorLogRowCount());
  std::printf("deep xlsx refused s: %.3f (%lld bytes)\ndeeper xlsx refused s: %.3f (%lld bytes)\n"
              "(deep sheets refused / xlsx walk ratio: %.3f and %.3f)\n",
              deepSmall.first, static_cast<long long>(deepSmall.second), deepLarge.first,
              static_cast<long long>(deepLarge.second), deepSmall.first / xlsxWalk, deepLarge.first / xlsxWalk);
  // Peak memory of a process reading each workbook, and of one reading none; of one reading each
  // through the reader's two passes; and of this process, which read every file (the deep sheets
  // aside: their children's peaks are their own).
  std::printf("process peak kB: %ld\nxlsx peak kB: %ld\nxls peak kB: %ld\n", childPeakKb(QString()), childPeakKb(xlsx),
              childPeakKb(xls));
  std::printf("xlsx reader peak kB: %.0f\nxls reader peak kB: %.0f\n",
              childFigure({QStringLiteral("--passes"), dbPath, xlsx}, "peak kB:"),
              childFigure({QStringLiteral("--passes"), dbPath, xls}, "peak kB:"));
  std::printf("xlsx reader as a set's file peak kB: %.0f\nxls reader as a set's file peak kB: %.0f\n",
              childFigure({QStringLiteral("--passes"), dbPath, xlsx, QStringLiteral("--set")}, "peak kB:"),
              childFigure({QStringLiteral("--passes"), dbPath, xls, QStringLiteral("--set")}, "peak kB:"));
  std::printf("bench peak kB: %ld\n", statusKb("VmHWM:"));
  return 0;
}
