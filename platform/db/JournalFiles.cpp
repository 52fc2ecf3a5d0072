// The engine's undo journals of savepoints and statements.
#include "platform/db/Db.h"

#include <sqlite3.h>

#include <algorithm>

namespace vh::db {

namespace {

// A savepoint journals every page it changes, to undo them when it is rolled back. The engine
// keeps that journal in memory up to a small size (64 KB) and writes the rest to a temporary file,
// so an import that holds one savepoint per employee inside the file set's transaction wrote some
// three hundred pages per employee to a file it then threw away: most of the run's write calls.
// Up to this size the journal now stays in memory; it is emptied when the savepoint ends, and a
// larger one (one statement's undo of a whole table) still goes to a temporary file.
constexpr int kJournalInMemory = 1024 * 1024;

// When a journal held in memory outgrows that size, the engine copies it into its temporary file
// in pieces as large as the size itself, and the engine's own file layer writes at most 128 KB a
// call: a larger piece came back short and the statement failed with "database or disk is full".
// The journal files are therefore opened through this small layer, which hands the file layer
// pieces it takes whole. Every other file (the database, its write-ahead log) is the file layer's
// own object, untouched.
constexpr int kLargestWrite = 64 * 1024;

sqlite3_vfs* base = nullptr;
sqlite3_vfs layer;
sqlite3_io_methods journalMethods;

struct JournalFile {
  sqlite3_file self;     // what the engine holds
  sqlite3_file* inner;   // the file layer's file, stored right after this header
};

sqlite3_file* innerOf(sqlite3_file* f) { return reinterpret_cast<JournalFile*>(f)->inner; }

int jClose(sqlite3_file* f) {
  sqlite3_file* in = innerOf(f);
  return in->pMethods ? in->pMethods->xClose(in) : SQLITE_OK;
}
int jRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_file* in = innerOf(f);
  return in->pMethods->xRead(in, buf, amount, offset);
}
int jWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_file* in = innerOf(f);
  const char* p = static_cast<const char*>(buf);
  while (amount > 0) {
    const int piece = std::min(amount, kLargestWrite);
    if (int rc = in->pMethods->xWrite(in, p, piece, offset); rc != SQLITE_OK) return rc;
    p += piece;
    offset += piece;
    amount -= piece;
  }
  return SQLITE_OK;
}
int jTruncate(sqlite3_file* f, sqlite3_int64 size) { return innerOf(f)->pMethods->xTruncate(innerOf(f), size); }
int jSync(sqlite3_file* f, int flags) { return innerOf(f)->pMethods->xSync(innerOf(f), flags); }
int jFileSize(sqlite3_file* f, sqlite3_int64* size) { return innerOf(f)->pMethods->xFileSize(innerOf(f), size); }
int jLock(sqlite3_file* f, int level) { return innerOf(f)->pMethods->xLock(innerOf(f), level); }
int jUnlock(sqlite3_file* f, int level) { return innerOf(f)->pMethods->xUnlock(innerOf(f), level); }
int jCheckReservedLock(sqlite3_file* f, int* out) { return innerOf(f)->pMethods->xCheckReservedLock(innerOf(f), out); }
int jFileControl(sqlite3_file* f, int op, void* arg) { return innerOf(f)->pMethods->xFileControl(innerOf(f), op, arg); }
int jSectorSize(sqlite3_file* f) { return innerOf(f)->pMethods->xSectorSize(innerOf(f)); }
int jDeviceCharacteristics(sqlite3_file* f) { return innerOf(f)->pMethods->xDeviceCharacteristics(innerOf(f)); }

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  if (!(flags & (SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TEMP_JOURNAL)))
    return base->xOpen(base, name, file, flags, outFlags);
  auto* j = reinterpret_cast<JournalFile*>(file);
  j->self.pMethods = nullptr;
  j->inner = reinterpret_cast<sqlite3_file*>(j + 1);
  j->inner->pMethods = nullptr;
  const int rc = base->xOpen(base, name, j->inner, flags, outFlags);
  if (rc != SQLITE_OK) {
    // The engine does not close a file whose open failed; the file layer may have left methods.
    if (j->inner->pMethods) j->inner->pMethods->xClose(j->inner);
    return rc;
  }
  j->self.pMethods = &journalMethods;
  return SQLITE_OK;
}

bool install() {
  // Only takes where the engine is not yet started in this process (a host program of its own
  // may have started it first); then the engine keeps its own size and nothing is larger than
  // its file layer takes.
  if (sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kJournalInMemory) != SQLITE_OK) return false;
  base = sqlite3_vfs_find(nullptr);
  if (!base) {
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 64 * 1024);
    return false;
  }
  journalMethods = sqlite3_io_methods{};
  journalMethods.iVersion = 1;
  journalMethods.xClose = jClose;
  journalMethods.xRead = jRead;
  journalMethods.xWrite = jWrite;
  journalMethods.xTruncate = jTruncate;
  journalMethods.xSync = jSync;
  journalMethods.xFileSize = jFileSize;
  journalMethods.xLock = jLock;
  journalMethods.xUnlock = jUnlock;
  journalMethods.xCheckReservedLock = jCheckReservedLock;
  journalMethods.xFileControl = jFileControl;
  journalMethods.xSectorSize = jSectorSize;
  journalMethods.xDeviceCharacteristics = jDeviceCharacteristics;
  layer = *base;
  layer.pNext = nullptr;
  layer.zName = "vh-journal-pieces";
  layer.szOsFile = base->szOsFile + static_cast<int>(sizeof(JournalFile));
  layer.xOpen = openFile;
  if (sqlite3_vfs_register(&layer, 1) == SQLITE_OK) return true;
  // Without the layer a journal must never grow past what the file layer takes in one piece:
  // nothing is open yet, so the engine can be started again with its own size.
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 64 * 1024);
  return false;
}

}  // namespace

bool KeepSavepointJournalsInMemory() {
  static const bool installed = install();
  return installed;
}

}  // namespace vh::db
