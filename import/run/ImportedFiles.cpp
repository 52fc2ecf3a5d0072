// The journal of imported hub files, and the test stop and pause points.
#include "import/run/ImportedFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "platform/db/Db.h"
#include "import/session/HubFileLedger.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

namespace vh {

namespace {

// A change time as the journal keeps it: seconds, a point and nine digits of nanoseconds.
QString changeTimeText(const files::FileIdentity& id) {
  return QStringLiteral("%1.%2").arg(id.ChangedSec).arg(id.ChangedNsec, 9, 10, QLatin1Char('0'));
}

}  // namespace

ImportedFileKey ImportedFileKeyOf(const QString& path) {
  // Never through a link, and never a second name of another file (the database's above all).
  const std::shared_ptr<files::OpenFile> file = files::OpenFile::open(path, nullptr);
  if (!file) return {};
  const HubFileFingerprint fp = FingerprintOf(*file);
  return fp.valid() ? ImportedFileKeyOf(*file, fp.Sha256) : ImportedFileKey{};
}

ImportedFileKey ImportedFileKeyOf(const QString& path, const files::JudgedFile& judged) {
  if (!judged.valid()) return {};
  ImportedFileKey key;
  key.Name = QFileInfo(path).fileName();
  key.Hash = QString::fromLatin1(judged.Sha256.toHex());
  key.Device = static_cast<qint64>(judged.Identity.Device);
  key.Inode = static_cast<qint64>(judged.Identity.Inode);
  key.ChangeTime = changeTimeText(judged.Identity);
  return key;
}

ImportedFileKey ImportedFileKeyOf(const files::OpenFile& file, const QByteArray& sha256) {
  ImportedFileKey key;
  const files::FileIdentity& id = file.identity();
  key.Name = QFileInfo(file.path()).fileName();
  key.Hash = QString::fromLatin1(sha256.toHex());
  key.Device = static_cast<qint64>(id.Device);
  key.Inode = static_cast<qint64>(id.Inode);
  key.ChangeTime = changeTimeText(id);
  return key;
}

namespace {

QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

void closeEntries(db::Connection& c, const QString& name) {
  c.execSql(QStringLiteral("UPDATE IMPORTED_FILE SET CLOSED_AT = :T WHERE FILE_NAME = :N AND CLOSED_AT IS NULL"),
            {{QStringLiteral("T"), now()}, {QStringLiteral("N"), name}});
}

// The standing entries of a file (:N, :H) that are that very file (:I, :CT), as WasImported
// matches them.
const QString kEntryOfTheFile = QStringLiteral(
    "FILE_NAME = :N AND CONTENT_HASH = :H AND CLOSED_AT IS NULL AND (FILE_CHANGED IS NULL OR (FILE_INODE = :I AND FILE_CHANGED = :CT))");

bool journalLacks(db::Connection& c, const char* column) {
  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('IMPORTED_FILE') WHERE name = :C"),
                  {{QStringLiteral("C"), QString::fromLatin1(column)}})
             .toInt() == 0;
}

}  // namespace

void EnsureImportedFileJournal(db::Connection& c) {
  if (!c.hasTable(QStringLiteral("IMPORTED_FILE"))) {
    for (const QString& stmt :
         {db::schemaSql(QStringLiteral("CREATE TABLE \"IMPORTED_FILE\" (\n  \"FILE_NAME\" CHAR(254),\n  \"CONTENT_HASH\" CHAR(64),\n"
                                       "  \"FILE_SET\" INTEGER,\n  \"IMPORTED_AT\" TIMESTAMP,\n  \"CLOSED_AT\" TIMESTAMP,\n"
                                       "  \"FILE_DEVICE\" INTEGER,\n  \"FILE_INODE\" INTEGER,\n  \"FILE_CHANGED\" CHAR(30),\n"
                                       "  \"DELETING_AT\" TIMESTAMP\n)")),
          QStringLiteral("CREATE INDEX \"IMPORTED_FILE#FILE\" ON \"IMPORTED_FILE\" (\"FILE_NAME\", \"CONTENT_HASH\")")})
      c.execSql(stmt);
    return;
  }
  // A journal made before entries were closed, or before they carried the file's identity: its
  // entries stand until their file is gone, and match by name and bytes alone.
  const auto lacks = [&](const char* column) { return journalLacks(c, column); };
  if (lacks("CLOSED_AT")) c.execSql(QStringLiteral("ALTER TABLE \"IMPORTED_FILE\" ADD COLUMN \"CLOSED_AT\" TIMESTAMP"));
  if (lacks("FILE_DEVICE")) c.execSql(QStringLiteral("ALTER TABLE \"IMPORTED_FILE\" ADD COLUMN \"FILE_DEVICE\" INTEGER"));
  if (lacks("FILE_INODE")) c.execSql(QStringLiteral("ALTER TABLE \"IMPORTED_FILE\" ADD COLUMN \"FILE_INODE\" INTEGER"));
  if (lacks("FILE_CHANGED")) c.execSql(QStringLiteral("ALTER TABLE \"IMPORTED_FILE\" ADD COLUMN \"FILE_CHANGED\" CHAR(30)"));
  // A journal made before a deletion noted its beginning: none of its entries is being deleted.
  if (lacks("DELETING_AT")) c.execSql(QStringLiteral("ALTER TABLE \"IMPORTED_FILE\" ADD COLUMN \"DELETING_AT\" TIMESTAMP"));
}

bool WasImported(db::Connection& c, const ImportedFileKey& key) {
  if (!key.valid()) return false;
  // The device number is recorded but not compared: it may change when the machine starts again
  // (after the power cut that stopped the run), while the inode and the change time, kept on the
  // disk, stay with the file.
  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPORTED_FILE WHERE ") + kEntryOfTheFile,
                  {{QStringLiteral("N"), key.Name},
                   {QStringLiteral("H"), key.Hash},
                   {QStringLiteral("I"), key.Inode},
                   {QStringLiteral("CT"), key.ChangeTime}})
             .toInt() > 0;
}

bool WasImportedBeforeItsMove(db::Connection& c, const ImportedFileKey& key) {
  if (!key.valid()) return false;
  // The inode stays with the file while it lives: no other file can have it while this one does.
  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = :N AND CONTENT_HASH = :H AND CLOSED_AT IS NULL "
                                 "AND (FILE_CHANGED IS NULL OR FILE_INODE = :I)"),
                  {{QStringLiteral("N"), key.Name}, {QStringLiteral("H"), key.Hash}, {QStringLiteral("I"), key.Inode}})
             .toInt() > 0;
}

QString AnotherJournalStandsFor(const QStringList& databases, const QString& except, const ImportedFileKey& key) {
  if (!key.valid()) return {};
  for (const QString& path : databases) {
    if (path == except) continue;
    try {
      db::Connection other;
      other.ConnectPath = path;
      other.connect();
      // A journal that an earlier version made and no run of this one has brought up to date yet
      // stands for names and bytes alone.
      bool stands = false;
      if (other.hasTable(QStringLiteral("IMPORTED_FILE"))) {
        if (journalLacks(other, "FILE_INODE") || journalLacks(other, "CLOSED_AT")) {
          stands = other.scalar(QStringLiteral("SELECT COUNT(*) FROM IMPORTED_FILE WHERE FILE_NAME = :N AND CONTENT_HASH = :H") +
                                    (journalLacks(other, "CLOSED_AT") ? QString() : QStringLiteral(" AND CLOSED_AT IS NULL")),
                                {{QStringLiteral("N"), key.Name}, {QStringLiteral("H"), key.Hash}})
                       .toInt() > 0;
        } else {
          stands = WasImportedBeforeItsMove(other, key);
        }
      }
      other.disconnect();
      if (stands) return QStringLiteral("the database ") + path + QStringLiteral(" imported it and finishes its deletion");
    } catch (const std::exception& e) {
      return QStringLiteral("the database ") + path + QStringLiteral(" may have imported it and cannot be asked (") +
             QString::fromUtf8(e.what()) + u')';
    }
  }
  return {};
}

void NoteDeletionBegun(db::Connection& c, const std::vector<ImportedFileKey>& keys) {
  std::vector<const ImportedFileKey*> valid;
  for (const ImportedFileKey& key : keys)
    if (key.valid()) valid.push_back(&key);
  if (valid.empty()) return;
  const QString at = now();
  c.beginTransaction();
  try {
    for (const ImportedFileKey* key : valid)
      c.execSql(QStringLiteral("UPDATE IMPORTED_FILE SET DELETING_AT = :T WHERE ") + kEntryOfTheFile,
                {{QStringLiteral("T"), at},
                 {QStringLiteral("N"), key->Name},
                 {QStringLiteral("H"), key->Hash},
                 {QStringLiteral("I"), key->Inode},
                 {QStringLiteral("CT"), key->ChangeTime}});
    c.commit();
  } catch (...) {
    try {
      while (c.inTransaction()) c.rollback();
    } catch (const std::exception&) {
      // The failure that ended the write is the one to report.
    }
    throw;
  }
}

void NoteDeletionNotDone(db::Connection& c, const ImportedFileKey& key) {
  if (!key.valid()) return;
  c.execSql(QStringLiteral("UPDATE IMPORTED_FILE SET DELETING_AT = NULL WHERE ") + kEntryOfTheFile,
            {{QStringLiteral("N"), key.Name},
             {QStringLiteral("H"), key.Hash},
             {QStringLiteral("I"), key.Inode},
             {QStringLiteral("CT"), key.ChangeTime}});
}

std::vector<ImportedFileKey> FilesBeingDeleted(db::Connection& c) {
  std::vector<ImportedFileKey> keys;
  // A journal that an earlier version made and no run of this one has brought up to date yet has
  // no deletion noted.
  if (!c.hasTable(QStringLiteral("IMPORTED_FILE")) || journalLacks(c, "DELETING_AT")) return keys;
  c.eachRow(QStringLiteral("SELECT FILE_NAME, CONTENT_HASH, FILE_INODE, FILE_CHANGED FROM IMPORTED_FILE "
                           "WHERE CLOSED_AT IS NULL AND DELETING_AT IS NOT NULL AND FILE_CHANGED IS NOT NULL"),
            {},
            [&](const std::vector<QVariant>& row) {
              ImportedFileKey key;
              key.Name = row.at(0).toString();
              key.Hash = row.at(1).toString();
              key.Inode = row.at(2).toLongLong();
              key.ChangeTime = row.at(3).toString();
              keys.push_back(key);
            },
            QStringLiteral("IMPORTED_FILE"));
  return keys;
}

bool EntryStandsFor(const ImportedFileKey& entry, const ImportedFileKey& file) {
  if (!file.valid() || entry.ChangeTime.isEmpty() || entry.Hash != file.Hash) return false;
  // The journal keeps a name without its trailing blanks.
  QString name = file.Name;
  while (name.endsWith(u' ')) name.chop(1);
  if (entry.Name != file.Name && entry.Name != name) return false;
  return entry.Inode == file.Inode && entry.ChangeTime == file.ChangeTime;
}

int StandingFileSet(db::Connection& c, const ImportedFileKey& key) {
  if (!key.valid()) return 0;
  return c.scalar(QStringLiteral("SELECT MAX(FILE_SET) FROM IMPORTED_FILE WHERE FILE_NAME = :N AND CONTENT_HASH = :H AND "
                                 "CLOSED_AT IS NULL"),
                  {{QStringLiteral("N"), key.Name}, {QStringLiteral("H"), key.Hash}})
      .toInt();
}

void RecordImported(db::Connection& c, const ImportedFileKey& key, int fileSet) {
  if (!key.valid()) return;
  c.execSql(QStringLiteral("INSERT INTO IMPORTED_FILE (FILE_NAME, CONTENT_HASH, FILE_SET, IMPORTED_AT, FILE_DEVICE, FILE_INODE, "
                           "FILE_CHANGED) VALUES (:N, :H, :S, :T, :D, :I, :CT)"),
            {{QStringLiteral("N"), key.Name},
             {QStringLiteral("H"), key.Hash},
             {QStringLiteral("S"), fileSet},
             {QStringLiteral("T"), now()},
             {QStringLiteral("D"), key.Device},
             {QStringLiteral("I"), key.Inode},
             {QStringLiteral("CT"), key.ChangeTime}});
}

void CloseEntriesOfGoneFiles(db::Connection& c, const QStringList& paths) {
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    const QString name = QFileInfo(path).fileName();
    const files::FileIdentity there = files::IdentityAtName(path);
    if (!there.valid()) {
      closeEntries(c, name);
      continue;
    }
    // An entry of an older journal stands for a name and bytes, and stays until its name is free.
    c.execSql(QStringLiteral("UPDATE IMPORTED_FILE SET CLOSED_AT = :T WHERE FILE_NAME = :N AND CLOSED_AT IS NULL AND "
                             "FILE_CHANGED IS NOT NULL AND NOT (FILE_INODE = :I AND FILE_CHANGED = :CT)"),
              {{QStringLiteral("T"), now()},
               {QStringLiteral("N"), name},
               {QStringLiteral("I"), static_cast<qint64>(there.Inode)},
               {QStringLiteral("CT"), changeTimeText(there)}});
  }
}

std::set<QString> StandingFileNames(db::Connection& c) {
  std::set<QString> standing;
  c.eachRow(QStringLiteral("SELECT DISTINCT FILE_NAME FROM IMPORTED_FILE WHERE CLOSED_AT IS NULL"), {},
            [&](const std::vector<QVariant>& row) { standing.insert(row.at(0).toString()); }, QStringLiteral("IMPORTED_FILE"));
  return standing;
}

void CloseEntriesMissingFrom(db::Connection& c, const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  const QDir dir(folder);
  for (const QString& name : StandingFileNames(c))
    if (!name.isEmpty() && !QFileInfo::exists(dir.filePath(name))) closeEntries(c, name);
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

void TestPausePoint(const char* point) {
  const char* wanted = std::getenv("VH_TEST_PAUSE_AT");
  if (!wanted || !*wanted) return;
  static std::map<std::string, int> reached;
  const int count = ++reached[point];
  std::stringstream items(wanted);
  for (std::string item; std::getline(items, item, ',');) {
    std::string name = item;
    int nth = 1;
    if (const auto colon = item.find(':'); colon != std::string::npos) {
      name = item.substr(0, colon);
      nth = std::atoi(item.c_str() + colon + 1);
    }
    if (name == point && nth == count) {
      std::raise(SIGSTOP);
      return;
    }
  }
}

}  // namespace vh
