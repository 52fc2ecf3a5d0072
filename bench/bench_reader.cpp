// The text reader against a plain split: the validation and import passes of a 10,000-line,
// 40-column CSV through the reader (template rows, checks, LOG lines, routing to a recording
// importer), and a loop that only splits the same file into fields. Prints both and their ratio.
// `bench_reader --blank-lines [MB]`: a CSV of a heading and MB megabytes (90 unless given) of
// blank lines through both passes, against a loop that only reads its lines: the time of each,
// their ratio, the LOG rows written, what the database grew by and the reader's peak memory, also
// for a tenth of the size first, so that what grows with the file shows.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include "import/session/ImportState.h"
#include "import/logs/ImportLogs.h"
#include "import/session/TemplateRows.h"
#include "import/read/HubFileLines.h"
#include "import/read/TextReader.h"
#include "platform/db/Db.h"

using namespace vh;

namespace {

constexpr int kLines = 10000;
constexpr int kCols = 40;

// Counts what it is given, as an importer that does no work would.
class RecordingImporters : public RowImporters {
 public:
  long calls = 0;
  long cells = 0;
  explicit RecordingImporters(ImportRunState& st) : st_(st) {}
  void ProcessEmployeeRow(const QString&, ImportPass) override { note(); }
  void WriteEmployeeRecord(const QString&, ImportPass) override { note(); }
  void WriteSelfServiceAccount(const QString&, const QString&, const QString&, const QString&) override { note(); }
  void MarkEmployeeUpdated(const QString&) override { note(); }
  void ImportCareerByTemplate(ImportPass) override { note(); }
  void ImportCareerCsvRow(ImportPass) override { note(); }
  void ImportLeaveRow(ImportPass) override { note(); }
  void ImportAllowanceRow(ImportPass) override { note(); }
  void ImportAllowanceByPosition(ImportPass, const QString&) override { note(); }
  void ImportBankFileRow(ImportPass) override { note(); }
  void ImportFamilyRow(ImportPass, TemplateRows&) override { note(); }
  void ImportCareerSheetRow(ImportPass) override { note(); }
  void ImportCustomerAllowanceRow(ImportPass) override { note(); }
  void ImportCodeMasterRow(ImportPass) override { note(); }
  void ImportAllowanceMasterRow(ImportPass) override { note(); }
  void ImportCarriedForwardRow(ImportPass) override { note(); }

 private:
  ImportRunState& st_;
  void note() {
    ++calls;
    cells += TemplateBuffer(st_).value(kCols - 1).size();
  }
};

QString typeOf(int c) { return c == 0 ? "A" : c % 4 == 1 ? "N" : c % 4 == 2 ? "I" : c % 4 == 3 ? "D" : "A"; }

void writeFile(const QString& path) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  QByteArray line;
  for (int c = 0; c < kCols; ++c) line += (c ? "," : "") + QByteArray("COL") + QByteArray::number(c);
  f.write(line + "\r\n");
  for (int i = 0; i < kLines; ++i) {
    line.clear();
    for (int c = 0; c < kCols; ++c) {
      if (c) line += ',';
      const QString t = typeOf(c);
      if (c == 0) line += "E" + QByteArray::number(100000 + i);
      else if (t == "N") line += QByteArray::number(i % 5000) + ".25";
      else if (t == "I") line += QByteArray::number(i % 97);
      else if (t == "D") line += "15/0" + QByteArray::number(1 + i % 9) + "/2023";
      else if (c % 8 == 0) line += "\"Name, with comma " + QByteArray::number(i) + "\"";
      else line += "Text value " + QByteArray::number(c);
    }
    f.write(line + "\r\n");
  }
}

double plainLoop(const QString& path, long* fields) {
  QElapsedTimer t;
  t.start();
  *fields = 0;
  for (int pass = 0; pass < 2; ++pass) {
    QStringList lines;
    ReadHubFileLines(path, lines, nullptr);
    for (const QString& l : lines) *fields += l.split(u',').size();
  }
  return t.nsecsElapsed() / 1e9;
}

qint64 bytesUnder(const QString& folder) {
  qint64 n = 0;
  for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) n += it.nextFileInfo().size();
  return n;
}

long peakKb() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

qint64 logRowCount(db::Connection& conn) {
  db::Query q(&conn, "SELECT COUNT(*) AS N FROM LOG");
  q.Open();
  return q.FieldByName("N").AsInteger();
}

// A heading and `mb` megabytes of blank lines through both passes, against reading its lines.
void blankLines(const QString& folder, const QString& dbPath, db::Connection& conn, TextReaderParts& parts, double mb) {
  const QString file = folder + "/blank.csv";
  {
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("EMP_NO,COL1\r\n");
    const QByteArray block = QByteArray("\r\n").repeated(1 << 19);  // 1 MB
    for (qint64 left = qint64(mb * (1 << 20)); left > 0; left -= block.size()) f.write(block.left(int(std::min<qint64>(left, block.size()))));
  }
  QElapsedTimer t;
  t.start();
  qint64 lines = 0;
  for (int pass = 0; pass < 2; ++pass) {
    HubFileLineReader in;
    in.open(file, nullptr);
    for (QString line; in.next(line);) ++lines;
  }
  const double plain = t.nsecsElapsed() / 1e9;

  parts.Logs.OpenLogDatasets();
  const qint64 before = bytesUnder(dbPath);
  t.restart();
  const int validated = ReadTextFile(parts, "EMP_BNK", vh::ImportPass::Validate, file);
  const int imported = ReadTextFile(parts, "EMP_BNK", vh::ImportPass::Import, file);
  const double reader = t.nsecsElapsed() / 1e9;
  std::printf("blank lines : %6.1f MB, %lld lines read twice: plain %7.3f s, reader %7.3f s (%d + %d data lines), ratio %.2f\n", mb,
              lines / 2, plain, reader, validated, imported, reader / plain);
  std::printf("              %lld LOG rows, database grew %lld kB, peak memory %ld kB\n", logRowCount(conn),
              (bytesUnder(dbPath) - before) / 1024, peakKb());
  QFile::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString dbPath = dir.filePath("db");
  QDir().mkpath(dbPath);
  db::createPayrollDatabase(dbPath);
  db::Connection conn(QStringLiteral("Bench.Connection"));
  conn.ConnectPath = dbPath;
  conn.connect();
  for (int c = 0; c < kCols; ++c)
    conn.execSql("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, SIZE) VALUES ('EMP_BNK', :N, :F, :T, 40)",
                 {{"N", c + 1}, {"F", c == 0 ? QString("EMP_NO") : QString("COL%1").arg(c)}, {"T", typeOf(c)}});

  if (argc > 1 && std::strcmp(argv[1], "--blank-lines") == 0) {
    const double mb = argc > 2 ? std::atof(argv[2]) : 90;
    ImportRunState st;
    ImportLogs logs(st, conn.name());
    RecordingImporters importers(st);
    TextReaderParts parts{conn, st, logs, importers};
    for (const double size : {mb / 10, mb}) blankLines(dir.path(), dbPath, conn, parts, size);
    return 0;
  }

  const QString file = dir.filePath("bench.csv");
  writeFile(file);

  long fields = 0;
  const double plain = plainLoop(file, &fields);

  ImportRunState st;
  ImportLogs logs(st, conn.name());
  logs.OpenLogDatasets();
  RecordingImporters importers(st);
  TextReaderParts parts{conn, st, logs, importers};
  QElapsedTimer t;
  t.start();
  const int validated = ReadTextFile(parts, "EMP_BNK", vh::ImportPass::Validate, file);
  const int imported = ReadTextFile(parts, "EMP_BNK", vh::ImportPass::Import, file);
  const double reader = t.nsecsElapsed() / 1e9;

  db::Query q(&conn, "SELECT COUNT(*) AS N FROM LOG");
  q.Open();
  const qint64 logRows = q.FieldByName("N").AsInteger();

  // The share of the LOG rows (one per line and one per field): the same number of lines of the
  // same length written through the log writer alone.
  logs.OpenLogDatasets();
  t.restart();
  const QString text = QStringLiteral("COL12 : Text value 12");
  for (qint64 i = 0; i < logRows; ++i) logs.WriteLogLine(text);
  logs.FlushLog();
  const double logOnly = t.nsecsElapsed() / 1e9;

  std::printf("plain split : %8.3f s  (%ld fields, 2 passes)\n", plain, fields);
  std::printf("text reader : %8.3f s  (%d + %d lines, %ld importer calls, %lld LOG rows, %d error rows)\n", reader,
              validated, imported, importers.calls, logRows, logs.ErrorLogRowCount());
  std::printf("  of which about %.3f s are the LOG rows alone\n", logOnly);
  std::printf("ratio       : %8.2f (target: at most 5); without the LOG rows %.2f\n", reader / plain,
              (reader - logOnly) / plain);
  return 0;
}
