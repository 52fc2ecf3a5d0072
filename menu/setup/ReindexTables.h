// The reindex of five interface tables: each table's indexes dropped and created again from a
// fixed list, one table at a time in a transaction of its own, with the progress window.
#pragma once

#include <QString>
#include <vector>

#include "platform/db/Db.h"

namespace vh::setup {

// The index list of one table, in the order the indexes are created.
struct ReindexList {
  QString table;
  std::vector<db::IndexInfo> indexes;
};
// PSMAPCODE, IMPORT, PSCODE, PSALLW and PYDATE, in the order they are rebuilt.
const std::vector<ReindexList>& ReindexLists();

// Rebuilds the five tables of the database at the connect path (a folder or a ".ADD" file),
// on a connection of its own. The first table that fails keeps the indexes it had and stops the
// rebuild with its error (the tables after it are not rebuilt); the progress window is closed
// whichever way it ends. Its bar shows the share of the tables rebuilt: full once the last is done.
void ReindexTables(const QString& connectPath);

// One table each, its bar full once it is rebuilt.
void ReindexPsMapCode(const QString& connectPath);
void ReindexImport(const QString& connectPath);
void ReindexPsCode(const QString& connectPath);
void ReindexPsAllw(const QString& connectPath);
void ReindexPyDate(const QString& connectPath);

}  // namespace vh::setup
