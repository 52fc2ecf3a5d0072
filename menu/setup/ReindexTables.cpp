// The reindex: every index of a table is dropped and the fixed list created in one transaction,
// so a table is never left without its indexes; no administrator login is needed for it.
#include "menu/setup/ReindexTables.h"

#include "core/ProgBar.h"

namespace vh::setup {

namespace {

db::IndexInfo index(const char* name, const char* fields, bool unique = false) {
  return {QString::fromLatin1(name), QString::fromLatin1(fields).split(u';'), unique};
}

void reindex(const QString& connectPath, int order) {
  UnstoppableWork unstoppable;  // each table is rebuilt whole, and every table after it
  const ReindexList& list = ReindexLists().at(order);
  db::Connection connection;
  connection.ConnectPath = connectPath;
  connection.connect();
  ShowProgress(4, QStringLiteral("Reindex Table : ") + list.table);
  StepProgress();
  // An index over millions of rows takes seconds to build: the window system's events are handled
  // meanwhile, the bar staying at the table's step. The reindex goes on to its end, asking nothing.
  db::StatementWatch watch(connection, [] {
    StepWithoutProgress();
    return true;
  });
  connection.rebuildIndexes(list.table, list.indexes);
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

void ReindexPsMapCode(const QString& connectPath) { reindex(connectPath, 0); }
void ReindexImport(const QString& connectPath) { reindex(connectPath, 1); }
void ReindexPsCode(const QString& connectPath) { reindex(connectPath, 2); }
void ReindexPsAllw(const QString& connectPath) { reindex(connectPath, 3); }
void ReindexPyDate(const QString& connectPath) { reindex(connectPath, 4); }

void ReindexTables(const QString& connectPath) {
  // Rebuilt in order to the last table; an Esc or a close of the window asks nothing meanwhile.
  UnstoppableWork unstoppable;
  try {
    ReindexPsMapCode(connectPath);
    ReindexImport(connectPath);
    ReindexPsCode(connectPath);
    ReindexPsAllw(connectPath);
    ReindexPyDate(connectPath);
  } catch (...) {
    CloseProgress();
    throw;
  }
  CloseProgress();
}

}  // namespace vh::setup
