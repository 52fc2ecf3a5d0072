// The journal of imported hub files, and the test stop points.
#include "import/run/ImportedFiles.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/db/Db.h"

namespace vh {

ImportedFileKey ImportedFileKeyOf(const QString& path) {
  ImportedFileKey key;
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return key;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return key;
  key.Name = QFileInfo(path).fileName();
  key.Hash = QString::fromLatin1(hash.result().toHex());
  return key;
}

void EnsureImportedFileJournal(db::Connection& c) {
  if (c.hasTable(QStringLiteral("IMPORTED_FILE"))) return;
  for (const QString& stmt :
       {db::schemaSql(QStringLiteral("CREATE TABLE \"IMPORTED_FILE\" (\n  \"FILE_NAME\" CHAR(254),\n  \"CONTENT_HASH\" CHAR(64),\n"
                                     "  \"FILE_SET\" INTEGER,\n  \"IMPORTED_AT\" TIMESTAMP\n)")),
        QStringLiteral("CREATE INDEX \"IMPORTED_FILE#FILE\" ON \"IMPORTED_FILE\" (\"FILE_NAME\", \"CONTENT_HASH\")")})
    c.execSql(stmt);
}

bool WasImported(db::Connection& c, const ImportedFileKey& key) {
  if (!key.valid()) return false;
  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = :N AND CONTENT_HASH = :H"),
                  {{QStringLiteral("N"), key.Name}, {QStringLiteral("H"), key.Hash}})
             .toInt() > 0;
}

void RecordImported(db::Connection& c, const ImportedFileKey& key, int fileSet) {
  if (!key.valid()) return;
  c.execSql(QStringLiteral("INSERT INTO IMPORTED_FILE (FILE_NAME, CONTENT_HASH, FILE_SET, IMPORTED_AT) VALUES (:N, :H, :S, :T)"),
            {{QStringLiteral("N"), key.Name},
             {QStringLiteral("H"), key.Hash},
             {QStringLiteral("S"), fileSet},
             {QStringLiteral("T"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
}

void TestStopPoint(const char* point) {
  const char* wanted = std::getenv("VH_TEST_STOP_AT");
  if (!wanted || !*wanted) return;
  std::string spec(wanted), name = spec;
  int nth = 1;
  if (const auto colon = spec.find(':'); colon != std::string::npos) {
    name = spec.substr(0, colon);
    nth = std::atoi(spec.c_str() + colon + 1);
  }
  if (name != point) return;
  static std::map<std::string, int> reached;
  if (++reached[name] == nth) std::raise(SIGKILL);
}

}  // namespace vh
