// Small routines on the dataset layer shared by the import, the leave engine and the menu:
// the query runner, field and index probes, the CUSTOM setting reader and the employee list.
#pragma once

#include <QString>

#include "platform/db/Db.h"

namespace vh {

// Replaces the query's SQL and opens it (mode 0) or executes it (mode 1). An error is shown in
// a message box as the error's text + " SQL : " + the SQL, and the result is then false.
bool RunSql(db::Query& query, const QString& sqlText, int mode);

// True when the table has a field of that name (letter case ignored). Names the table
// password on the probe when the connection is not a data dictionary and usePassword is set.
// Errors of opening (missing table, wrong password) reach the caller.
bool FieldExists(db::Connection& connection, const QString& tableName, const QString& fieldName, bool usePassword);

// True when one of the table's index names equals indexName exactly (letter case counts).
bool HasIndexName(const QString& indexName, db::Table& table);

// Optimistic record locking: our datasets never hold record locks, so there is nothing to
// switch; kept so that callers read as the screens they replace.
inline void SetOptimisticLocking(const void*) {}

// PARAMETER_VALUE of the CUSTOM row of the module and parameter; empty when none.
QString ReadCustomSetting(db::Query& query, const QString& module, const QString& parameter);

// Appends the employee column list to the query's SQL; names the EMPLOYEE table password on a
// free-table connection.
void AddEmployeeSelectSQL(db::Query& query, bool handOverVariant = false);

}  // namespace vh
