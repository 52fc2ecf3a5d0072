// The record of encrypted deliveries and of the decryption's work files (see EncryptedDeliveries.h).
#include "import/run/EncryptedDeliveries.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <map>

#include "import/run/ImportedFiles.h"
#include "platform/db/Db.h"
#include "platform/files/SafeFiles.h"

namespace vh {

namespace {

QString now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

const QString kImported = QStringLiteral("IMPORTED");
const QString kFailed = QStringLiteral("FAILED");

OutputRead readOf(const QVariant& v) {
  const QString s = v.toString();
  return s == kImported ? OutputRead::Imported : s == kFailed ? OutputRead::Failed : OutputRead::No;
}
QVariant textOf(OutputRead read) {
  return read == OutputRead::Imported ? QVariant(kImported) : read == OutputRead::Failed ? QVariant(kFailed) : QVariant();
}

QString modifiedText(const files::FileIdentity& id) { return FileTimeText(id.ModifiedSec, id.ModifiedNsec); }

std::map<QString, QVariant> outputParams(const DeliveredFileKey& o) {
  return {{QStringLiteral("ON"), o.Name}, {QStringLiteral("OD"), o.Device}, {QStringLiteral("OI"), o.Inode},
          {QStringLiteral("OS"), o.Size}, {QStringLiteral("OH"), o.Hash}};
}

bool recordLacks(db::Connection& c, const char* column) { return TableLacks(c, QStringLiteral("ENCRYPTED_FILE"), column); }

// An entry as the record holds it. A record another database keeps may be an earlier version's,
// not brought up to date by this run (a database it skips): it is read for what it holds.
struct Recorded {
  qint64 Row = 0;
  EncryptedFileEntry Entry;
  QString DecryptedAt;
};

const QString kColumns = QStringLiteral(
    "ROWID, FILE_NAME, FILE_DEVICE, FILE_INODE, FILE_SIZE, CONTENT_HASH, %1, DECRYPTED_AT, OUTPUT_NAME, OUTPUT_DEVICE, "
    "OUTPUT_INODE, OUTPUT_SIZE, OUTPUT_HASH, OUTPUT_READ, GONE_AT");

std::vector<Recorded> entriesWhere(db::Connection& c, const QString& where, const std::vector<QVariant>& values) {
  std::vector<Recorded> entries;
  if (!c.hasTable(QStringLiteral("ENCRYPTED_FILE"))) return entries;
  const QString modified = recordLacks(c, "FILE_MODIFIED") ? QStringLiteral("CAST(NULL AS TEXT)") : QStringLiteral("FILE_MODIFIED");
  c.eachRow(QStringLiteral("SELECT ") + kColumns.arg(modified) + QStringLiteral(" FROM ENCRYPTED_FILE WHERE ") + where +
                QStringLiteral(" ORDER BY ROWID DESC"),
            values,
            [&](const std::vector<QVariant>& row) {
              Recorded r;
              r.Row = row.at(0).toLongLong();
              r.Entry.File = {row.at(1).toString(), row.at(2).toLongLong(), row.at(3).toLongLong(),
                              row.at(4).isNull() ? -1 : row.at(4).toLongLong(), row.at(5).toString(), row.at(6).toString()};
              r.DecryptedAt = row.at(7).toString();
              r.Entry.Output = {row.at(8).toString(), row.at(9).toLongLong(), row.at(10).toLongLong(), row.at(11).toLongLong(),
                                row.at(12).toString()};
              r.Entry.Read = readOf(row.at(13));
              r.Entry.Gone = !row.at(14).isNull();
              entries.push_back(r);
            },
            QStringLiteral("ENCRYPTED_FILE"));
  return entries;
}

// Whether a recorded encrypted file is this file: the same inode, size and modification time (a
// rename, a change of mode or owner move the change time alone, which is not held to). An entry an
// earlier version made holds no modification time: it is held to the decryption's time, which a
// write of the file since, the same bytes sent again in place above all, passes. Where `file`'s
// bytes are known, they must be those recorded.
bool standsFor(const Recorded& r, const DeliveredFileKey& file) {
  const DeliveredFileKey& e = r.Entry.File;
  if (e.Inode != file.Inode || (!file.Hash.isEmpty() && e.Hash != file.Hash)) return false;
  if (e.Size >= 0 && file.Size >= 0 && e.Size != file.Size) return false;
  if (file.Modified.isEmpty()) return true;  // a key read from a record that kept no time
  if (!e.Modified.isEmpty()) return e.Modified == file.Modified;
  const QDateTime decrypted = QDateTime::fromString(r.DecryptedAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  bool ok = false;
  const qint64 modifiedSec = file.Modified.section(u'.', 0, 0).toLongLong(&ok);
  return !decrypted.isValid() || !ok || modifiedSec <= decrypted.toSecsSinceEpoch();
}

// The standing entry of this very encrypted file, the latest one where several do.
std::optional<Recorded> standingEntryOf(db::Connection& c, const DeliveredFileKey& file) {
  for (const Recorded& r : entriesWhere(c, QStringLiteral("FILE_INODE = ? AND GONE_AT IS NULL"), {file.Inode}))
    if (standsFor(r, file)) return r;
  return std::nullopt;
}

// Records a decryption of the file into `output` and returns the entry's row.
qint64 recordDecryption(db::Connection& c, const DeliveredFileKey& file, const DeliveredFileKey& output, bool gone) {
  std::map<QString, QVariant> p = outputParams(output);
  p[QStringLiteral("N")] = file.Name;
  p[QStringLiteral("D")] = file.Device;
  p[QStringLiteral("S")] = file.Size;
  p[QStringLiteral("M")] = file.Modified.isEmpty() ? QVariant() : QVariant(file.Modified);
  p[QStringLiteral("T")] = now();
  if (const std::optional<Recorded> entry = standingEntryOf(c, file)) {
    // An output whose bytes were not hashed (one made, until a set reads it) keeps the hash known of
    // the same encrypted bytes; an entry an earlier version made takes the file's modification time.
    p[QStringLiteral("ROWNO")] = entry->Row;
    c.execSql(QStringLiteral("UPDATE ENCRYPTED_FILE SET FILE_NAME = :N, FILE_DEVICE = :D, FILE_SIZE = :S, "
                             "FILE_MODIFIED = COALESCE(FILE_MODIFIED, :M), OUTPUT_NAME = :ON, OUTPUT_DEVICE = :OD, "
                             "OUTPUT_INODE = :OI, OUTPUT_SIZE = :OS, OUTPUT_HASH = COALESCE(NULLIF(:OH, ''), OUTPUT_HASH), "
                             "DECRYPTED_AT = :T WHERE ROWID = :ROWNO"),
              p);
    return entry->Row;
  }
  p[QStringLiteral("I")] = file.Inode;
  p[QStringLiteral("H")] = file.Hash;
  p[QStringLiteral("G")] = gone ? QVariant(now()) : QVariant();
  c.execSql(QStringLiteral("INSERT INTO ENCRYPTED_FILE (FILE_NAME, FILE_DEVICE, FILE_INODE, FILE_SIZE, CONTENT_HASH, FILE_MODIFIED, "
                           "OUTPUT_NAME, OUTPUT_DEVICE, OUTPUT_INODE, OUTPUT_SIZE, OUTPUT_HASH, DECRYPTED_AT, GONE_AT) "
                           "VALUES (:N, :D, :I, :S, :H, :M, :ON, :OD, :OI, :OS, :OH, :T, :G)"),
            p);
  return c.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Ends the entries of these rows.
void endEntries(db::Connection& c, const std::vector<qint64>& rows) {
  if (rows.empty()) return;
  QStringList marks;
  std::map<QString, QVariant> params{{QStringLiteral("T"), now()}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    marks << QStringLiteral(":R%1").arg(i);
    params[QStringLiteral("R%1").arg(i)] = rows[i];
  }
  c.execSql(QStringLiteral("UPDATE ENCRYPTED_FILE SET GONE_AT = :T WHERE GONE_AT IS NULL AND ROWID IN (") + marks.join(u',') + u')',
            params);
}

}  // namespace

DeliveredFileKey DeliveredFileKeyOf(const QString& path, const files::JudgedFile& judged) {
  if (!judged.valid()) return {};
  return {QFileInfo(path).fileName(),
          static_cast<qint64>(judged.Identity.Device),
          static_cast<qint64>(judged.Identity.Inode),
          judged.Identity.Size,
          QString::fromLatin1(judged.Sha256.toHex()),
          modifiedText(judged.Identity)};
}

DeliveredFileKey DeliveredFileKeyOf(const files::OpenFile& file, const QByteArray& sha256) {
  return DeliveredFileKeyOf(file.path(), files::JudgedFile{file.identity(), sha256});
}

void EnsureEncryptedFileRecord(db::Connection& c) {
  for (const QString table : {QStringLiteral("ENCRYPTED_FILE"), QStringLiteral("DECRYPTION_WORK_FILE")})
    if (!c.hasTable(table))
      for (const QString& stmt : db::schemaStatementsOf(table)) c.execSql(stmt);
  // A record made before entries held the encrypted file's modification time: its entries are held
  // to the time of their decryption until a run records the time (standsFor).
  if (recordLacks(c, "FILE_MODIFIED")) c.execSql(QStringLiteral("ALTER TABLE \"ENCRYPTED_FILE\" ADD COLUMN \"FILE_MODIFIED\" CHAR(30)"));
}

bool RecordsEncryptedFile(db::Connection& c, const files::FileIdentity& file) {
  if (!file.valid()) return false;
  DeliveredFileKey key;
  key.Inode = static_cast<qint64>(file.Inode);
  key.Size = file.Size;
  key.Modified = modifiedText(file);
  const std::vector<Recorded> entries = entriesWhere(c, QStringLiteral("FILE_INODE = ? AND GONE_AT IS NULL"), {key.Inode});
  return std::any_of(entries.begin(), entries.end(), [&](const Recorded& r) { return standsFor(r, key); });
}

std::optional<EncryptedFileEntry> EntryOfEncryptedFile(db::Connection& c, const DeliveredFileKey& file) {
  if (!file.valid()) return std::nullopt;
  const std::optional<Recorded> r = standingEntryOf(c, file);
  if (!r) return std::nullopt;
  EncryptedFileEntry entry = r->Entry;
  entry.File = file;
  return entry;
}

void RecordDecryption(db::Connection& c, const DeliveredFileKey& file, const DeliveredFileKey& output) {
  if (!file.valid() || output.Name.isEmpty()) return;
  recordDecryption(c, file, output, false);
}

void RecordOutputRead(db::Connection& c, const DeliveredFileKey& file, const DeliveredFileKey& output, OutputRead read, bool gone) {
  if (!file.valid() || !output.valid() || read == OutputRead::No) return;
  const std::optional<Recorded> entry = standingEntryOf(c, file);
  std::map<QString, QVariant> p = outputParams(output);
  p[QStringLiteral("ROWNO")] = entry ? entry->Row : recordDecryption(c, file, output, gone);
  p[QStringLiteral("T")] = now();
  p[QStringLiteral("HOW")] = textOf(read);
  // An output once imported stays imported: a later failed read of its bytes stores nothing twice.
  c.execSql(QStringLiteral("UPDATE ENCRYPTED_FILE SET OUTPUT_NAME = :ON, OUTPUT_DEVICE = :OD, OUTPUT_INODE = :OI, "
                           "OUTPUT_SIZE = :OS, OUTPUT_HASH = :OH, READ_AT = :T, "
                           "OUTPUT_READ = CASE WHEN OUTPUT_READ = '") + kImported + QStringLiteral("' THEN OUTPUT_READ ELSE :HOW END "
                           "WHERE ROWID = :ROWNO"),
            p);
  if (entry && gone) endEntries(c, {entry->Row});
}

OutputRead HowOutputWasRead(db::Connection& c, const DeliveredFileKey& output) {
  if (!output.valid() || !c.hasTable(QStringLiteral("ENCRYPTED_FILE"))) return OutputRead::No;
  OutputRead best = OutputRead::No;
  c.eachRow(QStringLiteral("SELECT OUTPUT_READ FROM ENCRYPTED_FILE WHERE OUTPUT_INODE = ? AND OUTPUT_NAME = ? AND OUTPUT_HASH = ?"),
            {output.Inode, output.Name, output.Hash},
            [&](const std::vector<QVariant>& row) { best = std::max(best, readOf(row.at(0))); }, QStringLiteral("ENCRYPTED_FILE"));
  return best;
}

std::optional<EncryptedFileEntry> EntryOfOutput(db::Connection& c, const QString& name, qint64 inode, qint64 size) {
  const std::vector<Recorded> entries =
      entriesWhere(c, QStringLiteral("OUTPUT_INODE = ? AND OUTPUT_NAME = ? AND OUTPUT_SIZE = ?"), {inode, name, size});
  if (entries.empty()) return std::nullopt;
  return entries.front().Entry;
}

void NoteEncryptedFilesGone(db::Connection& c, const std::vector<files::FileIdentity>& present) {
  std::vector<DeliveredFileKey> keys;
  for (const files::FileIdentity& id : present)
    if (id.valid()) keys.push_back({QString(), static_cast<qint64>(id.Device), static_cast<qint64>(id.Inode), id.Size, QString(), modifiedText(id)});
  std::vector<qint64> gone;
  for (const Recorded& r : entriesWhere(c, QStringLiteral("GONE_AT IS NULL"), {}))
    if (std::none_of(keys.begin(), keys.end(), [&](const DeliveredFileKey& k) { return standsFor(r, k); })) gone.push_back(r.Row);
  endEntries(c, gone);
}

void NoteEncryptedFilesMoved(db::Connection& c, const std::vector<DeliveredFileKey>& files) {
  if (files.empty()) return;
  std::vector<qint64> gone;
  for (const Recorded& r : entriesWhere(c, QStringLiteral("GONE_AT IS NULL"), {}))
    if (std::any_of(files.begin(), files.end(), [&](const DeliveredFileKey& file) { return standsFor(r, file); })) gone.push_back(r.Row);
  endEntries(c, gone);
}

bool SameEncryptedFile(const DeliveredFileKey& known, const DeliveredFileKey& file) {
  Recorded r;
  r.Entry.File = known;
  return standsFor(r, file);
}

void RecordDecryptionWorkFile(db::Connection& c, const QString& path, const files::FileIdentity& file) {
  c.execSql(QStringLiteral("INSERT INTO DECRYPTION_WORK_FILE (WORK_PATH, FILE_DEVICE, FILE_INODE, MADE_AT) VALUES (:P, :D, :I, :T)"),
            {{QStringLiteral("P"), path},
             {QStringLiteral("D"), static_cast<qint64>(file.Device)},
             {QStringLiteral("I"), static_cast<qint64>(file.Inode)},
             {QStringLiteral("T"), now()}});
}

std::vector<DecryptionWorkFile> DecryptionWorkFiles(db::Connection& c) {
  std::vector<DecryptionWorkFile> files;
  if (!c.hasTable(QStringLiteral("DECRYPTION_WORK_FILE"))) return files;
  c.eachRow(QStringLiteral("SELECT WORK_PATH, FILE_DEVICE, FILE_INODE FROM DECRYPTION_WORK_FILE"), {},
            [&](const std::vector<QVariant>& row) {
              DecryptionWorkFile work;
              work.Path = row.at(0).toString();
              work.File.Device = row.at(1).toULongLong();
              work.File.Inode = row.at(2).toULongLong();
              files.push_back(work);
            },
            QStringLiteral("DECRYPTION_WORK_FILE"));
  return files;
}

void ForgetDecryptionWorkFile(db::Connection& c, const DecryptionWorkFile& work) {
  c.execSql(QStringLiteral("DELETE FROM DECRYPTION_WORK_FILE WHERE WORK_PATH = :P AND FILE_INODE = :I"),
            {{QStringLiteral("P"), work.Path}, {QStringLiteral("I"), static_cast<qint64>(work.File.Inode)}});
}

}  // namespace vh
