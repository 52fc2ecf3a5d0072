// Reading rows back in tests: each row of a query as its columns' texts joined by "|"
// (dates in the short date format), so expectations read like the table.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

#include "platform/db/Db.h"

namespace vhtest {

using Lines = std::vector<std::string>;

inline QStringList queryRows(vh::db::Connection& connection, const QString& sql) {
  vh::db::Query q(&connection, sql);
  q.Open();
  QStringList out;
  for (q.First(); !q.Eof(); q.Next()) {
    QStringList cells;
    for (int i = 0; i < q.FieldCount(); ++i) cells << q.FieldAt(i).AsString();
    out << cells.join('|');
  }
  return out;
}

inline Lines queryLines(vh::db::Connection& connection, const QString& sql) {
  Lines out;
  for (const QString& row : queryRows(connection, sql)) out.push_back(row.toStdString());
  return out;
}

}  // namespace vhtest
