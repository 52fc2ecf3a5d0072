// Query runner, probes, CUSTOM settings and the employee column list on the dataset layer.
#include "core/DbRoutines.h"

#include "core/Cipher.h"
#include "core/Secrets.h"
#include "core/GlobalFunctions.h"
#include "platform/dialogs/Dialogs.h"

namespace vh {

bool RunSql(db::Query& query, const QString& sqlText, int mode) {
  try {
    // Closing first lets an open query take new SQL; a mode other than 0 or 1 only replaces the
    // SQL and still returns true.
    query.Close();
    query.SQL.clear();
    query.SQL << sqlText;
    if (mode == 0) query.Open();
    else if (mode == 1) query.ExecSQL();
    return true;
  } catch (const db::DbError& e) {
    dialogs::showMessage(e.message() + QStringLiteral(" SQL : ") + query.sqlText(), dialogs::Icon::Error);
    return false;
  }
}

bool FieldExists(db::Connection& connection, const QString& tableName, const QString& fieldName, bool usePassword) {
  // LIMIT 0 opens the table for its column list without fetching any rows.
  db::Query q(&connection, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(db::quoteIdent(db::tableNameFromSql(tableName))));
  if (!connection.IsDictionary() && usePassword) q.setTablePassword(tableName, TablePassword());
  q.Open();
  return q.HasField(fieldName);
}

bool HasIndexName(const QString& indexName, db::Table& table) {
  return table.IndexNames().contains(indexName, Qt::CaseSensitive);
}

QString ReadCustomSetting(db::Query& query, const QString& module, const QString& parameter) {
  query.Close();
  query.SQL = QStringList{QStringLiteral("select PARAMETER_VALUE from  CUSTOM"), QStringLiteral("where MODULE=:MODULE AND parameter=:PARAMETER")};
  query.ParamByName(QStringLiteral("module"), module);
  query.ParamByName(QStringLiteral("Parameter"), parameter);
  query.Open();
  // A missing row gives a null QString, and the query is closed again so that the caller can reuse
  // it.
  QString result = query.IsEmpty() ? QString() : query.FieldByName(QStringLiteral("parameter_value")).AsString();
  query.Close();
  return result;
}

void AddEmployeeSelectSQL(db::Query& query, bool handOverVariant) {
  if (!query.connection()->IsDictionary()) query.setTablePassword(QStringLiteral("EMPLOYEE"), TablePassword());
  // The column list is appended, so any SQL the query already holds stays in front of it.
  query.SQL << EmployeeSelectLines(handOverVariant);
}

}  // namespace vh
