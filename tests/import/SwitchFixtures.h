// Test payroll databases with import switches, built from the project's schema.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <utility>
#include <vector>

#include "platform/db/Db.h"

namespace vhtest {

using SwitchRows = std::vector<std::pair<QString, QString>>;

// Creates a payroll database at path (a folder, or a ".ADD" file whose folder is created) and
// writes the given INTERFAC switch rows into PSPARA.
inline void makeDatabase(const QString& path, const SwitchRows& switches = {}) {
  const bool dictionary = path.endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive);
  QDir().mkpath(dictionary ? QFileInfo(path).path() : path);
  vh::db::createPayrollDatabase(path);
  vh::db::Connection c;
  c.ConnectPath = path;
  c.connect();
  for (const auto& [key, value] : switches)
    c.execSql(QStringLiteral("INSERT INTO PSPARA (CODE, \"KEY\", PARAMETER) VALUES (:CODE, :KEY, :PARAMETER)"),
              {{QStringLiteral("CODE"), QStringLiteral("INTERFAC")}, {QStringLiteral("KEY"), key}, {QStringLiteral("PARAMETER"), value}});
  c.disconnect();
}

}  // namespace vhtest
