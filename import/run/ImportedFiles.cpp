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

ImportedFileKey IdentityKeyOf(const QString& path) {
  const files::FileIdentity id = files::IdentityAtName(path);
  if (!id.valid()) return {};
  ImportedFileKey key;
  key.Name = QFileInfo(path).fileName();
  key.Device = static_cast<qint64>(id.Device);
  key.Inode = static_cast<qint64>(id.Inode);
  key.ChangeTime = changeTimeText(id);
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

// The inodes of the regular files that lie under a deletion's work name in `folder`, by the name
// each stands for: a file moved aside keeps its inode (the move set its change time).
using FilesAside = std::map<QString, std::vector<qint64>>;
FilesAside filesAsideIn(const QString& folder) {
  FilesAside aside;
  for (const files::Entry& e : files::ListFolder(folder)) {
    if (e.kind != files::Kind::Regular) continue;
    const QString name = files::NameOfDeletionWork(e.name);
    if (name.isEmpty()) continue;
    if (const files::FileIdentity id = files::IdentityAtName(folder + u'/' + e.name); id.valid())
      aside[name].push_back(static_cast<qint64>(id.Inode));
  }
  return aside;
}

// Closes the standing entries of a name (those `also` narrows them to), but not one whose file lies
// aside (its inode among `aside`): an entry of an older journal, without the file's identity,
// stands for a name and bytes, and is closed whatever lies aside.
void closeEntries(db::Connection& c, const QString& name, const std::vector<qint64>& aside, const QString& also = {},
                  const std::map<QString, QVariant>& alsoParams = {}) {
  QString sql = QStringLiteral("UPDATE IMPORTED_FILE SET CLOSED_AT = :T WHERE FILE_NAME = :N AND CLOSED_AT IS NULL") + also;
  std::map<QString, QVariant> params = alsoParams;
  params.insert({{QStringLiteral("T"), now()}, {QStringLiteral("N"), name}});
  if (!aside.empty()) {
    QStringList inodes;
    for (std::size_t i = 0; i < aside.size(); ++i) {
      inodes << QStringLiteral(":A%1").arg(i);
      params[QStringLiteral("A%1").arg(i)] = aside[i];
    }
    sql += QStringLiteral(" AND NOT (FILE_CHANGED IS NOT NULL AND FILE_INODE IN (") + inodes.join(u',') + QStringLiteral("))");
  }
  c.execSql(sql, params);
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

void NoteDeletion(db::Connection& c, const std::vector<ImportedFileKey>& begun, const std::vector<KeptHubFile>& kept) {
  std::vector<const ImportedFileKey*> valid;
  for (const ImportedFileKey& key : begun)
    if (key.valid()) valid.push_back(&key);
  if ((valid.empty() && kept.empty()) || !c.hasTable(QStringLiteral("IMPORTED_FILE"))) return;
  // A journal that an earlier version made and no run of this one has brought up to date (a
  // database skipped by this run) holds no note, or no identity to give.
  const bool notes = !journalLacks(c, "DELETING_AT"), identities = !journalLacks(c, "FILE_CHANGED");
  if (!identities) return;
  const QString at = now();
  c.beginTransaction();
  try {
    if (notes)
      for (const ImportedFileKey* key : valid)
        c.execSql(QStringLiteral("UPDATE IMPORTED_FILE SET DELETING_AT = :T WHERE ") + kEntryOfTheFile,
                  {{QStringLiteral("T"), at},
                   {QStringLiteral("N"), key->Name},
                   {QStringLiteral("H"), key->Hash},
                   {QStringLiteral("I"), key->Inode},
                   {QStringLiteral("CT"), key->ChangeTime}});
    for (const KeptHubFile& file : kept) {
      const ImportedFileKey& entry = file.Entry;
      if (entry.Name.isEmpty()) continue;
      // The entries that stand for the file as the deletion knew it; only those of this very file
      // (its inode, and its change time unless a move set it) take its identity.
      QString where = QStringLiteral("FILE_NAME = :N AND CLOSED_AT IS NULL");
      std::map<QString, QVariant> params = {{QStringLiteral("N"), entry.Name}};
      if (!entry.Hash.isEmpty()) {
        where += QStringLiteral(" AND CONTENT_HASH = :H");
        params[QStringLiteral("H")] = entry.Hash;
      }
      QString itself = QStringLiteral(" AND FILE_CHANGED IS NOT NULL AND FILE_INODE = :I");
      params[QStringLiteral("I")] = entry.Inode;
      if (!entry.ChangeTime.isEmpty()) {
        itself += QStringLiteral(" AND FILE_CHANGED = :CT");
        params[QStringLiteral("CT")] = entry.ChangeTime;
      }
      if (notes) c.execSql(QStringLiteral("UPDATE IMPORTED_FILE SET DELETING_AT = NULL WHERE ") + where + itself, params);
      if (!file.PutBackAs.valid()) continue;
      params.insert({{QStringLiteral("D"), static_cast<qint64>(file.PutBackAs.Device)},
                     {QStringLiteral("I2"), static_cast<qint64>(file.PutBackAs.Inode)},
                     {QStringLiteral("CT2"), changeTimeText(file.PutBackAs)}});
      c.execSql(QStringLiteral("UPDATE IMPORTED_FILE SET FILE_DEVICE = :D, FILE_INODE = :I2, FILE_CHANGED = :CT2 WHERE ") + where + itself,
                params);
    }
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
  std::map<QString, FilesAside> asideIn;  // by folder, each listed once
  for (const QString& path : paths) {
    if (path.isEmpty()) continue;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!asideIn.count(info.path())) asideIn[info.path()] = filesAsideIn(info.path());
    const FilesAside& aside = asideIn[info.path()];
    const auto it = aside.find(name);
    const std::vector<qint64> inodes = it == aside.end() ? std::vector<qint64>{} : it->second;
    const files::FileIdentity there = files::IdentityAtName(path);
    if (!there.valid()) {
      closeEntries(c, name, inodes);
      continue;
    }
    // An entry of an older journal stands for a name and bytes, and stays until its name is free.
    closeEntries(c, name, inodes, QStringLiteral(" AND FILE_CHANGED IS NOT NULL AND NOT (FILE_INODE = :I AND FILE_CHANGED = :CT)"),
                 {{QStringLiteral("I"), static_cast<qint64>(there.Inode)}, {QStringLiteral("CT"), changeTimeText(there)}});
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
  const FilesAside aside = filesAsideIn(folder);
  for (const QString& name : StandingFileNames(c)) {
    if (name.isEmpty() || QFileInfo::exists(dir.filePath(name))) continue;
    const auto it = aside.find(name);
    closeEntries(c, name, it == aside.end() ? std::vector<qint64>{} : it->second);
  }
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
