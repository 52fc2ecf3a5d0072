// velkor-hub-makedb: builds a payroll database from the project's schema and then runs seed SQL
// files on it, for the example and for trying the program out.
//   velkor-hub-makedb [--param NAME=VALUE]... DATABASE_PATH [SEED.sql]...
// DATABASE_PATH is a folder of free tables or a ".ADD" file; the seeds' ":NAME" parameters take
// the values given with --param (bound as values, never pasted into the SQL).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <map>

#include "platform/db/Db.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: velkor-hub-makedb [--param NAME=VALUE]... DATABASE_PATH [SEED.sql]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  std::map<QString, QVariant> params;
  while (args.size() >= 2 && args.first() == QStringLiteral("--param")) {
    const QString pair = args.at(1);
    const qsizetype eq = pair.indexOf(u'=');
    if (eq <= 0) return usage();
    params[pair.left(eq)] = pair.mid(eq + 1);
    args = args.mid(2);
  }
  if (args.isEmpty()) return usage();
  const QString path = args.takeFirst();

  try {
    const bool dictionary = path.endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive);
    QDir().mkpath(dictionary ? QFileInfo(path).path() : path);
    vh::db::createPayrollDatabase(path);
    vh::db::Connection connection;
    connection.ConnectPath = path;
    connection.connect();
    for (const QString& seed : args) {
      QFile f(seed);
      if (!f.open(QIODevice::ReadOnly)) throw vh::db::DbError(QStringLiteral("Cannot read %1").arg(seed));
      connection.beginTransaction();
      connection.execSql(QString::fromUtf8(f.readAll()), params);
      connection.commit();
    }
    connection.disconnect();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velkor-hub-makedb: %s\n", e.what());
    return 1;
  }
  return 0;
}
