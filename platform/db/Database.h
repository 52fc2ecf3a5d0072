// One open SQLite payroll file, shared by every logical connection on it: the handle, the schema
// cache, the statement cache, transactions, table encryption records and the change journal.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

#include "platform/db/Db.h"

namespace vh::db {

class Database;

// One keyset step on an index (its column numbers): the shapes of the steps asked so far.
struct IndexStatements {
  std::vector<int> cols;
  std::unordered_map<quint32, sqlite3_stmt*> shapes;
};

// The change journal of one table, so that open tables catch up with writes made elsewhere.
struct ChangeJournal {
  quint64 lastGen = 0;     // last change of any kind
  quint64 prevGen = 0;     // the change before it
  quint64 fullGen = 0;     // last change whose rows are unknown (full reload needed)
};

// The statements one table is read and written through, prepared once for the life of the schema
// and found by the shape of what is asked (an index, a keyset step, the columns written), never
// by building SQL text per call. The database owns them; datasets keep pointers to them, valid
// while the database's statement epoch stays what it was when they took them.
class TableStatements {
 public:
  TableStatements(Database& d, const TableInfo& t) : db_(d), table_(t) {}
  ~TableStatements();
  TableStatements(const TableStatements&) = delete;
  TableStatements& operator=(const TableStatements&) = delete;

  // One keyset step on an index (its column numbers): the equal prefix and condition of the step
  // and its order are packed into 'shape' (see Table::fetch); the SQL is written on first use.
  IndexStatements& index(const std::vector<int>& cols);
  sqlite3_stmt* keyset(IndexStatements& index, quint32 shape);

  sqlite3_stmt* readRow();    // SELECT rowid, * ... WHERE rowid=?
  sqlite3_stmt* exists();     // SELECT 1 ... WHERE rowid=?
  sqlite3_stmt* remove();     // DELETE ... WHERE rowid=?
  // INSERT of the given table columns (in that order), the auto-increment column last when withId.
  sqlite3_stmt* insert(const std::vector<int>& cols, int autoIncColumn);
  // INSERT of several rows of the given table columns in one statement (the values row by row).
  sqlite3_stmt* insertRows(const std::vector<int>& cols, int rows);
  // UPDATE of the given columns WHERE rowid=? AND each column still holds its old value.
  sqlite3_stmt* update(const std::vector<int>& cols);

 private:
  sqlite3_stmt* prepare(const QString& sql);
  Database& db_;
  const TableInfo& table_;
  std::vector<sqlite3_stmt*> owned_;
  std::vector<std::unique_ptr<IndexStatements>> indexes_;
  sqlite3_stmt* readRow_ = nullptr;
  sqlite3_stmt* exists_ = nullptr;
  sqlite3_stmt* remove_ = nullptr;
  std::map<std::pair<std::vector<int>, int>, sqlite3_stmt*> inserts_;
  std::map<std::pair<std::vector<int>, int>, sqlite3_stmt*> rowInserts_;
  std::map<std::vector<int>, sqlite3_stmt*> updates_;
};

class Database {
 public:
  explicit Database(const QString& file);
  ~Database();

  // The shared instance for a file (opened on first use).
  static std::shared_ptr<Database> open(const QString& file);

  const QString& file() const { return file_; }
  QSqlDatabase& sql() { return sql_; }

  // Schema of a table (".ADT" and quotes dropped); throws DbError when it does not exist.
  const TableInfo& table(const QString& name);
  const TableInfo* findTable(const QString& name);
  QStringList tableNames();
  void invalidateSchema();

  // A prepared statement kept for reuse; SQL text written by the layer only.
  QSqlQuery& statement(const QString& sql);
  // Runs one writing statement through the engine directly (the hot path of posts and deletes);
  // returns the rows changed and, when asked, the rowid of an inserted row.
  int write(const QString& sql, const std::vector<QVariant>& values, const QString& context, qint64* insertedRowid = nullptr);
  // True when the last write changed rows beyond its own (triggers).
  bool lastWriteHadSideEffects() const { return sideEffects_; }
  // A prepared engine statement kept for reuse (SQL text written by the layer only); callers
  // reset it before giving it back.
  sqlite3_stmt* prepared(const QString& sql, const QString& context);
  // Binds one value: text as text (a null text is ''), numbers, blobs; an empty QVariant is NULL.
  static int bindValue(sqlite3_stmt* st, int index, const QVariant& v);
  // The value of one result column as the engine holds it.
  static QVariant columnValue(sqlite3_stmt* st, int column);
  // Binds the values in order from 1, steps and resets the statement: a write through a kept
  // statement. Returns the rows changed; sets lastWriteHadSideEffects.
  int step(sqlite3_stmt* st, const QString& context, qint64* insertedRowid = nullptr);
  QString errorText() ;
  // Changes when another process (another handle on the file) has committed since last asked.
  // Inside a transaction that has read, nothing another process commits can be seen until it
  // ends: the value is asked once per transaction and kept.
  qint64 dataVersion();
  // True inside a transaction: from its first read on, what it reads is one snapshot until it ends.
  bool snapshotHeld();
  // The data version this transaction has read already, or -1 when it has not (nothing is asked).
  qint64 knownVersion();
  struct sqlite3* handle();

  // The watch of long statements (see StatementWatch); one at a time.
  void setWatch(std::function<bool()> keepGoing);
  // After a statement failed: throws what stopped it when a watch did, else returns.
  void throwIfWatchStopped();
  // Whether a watch is set, and work of this thread may run beside it (transactionBeside).
  bool watched() const { return bool(watch_) && !inWatch_ && txDepth_ == 0; }
  // One statement of a transaction run beside, and what its failure is called ("Cannot create
  // index ...": the engine's message follows).
  struct BesideStep {
    QString sql, what;
  };
  // Runs the statements in one transaction on a connection and a thread of their own, while this
  // thread calls the watch about every 50 ms as a long statement does, and the database takes no
  // other statement meanwhile. For work whose single steps run seconds without a pause (an index
  // over millions of rows dropped or built, the write-ahead log it fills copied back into the file
  // at its commit). A step that fails rolls the transaction back and raises DbError "<what>: <the
  // engine's message>". Only where watched().
  void transactionBeside(const std::vector<BesideStep>& steps);

  // The kept statements of a table; they and every kept engine statement stay valid while
  // statementEpoch() is unchanged (a schema change finalises them).
  TableStatements& tableStatements(const TableInfo& t);
  quint64 statementEpoch() const { return stmtEpoch_; }
  // What the layer knows of a table's stored values: false when a post must read its row back,
  // because the table has triggers, or a default the engine puts in place of a NULL the layer
  // writes, or an INTEGER PRIMARY KEY the engine fills (read from the schema with the table).
  bool storesAsWritten(const TableInfo& t);
  // The engine's type affinity of each column ('T' text, 'B' none, 'R' real, 'N' numeric,
  // 'I' integer): a text bound to a column without text affinity may be stored as a number.
  const std::vector<char>& affinities(const TableInfo& t);
  // The table's column names sorted without regard to letter case, with their column numbers:
  // the field index of every dataset that shows the table's columns as they are.
  const std::vector<std::pair<QString, int>>& fieldOrder(const TableInfo& t);
  // Runs one statement with positional values; throws DbError with the engine's message.
  QSqlQuery& run(const QString& sql, const std::vector<QVariant>& values, const QString& context);

  // What a query's SQL text comes to, worked out once per text: the SQL the engine runs, the
  // parameter names in order, the live table, and the result columns mapped onto the schema.
  struct QueryPlan {
    QString runSql;
    std::vector<QString> names;
    const TableInfo* base = nullptr;
    bool live = false;
    bool columnsKnown = false;
    std::vector<int> baseColumn;  // per result column: index in base, or -1
  };
  QueryPlan& queryPlan(const QString& rawSql, bool requestLive);

  void begin();
  void commit();
  void rollback();
  int transactionDepth() const { return txDepth_; }

  // A transaction that can no longer be committed: a write inside it failed, or the engine ended
  // it on its own (a full disk, an I/O error, a trigger's rollback). Until its outermost level is
  // rolled back, every statement, savepoint and commit on the file is refused with that failure,
  // so that nothing goes on in autocommit and nothing of it is committed half.
  struct TxFailure {
    QString message;
    int code = 0;        // the engine's extended result code
    bool ended = false;  // the engine rolled the transaction back itself
  };
  bool transactionFailed() const { return failure_.has_value(); }
  // Throws the transaction's failure; notices a transaction the engine ended behind the layer's back.
  void checkTransaction();
  // Records the failure of a statement the engine ran (its result code rc): a failed write, or any
  // statement after which the engine has ended the transaction, fails the transaction. Returns the
  // error to throw.
  DbError statementFailed(const QString& message, int rc, bool writing);
  // The text a failure of the engine (its result code rc) is thrown with: a lock another program
  // holds past the busy timeout names this file (lockedByAnotherProgram), the message after it;
  // any other failure is the message.
  QString failureText(const QString& message, int rc) const;
  // A write's failure that the engine kept to its own statement (a constraint or a trigger that
  // refuses the record, the transaction intact) is a refusal of that one record: taken, the
  // transaction goes on, and *taken holds it (for restoreFailure). False when the transaction
  // failed otherwise, which no one may take for one record's refusal.
  bool takeRefusal(TxFailure* taken);
  void restoreFailure(const TxFailure& failure) { failure_ = failure; }

  // Table encryption: passwords are kept as salted hashes, never in the clear.
  bool isEncrypted(const QString& table);
  void enableEncryption(const QString& table, const QString& password);  // first time
  bool checkPassword(const QString& table, const QString& password);
  QStringList encryptedTables();

  // Change journal, so that open tables catch up with writes made elsewhere. A table's journal
  // lives as long as the database: datasets keep a pointer to it.
  using Journal = ChangeJournal;
  quint64 generation() const { return gen_; }
  quint64 globalFullGen() const { return globalFullGen_; }
  void noteRow(const QString& table, qint64 rowid, quint64 writer);
  void noteRow(Journal& j) {
    j.prevGen = j.lastGen;
    j.lastGen = ++gen_;
  }
  void noteTable(const QString& table);
  void noteTable(Journal& j) {
    j.prevGen = j.lastGen;
    j.lastGen = j.fullGen = ++gen_;
  }
  void noteAll();
  const Journal* journal(const QString& table) const;
  Journal& journalFor(const QString& table);
  static quint64 newWriterId();

 private:
  QString file_;
  QString connName_;
  QSqlDatabase sql_;
  std::map<QString, std::unique_ptr<TableInfo>> schema_;
  // Tables by the names callers gave (".ADT", quotes, letter case as given), found before.
  std::unordered_map<QString, const TableInfo*> byGivenName_;
  // Schema entries replaced after a schema change stay alive: open datasets still point at them.
  std::vector<std::unique_ptr<TableInfo>> retired_;
  std::unordered_map<QString, std::unique_ptr<QSqlQuery>> stmts_;
  std::unordered_map<QString, struct sqlite3_stmt*> rawStmts_;
  std::unordered_map<QString, std::unique_ptr<QueryPlan>> plans_;
  std::unordered_map<const TableInfo*, std::unique_ptr<TableStatements>> tableStmts_;
  struct StoredFacts {
    bool asWritten = true;
    std::vector<char> affinity;
  };
  std::unordered_map<const TableInfo*, std::vector<std::pair<QString, int>>> fieldOrders_;
  std::unordered_map<const TableInfo*, StoredFacts> facts_;
  const StoredFacts& facts(const TableInfo& t);
  quint64 stmtEpoch_ = 1;
  struct sqlite3* handle_ = nullptr;
  // Transactions: savepoint statements by depth, prepared once.
  struct TxStatements {
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    std::vector<sqlite3_stmt*> savepoint, release, rollbackTo;
  } tx_;
  sqlite3_stmt* txStatement(sqlite3_stmt*& slot, const QString& sql);
  void runTx(sqlite3_stmt* st, const char* what);
  void finalizeTx();
  // The data version read in the current transaction (see dataVersion).
  quint64 txSerial_ = 1;
  quint64 versionSerial_ = 0;
  qint64 txVersion_ = -1;
  sqlite3_stmt* dataVersionStmt_ = nullptr;
  void finalizeRaw();
  std::map<QString, std::pair<QString, QString>> encryption_;  // table -> salt, hash
  bool encryptionLoaded_ = false;
  int txDepth_ = 0;
  std::optional<TxFailure> failure_;
  bool sideEffects_ = false;
  quint64 gen_ = 1;
  quint64 globalFullGen_ = 0;
  std::map<QString, Journal> journals_;
  void loadEncryption();
  std::function<bool()> watch_;
  bool inWatch_ = false;
  bool watchStopped_ = false;
  std::exception_ptr watchError_;
  qint64 lastWatchMs_ = 0;
  static int onProgress(void* self);
  void refuseInWatch() const;
};

QString upperName(const QString& s);

}  // namespace vh::db
