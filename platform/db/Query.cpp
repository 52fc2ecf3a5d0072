// Queries: SQL text with named parameters, opened as a dataset of the rows it selects (a live
// query on one table writes edits back by rowid, checked like a table's), or run as statements.
#include <QRegularExpression>

#include <algorithm>
#include <string_view>

#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"
#include "platform/db/ResultStore.h"
#include "platform/db/SqlText.h"

namespace vh::db {

using namespace detail;

// The name is trimmed, upper-cased and loses one leading colon, so ":id", "ID" and " Id " all set
// the same parameter, and a later call replaces an earlier value.
void Query::ParamByName(const QString& name, const QVariant& value) {
  QString n = name.trimmed().toUpper();
  if (n.startsWith(':')) n = n.mid(1);
  params_[n] = value;
}

// Looks the name up trimmed and upper-cased; a name never set gives an invalid QVariant.
QVariant Query::paramValue(const QString& name) const {
  auto it = params_.find(name.trimmed().toUpper());
  return it == params_.end() ? QVariant() : it->second;
}

// Keyed by the table name taken from the given text, upper-cased, so the whole-word match in
// checkPasswords ignores case.
void Query::setTablePassword(const QString& table, const QString& password) {
  passwords_[tableNameFromSql(table).toUpper()] = password;
}

// Runs before any statement is prepared; dictionary connections and queries with no passwords skip
// it entirely.
void Query::checkPasswords(const QString& sql) const {
  Connection* c = connection();
  if (c->IsDictionary() || passwords_.empty()) return;
  Database& d = c->database();
  for (auto& [table, pwd] : passwords_) {
    if (!d.isEncrypted(table)) continue;
    // Whole-word and case-insensitive: a password for EMP is checked for "select * from emp" but
    // not for "select * from employee". Tables the SQL does not name are never checked.
    QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(table)), QRegularExpression::CaseInsensitiveOption);
    if (word.match(sql).hasMatch() && !d.checkPassword(table, pwd))
      throw DbError(QStringLiteral("Invalid table password for table %1").arg(table));
  }
}

void Query::doOpen() {
  Database& d = db();
  QString raw = sqlText();
  checkPasswords(raw);
  // The plan is cached by the database and shared by every query with this text, so the column
  // mapping filled in below is worked out once per text.
  Database::QueryPlan& plan = d.queryPlan(raw, RequestLive);
  const bool live = plan.live;
  const TableInfo* base = plan.base;
  liveTable_ = live ? base->name : QString();
  tableInfo_ = live ? base : nullptr;
  d.checkTransaction();
  sqlite3_stmt* st = d.prepared(plan.runSql, QStringLiteral("query"));
  auto vals = bindValues(plan.names, params_);
  for (int i = 0; i < static_cast<int>(vals.size()); ++i) Database::bindValue(st, i + 1, vals[i]);
  // A live plan's statement returns the rowid as column 0, ahead of the visible columns; every
  // column index below is shifted by this.
  const int first = live ? 1 : 0;
  const int count = sqlite3_column_count(st);
  if (!plan.columnsKnown) {
    plan.baseColumn.clear();
    for (int i = first; i < count; ++i)
      plan.baseColumn.push_back(base ? base->columnIndex(QString::fromUtf8(sqlite3_column_name(st, i))) : -1);
    plan.columnsKnown = true;
  }
  columns_.clear();
  for (int i = first; i < count; ++i) {
    ColumnInfo c;
    // Guards against a cached mapping shorter than this statement's columns; any extra column is
    // typed from its values.
    int ti = i - first < static_cast<int>(plan.baseColumn.size()) ? plan.baseColumn[i - first] : -1;
    if (ti >= 0) {
      c = base->columns[ti];
    } else {
      c.type = FieldType::Text;  // settled by the first value that is not NULL
      c.width = 0;
      c.decimals = -1;           // marks an inferred column
    }
    c.name = QString::fromUtf8(sqlite3_column_name(st, i));
    columns_.push_back(c);
  }
  const int n = static_cast<int>(columns_.size());
  // Columns the schema does not type take the type of their first value that is not NULL.
  std::vector<int> unknown;
  for (int i = 0; i < n; ++i)
    if (columns_[i].decimals == -1) unknown.push_back(i);
  // The store is reused across opens; its limit is read from the process-wide setting each time,
  // so a changed limit takes effect at the next open.
  if (!store_) store_ = std::make_shared<ResultStore>();
  store_->clear();
  store_->setMemoryLimit(resultMemoryLimit());
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    store_->append(st, count);
    // k only advances past a NULL; a settled column is erased in place, so later rows stop testing
    // it. A column that is NULL in row 1 and 5 in row 2 becomes Integer at row 2.
    for (size_t k = 0; k < unknown.size();) {
      const int i = unknown[k];
      const int t = sqlite3_column_type(st, i + first);
      if (t == SQLITE_NULL) {
        ++k;
        continue;
      }
      // Blobs fall under Text here, like texts.
      columns_[i].type = t == SQLITE_INTEGER ? FieldType::Integer : (t == SQLITE_FLOAT ? FieldType::Float : FieldType::Text);
      columns_[i].decimals = 0;
      unknown.erase(unknown.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  if (rc != SQLITE_DONE) {
    // The message is taken before the reset, which may replace the connection's error text.
    QString msg = d.errorText();
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // The rows already stored are dropped, so a failed open holds nothing.
    store_->clear();
    // Gives the database a chance to throw its own error before the statement's failure is
    // reported.
    d.throwIfWatchStopped();
    throw d.statementFailed(QStringLiteral("%1 SQL : %2").arg(msg, raw), rc, false);
  }
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  // A column that held only NULL reads as the empty text.
  for (int i : unknown) {
    columns_[i].type = FieldType::Text;
    columns_[i].decimals = 0;
  }
  // Values are converted as they are decoded, by the column types settled above: a text column's
  // NULL reads "" wherever it came in the result.
  winLo_ = 0;
  if (live) {
    // A live query edits its rows in place: they are held decoded, the encoded copy let go.
    windowed_ = false;
    // Every row is decoded into rows_ here; the whole result stays in memory for as long as the
    // query is open.
    for (size_t r = 0; r < store_->size(); ++r) rows_.push_back(decodeRow(r));
    store_->clear();
    return;
  }
  windowed_ = true;
  // A read-only result keeps only a window of decoded rows; toStart decodes the first 64
  // (kWindowStart).
  toStart();
}

namespace {
qint64 gResultMemoryLimit = 16 * 1024 * 1024;
constexpr size_t kWindowStart = 64;   // rows decoded at open, First or Last
constexpr size_t kWindowStep = 256;   // rows decoded at once while walking
// extend passes this cap to growWindow, which trims the window when it grows past it.
constexpr int kMaxWindow = 512;       // rows held decoded at most (more only while a filter skips rows)

// Only trailing spaces go, not tabs or newlines: "ab  " becomes "ab", and "   " becomes empty.
std::string_view rstripBytes(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}
}  // namespace

// A negative limit is taken as 0.
void Query::setResultMemoryLimit(qint64 bytes) { gResultMemoryLimit = std::max<qint64>(0, bytes); }
qint64 Query::resultMemoryLimit() { return gResultMemoryLimit; }
// True only for a read-only result whose store has written at least one block to its file.
bool Query::resultOnDisk() const { return windowed_ && store_ && store_->onDisk(); }

void Query::doClose() {
  if (store_) store_->clear();
  windowed_ = false;
  winLo_ = 0;
}

// The cursor walks the row's values in order, so every branch must consume exactly one value or
// each later column would read its neighbour's value.
std::shared_ptr<Row> Query::decodeRow(size_t i) {
  const size_t n = columns_.size();
  auto row = std::make_shared<Row>(n);
  ResultStore::Cursor c{store_->row(i)};
  // In a live query the first stored value is the rowid, taken before the visible columns.
  if (!liveTable_.isEmpty()) row->rowid = c.tag() == ResultStore::Integer ? c.integer() : c.value().toLongLong();
  for (size_t j = 0; j < n; ++j) {
    const ColumnInfo& col = columns_[j];
    const ResultStore::Tag tag = c.tag();
    // A NULL in a text column goes through text(), which steps past it and returns nothing, so it
    // reads as "" like an empty text.
    if (isTextType(col.type) && (tag == ResultStore::Text || tag == ResultStore::EmptyText || tag == ResultStore::Null)) {
      // Texts are made QStrings when first read (Row keeps their bytes until then).
      std::string_view t = rstripBytes(c.text());
      if (t.empty()) row->set(j, QString(QLatin1String("")));
      else row->setPendingText(j, t.data(), t.size(), false);
    } else if ((col.type == FieldType::Date || col.type == FieldType::DateTime) && (tag == ResultStore::Text || tag == ResultStore::EmptyText)) {
      std::string_view t = c.text();
      row->setPendingText(j, t.data(), t.size(), true);
    } else if (tag == ResultStore::Null) {
      // Leaves the column unset, so it reads as NULL.
      c.skip();
    } else if (tag == ResultStore::Integer && (col.type == FieldType::Integer || col.type == FieldType::AutoInc || col.type == FieldType::Logical)) {
      row->set(j, QVariant(c.integer()));
    } else if (tag == ResultStore::Real && (col.type == FieldType::Money || col.type == FieldType::Float || col.type == FieldType::Numeric)) {
      row->set(j, QVariant(c.real()));
    } else {
      // Any other pairing, such as a real in an integer column or a blob, is converted by fromFile
      // from the generic value.
      row->set(j, fromFile(col, c.value()));
    }
  }
  return row;
}

// pos_ of -1 puts the position before the window's first row; the caller then seeks to the row it
// wants.
void Query::loadWindow(size_t lo, size_t hi) {
  rows_.clear();
  for (size_t i = lo; i < hi; ++i) rows_.push_back(decodeRow(i));
  winLo_ = lo;
  pos_ = -1;
}

// The rows of a read-only result never change while it is open: a window already at the start
// (or the end) is kept as it is.
void Query::toStart() {
  if (!windowed_) return;
  if (winLo_ == 0 && !rows_.empty()) {
    pos_ = -1;
    return;
  }
  loadWindow(0, std::min(store_->size(), kWindowStart));
}

void Query::toEnd() {
  if (!windowed_) return;
  const size_t n = store_->size();
  if (!rows_.empty() && winLo_ + rows_.size() == n) {
    pos_ = -1;
    return;
  }
  // With fewer than 64 rows the window is the whole result, starting at 0.
  loadWindow(n - std::min(n, kWindowStart), n);
}

// shift reports to the caller how far held positions moved; false means there was nothing further
// to decode in that direction.
bool Query::extend(int step, int& shift) {
  shift = 0;
  if (!windowed_) return false;
  const size_t n = store_->size();
  if (step > 0) {
    const size_t hi = winLo_ + rows_.size();
    if (hi >= n) return false;
    const size_t add = std::min(kWindowStep, n - hi);
    std::vector<std::shared_ptr<Row>> got;
    got.reserve(add);
    for (size_t i = hi; i < hi + add; ++i) got.push_back(decodeRow(i));
    // winLo_ moves forward by the count growWindow returns, so it keeps naming the store index of
    // the first held row, e.g. 0 becomes 256 when 256 rows are added to a full 512.
    winLo_ += static_cast<size_t>(growWindow(std::move(got), 1, kMaxWindow, shift));
    return true;
  }
  if (winLo_ == 0) return false;
  const size_t add = std::min(kWindowStep, winLo_);
  std::vector<std::shared_ptr<Row>> got;
  got.reserve(add);
  for (size_t i = winLo_ - add; i < winLo_; ++i) got.push_back(decodeRow(i));
  growWindow(std::move(got), -1, kMaxWindow, shift);
  // Prepended rows start add rows earlier, so winLo_ drops by add whatever growWindow keeps.
  winLo_ -= add;
  return true;
}

// Moves the decoded rows out, so a scan can load other windows and restoreWindow can put the exact
// state back.
Query::Window Query::saveWindow() { return Window{takeRows(), winLo_}; }

void Query::restoreWindow(Window&& w) {
  putRows(std::move(w.held));
  winLo_ = w.lo;
}

int Query::countRows() {
  if (!windowed_) return Dataset::countRows();
  // Without a filter every stored row counts, and nothing has to be decoded.
  if (!Filtered || !OnFilterRecord) return static_cast<int>(store_->size());
  Window saved = saveWindow();
  int n = 0;
  try {
    toStart();
    for (int i = seek(0, 1); i >= 0; i = seek(i + 1, 1)) ++n;
  } catch (...) {
    // The caller's window and position are restored even when the filter throws.
    restoreWindow(std::move(saved));
    throw;
  }
  restoreWindow(std::move(saved));
  return n;
}

bool Query::gotoRow(qint64 rowid) {
  if (!windowed_) return Dataset::gotoRow(rowid);
  // The rows of a read-only result carry no rowid (0): the bookmark 0 is its first row.
  if (rowid != 0) return false;
  Window saved = saveWindow();
  toStart();
  // seek finds the first row the filter accepts; when none does, the previous window is put back.
  const int p = seek(0, 1);
  if (p < 0) {
    restoreWindow(std::move(saved));
    return false;
  }
  pos_ = p;
  bof_ = eof_ = false;
  rowChanged(true);
  return true;
}

bool Query::locateRow(const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt) {
  if (!windowed_) return Dataset::locateRow(idx, want, opt);
  // The encoded rows are searched without decoding them: the wanted columns in the order they
  // lie in a row, a text compared exactly on its UTF-8 bytes.
  std::vector<size_t> order(idx.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Sorting by column index lets the cursor move forward only; for idx {3, 1} column 1 is compared
  // before column 3.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return idx[a] < idx[b]; });
  const bool exact = !opt.caseInsensitive && !opt.partialKey;
  std::vector<QByteArray> wantBytes(idx.size());
  for (size_t k = 0; k < idx.size(); ++k)
    if (exact && isTextType(columns_[idx[k]].type)) wantBytes[k] = valueText(want[k]).toUtf8();
  const size_t n = store_->size();
  for (size_t r = 0; r < n; ++r) {
    ResultStore::Cursor c{store_->row(r)};
    int col = 0;
    bool match = true;
    for (size_t k : order) {
      for (; col < idx[k]; ++col) c.skip();
      const ColumnInfo& info = columns_[idx[k]];
      const ResultStore::Tag tag = c.tag();
      if (exact && isTextType(info.type) && (tag == ResultStore::Text || tag == ResultStore::EmptyText || tag == ResultStore::Null)) {
        std::string_view t = rstripBytes(c.text());
        // Trailing spaces are stripped from the stored text only, so "ab" finds a stored "ab  "
        // but a wanted "ab " finds nothing.
        match = t.size() == static_cast<size_t>(wantBytes[k].size()) && t == std::string_view(wantBytes[k].constData(), t.size());
      } else {
        QVariant v = c.value();
        match = valueMatches(info, fromFile(info, v), want[k], opt);
      }
      ++col;
      if (!match) break;
    }
    if (!match) continue;
    Window saved = saveWindow();
    // The window starts at the matching row, so the match is at position 0 for the filter check.
    loadWindow(r, std::min(n, r + kWindowStart));
    // A row the filter rejects does not count as found: the old window comes back and the search
    // goes on.
    if (!accepted(0)) {
      restoreWindow(std::move(saved));
      continue;
    }
    pos_ = 0;
    bof_ = eof_ = false;
    rowChanged(true);
    return true;
  }
  return false;
}

int Query::ExecSQL() {
  // An open dataset is closed first, so its window and cached statement are released before the
  // statements run.
  if (Active()) Close();
  Connection* c = connection();
  Database& d = c->database();
  QString raw = sqlText();
  checkPasswords(raw);
  static const QRegularExpression dml(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|REPLACE|SELECT|WITH)\\b"),
                                      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression writes(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|REPLACE)\\b"), QRegularExpression::CaseInsensitiveOption);
  d.checkTransaction();
  int changed = 0;
  for (const QString& stmt : sqltext::splitStatements(raw)) {
    std::vector<QString> names;
    QString sql = sqltext::translate(stmt, &names);
    auto vals = bindValues(names, params_);
    QString target = sqltext::writtenTable(sql);
    // INSERT, UPDATE, DELETE, REPLACE, SELECT and WITH statements go through the database's cache
    // of prepared statements; any other is prepared here and finalized after its run.
    const bool cached = dml.match(sql).hasMatch();
    sqlite3_stmt* st = nullptr;
    if (cached) {
      try {
        st = d.prepared(sql, QStringLiteral("query"));
      } catch (const DbError&) {
        // The cache's error is reported again with this statement's text.
        throw DbError(QStringLiteral("%1 SQL : %2").arg(d.errorText(), stmt));
      }
    } else {
      QByteArray text = sql.toUtf8();
      if (sqlite3_prepare_v2(d.handle(), text.constData(), static_cast<int>(text.size()), &st, nullptr) != SQLITE_OK)
        throw d.statementFailed(QStringLiteral("%1 SQL : %2").arg(d.errorText(), stmt), sqlite3_extended_errcode(d.handle()),
                                !sqltext::isSelect(sql));
    }
    // Each statement is released before the next is prepared, on success and on failure alike.
    auto release = [&] {
      if (!st) return;
      if (cached) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
      } else {
        sqlite3_finalize(st);
      }
      st = nullptr;
    };
    for (int i = 0; i < static_cast<int>(vals.size()); ++i) Database::bindValue(st, i + 1, vals[i]);
    int rc;
    // Rows a SELECT returns are stepped through and dropped.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      QString msg = d.errorText();
      release();
      throw d.statementFailed(QStringLiteral("%1 SQL : %2").arg(msg, stmt), rc, !sqltext::isSelect(sql));
    }
    // Only the four writing verbs add to the count, so a WITH that writes adds nothing.
    if (writes.match(sql).hasMatch()) changed += sqlite3_changes(d.handle());
    release();
    // Open tables re-read their window at their next movement.
    if (target.isEmpty()) {
      // A statement with no written table that is not a SELECT, such as CREATE TABLE, may have
      // changed the schema, so every table is noted as changed.
      if (!sqltext::isSelect(sql)) {
        d.invalidateSchema();
        d.noteAll();
      }
    } else {
      d.noteTable(target);
    }
  }
  return changed;
}

}  // namespace vh::db
