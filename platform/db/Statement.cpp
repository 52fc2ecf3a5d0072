// Prepared writing statements for hot loops.
#include <QRegularExpression>

#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"
#include "platform/db/SqlText.h"

namespace vh::db {

using namespace detail;

Statement::Statement(Connection* c, const QString& sql) : connection_(c) {
  std::vector<QString> stmts = sqltext::splitStatements(sql);
  // Text that holds only comments or whitespace splits into zero statements and is refused like
  // two statements.
  if (stmts.size() != 1) throw DbError(QStringLiteral("A statement holds exactly one SQL statement: %1").arg(sql));
  sql_ = sqltext::translate(stmts[0], &names_);
  // table_ is read from the translated text, so "X.ADT" is already "X".
  table_ = sqltext::writtenTable(sql_);
  static const QRegularExpression insert(QStringLiteral("^\\s*(INSERT|REPLACE)\\b"), QRegularExpression::CaseInsensitiveOption);
  isInsert_ = insert.match(sql_).hasMatch();
  // Each name is given a slot once; a name used twice binds one value twice.
  for (const QString& n : names_) {
    auto it = std::find(distinct_.begin(), distinct_.end(), n);
    slotOf_.push_back(static_cast<int>(it - distinct_.begin()));
    if (it == distinct_.end()) distinct_.push_back(n);
  }
  slots_.resize(distinct_.size());
}

void Statement::bind(const QString& name, const QVariant& value) {
  // Names match case-insensitively, with or without a leading ":".
  QStringView n = QStringView(name).trimmed();
  if (n.startsWith(u':')) n = n.mid(1);
  for (size_t i = 0; i < distinct_.size(); ++i) {
    if (n.compare(distinct_[i], Qt::CaseInsensitive) == 0) {
      slots_[i] = value;
      return;
    }
  }
  // A name the statement does not use binds nothing (as a named parameter never written).
  values_[n.toString().toUpper()] = value;
}

int Statement::exec() {
  Database& d = connection_->database();
  const QString context = table_.isEmpty() ? QStringLiteral("statement") : table_;
  // The statement is prepared again when the database changed, nothing is held yet, or the
  // database's statement epoch has moved on.
  if (preparedOn_ != &d || !prepared_ || preparedEpoch_ != d.statementEpoch()) {
    prepared_ = d.prepared(sql_, context);
    preparedOn_ = &d;
    preparedEpoch_ = d.statementEpoch();
    journal_ = table_.isEmpty() ? nullptr : &d.journalFor(table_);
  }
  for (size_t i = 0; i < slotOf_.size(); ++i) {
    // Mark i+1 is the i-th ":NAME" of the text, bound from its name's slot.
    if (Database::bindValue(prepared_, static_cast<int>(i) + 1, slots_[static_cast<size_t>(slotOf_[i])]) != SQLITE_OK) {
      const QString msg = d.errorText();
      // The statement is reset and its bindings cleared before throwing, so the next exec starts
      // from a clean statement.
      sqlite3_reset(prepared_);
      sqlite3_clear_bindings(prepared_);
      throw DbError(QStringLiteral("%1: %2").arg(context, msg));
    }
  }
  const int changed = d.step(prepared_, context, &lastRowid_);
  // The table is noted only when the step reports changed rows.
  if (journal_ && changed > 0) d.noteTable(*journal_);
  return changed;
}

}  // namespace vh::db
