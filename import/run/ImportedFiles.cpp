// The journal of imported hub files, and the test stop and pause points.
#include "import/run/ImportedFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "platform/db/Db.h"
#include "import/session/HubFileLedger.h"
#include "platform/files/OpenFile.h"
#include "platform/files/SafeFiles.h"

namespace vh {

QString FileTimeText(qint64 sec, qint64 nsec) { return QStringLiteral("%1.%2").arg(sec).arg(nsec, 9, 10, QLatin1Char('0')); }

// The dataset layer knows the table's columns as they are: each change of the schema through it
// reads them again.
bool TableLacks(db::Connection& c, const QString& table, const char* column) {
  const db::TableInfo* t = c.findTable(table);
  return !t || t->columnIndex(QString::fromLatin1(column)) < 0;
}

namespace {

// The identity of a file as the journal's key holds it.
void takeIdentity(ImportedFileKey& key, const files::FileIdentity& id) {
  key.Device = static_cast<qint64>(id.Device);
  key.Inode = static_cast<qint64>(id.Inode);
  key.Size = id.Size;
  key.ModifiedTime = FileTimeText(id.ModifiedSec, id.ModifiedNsec);
  key.ChangeTime = FileTimeText(id.ChangedSec, id.ChangedNsec);
}

// A time of the journal's text as seconds and nanoseconds, for comparing; nothing when it is not one.
std::optional<std::pair<qint64, qint64>> parsedTime(const QString& text) {
  const qsizetype point = text.indexOf(u'.');
  if (point <= 0) return std::nullopt;
  bool secOk = false, nsecOk = false;
  const qint64 sec = text.left(point).toLongLong(&secOk), nsec = text.mid(point + 1).toLongLong(&nsecOk);
  if (!secOk || !nsecOk) return std::nullopt;
  return std::make_pair(sec, nsec);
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
  takeIdentity(key, judged.Identity);
  return key;
}

ImportedFileKey IdentityKeyOf(const QString& path) {
  const files::FileIdentity id = files::IdentityAtName(path);
  if (!id.valid()) return {};
  ImportedFileKey key;
  key.Name = QFileInfo(path).fileName();
  takeIdentity(key, id);
  return key;
}

ImportedFileKey ImportedFileKeyOf(const files::OpenFile& file, const QByteArray& sha256) {
  ImportedFileKey key;
  key.Name = QFileInfo(file.path()).fileName();
  key.Hash = QString::fromLatin1(sha256.toHex());
  takeIdentity(key, file.identity());
  return key;
}

bool SameFile(const ImportedFileKey& recorded, const ImportedFileKey& file) {
  if (recorded.ModifiedTime.isEmpty() && recorded.ChangeTime.isEmpty()) return true;
  if (recorded.Inode != file.Inode) return false;
  if (!recorded.ModifiedTime.isEmpty()) return recorded.Size == file.Size && recorded.ModifiedTime == file.ModifiedTime;
  // Recorded by an earlier version, which kept the change time alone. A write sets both times to
  // its moment; a file whose bytes were written since the entry was made has a later modification
  // time (unless someone set it back, as a copy that keeps the times of what it copies does).
  if (recorded.ChangeTime == file.ChangeTime) return true;
  const auto changed = parsedTime(recorded.ChangeTime), modified = parsedTime(file.ModifiedTime);
  return changed && modified && *modified <= *changed;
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

bool journalLacks(db::Connection& c, const char* column) { return TableLacks(c, QStringLiteral("IMPORTED_FILE"), column); }

// An entry of the journal: its row, and the file it stands for as recorded (no size or times where
// the journal, or the entry, holds none).
struct Entry {
  qint64 Row = 0;
  ImportedFileKey File;
  bool Closed = false;
  bool identified() const { return !File.ModifiedTime.isEmpty() || !File.ChangeTime.isEmpty(); }
};

// The entries of the name (and, when `hash` is not empty, of those bytes), only the standing ones
// unless `closedToo`. A journal an earlier version made and no run of this one has brought up to
// date (a database skipped by this run) is read for what it holds.
std::vector<Entry> entriesOf(db::Connection& c, const QString& name, const QString& hash, bool closedToo = false) {
  std::vector<Entry> entries;
  if (!c.hasTable(QStringLiteral("IMPORTED_FILE"))) return entries;
  const auto column = [&](const char* column, const char* type) {
    return journalLacks(c, column) ? QStringLiteral("CAST(NULL AS %1)").arg(QLatin1String(type)) : QString::fromLatin1(column);
  };
  const bool closable = !journalLacks(c, "CLOSED_AT");
  QString sql = QStringLiteral("SELECT ROWID, CONTENT_HASH, %1, %2, %3, %4, %5 FROM IMPORTED_FILE WHERE FILE_NAME = ?")
                    .arg(column("FILE_INODE", "INTEGER"), column("FILE_SIZE", "INTEGER"), column("FILE_MODIFIED", "TEXT"),
                         column("FILE_CHANGED", "TEXT"), closable ? QStringLiteral("CLOSED_AT IS NOT NULL") : QStringLiteral("0"));
  std::vector<QVariant> values = {name};
  if (!hash.isEmpty()) {
    sql += QStringLiteral(" AND CONTENT_HASH = ?");
    values.push_back(hash);
  }
  if (closable && !closedToo) sql += QStringLiteral(" AND CLOSED_AT IS NULL");
  c.eachRow(sql, values,
            [&](const std::vector<QVariant>& row) {
              Entry e;
              e.Row = row.at(0).toLongLong();
              e.File.Name = name;
              e.File.Hash = row.at(1).toString();
              e.File.Inode = row.at(2).toLongLong();
              e.File.Size = row.at(3).isNull() ? -1 : row.at(3).toLongLong();
              e.File.ModifiedTime = row.at(4).toString();
              e.File.ChangeTime = row.at(5).toString();
              e.Closed = row.at(6).toBool();
              entries.push_back(e);
            },
            QStringLiteral("IMPORTED_FILE"));
  return entries;
}

// One statement on each of these rows of the journal (`set` names what it sets, with its values).
void updateRows(db::Connection& c, const QString& set, const std::map<QString, QVariant>& values, const std::set<qint64>& rows) {
  for (const qint64 row : rows) {
    std::map<QString, QVariant> params = values;
    params[QStringLiteral("ROW")] = row;
    c.execSql(QStringLiteral("UPDATE IMPORTED_FILE SET ") + set + QStringLiteral(" WHERE ROWID = :ROW"), params);
  }
}

// Closes the standing entries of a name that `gone` says are gone, but not one whose file lies aside
// (its inode among `aside`): an entry of an older journal, without the file's identity, stands for a
// name and bytes, and is closed whatever lies aside.
void closeEntries(db::Connection& c, const QString& name, const std::vector<qint64>& aside,
                  const std::function<bool(const Entry&)>& gone = {}) {
  std::set<qint64> rows;
  for (const Entry& e : entriesOf(c, name, QString())) {
    if (e.identified() && std::find(aside.begin(), aside.end(), e.File.Inode) != aside.end()) continue;
    if (!gone || gone(e)) rows.insert(e.Row);
  }
  updateRows(c, QStringLiteral("CLOSED_AT = :T"), {{QStringLiteral("T"), now()}}, rows);
}

}  // namespace

void EnsureImportedFileJournal(db::Connection& c) {
  if (!c.hasTable(QStringLiteral("IMPORTED_FILE"))) {
    for (const QString& stmt : db::schemaStatementsOf(QStringLiteral("IMPORTED_FILE"))) c.execSql(stmt);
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
  // A journal made before entries held the file's size and modification time: its entries are held
  // to the change time they recorded, or to a modification time not after it (SameFile).
  if (lacks("FILE_SIZE")) c.execSql(QStringLiteral("ALTER TABLE \"IMPORTED_FILE\" ADD COLUMN \"FILE_SIZE\" INTEGER"));
  if (lacks("FILE_MODIFIED")) c.execSql(QStringLiteral("ALTER TABLE \"IMPORTED_FILE\" ADD COLUMN \"FILE_MODIFIED\" CHAR(30)"));
}

bool WasImported(db::Connection& c, const ImportedFileKey& key) {
  if (!key.valid()) return false;
  const std::vector<Entry> entries = entriesOf(c, key.Name, key.Hash);
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return SameFile(e.File, key); });
}

bool WasImportedBeforeItsMove(db::Connection& c, const ImportedFileKey& key) {
  if (!key.valid()) return false;
  // The inode stays with the file while it lives: no other file can have it while this one does.
  // A closed entry must be of this very file: its inode may have been another file's before.
  const std::vector<Entry> entries = entriesOf(c, key.Name, key.Hash, true);
  return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) {
    if (!e.Closed) return !e.identified() || e.File.Inode == key.Inode;
    return e.identified() && SameFile(e.File, key);
  });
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
      // is asked for what it holds.
      const bool stands = WasImportedBeforeItsMove(other, key);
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
  if ((begun.empty() && kept.empty()) || !c.hasTable(QStringLiteral("IMPORTED_FILE"))) return;
  // A journal that an earlier version made and no run of this one has brought up to date (a
  // database skipped by this run) holds no note, or no identity to give.
  const bool notes = !journalLacks(c, "DELETING_AT"), identities = !journalLacks(c, "FILE_CHANGED");
  if (!identities) return;
  // The rows to change are found first: a journal with nothing to change is not written at all.
  std::set<qint64> deleting, notDeleting;
  std::vector<std::pair<std::set<qint64>, const files::FileIdentity*>> putBack;
  for (const ImportedFileKey& key : begun) {
    if (!notes || !key.valid()) continue;
    for (const Entry& e : entriesOf(c, key.Name, key.Hash))
      if (SameFile(e.File, key)) deleting.insert(e.Row);
  }
  for (const KeptHubFile& file : kept) {
    const ImportedFileKey& entry = file.Entry;
    if (entry.Name.isEmpty()) continue;
    // The entries that stand for the file as the deletion knew it: those of this very file (its
    // inode, and its identity unless the key forgot its times).
    const bool anyTimes = entry.ModifiedTime.isEmpty() && entry.ChangeTime.isEmpty();
    std::set<qint64> rows;
    for (const Entry& e : entriesOf(c, entry.Name, entry.Hash))
      if (e.identified() && e.File.Inode == entry.Inode && (anyTimes || SameFile(e.File, entry))) rows.insert(e.Row);
    if (notes) notDeleting.insert(rows.begin(), rows.end());
    if (file.PutBackAs.valid() && !rows.empty()) putBack.emplace_back(rows, &file.PutBackAs);
  }
  if (deleting.empty() && notDeleting.empty() && putBack.empty()) return;
  const bool sizes = !journalLacks(c, "FILE_MODIFIED") && !journalLacks(c, "FILE_SIZE");
  c.beginTransaction();
  try {
    updateRows(c, QStringLiteral("DELETING_AT = :T"), {{QStringLiteral("T"), now()}}, deleting);
    updateRows(c, QStringLiteral("DELETING_AT = NULL"), {}, notDeleting);
    for (const auto& [rows, id] : putBack) {
      std::map<QString, QVariant> values = {{QStringLiteral("D"), static_cast<qint64>(id->Device)},
                                            {QStringLiteral("I"), static_cast<qint64>(id->Inode)},
                                            {QStringLiteral("CT"), FileTimeText(id->ChangedSec, id->ChangedNsec)}};
      QString set = QStringLiteral("FILE_DEVICE = :D, FILE_INODE = :I, FILE_CHANGED = :CT");
      if (sizes) {
        values.insert({{QStringLiteral("S"), id->Size}, {QStringLiteral("MT"), FileTimeText(id->ModifiedSec, id->ModifiedNsec)}});
        set += QStringLiteral(", FILE_SIZE = :S, FILE_MODIFIED = :MT");
      }
      updateRows(c, set, values, rows);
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
  const bool sizes = !journalLacks(c, "FILE_MODIFIED") && !journalLacks(c, "FILE_SIZE");
  c.eachRow(QStringLiteral("SELECT FILE_NAME, CONTENT_HASH, FILE_INODE, FILE_CHANGED, %1 FROM IMPORTED_FILE "
                           "WHERE CLOSED_AT IS NULL AND DELETING_AT IS NOT NULL AND FILE_CHANGED IS NOT NULL")
                .arg(sizes ? QStringLiteral("FILE_SIZE, FILE_MODIFIED") : QStringLiteral("NULL, NULL")),
            {},
            [&](const std::vector<QVariant>& row) {
              ImportedFileKey key;
              key.Name = row.at(0).toString();
              key.Hash = row.at(1).toString();
              key.Inode = row.at(2).toLongLong();
              key.ChangeTime = row.at(3).toString();
              key.Size = row.at(4).isNull() ? -1 : row.at(4).toLongLong();
              key.ModifiedTime = row.at(5).toString();
              keys.push_back(key);
            },
            QStringLiteral("IMPORTED_FILE"));
  return keys;
}

bool EntryStandsFor(const ImportedFileKey& entry, const ImportedFileKey& file) {
  if (!file.valid() || (entry.ChangeTime.isEmpty() && entry.ModifiedTime.isEmpty()) || entry.Hash != file.Hash) return false;
  // The journal keeps a name without its trailing blanks.
  QString name = file.Name;
  while (name.endsWith(u' ')) name.chop(1);
  if (entry.Name != file.Name && entry.Name != name) return false;
  return SameFile(entry, file);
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
                           "FILE_CHANGED, FILE_SIZE, FILE_MODIFIED) VALUES (:N, :H, :S, :T, :D, :I, :CT, :SZ, :MT)"),
            {{QStringLiteral("N"), key.Name},
             {QStringLiteral("H"), key.Hash},
             {QStringLiteral("S"), fileSet},
             {QStringLiteral("T"), now()},
             {QStringLiteral("D"), key.Device},
             {QStringLiteral("I"), key.Inode},
             {QStringLiteral("CT"), key.ChangeTime},
             {QStringLiteral("SZ"), key.Size},
             {QStringLiteral("MT"), key.ModifiedTime}});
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
    const ImportedFileKey there = IdentityKeyOf(path);
    if (there.Name.isEmpty()) {
      closeEntries(c, name, inodes);
      continue;
    }
    // An entry of an older journal stands for a name and bytes, and stays until its name is free.
    closeEntries(c, name, inodes, [&](const Entry& e) { return e.identified() && !SameFile(e.File, there); });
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
