// The journal of the hub files a database holds the rows of (IMPORTED_FILE), and the points at
// which a test stops the program as a kill would, to show that a rerun finishes what it began, or
// holds it still while it changes the files under the run.
// An entry stands while its file may still be in the import folder after the commit of its set
// (at its name, or aside under a deletion's work name, whatever is at its name meanwhile); once
// the file is gone (deleted by the run, or found missing) the entry is closed, and a later
// delivery of the same name and bytes is a new delivery. Before a deletion moves its first file,
// the entries of every file it is about to delete are noted as being deleted (DELETING_AT): a
// file a stopped deletion had not reached yet is still at its name, but the run that read it had
// judged it and begun deleting it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <set>
#include <vector>

#include "platform/files/OpenFile.h"

namespace vh::db {
class Connection;
}
namespace vh::files {
struct JudgedFile;
}

namespace vh {

// A hub file as the journal knows it: its name without folder and the SHA-256 of its bytes
// (empty when the file cannot be read), and the file's identity: its device, inode, size and
// modification time, and its change time (each time in nanoseconds). It is the same delivery while
// its inode, size, modification time and bytes are those recorded (SameFile): a rename (the
// deletion's own move aside and back), a change of mode or owner, or an agent's attributes move
// only its change time, which the journal keeps but never holds it to. New bytes, a new
// modification time or another inode (the hub writing the file again, or renaming another in) make
// another delivery of the same name.
struct ImportedFileKey {
  QString Name;
  QString Hash;
  qint64 Device = 0;
  qint64 Inode = 0;
  qint64 Size = -1;      // -1: not known
  QString ModifiedTime;  // empty: not known
  QString ChangeTime;    // empty: not known
  bool valid() const { return !Name.isEmpty() && !Hash.isEmpty(); }
  // The same file of whatever times: a key that stands for its name, bytes and inode alone.
  void forgetTimes() {
    Size = -1;
    ModifiedTime.clear();
    ChangeTime.clear();
  }
};
// A file time as the journal, and the record of encrypted deliveries, keep it: seconds, a point
// and nine digits of nanoseconds.
QString FileTimeText(qint64 sec, qint64 nsec);
// Whether the database's table lacks the column (a record an earlier version made), or the table.
bool TableLacks(db::Connection& c, const QString& table, const char* column);

ImportedFileKey ImportedFileKeyOf(const QString& path);
// The key of a file already open, whose bytes hash to sha256.
ImportedFileKey ImportedFileKeyOf(const files::OpenFile& file, const QByteArray& sha256);
// The key of the file at `path` as a deletion judged it (not valid when the judged file is not).
ImportedFileKey ImportedFileKeyOf(const QString& path, const files::JudgedFile& judged);
// The name and identity of the file at `path`, its bytes unread (no hash: the key is not valid);
// empty when nothing is there.
ImportedFileKey IdentityKeyOf(const QString& path);

// The table (or the columns an older journal lacks) is made when an older database lacks it
// (outside any transaction). An entry an earlier version recorded keeps what it holds: without a
// modification time it is held to its change time, or, where that moved, to a modification time
// not after it (SameFile).
void EnsureImportedFileJournal(db::Connection& c);
// Whether the entry `recorded` (its inode, size and times, as the journal holds them) is of the file
// `file` is (its bytes aside): the same inode, size and modification time; an entry an earlier
// version recorded without the modification time, the same inode and either the same change time
// or a modification time not after the change time it recorded (the file's bytes were not written
// since, though a rename or a change of mode moved its change time); an entry without any identity
// (an older journal's still) stands for a name and bytes alone. The device is not compared: it may
// change when the machine starts again, while the rest stays with the file on the disk.
bool SameFile(const ImportedFileKey& recorded, const ImportedFileKey& file);
// Whether a committed file set of an earlier run imported this very file (its name, bytes and
// identity, SameFile), and the file has not been found gone since.
bool WasImported(db::Connection& c, const ImportedFileKey& key);
// Whether this journal imported this file, found aside under a deletion's work name (by a deletion
// that a stop cut short, or that kept it there): an entry of its name and bytes stands for its
// inode (whatever its times: the file may have been touched while aside), or an entry of this very
// file (SameFile) was closed while it lay aside (as an earlier version closed them).
bool WasImportedBeforeItsMove(db::Connection& c, const ImportedFileKey& key);
// Whether the journal of one of `databases` (connect paths) other than `except` imported this file
// moved aside (WasImportedBeforeItsMove): that database finishes its deletion. Why, naming the
// database (also one that cannot be asked, which may); empty when none does.
QString AnotherJournalStandsFor(const QStringList& databases, const QString& except, const ImportedFileKey& key);
// A file a deletion keeps, as the entries that stand for it know it (`Entry`): its name, the
// SHA-256 of its bytes (empty: of whatever bytes), its inode and its times (none: of whatever
// times, for a file touched while aside). When it went back under its name, `PutBackAs` is its
// identity there.
struct KeptHubFile {
  ImportedFileKey Entry;
  files::FileIdentity PutBackAs;
};
// Notes that the deletion of the files `begun` has begun (their standing entries, those
// WasImported finds, get DELETING_AT), and that the files `kept` stay: the entries that stand for
// one lose that note, so that it is a file of the folder as any other again, and those of a file
// put back under its name take its identity there (its times, should they have been touched while
// it lay aside): they go on standing for the very file imported, which is never imported again. A
// journal that predates the note or a column gets what it can hold. Only a journal with entries to
// change is written, in one transaction (a database the run skips is then written only where it
// must be).
void NoteDeletion(db::Connection& c, const std::vector<ImportedFileKey>& begun, const std::vector<KeptHubFile>& kept = {});
// The standing entries whose files a deletion had begun to delete (name, bytes and identity); none
// in a journal that predates the note. An entry without the file's identity (an older journal's)
// could stand for a delivery of the same name and bytes made since: it is left out.
std::vector<ImportedFileKey> FilesBeingDeleted(db::Connection& c);
// Whether a journal entry (as FilesBeingDeleted gives it) stands for this very file: its name,
// bytes and identity (SameFile).
bool EntryStandsFor(const ImportedFileKey& entry, const ImportedFileKey& file);
// The file set of the run that imported this file, with these bytes, when its entry stands; 0
// otherwise.
int StandingFileSet(db::Connection& c, const ImportedFileKey& key);
// Records the file in the transaction of its file set, so the record and the rows stand or fall
// together.
void RecordImported(db::Connection& c, const ImportedFileKey& key, int fileSet);
// Closes the standing entries of each of these hub files (full paths) that is gone: no longer at
// its name, or replaced there by another file (the hub sent it again): an entry whose file is not
// the one at the name (SameFile, its bytes unread) stands for a file that is gone, unless its file
// lies aside under a deletion's work name of that name (".<name>.XXXXXX.deleting", the same inode):
// a deletion that cannot put it back keeps it there, and a later run deletes it as the file imported.
void CloseEntriesOfGoneFiles(db::Connection& c, const QStringList& paths);
// The names of the files whose entries stand.
std::set<QString> StandingFileNames(db::Connection& c);
// Closes the standing entries whose file is not in `folder`, neither at its name nor aside under a
// deletion's work name (a run that was stopped after it deleted a file, before it closed the
// file's entry).
void CloseEntriesMissingFrom(db::Connection& c, const QString& folder);

// VH_TEST_STOP_AT=POINT[:N] ends the process at once (SIGKILL, as kill -9 would) the N-th time
// (default the first) the run reaches POINT: "before-commit", "after-commit" (of a file set),
// "moved-aside" (a hub file being deleted moved aside to its work name, not yet checked there or
// unlinked), "during-deletion" (after a hub file has been deleted), "after-deletion" (every file
// deleted, the journal not yet closed), "decrypting" (GnuPG given a whole encrypted file, still
// writing its output, which the run reads), "decrypted" (the decrypted bytes whole and on the disk,
// not yet under the output's name). Without the variable nothing happens.
void TestStopPoint(const char* point);

// VH_TEST_PAUSE_AT=POINT[:N][,POINT[:N]...] stops the process (SIGSTOP, as job control would) the
// N-th time (default the first) the run reaches each POINT named: "between-passes" (a file set's
// validation pass done, its import pass not begun), "before-read" (a hub file about to be handed to
// its reader), "after-read" (its reader done, before the run looks at the file again),
// "before-copy" (a hub file found unchanged, its processed copy not yet written),
// "before-deletion" (a hub file judged safe to delete, not yet moved aside), "moved-aside" (as
// above), "hashed-aside" (a hub file being deleted, or one a stopped deletion left aside being
// finished, hashed at its work name, not yet looked at again or unlinked), "decrypting" (as above:
// GnuPG goes on writing while the run stands still), "decrypted" (as above). The test that set it
// changes what it wants while the run stands still and lets it go on (SIGCONT). Without the
// variable nothing happens.
void TestPausePoint(const char* point);

}  // namespace vh
