// The shared SQLite file: handle, schema cache, statements, transactions, encryption records,
// change journal.
#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"
#include "platform/db/SqlText.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <atomic>
#include <chrono>
#include <future>
#include <system_error>

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <sqlite3.h>

namespace vh::db {

namespace {

// Weak references keep the registry from holding a file open. open() reuses a Database only while
// someone still owns it.
std::map<QString, std::weak_ptr<Database>>& registry() {
  static std::map<QString, std::weak_ptr<Database>> r;
  return r;
}

// The table that holds the encryption records; tableNames hides it with every other "_VH_" table.
constexpr const char* kEncryptionTable = "_VH_ENCRYPTION";

// Reads the first word of the declared type and up to two numbers. For example "NUMERIC(10,2)"
// gives Numeric, width 10, decimals 2; "CHAR(30)" gives Text, width 30. An unknown word gives Text
// of width 0, and a missing number reads as 0.
ColumnInfo parseColumn(const QString& name, const QString& declared, bool pk, bool autoinc) {
  ColumnInfo c;
  c.name = name;
  static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
  auto m = re.match(declared);
  QString word = m.captured(1).toUpper();
  int a = m.captured(2).toInt();
  int b = m.captured(3).toInt();
  if (word == "CHAR" || word == "VARCHAR" || word == "TEXT" || word == "CICHAR" || word == "NCHAR") {
    c.type = FieldType::Text;
    c.width = a;
  } else if (word == "MEMO") {
    c.type = FieldType::Memo;
  } else if (word == "INTEGER" || word == "INT" || word == "SMALLINT" || word == "SHORT" || word == "BIGINT") {
    // An integer becomes AutoInc only when it is a primary key and the table's CREATE text
    // contains AUTOINCREMENT.
    c.type = (pk && autoinc) ? FieldType::AutoInc : FieldType::Integer;
  } else if (word == "AUTOINC") {
    c.type = FieldType::AutoInc;
  } else if (word == "DOUBLE" || word == "FLOAT" || word == "REAL") {
    c.type = FieldType::Float;
  } else if (word == "NUMERIC" || word == "DECIMAL") {
    c.type = FieldType::Numeric;
    c.width = a;
    c.decimals = b;
  } else if (word == "MONEY" || word == "CURRENCY") {
    c.type = FieldType::Money;
    // Money always has 4 decimals, whatever the declaration says.
    c.decimals = 4;
  } else if (word == "DATE") {
    c.type = FieldType::Date;
  } else if (word == "TIMESTAMP" || word == "DATETIME") {
    c.type = FieldType::DateTime;
  } else if (word == "TIME") {
    c.type = FieldType::Time;
  } else if (word == "LOGICAL" || word == "BOOLEAN" || word == "BOOL") {
    c.type = FieldType::Logical;
  } else if (word == "BLOB" || word == "BINARY" || word == "IMAGE") {
    c.type = FieldType::Blob;
  } else {
    c.type = FieldType::Text;
  }
  return c;
}

}  // namespace

// The one key form for schema_, journals_ and encryption_: trimmed and upper-cased.
QString upperName(const QString& s) { return s.trimmed().toUpper(); }


Database::Database(const QString& file) : file_(file) {
  KeepSavepointJournalsInMemory();
  static std::atomic<int> counter{0};
  // Qt connection names are global to the process, so every Database gets its own name from the
  // atomic counter.
  connName_ = QStringLiteral("vh_db_%1").arg(++counter);
  sql_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName_);
  sql_.setDatabaseName(file);
  sql_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  // A failed open gives up the Qt connection name before throwing, so nothing is left registered.
  if (!sql_.open()) {
    QString msg = sql_.lastError().text();
    sql_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connName_);
    throw DbError(QStringLiteral("Cannot open database %1: %2").arg(file, msg));
  }
  QVariant h = sql_.driver()->handle();
  // The raw handle is kept only when the driver says it is an sqlite3*; otherwise handle() asks
  // the driver again later.
  if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) handle_ = *static_cast<sqlite3* const*>(h.data());
  QSqlQuery q(sql_);
  q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  // The engine's own page cache size (2 MB) is kept: a larger one is filled from fresh memory,
  // and the page faults and allocations of that cost more on every new connection and every large
  // write than the reads it saves (the index's upper pages stay cached either way).
  // A file that is not an SQLite database fails here rather than at the first table; one that
  // another program holds locked past the busy timeout (even its reads refused) is not called that.
  if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
    const int rc = handle_ ? sqlite3_extended_errcode(handle_) : SQLITE_ERROR;
    const QString msg = q.lastError().text();
    q = QSqlQuery();
    sql_.close();
    sql_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connName_);
    // Masking with 0xff keeps the primary code, so extended busy codes also count as another
    // program's lock.
    if ((rc & 0xff) == SQLITE_BUSY) throw DbError(lockedByAnotherProgram(file));
    throw DbError(QStringLiteral("Not a payroll database: %1 (%2)").arg(file, msg));
  }
}

Database::~Database() {
  // Raw statements are finalized before close, because an unfinalized statement keeps the engine
  // connection from closing.
  finalizeRaw();
  stmts_.clear();
  if (sql_.isOpen()) {
    // ROLLBACK is sent only if the engine still has a transaction open; one the engine already
    // ended needs none.
    if (txDepth_ > 0 && handle_ && !sqlite3_get_autocommit(handle_)) sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
    sql_.close();
  }
  sql_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connName_);
}

std::shared_ptr<Database> Database::open(const QString& file) {
  // The canonical path is the key, so different spellings of one file share a Database. A file
  // that does not exist yet has no canonical path, so the absolute path is used.
  QString key = QFileInfo(file).canonicalFilePath();
  if (key.isEmpty()) key = QFileInfo(file).absoluteFilePath();
  auto& r = registry();
  if (auto it = r.find(key); it != r.end()) {
    if (auto p = it->second.lock()) return p;
  }
  // The Database is built with the key, so file_ and every message name the normalised path.
  auto p = std::make_shared<Database>(key);
  r[key] = p;
  return p;
}

const TableInfo* Database::findTable(const QString& rawName) {
  // Callers name their tables the same way every time: a name seen before is found as given.
  if (auto it = byGivenName_.find(rawName); it != byGivenName_.end()) return it->second;
  QString name = upperName(tableNameFromSql(rawName));
  if (auto it = schema_.find(name); it != schema_.end()) {
    if (byGivenName_.size() < 4096) byGivenName_.emplace(rawName, it->second.get());
    return it->second.get();
  }
  // An empty name, or one still holding a quote after stripping, is answered with null before any
  // query.
  if (name.isEmpty() || name.contains('"')) return nullptr;
  QSqlQuery q(sql_);
  // upper(name) = ? finds the table whatever the letter case of the name stored in the file.
  q.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='table' AND upper(name)=?"));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return nullptr;
  QString realName = q.value(0).toString();
  // AUTOINCREMENT anywhere in the CREATE text applies to every integer primary key column read
  // below.
  bool autoinc = q.value(1).toString().contains(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive);
  auto info = std::make_unique<TableInfo>();
  info->name = realName;
  QSqlQuery cols(sql_);
  cols.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(realName)));
  while (cols.next()) {
    bool pk = cols.value(5).toInt() > 0;
    ColumnInfo c = parseColumn(cols.value(1).toString(), cols.value(2).toString(), pk, autoinc);
    // If several columns are AutoInc, the last one is recorded.
    if (c.type == FieldType::AutoInc) info->autoIncColumn = static_cast<int>(info->columns.size());
    info->columns.push_back(c);
  }
  QSqlQuery idx(sql_);
  idx.exec(QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdent(realName)));
  std::vector<std::pair<QString, bool>> names;
  while (idx.next()) names.emplace_back(idx.value(1).toString(), idx.value(2).toInt() != 0);
  for (auto& [iname, unique] : names) {
    // The engine's automatic indexes for PRIMARY KEY and UNIQUE are left out; only named indexes
    // are listed.
    if (iname.startsWith(QStringLiteral("sqlite_"))) continue;
    IndexInfo ii;
    int hash = iname.indexOf('#');
    // Indexes are stored as "TABLE#NAME" (see rebuildIndexes); only the part after '#' is
    // reported, so "EMPLOYEE#BYNAME" gives "BYNAME".
    ii.name = hash >= 0 ? iname.mid(hash + 1) : iname;
    ii.unique = unique;
    QSqlQuery f(sql_);
    f.exec(QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdent(iname)));
    std::vector<std::pair<int, QString>> parts;
    while (f.next()) parts.emplace_back(f.value(0).toInt(), f.value(2).toString());
    std::sort(parts.begin(), parts.end());
    for (auto& p : parts) ii.fields << p.second;
    info->indexes.push_back(ii);
  }
  auto* raw = info.get();
  // schema_ owns the entry. The pointer handed out stays valid until invalidateSchema, and even
  // after it, since the entry moves to retired_.
  schema_[name] = std::move(info);
  if (byGivenName_.size() < 4096) byGivenName_.emplace(rawName, raw);
  return raw;
}

const TableInfo& Database::table(const QString& name) {
  if (auto* t = findTable(name)) return *t;
  throw DbError(QStringLiteral("Table %1 does not exist in %2").arg(name, file_));
}

QStringList Database::tableNames() {
  QStringList out;
  QSqlQuery q(sql_);
  q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
  while (q.next()) {
    QString n = q.value(0).toString();
    // Engine tables and the layer's own "_VH_" tables are hidden.
    if (!n.startsWith(QStringLiteral("sqlite_")) && !n.startsWith(QStringLiteral("_VH_"))) out << n;
  }
  return out;
}

void Database::invalidateSchema() {
  // Entries are kept in retired_, not freed, because TableInfo pointers already handed out (and
  // the keys of facts_ and tableStmts_) must stay valid. Every cache derived from them is dropped.
  for (auto& [k, t] : schema_) retired_.push_back(std::move(t));
  schema_.clear();
  byGivenName_.clear();
  plans_.clear();
  stmts_.clear();
  finalizeRaw();
}

void Database::refuseInWatch() const {
  // inWatch_ is true only while the watch callback runs, so any statement the callback tries to
  // start throws here instead of re-entering the engine mid-step.
  if (inWatch_)
    throw DbError(QStringLiteral("The database %1 is busy with a long query; try again when it has finished.").arg(file_));
}

sqlite3* Database::handle() {
  refuseInWatch();
  if (handle_) return handle_;
  QVariant v = sql_.driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) throw DbError(QStringLiteral("No engine handle for %1").arg(file_));
  return *static_cast<sqlite3* const*>(v.data());
}

void Database::finalizeRaw() {
  // Clearing tableStmts_ destroys each TableStatements, which finalizes the statements it owns.
  for (auto& [k, st] : rawStmts_) sqlite3_finalize(st);
  rawStmts_.clear();
  tableStmts_.clear();
  facts_.clear();
  fieldOrders_.clear();
  sqlite3_finalize(dataVersionStmt_);
  dataVersionStmt_ = nullptr;
  finalizeTx();
  // stmtEpoch_ counts how many times every kept statement has been finalized.
  ++stmtEpoch_;
}

// ---------------------------------------------------------------------------------------------
// Kept statements of a table

namespace {

// The engine's type affinity of a declared column type, by its documented rules.
char affinityOf(const QString& declared) {
  // The engine's own rules, in its order, so INT wins over everything else. For example
  // "VARCHAR(30)" gives 'T', "DOUBLE" 'R', "DECIMAL(10,2)" 'N', and an empty declaration 'B'.
  const QString t = declared.toUpper();
  if (t.contains(QStringLiteral("INT"))) return 'I';
  if (t.contains(QStringLiteral("CHAR")) || t.contains(QStringLiteral("CLOB")) || t.contains(QStringLiteral("TEXT"))) return 'T';
  if (t.contains(QStringLiteral("BLOB")) || t.trimmed().isEmpty()) return 'B';
  if (t.contains(QStringLiteral("REAL")) || t.contains(QStringLiteral("FLOA")) || t.contains(QStringLiteral("DOUB"))) return 'R';
  return 'N';
}

}  // namespace

// Facts are computed once for each TableInfo and kept until finalizeRaw.
const Database::StoredFacts& Database::facts(const TableInfo& t) {
  auto it = facts_.find(&t);
  if (it != facts_.end()) return it->second;
  StoredFacts f;
  // A column that table_info does not report keeps affinity 'B'.
  f.affinity.assign(t.columns.size(), 'B');
  QSqlQuery cols(sql_);
  cols.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(t.name)));
  int pkColumns = 0;
  bool integerKey = false;
  while (cols.next()) {
    const int i = t.columnIndex(cols.value(1).toString());
    const QString declared = cols.value(2).toString();
    const bool notNull = cols.value(3).toInt() != 0;
    const QVariant dflt = cols.value(4);
    const int pk = cols.value(5).toInt();
    if (i >= 0) f.affinity[i] = affinityOf(declared);
    // A NOT NULL column with a default takes the default (under ON CONFLICT REPLACE) where the
    // layer writes NULL; the text columns' '' is the one default the layer writes itself.
    if (notNull && !dflt.isNull() && !(i >= 0 && detail::isTextType(t.columns[i].type) && dflt.toString() == QLatin1String("''")))
      f.asWritten = false;
    if (pk > 0) {
      ++pkColumns;
      // Worked out for each key column; it only matters when the key has exactly one column (see
      // below).
      integerKey = declared.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0 && (i < 0 || t.columns[i].type != FieldType::AutoInc);
    }
  }
  // An INTEGER PRIMARY KEY that is not the auto-increment column is the rowid: the engine fills it.
  if (pkColumns == 1 && integerKey) f.asWritten = false;
  QSqlQuery trig(sql_);
  trig.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='trigger' AND upper(tbl_name)=?"));
  trig.addBindValue(upperName(t.name));
  // Any trigger on the table, or a count that cannot be read, means stored rows may differ from
  // what was written.
  if (!trig.exec() || !trig.next() || trig.value(0).toInt() > 0) f.asWritten = false;
  return facts_.emplace(&t, std::move(f)).first->second;
}

const std::vector<std::pair<QString, int>>& Database::fieldOrder(const TableInfo& t) {
  auto it = fieldOrders_.find(&t);
  if (it != fieldOrders_.end()) return it->second;
  // The sorted field names are kept for each TableInfo until finalizeRaw.
  auto order = detail::sortedFieldNames(t.columns.size(), [&](size_t i) -> const QString& { return t.columns[i].name; });
  return fieldOrders_.emplace(&t, std::move(order)).first->second;
}

bool Database::storesAsWritten(const TableInfo& t) { return facts(t).asWritten; }
const std::vector<char>& Database::affinities(const TableInfo& t) { return facts(t).affinity; }

TableStatements& Database::tableStatements(const TableInfo& t) {
  // One TableStatements per TableInfo, made on first request.
  auto& p = tableStmts_[&t];
  if (!p) p = std::make_unique<TableStatements>(*this, t);
  return *p;
}

TableStatements::~TableStatements() {
  // Every statement that prepare made is finalized here, cached or not.
  for (sqlite3_stmt* st : owned_) sqlite3_finalize(st);
}

sqlite3_stmt* TableStatements::prepare(const QString& sql) {
  sqlite3* h = db_.handle();
  sqlite3_stmt* st = nullptr;
  const QByteArray text = sql.toUtf8();
  // A write that cannot be prepared fails its transaction through statementFailed, just as a write
  // that fails to run would.
  if (sqlite3_prepare_v2(h, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK)
    throw db_.statementFailed(QStringLiteral("%1: %2 SQL : %3").arg(table_.name, QString::fromUtf8(sqlite3_errmsg(h)), sql),
                              sqlite3_extended_errcode(h), !sqltext::isSelect(sql));
  owned_.push_back(st);
  return st;
}

IndexStatements& TableStatements::index(const std::vector<int>& cols) {
  // Looked up by the exact column list; a new entry has no prepared shapes yet.
  for (auto& i : indexes_)
    if (i->cols == cols) return *i;
  indexes_.push_back(std::make_unique<IndexStatements>());
  indexes_.back()->cols = cols;
  return *indexes_.back();
}

// The shape of a keyset step (Table::fetch and countAfter write it): bits 0-6 the range's equal
// prefix, 7-13 the step's equal prefix, 14-20 the first index field ordered, 21-23 the condition
// after the equal prefix, 24 descending, 25 a count instead of rows.
sqlite3_stmt* TableStatements::keyset(IndexStatements& index, quint32 shape) {
  auto it = index.shapes.find(shape);
  if (it != index.shapes.end()) return it->second;
  // Worked example: shape 2 | 1<<7 | 1<<14 | 1<<21 (range prefix 2, step prefix 1, order from
  // field 1, condition 1) on a two-field index gives "WHERE f0 IS ? AND f1 IS ? AND f0 IS ? AND f1
  // > ? ORDER BY f1 ASC,rowid ASC LIMIT ?".
  const int eqRange = shape & 0x7f, eqCount = (shape >> 7) & 0x7f, orderFrom = (shape >> 14) & 0x7f;
  const int cond = (shape >> 21) & 0x7;
  const bool desc = (shape >> 24) & 1, count = (shape >> 25) & 1;
  const int m = static_cast<int>(index.cols.size());
  auto col = [&](int i) { return quoteIdent(table_.columns[index.cols[i]].name); };
  QStringList terms;
  // Both prefixes start at field 0, so values are bound range prefix first, then step prefix. IS
  // lets NULL equal NULL.
  for (int i = 0; i < eqRange; ++i) terms << col(i) + QStringLiteral(" IS ?");
  for (int i = 0; i < eqCount; ++i) terms << col(i) + QStringLiteral(" IS ?");
  switch (cond) {
    case 1: terms << col(eqCount) + QStringLiteral(" > ?"); break;
    case 2: terms << col(eqCount) + QStringLiteral(" < ?"); break;
    case 3: terms << col(eqCount) + QStringLiteral(" IS NOT NULL"); break;
    case 4: terms << col(eqCount) + QStringLiteral(" IS NULL"); break;
    case 5: terms << QStringLiteral("rowid > ?"); break;
    case 6: terms << QStringLiteral("rowid < ?"); break;
    // Condition 0 (or 7) adds no term after the prefixes.
    default: break;
  }
  const QString where = terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
  QString sql;
  if (count) {
    sql = QStringLiteral("SELECT count(*) FROM %1%2").arg(quoteIdent(table_.name), where);
  } else {
    const QString dir = desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    QStringList order;
    for (int i = orderFrom; i < m; ++i) order << col(i) + dir;
    // rowid breaks ties between equal keys, the same order in which RowsBefore counts the lower
    // rowids.
    order << QStringLiteral("rowid") + dir;
    // The row limit is always the last parameter.
    sql = QStringLiteral("SELECT rowid, * FROM %1%2 ORDER BY %3 LIMIT ?").arg(quoteIdent(table_.name), where, order.join(QLatin1Char(',')));
  }
  sqlite3_stmt* st = prepare(sql);
  // Each shape is prepared once and lives as long as its TableStatements.
  index.shapes.emplace(shape, st);
  return st;
}

sqlite3_stmt* TableStatements::readRow() {
  if (!readRow_) readRow_ = prepare(QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid=?").arg(quoteIdent(table_.name)));
  return readRow_;
}

sqlite3_stmt* TableStatements::exists() {
  if (!exists_) exists_ = prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid=?").arg(quoteIdent(table_.name)));
  return exists_;
}

sqlite3_stmt* TableStatements::remove() {
  if (!remove_) remove_ = prepare(QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(quoteIdent(table_.name)));
  return remove_;
}

sqlite3_stmt* TableStatements::insert(const std::vector<int>& cols, int autoIncColumn) {
  auto key = std::make_pair(cols, autoIncColumn);
  auto it = inserts_.find(key);
  if (it != inserts_.end()) return it->second;
  QStringList names, marks;
  // The comma operator makes one statement that appends to both lists.
  for (int c : cols) names << quoteIdent(table_.columns[c].name), marks << QStringLiteral("?");
  // The auto-increment column, when asked for, is appended last, so its value binds after the
  // others.
  if (autoIncColumn >= 0) names << quoteIdent(table_.columns[autoIncColumn].name), marks << QStringLiteral("?");
  const QString table = quoteIdent(table_.name);
  // With no columns, the engine's defaults fill the whole row.
  sqlite3_stmt* st = prepare(names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')));
  inserts_.emplace(std::move(key), st);
  return st;
}

sqlite3_stmt* TableStatements::insertRows(const std::vector<int>& cols, int rows) {
  // One row, or no columns, falls back to the single-row insert.
  if (rows == 1 || cols.empty()) return insert(cols, -1);
  auto key = std::make_pair(cols, rows);
  auto it = rowInserts_.find(key);
  if (it != rowInserts_.end()) return it->second;
  QStringList names;
  for (int c : cols) names << quoteIdent(table_.columns[c].name);
  // For example 2 columns and 3 rows give "VALUES (?,?),(?,?),(?,?)".
  const QString marks = QStringLiteral("(") + QStringList(static_cast<qsizetype>(cols.size()), QStringLiteral("?")).join(',') + QStringLiteral(")");
  sqlite3_stmt* st = prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                 .arg(quoteIdent(table_.name), names.join(','), QStringList(rows, marks).join(',')));
  rowInserts_.emplace(std::move(key), st);
  return st;
}

sqlite3_stmt* TableStatements::update(const std::vector<int>& cols) {
  auto it = updates_.find(cols);
  if (it != updates_.end()) return it->second;
  QStringList sets, checks;
  for (int c : cols) {
    const ColumnInfo& info = table_.columns[c];
    const QString col = quoteIdent(info.name);
    sets << col + QStringLiteral("=?");
    // The WHERE clause checks each column against the value it is expected to hold. Text ignores
    // trailing spaces and treats NULL as ''; dates treat NULL as ''; anything else uses IS. A row
    // someone else has changed matches nothing, and the update reports 0 rows. Bind order is new
    // values, then rowid, then expected values.
    if (detail::isTextType(info.type)) checks << QStringLiteral("coalesce(rtrim(%1,' '),'')=?").arg(col);
    else if (info.type == FieldType::Date || info.type == FieldType::DateTime) checks << QStringLiteral("coalesce(%1,'')=coalesce(?,'')").arg(col);
    else checks << QStringLiteral("%1 IS ?").arg(col);
  }
  sqlite3_stmt* st = prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid=? AND %3")
                                 .arg(quoteIdent(table_.name), sets.join(','), checks.join(QStringLiteral(" AND "))));
  updates_.emplace(cols, st);
  return st;
}

sqlite3_stmt* Database::prepared(const QString& sql, const QString& context) {
  refuseInWatch();
  // Cached by the exact SQL text until finalizeRaw; the context only labels errors.
  auto it = rawStmts_.find(sql);
  if (it != rawStmts_.end()) return it->second;
  sqlite3* h = handle();
  sqlite3_stmt* st = nullptr;
  QByteArray text = sql.toUtf8();
  // A write that cannot even be prepared (a trigger naming a table that is gone, a view over a
  // missing table) fails its transaction as a write that fails to run does.
  if (sqlite3_prepare_v2(h, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK)
    throw statementFailed(QStringLiteral("%1: %2 SQL : %3").arg(context, QString::fromUtf8(sqlite3_errmsg(h)), sql),
                          sqlite3_extended_errcode(h), !sqltext::isSelect(sql));
  rawStmts_.emplace(sql, st);
  return st;
}

QString Database::errorText() { return QString::fromUtf8(sqlite3_errmsg(handle())); }

namespace {

// Binds a text as UTF-8. The engine copies what it is given, so a short ASCII text (codes, names,
// dates: most of what is bound) goes through a buffer on the stack instead of a converted copy on
// the heap; anything else is converted as usual.
int bindText(sqlite3_stmt* st, int index, QStringView s) {
  constexpr qsizetype kShort = 256;
  if (s.size() <= kShort) {
    char buf[kShort];
    const char16_t* u = s.utf16();
    qsizetype i = 0;
    // Characters are copied as long as they are ASCII. The first non-ASCII one, for example the
    // 'ë' in "Zoë", leaves i short, and the text takes the UTF-8 conversion below.
    for (; i < s.size() && u[i] < 0x80; ++i) buf[i] = static_cast<char>(u[i]);
    // The empty text binds "" rather than a null pointer, which the engine would store as NULL.
    if (i == s.size()) return sqlite3_bind_text(st, index, s.isEmpty() ? "" : buf, static_cast<int>(i), SQLITE_TRANSIENT);
  }
  const QByteArray b = s.toUtf8();
  return sqlite3_bind_text(st, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}

}  // namespace

int Database::bindValue(sqlite3_stmt* st, int index, const QVariant& v) {
  // An invalid QVariant is NULL, but a null QString binds as '' (the next line).
  if (!v.isValid()) return sqlite3_bind_null(st, index);
  const int type = v.typeId();
  // The empty text and NULL are one value in the file: a null text binds as ''.
  if (type == QMetaType::QString) return bindText(st, index, *static_cast<const QString*>(v.constData()));
  // Any other null value binds NULL.
  if (v.isNull()) return sqlite3_bind_null(st, index);
  switch (type) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
      // Every integer type binds as a 64-bit integer.
      return sqlite3_bind_int64(st, index, v.toLongLong());
    case QMetaType::Bool:
      return sqlite3_bind_int64(st, index, v.toBool() ? 1 : 0);
    case QMetaType::Double:
    case QMetaType::Float:
      return sqlite3_bind_double(st, index, v.toDouble());
    case QMetaType::QByteArray: {
      QByteArray b = v.toByteArray();
      return sqlite3_bind_blob(st, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDate: {
      QDate d = v.toDate();
      // An invalid date or date-time binds NULL. A valid one is stored as text in the layer's
      // fixed format.
      if (!d.isValid()) return sqlite3_bind_null(st, index);
      QByteArray b = d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
      return sqlite3_bind_text(st, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::QDateTime: {
      QDateTime d = v.toDateTime();
      if (!d.isValid()) return sqlite3_bind_null(st, index);
      QByteArray b = d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
      return sqlite3_bind_text(st, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
    default:
      // Currency is stored as a floating-point number.
      if (type == QMetaType::fromType<vh::Currency>().id()) return sqlite3_bind_double(st, index, v.value<vh::Currency>().toDouble());
      QByteArray b = v.toString().toUtf8();
      // An empty conversion binds "" so it stores '' rather than NULL.
      return sqlite3_bind_text(st, index, b.isNull() ? "" : b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
  }
}

// Follows the value's stored type, not the column's: integers come back as qint64, and NULL as an
// invalid QVariant.
QVariant Database::columnValue(sqlite3_stmt* st, int column) {
  switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
      return QVariant(static_cast<qint64>(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(st, column));
    case SQLITE_TEXT: {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
      return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(st, column)));
    }
    case SQLITE_BLOB: {
      const char* b = static_cast<const char*>(sqlite3_column_blob(st, column));
      return QVariant(QByteArray(b, sqlite3_column_bytes(st, column)));
    }
    default:
      return QVariant();
  }
}

qint64 Database::dataVersion() {
  sqlite3* h = handle();
  // The pragma starts the transaction's read: from then until it ends the snapshot is fixed, and
  // no commit of another process can show. A transaction ended behind the layer's back (an
  // engine error rolls it back) leaves autocommit on, and the value is asked again.
  const bool inTx = txDepth_ > 0 && !sqlite3_get_autocommit(h);
  // versionSerial_ equal to txSerial_ means this transaction already read the version, and within
  // one snapshot it cannot change.
  if (inTx && versionSerial_ == txSerial_) return txVersion_;
  if (!dataVersionStmt_) {
    if (sqlite3_prepare_v2(h, "PRAGMA data_version", -1, &dataVersionStmt_, nullptr) != SQLITE_OK)
      throw DbError(QStringLiteral("%1: %2").arg(file_, QString::fromUtf8(sqlite3_errmsg(h))));
  }
  qint64 v = -1;
  if (sqlite3_step(dataVersionStmt_) == SQLITE_ROW) v = sqlite3_column_int64(dataVersionStmt_, 0);
  sqlite3_reset(dataVersionStmt_);
  // Cached only inside a live transaction; outside one every call asks the engine.
  if (inTx && v >= 0) {
    txVersion_ = v;
    versionSerial_ = txSerial_;
  }
  return v;
}

bool Database::snapshotHeld() { return txDepth_ > 0 && !sqlite3_get_autocommit(handle()); }

// -1 means the version is not known without asking the engine.
qint64 Database::knownVersion() { return snapshotHeld() && versionSerial_ == txSerial_ ? txVersion_ : -1; }

int Database::step(sqlite3_stmt* st, const QString& context, qint64* insertedRowid) {
  refuseInWatch();
  sqlite3* h = handle();
  try {
    checkTransaction();
  } catch (...) {
    // Bindings are cleared on a refused step too, so the next use of this cached statement starts
    // clean.
    sqlite3_clear_bindings(st);
    throw;
  }
  const qint64 totalBefore = sqlite3_total_changes64(h);
  // sideEffects_ stays true if the step throws. After a success it is true only when more rows
  // changed than the statement changed directly: for example 1 row updated and a trigger writing 2
  // more gives a total change of 3, not 1.
  sideEffects_ = true;
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    QString msg = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    throw statementFailed(context.isEmpty() ? msg : QStringLiteral("%1: %2").arg(context, msg), rc, true);
  }
  // Reset releases the statement's read on the file; cleared bindings stop values carrying over to
  // the next use.
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  // The engine keeps the last inserted rowid per connection, so after a statement that inserts
  // nothing this reports an earlier insert.
  if (insertedRowid) *insertedRowid = sqlite3_last_insert_rowid(h);
  const int changed = sqlite3_changes(h);
  sideEffects_ = sqlite3_total_changes64(h) - totalBefore != changed;
  return changed;
}

int Database::write(const QString& sql, const std::vector<QVariant>& values, const QString& context, qint64* insertedRowid) {
  refuseInWatch();
  sqlite3* h = handle();
  sqlite3_stmt* st = prepared(sql, context);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    // A bind failure throws without going through statementFailed, so it does not mark the
    // transaction failed.
    if (bindValue(st, i + 1, values[i]) != SQLITE_OK) {
      sqlite3_reset(st);
      throw DbError(QStringLiteral("%1: %2").arg(context, QString::fromUtf8(sqlite3_errmsg(h))));
    }
  }
  return step(st, context, insertedRowid);
}

QSqlQuery& Database::statement(const QString& sql) {
  refuseInWatch();
  auto it = stmts_.find(sql);
  if (it != stmts_.end()) return *it->second;
  auto q = std::make_unique<QSqlQuery>(sql_);
  // Forward-only saves the driver from caching rows for going back.
  q->setForwardOnly(true);
  if (!q->prepare(sql))
    throw statementFailed(QStringLiteral("%1 SQL : %2").arg(q->lastError().text(), sql), sqlite3_extended_errcode(handle()),
                          !sqltext::isSelect(sql));
  auto& ref = *q;
  stmts_.emplace(sql, std::move(q));
  return ref;
}

QSqlQuery& Database::run(const QString& sql, const std::vector<QVariant>& values, const QString& context) {
  refuseInWatch();
  checkTransaction();
  QSqlQuery& q = statement(sql);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) q.bindValue(i, values[i]);
  if (!q.exec()) {
    // The engine's own message is preferred over Qt's wrapped text.
    QString msg = q.lastError().databaseText();
    if (msg.isEmpty()) msg = q.lastError().text();
    q.finish();
    throw statementFailed(context.isEmpty() ? msg : QStringLiteral("%1: %2").arg(context, msg), sqlite3_extended_errcode(handle()),
                          !sqltext::isSelect(sql));
  }
  // The query is returned still active: the caller reads its rows and must finish it.
  return q;
}

Database::QueryPlan& Database::queryPlan(const QString& rawSql, bool requestLive) {
  // The "L" or "R" prefix keeps separate plans for live and read-only use of the same text.
  const QString key = (requestLive ? QStringLiteral("L") : QStringLiteral("R")) + rawSql;
  auto it = plans_.find(key);
  if (it != plans_.end()) return *it->second;
  std::vector<QString> stmts = sqltext::splitStatements(rawSql);
  // Anything but exactly one statement, including an empty text, is refused.
  if (stmts.size() != 1) throw DbError(QStringLiteral("A query opens exactly one SELECT statement: %1").arg(rawSql));
  auto plan = std::make_unique<QueryPlan>();
  QString sql = sqltext::translate(stmts[0], &plan->names);
  QString fromTable, alias;
  bool single = sqltext::singleTable(sql, &fromTable, &alias);
  plan->base = fromTable.isEmpty() ? nullptr : findTable(fromTable);
  // A plan is live only when live was asked for, the statement reads one table, and that table is
  // known.
  plan->live = requestLive && single && plan->base;
  // withRowid adds the rowid, qualified by the alias or, failing that, the quoted table name.
  plan->runSql = plan->live ? sqltext::withRowid(sql, alias.isEmpty() ? quoteIdent(plan->base->name) : alias) : sql;
  auto& ref = *plan;
  plans_.emplace(key, std::move(plan));
  return ref;
}

sqlite3_stmt* Database::txStatement(sqlite3_stmt*& slot, const QString& sql) {
  if (!slot) {
    sqlite3* h = handle();
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), static_cast<int>(text.size()), &slot, nullptr) != SQLITE_OK)
      throw DbError(QStringLiteral("%1 SQL : %2").arg(QString::fromUtf8(sqlite3_errmsg(h)), sql));
  }
  return slot;
}

void Database::runTx(sqlite3_stmt* st, const char* what) {
  // Reset at once, so the kept transaction statement can run again whatever the result.
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw statementFailed(QStringLiteral("%1: %2").arg(QLatin1String(what), errorText()), rc, true);
}

namespace {
qint64 nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// Engine instructions between two looks at the clock: a look costs far less than they take.
constexpr int kWatchInstructions = 4000;
// The handler runs every 4000 engine instructions, but calls the watch only once 50 ms have passed
// since the last call.
constexpr qint64 kWatchEveryMs = 50;
}  // namespace

void Database::setWatch(std::function<bool()> keepGoing) {
  sqlite3* h = handle();
  watch_ = std::move(keepGoing);
  watchStopped_ = false;
  watchError_ = nullptr;
  lastWatchMs_ = nowMs();
  // A handler is registered only when a watch is given; an empty watch removes it.
  if (watch_) sqlite3_progress_handler(h, kWatchInstructions, &Database::onProgress, this);
  else sqlite3_progress_handler(h, 0, nullptr, nullptr);
}

int Database::onProgress(void* self) {
  auto* d = static_cast<Database*>(self);
  // The watch never runs re-entrantly and never runs when there is none.
  if (d->inWatch_ || !d->watch_) return 0;
  const qint64 now = nowMs();
  if (now - d->lastWatchMs_ < kWatchEveryMs) return 0;
  d->inWatch_ = true;
  bool go = false;
  // Nothing may unwind through the engine's own frames.
  try {
    go = d->watch_();
  } catch (...) {
    // The exception is kept and rethrown by throwIfWatchStopped after the engine has returned.
    d->watchError_ = std::current_exception();
  }
  d->inWatch_ = false;
  d->lastWatchMs_ = nowMs();
  if (go) return 0;
  d->watchStopped_ = true;
  // A non-zero return makes the engine interrupt the running statement.
  return 1;
}

void Database::transactionBeside(const std::vector<BesideStep>& steps) {
  // A connection of the worker's own: a handle belongs to one thread at a time. Both are the same
  // engine's, which keeps the file's locks of every connection of the process as one.
  const QByteArray file = file_.toUtf8();
  // The worker captures copies of the path and steps, and no member of this Database.
  const auto work = [file, steps]() -> QString {
    sqlite3* h = nullptr;
    QString failure;
    const auto run = [&](const QString& sql, const QString& what) {
      if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
      failure = QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(h)));
      return false;
    };
    // sqlite3_close below also runs after a failed open, releasing whatever handle the open left.
    if (sqlite3_open_v2(file.constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      failure = QStringLiteral("Cannot open database %1: %2").arg(QString::fromUtf8(file), QString::fromUtf8(sqlite3_errmsg(h)));
    } else {
      // As the layer's own connection waits for another program's lock and syncs its commits.
      sqlite3_busy_timeout(h, 10000);
      sqlite3_exec(h, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
      // As in begin, the transaction starts as a writer and waits out another program's write.
      if (run(QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("Cannot start a transaction"))) {
        bool done = true;
        for (const BesideStep& step : steps)
          if (!(done = run(step.sql, step.what))) break;
        // A failed step or commit rolls everything back, so the file is left as it was.
        if (!done || !run(QStringLiteral("COMMIT"), QStringLiteral("Cannot commit")))
          sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
      }
    }
    sqlite3_close(h);
    return failure;
  };
  std::future<QString> ran;
  try {
    // If no thread can be started, the work runs on this thread, without any watch calls.
    ran = std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    if (const QString failure = work(); !failure.isEmpty()) throw DbError(failure);
    return;
  }
  std::exception_ptr error;
  // Waits in 50 ms slices and calls the watch once per slice.
  while (ran.wait_for(std::chrono::milliseconds(kWatchEveryMs)) != std::future_status::ready) {
    // Once the watch has thrown, it is not called again, but the wait goes on until the worker
    // ends.
    if (error) continue;
    // As during a long statement, the database takes no other statement while the watch runs. The
    // transaction cannot be stopped halfway: what the watch answers changes nothing.
    inWatch_ = true;
    try {
      watch_();
    } catch (...) {
      error = std::current_exception();
    }
    inWatch_ = false;
  }
  // The worker's failure is thrown in preference to the watch's exception.
  if (const QString failure = ran.get(); !failure.isEmpty()) throw DbError(failure);
  if (error) std::rethrow_exception(error);
}

void Database::throwIfWatchStopped() {
  if (!watchStopped_) return;
  // The flag is cleared before throwing, so the next statement starts unstopped.
  watchStopped_ = false;
  if (watchError_) std::rethrow_exception(std::exchange(watchError_, nullptr));
  throw StatementStopped(QStringLiteral("The query was stopped before its end."));
}

void Database::checkTransaction() {
  refuseInWatch();
  if (txDepth_ == 0) return;
  // Autocommit on while depth is above 0 means the engine ended the transaction; this is recorded
  // as an ended failure.
  if (!failure_ && sqlite3_get_autocommit(handle()))
    failure_ = TxFailure{QStringLiteral("The database engine ended the transaction on its own"), 0, true};
  if (failure_) throw DbError(failure_->message);
}

DbError Database::statementFailed(const QString& message, int rc, bool writing) {
  const QString text = failureText(message, rc);
  // Only the first failure of a transaction is recorded, and later errors report it. A failed read
  // leaves the transaction usable unless the engine ended it.
  if (txDepth_ > 0 && !failure_) {
    const bool ended = sqlite3_get_autocommit(handle()) != 0;
    if (ended)
      failure_ = TxFailure{text + QStringLiteral(" (the database engine rolled the transaction back)"), rc, true};
    else if (writing)
      failure_ = TxFailure{text, rc, false};
  }
  return DbError(failure_ ? failure_->message : text);
}

QString Database::failureText(const QString& message, int rc) const {
  return (rc & 0xff) == SQLITE_BUSY ? lockedByAnotherProgram(file_, message) : message;
}

// With no failure, returns true and leaves taken empty. A constraint failure the engine did not
// end is handed over and cleared, so the transaction can go on. Any other failure returns false.
bool Database::takeRefusal(TxFailure* taken) {
  *taken = TxFailure{};
  if (!failure_) return true;
  if (failure_->ended || (failure_->code & 0xff) != SQLITE_CONSTRAINT) return false;
  *taken = *failure_;
  failure_.reset();
  return true;
}

void Database::finalizeTx() {
  // finalize accepts null, so statements never prepared are no concern.
  for (sqlite3_stmt* st : {tx_.begin, tx_.commit, tx_.rollback}) sqlite3_finalize(st);
  for (auto* list : {&tx_.savepoint, &tx_.release, &tx_.rollbackTo})
    for (sqlite3_stmt* st : *list) sqlite3_finalize(st);
  tx_ = TxStatements{};
}

// Transactions nest as savepoints. Their statements are prepared once, by depth. Every
// transaction of the program writes, so it begins as a writer: it waits (busy timeout) for another
// program's write to end, where a transaction begun as a reader would find, at its first write,
// that someone else committed since it read and fail at once.
void Database::begin() {
  if (txDepth_ == 0) {
    runTx(txStatement(tx_.begin, QStringLiteral("BEGIN IMMEDIATE")), "Cannot start a transaction");
    // A new serial makes dataVersion read again for the new snapshot.
    ++txSerial_;
    // Only the outermost begin clears a recorded failure; a savepoint inside a failed transaction
    // is refused by checkTransaction.
    failure_.reset();
  } else {
    checkTransaction();
    // Savepoints are named by the depth they start at: at depth 1 slot 0 holds "SAVEPOINT vh_sp1",
    // at depth 2 slot 1 holds "vh_sp2".
    const size_t at = static_cast<size_t>(txDepth_ - 1);
    if (tx_.savepoint.size() <= at) tx_.savepoint.resize(at + 1, nullptr);
    runTx(txStatement(tx_.savepoint[at], QStringLiteral("SAVEPOINT vh_sp%1").arg(txDepth_)), "Cannot start a transaction");
  }
  ++txDepth_;
}

void Database::commit() {
  if (txDepth_ == 0) throw DbError(QStringLiteral("Commit without a transaction"));
  // A failed transaction is never committed, not even a savepoint of it: only its rollback is left.
  checkTransaction();
  // Cached statements may hold read cursors; finish them so the commit is not refused.
  for (auto& [k, q] : stmts_) q->finish();
  if (txDepth_ == 1) {
    runTx(txStatement(tx_.commit, QStringLiteral("COMMIT")), "Cannot commit");
    ++txSerial_;
  } else {
    // At depth 2 this releases vh_sp1, the savepoint begin made while depth was 1.
    const size_t at = static_cast<size_t>(txDepth_ - 2);
    if (tx_.release.size() <= at) tx_.release.resize(at + 1, nullptr);
    runTx(txStatement(tx_.release[at], QStringLiteral("RELEASE vh_sp%1").arg(txDepth_ - 1)), "Cannot commit");
  }
  // Depth drops only after the statement succeeded. A failing COMMIT throws first, so the
  // transaction still needs its rollback.
  --txDepth_;
}

void Database::rollback() {
  if (txDepth_ == 0) throw DbError(QStringLiteral("Rollback without a transaction"));
  // Open read cursors would make the engine refuse the rollback.
  for (auto& [k, q] : stmts_) q->finish();
  QString failure;
  try {
    // This records a transaction the engine ended on its own; the exception is ignored here.
    checkTransaction();
  } catch (const DbError&) {
    // The failure is the transaction's; what is left to do is to take it back.
  }
  try {
    if (failure_ && failure_->ended) {
      // The engine took everything back already: no savepoint is left to roll back to.
    } else if (txDepth_ == 1) {
      runTx(txStatement(tx_.rollback, QStringLiteral("ROLLBACK")), "Cannot roll back");
    } else {
      const size_t at = static_cast<size_t>(txDepth_ - 2);
      if (tx_.rollbackTo.size() <= at) tx_.rollbackTo.resize(at + 1, nullptr);
      if (tx_.release.size() <= at) tx_.release.resize(at + 1, nullptr);
      // ROLLBACK TO keeps the savepoint open, so RELEASE follows to remove it and keep the
      // engine's nesting equal to txDepth_.
      runTx(txStatement(tx_.rollbackTo[at], QStringLiteral("ROLLBACK TO vh_sp%1").arg(txDepth_ - 1)), "Cannot roll back");
      runTx(txStatement(tx_.release[at], QStringLiteral("RELEASE vh_sp%1").arg(txDepth_ - 1)), "Cannot roll back");
    }
  } catch (const DbError& e) {
    failure = e.message();
  }
  // Depth drops even when the rollback statement failed, so callers unwinding their nesting stay
  // in step; the failure is thrown afterwards.
  --txDepth_;
  if (txDepth_ == 0) {
    ++txSerial_;
    failure_.reset();  // taken back whole: the file is as it was, and work may start again
  }
  // Rows written since the transaction began are gone: every open table reloads.
  noteAll();
  // A rolled-back enableEncryption may have left encryption_ ahead of the file, so the records are
  // read again on next use.
  encryptionLoaded_ = false;
  if (!failure.isEmpty()) throw DbError(failure);
}

void Database::loadEncryption() {
  if (encryptionLoaded_) return;
  encryption_.clear();
  QSqlQuery q(sql_);
  // If the records table does not exist yet, the query fails and no table counts as encrypted.
  if (q.exec(QStringLiteral("SELECT TABLE_NAME, SALT, HASH FROM %1").arg(kEncryptionTable))) {
    while (q.next()) encryption_[upperName(q.value(0).toString())] = {q.value(1).toString(), q.value(2).toString()};
  }
  encryptionLoaded_ = true;
}

static QString hashPassword(const QString& salt, const QString& password) {
  // SHA-256 of "salt:password", as lowercase hex.
  return QString::fromLatin1(
      QCryptographicHash::hash((salt + QLatin1Char(':') + password).toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool Database::isEncrypted(const QString& table) {
  loadEncryption();
  return encryption_.count(upperName(tableNameFromSql(table))) > 0;
}

bool Database::checkPassword(const QString& table, const QString& password) {
  loadEncryption();
  auto it = encryption_.find(upperName(tableNameFromSql(table)));
  // A table without a record accepts any password.
  if (it == encryption_.end()) return true;
  return hashPassword(it->second.first, password) == it->second.second;
}

void Database::enableEncryption(const QString& table, const QString& password) {
  loadEncryption();
  QString t = upperName(tableNameFromSql(table));
  // A table already encrypted keeps its existing password; the new one is ignored.
  if (encryption_.count(t)) return;
  QSqlQuery q(sql_);
  // Each step's own failure is the one named: the record's table not made, or its write not
  // prepared, would otherwise come out of the next step as something else ("Parameter count
  // mismatch"). Another program's lock is the file's, not the encryption's.
  const auto failed = [&] {
    if ((sqlite3_extended_errcode(handle()) & 0xff) == SQLITE_BUSY) return DbError(lockedByAnotherProgram(file_));
    return DbError(QStringLiteral("Cannot enable encryption on %1: %2").arg(t, q.lastError().text()));
  };
  if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TABLE_NAME TEXT PRIMARY KEY, SALT TEXT, HASH TEXT)")
                  .arg(kEncryptionTable)))
    throw failed();
  // The salt is a fresh random 64-bit number written in hex.
  QString salt = QString::number(QRandomGenerator::system()->generate64(), 16);
  QString hash = hashPassword(salt, password);
  if (!q.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (TABLE_NAME, SALT, HASH) VALUES (?,?,?)").arg(kEncryptionTable)))
    throw failed();
  q.addBindValue(t);
  q.addBindValue(salt);
  q.addBindValue(hash);
  if (!q.exec()) throw failed();
  // The cache changes only after the record was written.
  encryption_[t] = {salt, hash};
}

QStringList Database::encryptedTables() {
  loadEncryption();
  QStringList out;
  for (auto& [k, v] : encryption_) out << k;
  return out;
}

quint64 Database::newWriterId() {
  // Process-wide and starting at 1, so 0 never names a writer.
  static std::atomic<quint64> next{1};
  return next++;
}

void Database::noteRow(const QString& table, qint64 /*rowid*/, quint64 /*writer*/) {
  // Open tables re-read their window when their table changed: the generation is all they need.
  noteRow(journalFor(table));
}

void Database::noteTable(const QString& table) {
  auto& j = journalFor(table);
  // prevGen keeps the former lastGen. For example, with gen_ at 7 both lastGen and fullGen become
  // 8.
  j.prevGen = j.lastGen;
  j.lastGen = j.fullGen = ++gen_;
}

void Database::noteAll() {
  // A new serial also makes dataVersion read again, since the snapshot changed.
  globalFullGen_ = ++gen_;
  ++txSerial_;
}

const Database::Journal* Database::journal(const QString& table) const {
  // A table never noted has no journal and gives null; journalFor creates an empty one instead.
  auto it = journals_.find(upperName(table));
  return it == journals_.end() ? nullptr : &it->second;
}

Database::Journal& Database::journalFor(const QString& table) { return journals_[upperName(table)]; }

}  // namespace vh::db
