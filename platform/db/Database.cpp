// The shared SQLite file: handle, schema cache, statements, transactions, encryption records,
// change journal.
#include "platform/db/Database.h"
#include "platform/db/SqlText.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <atomic>

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <sqlite3.h>

namespace vh::db {

namespace {

std::map<QString, std::weak_ptr<Database>>& registry() {
  static std::map<QString, std::weak_ptr<Database>> r;
  return r;
}

constexpr const char* kEncryptionTable = "_VH_ENCRYPTION";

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

QString upperName(const QString& s) { return s.trimmed().toUpper(); }

Database::Database(const QString& file) : file_(file) {
  static std::atomic<int> counter{0};
  connName_ = QStringLiteral("vh_db_%1").arg(++counter);
  sql_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName_);
  sql_.setDatabaseName(file);
  sql_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  if (!sql_.open()) {
    QString msg = sql_.lastError().text();
    sql_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connName_);
    throw DbError(QStringLiteral("Cannot open database %1: %2").arg(file, msg));
  }
  QSqlQuery q(sql_);
  q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  // Tables re-read their windows through the index: keep its upper pages in memory (32 MB).
  q.exec(QStringLiteral("PRAGMA cache_size=-32768"));
  // A file that is not an SQLite database fails here rather than at the first table.
  if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
    QString msg = q.lastError().text();
    q = QSqlQuery();
    sql_.close();
    sql_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connName_);
    throw DbError(QStringLiteral("Not a payroll database: %1 (%2)").arg(file, msg));
  }
}

Database::~Database() {
  finalizeRaw();
  stmts_.clear();
  if (sql_.isOpen()) {
    if (txDepth_ > 0) QSqlQuery(sql_).exec(QStringLiteral("ROLLBACK"));
    sql_.close();
  }
  sql_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connName_);
}

std::shared_ptr<Database> Database::open(const QString& file) {
  QString key = QFileInfo(file).canonicalFilePath();
  if (key.isEmpty()) key = QFileInfo(file).absoluteFilePath();
  auto& r = registry();
  if (auto it = r.find(key); it != r.end()) {
    if (auto p = it->second.lock()) return p;
  }
  auto p = std::make_shared<Database>(key);
  r[key] = p;
  return p;
}

const TableInfo* Database::findTable(const QString& rawName) {
  QString name = upperName(tableNameFromSql(rawName));
  if (auto it = schema_.find(name); it != schema_.end()) return it->second.get();
  if (name.isEmpty() || name.contains('"')) return nullptr;
  QSqlQuery q(sql_);
  q.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='table' AND upper(name)=?"));
  q.addBindValue(name);
  if (!q.exec() || !q.next()) return nullptr;
  QString realName = q.value(0).toString();
  bool autoinc = q.value(1).toString().contains(QStringLiteral("AUTOINCREMENT"), Qt::CaseInsensitive);
  auto info = std::make_unique<TableInfo>();
  info->name = realName;
  QSqlQuery cols(sql_);
  cols.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(realName)));
  while (cols.next()) {
    bool pk = cols.value(5).toInt() > 0;
    ColumnInfo c = parseColumn(cols.value(1).toString(), cols.value(2).toString(), pk, autoinc);
    if (c.type == FieldType::AutoInc) info->autoIncColumn = static_cast<int>(info->columns.size());
    info->columns.push_back(c);
  }
  QSqlQuery idx(sql_);
  idx.exec(QStringLiteral("PRAGMA index_list(%1)").arg(quoteIdent(realName)));
  std::vector<std::pair<QString, bool>> names;
  while (idx.next()) names.emplace_back(idx.value(1).toString(), idx.value(2).toInt() != 0);
  for (auto& [iname, unique] : names) {
    if (iname.startsWith(QStringLiteral("sqlite_"))) continue;
    IndexInfo ii;
    int hash = iname.indexOf('#');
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
  schema_[name] = std::move(info);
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
    if (!n.startsWith(QStringLiteral("sqlite_")) && !n.startsWith(QStringLiteral("_VH_"))) out << n;
  }
  return out;
}

void Database::invalidateSchema() {
  for (auto& [k, t] : schema_) retired_.push_back(std::move(t));
  schema_.clear();
  plans_.clear();
  stmts_.clear();
  finalizeRaw();
}

sqlite3* Database::handle() {
  QVariant v = sql_.driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) throw DbError(QStringLiteral("No engine handle for %1").arg(file_));
  return *static_cast<sqlite3* const*>(v.data());
}

void Database::finalizeRaw() {
  for (auto& [k, st] : rawStmts_) sqlite3_finalize(st);
  rawStmts_.clear();
}

sqlite3_stmt* Database::prepared(const QString& sql, const QString& context) {
  auto it = rawStmts_.find(sql);
  if (it != rawStmts_.end()) return it->second;
  sqlite3* h = handle();
  sqlite3_stmt* st = nullptr;
  QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(h, text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK)
    throw DbError(QStringLiteral("%1: %2 SQL : %3").arg(context, QString::fromUtf8(sqlite3_errmsg(h)), sql));
  rawStmts_.emplace(sql, st);
  return st;
}

QString Database::errorText() { return QString::fromUtf8(sqlite3_errmsg(handle())); }

int Database::bindValue(sqlite3_stmt* st, int index, const QVariant& v) {
  if (!v.isValid()) return sqlite3_bind_null(st, index);
  const int type = v.typeId();
  if (type == QMetaType::QString) {
    // The empty text and NULL are one value in the file: a null text binds as ''.
    QByteArray b = v.toString().toUtf8();
    return sqlite3_bind_text(st, index, b.isNull() ? "" : b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
  }
  if (v.isNull()) return sqlite3_bind_null(st, index);
  switch (type) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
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
      if (type == QMetaType::fromType<vh::Currency>().id()) return sqlite3_bind_double(st, index, v.value<vh::Currency>().toDouble());
      QByteArray b = v.toString().toUtf8();
      return sqlite3_bind_text(st, index, b.isNull() ? "" : b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
  }
}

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
  sqlite3_stmt* st = prepared(QStringLiteral("PRAGMA data_version"), file_);
  qint64 v = -1;
  if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
  sqlite3_reset(st);
  return v;
}

int Database::write(const QString& sql, const std::vector<QVariant>& values, const QString& context, qint64* insertedRowid) {
  sqlite3* h = handle();
  sqlite3_stmt* st = prepared(sql, context);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    if (bindValue(st, i + 1, values[i]) != SQLITE_OK) {
      sqlite3_reset(st);
      throw DbError(QStringLiteral("%1: %2").arg(context, QString::fromUtf8(sqlite3_errmsg(h))));
    }
  }
  const qint64 totalBefore = sqlite3_total_changes64(h);
  sideEffects_ = true;
  int rc = sqlite3_step(st);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    QString msg = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    throw DbError(context.isEmpty() ? msg : QStringLiteral("%1: %2").arg(context, msg));
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  if (insertedRowid) *insertedRowid = sqlite3_last_insert_rowid(h);
  const int changed = sqlite3_changes(h);
  sideEffects_ = sqlite3_total_changes64(h) - totalBefore != changed;
  return changed;
}

QSqlQuery& Database::statement(const QString& sql) {
  auto it = stmts_.find(sql);
  if (it != stmts_.end()) return *it->second;
  auto q = std::make_unique<QSqlQuery>(sql_);
  q->setForwardOnly(true);
  if (!q->prepare(sql)) throw DbError(QStringLiteral("%1 SQL : %2").arg(q->lastError().text(), sql));
  auto& ref = *q;
  stmts_.emplace(sql, std::move(q));
  return ref;
}

QSqlQuery& Database::run(const QString& sql, const std::vector<QVariant>& values, const QString& context) {
  QSqlQuery& q = statement(sql);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) q.bindValue(i, values[i]);
  if (!q.exec()) {
    QString msg = q.lastError().databaseText();
    if (msg.isEmpty()) msg = q.lastError().text();
    q.finish();
    throw DbError(context.isEmpty() ? msg : QStringLiteral("%1: %2").arg(context, msg));
  }
  return q;
}

Database::QueryPlan& Database::queryPlan(const QString& rawSql, bool requestLive) {
  const QString key = (requestLive ? QStringLiteral("L") : QStringLiteral("R")) + rawSql;
  auto it = plans_.find(key);
  if (it != plans_.end()) return *it->second;
  std::vector<QString> stmts = sqltext::splitStatements(rawSql);
  if (stmts.size() != 1) throw DbError(QStringLiteral("A query opens exactly one SELECT statement: %1").arg(rawSql));
  auto plan = std::make_unique<QueryPlan>();
  QString sql = sqltext::translate(stmts[0], &plan->names);
  QString fromTable, alias;
  bool single = sqltext::singleTable(sql, &fromTable, &alias);
  plan->base = fromTable.isEmpty() ? nullptr : findTable(fromTable);
  plan->live = requestLive && single && plan->base;
  plan->runSql = plan->live ? sqltext::withRowid(sql, alias.isEmpty() ? quoteIdent(plan->base->name) : alias) : sql;
  auto& ref = *plan;
  plans_.emplace(key, std::move(plan));
  return ref;
}

void Database::begin() {
  QSqlQuery q(sql_);
  bool ok = txDepth_ == 0 ? q.exec(QStringLiteral("BEGIN"))
                          : q.exec(QStringLiteral("SAVEPOINT vh_sp%1").arg(txDepth_));
  if (!ok) throw DbError(QStringLiteral("Cannot start a transaction: %1").arg(q.lastError().text()));
  ++txDepth_;
}

void Database::commit() {
  if (txDepth_ == 0) throw DbError(QStringLiteral("Commit without a transaction"));
  // Cached statements may hold read cursors; finish them so the commit is not refused.
  for (auto& [k, q] : stmts_) q->finish();
  QSqlQuery q(sql_);
  bool ok = txDepth_ == 1 ? q.exec(QStringLiteral("COMMIT"))
                          : q.exec(QStringLiteral("RELEASE vh_sp%1").arg(txDepth_ - 1));
  if (!ok) throw DbError(QStringLiteral("Cannot commit: %1").arg(q.lastError().text()));
  --txDepth_;
}

void Database::rollback() {
  if (txDepth_ == 0) throw DbError(QStringLiteral("Rollback without a transaction"));
  for (auto& [k, q] : stmts_) q->finish();
  QSqlQuery q(sql_);
  bool ok;
  if (txDepth_ == 1) {
    ok = q.exec(QStringLiteral("ROLLBACK"));
  } else {
    ok = q.exec(QStringLiteral("ROLLBACK TO vh_sp%1").arg(txDepth_ - 1)) &&
         q.exec(QStringLiteral("RELEASE vh_sp%1").arg(txDepth_ - 1));
  }
  --txDepth_;
  // Rows written since the transaction began are gone: every open table reloads.
  noteAll();
  encryptionLoaded_ = false;
  if (!ok) throw DbError(QStringLiteral("Cannot roll back: %1").arg(q.lastError().text()));
}

void Database::loadEncryption() {
  if (encryptionLoaded_) return;
  encryption_.clear();
  QSqlQuery q(sql_);
  if (q.exec(QStringLiteral("SELECT TABLE_NAME, SALT, HASH FROM %1").arg(kEncryptionTable))) {
    while (q.next()) encryption_[upperName(q.value(0).toString())] = {q.value(1).toString(), q.value(2).toString()};
  }
  encryptionLoaded_ = true;
}

static QString hashPassword(const QString& salt, const QString& password) {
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
  if (it == encryption_.end()) return true;
  return hashPassword(it->second.first, password) == it->second.second;
}

void Database::enableEncryption(const QString& table, const QString& password) {
  loadEncryption();
  QString t = upperName(tableNameFromSql(table));
  if (encryption_.count(t)) return;
  QSqlQuery q(sql_);
  q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (TABLE_NAME TEXT PRIMARY KEY, SALT TEXT, HASH TEXT)")
             .arg(kEncryptionTable));
  QString salt = QString::number(QRandomGenerator::system()->generate64(), 16);
  QString hash = hashPassword(salt, password);
  q.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (TABLE_NAME, SALT, HASH) VALUES (?,?,?)").arg(kEncryptionTable));
  q.addBindValue(t);
  q.addBindValue(salt);
  q.addBindValue(hash);
  if (!q.exec()) throw DbError(QStringLiteral("Cannot enable encryption on %1: %2").arg(t, q.lastError().text()));
  encryption_[t] = {salt, hash};
}

QStringList Database::encryptedTables() {
  loadEncryption();
  QStringList out;
  for (auto& [k, v] : encryption_) out << k;
  return out;
}

quint64 Database::newWriterId() {
  static std::atomic<quint64> next{1};
  return next++;
}

void Database::noteRow(const QString& table, qint64 /*rowid*/, quint64 /*writer*/) {
  // Open tables re-read their window when their table changed: the generation is all they need.
  auto& j = journals_[upperName(table)];
  j.prevGen = j.lastGen;
  j.lastGen = ++gen_;
}

void Database::noteTable(const QString& table) {
  auto& j = journals_[upperName(table)];
  j.prevGen = j.lastGen;
  j.lastGen = j.fullGen = ++gen_;
  j.changes.clear();
}

void Database::noteAll() {
  globalFullGen_ = ++gen_;
  for (auto& [k, j] : journals_) j.changes.clear();
}

const Database::Journal* Database::journal(const QString& table) const {
  auto it = journals_.find(upperName(table));
  return it == journals_.end() ? nullptr : &it->second;
}

}  // namespace vh::db
