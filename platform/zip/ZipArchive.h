// Zip archives that are trusted only after they were read back: the writer of the run's backup
// and the reader that checks it, byte for byte, against the files it holds.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace vh::zip {

// One file handed to the writer and what became of it.
struct EntryResult {
  QString source;          // the file on disk
  QString entryName;       // its name inside the archive (the file name, without folder)
  bool written = false;    // added to the archive
  bool verified = false;   // read back from the finished archive with the same bytes as the file
  bool otherBytes = false; // read back whole, as written, but written from bytes other than those it was to hold
  // The archive does not read back as it was written: the entry is missing or unreadable, its
  // CRC-32 fails, or it holds other bytes than were written into it. The archive's fault, not the
  // file's; the archive is then removed.
  bool readsBackWrong = false;
  QString problem;         // why it was not written or not verified
};

struct ArchiveResult {
  bool ok = false;         // the archive is in place (entries not verified are listed in `entries`)
  QString error;           // why the archive could not be written or put in place
  std::vector<EntryResult> entries;
  bool verified(const QString& source) const;
};

// Writes `archivePath` holding `files`, each stored under its file name with fast deflate (a file
// whose bytes do not compress, as a workbook's mostly do not, is stored as it is). An existing
// archive of that name keeps its entries, except those replaced by a file of the same name. The
// archive is built beside its place under a temporary name, flushed to disk, read back and compared
// with every file it now holds, and only then renamed into place; a failure (a full disk, a folder
// that cannot be written) leaves any earlier archive of that name as it was. A file that `sha256`
// gives the SHA-256 of the bytes it is to hold (by its path as `files` gives it) is verified by
// those: its entry read back must hash to it, and the file is not read again. An entry that does
// not verify is told apart by the CRC-32 of the bytes written into it: an entry that reads back
// as written was written from other bytes (otherBytes: the file changed), any other does not read
// back as written (readsBackWrong). An archive with such an entry is no backup: it is removed, never
// put in place (an earlier archive of that name stays as it was), and the result is not ok, its
// error naming each such entry.
ArchiveResult WriteVerifiedArchive(const QString& archivePath, const QStringList& files,
                                   const std::map<QString, QByteArray>& sha256 = {});

// The names of an archive's entries in archive order; empty (with error) when it cannot be read.
QStringList EntryNames(const QString& archivePath, QString* error = nullptr);
// One entry's bytes; false (with error) when the archive or entry cannot be read or its CRC fails.
bool ReadEntry(const QString& archivePath, const QString& entryName, QByteArray* bytes, QString* error = nullptr);

}  // namespace vh::zip
