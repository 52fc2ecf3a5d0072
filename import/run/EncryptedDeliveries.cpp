// The record of encrypted deliveries and of the decryption's work files (see EncryptedDeliveries.h).
#include "import/run/EncryptedDeliveries.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <map>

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

// The entry of this very encrypted file that stands for it (its file not found gone since).
const QString kEntryOfTheFile = QStringLiteral("FILE_INODE = :I AND CONTENT_HASH = :H AND GONE_AT IS NULL");

std::map<QString, QVariant> fileParams(const DeliveredFileKey& f) {
  return {{QStringLiteral("N"), f.Name}, {QStringLiteral("D"), f.Device}, {QStringLiteral("I"), f.Inode},
          {QStringLiteral("S"), f.Size}, {QStringLiteral("H"), f.Hash}};
}
std::map<QString, QVariant> outputParams(const DeliveredFileKey& o) {
  return {{QStringLiteral("ON"), o.Name}, {QStringLiteral("OD"), o.Device}, {QStringLiteral("OI"), o.Inode},
          {QStringLiteral("OS"), o.Size}, {QStringLiteral("OH"), o.Hash}};
}
std::map<QString, QVariant> both(const DeliveredFileKey& f, const DeliveredFileKey& o) {
  std::map<QString, QVariant> p = fileParams(f);
  p.merge(outputParams(o));
  return p;
}

}  // namespace

DeliveredFileKey DeliveredFileKeyOf(const QString& path, const files::JudgedFile& judged) {
  if (!judged.valid()) return {};
  return {QFileInfo(path).fileName(), static_cast<qint64>(judged.Identity.Device), static_cast<qint64>(judged.Identity.Inode),
          judged.Identity.Size, QString::fromLatin1(judged.Sha256.toHex())};
}

void EnsureEncryptedFileRecord(db::Connection& c) {
  for (const QString table : {QStringLiteral("ENCRYPTED_FILE"), QStringLiteral("DECRYPTION_WORK_FILE")})
    if (!c.hasTable(table))
      for (const QString& stmt : db::schemaStatementsOf(table)) c.execSql(stmt);
}

bool RecordsEncryptedFileAt(db::Connection& c, qint64 inode) {
  return c.hasTable(QStringLiteral("ENCRYPTED_FILE")) &&
         c.scalar(QStringLiteral("SELECT COUNT(*) FROM ENCRYPTED_FILE WHERE FILE_INODE = :I AND GONE_AT IS NULL"),
                  {{QStringLiteral("I"), inode}})
                 .toInt() > 0;
}

std::optional<EncryptedFileEntry> EntryOfEncryptedFile(db::Connection& c, const DeliveredFileKey& file) {
  if (!file.valid() || !c.hasTable(QStringLiteral("ENCRYPTED_FILE"))) return std::nullopt;
  const std::vector<QVariant> row = c.firstRow(
      QStringLiteral("SELECT OUTPUT_NAME, OUTPUT_DEVICE, OUTPUT_INODE, OUTPUT_SIZE, OUTPUT_HASH, OUTPUT_READ FROM ENCRYPTED_FILE "
                     "WHERE ") + kEntryOfTheFile + QStringLiteral(" ORDER BY ROWID DESC LIMIT 1"),
      {{QStringLiteral("I"), file.Inode}, {QStringLiteral("H"), file.Hash}});
  if (row.empty()) return std::nullopt;
  EncryptedFileEntry entry;
  entry.File = file;
  entry.Output = {row.at(0).toString(), row.at(1).toLongLong(), row.at(2).toLongLong(), row.at(3).toLongLong(), row.at(4).toString()};
  entry.Read = readOf(row.at(5));
  return entry;
}

void RecordDecryption(db::Connection& c, const DeliveredFileKey& file, const DeliveredFileKey& output) {
  if (!file.valid() || output.Name.isEmpty()) return;
  std::map<QString, QVariant> p = both(file, output);
  p[QStringLiteral("T")] = now();
  // An output whose bytes were not hashed (one made, until a set reads it) keeps the hash known of
  // the same encrypted bytes.
  if (c.execSql(QStringLiteral("UPDATE ENCRYPTED_FILE SET FILE_NAME = :N, FILE_DEVICE = :D, FILE_SIZE = :S, OUTPUT_NAME = :ON, "
                               "OUTPUT_DEVICE = :OD, OUTPUT_INODE = :OI, OUTPUT_SIZE = :OS, "
                               "OUTPUT_HASH = COALESCE(NULLIF(:OH, ''), OUTPUT_HASH), DECRYPTED_AT = :T "
                               "WHERE ") + kEntryOfTheFile,
                p) > 0)
    return;
  c.execSql(QStringLiteral("INSERT INTO ENCRYPTED_FILE (FILE_NAME, FILE_DEVICE, FILE_INODE, FILE_SIZE, CONTENT_HASH, OUTPUT_NAME, "
                           "OUTPUT_DEVICE, OUTPUT_INODE, OUTPUT_SIZE, OUTPUT_HASH, DECRYPTED_AT) "
                           "VALUES (:N, :D, :I, :S, :H, :ON, :OD, :OI, :OS, :OH, :T)"),
            p);
}

void RecordOutputRead(db::Connection& c, const DeliveredFileKey& file, const DeliveredFileKey& output, OutputRead read) {
  if (!file.valid() || !output.valid() || read == OutputRead::No) return;
  if (!EntryOfEncryptedFile(c, file)) RecordDecryption(c, file, output);
  std::map<QString, QVariant> p = both(file, output);
  p[QStringLiteral("T")] = now();
  p[QStringLiteral("R")] = textOf(read);
  // An output once imported stays imported: a later failed read of its bytes stores nothing twice.
  c.execSql(QStringLiteral("UPDATE ENCRYPTED_FILE SET OUTPUT_NAME = :ON, OUTPUT_DEVICE = :OD, OUTPUT_INODE = :OI, "
                           "OUTPUT_SIZE = :OS, OUTPUT_HASH = :OH, READ_AT = :T, "
                           "OUTPUT_READ = CASE WHEN OUTPUT_READ = '") + kImported + QStringLiteral("' THEN OUTPUT_READ ELSE :R END "
                           "WHERE ") + kEntryOfTheFile,
            p);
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
  if (!c.hasTable(QStringLiteral("ENCRYPTED_FILE"))) return std::nullopt;
  const std::vector<QVariant> row = c.firstRow(
      QStringLiteral("SELECT FILE_NAME, FILE_DEVICE, FILE_INODE, FILE_SIZE, CONTENT_HASH, OUTPUT_DEVICE, OUTPUT_HASH, OUTPUT_READ "
                     "FROM ENCRYPTED_FILE WHERE OUTPUT_INODE = :I AND OUTPUT_NAME = :N AND OUTPUT_SIZE = :S ORDER BY ROWID DESC LIMIT 1"),
      {{QStringLiteral("I"), inode}, {QStringLiteral("N"), name}, {QStringLiteral("S"), size}});
  if (row.empty()) return std::nullopt;
  EncryptedFileEntry entry;
  entry.File = {row.at(0).toString(), row.at(1).toLongLong(), row.at(2).toLongLong(), row.at(3).toLongLong(), row.at(4).toString()};
  entry.Output = {name, row.at(5).toLongLong(), inode, size, row.at(6).toString()};
  entry.Read = readOf(row.at(7));
  return entry;
}

void NoteEncryptedFilesGone(db::Connection& c, const std::vector<qint64>& listedInodes) {
  if (listedInodes.empty()) return;
  QStringList inodes;
  std::map<QString, QVariant> params{{QStringLiteral("T"), now()}};
  for (std::size_t i = 0; i < listedInodes.size(); ++i) {
    inodes << QStringLiteral(":I%1").arg(i);
    params[QStringLiteral("I%1").arg(i)] = listedInodes[i];
  }
  c.execSql(QStringLiteral("UPDATE ENCRYPTED_FILE SET GONE_AT = :T WHERE GONE_AT IS NULL AND FILE_INODE NOT IN (") + inodes.join(u',') +
                u')',
            params);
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
