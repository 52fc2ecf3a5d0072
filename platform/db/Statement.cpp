// Prepared writing statements for hot loops.
#include <QRegularExpression>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"
#include "platform/db/SqlText.h"

namespace vh::db {

using namespace detail;

Statement::Statement(Connection* c, const QString& sql) : connection_(c) {
  std::vector<QString> stmts = sqltext::splitStatements(sql);
  if (stmts.size() != 1) throw DbError(QStringLiteral("A statement holds exactly one SQL statement: %1").arg(sql));
  sql_ = sqltext::translate(stmts[0], &names_);
  table_ = sqltext::writtenTable(sql_);
  static const QRegularExpression insert(QStringLiteral("^\\s*(INSERT|REPLACE)\\b"), QRegularExpression::CaseInsensitiveOption);
  isInsert_ = insert.match(sql_).hasMatch();
}

void Statement::bind(const QString& name, const QVariant& value) {
  QString n = name.trimmed().toUpper();
  if (n.startsWith(':')) n = n.mid(1);
  values_[n] = value;
}

int Statement::exec() {
  Database& d = connection_->database();
  int changed = d.write(sql_, bindValues(names_, values_), table_.isEmpty() ? QStringLiteral("statement") : table_, &lastRowid_);
  if (!table_.isEmpty() && changed > 0) d.noteTable(table_);
  return changed;
}

}  // namespace vh::db
