// The record each database keeps of the encrypted hub files whose decrypted output it read
// (ENCRYPTED_FILE), and of the work files the decryption made under a name (DECRYPTION_WORK_FILE).
// An entry stands for the very encrypted file only, as the imported files' journal holds a hub
// file: its inode, size, modification time and the SHA-256 of its bytes (its device is kept too,
// but not compared: it may change when the machine starts again). It ends (GONE_AT) when the run
// moves or deletes that file, or finds it gone. While it stands, an encrypted delivery whose output
// every database imported is never decrypted and imported again, whatever the tidying can do with
// it; the same bytes sent again (a new file, or the file written again) are a new delivery. An
// output is known by its name, inode, size and the SHA-256 of the bytes decrypted: the
// decryption's own earlier output gives way to a newer delivery once every database that takes it
// has read it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "platform/files/OpenFile.h"

namespace vh::db {
class Connection;
}
namespace vh::files {
struct JudgedFile;
}

namespace vh {

// A file as the record knows it: its name without folder, device and inode, size, SHA-256 and
// (of an encrypted file) its modification time as "seconds.nanoseconds", empty where it is not
// known (an entry an earlier version made).
struct DeliveredFileKey {
  QString Name;
  qint64 Device = 0;
  qint64 Inode = 0;
  qint64 Size = -1;
  QString Hash;
  QString Modified;
  bool valid() const { return !Name.isEmpty() && !Hash.isEmpty(); }
};
// The key of the file at `path` as judged (its identity and the SHA-256 of its bytes).
DeliveredFileKey DeliveredFileKeyOf(const QString& path, const files::JudgedFile& judged);
// The key of an open file whose bytes have that SHA-256.
DeliveredFileKey DeliveredFileKeyOf(const files::OpenFile& file, const QByteArray& sha256);

// How a database read the decrypted output of an encrypted file.
enum class OutputRead { No, Failed, Imported };

struct EncryptedFileEntry {
  DeliveredFileKey File;    // the encrypted file
  DeliveredFileKey Output;  // its decrypted output as last made or found
  OutputRead Read = OutputRead::No;
  bool Gone = false;  // the entry no longer stands for a file
};

// The tables are made when the database lacks them, and an earlier version's record gets the
// columns it lacks (outside any transaction).
void EnsureEncryptedFileRecord(db::Connection& c);
// Whether an entry may stand for this encrypted file by its identity (inode, size, modification
// time), whose bytes are then worth hashing to tell.
bool RecordsEncryptedFile(db::Connection& c, const files::FileIdentity& file);
// The standing entry of this very encrypted file (its identity and bytes); none in a database
// without the record.
std::optional<EncryptedFileEntry> EntryOfEncryptedFile(db::Connection& c, const DeliveredFileKey& file);
// The encrypted file was decrypted into `output` (made, or found at its name with those bytes; the
// bytes of one made are not hashed yet: its hash is then empty).
void RecordDecryption(db::Connection& c, const DeliveredFileKey& file, const DeliveredFileKey& output);
// The database read the output of the encrypted file: imported, or failed. An output once
// imported stays so. The entry of an encrypted file another database records as gone is gone here
// too from the start.
void RecordOutputRead(db::Connection& c, const DeliveredFileKey& file, const DeliveredFileKey& output, OutputRead read,
                      bool gone = false);
// How the database read the output that is this very file (name, inode, bytes) of any encrypted
// file; No when it did not (or the database lacks the record).
OutputRead HowOutputWasRead(db::Connection& c, const DeliveredFileKey& output);
// The entry whose recorded output is this file by its name, inode and size (its bytes unread); none
// when the database records no such output (or lacks the record).
std::optional<EncryptedFileEntry> EntryOfOutput(db::Connection& c, const QString& name, qint64 inode, qint64 size);
// The entries that no file present now may stand for (by inode, size and modification time) end:
// their encrypted files are gone, and a later file given the same inode is a new delivery. Their
// outputs stay known.
void NoteEncryptedFilesGone(db::Connection& c, const std::vector<files::FileIdentity>& present);
// The run moved or deleted these very encrypted files (identity and bytes): their entries end.
void NoteEncryptedFilesMoved(db::Connection& c, const std::vector<DeliveredFileKey>& files);
// Whether `file` is the very encrypted file `known` (identity and bytes), by the rule an entry
// stands for its file.
bool SameEncryptedFile(const DeliveredFileKey& known, const DeliveredFileKey& file);

// A work file the decryption made under a name (where the file system cannot make one without a
// name), recorded before any decrypted byte is written into it; forgotten once it is gone.
struct DecryptionWorkFile {
  QString Path;
  files::FileIdentity File;
};
void RecordDecryptionWorkFile(db::Connection& c, const QString& path, const files::FileIdentity& file);
std::vector<DecryptionWorkFile> DecryptionWorkFiles(db::Connection& c);
void ForgetDecryptionWorkFile(db::Connection& c, const DecryptionWorkFile& work);

}  // namespace vh
