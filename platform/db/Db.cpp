// The dataset layer: connections, fields, the dataset cursor and editing, tables, queries.
#include "platform/db/Db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>

#include "platform/db/Database.h"
#include "platform/db/SqlText.h"

// The schema files are compiled into this library; a static library needs its resources
// initialised by hand.
static void initSchemaResource() { Q_INIT_RESOURCE(schema); }

namespace vh::db {

// DbError carries the message as a std::runtime_error, so what() returns the Qt text converted by
// toStdString as UTF-8.
DbError::DbError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

// Holds the process-wide short date pattern, used both to read typed dates and to show Date
// fields. It is a function-local static, so it is set up on first use, and a later
// setShortDateFormat changes it for every caller.
QString& shortDateFormatRef() {
  static QString f = QStringLiteral("dd/MM/yyyy");
  return f;
}

// Maps upper-cased connection names to live Connection objects. Keys are upper-cased so byName
// ignores letter case. The map does not own the connections it points to.
std::map<QString, Connection*>& connectionRegistry() {
  static std::map<QString, Connection*> r;
  return r;
}

// Strips trailing spaces only, not tabs or leading spaces. For example "AB  " becomes "AB". The
// same string comes back when there is nothing to strip.
QString rstrip(const QString& s) {
  int n = s.size();
  while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
  return n == s.size() ? s : s.left(n);
}

// These types are stored and compared as text. This decides where the empty text counts as null
// and where Locate uses string matching instead of compareValue.
bool isTextType(FieldType t) { return t == FieldType::Text || t == FieldType::Memo || t == FieldType::Time; }
// Logical counts as a number because rows hold it as 0 or 1, so compareValue orders it
// numerically.
bool isNumberType(FieldType t) {
  return t == FieldType::Integer || t == FieldType::AutoInc || t == FieldType::Float || t == FieldType::Numeric ||
         t == FieldType::Money || t == FieldType::Logical;
}

// Tries three forms in turn: ISO "yyyy-MM-dd" on the first ten characters, then the short date
// pattern, then that pattern with single-digit day and month. With the default pattern, "3/4/2024"
// fails the first two and parses through "d/M/yyyy" as 3 April 2024. Blank or unmatched text gives
// an invalid QDate.
QDate parseDateText(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // Only ten characters are read, so a stored date-time text such as "2024-04-03 10:00:00" still
  // yields its date.
  QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  if (d.isValid()) return d;
  d = QDate::fromString(t, shortDateFormatRef());
  if (d.isValid()) return d;
  // Single-digit days and months, as typed dates often have them.
  QString loose = shortDateFormatRef();
  loose.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
  return QDate::fromString(t, loose);
}

// Null becomes the null QString, so messages and text comparisons treat a null value as empty
// text.
QString valueText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

}  // namespace

// Takes effect at once for all later parsing and display. Values already stored are ISO text and
// do not change.
void setShortDateFormat(const QString& qtPattern) { shortDateFormatRef() = qtPattern; }
QString shortDateFormat() { return shortDateFormatRef(); }

// The lookup trims the name and ignores case, and returns -1 when no column matches. It is a
// linear scan over the columns.
int TableInfo::columnIndex(const QString& n) const {
  QString u = n.trimmed().toUpper();
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name.toUpper() == u) return static_cast<int>(i);
  return -1;
}

// Reduces a table reference, as written in SQL or settings, to the bare name. It strips one pair
// of double quotes or square brackets, keeps the last path segment and drops an ".ADT" suffix in
// any case. For example "[C:\\data\\EMP.adt]" becomes "EMP".
QString tableNameFromSql(const QString& name) {
  QString n = name.trimmed();
  if (n.size() >= 2 && ((n.startsWith('"') && n.endsWith('"')) || (n.startsWith('[') && n.endsWith(']'))))
    n = n.mid(1, n.size() - 2);
  n.replace('\\', '/');
  if (n.contains('/')) n = n.section('/', -1);
  if (n.endsWith(QStringLiteral(".ADT"), Qt::CaseInsensitive)) n.chop(4);
  return n;
}

// Doubles every inner double quote and wraps the result in quotes, so a"b becomes "a""b" and can
// be spliced into SQL text as one identifier.
QString quoteIdent(const QString& name) {
  QString n = name;
  n.replace('"', QStringLiteral("\"\""));
  return QLatin1Char('"') + n + QLatin1Char('"');
}

// Windows paths in settings do not care about letter case; find the entry that matches.
static QString resolveCase(const QString& path) {
  // An empty path, or one that exists as spelled, comes back untouched, so the directory walk
  // below runs only when the exact case misses.
  if (path.isEmpty() || QFileInfo::exists(path)) return path;
  QStringList parts = path.split('/');
  // Absolute paths start the walk at the root. Relative paths start at the current directory.
  QString cur = path.startsWith('/') ? QStringLiteral("/") : QString();
  for (int i = 0; i < parts.size(); ++i) {
    const QString& p = parts[i];
    // Empty segments, from a leading or doubled slash, are skipped.
    if (p.isEmpty()) continue;
    QString next = cur.isEmpty() ? p : QDir(cur).filePath(p);
    if (!QFileInfo::exists(next)) {
      QDir d(cur.isEmpty() ? QStringLiteral(".") : cur);
      // Hidden entries are listed too, so hidden folders can still be matched.
      const QStringList entries = d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
      auto it = std::find_if(entries.begin(), entries.end(), [&](const QString& e) { return e.compare(p, Qt::CaseInsensitive) == 0; });
      // When a segment matches no entry, the original path comes back unchanged. Callers then see
      // a path that does not exist and report it.
      if (it == entries.end()) return path;
      next = cur.isEmpty() ? *it : QDir(cur).filePath(*it);
    }
    cur = next;
  }
  // Returns the path rebuilt with the on-disk spelling of each segment. For example "/Data/emp"
  // becomes "/data/EMP" when that is how the folders exist.
  return cur;
}

// A path ending in ".ADD" names the database file itself. Any other path is a folder, and
// kFolderDatabaseFile is appended to it. Backslashes become slashes first so Windows-style
// settings resolve. Empty input returns empty.
QString databaseFileFor(const QString& connectPath) {
  QString p = connectPath.trimmed();
  p.replace('\\', '/');
  if (p.isEmpty()) return p;
  if (p.endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive)) return resolveCase(p);
  return QDir(resolveCase(p)).filePath(QString::fromLatin1(kFolderDatabaseFile));
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::Connection(QString name) : name_(std::move(name)) {
  // Only named connections are registered. A later connection with the same name in any case
  // replaces the earlier entry.
  if (!name_.isEmpty()) connectionRegistry()[name_.toUpper()] = this;
}

Connection::~Connection() {
  if (!name_.isEmpty()) {
    // The entry is removed only if it still points to this object. Destroying a connection that
    // was replaced under the same name therefore leaves its successor registered.
    auto it = connectionRegistry().find(name_.toUpper());
    if (it != connectionRegistry().end() && it->second == this) connectionRegistry().erase(it);
  }
  // disconnect runs inside a catch-all because a destructor must not let an exception escape.
  try {
    disconnect();
  } catch (...) {
  }
}

Connection* Connection::byName(const QString& name) {
  auto it = connectionRegistry().find(name.trimmed().toUpper());
  return it == connectionRegistry().end() ? nullptr : it->second;
}

// Does nothing when already connected. A folder path must exist (after case resolution) and must
// contain the database file. An ".ADD" path must name an existing file. The error text tells which
// of these failed.
void Connection::connect() {
  if (db_) return;
  QString path = ConnectPath.trimmed();
  if (path.isEmpty()) throw DbError(QStringLiteral("No database path given"));
  QString native = path;
  native.replace('\\', '/');
  QString file = databaseFileFor(path);
  bool dictionary = native.endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive);
  if (!dictionary && !QFileInfo(resolveCase(native)).isDir())
    throw DbError(QStringLiteral("Database path does not exist: %1").arg(path));
  if (!QFileInfo(file).isFile())
    throw DbError(dictionary ? QStringLiteral("Database path does not exist: %1").arg(path)
                             : QStringLiteral("Not a payroll database: %1").arg(path));
  // db_ shares ownership of the opened Database. Datasets copy it in Open through sharedDatabase,
  // so the file stays open while they use it.
  db_ = Database::open(file);
}

void Connection::disconnect() {
  // Returns at once when not connected, so it can be called any number of times.
  if (!db_) return;
  // The file stays open while other connections or open datasets use it; when the last lets go, a
  // transaction still open is rolled back rather than committed half-done.
  db_.reset();
}

// Decided by the path text alone, whether or not a connection is open.
bool Connection::IsDictionary() const {
  return ConnectPath.trimmed().endsWith(QStringLiteral(".ADD"), Qt::CaseInsensitive);
}

// Throws rather than returning null, so every path to the database reports the same not-connected
// error.
Database& Connection::database() const {
  if (!db_) throw DbError(QStringLiteral("Connection %1 is not connected").arg(name_));
  return *db_;
}

void Connection::beginTransaction() { database().begin(); }
void Connection::commit() { database().commit(); }
void Connection::rollback() { database().rollback(); }
// Reports false when not connected instead of throwing the way database() would.
bool Connection::inTransaction() const { return db_ && db_->transactionDepth() > 0; }

// Runs the SQL through a temporary Query, so it gets the same parameter translation, password
// checks and change notes as ExecSQL. Returns the summed affected-row count. Parameter names may
// carry a leading colon and any case.
int Connection::execSql(const QString& sql, const std::map<QString, QVariant>& params) {
  Query q(this);
  q.setSql(sql);
  for (auto& [k, v] : params) q.ParamByName(k, v);
  return q.ExecSQL();
}

// ---------------------------------------------------------------------------------------------
// Field

bool Field::IsNull() const {
  // For text-like types the empty string also counts as null, because text columns hold "" where
  // other types would hold NULL.
  const QVariant& v = ds_->value(index_);
  if (isTextType(info_->type)) return v.isNull() || v.toString().isEmpty();
  return v.isNull();
}

// Text-like fields never return a null QVariant. A null text value reads as an empty QString.
QVariant Field::Value() const {
  const QVariant& v = ds_->value(index_);
  if (isTextType(info_->type) && v.isNull()) return QString();
  return v;
}

// In Edit the old value comes from the snapshot taken by Edit(). In Insert there is no old value,
// so it is null. A calculated field has no stored old value and returns its current value. In
// every other state the current value is returned.
QVariant Field::OldValue() const {
  if (calculated_) return Value();
  if (ds_->state_ == DatasetState::Edit) return ds_->oldBuffer_.values.at(index_);
  if (ds_->state_ == DatasetState::Insert) return QVariant();
  return Value();
}

// Renders the stored value for display. Date text uses the short date pattern. DateTime appends "
// HH:mm:ss" only when the time is not midnight. Logical is "True" or "False", and floating types
// get up to 15 significant digits. For example, stored "2024-04-03" shows as "03/04/2024" with the
// default pattern, and unparsable date text shows as empty.
QString Field::AsString() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return QString();
  switch (info_->type) {
    case FieldType::Date: {
      QDate d = QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
      return d.isValid() ? d.toString(shortDateFormatRef()) : QString();
    }
    case FieldType::DateTime: {
      QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      if (!dt.isValid()) return v.toString();
      return dt.toString(shortDateFormatRef() + (dt.time() == QTime(0, 0) ? QString() : QStringLiteral(" HH:mm:ss")));
    }
    case FieldType::Logical:
      return v.toLongLong() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
    case FieldType::Numeric:
    case FieldType::Money:
      // Fifteen significant digits print 0.1 as "0.1", without the binary tail that 17 digits
      // would show.
      return QString::number(v.toDouble(), 'g', 15);
    default:
      return v.toString();
  }
}

// Floating types round to nearest with halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
// Text and Date values must parse as a whole integer, otherwise a DbError naming the table and
// field is thrown. Blank text gives 0, and other types convert directly.
qint64 Field::AsInteger() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return 0;
  if (info_->type == FieldType::Float || info_->type == FieldType::Numeric || info_->type == FieldType::Money)
    return static_cast<qint64>(std::llround(v.toDouble()));
  if (isTextType(info_->type) || info_->type == FieldType::Date) {
    QString t = v.toString().trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    qint64 n = t.toLongLong(&ok);
    if (!ok) throw DbError(QStringLiteral("'%1' is not a valid integer value (%2.%3)").arg(t, ds_->tableLabel(), FieldName()));
    return n;
  }
  return v.toLongLong();
}

// Text must parse as a number or a DbError is thrown, and blank text gives 0. Date and DateTime
// values become serial day numbers.
double Field::AsFloat() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return 0.0;
  if (isTextType(info_->type)) {
    QString t = v.toString().trimmed();
    if (t.isEmpty()) return 0.0;
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok) throw DbError(QStringLiteral("'%1' is not a valid floating point value (%2.%3)").arg(t, ds_->tableLabel(), FieldName()));
    return d;
  }
  if (info_->type == FieldType::Date || info_->type == FieldType::DateTime) {
    // Dates as day numbers counted from 30 December 1899, as date arithmetic in the payroll expects.
    QDate d = AsDate();
    // For example, 1 January 1900 gives 2.0, 30 December 1899 gives 0.0 and an invalid date gives
    // 0.0.
    return d.isValid() ? static_cast<double>(QDate(1899, 12, 30).daysTo(d)) : 0.0;
  }
  return v.toDouble();
}

// Goes through AsFloat, so text, dates and Logical follow its rules before the currency
// conversion.
vh::Currency Field::AsCurrency() const { return vh::Currency::fromDouble(AsFloat()); }

// Date and DateTime columns hold ISO text, so only the first ten characters are parsed, and bad
// text gives an invalid date without throwing. Text columns go through parseDateText and throw
// when non-blank text will not parse. Number types give an invalid date.
QDate Field::AsDate() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return {};
  if (info_->type == FieldType::Date || info_->type == FieldType::DateTime)
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
  if (isTextType(info_->type)) {
    QString t = v.toString().trimmed();
    if (t.isEmpty()) return {};
    QDate d = parseDateText(t);
    if (!d.isValid()) throw DbError(QStringLiteral("'%1' is not a valid date (%2.%3)").arg(t, ds_->tableLabel(), FieldName()));
    return d;
  }
  return {};
}

// DateTime text is parsed whole first. If that fails, or the type is not DateTime, the date alone
// is taken at midnight through AsDate, which can throw for bad text in a text column.
QDateTime Field::AsDateTime() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return {};
  if (info_->type == FieldType::DateTime) {
    QDateTime dt = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid()) return dt;
  }
  QDate d = AsDate();
  return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

// Text is true only for T, TRUE, Y, YES or 1 in any case. Every other text, including unknown
// words, is false. Numbers are true when non-zero.
bool Field::AsBoolean() const {
  const QVariant& v = ds_->value(index_);
  if (v.isNull()) return false;
  if (isTextType(info_->type)) {
    QString t = v.toString().trimmed().toUpper();
    return t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1";
  }
  return v.toDouble() != 0.0;
}

// Every setter goes through Dataset::setValue. That call needs Edit or Insert state for stored
// fields and normalises the value to the column type.
void Field::SetAsString(const QString& v) { ds_->setValue(index_, v); }
void Field::SetAsInteger(qint64 v) { ds_->setValue(index_, v); }
void Field::SetAsFloat(double v) { ds_->setValue(index_, v); }
// Currency is passed on as a double. normalise then rounds Money columns to four decimals.
void Field::SetAsCurrency(vh::Currency v) { ds_->setValue(index_, QVariant::fromValue(v.toDouble())); }
// An invalid date clears the field instead of storing unusable text.
void Field::SetAsDate(const QDate& v) { ds_->setValue(index_, v.isValid() ? QVariant(v) : QVariant()); }
void Field::SetAsDateTime(const QDateTime& v) { ds_->setValue(index_, v.isValid() ? QVariant(v) : QVariant()); }
void Field::SetAsBoolean(bool v) { ds_->setValue(index_, v); }
void Field::SetValue(const QVariant& v) { ds_->setValue(index_, v); }
void Field::Clear() { ds_->setValue(index_, QVariant()); }

// ---------------------------------------------------------------------------------------------
// Dataset: cursor, fields, editing

Dataset::Dataset() : writerId_(Database::newWriterId()) {}
Dataset::~Dataset() = default;

// An explicitly set connection wins. Otherwise the name is looked up in the registry on every
// call, so a connection created later under that name is found. Throws when neither resolves.
Connection* Dataset::connection() const {
  if (connection_) return connection_;
  if (!connectionName_.isEmpty()) {
    if (auto* c = Connection::byName(connectionName_)) return c;
    throw DbError(QStringLiteral("No connection named %1").arg(connectionName_));
  }
  throw DbError(QStringLiteral("Dataset has no connection"));
}

// While open, the shared Database taken in Open is used, so the dataset keeps its file even if the
// connection lets go of it.
Database& Dataset::db() const {
  if (dbRef_) return *dbRef_;
  return connection()->database();
}

QString Dataset::tableLabel() const {
  QString t = baseTable();
  return t.isEmpty() ? QStringLiteral("query") : t;
}

// Open runs in this order: BeforeOpen, connection check, taking the shared database, resetting
// rows, cursor and write plan, the subclass load in doOpen, building Field objects, then moving to
// the first row the filter accepts. Afterwards bof_ is true, and eof_ is true only when no row is
// visible.
void Dataset::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen(*this);
  Connection* c = connection();
  if (!c->IsConnected()) throw DbError(QStringLiteral("Connection %1 is not connected").arg(c->name()));
  dbRef_ = c->sharedDatabase();
  rows_.clear();
  pos_ = -1;
  // The write plan depends on the columns loaded for this open, so it is rebuilt lazily on first
  // write.
  plan_ = WritePlan{};
  doOpen();
  // Must follow doOpen, because Fields point into columns_, which doOpen fills.
  buildFields();
  state_ = DatasetState::Browse;
  int p = seek(visLo(), 1);
  pos_ = p;
  bof_ = true;
  eof_ = p < 0;
  // Computes calculated fields for the first row without firing AfterScroll.
  rowChanged(false);
  if (AfterOpen) AfterOpen(*this);
}

// Fields are destroyed here, so Field pointers taken earlier must not be used after Close. doClose
// lets the subclass drop its table state, and the shared database is released last.
void Dataset::Close() {
  if (!Active()) return;
  doClose();
  state_ = DatasetState::Inactive;
  rows_.clear();
  pos_ = -1;
  eof_ = bof_ = true;
  fields_.clear();
  fieldIndex_.clear();
  dbRef_.reset();
}

// Stored columns get indexes 0..n-1 and calculated columns follow from n. value() and setValue()
// use this split to tell the two kinds apart. Fields hold pointers into columns_ and calcColumns_,
// so those vectors must not change size while open. For duplicate names, emplace keeps the first
// index.
void Dataset::buildFields() {
  fields_.clear();
  fieldIndex_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    fields_.emplace_back(new Field(this, &columns_[i], static_cast<int>(i), false));
    fieldIndex_.emplace(columns_[i].name.toUpper(), static_cast<int>(i));
  }
  for (size_t i = 0; i < calcColumns_.size(); ++i) {
    int idx = static_cast<int>(columns_.size() + i);
    fields_.emplace_back(new Field(this, &calcColumns_[i], idx, true));
    fieldIndex_.emplace(calcColumns_[i].name.toUpper(), idx);
  }
  // There is one null slot per calculated column until OnCalcFields fills them.
  calcValues_.assign(calcColumns_.size(), QVariant());
}

// Calculated fields must be declared while closed, because only Open builds Field objects.
void Dataset::addCalculatedField(const QString& name, FieldType type, int width) {
  if (Active()) throw DbError(QStringLiteral("Calculated field %1 must be declared before opening").arg(name));
  ColumnInfo c;
  c.name = name;
  c.type = type;
  c.width = width;
  calcColumns_.push_back(c);
}

// Trimmed, case-insensitive match. Returns null for unknown names, and always when closed, since
// the index is empty then.
Field* Dataset::FindField(const QString& name) {
  auto it = fieldIndex_.find(name.trimmed().toUpper());
  return it == fieldIndex_.end() ? nullptr : fields_[it->second].get();
}

// When the dataset is closed, the error says it is not open rather than that the field is missing.
Field& Dataset::FieldByName(const QString& name) {
  if (auto* f = FindField(name)) return *f;
  if (!Active()) throw DbError(QStringLiteral("%1 is not open (field %2)").arg(tableLabel(), name));
  throw DbError(QStringLiteral("Field %1 not found in %2").arg(name, tableLabel()));
}

QStringList Dataset::FieldNames() const {
  QStringList out;
  for (auto& f : fields_) out << f->FieldName();
  return out;
}

void Dataset::checkActive() const {
  if (!Active()) throw DbError(QStringLiteral("%1 is not open").arg(tableLabel()));
}

// Any cursor move or key search first posts a pending edit or insert, so the change is written
// rather than dropped when the cursor leaves the row.
void Dataset::checkBrowse(const char* op) {
  checkActive();
  // Moving while editing posts the record first, as the cursor model expects.
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) Post();
  (void)op;
}

// Calculated indexes read calcValues_. During Edit or Insert, stored fields read the edit buffer.
// In Browse they read the current row, or a shared null when no row is current.
const QVariant& Dataset::value(int index) const {
  static const QVariant null;
  if (index >= static_cast<int>(columns_.size())) return calcValues_.at(index - columns_.size());
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return buffer_.values.at(index);
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) return null;
  return rows_[pos_]->values.at(index);
}

// A calculated field can be set in any active state, such as inside OnCalcFields. Stored fields
// need Edit or Insert, and each value is normalised before it reaches the buffer.
void Dataset::setValue(int index, const QVariant& v) {
  checkActive();
  if (index >= static_cast<int>(columns_.size())) {
    calcValues_.at(index - columns_.size()) = v;
    return;
  }
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
    throw DbError(QStringLiteral("%1 is not in edit or insert mode (field %2)").arg(tableLabel(), columns_[index].name));
  buffer_.values.at(index) = normalise(columns_[index], v);
}

// Converts an incoming value to the form rows hold. Text is right-trimmed and width-checked.
// Integers become qint64 and numbers become rounded doubles. Dates become "yyyy-MM-dd" text,
// date-times "yyyy-MM-dd HH:mm:ss" text, and logicals 0 or 1. Bad input throws a DbError naming
// the table, column and value.
QVariant Dataset::normalise(const ColumnInfo& c, const QVariant& v) const {
  auto bad = [&](const char* what) {
    return DbError(QStringLiteral("Invalid %1 value for %2.%3: '%4'").arg(QLatin1String(what), tableLabel(), c.name, valueText(v)));
  };
  // Only a real QString takes the parse-the-text branches. Other types convert through QVariant.
  bool isText = v.typeId() == QMetaType::QString;
  QString text = isText ? v.toString() : QString();
  switch (c.type) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Time: {
      QString s;
      if (v.isNull()) s = QString();
      else if (v.typeId() == QMetaType::QDate) s = v.toDate().toString(shortDateFormatRef());
      else if (v.typeId() == QMetaType::Double) s = QString::number(v.toDouble(), 'g', 15);
      else if (v.typeId() == QMetaType::Bool) s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
      else s = v.toString();
      // Trailing spaces are stripped before the width check, so "ABC  " fits a width of 3.
      s = rstrip(s);
      // A width of 0 or less means unlimited. Over-long text throws unless truncateText_ is set,
      // in which case it is cut: "ABCDE" in width 3 becomes "ABC".
      if (c.width > 0 && s.size() > c.width) {
        if (!truncateText_)
          throw DbError(QStringLiteral("Value too long for %1.%2 (width %3): '%4'").arg(tableLabel(), c.name).arg(c.width).arg(s));
        s = s.left(c.width);
      }
      // A null string becomes an empty non-null one, so text columns hold "" rather than NULL.
      return s.isNull() ? QString(QLatin1String("")) : s;
    }
    case FieldType::Integer:
    case FieldType::AutoInc: {
      if (v.isNull()) return {};
      if (isText) {
        QString t = text.trimmed();
        if (t.isEmpty()) return {};
        bool ok = false;
        qint64 n = t.toLongLong(&ok);
        if (!ok) throw bad("integer");
        return n;
      }
      // Doubles round to the nearest integer with halves away from zero, so 2.5 is stored as 3.
      if (v.typeId() == QMetaType::Double) return static_cast<qint64>(std::llround(v.toDouble()));
      bool ok = false;
      qint64 n = v.toLongLong(&ok);
      if (!ok) throw bad("integer");
      return n;
    }
    case FieldType::Float:
    case FieldType::Numeric:
    case FieldType::Money: {
      if (v.isNull()) return {};
      double d;
      if (isText) {
        QString t = text.trimmed();
        if (t.isEmpty()) return {};
        bool ok = false;
        d = t.toDouble(&ok);
        if (!ok) throw bad("number");
      } else if (v.canConvert<vh::Currency>() && v.typeId() == QMetaType::fromType<vh::Currency>().id()) {
        d = v.value<vh::Currency>().toDouble();
      } else {
        bool ok = false;
        d = v.toDouble(&ok);
        if (!ok) throw bad("number");
      }
      if (!std::isfinite(d)) throw bad("number");
      // Money keeps four decimals, and Numeric with a width keeps its declared decimals. Float,
      // and Numeric without a width, get -1 and are left unrounded. For example Money 12.34567
      // becomes 12.3457.
      int dec = c.type == FieldType::Money ? 4 : (c.type == FieldType::Numeric && c.width > 0 ? c.decimals : -1);
      if (dec >= 0) {
        double p = std::pow(10.0, dec);
        // nearbyint follows the current rounding mode, which defaults to halves to even. With two
        // decimals, 0.125 scales to exactly 12.5 and is stored as 0.12.
        d = std::nearbyint(d * p) / p;
      }
      return d;
    }
    case FieldType::Date: {
      if (v.isNull()) return {};
      QDate d;
      if (v.typeId() == QMetaType::QDate) d = v.toDate();
      else if (v.typeId() == QMetaType::QDateTime) d = v.toDateTime().date();
      else {
        QString t = v.toString().trimmed();
        // Blank text and an all-zero date are taken as no date and stored as null.
        if (t.isEmpty() || t == QStringLiteral("00/00/0000")) return {};
        d = parseDateText(t);
        if (!d.isValid()) throw bad("date");
      }
      // An invalid QDate or QDateTime passed in directly becomes null instead of throwing.
      if (!d.isValid()) return {};
      return d.toString(QStringLiteral("yyyy-MM-dd"));
    }
    case FieldType::DateTime: {
      if (v.isNull()) return {};
      QDateTime dt;
      if (v.typeId() == QMetaType::QDateTime) dt = v.toDateTime();
      else if (v.typeId() == QMetaType::QDate) dt = QDateTime(v.toDate(), QTime(0, 0));
      else {
        QString t = v.toString().trimmed();
        if (t.isEmpty()) return {};
        // Tries the stored form first, then ISO 8601 with a 'T', then the short date with an
        // optional " HH:mm:ss" time. For example "03/04/2024 08:30:00" gives "2024-04-03 08:30:00"
        // under the default pattern.
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid()) {
          QDate d = parseDateText(t.section(' ', 0, 0));
          QTime tm = t.contains(' ') ? QTime::fromString(t.section(' ', 1), QStringLiteral("HH:mm:ss")) : QTime(0, 0);
          if (d.isValid() && tm.isValid()) dt = QDateTime(d, tm);
        }
        if (!dt.isValid()) throw bad("date-time");
      }
      return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case FieldType::Logical: {
      if (v.isNull()) return {};
      if (isText) {
        QString t = text.trimmed().toUpper();
        // Blank text counts as false here, not as null.
        if (t.isEmpty() || t == "F" || t == "FALSE" || t == "N" || t == "NO" || t == "0") return qint64(0);
        if (t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1") return qint64(1);
        throw bad("logical");
      }
      return qint64(v.toBool() ? 1 : 0);
    }
    case FieldType::Blob:
      return v;
  }
  return v;
}

// Converts a value read from SQLite into row form. Text-like columns become right-trimmed text,
// with NULL as "". Numbers become qint64 or double, and empty date texts become null. Integer text
// that will not parse becomes null instead of throwing, so loading never fails on such a value.
QVariant Dataset::fromFile(const ColumnInfo& c, const QVariant& v) const {
  if (isTextType(c.type)) return v.isNull() ? QString(QLatin1String("")) : QVariant(rstrip(v.toString()));
  if (v.isNull()) return {};
  switch (c.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Logical:
      if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        qint64 n = v.toString().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
      }
      return v.toLongLong();
    case FieldType::Float:
    case FieldType::Numeric:
    case FieldType::Money:
      return v.toDouble();
    case FieldType::Date:
    case FieldType::DateTime: {
      QString s = v.toString();
      return s.isEmpty() ? QVariant() : QVariant(s);
    }
    default:
      return v;
  }
}

// Numeric types compare as doubles, with NULL before any value. Everything else compares as
// case-sensitive text, with NULL equal to "". Returns -1, 0 or 1. Index sorting and every key
// search rely on this one order.
int Dataset::compareValue(const ColumnInfo& c, const QVariant& a, const QVariant& b) const {
  if (isNumberType(c.type)) {
    if (a.isNull() || b.isNull()) return a.isNull() ? (b.isNull() ? 0 : -1) : 1;
    double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // Text, dates and times compare as their stored text, byte-wise; NULL is the empty text.
  QString x = a.isNull() ? QString() : a.toString();
  QString y = b.isNull() ? QString() : b.toString();
  int r = QString::compare(x, y, Qt::CaseSensitive);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Moves the cursor to the candidate row so the handler can read fields through value(), then puts
// it back. Returns true when filtering is off or there is no handler.
bool Dataset::accepted(int index) {
  if (!Filtered || !OnFilterRecord) return true;
  int save = pos_;
  pos_ = index;
  bool ok = OnFilterRecord(*this);
  pos_ = save;
  return ok;
}

// Steps from `from` by +1 or -1 until a row in [visLo, visHi) passes the filter. Returns -1 on
// leaving the range, and at once when `from` starts outside it.
int Dataset::seek(int from, int step) {
  int lo = visLo(), hi = visHi();
  for (int i = from; i >= lo && i < hi; i += step)
    if (accepted(i)) return i;
  return -1;
}

// Clears the calculated values and refills them through OnCalcFields when a row is current.
// inCalc_ is reset even when the handler throws. AfterScroll fires only when scroll is true, so
// Open, Cancel and Post do not raise it.
void Dataset::rowChanged(bool scroll) {
  if (!calcColumns_.empty()) {
    std::fill(calcValues_.begin(), calcValues_.end(), QVariant());
    if (OnCalcFields && pos_ >= 0) {
      inCalc_ = true;
      try {
        OnCalcFields(*this);
      } catch (...) {
        inCalc_ = false;
        throw;
      }
      inCalc_ = false;
    }
  }
  if (scroll && AfterScroll) AfterScroll(*this);
}

// bof_ is set even when no row is found. eof_ tells whether the dataset is empty after filtering.
void Dataset::First() {
  checkBrowse("First");
  syncIfStale();
  pos_ = seek(visLo(), 1);
  bof_ = true;
  eof_ = pos_ < 0;
  rowChanged(true);
}

// eof_ is set even when a row is found, and bof_ only when no row is visible.
void Dataset::Last() {
  checkBrowse("Last");
  syncIfStale();
  pos_ = seek(visHi() - 1, -1);
  eof_ = true;
  bof_ = pos_ < 0;
  rowChanged(true);
}

// With no current row, or at the last visible row, Next only sets eof_. The cursor and calculated
// fields stay as they were, and AfterScroll fires only on an actual move.
void Dataset::Next() {
  checkBrowse("Next");
  syncIfStale();
  if (pos_ < 0) {
    eof_ = true;
    return;
  }
  int n = seek(pos_ + 1, 1);
  if (n < 0) {
    eof_ = true;
    return;
  }
  pos_ = n;
  bof_ = eof_ = false;
  rowChanged(true);
}

// Mirrors Next: at the first visible row, or with no current row, only bof_ is set and nothing
// else changes.
void Dataset::Prior() {
  checkBrowse("Prior");
  syncIfStale();
  if (pos_ < 0) {
    bof_ = true;
    return;
  }
  int n = seek(pos_ - 1, -1);
  if (n < 0) {
    bof_ = true;
    return;
  }
  pos_ = n;
  bof_ = eof_ = false;
  rowChanged(true);
}

// The filter is applied too, so a table whose rows are all filtered out counts as empty. It syncs
// only in Browse, so a pending edit is not disturbed.
bool Dataset::IsEmpty() {
  checkActive();
  if (state_ == DatasetState::Browse) syncIfStale();
  return seek(visLo(), 1) < 0;
}

// Without a filter this is the width of the visible range. With one, every row is tested, running
// OnFilterRecord once per row.
int Dataset::RecordCount() {
  checkActive();
  if (state_ == DatasetState::Browse) syncIfStale();
  if (!Filtered || !OnFilterRecord) return visHi() - visLo();
  int n = 0;
  for (int i = visLo(); i < visHi(); ++i)
    if (accepted(i)) ++n;
  return n;
}

// In Edit the rowid comes from the buffer copy of the row. With no current row the result is 0.
qint64 Dataset::RowId() const {
  if (state_ == DatasetState::Edit) return buffer_.rowid;
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) return 0;
  return rows_[pos_]->rowid;
}

// Linear scan over the visible rows, skipping a match that the filter rejects. The cursor stays
// put when nothing matches.
bool Dataset::GotoRowId(qint64 rowid) {
  checkBrowse("GotoRowId");
  syncIfStale();
  for (int i = visLo(); i < visHi(); ++i) {
    if (rows_[i]->rowid == rowid && accepted(i)) {
      pos_ = i;
      bof_ = eof_ = false;
      rowChanged(true);
      return true;
    }
  }
  return false;
}

// Scans the visible rows in their current order, and the first match that passes the filter wins.
// Text fields honour caseInsensitive and partialKey, where partialKey means a prefix match. Other
// types compare through compareValue. Search values are normalised like stored ones, so "5" finds
// integer 5 and "03/04/2024" finds the stored date "2024-04-03".
bool Dataset::Locate(const QStringList& fieldNames, const std::vector<QVariant>& values, LocateOptions opt) {
  checkBrowse("Locate");
  syncIfStale();
  if (fieldNames.size() != static_cast<int>(values.size()))
    throw DbError(QStringLiteral("Locate on %1: %2 fields and %3 values").arg(tableLabel()).arg(fieldNames.size()).arg(values.size()));
  std::vector<int> idx;
  std::vector<QVariant> want;
  for (int i = 0; i < fieldNames.size(); ++i) {
    Field& f = FieldByName(fieldNames[i]);
    if (f.IsCalculated()) throw DbError(QStringLiteral("Locate on calculated field %1").arg(f.FieldName()));
    idx.push_back(f.index_);
    ColumnInfo c = columns_[f.index_];
    c.width = 0;  // a longer search value simply finds nothing
    want.push_back(normalise(c, values[i]));
  }
  for (int r = visLo(); r < visHi(); ++r) {
    bool match = true;
    for (size_t k = 0; k < idx.size() && match; ++k) {
      const ColumnInfo& c = columns_[idx[k]];
      const QVariant& have = rows_[r]->values[idx[k]];
      if (isTextType(c.type)) {
        QString h = valueText(have), w = valueText(want[k]);
        Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        match = opt.partialKey ? h.startsWith(w, cs) : QString::compare(h, w, cs) == 0;
      } else {
        match = compareValue(c, have, want[k]) == 0;
      }
    }
    if (match && accepted(r)) {
      pos_ = r;
      bof_ = eof_ = false;
      rowChanged(true);
      return true;
    }
  }
  return false;
}

// Posts any pending edit, then starts a buffer with every text column set to "" and the others
// null. The new row is placed at the cursor, or at the end when no row is current. If OnNewRecord
// throws, the state returns to Browse so the dataset is not left in Insert.
void Dataset::Insert() {
  checkBrowse("Insert");
  if (!canModify()) throw DbError(QStringLiteral("%1 cannot be modified").arg(tableLabel()));
  if (BeforeInsert) BeforeInsert(*this);
  buffer_ = Row{};
  buffer_.values.resize(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i)
    if (isTextType(columns_[i].type)) buffer_.values[i] = QString(QLatin1String(""));
  oldBuffer_ = buffer_;
  insertAt_ = pos_ < 0 ? visHi() : pos_;
  state_ = DatasetState::Insert;
  std::fill(calcValues_.begin(), calcValues_.end(), QVariant());
  if (OnNewRecord) {
    try {
      OnNewRecord(*this);
    } catch (...) {
      state_ = DatasetState::Browse;
      throw;
    }
  }
}

// Append then points insertAt_ at the end. Table ignores insertAt_ and places the row by its index
// order instead.
void Dataset::Append() {
  Insert();
  insertAt_ = visHi();
}

// Does nothing while already editing or inserting. It syncs first so the buffer copies current
// file data. The buffer is a copy, so changes stay off the visible row until Post.
void Dataset::Edit() {
  checkActive();
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return;
  if (!canModify()) throw DbError(QStringLiteral("%1 cannot be modified").arg(tableLabel()));
  syncIfStale();
  if (pos_ < 0) throw DbError(QStringLiteral("%1: no current record to edit").arg(tableLabel()));
  if (BeforeEdit) BeforeEdit(*this);
  buffer_ = *rows_[pos_];
  oldBuffer_ = buffer_;
  state_ = DatasetState::Edit;
}

// Discards the buffer, and the cursor stays on the row it was on before the edit or insert began.
// rowChanged recomputes calculated fields from that row.
void Dataset::Cancel() {
  checkActive();
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  state_ = DatasetState::Browse;
  buffer_ = Row{};
  rowChanged(false);
  if (AfterCancel) AfterCancel(*this);
}

// Builds the SQL once per open, for this dataset's columns that exist in the table. The AutoInc
// column is left out of the plain INSERT and the UPDATE. A second INSERT form includes it for rows
// that carry an explicit id. plan_.cols keeps column positions in the order of the ? marks, and
// UPDATE and DELETE address rows by SQLite rowid. If several columns are AutoInc, the last one is
// kept.
void Dataset::buildWritePlan() {
  const TableInfo& t = *tableInfo_;
  QString table = quoteIdent(t.name);
  plan_ = WritePlan{};
  QStringList cols, marks, sets;
  for (size_t i = 0; i < columns_.size(); ++i) {
    int ti = t.columnIndex(columns_[i].name);
    if (ti < 0) continue;
    if (columns_[i].type == FieldType::AutoInc) {
      plan_.autoInc = static_cast<int>(i);
      continue;
    }
    plan_.cols.push_back(static_cast<int>(i));
    cols << quoteIdent(t.columns[ti].name);
    marks << QStringLiteral("?");
    sets << quoteIdent(t.columns[ti].name) + QStringLiteral("=?");
  }
  // With no writable columns, the plain insert falls back to DEFAULT VALUES.
  plan_.insert = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(','));
  if (plan_.autoInc >= 0) {
    QString name = quoteIdent(columns_[plan_.autoInc].name);
    plan_.insertWithId = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, name)
                                        : QStringLiteral("INSERT INTO %1 (%2,%3) VALUES (%4,?)").arg(table, cols.join(','), name, marks.join(','));
  }
  plan_.update = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(table, sets.join(','));
  plan_.remove = QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table);
  plan_.ready = true;
}

// Binds values in plan_.cols order, and for an update the rowid goes last to fill "WHERE rowid=?".
// A new row gets its rowid back from write, and the AutoInc field is set to it. noteRow records
// the change under this dataset's writer id, so its own syncIfStale skips it.
void Dataset::writeRow(Row& row, bool isNew) {
  Database& d = db();
  if (!plan_.ready) buildWritePlan();
  const TableInfo& t = *tableInfo_;
  std::vector<QVariant> vals;
  vals.reserve(plan_.cols.size() + 1);
  for (int i : plan_.cols) vals.push_back(row.values[i]);
  if (isNew) {
    // An AutoInc value set by the caller is inserted as given. A null value lets the database
    // assign the id.
    bool withId = plan_.autoInc >= 0 && !row.values[plan_.autoInc].isNull();
    if (withId) vals.push_back(row.values[plan_.autoInc]);
    d.write(withId ? plan_.insertWithId : plan_.insert, vals, t.name, &row.rowid);
    if (plan_.autoInc >= 0) row.values[plan_.autoInc] = row.rowid;
  } else {
    vals.push_back(row.rowid);
    d.write(plan_.update, vals, t.name);
  }
  d.noteRow(t.name, row.rowid, writerId_);
}

// Edited rows stay where they are. New rows go in at insertAt_, clamped to the list size. Table
// overrides this to keep index order.
int Dataset::placeRow(const std::shared_ptr<Row>& row, bool isNew, int oldIndex) {
  if (!isNew) return oldIndex;
  int at = std::clamp(insertAt_, 0, static_cast<int>(rows_.size()));
  rows_.insert(rows_.begin() + at, row);
  return at;
}

// Writes the buffer in a loop. It retries while OnPostError answers Retry, throws DbAbort on
// Abort, and rethrows on Fail or when there is no handler. After a failed write the state stays
// Edit or Insert, so the caller can correct the values and post again.
void Dataset::Post() {
  checkActive();
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  if (BeforePost) BeforePost(*this);
  bool isNew = state_ == DatasetState::Insert;
  for (;;) {
    try {
      writeRow(buffer_, isNew);
      break;
    } catch (const DbError& e) {
      PostErrorAction a = OnPostError ? OnPostError(*this, e) : PostErrorAction::Fail;
      if (a == PostErrorAction::Retry) continue;
      if (a == PostErrorAction::Abort) throw DbAbort();
      throw;
    }
  }
  std::shared_ptr<Row> row;
  int oldIndex = -1;
  if (isNew) {
    // A new row moves into a fresh shared Row. An edited row is overwritten in place, so other
    // holders of that pointer, such as byRowid_, see the new values.
    row = std::make_shared<Row>(std::move(buffer_));
  } else {
    oldIndex = pos_;
    row = rows_[pos_];
    *row = std::move(buffer_);
  }
  buffer_ = Row{};
  state_ = DatasetState::Browse;
  pos_ = placeRow(row, isNew, oldIndex);
  afterRowsChanged();
  // If the posted row falls outside the visible range, the cursor seeks forward from the clamped
  // position. For example, a row placed at 10 with visible [2,8) starts the seek at 7.
  if (pos_ < visLo() || pos_ >= visHi()) pos_ = seek(std::clamp(pos_, visLo(), visHi() - 1), 1);
  bof_ = eof_ = false;
  if (pos_ < 0) eof_ = bof_ = true;
  rowChanged(false);
  if (AfterPost) AfterPost(*this);
}

// Values are assigned by position to stored columns. Extra values are ignored, and missing ones
// keep their insert defaults. A failing setValue leaves the dataset in Insert.
void Dataset::AppendRecord(const std::vector<QVariant>& values) {
  Append();
  for (size_t i = 0; i < values.size() && i < columns_.size(); ++i) setValue(static_cast<int>(i), values[i]);
  Post();
}

// During Insert, Delete only cancels. During Edit, the edit is discarded first, then the current
// row is removed from the file and from rows_. Afterwards the cursor goes to the next visible row,
// or else to the previous one with eof_ set.
void Dataset::Delete() {
  checkActive();
  if (state_ == DatasetState::Insert) {
    Cancel();
    return;
  }
  if (state_ == DatasetState::Edit) Cancel();
  if (!canModify()) throw DbError(QStringLiteral("%1 cannot be modified").arg(tableLabel()));
  syncIfStale();
  if (pos_ < 0) throw DbError(QStringLiteral("%1: no current record to delete").arg(tableLabel()));
  if (BeforeDelete) BeforeDelete(*this);
  Database& d = db();
  qint64 rowid = rows_[pos_]->rowid;
  if (!plan_.ready) buildWritePlan();
  d.write(plan_.remove, {rowid}, tableInfo_->name);
  d.noteRow(tableInfo_->name, rowid, writerId_);
  int at = pos_;
  rows_.erase(rows_.begin() + at);
  // rowErased lets a subclass drop its own references to the deleted rowid.
  rowErased(rowid);
  afterRowsChanged();
  int next = seek(std::max(at, visLo()), 1);
  if (next >= 0) {
    pos_ = next;
    bof_ = eof_ = false;
  } else {
    pos_ = seek(std::min(at, visHi()) - 1, -1);
    eof_ = true;
    bof_ = pos_ < 0;
  }
  rowChanged(true);
  if (AfterDelete) AfterDelete(*this);
}

// ---------------------------------------------------------------------------------------------
// Table

QString Table::baseTable() const { return resolvedName_.isEmpty() ? tableNameFromSql(TableName) : resolvedName_; }

// Looks up the table schema and checks the password when one was given and the table is encrypted.
// Dictionary connections and an empty Password skip that check. It then copies the columns,
// resolves the index fields and loads every row.
void Table::doOpen() {
  Database& d = db();
  const TableInfo& t = d.table(TableName);
  resolvedName_ = t.name;
  Connection* c = connection();
  if (!c->IsDictionary() && !Password.isEmpty() && d.isEncrypted(t.name) && !d.checkPassword(t.name, Password))
    throw DbError(QStringLiteral("Invalid table password for table %1").arg(t.name));
  tableInfo_ = &t;
  columns_ = t.columns;
  // Must come after tableInfo_ is set, since applyIndex resolves names against it.
  applyIndex(indexFields_);
  loadRows();
}

void Table::doClose() {
  tableInfo_ = nullptr;
  resolvedName_.clear();
}

// Maps index field names to column positions, and unknown names throw. Before open it only clears
// the list, and doOpen applies indexFields_ later.
void Table::applyIndex(const QStringList& fields) {
  indexCols_.clear();
  if (!tableInfo_) return;
  for (const QString& f : fields) {
    int i = tableInfo_->columnIndex(f);
    if (i < 0) throw DbError(QStringLiteral("Index field %1 not found in %2").arg(f, tableInfo_->name));
    indexCols_.push_back(i);
  }
}

// Reads every row with its rowid as the first result column, hence the +1 offsets. seenGen_ is
// taken before the read, so later writes by others make the table stale and are picked up on the
// next sync. byRowid_ indexes the same shared rows.
void Table::loadRows() {
  Database& d = db();
  seenGen_ = d.generation();
  QSqlQuery q(d.sql());
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT rowid, * FROM %1").arg(quoteIdent(tableInfo_->name))))
    throw DbError(QStringLiteral("%1: %2").arg(tableInfo_->name, q.lastError().text()));
  rows_.clear();
  byRowid_.clear();
  const int n = static_cast<int>(columns_.size());
  while (q.next()) {
    auto r = std::make_shared<Row>();
    r->rowid = q.value(0).toLongLong();
    r->values.resize(n);
    for (int i = 0; i < n; ++i) r->values[i] = fromFile(columns_[i], q.value(i + 1));
    byRowid_[r->rowid] = r;
    rows_.push_back(std::move(r));
  }
  sortRows();
}

// Orders rows by each index column in turn, then by rowid. No two distinct rows compare equal, so
// each has one position, and with no index fields the order is rowid order.
int Table::compareRows(const Row& a, const Row& b) const {
  for (int c : indexCols_) {
    int r = compareValue(columns_[c], a.values[c], b.values[c]);
    if (r) return r;
  }
  return a.rowid < b.rowid ? -1 : (a.rowid > b.rowid ? 1 : 0);
}

// Bounds are recomputed after sorting because the range limits are positions in the new order.
void Table::sortRows() {
  std::vector<std::shared_ptr<Row>> all = rows_.take();
  std::stable_sort(all.begin(), all.end(),
                   [this](const std::shared_ptr<Row>& a, const std::shared_ptr<Row>& b) { return compareRows(*a, *b) < 0; });
  rows_.assign(std::move(all));
  computeBounds();
}

// Allows fewer key values than index fields, for searches on leading fields, but more values
// throw. Each value is normalised with the width check off, so a longer text simply finds nothing.
std::vector<QVariant> Table::keyValues(const std::vector<QVariant>& key) const {
  if (key.size() > indexCols_.size())
    throw DbError(QStringLiteral("%1: %2 key values for index %3").arg(baseTable()).arg(key.size()).arg(IndexFieldNames()));
  std::vector<QVariant> out;
  for (size_t i = 0; i < key.size(); ++i) {
    ColumnInfo c = columns_[indexCols_[i]];
    c.width = 0;
    out.push_back(normalise(c, key[i]));
  }
  return out;
}

// Compares a row's leading index fields with the key, ignoring fields past the key's length, so a
// one-value key matches every row sharing the first field. With partial set and a text last field,
// a row whose text starts with the key value matches. For key "SM", "SMITH" gives 0, "SA" gives -1
// and "SZ" gives 1, compared case-sensitively.
int Table::compareRowToKey(const Row& r, const std::vector<QVariant>& key, bool partial) const {
  for (size_t i = 0; i < key.size(); ++i) {
    const ColumnInfo& c = columns_[indexCols_[i]];
    if (partial && i + 1 == key.size() && isTextType(c.type)) {
      QString h = valueText(r.values[indexCols_[i]]), w = valueText(key[i]);
      if (h.startsWith(w)) return 0;
      int x = QString::compare(h, w, Qt::CaseSensitive);
      return x < 0 ? -1 : 1;
    }
    int x = compareValue(c, r.values[indexCols_[i]], key[i]);
    if (x) return x;
  }
  return 0;
}

// Finds the first row not less than the key. This relies on rows_ being sorted by compareRows, so
// that rows matching a key prefix sit together.
int Table::lowerBound(const std::vector<QVariant>& key, bool partial) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), key, [&](const std::shared_ptr<Row>& r, const std::vector<QVariant>& k) {
    return compareRowToKey(*r, k, partial) < 0;
  });
  return static_cast<int>(it - rows_.begin());
}

// Finds the first row greater than the key. With a short key, that is past every row sharing the
// key's leading fields.
int Table::upperBound(const std::vector<QVariant>& key, bool partial) const {
  auto it = std::upper_bound(rows_.begin(), rows_.end(), key, [&](const std::vector<QVariant>& k, const std::shared_ptr<Row>& r) {
    return compareRowToKey(*r, k, partial) > 0;
  });
  return static_cast<int>(it - rows_.begin());
}

// Without a range every row is visible. With one, lo_ is the first row at or above the start and
// hi_ is just past the last row at or below the end. hi_ never drops below lo_, even when the end
// is below the start. For example, keys 1,2,2,3,5 with range 2..3 give lo_=1 and hi_=4.
void Table::computeBounds() {
  if (!rangeActive_) {
    lo_ = 0;
    hi_ = static_cast<int>(rows_.size());
    return;
  }
  lo_ = lowerBound(rangeStart_, false);
  hi_ = std::max(lo_, upperBound(rangeEnd_, false));
}

// Tries a binary search first, since rows_ is normally sorted. If the row's values no longer match
// its slot, it falls back to a linear scan. Returns -1 when the row is not present.
int Table::indexOfRow(const std::shared_ptr<Row>& row) const {
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row, [this](const std::shared_ptr<Row>& a, const std::shared_ptr<Row>& b) {
    return compareRows(*a, *b) < 0;
  });
  if (it != rows_.end() && *it == row) return static_cast<int>(it - rows_.begin());
  auto f = std::find(rows_.begin(), rows_.end(), row);
  return f == rows_.end() ? -1 : static_cast<int>(f - rows_.begin());
}

// Keeps rows_ in index order. An edited row is taken out of its old slot and re-inserted by key,
// so changing an index field moves it. New rows are also added to byRowid_.
int Table::placeRow(const std::shared_ptr<Row>& row, bool isNew, int oldIndex) {
  if (isNew) byRowid_[row->rowid] = row;
  else rows_.erase(rows_.begin() + oldIndex);
  // Appending in key order is the common case: check the end first.
  if (rows_.empty() || compareRows(*rows_.back(), *row) < 0) {
    rows_.push_back(row);
    return static_cast<int>(rows_.size()) - 1;
  }
  auto it = std::upper_bound(rows_.begin(), rows_.end(), row, [this](const std::shared_ptr<Row>& a, const std::shared_ptr<Row>& b) {
    return compareRows(*a, *b) < 0;
  });
  it = rows_.insert(it, row);
  return static_cast<int>(it - rows_.begin());
}

// Takes a semicolon-separated list and drops empty entries. While closed, the list is only stored
// for Open. While open, it posts pending edits, re-sorts, drops any range and keeps the cursor on
// the same row. applyIndex throws on an unknown name before indexFields_ is replaced.
void Table::setIndexFieldNames(const QString& fields) {
  QStringList list;
  for (const QString& f : fields.split(';', Qt::SkipEmptyParts)) list << f.trimmed();
  if (!Active()) {
    indexFields_ = list;
    return;
  }
  checkBrowse("setIndexFieldNames");
  std::shared_ptr<Row> cur = pos_ >= 0 ? rows_[pos_] : nullptr;
  applyIndex(list);
  indexFields_ = list;
  rangeActive_ = false;
  sortRows();
  pos_ = cur ? indexOfRow(cur) : seek(visLo(), 1);
  eof_ = bof_ = pos_ < 0;
}

// Finds a named index in the schema, with an exact, case-sensitive match, and switches to its
// fields. An empty name clears the index. Before open, the schema is read through the connection.
void Table::setIndexName(const QString& name) {
  if (name.trimmed().isEmpty()) {
    setIndexFieldNames(QString());
    return;
  }
  const TableInfo* t = tableInfo_;
  std::unique_ptr<Connection> none;
  if (!t) t = &connection()->database().table(TableName);
  for (const IndexInfo& ii : t->indexes) {
    if (ii.name == name) {
      setIndexFieldNames(ii.fields.join(';'));
      return;
    }
  }
  throw DbError(QStringLiteral("Index %1 not found on table %2").arg(name, t->name));
}

// Works while closed by reading the schema through the connection.
QStringList Table::IndexNames() {
  const TableInfo* t = tableInfo_ ? tableInfo_ : &connection()->database().table(TableName);
  QStringList out;
  for (const IndexInfo& ii : t->indexes) out << ii.name;
  return out;
}

// Finds the first row in the visible range that matches the key and passes the filter. Matching
// rows are contiguous in index order, so the scan stops at the first non-match. The cursor stays
// put when nothing is found.
bool Table::findKeyImpl(const std::vector<QVariant>& values, bool partial) {
  checkBrowse("FindKey");
  if (indexCols_.empty()) throw DbError(QStringLiteral("%1: key search without index fields").arg(baseTable()));
  syncIfStale();
  std::vector<QVariant> key = keyValues(values);
  int i = std::max(lowerBound(key, partial), lo_);
  for (; i < hi_; ++i) {
    if (compareRowToKey(*rows_[i], key, partial) != 0) break;
    if (accepted(i)) {
      pos_ = i;
      bof_ = eof_ = false;
      rowChanged(true);
      return true;
    }
  }
  return false;
}

bool Table::FindKey(const std::vector<QVariant>& values) { return findKeyImpl(values, false); }
bool Table::FindKeyPartial(const std::vector<QVariant>& values) { return findKeyImpl(values, true); }

// Moves to the first visible accepted row at or after the key. When none exists, the cursor lands
// on the last visible row with eof_ set, and pos_ becomes -1 when nothing is visible.
void Table::FindNearest(const std::vector<QVariant>& values) {
  checkBrowse("FindNearest");
  if (indexCols_.empty()) throw DbError(QStringLiteral("%1: key search without index fields").arg(baseTable()));
  syncIfStale();
  std::vector<QVariant> key = keyValues(values);
  int i = seek(std::max(lowerBound(key, false), lo_), 1);
  if (i < 0) {
    // Nothing at or after the key: the cursor goes to the end.
    pos_ = seek(hi_ - 1, -1);
    eof_ = true;
    bof_ = pos_ < 0;
  } else {
    pos_ = i;
    bof_ = eof_ = false;
  }
  rowChanged(true);
}

// Each bound may be shorter than the index, covering leading fields only. The cursor moves to the
// first row of the range. The range is kept through later re-sorts via computeBounds, but
// setIndexFieldNames drops it.
void Table::SetRange(const std::vector<QVariant>& start, const std::vector<QVariant>& end) {
  checkBrowse("SetRange");
  if (indexCols_.empty()) throw DbError(QStringLiteral("%1: range without index fields").arg(baseTable()));
  syncIfStale();
  rangeStart_ = keyValues(start);
  rangeEnd_ = keyValues(end);
  rangeActive_ = true;
  computeBounds();
  pos_ = seek(lo_, 1);
  bof_ = true;
  eof_ = pos_ < 0;
  rowChanged(true);
}

// While closed, CancelRange only clears the flag.
void Table::CancelRange() {
  if (!Active()) {
    rangeActive_ = false;
    return;
  }
  checkBrowse("CancelRange");
  std::shared_ptr<Row> cur = pos_ >= 0 ? rows_[pos_] : nullptr;
  rangeActive_ = false;
  computeBounds();
  pos_ = cur ? indexOfRow(cur) : seek(lo_, 1);
  eof_ = bof_ = pos_ < 0;
  rowChanged(false);
}

// On an unencrypted table this enables encryption with the password. On an encrypted one it checks
// the password and throws when it does not match. Either way Password is stored for later opens.
// Works open or closed.
void Table::AdsEnableEncryption(const QString& password) {
  Database& d = Active() ? db() : connection()->database();
  QString name = Active() ? baseTable() : d.table(TableName).name;
  if (!d.isEncrypted(name)) {
    d.enableEncryption(name, password);
  } else if (!d.checkPassword(name, password)) {
    throw DbError(QStringLiteral("Invalid table password for table %1").arg(name));
  }
  Password = password;
}

// Deletes every row in one statement and marks the whole table changed for other datasets. An open
// table also clears its own rows and sets seenGen_ to the current generation, so its next sync
// does not reload them.
void Table::EmptyTable() {
  bool wasActive = Active();
  Database& d = wasActive ? db() : connection()->database();
  QString name = wasActive ? baseTable() : d.table(TableName).name;
  d.run(QStringLiteral("DELETE FROM %1").arg(quoteIdent(name)), {}, name).finish();
  d.noteTable(name);
  if (wasActive) {
    rows_.clear();
    byRowid_.clear();
    computeBounds();
    pos_ = -1;
    eof_ = bof_ = true;
    seenGen_ = d.generation();
  }
}

// Reloads all rows and tries to stay on the same rowid inside the visible range. If that row is
// gone, it moves to the row that now sorts in its place, or else to the last visible row. With no
// previous row, it goes to the first visible row.
void Table::reloadKeeping() {
  std::shared_ptr<Row> cur = pos_ >= 0 && pos_ < static_cast<int>(rows_.size()) ? rows_[pos_] : nullptr;
  qint64 rowid = cur ? cur->rowid : 0;
  loadRows();
  pos_ = -1;
  if (rowid) {
    for (int i = lo_; i < hi_; ++i)
      if (rows_[i]->rowid == rowid) {
        pos_ = i;
        break;
      }
  }
  if (pos_ < 0 && cur) {
    // The row is gone: stand on the row that now holds its place in the order.
    int i = std::lower_bound(rows_.begin(), rows_.end(), cur, [this](const std::shared_ptr<Row>& a, const std::shared_ptr<Row>& b) {
              return compareRows(*a, *b) < 0;
            }) - rows_.begin();
    pos_ = seek(std::max(i, lo_), 1);
    if (pos_ < 0) pos_ = seek(hi_ - 1, -1);
  }
  if (pos_ < 0 && !cur) pos_ = seek(lo_, 1);
}

// Catches up with writes made elsewhere since seenGen_. A global or full-table change forces a
// reload. Otherwise the journal lists the changed rowids, minus those this dataset wrote itself.
// Each listed row is re-read by rowid and re-inserted in key order, or dropped if it is gone. Runs
// only in Browse, so a pending edit is never overwritten.
void Table::syncIfStale() {
  if (!Active() || state_ != DatasetState::Browse) return;
  Database& d = db();
  if (seenGen_ >= d.generation()) return;
  const Database::Journal* j = d.journal(baseTable());
  quint64 seen = seenGen_;
  // seen keeps the old generation for the checks below, while seenGen_ already moves to the
  // current one.
  seenGen_ = d.generation();
  if (d.globalFullGen() > seen || (j && j->fullGen > seen)) {
    reloadKeeping();
    return;
  }
  if (!j || j->lastGen <= seen) return;
  std::vector<qint64> changed;
  // Walks the journal newest first and stops at the first entry not newer than seen, so entries
  // must be kept in generation order.
  for (auto it = j->changes.rbegin(); it != j->changes.rend() && it->gen > seen; ++it)
    if (it->writer != writerId_) changed.push_back(it->rowid);
  if (changed.empty()) return;
  // Sorting and removing duplicates means each rowid is re-read once, however many times it was
  // written.
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  // With many changes, more than 64 and more than one eighth of the loaded rows, a full reload
  // replaces the row-by-row reads. For example, 100 changes over 500 rows give 800 > 500, so the
  // table reloads. With 1000 rows, 800 ≤ 1000, so the rows are read one by one.
  if (changed.size() > 64 && changed.size() * 8 > rows_.size()) {
    reloadKeeping();
    return;
  }
  std::shared_ptr<Row> cur = pos_ >= 0 && pos_ < static_cast<int>(rows_.size()) ? rows_[pos_] : nullptr;
  QString sql = QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid=?").arg(quoteIdent(tableInfo_->name));
  const int n = static_cast<int>(columns_.size());
  bool curGone = false;
  for (qint64 rowid : changed) {
    auto known = byRowid_.find(rowid);
    std::shared_ptr<Row> existing = known == byRowid_.end() ? nullptr : known->second;
    if (existing) {
      // The row is found while it still holds its old values, so the binary search in indexOfRow
      // still finds it.
      int at = indexOfRow(existing);
      if (at >= 0) rows_.erase(rows_.begin() + at);
      byRowid_.erase(known);
    }
    QSqlQuery& q = d.run(sql, {rowid}, tableInfo_->name);
    if (q.next()) {
      // The existing Row object is reused, so cur keeps pointing at it and now sees the updated
      // values.
      auto r = existing ? existing : std::make_shared<Row>();
      r->rowid = rowid;
      r->values.resize(n);
      for (int i = 0; i < n; ++i) r->values[i] = fromFile(columns_[i], q.value(i + 1));
      auto it = std::upper_bound(rows_.begin(), rows_.end(), r, [this](const std::shared_ptr<Row>& a, const std::shared_ptr<Row>& b) {
        return compareRows(*a, *b) < 0;
      });
      rows_.insert(it, r);
      byRowid_[rowid] = r;
    } else if (existing == cur) {
      curGone = true;
    }
    q.finish();
  }
  computeBounds();
  if (cur && !curGone) {
    pos_ = indexOfRow(cur);
  } else if (cur) {
    int i = std::lower_bound(rows_.begin(), rows_.end(), cur, [this](const std::shared_ptr<Row>& a, const std::shared_ptr<Row>& b) {
              return compareRows(*a, *b) < 0;
            }) - rows_.begin();
    pos_ = seek(std::max(i, lo_), 1);
    if (pos_ < 0) pos_ = seek(hi_ - 1, -1);
  }
  if (pos_ < 0) eof_ = bof_ = true;
}

// ---------------------------------------------------------------------------------------------
// Query

void Query::ParamByName(const QString& name, const QVariant& value) {
  // Names are stored upper-cased without a leading colon, so ":EmpNo" and "empno" set the same
  // parameter.
  QString n = name.trimmed().toUpper();
  if (n.startsWith(':')) n = n.mid(1);
  params_[n] = value;
}

// The name is trimmed and upper-cased but keeps any colon, so it must be given without one.
QVariant Query::paramValue(const QString& name) const {
  auto it = params_.find(name.trimmed().toUpper());
  return it == params_.end() ? QVariant() : it->second;
}

// Keyed by the bare upper-case table name, so "[EMP.ADT]" and "emp" share one entry.
void Query::setTablePassword(const QString& table, const QString& password) {
  passwords_[tableNameFromSql(table).toUpper()] = password;
}

// For each table that has a password and is encrypted, the password must check out when the SQL
// mentions the table as a whole word, in any case. Tables the SQL does not mention are not
// checked. Dictionary connections skip the whole check.
void Query::checkPasswords(const QString& sql) const {
  Connection* c = connection();
  if (c->IsDictionary() || passwords_.empty()) return;
  Database& d = c->database();
  for (auto& [table, pwd] : passwords_) {
    if (!d.isEncrypted(table)) continue;
    QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(table)), QRegularExpression::CaseInsensitiveOption);
    if (word.match(sql).hasMatch() && !d.checkPassword(table, pwd))
      throw DbError(QStringLiteral("Invalid table password for table %1").arg(table));
  }
}

// Produces one value per placeholder name, in order, so a name used twice is bound twice. Missing
// parameters bind as NULL. Dates, date-times, bools and Currency are converted to their stored
// forms.
static std::vector<QVariant> bindValues(const std::vector<QString>& names, const std::map<QString, QVariant>& params) {
  std::vector<QVariant> out;
  for (const QString& n : names) {
    auto it = params.find(n);
    QVariant v = it == params.end() ? QVariant() : it->second;
    // Dates go in as date text, the form the file stores them in.
    if (v.typeId() == QMetaType::QDate) v = v.toDate().isValid() ? QVariant(v.toDate().toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    else if (v.typeId() == QMetaType::QDateTime) v = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (v.typeId() == QMetaType::Bool) v = qint64(v.toBool() ? 1 : 0);
    else if (v.typeId() == QMetaType::fromType<vh::Currency>().id()) v = v.value<vh::Currency>().toDouble();
    out.push_back(v);
  }
  return out;
}

// Gets a cached plan for the SQL text, holding the translated SQL, the parameter names and whether
// the result is live on one base table. A live plan returns rowid first, hence first=1. Columns
// from the base table keep their schema info, while other columns take their type from their first
// non-null value. All rows are read before any conversion, because those types are known only
// afterwards.
void Query::doOpen() {
  Database& d = db();
  QString raw = sqlText();
  checkPasswords(raw);
  Database::QueryPlan& plan = d.queryPlan(raw, RequestLive);
  const bool live = plan.live;
  const TableInfo* base = plan.base;
  liveTable_ = live ? base->name : QString();
  tableInfo_ = live ? base : nullptr;
  QSqlQuery& q = d.statement(plan.runSql);
  auto vals = bindValues(plan.names, params_);
  for (int i = 0; i < static_cast<int>(vals.size()); ++i) q.bindValue(i, vals[i]);
  if (!q.exec()) {
    QString msg = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
    q.finish();
    throw DbError(QStringLiteral("%1 SQL : %2").arg(msg, raw));
  }
  QSqlRecord rec = q.record();
  int first = live ? 1 : 0;
  // The mapping from result columns to base-table columns is worked out once per plan and cached
  // in it.
  if (!plan.columnsKnown) {
    plan.baseColumn.clear();
    for (int i = first; i < rec.count(); ++i) plan.baseColumn.push_back(base ? base->columnIndex(rec.fieldName(i)) : -1);
    plan.columnsKnown = true;
  }
  columns_.clear();
  for (int i = first; i < rec.count(); ++i) {
    ColumnInfo c;
    int ti = i - first < static_cast<int>(plan.baseColumn.size()) ? plan.baseColumn[i - first] : -1;
    if (ti >= 0) {
      c = base->columns[ti];
    } else {
      c.type = FieldType::Float;  // refined below from the first value
      c.width = 0;
      c.decimals = -1;  // marks an inferred column
    }
    c.name = rec.fieldName(i);
    columns_.push_back(c);
  }
  const int n = static_cast<int>(columns_.size());
  std::vector<bool> inferred(n);
  for (int i = 0; i < n; ++i) inferred[i] = columns_[i].decimals == -1;
  std::vector<std::vector<QVariant>> rawRows;
  std::vector<qint64> rowids;
  while (q.next()) {
    std::vector<QVariant> r(n);
    for (int i = 0; i < n; ++i) r[i] = q.value(i + first);
    rowids.push_back(live ? q.value(0).toLongLong() : 0);
    rawRows.push_back(std::move(r));
  }
  q.finish();  // the statement is kept for the next open of the same text
  for (int i = 0; i < n; ++i) {
    if (!inferred[i]) continue;
    FieldType t = FieldType::Text;
    bool seen = false;
    for (auto& r : rawRows) {
      if (r[i].isNull()) continue;
      // A computed column whose first non-null value is a LongLong becomes Integer, and a Double
      // becomes Float. Any other type, or a column that is all NULL, becomes Text.
      int id = r[i].typeId();
      t = (id == QMetaType::LongLong || id == QMetaType::Int) ? FieldType::Integer
          : (id == QMetaType::Double)                          ? FieldType::Float
                                                               : FieldType::Text;
      seen = true;
      break;
    }
    if (!seen) t = FieldType::Text;
    columns_[i].type = t;
    // Setting decimals to 0 clears the -1 marker that flagged the column as inferred.
    columns_[i].decimals = 0;
  }
  rows_.clear();
  rows_.reserve(rawRows.size());
  for (size_t k = 0; k < rawRows.size(); ++k) {
    auto row = std::make_shared<Row>();
    row->rowid = rowids[k];
    row->values.resize(n);
    for (int i = 0; i < n; ++i) row->values[i] = fromFile(columns_[i], rawRows[k][i]);
    rows_.push_back(std::move(row));
  }
}

// Closes any open result first. Each statement in the text is translated, bound and run in turn,
// and the return value is the total affected rows. If a statement fails, the ones before it have
// already run.
int Query::ExecSQL() {
  if (Active()) Close();
  Connection* c = connection();
  Database& d = c->database();
  QString raw = sqlText();
  checkPasswords(raw);
  int changed = 0;
  for (const QString& stmt : sqltext::splitStatements(raw)) {
    std::vector<QString> names;
    QString sql = sqltext::translate(stmt, &names);
    auto vals = bindValues(names, params_);
    QString target = sqltext::writtenTable(sql);
    // Open tables catch up row by row when the statement says which rows it touches.
    std::vector<qint64> touched;
    bool rowsKnown = false;
    static const QRegularExpression delOrUpd(QStringLiteral("^\\s*(DELETE|UPDATE)\\b"), QRegularExpression::CaseInsensitiveOption);
    QString where;
    int marks = 0;
    // For a DELETE or UPDATE with a readable WHERE clause on a known table, the rows it will touch
    // are found first. A SELECT rowid with the same WHERE and its bound values does this, so open
    // tables can later re-read just those rows.
    if (!target.isEmpty() && delOrUpd.match(sql).hasMatch() && sqltext::whereClause(sql, &where, &marks) &&
        marks <= static_cast<int>(vals.size()) && d.findTable(target)) {
      QSqlQuery probe(d.sql());
      probe.setForwardOnly(true);
      if (probe.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(quoteIdent(d.findTable(target)->name), where))) {
        // The WHERE placeholders are taken as the last `marks` values, since they come after any
        // SET values in an UPDATE.
        for (int i = 0; i < marks; ++i) probe.bindValue(i, vals[vals.size() - marks + i]);
        if (probe.exec()) {
          rowsKnown = true;
          while (probe.next() && rowsKnown) {
            touched.push_back(probe.value(0).toLongLong());
            // Past 5000 rows the list is abandoned, and the whole table is noted instead.
            if (touched.size() > 5000) rowsKnown = false;
          }
        }
      }
    }
    QSqlQuery q(d.sql());
    if (!q.prepare(sql)) throw DbError(QStringLiteral("%1 SQL : %2").arg(q.lastError().text(), stmt));
    for (int i = 0; i < static_cast<int>(vals.size()); ++i) q.bindValue(i, vals[i]);
    if (!q.exec()) {
      QString msg = q.lastError().databaseText().isEmpty() ? q.lastError().text() : q.lastError().databaseText();
      throw DbError(QStringLiteral("%1 SQL : %2").arg(msg, stmt));
    }
    changed += std::max(0, q.numRowsAffected());
    // A non-SELECT statement with no written table, such as a schema change, drops the cached
    // schema and marks every table changed.
    if (target.isEmpty()) {
      if (!sqltext::isSelect(sql)) {
        d.invalidateSchema();
        d.noteAll();
      }
    } else if (rowsKnown) {
      // Writer 0 belongs to no dataset, so every open table re-reads these rows.
      for (qint64 r : touched) d.noteRow(target, r, 0);
    } else {
      d.noteTable(target);
    }
  }
  return changed;
}

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Connection* c, const QString& sql) : connection_(c) {
  // Exactly one statement is allowed. It is translated once here, and each exec reuses it with its
  // parameter names.
  std::vector<QString> stmts = sqltext::splitStatements(sql);
  if (stmts.size() != 1) throw DbError(QStringLiteral("A statement holds exactly one SQL statement: %1").arg(sql));
  sql_ = sqltext::translate(stmts[0], &names_);
  table_ = sqltext::writtenTable(sql_);
  static const QRegularExpression insert(QStringLiteral("^\\s*(INSERT|REPLACE)\\b"), QRegularExpression::CaseInsensitiveOption);
  isInsert_ = insert.match(sql_).hasMatch();
}

// Uses the same name rules as Query::ParamByName. Bound values persist between exec calls.
void Statement::bind(const QString& name, const QVariant& value) {
  QString n = name.trimmed().toUpper();
  if (n.startsWith(':')) n = n.mid(1);
  values_[n] = value;
}

// A single-row insert notes just its new rowid. Any other change to a named table marks the whole
// table. When no table is named, "statement" is the label passed to write.
int Statement::exec() {
  Database& d = connection_->database();
  int changed = d.write(sql_, bindValues(names_, values_), table_.isEmpty() ? QStringLiteral("statement") : table_, &lastRowid_);
  if (!table_.isEmpty()) {
    if (isInsert_ && changed == 1) d.noteRow(table_, lastRowid_, 0);
    else if (changed > 0) d.noteTable(table_);
  }
  return changed;
}

// ---------------------------------------------------------------------------------------------
// Schema

QString schemaSql(const QString& script) {
  // Text columns never hold NULL: the empty text is their one empty value.
  static const QRegularExpression textCol(
      QStringLiteral("^(\\s*(?:\"[^\"]+\"|\\w+)\\s+(?:CHAR|VARCHAR|MEMO|TIME)\\b(?:\\s*\\(\\s*\\d+\\s*\\))?)(\\s*,?\\s*)$"),
      QRegularExpression::CaseInsensitiveOption);
  // A line that declares only one CHAR, VARCHAR, MEMO or TIME column, with an optional size, gets
  // NOT NULL ON CONFLICT REPLACE DEFAULT '' before its trailing comma. For example "  Name
  // CHAR(30)," becomes "  Name CHAR(30) NOT NULL ON CONFLICT REPLACE DEFAULT '',". SQLite then
  // stores the default whenever NULL is written. Lines with anything else after the type are left
  // alone.
  QStringList lines = script.split('\n');
  for (QString& line : lines) {
    auto m = textCol.match(line);
    if (m.hasMatch()) line = m.captured(1) + QStringLiteral(" NOT NULL ON CONFLICT REPLACE DEFAULT ''") + m.captured(2);
  }
  return lines.join('\n');
}

QStringList schemaScripts() {
  // The static initialiser registers the resource once, even with concurrent callers, as C++
  // guarantees for function-local statics.
  static const bool once = (initSchemaResource(), true);
  (void)once;
  QDir dir(QStringLiteral(":/schema"));
  QStringList out;
  // Scripts run in file-name order, so a script that depends on another must sort after it. Files
  // that cannot be opened are skipped.
  for (const QString& n : dir.entryList(QStringList{QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(n));
    if (f.open(QIODevice::ReadOnly)) out << schemaSql(QString::fromUtf8(f.readAll()));
  }
  return out;
}

// Refuses to use a path where the database file already exists, and creates missing folders. It
// runs every schema statement in one transaction and rolls back on the first failure, so none of
// the schema is committed then.
void createPayrollDatabase(const QString& connectPath) {
  QString file = databaseFileFor(connectPath);
  if (file.isEmpty()) throw DbError(QStringLiteral("No database path given"));
  if (QFileInfo::exists(file)) throw DbError(QStringLiteral("A database exists already at %1").arg(connectPath));
  QDir().mkpath(QFileInfo(file).absolutePath());
  auto d = Database::open(file);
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
  // Drops the cached schema so the tables just created are read fresh.
  d->invalidateSchema();
}

}  // namespace vh::db
