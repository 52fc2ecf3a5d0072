// The journal of the hub files a database holds the rows of (IMPORTED_FILE), and the points at
// which a test stops the program as a kill would, to show that a rerun finishes what it began.
#pragma once

#include <QString>

namespace vh::db {
class Connection;
}

namespace vh {

// A hub file as the journal knows it: its name without folder and the SHA-256 of its bytes
// (empty when the file cannot be read).
struct ImportedFileKey {
  QString Name;
  QString Hash;
  bool valid() const { return !Name.isEmpty() && !Hash.isEmpty(); }
};
ImportedFileKey ImportedFileKeyOf(const QString& path);

// The table is made when an older database lacks it (outside any transaction).
void EnsureImportedFileJournal(db::Connection& c);
// Whether a committed file set of an earlier run imported this file, with these bytes.
bool WasImported(db::Connection& c, const ImportedFileKey& key);
// Records the file in the transaction of its file set, so the record and the rows stand or fall
// together.
void RecordImported(db::Connection& c, const ImportedFileKey& key, int fileSet);

// VH_TEST_STOP_AT=POINT[:N] ends the process at once (SIGKILL, as kill -9 would) the N-th time
// (default the first) the run reaches POINT: "before-commit", "after-commit" (of a file set),
// "during-deletion" (after a hub file has been deleted). Without the variable nothing happens.
void TestStopPoint(const char* point);

}  // namespace vh
