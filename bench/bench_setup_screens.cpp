// The setup screens over large tables, each size in a process of its own, ratios in one run:
//  * the template grid (IMPORT) and the code-mapping grid (PSMAPCODE, one category) over
//    1,000,000 rows against 1,000: the time from creating the screen to its first paint, then
//    scrolling to the last row and back; the memory the screen added at its peak;
//  * the code-mapping report over 100,000 mapping rows against 1,000: the PDF's time per row and
//    the memory added at the peak.
// Prints each figure, min and median of the repeats, and the ratios.
//   bench_setup_screens [BIG_ROWS [REPEATS]]   (1,000,000 and 3 by default)
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "menu/setup/CodeMappingSetup.h"
#include "menu/setup/SetupForms.h"
#include "platform/db/Db.h"

using namespace vh;

namespace {

// VmRSS or VmHWM of this process in kB.
long memoryKb(const char* key) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLong();
  return 0;
}

// Starts the peak (VmHWM) afresh from the present resident size, so that work done before the
// measured part (building, deleting rows) does not count.
void resetPeak() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void build(const QString& path, int gridRows, int reportRows) {
  db::createPayrollDatabase(path);
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  const std::map<QString, QVariant> n{{"N", gridRows}}, r{{"N", reportRows}};
  c.beginTransaction();
  c.execSql(
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :N) "
      "INSERT INTO IMPORT (SECTION, SEQ_NO, HRMS_FIELD, \"Field Name\", \"TYPE\", \"SIZE\", CATEGORY, \"DATABASE\") "
      "SELECT 'EMPLOYEE', i, 'Column ' || i, 'EMP_NO', 'A', 12, 'DEP', 'EMPLOYEE' FROM s",
      n);
  c.execSql(
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :N) "
      "INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC, SEQNO) "
      "SELECT 'BRH', 'H' || i, 'Hub branch ' || i, printf('B%08d', i), 'Branch ' || i, 1 FROM s",
      n);
  // The report's rows spread over the categories, as a real mapping table is.
  c.execSql(
      "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :N) "
      "INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE, QZDESC, SEQNO) "
      "SELECT 'R' || (i % 40), 'P' || i, 'Hub description ' || i, printf('Q%08d', i), 'Payroll description ' || i, i % 7 FROM s",
      r);
  c.commit();
}

// One screen: created, shown and painted; then scrolled to its last row and back.
void gridChild(const QString& path, const QString& which) {
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  resetPeak();
  const long base = memoryKb("VmRSS:");
  QElapsedTimer t;
  t.start();
  std::unique_ptr<setup::SetupForm> form;
  grid::DatasetModel* model = nullptr;
  if (which == "template") {
    auto* f = new setup::TFormTemplate(c);
    model = &f->Logic.AdsQuery1;
    form.reset(f);
  } else {
    auto* f = new setup::TFormSetup(c, 2024);
    model = &f->Logic.AdsQueryCode;
    form.reset(f);
  }
  form->show();
  form->grab();
  const double firstPaint = t.nsecsElapsed() / 1e6;
  t.restart();
  while (model->canFetchMore()) {
    model->fetchMore();
    form->wwDBGrid1->scrollToBottom();
  }
  form->wwDBGrid1->scrollToBottom();
  form->grab();
  const QString last = model->text(model->rowCount() - 1, "SEQ_NO") + model->text(model->rowCount() - 1, "QZCODE");
  form->wwDBGrid1->scrollToTop();
  form->grab();
  const double scroll = t.nsecsElapsed() / 1e6;
  std::printf("firstPaintMs=%.3f scrollMs=%.1f rows=%d peakAddedKb=%ld peakKb=%ld last=%s\n", firstPaint, scroll, model->rowCount(),
              memoryKb("VmHWM:") - base, memoryKb("VmHWM:"), qPrintable(last));
}

void reportChild(const QString& path, const QString& pdf) {
  db::Connection c;
  c.ConnectPath = path;
  c.connect();
  c.execSql("DELETE FROM PSMAPCODE WHERE CATEGORY = 'BRH'");  // the report's rows alone
  resetPeak();
  const long base = memoryKb("VmRSS:");
  QElapsedTimer t;
  t.start();
  setup::CodeMappingSetup logic(c, 2024);
  QString error;
  const bool ok = logic.CodeMappingReport().writePdf(pdf, &error);
  std::printf("reportMs=%.1f ok=%d peakAddedKb=%ld peakKb=%ld pdfKb=%lld %s\n", t.nsecsElapsed() / 1e6, ok ? 1 : 0,
              memoryKb("VmHWM:") - base, memoryKb("VmHWM:"), QFile(pdf).size() / 1024, qPrintable(error));
}

double field(const QString& line, const QString& name) {
  for (const QString& part : line.split(' '))
    if (part.startsWith(name + "=")) return part.mid(name.size() + 1).toDouble();
  return -1;
}

QString runChild(const QStringList& args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationFilePath(), args);
  p.waitForFinished(-1);
  const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  if (p.exitCode() != 0 || out.isEmpty()) std::fprintf(stderr, "child %s failed: %s\n", qPrintable(args.join(' ')), p.readAllStandardError().constData());
  return out;
}

struct Stats {
  double min = 0, median = 0;
};
Stats stats(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() >= 4 && args[1] == "grid") {
    gridChild(args[2], args[3]);
    return 0;
  }
  if (args.size() >= 4 && args[1] == "report") {
    reportChild(args[2], args[3]);
    return 0;
  }
  const int big = args.size() > 1 ? args[1].toInt() : 1000000;
  const int repeats = args.size() > 2 ? args[2].toInt() : 3;
  const int small = 1000, reportBig = 100000;
  QTemporaryDir dir;
  const QString smallDb = dir.filePath("small"), bigDb = dir.filePath("big");
  QElapsedTimer t;
  t.start();
  build(smallDb, small, small);
  build(bigDb, big, reportBig);
  std::printf("databases built in %.1f s (grids %d and %d rows, reports %d and %d rows)\n", t.elapsed() / 1000.0, small, big, small,
              reportBig);

  for (const QString which : {"template", "mapping"}) {
    std::vector<double> paintSmall, paintBig, ratio, added, scroll;
    for (int i = 0; i < repeats; ++i) {
      const QString s = runChild({"grid", smallDb, which}), b = runChild({"grid", bigDb, which});
      std::printf("  %s %d rows: %s\n  %s %d rows: %s\n", qPrintable(which), small, qPrintable(s), qPrintable(which), big, qPrintable(b));
      paintSmall.push_back(field(s, "firstPaintMs"));
      paintBig.push_back(field(b, "firstPaintMs"));
      ratio.push_back(field(b, "firstPaintMs") / field(s, "firstPaintMs"));
      added.push_back(field(b, "peakAddedKb") / 1024.0);
      scroll.push_back(field(b, "scrollMs"));
    }
    const Stats r = stats(ratio), m = stats(added), sc = stats(scroll);
    std::printf("%s grid: first paint %d rows / %d rows: ratio min %.2f median %.2f (target <= 2); memory added at %d rows: "
                "min %.1f MB median %.1f MB (target < 100 MB); scroll to the end and back: min %.0f ms median %.0f ms\n",
                qPrintable(which), big, small, r.min, r.median, big, m.min, m.median, sc.min, sc.median);
  }

  std::vector<double> perRowRatio, memSmall, memBig;
  for (int i = 0; i < repeats; ++i) {
    const QString s = runChild({"report", smallDb, dir.filePath("small.pdf")});
    const QString b = runChild({"report", bigDb, dir.filePath("big.pdf")});
    std::printf("  report %d rows: %s\n  report %d rows: %s\n", small, qPrintable(s), reportBig, qPrintable(b));
    perRowRatio.push_back((field(b, "reportMs") / reportBig) / (field(s, "reportMs") / small));
    memSmall.push_back(field(s, "peakAddedKb") / 1024.0);
    memBig.push_back(field(b, "peakAddedKb") / 1024.0);
  }
  const Stats pr = stats(perRowRatio), ms = stats(memSmall), mb = stats(memBig);
  std::printf("code-mapping report: time per row %d rows / %d rows: ratio min %.2f median %.2f; memory added at the peak: "
              "%d rows min %.1f MB median %.1f MB, %d rows min %.1f MB median %.1f MB\n",
              reportBig, small, pr.min, pr.median, small, ms.min, ms.median, reportBig, mb.min, mb.median);
  return 0;
}
