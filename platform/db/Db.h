// The dataset layer: connections, tables and queries over one SQLite file per payroll database,
// with the cursor, key-search, event and typed-field model that the payroll code is written against.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/RowStore.h"
#include "platform/types/Currency.h"

struct sqlite3_stmt;

// Rules every dataset follows (tests/platform/db holds a table of cases for each):
//  * Text is compared byte-wise (upper case before lower, "HOSP" before "SICK"). Text is stored
//    without trailing blanks; the empty text and NULL are one value: reading either gives "",
//    key searches treat them alike, and text columns never hold NULL in the file (so SQL written
//    as  col = ''  finds every empty value).
//  * A text longer than its column's declared width is refused with a DbError naming table,
//    field and value (nothing is written), unless the dataset was told to cut it
//    (setTruncateText(true)) for callers that rely on the width cut.
//  * Dates are "YYYY-MM-DD" text; an empty date is NULL. Date-times "YYYY-MM-DD HH:MM:SS".
//  * Money and day quantities (MONEY columns) are read and written as vh::Currency; columns
//    keep their declared decimals.
//  * A failed key search (findKey, locate) leaves the cursor where it was and returns false.
//  * A key search on a non-unique key lands on the first matching row in index order.
//  * Delete leaves the cursor on the row that followed the deleted one (the previous one when
//    it was the last; EOF and BOF when the dataset is then empty).
//  * Next on the last row stays there with EOF set; Prior on the first stays with BOF set.
//  * Changing the index order while open keeps the current record.
//  * Editing a field of the active index: after post the record moves to its new place in
//    index order and the cursor moves with it ("moved record"); a walk that edits the key of
//    each row it visits must therefore remember the next row first, or walk a query.
//  * An open table holds only a bounded window of rows around its cursor: every movement or
//    search outside the window reads from the file through the active index (the rowid breaks
//    ties, so the order is total and stable), and the row count is counted by the engine.
//  * Rows written by another dataset (or by SQL, another connection or another process on the
//    same file) are seen by an open table at its next movement or search outside its window, and
//    at once after writes made in this process; an open query keeps the rows it read until
//    reopened.
//  * A read-only query holds its result once, encoded compactly, and decodes only a window of rows
//    around its cursor; past its memory limit the rest of the result is kept in an unlinked
//    temporary file. A live query holds its rows decoded (it edits them in place).
//  * Posts are checked: an edit writes only the fields that changed, on the condition that the
//    row still holds the values it had when read; a post or delete that finds its row changed or
//    gone raises a DbError naming table and key ("record changed or deleted by another user") and
//    the dataset keeps its state and buffer. Edit, Post and Delete on a row that has gone raise;
//    they never act on another row.
//  * Money given as text is rounded to its column's decimals on its decimal value, ties to even.
//  * An empty or null text parameter (queries, statements, ExecSQL) is the empty text ''.
//  * Transactions belong to the database file, not to a connection: every connection on one file
//    shares one handle, so a rollback on any of them takes back every write made on that file
//    since the transaction began, whichever connection or dataset made it. A writer whose rows
//    must outlive a rollback (run logs, error logs) writes them outside the transaction.
//    A transaction begins as a writer: it waits up to the busy timeout (10 s) for another
//    program's write to end, and then fails with "database is locked by another program: <file>".
//  * A lock another program holds past the busy timeout is named as such wherever it is met (the
//    file opened, a statement, a transaction, a table's encryption set up): the failure names the
//    file and says "database is locked by another program", never what the statement that met it
//    would have said of itself.
//  * A write that fails inside a transaction fails the whole transaction, and so does the engine
//    ending it on its own (a full disk, an I/O error): from then on every statement, savepoint and
//    commit on the file raises that failure until the outermost level is rolled back, so nothing
//    is committed half and nothing goes on in autocommit. Rolling back a savepoint does not mend
//    it. Only a dataset's post-error event that aborts the post takes a constraint's or trigger's
//    refusal of its record, with the transaction intact, as that record's refusal.
//  * Outside values never become SQL text: values are bound as parameters; table and column
//    names are checked against the schema.

namespace vh::db {

namespace detail {
class ResultStore;
// A hash slot of a dataset's field index (see DbInternal.h).
struct FieldSlot {
  quint32 hash = 0;
  int at = -1;  // the name's place in the field index; -1: empty
};
}  // namespace detail
class Database;
class TableStatements;
struct IndexStatements;
struct ChangeJournal;
class Connection;
class Dataset;

// Every failure of the layer: a clear message naming table, field and value where known.
class DbError : public std::runtime_error {
 public:
  explicit DbError(const QString& message);
  QString message() const { return QString::fromStdString(what()); }
};

// How a lock another program holds on a database past the busy timeout is named, by the layer and
// by its callers: the database's path, then what the engine or the statement said, when given.
QString lockedByAnotherProgram(const QString& path, const QString& detail = QString());
// Whether a failure's text names such a lock (lockedByAnotherProgram made it).
bool namesLockByAnotherProgram(const QString& failure);

// A statement stopped because a StatementWatch's keepGoing answered false (the user cancelled).
class StatementStopped : public DbError {
 public:
  using DbError::DbError;
};

enum class FieldType { Text, Memo, Integer, AutoInc, Float, Numeric, Money, Date, DateTime, Time, Logical, Blob };

struct ColumnInfo {
  QString name;        // as declared
  FieldType type = FieldType::Text;
  int width = 0;       // text width; numeric precision
  int decimals = 0;    // numeric scale (4 for money)
};

struct IndexInfo {
  QString name;        // the table's own index name (e.g. "PRIMARY"); SQLite's is TABLE#NAME
  QStringList fields;
  bool unique = false;
};

struct TableInfo {
  QString name;
  std::vector<ColumnInfo> columns;
  std::vector<IndexInfo> indexes;
  int autoIncColumn = -1;
  int columnIndex(const QString& name) const;  // -1 when absent; letter case ignored
};

// ---------------------------------------------------------------------------------------------
// Connections

// A logical connection (one per connection component). Connections on the same database file
// share one SQLite handle (WAL), so open datasets on several connections never lock each other.
class Connection {
 public:
  explicit Connection(QString name = QString());
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A name like "FormCompany.AdsConnection1"; registered so datasets can bind by name.
  const QString& name() const { return name_; }
  static Connection* byName(const QString& name);

  QString ConnectPath;   // a folder of free tables, or a ".ADD" data dictionary file
  QString Username;
  QString Password;

  void connect();        // throws DbError when the path is missing or not a payroll database
  void disconnect();
  bool IsConnected() const { return db_ != nullptr; }
  // True when the connect path names a ".ADD" data dictionary (no table encryption then).
  bool IsDictionary() const;

  void beginTransaction();
  void commit();
  void rollback();
  bool inTransaction() const;
  // True when the transaction in progress can no longer be committed: a write inside it failed or
  // the engine ended it. Every statement and commit is refused until it is rolled back whole.
  bool transactionFailed() const;

  Database& database() const;  // throws when not connected
  std::shared_ptr<Database> sharedDatabase() const { return db_; }

  // Runs one statement (or several separated by ";" lines) without a result; returns rows changed.
  int execSql(const QString& sql, const std::map<QString, QVariant>& params = {});

  // Small reads for callers of the layer (each through a statement kept for reuse, so a call per
  // row costs no dataset): the first row of a query's result (empty when it has none) and its
  // first value (an invalid QVariant when none), the values as stored.
  std::vector<QVariant> firstRow(const QString& sql, const std::map<QString, QVariant>& params = {});
  QVariant scalar(const QString& sql, const std::map<QString, QVariant>& params = {});
  int transactionDepth() const;             // 0 outside a transaction
  bool hasTable(const QString& name) const; // ".ADT" and letter case ignored
  const TableInfo* findTable(const QString& name) const;  // nullptr when absent
  // Whether the file can be written now: asks for the write lock without waiting and gives it
  // back at once (false when another program holds it). Outside a transaction only.
  bool writeLockFree();
  // The text rows appended to one text column of a table of this database, many per statement
  // in one transaction, each cut to the column's width and stored without trailing blanks.
  static void appendTexts(const std::shared_ptr<Database>& db, const QString& table, const QString& column,
                          const QStringList& texts);
  // The schema of a table of the connected database (columns and named indexes); nothing when
  // the database has no table of that name.
  std::optional<TableInfo> tableInfo(const QString& table) const;
  // Drops every index of a table and creates the given ones, in one transaction: when one
  // cannot be created (a missing field, duplicate keys under a unique index) the table keeps the
  // indexes it had and a DbError names table and index.
  void rebuildIndexes(const QString& table, const std::vector<IndexInfo>& indexes);

  // Table encryption of the connected database (a data dictionary encrypts none): whether a
  // table is encrypted, whether a password opens it, and encrypting it the first time.
  bool isEncrypted(const QString& table) const;
  bool checkPassword(const QString& table, const QString& password) const;
  void enableEncryption(const QString& table, const QString& password);
  // Every row of a read through a statement kept for reuse (SQL with "?" placeholders, the values
  // bound in order, dates as the stored "YYYY-MM-DD" text): `row` gets each row's values as
  // stored. A failure is a DbError "<context>: <the engine's message>".
  void eachRow(const QString& sql, const std::vector<QVariant>& values,
               const std::function<void(const std::vector<QVariant>&)>& row, const QString& context);
  // One writing statement through a statement kept for reuse, the values bound in order; returns
  // the rows changed. Open datasets of `table` catch up with the change.
  int writeRows(const QString& sql, const std::vector<QVariant>& values, const QString& table);
  // Calls `seen` with the text of every statement the engine runs on this connection's database
  // file, until called again with an empty function or the connection closes.
  void traceStatements(std::function<void(const QString&)> seen);

 private:
  QString name_;
  std::shared_ptr<Database> db_;
  std::unique_ptr<std::function<void(const QString&)>> trace_;
};

// While it lives, a statement that runs long on the connection's database pauses about every
// 50 ms to call keepGoing, which may handle the program's pending events (a progress window's
// repaint, its Cancel). Once keepGoing answers false the statement ends with StatementStopped; an
// exception keepGoing throws ends it too and comes out of the statement. While keepGoing runs the
// database refuses every other statement (the engine must not be used from inside its own step).
class StatementWatch {
 public:
  StatementWatch(Connection& connection, std::function<bool()> keepGoing);
  ~StatementWatch();
  StatementWatch(const StatementWatch&) = delete;
  StatementWatch& operator=(const StatementWatch&) = delete;

 private:
  std::shared_ptr<Database> db_;
};

// The SQLite file of a connect path: a folder maps to this file inside it.
QString databaseFileFor(const QString& connectPath);
inline constexpr const char* kFolderDatabaseFile = "payroll.sqlite";

// ---------------------------------------------------------------------------------------------
// Fields

class Field {
 public:
  const QString& FieldName() const { return info_->name; }
  FieldType DataType() const { return info_->type; }
  int Size() const { return info_->width; }
  bool IsNull() const;
  bool IsCalculated() const { return calculated_; }

  QString AsString() const;          // text as stored; dates "YYYY-MM-DD"; numbers in C form
  qint64 AsInteger() const;
  double AsFloat() const;
  vh::Currency AsCurrency() const;
  QDate AsDate() const;              // invalid QDate when empty
  QDateTime AsDateTime() const;
  bool AsBoolean() const;
  QVariant Value() const;            // the stored value (QVariant() when NULL)
  QVariant OldValue() const;         // value before the current edit (the stored value in Browse)

  void SetAsString(const QString& v);   // parsed to the field's type; bad text raises DbError
  void SetAsInteger(qint64 v);
  void SetAsFloat(double v);
  void SetAsCurrency(vh::Currency v);
  void SetAsDate(const QDate& v);       // invalid date stores NULL
  void SetAsDateTime(const QDateTime& v);
  void SetAsBoolean(bool v);
  void SetValue(const QVariant& v);
  void Clear();

 private:
  friend class Dataset;
  Field(Dataset* ds, const ColumnInfo* info, int index, bool calculated)
      : ds_(ds), info_(info), index_(index), calculated_(calculated) {}
  Dataset* ds_;
  const ColumnInfo* info_;
  int index_;
  bool calculated_;
};

// ---------------------------------------------------------------------------------------------
// Datasets

enum class DatasetState { Inactive, Browse, Edit, Insert };
enum class PostErrorAction { Fail, Abort, Retry };

// The silent abort of a post whose post-error event chose Abort: message "Operation aborted";
// the dataset stays in its edit or insert state, as after any failed post.
class DbAbort : public DbError {
 public:
  DbAbort() : DbError(QStringLiteral("Operation aborted")) {}
};

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;
};

// One row as the layer holds it: values in column order, plus the SQLite rowid (0 when none).
// A row read from a table keeps its texts and dates as their stored bytes and makes them values
// when they are first read: most rows a cursor passes are read in a few columns, or not at all.
struct Row {
  qint64 rowid = 0;

  Row() = default;
  explicit Row(size_t columns) : cells_(columns) {}
  size_t size() const { return cells_.size(); }
  void resize(size_t columns) {
    cells_.resize(columns);
    if (!pending_.empty()) pending_.resize(columns);
  }
  const QVariant& at(size_t i) const {
    if (!pending_.empty() && pending_[i].length != kNone) decode(i);
    return cells_[i];
  }
  void set(size_t i, QVariant v) {
    if (!pending_.empty()) pending_[i].length = kNone;
    cells_[i] = std::move(v);
  }
  // Every value made: a row about to be edited, copied or kept past its window.
  void decodeAll() const;
  // Reading: a text column's bytes (without trailing blanks), made a QString on first read; a
  // date's text, where the empty text reads as NULL.
  void setPendingText(size_t i, const char* bytes, size_t length, bool emptyIsNull);

 private:
  static constexpr quint32 kNone = 0xffffffffu;
  struct Pending {
    quint32 start = 0;
    quint32 length = kNone;   // kNone: the value is in cells_
    bool emptyIsNull = false;
  };
  void decode(size_t i) const;
  mutable std::vector<QVariant> cells_;
  mutable std::vector<Pending> pending_;
  mutable std::string bytes_;
};

class Dataset {
 public:
  virtual ~Dataset();
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  // The connection: given directly, or by a registered name ("FormCompany.PAYROLL").
  void setConnection(Connection* c) { connection_ = c; connectionName_.clear(); }
  void setConnectionName(const QString& name) { connectionName_ = name; connection_ = nullptr; }
  Connection* connection() const;

  void Open();
  void Close();
  bool Active() const { return state_ != DatasetState::Inactive; }
  DatasetState State() const { return state_; }

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const {
    if (startPending_) const_cast<Dataset*>(this)->settle();
    return eof_;
  }
  bool Bof() const {
    if (startPending_) const_cast<Dataset*>(this)->settle();
    return bof_;
  }
  bool IsEmpty();
  int RecordCount();  // rows visible (range and filter applied)

  // Editing.
  void Insert();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Appends a row and posts it in one step; values in field order (missing ones left empty).
  void AppendRecord(const std::vector<QVariant>& values);
  // Appends rows in one statement: each row's values for the given fields (by field number; the
  // others as Append leaves them). The rows are stored as Append, setting those fields and Post
  // would store them one after the other, and the cursor ends on the last, but no record event
  // is called: for a table whose rows are written many at a time (an audit trail).
  void AppendRows(const std::vector<int>& fields, const std::vector<std::vector<QVariant>>& rows);
  int FieldIndex(const QString& name) const { return fieldIndexOf(name); }  // -1 when absent

  // Fields, by name without regard to letter case ("Field Name" with blanks works too).
  // Field references stay valid until the dataset is closed.
  Field& FieldByName(const QString& name);
  Field* FindField(const QString& name);
  QString text(const QString& name) { return FieldByName(name).AsString(); }  // a field's text by name
  QDate date(const QString& name) { return FieldByName(name).AsDate(); }      // invalid when empty
  bool HasField(const QString& name) const { return fieldIndexOf(name) >= 0; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  Field& FieldAt(int i) { return fields_.at(i); }
  QStringList FieldNames() const;

  // Calculated fields: declared before Open, filled by OnCalcFields on every row change.
  void addCalculatedField(const QString& name, FieldType type, int width = 0);

  // Locate: the first row in the current order whose fields equal the values.
  bool Locate(const QStringList& fields, const std::vector<QVariant>& values, LocateOptions opt = {});
  bool Locate(const QString& field, const QVariant& value, LocateOptions opt = {}) {
    return Locate(QStringList{field}, {value}, opt);
  }

  // The rowid of the current row (0 when none); a bookmark.
  qint64 RowId() const;
  bool GotoRowId(qint64 rowid);

  void setTruncateText(bool on) { truncateText_ = on; }

  // Events. A throwing before-event aborts the operation (the exception reaches the caller).
  std::function<void(Dataset&)> BeforeOpen, AfterOpen, OnNewRecord, BeforePost, AfterPost,
      BeforeDelete, AfterDelete, AfterScroll, OnCalcFields, BeforeEdit, BeforeInsert, AfterCancel;
  // Called when a post fails; its result decides: Fail (rethrow the error), Abort (throw DbAbort
  // instead), Retry (post again).
  std::function<PostErrorAction(Dataset&, const DbError&)> OnPostError;
  // Record filter: while Filtered, rows for which it returns false are skipped.
  std::function<bool(Dataset&)> OnFilterRecord;
  bool Filtered = false;

  // The table the rows belong to (for writes); empty for a read-only query.
  virtual QString baseTable() const = 0;

 protected:
  Dataset();
  friend class Field;
  friend class Table;

  virtual void doOpen() = 0;              // fills columns_, rows_; sets tableInfo_ for writes
  virtual void doClose() {}
  virtual bool canModify() const = 0;
  virtual void syncIfStale() {}           // tables catch up with writes made elsewhere
  virtual int visLo() const { return 0; }
  virtual int visHi() const { return static_cast<int>(rows_.size()); }
  // Places a posted row among rows_ and returns its index; the default keeps query order.
  virtual int placeRow(const std::shared_ptr<Row>& row, bool isNew, int oldIndex);
  virtual void afterRowsChanged() {}
  virtual void rowErased(qint64 /*rowid*/) {}
  // Cursor hooks of datasets that hold a window of their rows rather than all of them.
  virtual void toStart() {}                 // before First: the window at the start
  virtual void toEnd() {}                   // before Last: the window at the end
  // Brings more rows into the window past its edge in the step direction; 'shift' receives the
  // change of the indexes of rows already held. False when there are no more rows that way.
  virtual bool extend(int /*step*/, int& /*shift*/) { return false; }
  // Edit: the current row as the file now holds it; false when it has gone.
  virtual bool rereadCurrent() { return true; }
  // True when nothing can have written to the current row since it was read.
  virtual bool rowKnownCurrent() { return false; }
  // After a delete of the row at index 'at': the cursor on the row that followed it.
  virtual void placeAfterDelete(int at);
  virtual int countRows();                  // RecordCount
  // The rows held and the cursor among them, moved out while a search loads others.
  struct HeldRows {
    RowStore rows;
    int pos = -1;
    bool eof = true, bof = true;
  };
  HeldRows takeRows();
  void putRows(HeldRows&& h);
  // Adds rows read past the held rows' edge in the step direction (given in dataset order) and
  // drops as many at the other edge as exceed maxRows, never the current row nor one between it
  // and the new rows. 'shift' receives the change of the held rows' indexes; returns the number
  // dropped.
  int growWindow(std::vector<std::shared_ptr<Row>>&& got, int step, int maxRows, int& shift);
  virtual bool locateRow(const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt);
  virtual bool gotoRow(qint64 rowid);
  bool rowMatches(const Row& r, const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt) const;
  bool valueMatches(const ColumnInfo& c, const QVariant& have, const QVariant& want, LocateOptions opt) const;
  QString keyText(const Row& r) const;      // the row's key for messages
  virtual std::vector<int> keyColumns() const { return {}; }

  RowStore rows_;
  int pos_ = -1;
  std::vector<ColumnInfo> columns_;
  std::vector<ColumnInfo> calcColumns_;
  const TableInfo* tableInfo_ = nullptr;
  std::shared_ptr<Database> dbRef_;
  quint64 writerId_ = 0;
  quint64 lastNoteGen_ = 0;               // the change generation of this dataset's last write (0: none)

  void buildFields();
  void rowChanged(bool scroll);
  bool accepted(int index);
  int seek(int from, int step);           // first accepted index from 'from' in direction step
  void checkActive() const;
  void checkBrowse(const char* op);
  const QVariant& value(int index) const;
  void setValue(int index, const QVariant& v);
  QString tableLabel() const;
  Database& db() const;
  void writeRow(Row& row, bool isNew);
  // After a write: the cursor on the row posted, as Post leaves it.
  void placePosted(const std::shared_ptr<Row>& row, bool isNew, int oldIndex);
  void buildWritePlan();
  // How posts reach the file: the kept statements of the base table (valid while the database's
  // statement epoch is 'epoch'), and what the engine does to the values written.
  struct WritePlan {
    bool ready = false;
    quint64 epoch = 0;
    std::vector<int> cols;        // dataset columns written, in statement order
    std::vector<int> tableCols;   // their columns in the table
    int autoInc = -1;             // the dataset's auto-increment column
    int autoIncTable = -1;
    TableStatements* stmts = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* insertWithId = nullptr;
    bool asWritten = false;       // the table stores the values as the layer writes them
    std::vector<char> affinity;   // per dataset column written: the engine's affinity
    std::vector<int> changed;     // an edit's changed table columns (reused)
  } plan_;
  void ensureWritePlan();
  // True when the row as held is the row the last write stored (nothing the engine changed).
  bool writtenAsHeld_ = false;
  ChangeJournal* journal_ = nullptr;      // the base table's change journal, once written or read
  QVariant normalise(const ColumnInfo& c, const QVariant& v) const;
  QVariant fromFile(const ColumnInfo& c, const QVariant& v) const;
  int compareValue(const ColumnInfo& c, const QVariant& a, const QVariant& b) const;

  DatasetState state_ = DatasetState::Inactive;
  bool eof_ = true, bof_ = true;
  bool truncateText_ = false;
  Connection* connection_ = nullptr;
  QString connectionName_;
  std::vector<Field> fields_;             // built once per open: references stay valid
  // Field names sorted without regard to letter case (the first of equal names first), looked up
  // by halving without making an upper-case copy.
  std::vector<std::pair<QString, int>> fieldIndex_;
  std::vector<detail::FieldSlot> fieldSlots_;  // hash slots over fieldIndex_ (none: search it)
  int fieldIndexOf(QStringView name) const;  // -1 when absent
  Row buffer_;                            // the record being edited or inserted
  Row oldBuffer_;                         // its values before the edit
  std::vector<QVariant> calcValues_;
  bool inCalc_ = false;
  int insertAt_ = -1;
  // A table reads its first rows when the cursor is first used, not at Open: a table opened for a
  // key search goes straight to the key. settle() puts the cursor on the first row then.
  bool startPending_ = false;
  virtual bool deferStart() const { return false; }
  void settle();
};

// A table: the rows of one table in the order of its index fields, with key search and ranges,
// read from the file on demand (a bounded window around the cursor is held).
class Table : public Dataset {
 public:
  Table() = default;
  explicit Table(Connection* c, const QString& tableName = QString()) { setConnection(c); TableName = tableName; }

  QString TableName;     // ".ADT" in any letter case is dropped; may change while closed
  QString baseTable() const override;

  // Index order: a field list "EMP_NO;ID" or a named index ("PRIMARY"); changeable while open.
  void setIndexFieldNames(const QString& fields);
  void setIndexName(const QString& name);
  QString IndexFieldNames() const { return indexFields_.join(';'); }
  QStringList IndexNames();   // the table's named indexes

  // Key search on the index fields (values for the first n of them).
  bool FindKey(const std::vector<QVariant>& values);
  // Partial key: the last value matches as a prefix of its field's text.
  bool FindKeyPartial(const std::vector<QVariant>& values);
  // Moves to the first row at or after the key; EOF when there is none.
  void FindNearest(const std::vector<QVariant>& values);
  // A range on a key prefix: only rows whose first key fields lie between start and end.
  void SetRange(const std::vector<QVariant>& start, const std::vector<QVariant>& end);
  void CancelRange();
  bool HasRange() const { return rangeActive_; }

  // Table encryption (free-table connections): enables it with the password the first time,
  // then checks it; a wrong password raises DbError.
  void AdsEnableEncryption(const QString& password);
  QString Password;      // the table password this dataset opens the table with (may be empty)

  void EmptyTable();     // deletes every row of the table

  // The number of rows before the current one in index order (range applied, filter not): the
  // current row's place, for a view that numbers the rows it shows.
  qint64 RowsBefore();

 protected:
  void doOpen() override;
  void doClose() override;
  bool canModify() const override { return true; }
  void syncIfStale() override;
  int placeRow(const std::shared_ptr<Row>& row, bool isNew, int oldIndex) override;
  void toStart() override;
  void toEnd() override;
  bool extend(int step, int& shift) override;
  bool rereadCurrent() override;
  bool rowKnownCurrent() override;
  void placeAfterDelete(int at) override;
  int countRows() override;
  bool locateRow(const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt) override;
  bool gotoRow(qint64 rowid) override;
  std::vector<int> keyColumns() const override { return indexCols_; }
  bool deferStart() const override;

 private:
  // A place in index order: key values for the first index fields, then before all rows with
  // that key prefix (Low), after them (High), or at one row (Rowid, with the full key).
  struct Pos {
    std::vector<QVariant> key;
    enum Tail { Low, High, Rowid } tail = Low;
    qint64 rowid = 0;
  };
  struct Window {
    HeldRows held;
    bool atStart = true, atEnd = true;
    Pos anchor;
    bool fromAnchor = false;
  };
  Window saveWindow();  // moves the window out (the caller loads another)
  void restoreWindow(Window&& w);
  Pos rowPos(const Row& r) const;
  Pos startPos() const;
  Pos endPos() const;
  int comparePos(const Pos& a, const Pos& b) const;
  bool inRange(const Row& r) const;
  // Rows after (step 1, ascending) or before (step -1, descending) a place, within the range.
  // Returns true when there are no more rows that way.
  // 'version', when given, receives the file's data version as of the rows read (-2 when it
  // could not be read in the same snapshot: a later check then reads again).
  bool fetch(const Pos& from, int step, int limit, std::vector<std::shared_ptr<Row>>& out,
             const QString& extraWhere = QString(), const std::vector<QVariant>& extraValues = {},
             qint64* version = nullptr);
  std::shared_ptr<Row> readRow(qint64 rowid, qint64* version = nullptr);  // version: as fetch
  void loadFrom(const Pos& p, int step);       // the window at a place, cursor unset
  // The window holding one row, cursor on it; without askVersion the file's version last read
  // stays the window's mark.
  void loadAt(const std::shared_ptr<Row>& row, bool askVersion = true);
  void placeNear(const Pos& p);                // cursor on the first row at/after p, else the last
  qint64 countAfter(const Pos& p);
  void applyIndex(const QStringList& fields);
  std::vector<int> resolveIndex(const QStringList& fields) const;
  int compareRowToKey(const Row& r, const std::vector<QVariant>& key, bool partial) const;
  std::vector<QVariant> keyValues(const std::vector<QVariant>& key) const;
  void computeBounds() {}
  void refreshWindow();
  bool findKeyImpl(const std::vector<QVariant>& values, bool partial);
  int rangeEqualFields() const;

  QString resolvedName_;
  QStringList indexFields_;
  std::vector<int> indexCols_;
  bool rangeActive_ = false;
  std::vector<QVariant> rangeStart_, rangeEnd_;
  quint64 seenGen_ = 0;
  qint64 seenVersion_ = -1;
  bool atStart_ = true, atEnd_ = true;
  Pos anchor_;
  // The first row held is the first row at or after anchor_ (a forward read from it): a key
  // search at or after the anchor can be answered from the rows held.
  bool fromAnchor_ = false;
  int batch_ = 8;
  // The kept statements of the table and its active index (valid for the statement epoch).
  TableStatements* stmts_ = nullptr;
  IndexStatements* keys_ = nullptr;
  quint64 stmtEpoch_ = 0;
  void ensureStatements();
  bool answerFromWindow(const std::vector<QVariant>& key, bool partial, bool* found);
  ChangeJournal& journal();
  bool windowCurrent();
};

// A query: SQL text with ":NAME" parameters (matched without regard to case; one name may be
// used twice). Open runs a SELECT and keeps its rows; a live query on one table writes edits
// back to that table by rowid. ExecSQL runs statements without result.
class Query : public Dataset {
 public:
  Query() = default;
  explicit Query(Connection* c, const QString& sql = QString()) { setConnection(c); setSql(sql); }

  QStringList SQL;       // lines; joined with "\n"
  void setSql(const QString& sql) { SQL = QStringList{sql}; }
  QString sqlText() const { return SQL.join('\n'); }

  bool RequestLive = false;
  void ParamByName(const QString& name, const QVariant& value);
  QVariant paramValue(const QString& name) const;
  void clearParams() { params_.clear(); }

  // Names the table password of an encrypted table this query reads or writes.
  void setTablePassword(const QString& table, const QString& password);

  int ExecSQL();         // returns rows changed
  QString baseTable() const override { return liveTable_; }

  // A read-only result is held once, compactly, and its rows are decoded a window at a time
  // around the cursor; past this many bytes the rest of it goes to an unlinked temporary file
  // (16 MB by default). A live query holds its rows decoded, as it edits them in place.
  static void setResultMemoryLimit(qint64 bytes);
  static qint64 resultMemoryLimit();
  bool resultOnDisk() const;   // part of the open result lies in the temporary file

 protected:
  void doOpen() override;
  void doClose() override;
  bool canModify() const override { return RequestLive && !liveTable_.isEmpty(); }
  void toStart() override;
  void toEnd() override;
  bool extend(int step, int& shift) override;
  int countRows() override;
  bool locateRow(const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt) override;
  bool gotoRow(qint64 rowid) override;

 private:
  std::map<QString, QVariant> params_;       // upper-case name -> value
  std::map<QString, QString> passwords_;     // upper-case table -> password
  QString liveTable_;
  void checkPasswords(const QString& sql) const;

  // The result of a read-only query; rows_ holds the decoded rows [winLo_, winLo_ + rows_.size()).
  std::shared_ptr<detail::ResultStore> store_;
  bool windowed_ = false;
  size_t winLo_ = 0;
  struct Window {
    HeldRows held;
    size_t lo = 0;
  };
  Window saveWindow();
  void restoreWindow(Window&& w);
  std::shared_ptr<Row> decodeRow(size_t i);
  void loadWindow(size_t lo, size_t hi);
};

// A prepared writing statement for hot loops (thousands of rows): SQL with ":NAME" parameters,
// prepared once, executed many times without building a dataset. Open tables see its writes.
// Values go to the engine as given (dates as QDate): no width or type checks, unlike fields.
class Statement {
 public:
  Statement(Connection* c, const QString& sql);
  void bind(const QString& name, const QVariant& value);
  int exec();                    // rows changed
  qint64 lastInsertRowid() const { return lastRowid_; }

 private:
  Connection* connection_;
  QString sql_;
  QString table_;
  bool isInsert_ = false;
  std::vector<QString> names_;
  std::map<QString, QVariant> values_;
  qint64 lastRowid_ = 0;
  // Prepared once on the database it last ran on (and again after a schema change there).
  Database* preparedOn_ = nullptr;
  sqlite3_stmt* prepared_ = nullptr;
  quint64 preparedEpoch_ = 0;
  ChangeJournal* journal_ = nullptr;
  std::vector<QString> distinct_;      // the parameter names, each once
  std::vector<int> slotOf_;            // per "?" in order: its name's place in distinct_
  std::vector<QVariant> slots_;        // the value bound to each name
};

// The process-wide short date format of date texts read and written through fields
// (a Qt pattern: "dd/MM/yyyy" by default, "MM/dd/yyyy" when the host switches it).
void setShortDateFormat(const QString& qtPattern);
QString shortDateFormat();

// ---------------------------------------------------------------------------------------------
// Schema and database files

// Creates a fresh payroll database at connectPath (a folder or a ".ADD" file) from the
// project's schema files; fails when one exists there already.
void createPayrollDatabase(const QString& connectPath);
// The SQL of the schema files, in order, as the loader runs them.
QStringList schemaScripts();
// The columns (as declared) that the project's schema files give a table (".ADT" and letter case
// ignored); nothing when they declare no such table.
std::optional<QStringList> schemaColumns(const QString& table);
// The statements of the schema files that make a table and its indexes (".ADT" and letter case
// ignored), in order, as the loader runs them; nothing when they declare no such table. For a table
// added to databases made before it.
QStringList schemaStatementsOf(const QString& table);
// A CREATE script in the schema files' form (one column per line) with the text-column rules
// applied; tests use it for tables of their own.
QString schemaSql(const QString& script);

// Text helpers shared with SQL written by the payroll code.
QString tableNameFromSql(const QString& name);   // drops quotes and ".ADT"
QString quoteIdent(const QString& name);          // "NAME" for SQLite

// The engine's undo journals of savepoints and statements stay in memory up to a size and go to a
// temporary file past it. Set when the first database of the process opens; true where the engine
// took it, false where something else started the engine first (it then keeps its own size).
bool KeepSavepointJournalsInMemory();

}  // namespace vh::db
