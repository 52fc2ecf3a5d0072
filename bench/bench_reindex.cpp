// Reindex Tables over a database of N allowance rows (default 3,000,000) with its progress window,
// against its floor: the same indexes of the same tables dropped and created through the raw SQLite
// C API, one transaction per table. Alternating, three rounds (or the number given): each side's
// times, min and median, and the ratio of the medians; and the longest pause in the handling of
// the program's events through the reindex, as a figure.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/ProgBar.h"
#include "menu/setup/ReindexTables.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"

using namespace vh;

namespace {

void exec(sqlite3* h, const QString& sql) {
  char* error = nullptr;
  if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), error);
    std::exit(1);
  }
}

double floorMs(const QString& file) {
  sqlite3* h = nullptr;
  sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
  exec(h, QStringLiteral("PRAGMA synchronous=NORMAL"));
  QElapsedTimer t;
  t.start();
  for (const setup::ReindexList& list : setup::ReindexLists()) {
    exec(h, QStringLiteral("BEGIN IMMEDIATE"));
    for (const db::IndexInfo& i : list.indexes) exec(h, QStringLiteral("DROP INDEX IF EXISTS \"%1#%2\"").arg(list.table, i.name));
    for (const db::IndexInfo& i : list.indexes)
      exec(h, QStringLiteral("CREATE %1INDEX \"%2#%3\" ON \"%2\" (%4)")
                  .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), list.table, i.name, i.fields.join(QStringLiteral(", "))));
    exec(h, QStringLiteral("COMMIT"));
  }
  const double ms = t.nsecsElapsed() / 1e6;
  sqlite3_close(h);
  return ms;
}

struct Reindexed {
  double ms = 0;
  double longestPauseMs = 0;  // between two handlings of the program's events
};

// A timer due at every moment fires whenever the reindex handles the program's events: the
// longest wait between two firings is the longest the program answered nothing.
Reindexed reindexOnce(const QString& path) {
  Reindexed r;
  QElapsedTimer t, sinceEvents;
  QTimer handled;
  handled.setTimerType(Qt::PreciseTimer);
  QObject::connect(&handled, &QTimer::timeout, [&] {
    r.longestPauseMs = std::max(r.longestPauseMs, sinceEvents.nsecsElapsed() / 1e6);
    sinceEvents.start();
  });
  handled.start(1);
  t.start();
  sinceEvents.start();
  setup::ReindexTables(path);
  r.ms = t.nsecsElapsed() / 1e6;
  r.longestPauseMs = std::max(r.longestPauseMs, sinceEvents.nsecsElapsed() / 1e6);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  dialogs::setMode(dialogs::Mode::Unattended);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 3000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  QTemporaryDir tmp;
  const QString path = tmp.filePath(QStringLiteral("db"));
  QDir().mkpath(path);
  db::createPayrollDatabase(path);
  {
    db::Connection c;
    c.ConnectPath = path;
    c.connect();
    c.execSql(QStringLiteral("INSERT INTO PSALLW (EMP_NO) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
                             "SELECT printf('A%07d', (i * 7919) % 100000) FROM n")
                  .arg(rows));
  }
  FormMsg = new TFormMsg;
  std::vector<double> reindex, floor, pause;
  for (int r = 0; r < rounds; ++r) {
    const Reindexed once = reindexOnce(path);
    reindex.push_back(once.ms);
    pause.push_back(once.longestPauseMs);
    floor.push_back(floorMs(db::databaseFileFor(path)));
    std::printf("round %d: reindex %.0f ms (longest pause %.0f ms), floor %.0f ms\n", r + 1, reindex.back(), pause.back(), floor.back());
  }
  std::printf("reindex of %d allowance rows: min %.0f ms, median %.0f ms; floor: min %.0f ms, median %.0f ms; ratio of medians %.2f\n",
              rows, *std::min_element(reindex.begin(), reindex.end()), median(reindex), *std::min_element(floor.begin(), floor.end()),
              median(floor), median(reindex) / median(floor));
  std::printf("reindex: longest pause in the handling of events: min %.0f ms, median %.0f ms, max %.0f ms (target about a second at most)\n",
              *std::min_element(pause.begin(), pause.end()), median(pause), *std::max_element(pause.begin(), pause.end()));
  delete FormMsg;
  return 0;
}
