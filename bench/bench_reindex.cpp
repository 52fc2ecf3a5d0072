// Reindex Tables over a database of N allowance rows (default 3,000,000) with its progress window,
// against its floor: the same indexes of the same tables dropped and created through the raw SQLite
// C API, one transaction per table. Alternating, three rounds (or the number given): each side's
// times, min and median, and the ratio of the medians.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

double reindexMs(const QString& path) {
  QElapsedTimer t;
  t.start();
  setup::ReindexTables(path);
  return t.nsecsElapsed() / 1e6;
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
  std::vector<double> reindex, floor;
  for (int r = 0; r < rounds; ++r) {
    reindex.push_back(reindexMs(path));
    floor.push_back(floorMs(db::databaseFileFor(path)));
    std::printf("round %d: reindex %.0f ms, floor %.0f ms\n", r + 1, reindex.back(), floor.back());
  }
  std::printf("reindex of %d allowance rows: min %.0f ms, median %.0f ms; floor: min %.0f ms, median %.0f ms; ratio of medians %.2f\n",
              rows, *std::min_element(reindex.begin(), reindex.end()), median(reindex), *std::min_element(floor.begin(), floor.end()),
              median(floor), median(reindex) / median(floor));
  delete FormMsg;
  return 0;
}
