// The reindex: every index of a table is dropped and the fixed list created in one transaction,
// so a table is never left without its indexes; no administrator login is needed for it.
#include "menu/setup/ReindexTables.h"

#include "core/ProgBar.h"

namespace vh::setup {

namespace {

db::IndexInfo index(const char* name, const char* fields, bool unique = false) {
  return {QString::fromLatin1(name), QString::fromLatin1(fields).split(u';'), unique};
}

// Rebuilds one table, the bar showing the share of the tables rebuilt: `done` of `all` while it is
// rebuilt, one more once it is, so that it stands full only once the last table is done.
void reindex(const QString& connectPath, int order, int done, int all) {
  UnstoppableWork unstoppable;  // each table is rebuilt whole, and every table after it
  const ReindexList& list = ReindexLists().at(order);
  db::Connection connection;
  connection.ConnectPath = connectPath;
  connection.connect();
  ShowProgress(all, QStringLiteral("Reindex Table : ") + list.table);
  StepProgressTo(done);
  {
    // An index over millions of rows takes seconds to build: the window system's events are
    // handled meanwhile, the bar standing still. The reindex goes on to its end, asking nothing.
    db::StatementWatch watch(connection, [] {
      StepWithoutProgress();
      return true;
    });
    connection.rebuildIndexes(list.table, list.indexes);
  }
  StepProgressTo(done + 1);
}

}  // namespace

const std::vector<ReindexList>& ReindexLists() {
  static const std::vector<ReindexList> lists = {
      {QStringLiteral("PSMAPCODE"),
       {index("DESC", "CATEGORY;PSDESC"), index("CATEGORY", "CATEGORY;PSCODE;SEQNO"), index("CATEGORY2", "CATEGORY;QZCODE;SEQNO")}},
      {QStringLiteral("IMPORT"), {index("SECTION", "SECTION;SEQ_NO")}},
      {QStringLiteral("PSCODE"), {index("CATEGORY", "CATEGORY;QZCODE"), index("PSCODE", "CATEGORY;PSCODE")}},
      {QStringLiteral("PSALLW"), {index("EMP_NO", "EMP_NO")}},
      {QStringLiteral("PYDATE"), {index("PYDATE", "PERIOD;PTYPE", true)}},
  };
  return lists;
}

void ReindexPsMapCode(const QString& connectPath) { reindex(connectPath, 0, 0, 1); }
void ReindexImport(const QString& connectPath) { reindex(connectPath, 1, 0, 1); }
void ReindexPsCode(const QString& connectPath) { reindex(connectPath, 2, 0, 1); }
void ReindexPsAllw(const QString& connectPath) { reindex(connectPath, 3, 0, 1); }
void ReindexPyDate(const QString& connectPath) { reindex(connectPath, 4, 0, 1); }

void ReindexTables(const QString& connectPath) {
  // Rebuilt in order to the last table; an Esc or a close of the window asks nothing meanwhile.
  UnstoppableWork unstoppable;
  try {
    const int tables = static_cast<int>(ReindexLists().size());
    for (int order = 0; order < tables; ++order) reindex(connectPath, order, order, tables);
  } catch (...) {
    CloseProgress();
    throw;
  }
  CloseProgress();
}

}  // namespace vh::setup
