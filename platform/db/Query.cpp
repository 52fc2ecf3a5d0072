// Queries: SQL text with named parameters, opened as a dataset of the rows it selects (a live
// query on one table writes edits back by rowid, checked like a table's), or run as statements.
#include <QRegularExpression>

#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"
#include "platform/db/SqlText.h"

namespace vh::db {

using namespace detail;

void Query::ParamByName(const QString& name, const QVariant& value) {
  QString n = name.trimmed().toUpper();
  if (n.startsWith(':')) n = n.mid(1);
  params_[n] = value;
}

QVariant Query::paramValue(const QString& name) const {
  auto it = params_.find(name.trimmed().toUpper());
  return it == params_.end() ? QVariant() : it->second;
}

void Query::setTablePassword(const QString& table, const QString& password) {
  passwords_[tableNameFromSql(table).toUpper()] = password;
}

void Query::checkPasswords(const QString& sql) const {
  Connection* c = connection();
  if (c->IsDictionary() || passwords_.empty()) return;
  Database& d = c->database();
  for (auto& [table, pwd] : passwords_) {
    if (!d.isEncrypted(table)) continue;
    QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(table)), QRegularExpression::CaseInsensitiveOption);
    if (word.match(sql).hasMatch() && !d.checkPassword(table, pwd))
      throw DbError(QStringLiteral("Invalid table password for table %1").arg(table));
  }
}

void Query::doOpen() {
  Database& d = db();
  QString raw = sqlText();
  checkPasswords(raw);
  Database::QueryPlan& plan = d.queryPlan(raw, RequestLive);
  const bool live = plan.live;
  const TableInfo* base = plan.base;
  liveTable_ = live ? base->name : QString();
  tableInfo_ = live ? base : nullptr;
  sqlite3_stmt* st = d.prepared(plan.runSql, QStringLiteral("query"));
  auto vals = bindValues(plan.names, params_);
  for (int i = 0; i < static_cast<int>(vals.size()); ++i) Database::bindValue(st, i + 1, vals[i]);
  const int first = live ? 1 : 0;
  const int count = sqlite3_column_count(st);
  if (!plan.columnsKnown) {
    plan.baseColumn.clear();
    for (int i = first; i < count; ++i)
      plan.baseColumn.push_back(base ? base->columnIndex(QString::fromUtf8(sqlite3_column_name(st, i))) : -1);
    plan.columnsKnown = true;
  }
  columns_.clear();
  for (int i = first; i < count; ++i) {
    ColumnInfo c;
    int ti = i - first < static_cast<int>(plan.baseColumn.size()) ? plan.baseColumn[i - first] : -1;
    if (ti >= 0) {
      c = base->columns[ti];
    } else {
      c.type = FieldType::Text;  // settled by the first value that is not NULL
      c.width = 0;
      c.decimals = -1;           // marks an inferred column
    }
    c.name = QString::fromUtf8(sqlite3_column_name(st, i));
    columns_.push_back(c);
  }
  const int n = static_cast<int>(columns_.size());
  std::vector<bool> inferred(n);
  for (int i = 0; i < n; ++i) inferred[i] = columns_[i].decimals == -1;
  // Each row is converted as it is read and held once.
  rows_.clear();
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    auto row = std::make_shared<Row>();
    row->rowid = live ? sqlite3_column_int64(st, 0) : 0;
    row->values.resize(n);
    for (int i = 0; i < n; ++i) {
      QVariant v = Database::columnValue(st, i + first);
      if (inferred[i]) {
        if (v.isNull()) continue;
        int t = sqlite3_column_type(st, i + first);
        columns_[i].type = t == SQLITE_INTEGER ? FieldType::Integer : (t == SQLITE_FLOAT ? FieldType::Float : FieldType::Text);
        columns_[i].decimals = 0;
        inferred[i] = false;
      }
      row->values[i] = fromFile(columns_[i], v);
    }
    rows_.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    QString msg = d.errorText();
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    rows_.clear();
    throw DbError(QStringLiteral("%1 SQL : %2").arg(msg, raw));
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  for (int i = 0; i < n; ++i) {
    if (inferred[i]) {
      columns_[i].type = FieldType::Text;
      columns_[i].decimals = 0;
      // Rows read before the type was known hold NULL; as text that is "".
    }
  }
  // Text columns read as NULL before their type was known read as "" like every other text.
  for (int i = 0; i < n; ++i) {
    if (!isTextType(columns_[i].type)) continue;
    for (size_t r = 0; r < rows_.size(); ++r)
      if (rows_[r]->values[i].isNull()) rows_[r]->values[i] = QString(QLatin1String(""));
  }
}

int Query::ExecSQL() {
  if (Active()) Close();
  Connection* c = connection();
  Database& d = c->database();
  QString raw = sqlText();
  checkPasswords(raw);
  static const QRegularExpression dml(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|REPLACE|SELECT|WITH)\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression writes(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|REPLACE)\\b"), QRegularExpression::CaseInsensitiveOption);
  int changed = 0;
  for (const QString& stmt : sqltext::splitStatements(raw)) {
    std::vector<QString> names;
    QString sql = sqltext::translate(stmt, &names);
    auto vals = bindValues(names, params_);
    QString target = sqltext::writtenTable(sql);
    const bool cached = dml.match(sql).hasMatch();
    sqlite3_stmt* st = nullptr;
    if (cached) {
      try {
        st = d.prepared(sql, QStringLiteral("query"));
      } catch (const DbError&) {
        throw DbError(QStringLiteral("%1 SQL : %2").arg(d.errorText(), stmt));
      }
    } else {
      QByteArray text = sql.toUtf8();
      if (sqlite3_prepare_v2(d.handle(), text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("%1 SQL : %2").arg(d.errorText(), stmt));
    }
    auto release = [&] {
      if (!st) return;
      if (cached) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
      } else {
        sqlite3_finalize(st);
      }
      st = nullptr;
    };
    for (int i = 0; i < static_cast<int>(vals.size()); ++i) Database::bindValue(st, i + 1, vals[i]);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      QString msg = d.errorText();
      release();
      throw DbError(QStringLiteral("%1 SQL : %2").arg(msg, stmt));
    }
    if (writes.match(sql).hasMatch()) changed += sqlite3_changes(d.handle());
    release();
    // Open tables re-read their window at their next movement.
    if (target.isEmpty()) {
      if (!sqltext::isSelect(sql)) {
        d.invalidateSchema();
        d.noteAll();
      }
    } else {
      d.noteTable(target);
    }
  }
  return changed;
}

}  // namespace vh::db
