// One open SQLite payroll file, shared by every logical connection on it: the handle, the schema
// cache, the statement cache, transactions, table encryption records and the change journal.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>

#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

#include "platform/db/Db.h"

namespace vh::db {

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
  QString errorText() ;
  // Changes when another process (another handle on the file) has committed since last asked.
  qint64 dataVersion();
  struct sqlite3* handle();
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

  // Table encryption: passwords are kept as salted hashes, never in the clear.
  bool isEncrypted(const QString& table);
  void enableEncryption(const QString& table, const QString& password);  // first time
  bool checkPassword(const QString& table, const QString& password);
  QStringList encryptedTables();

  // Change journal, so that open tables catch up with writes made elsewhere.
  struct Change {
    quint64 gen;
    qint64 rowid;
    quint64 writer;
  };
  struct Journal {
    quint64 lastGen = 0;     // last change of any kind
    quint64 prevGen = 0;     // the change before it
    quint64 fullGen = 0;     // last change whose rows are unknown (full reload needed)
    std::deque<Change> changes;
  };
  quint64 generation() const { return gen_; }
  quint64 globalFullGen() const { return globalFullGen_; }
  void noteRow(const QString& table, qint64 rowid, quint64 writer);
  void noteTable(const QString& table);
  void noteAll();
  const Journal* journal(const QString& table) const;
  static quint64 newWriterId();

 private:
  QString file_;
  QString connName_;
  QSqlDatabase sql_;
  std::map<QString, std::unique_ptr<TableInfo>> schema_;
  // Schema entries replaced after a schema change stay alive: open datasets still point at them.
  std::vector<std::unique_ptr<TableInfo>> retired_;
  std::unordered_map<QString, std::unique_ptr<QSqlQuery>> stmts_;
  std::unordered_map<QString, struct sqlite3_stmt*> rawStmts_;
  std::unordered_map<QString, std::unique_ptr<QueryPlan>> plans_;
  void finalizeRaw();
  std::map<QString, std::pair<QString, QString>> encryption_;  // table -> salt, hash
  bool encryptionLoaded_ = false;
  int txDepth_ = 0;
  bool sideEffects_ = false;
  quint64 gen_ = 1;
  quint64 globalFullGen_ = 0;
  std::map<QString, Journal> journals_;
  void loadEncryption();
};

QString upperName(const QString& s);

}  // namespace vh::db
