// The schema catalogue seen from a connection (a table's columns and indexes, the indexes rebuilt
// in one transaction) and a table row's place in index order.
#include <QSqlError>
#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"

namespace vh::db {

std::optional<TableInfo> Connection::tableInfo(const QString& table) const {
  const TableInfo* t = database().findTable(table);
  if (!t) return std::nullopt;
  return *t;
}

void Connection::rebuildIndexes(const QString& table, const std::vector<IndexInfo>& indexes) {
  Database& d = database();
  const TableInfo info = d.table(table);  // a copy: the schema entry is retired below
  // Cached statements may read through the indexes about to go; they are finished first.
  d.invalidateSchema();
  QStringList existing;
  {
    QSqlQuery q(d.sql());
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=? AND name NOT LIKE 'sqlite_%'"));
    q.addBindValue(info.name);
    if (!q.exec()) throw DbError(QStringLiteral("Cannot list the indexes of %1: %2").arg(info.name, q.lastError().text()));
    while (q.next()) existing << q.value(0).toString();
  }
  // Every statement is made before any runs: a list naming a field the table lacks changes nothing.
  std::vector<Database::BesideStep> steps;
  for (const QString& name : existing)
    steps.push_back({QStringLiteral("DROP INDEX %1").arg(quoteIdent(name)),
                     QStringLiteral("Cannot drop index %1 of table %2").arg(name.mid(name.indexOf('#') + 1), info.name)});
  for (const IndexInfo& ii : indexes) {
    const QString what = QStringLiteral("Cannot create index %1 of table %2").arg(ii.name, info.name);
    if (ii.fields.isEmpty()) throw DbError(what + QStringLiteral(": no fields"));
    QStringList cols;
    for (const QString& f : ii.fields) {
      const int c = info.columnIndex(f);
      if (c < 0) throw DbError(what + QStringLiteral(": field %1 not found").arg(f));
      cols << quoteIdent(info.columns[c].name);
    }
    steps.push_back({QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                         .arg(ii.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdent(info.name + '#' + ii.name),
                              quoteIdent(info.name), cols.join(QStringLiteral(", "))),
                     what});
  }
  try {
    if (d.watched()) {
      // Dropping or building an index over millions of rows, and copying the log it filled back
      // into the file at the commit, each take seconds in one step of the engine, where no watch
      // is called: under a watch (a progress window's) the transaction runs beside.
      d.transactionBeside(steps);
    } else {
      d.begin();
      try {
        for (const Database::BesideStep& step : steps) {
          QSqlQuery q(d.sql());
          if (!q.exec(step.sql)) throw DbError(QStringLiteral("%1: %2").arg(step.what, q.lastError().text()));
        }
        d.commit();
      } catch (...) {
        d.rollback();
        throw;
      }
    }
  } catch (...) {
    d.invalidateSchema();
    throw;
  }
  d.invalidateSchema();
  d.noteTable(info.name);
}

qint64 Table::RowsBefore() {
  checkActive();
  settle();
  syncIfStale();
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) return 0;
  const Row& row = *rows_[pos_];
  Pos at;
  for (int c : indexCols_) at.key.push_back(row.at(c));
  at.tail = Pos::Low;
  qint64 before = countAfter(startPos()) - countAfter(at);
  // Among rows of an equal key the rowid decides.
  QStringList terms;
  std::vector<QVariant> values;
  for (size_t i = 0; i < indexCols_.size(); ++i) {
    terms << quoteIdent(columns_[indexCols_[i]].name) + QStringLiteral(" IS ?");
    values.push_back(at.key[i]);
  }
  terms << QStringLiteral("rowid < ?");
  values.push_back(row.rowid);
  Database& d = db();
  sqlite3_stmt* st = d.prepared(
      QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(quoteIdent(tableInfo_->name), terms.join(QStringLiteral(" AND "))),
      tableInfo_->name);
  for (int k = 0; k < static_cast<int>(values.size()); ++k) Database::bindValue(st, k + 1, values[k]);
  if (sqlite3_step(st) == SQLITE_ROW) before += sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  return before;
}

}  // namespace vh::db
