// Small SQL text helpers: statement splitting, ":NAME" parameters to positional marks,
// ".ADT" table names, and recognising the table a statement reads or writes.
#pragma once

#include <QString>
#include <vector>

namespace vh::db::sqltext {

// Splits at ";" outside quotes and comments; empty statements are dropped.
std::vector<QString> splitStatements(const QString& sql);
// ":NAME" -> "?" (names returned upper-case, in order, repeats included); "X.ADT" -> "X".
QString translate(const QString& sql, std::vector<QString>* paramNames);
// A SELECT over exactly one table (no join, no DISTINCT, GROUP BY or UNION): its table and alias.
bool singleTable(const QString& sql, QString* table, QString* alias);
// The SELECT with the base table's rowid as its first column.
QString withRowid(const QString& sql, const QString& qualifier);
// The table an INSERT, UPDATE or DELETE writes; empty for other statements.
QString writtenTable(const QString& sql);
bool isSelect(const QString& sql);
// For a DELETE or UPDATE: the text after its WHERE (outside quotes and parentheses) and the
// number of "?" marks in it; false when the statement has no WHERE.
bool whereClause(const QString& sql, QString* where, int* marks);

}  // namespace vh::db::sqltext
