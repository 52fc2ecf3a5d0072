// Connections, database files and the schema loader.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <map>

#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"
#include "platform/db/SqlText.h"

// The schema files are compiled into this library; a static library needs its resources
// initialised by hand.
static void initSchemaResource() { Q_INIT_RESOURCE(schema); }

namespace vh::db {

// The message is stored as UTF-8 via toStdString.
DbError::DbError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

// A function-local static is built on first use, so connections created during static
// initialisation can still register. Keys are upper-cased names.
std::map<QString, Connection*>& connectionRegistry() {
  static std::map<QString, Connection*> r;
  return r;
}

// One marker text is shared by the builder below and namesLockByAnotherProgram, so a lock failure
// is still recognised after other text has been wrapped around it.
constexpr QLatin1String kLockedByAnotherProgram("database is locked by another program: ");

}  // namespace

// For example path "C:/pay" with detail "busy" gives "database is locked by another program:
// C:/pay (busy)". An empty detail adds no brackets.
QString lockedByAnotherProgram(const QString& path, const QString& detail) {
  QString text = kLockedByAnotherProgram + path;
  if (!detail.isEmpty()) text += QStringLiteral(" (") + detail + u')';
  return text;
}

// The marker is searched anywhere in the text, so a failure prefixed with context still counts.
bool namesLockByAnotherProgram(const QString& failure) { return failure.contains(kLockedByAnotherProgram); }

namespace detail {

// The pattern is shared process-wide: "dd/MM/yyyy" until setShortDateFormat replaces it.
QString& shortDateFormatRef() {
  static QString f = QStringLiteral("dd/MM/yyyy");
  return f;
}

}  // namespace detail

void setShortDateFormat(const QString& qtPattern) { detail::shortDateFormatRef() = qtPattern; }
QString shortDateFormat() { return detail::shortDateFormatRef(); }

// Only the requested name is trimmed, not the stored names. Stored names of a different length are
// skipped before compareFieldNames runs. No match gives -1.
int TableInfo::columnIndex(const QString& n) const {
  const QStringView u = QStringView(n).trimmed();
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name.size() == u.size() && detail::compareFieldNames(columns[i].name, u) == 0) return static_cast<int>(i);
  return -1;
}

// Brackets or double quotes are removed only when they enclose the whole name. For example
// "\"C:\\pay\\EMPLOYEE.ADT\"" becomes C:/pay/EMPLOYEE.ADT, then EMPLOYEE.ADT, then EMPLOYEE.
QString tableNameFromSql(const QString& name) {
  QString n = name.trimmed();
  if (n.size() >= 2 && ((n.startsWith('"') && n.endsWith('"')) || (n.startsWith('[') && n.endsWith(']'))))
    n = n.mid(1, n.size() - 2);
  n.replace('\\', '/');
  if (n.contains('/')) n = n.section('/', -1);
  if (n.endsWith(QStringLiteral(".ADT"), Qt::CaseInsensitive)) n.chop(4);
  return n;
}

// Embedded double quotes are doubled, so a"b becomes "a""b" and a name cannot end the quoted
// identifier early.
QString quoteIdent(const QString& name) {
  QString n = name;
  n.replace('"', QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

// Windows paths in settings do not care about letter case; find the entry that matches.
static QString resolveCase(const QString& path) {
  // An empty path or one that already exists is returned as given. Otherwise the path is rebuilt
  // component by component.
  if (path.isEmpty() || QFileInfo::exists(path)) return path;
  QStringList parts = path.split('/');
  QString cur = path.startsWith('/') ? QStringLiteral("/") : QString();
  for (int i = 0; i < parts.size(); ++i) {
    const QString& p = parts[i];
    // Empty components, from a leading slash or doubled slashes, are skipped.
    if (p.isEmpty()) continue;
    QString next = cur.isEmpty() ? p : QDir(cur).filePath(p);
    // Only a component that is missing is looked up, without regard to case, among its parent's
    // entries. The first match in directory order wins.
    if (!QFileInfo::exists(next)) {
      QDir d(cur.isEmpty() ? QStringLiteral(".") : cur);
      const QStringList entries = d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
      auto it = std::find_if(entries.begin(), entries.end(), [&](const QString& e) { return e.compare(p, Qt::CaseInsensitive) == 0; });
      // If any component has no match, the original path is returned, so callers report the path
      // as it was given.
      if (it == entries.end()) return path;
      next = cur.isEmpty() ? *it : QDir(cur).filePath(*it);
    }
    cur = next;
  }
  return cur;
}

// A path ending in ".ADD" names the database file itself. Any other path is a folder, and
// kFolderDatabaseFile is joined to it.
QString databaseFileFor(const QString& connectPath) {
  QString p = connectPath.trimmed();
  p.replace('\\', '/');
  // An empty path stays empty; createPayrollDatabase turns that into "No database path given".
  if (p.isEmpty()) return p;
  if (p.endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive)) return resolveCase(p);
  return QDir(resolveCase(p)).filePath(QString::fromLatin1(kFolderDatabaseFile));
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection(QString name) : name_(std::move(name)) {
  // The registry keeps one entry per upper-cased name, so a later connection with the same name
  // replaces an earlier one.
  if (!name_.isEmpty()) connectionRegistry()[name_.toUpper()] = this;
}

Connection::~Connection() {
  if (!name_.isEmpty()) {
    auto it = connectionRegistry().find(name_.toUpper());
    // The entry is erased only while it still points here, so destroying a replaced connection
    // does not unregister the one that replaced it.
    if (it != connectionRegistry().end() && it->second == this) connectionRegistry().erase(it);
  }
  // A destructor must not throw, so a failure to disconnect is swallowed.
  try {
    disconnect();
  } catch (...) {
  }
}

Connection* Connection::byName(const QString& name) {
  // The name is trimmed and upper-cased, so " payroll " finds a connection named "PAYROLL".
  auto it = connectionRegistry().find(name.trimmed().toUpper());
  return it == connectionRegistry().end() ? nullptr : it->second;
}

void Connection::connect() {
  // Already connected means nothing happens: a changed ConnectPath only takes effect after
  // disconnect.
  if (db_) return;
  QString path = ConnectPath.trimmed();
  if (path.isEmpty()) throw DbError(QStringLiteral("No database path given"));
  QString native = path;
  native.replace('\\', '/');
  QString file = databaseFileFor(path);
  bool dictionary = native.endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive);
  // A folder path must be an existing directory, with letter case resolved as for the file. Only
  // then is the database file looked for.
  if (!dictionary && !QFileInfo(resolveCase(native)).isDir())
    throw DbError(QStringLiteral("Database path does not exist: %1").arg(path));
  // Both kinds need the database file to exist. A folder without it is reported as not a payroll
  // database.
  if (!QFileInfo(file).isFile())
    throw DbError(dictionary ? QStringLiteral("Database path does not exist: %1").arg(path)
                             : QStringLiteral("Not a payroll database: %1").arg(path));
  // Connections to the same file share one Database, so transactions and caches are common to
  // them.
  db_ = Database::open(file);
}

void Connection::disconnect() {
  if (!db_) return;
  // Tracing is turned off first, so the engine keeps no callback pointing at trace_ after the
  // handle is released.
  if (trace_) traceStatements({});
  // The file stays open while other connections or open datasets use it; when the last lets go, a
  // transaction still open is rolled back rather than committed half-done.
  db_.reset();
}

// The answer is judged from ConnectPath as it is now, not from the path that was connected.
bool Connection::IsDictionary() const {
  return ConnectPath.trimmed().endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive);
}

// The watch holds its own shared reference, so the Database outlives the watch even if the
// connection disconnects meanwhile.
StatementWatch::StatementWatch(Connection& connection, std::function<bool()> keepGoing) : db_(connection.sharedDatabase()) {
  if (!db_) throw DbError(QStringLiteral("Not connected"));
  db_->setWatch(std::move(keepGoing));
}

// Clearing the watch also removes the engine's progress handler (see setWatch).
StatementWatch::~StatementWatch() {
  try {
    db_->setWatch({});
  } catch (...) {
    // Only a handle the driver has lost fails here; there is no statement left to watch then.
  }
}

Database& Connection::database() const {
  if (!db_) throw DbError(QStringLiteral("Connection %1 is not connected").arg(name_));
  return *db_;
}

void Connection::beginTransaction() { database().begin(); }
void Connection::commit() { database().commit(); }
void Connection::rollback() { database().rollback(); }
// Unlike database(), these report false when not connected instead of throwing.
bool Connection::inTransaction() const { return db_ && db_->transactionDepth() > 0; }
bool Connection::transactionFailed() const { return db_ && db_->transactionFailed(); }

int Connection::execSql(const QString& sql, const std::map<QString, QVariant>& params) {
  Query q(this);
  q.setSql(sql);
  for (auto& [k, v] : params) q.ParamByName(k, v);
  return q.ExecSQL();
}

std::vector<QVariant> Connection::firstRow(const QString& sql, const std::map<QString, QVariant>& params) {
  // Inside a transaction that has failed, this throws the recorded failure before any statement
  // runs.
  database().checkTransaction();
  // The statement is cached by its text. finish() releases its cursor on every path, so the cached
  // query can run again and does not hold a read that would block a commit.
  QSqlQuery& q = database().statement(sql);
  // Dates go in as the stored "YYYY-MM-DD" text, as everywhere in the layer.
  for (const auto& [k, v] : params)
    q.bindValue(QStringLiteral(":") + k, v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
  if (!q.exec()) {
    // failureText turns a busy result code into the "locked by another program" message.
    const QString error = database().failureText(q.lastError().text() + QStringLiteral(" : ") + sql,
                                                 sqlite3_extended_errcode(database().handle()));
    q.finish();
    throw DbError(error);
  }
  std::vector<QVariant> row;
  // Only the first row is read. No row gives an empty vector, which scalar turns into an invalid
  // QVariant.
  if (q.next())
    for (int i = 0; i < q.record().count(); ++i) row.push_back(q.value(i));
  q.finish();
  return row;
}

// An invalid QVariant means no row came back; a NULL first column gives the driver's null value
// instead.
QVariant Connection::scalar(const QString& sql, const std::map<QString, QVariant>& params) {
  const std::vector<QVariant> row = firstRow(sql, params);
  return row.empty() ? QVariant() : row.front();
}

bool Connection::isEncrypted(const QString& table) const { return database().isEncrypted(table); }

bool Connection::checkPassword(const QString& table, const QString& password) const {
  return database().checkPassword(table, password);
}

void Connection::enableEncryption(const QString& table, const QString& password) {
  database().enableEncryption(table, password);
}

void Connection::eachRow(const QString& sql, const std::vector<QVariant>& values,
                         const std::function<void(const std::vector<QVariant>&)>& row, const QString& context) {
  // A failed transaction throws here, as in firstRow.
  database().checkTransaction();
  QSqlQuery& q = database().statement(sql);
  for (int i = 0; i < static_cast<int>(values.size()); ++i) {
    const QVariant& v = values[i];
    // Values bind by position from 0, with the same date-to-text rule as firstRow.
    q.bindValue(i, v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
  }
  if (!q.exec()) {
    const QString error = database().failureText(QStringLiteral("%1: %2").arg(context, q.lastError().text()),
                                                 sqlite3_extended_errcode(database().handle()));
    q.finish();
    throw DbError(error);
  }
  std::vector<QVariant> got;
  while (q.next()) {
    const int columns = q.record().count();
    // One vector is reused for every row, so the callback gets values that the next row
    // overwrites; it must copy whatever it keeps.
    got.resize(columns);
    for (int i = 0; i < columns; ++i) got[i] = q.value(i);
    row(got);
  }
  q.finish();
}

int Connection::writeRows(const QString& sql, const std::vector<QVariant>& values, const QString& table) {
  Database& d = database();
  const int changed = d.write(sql, values, table);
  // The table's generation moves only when rows actually changed, so open tables re-read only
  // then.
  if (changed > 0) d.noteTable(table);
  return changed;
}

// An empty function turns tracing off.
void Connection::traceStatements(std::function<void(const QString&)> seen) {
  sqlite3* h = database().handle();
  if (!seen) {
    sqlite3_trace_v2(h, 0, nullptr, nullptr);
    trace_.reset();
    return;
  }
  // The callback is kept on the heap, so the pointer handed to the engine stays stable. Setting a
  // new one registers its new pointer.
  trace_ = std::make_unique<std::function<void(const QString&)>>(std::move(seen));
  sqlite3_trace_v2(
      h, SQLITE_TRACE_STMT,
      [](unsigned, void* ctx, void* stmt, void*) {
        (*static_cast<std::function<void(const QString&)>*>(ctx))(
            QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt))));
        return 0;
      },
      trace_.get());
}

int Connection::transactionDepth() const { return db_ ? db_->transactionDepth() : 0; }

bool Connection::hasTable(const QString& name) const { return findTable(name) != nullptr; }

const TableInfo* Connection::findTable(const QString& name) const { return database().findTable(name); }

bool Connection::writeLockFree() {
  Database& d = database();
  // Within a transaction this connection already holds the write lock (begin uses BEGIN
  // IMMEDIATE), so the answer is yes.
  if (d.transactionDepth() > 0) return true;
  auto run = [&d](const QString& sql, QString* error = nullptr) {
    QSqlQuery& q = d.statement(sql);
    const bool ok = q.exec();
    if (!ok && error) *error = q.lastError().text();
    q.finish();
    return ok;
  };
  // With a busy timeout of 0, BEGIN IMMEDIATE fails at once instead of waiting up to 10 s for
  // another writer.
  run(QStringLiteral("PRAGMA busy_timeout = 0"));
  QString error;
  const bool writable = run(QStringLiteral("BEGIN IMMEDIATE"), &error);
  if (writable) run(QStringLiteral("ROLLBACK"));
  // The 10000 ms timeout that Database sets when it opens is restored.
  run(QStringLiteral("PRAGMA busy_timeout = 10000"));
  // Only a failure whose text mentions "locked" counts as another writer holding the file. Any
  // other failure still returns true.
  return writable || !error.contains(QStringLiteral("locked"));
}

void Connection::appendTexts(const std::shared_ptr<Database>& db, const QString& table, const QString& column,
                             const QStringList& texts) {
  if (!db || texts.isEmpty()) return;
  Database& d = *db;
  const TableInfo& info = d.table(table);
  const int i = info.columnIndex(column);
  if (i < 0) throw DbError(QStringLiteral("%1 has no column %2").arg(table, column));
  // A column without a declared width is cut at 254 characters.
  const int width = info.columns[i].width > 0 ? info.columns[i].width : 254;
  // The text is cut to the width, then trailing spaces are dropped. For example width 5 turns "AB
  // CD" into "AB   " and then "AB"; the text itself is returned when nothing is cut.
  auto stored = [width](const QString& s) {
    qsizetype e = std::min<qsizetype>(s.size(), width);
    while (e > 0 && s[e - 1] == u' ') --e;
    return e == s.size() ? s : s.left(e);
  };
  // Full batches of 128 rows go in one statement, and the rest go one by one. For example 300
  // texts make two 128-row inserts and 44 single inserts.
  constexpr int kRowsPerInsert = 128;
  const QString one = QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(quoteIdent(info.name), quoteIdent(info.columns[i].name));
  QString many = one;
  for (int k = 1; k < kRowsPerInsert; ++k) many += QStringLiteral(",(?)");
  std::vector<QVariant> values;
  values.reserve(kRowsPerInsert);
  // All rows go in one transaction (nested as a savepoint if one is open), so a failure leaves
  // none of them.
  d.begin();
  try {
    qsizetype n = 0;
    for (; n + kRowsPerInsert <= texts.size(); n += kRowsPerInsert) {
      values.clear();
      for (int k = 0; k < kRowsPerInsert; ++k) values.emplace_back(stored(texts[n + k]));
      d.write(many, values, info.name);
    }
    for (; n < texts.size(); ++n) d.write(one, {QVariant(stored(texts[n]))}, info.name);
    d.commit();
  } catch (...) {
    d.rollback();
    throw;
  }
  // The generation moves only after the commit succeeded.
  d.noteTable(info.name);
}

// ---------------------------------------------------------------------------------------------
// Schema

QString schemaSql(const QString& script) {
  // Text columns never hold NULL: the empty text is their one empty value.
  static const QRegularExpression textCol(
      QStringLiteral("^(\\s*(?:\"[^\"]+\"|\\w+)\\s+(?:CHAR|VARCHAR|MEMO|TIME)\\b(?:\\s*\\(\\s*\\d+\\s*\\))?)(\\s*,?\\s*)$"),
      QRegularExpression::CaseInsensitiveOption);
  // Each line is handled alone. Only a line holding nothing but a column name, a text type and an
  // optional width, with an optional comma, is changed: for example "  NAME CHAR(30)," becomes "
  // NAME CHAR(30) NOT NULL ON CONFLICT REPLACE DEFAULT ''," and lines with other constraints stay
  // as written.
  QStringList lines = script.split('\n');
  for (QString& line : lines) {
    auto m = textCol.match(line);
    if (m.hasMatch()) line = m.captured(1) + QStringLiteral(" NOT NULL ON CONFLICT REPLACE DEFAULT ''") + m.captured(2);
  }
  return lines.join('\n');
}

QStringList schemaScripts() {
  // The static's initialiser runs the resource initialisation exactly once, even with several
  // threads calling.
  static const bool once = (initSchemaResource(), true);
  (void)once;
  QDir dir(QStringLiteral(":/schema"));
  QStringList out;
  // Files run in name order, so a script can rely on tables from scripts earlier in the alphabet.
  for (const QString& n : dir.entryList(QStringList{QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(n));
    // A file that cannot be opened is skipped without error.
    if (f.open(QIODevice::ReadOnly)) out << schemaSql(QString::fromUtf8(f.readAll()));
  }
  return out;
}

// The schema files are run once into a private in-memory database and their tables read back.
std::optional<QStringList> schemaColumns(const QString& table) {
  // The map is built once, on the first call. A statement that fails in the memory database is
  // ignored, so its table is simply absent.
  static const std::map<QString, QStringList> tables = [] {
    std::map<QString, QStringList> out;
    const QString name = QStringLiteral("vh_schema_columns");
    {
      QSqlDatabase mem = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      mem.setDatabaseName(QStringLiteral(":memory:"));
      if (mem.open()) {
        QSqlQuery q(mem);
        for (const QString& script : schemaScripts())
          for (const QString& stmt : sqltext::splitStatements(script)) q.exec(stmt);
        QStringList names;
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
        while (q.next()) names << q.value(0).toString();
        for (const QString& t : names) {
          QStringList cols;
          q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(t)));
          while (q.next()) cols << q.value(1).toString();
          // Keys are upper-cased, to match the upper-cased lookup below.
          out[t.toUpper()] = cols;
        }
        // The query is released before close and removeDatabase, because Qt warns about removing a
        // connection that a query still uses.
        q = QSqlQuery();
        mem.close();
      }
    }
    // This runs outside the block, after the mem handle has gone out of scope, so Qt holds no copy
    // of the connection any more.
    QSqlDatabase::removeDatabase(name);
    return out;
  }();
  // Quotes, a path and ".ADT" are stripped from the lookup name, as tableNameFromSql does.
  const auto it = tables.find(tableNameFromSql(table).trimmed().toUpper());
  if (it == tables.end()) return std::nullopt;
  return it->second;
}

QStringList schemaStatementsOf(const QString& table) {
  // The name is escaped, so characters such as '.' or '$' in it match only themselves.
  const QString name = QRegularExpression::escape(tableNameFromSql(table).trimmed());
  // A statement of the schema files, once its leading comments are set aside.
  const QRegularExpression comments(QStringLiteral("^(?:\\s*--[^\n]*\n)*\\s*"));
  // Matches "CREATE TABLE name (" and "CREATE [UNIQUE] INDEX x ON name (", with optional quotes
  // and ".ADT", ignoring case. ALTER statements and views are not returned.
  const QRegularExpression makes(QStringLiteral("^CREATE\\s+(?:TABLE|(?:UNIQUE\\s+)?INDEX\\s+(?:\"[^\"]*\"|\\S+)\\s+ON)\\s+\"?%1(?:\\.ADT)?\"?\\s*\\(")
                                     .arg(name),
                                 QRegularExpression::CaseInsensitiveOption);
  QStringList out;
  for (const QString& script : schemaScripts())
    for (const QString& stmt : sqltext::splitStatements(script))
      if (makes.match(QString(stmt).remove(comments)).hasMatch()) out << stmt;
  return out;
}

void createPayrollDatabase(const QString& connectPath) {
  QString file = databaseFileFor(connectPath);
  if (file.isEmpty()) throw DbError(QStringLiteral("No database path given"));
  // An existing file is never overwritten.
  if (QFileInfo::exists(file)) throw DbError(QStringLiteral("A database exists already at %1").arg(connectPath));
  // Missing parent folders are created before the engine creates the file.
  QDir().mkpath(QFileInfo(file).absolutePath());
  auto d = Database::open(file);
  // All scripts run in one transaction, so a failing statement leaves no tables half made.
  d->begin();
  try {
    for (const QString& script : schemaScripts()) {
      for (const QString& stmt : sqltext::splitStatements(script)) {
        QSqlQuery q(d->sql());
        if (!q.exec(stmt)) throw DbError(QStringLiteral("Schema statement failed: %1 SQL : %2").arg(q.lastError().text(), stmt));
      }
    }
    d->commit();
  } catch (...) {
    d->rollback();
    throw;
  }
  // The shared Database's cached schema and statements are dropped, so a later lookup reads the
  // tables just made.
  d->invalidateSchema();
}

}  // namespace vh::db
