// Tables: the rows of one table in index order, read from the file on demand through keyset
// queries on the active index, with a bounded window of rows held around the cursor.
#include <algorithm>

#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"

namespace vh::db {

using namespace detail;

namespace {

constexpr int kOpenBatch = 4;     // rows read at open or First/Last
constexpr int kBatch = 256;       // rows read at once while walking
constexpr int kMaxWindow = 512;   // rows held at most (more only while a filter skips rows)

int tailRank(int tail) { return tail == 0 ? 0 : (tail == 2 ? 1 : 2); }  // Low, Rowid, High

}  // namespace

QString Table::baseTable() const { return resolvedName_.isEmpty() ? tableNameFromSql(TableName) : resolvedName_; }

void Table::doOpen() {
  Database& d = db();
  const TableInfo& t = d.table(TableName);
  resolvedName_ = t.name;
  Connection* c = connection();
  if (!Password.isEmpty() && !c->IsDictionary() && d.isEncrypted(t.name) && !d.checkPassword(t.name, Password))
    throw DbError(QStringLiteral("Invalid table password for table %1").arg(t.name));
  tableInfo_ = &t;
  columns_ = t.columns;
  stmts_ = nullptr;
  keys_ = nullptr;
  try {
    indexCols_ = resolveIndex(indexFields_);
  } catch (...) {
    tableInfo_ = nullptr;
    resolvedName_.clear();
    throw;
  }
  // The first rows are read when the cursor is first used (Dataset::settle), or at once by Open.
}

bool Table::deferStart() const { return true; }

void Table::doClose() {
  tableInfo_ = nullptr;
  resolvedName_.clear();
  atStart_ = atEnd_ = true;
  anchor_ = Pos{};
  fromAnchor_ = false;
  stmts_ = nullptr;
  keys_ = nullptr;
  stmtEpoch_ = 0;
}

std::vector<int> Table::resolveIndex(const QStringList& fields) const {
  std::vector<int> cols;
  if (!tableInfo_) return cols;
  for (const QString& f : fields) {
    int i = tableInfo_->columnIndex(f);
    if (i < 0) throw DbError(QStringLiteral("Index field %1 not found in %2").arg(f, tableInfo_->name));
    cols.push_back(i);
  }
  return cols;
}

void Table::applyIndex(const QStringList& fields) {
  indexCols_ = resolveIndex(fields);
  keys_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Places in index order

Table::Pos Table::rowPos(const Row& r) const {
  Pos p;
  p.key.reserve(indexCols_.size());
  for (int c : indexCols_) p.key.push_back(r.at(c));
  p.tail = Pos::Rowid;
  p.rowid = r.rowid;
  return p;
}

Table::Pos Table::startPos() const {
  Pos p;
  if (rangeActive_) p.key = rangeStart_;
  p.tail = Pos::Low;
  return p;
}

Table::Pos Table::endPos() const {
  Pos p;
  if (rangeActive_) p.key = rangeEnd_;
  p.tail = Pos::High;
  return p;
}

int Table::comparePos(const Pos& a, const Pos& b) const {
  const size_t n = std::min(a.key.size(), b.key.size());
  for (size_t i = 0; i < n; ++i) {
    int r = compareValue(columns_[indexCols_[i]], a.key[i], b.key[i]);
    if (r) return r;
  }
  // One place lies inside the key group the other stands before or after.
  if (a.key.size() > n) return b.tail == Pos::High ? -1 : 1;
  if (b.key.size() > n) return a.tail == Pos::High ? 1 : -1;
  int ra = tailRank(a.tail), rb = tailRank(b.tail);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (a.tail == Pos::Rowid) return a.rowid < b.rowid ? -1 : (a.rowid > b.rowid ? 1 : 0);
  return 0;
}

namespace {

// comparePos(rowPos(r), b) without building the row's place (a row's place has every index field
// and its rowid); 'compareAt(i, value)' compares the row's value of index field i with a value.
template <typename Place, typename CompareAt>
int compareRowWith(const Row& r, size_t indexFields, const Place& b, CompareAt compareAt) {
  const size_t n = std::min(indexFields, b.key.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = compareAt(i, b.key[i]);
    if (x) return x;
  }
  if (indexFields > n) return b.tail == Place::High ? -1 : 1;
  if (b.key.size() > n) return -1;
  const int ra = tailRank(Place::Rowid), rb = tailRank(b.tail);
  if (ra != rb) return ra < rb ? -1 : 1;
  return r.rowid < b.rowid ? -1 : (r.rowid > b.rowid ? 1 : 0);
}

}  // namespace

bool Table::inRange(const Row& r) const {
  if (!rangeActive_) return true;
  auto at = [&](size_t i, const QVariant& v) { return compareValue(columns_[indexCols_[i]], r.at(indexCols_[i]), v); };
  return compareRowWith(r, indexCols_.size(), startPos(), at) > 0 && compareRowWith(r, indexCols_.size(), endPos(), at) < 0;
}

int Table::rangeEqualFields() const {
  if (!rangeActive_) return 0;
  const size_t n = std::min(rangeStart_.size(), rangeEnd_.size());
  size_t i = 0;
  while (i < n && compareValue(columns_[indexCols_[i]], rangeStart_[i], rangeEnd_[i]) == 0 &&
         rangeStart_[i].isNull() == rangeEnd_[i].isNull())
    ++i;
  return static_cast<int>(i);
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// One keyset step: rows with an equal key prefix and a condition on the next field (or the
// rowid), in index order from that field on.
struct Level {
  QStringList terms;
  std::vector<QVariant> values;
  int orderFrom = 0;
  int eqCount = 0;
  int cond = 0;   // after the equal prefix: 1 >, 2 <, 3 IS NOT NULL, 4 IS NULL, 5 rowid >, 6 rowid <
};

// The kept statement's shape of a level (TableStatements::keyset reads it back).
quint32 shapeOf(int eqRange, const Level& l, bool desc, bool count) {
  return static_cast<quint32>(eqRange) | static_cast<quint32>(l.eqCount) << 7 | static_cast<quint32>(count ? 0 : l.orderFrom) << 14 |
         static_cast<quint32>(l.cond) << 21 | (desc ? 1u << 24 : 0u) | (count ? 1u << 25 : 0u);
}

}  // namespace

// A row of a "SELECT rowid, *" result: numbers and NULLs made values at once, texts and dates
// kept as their bytes until read.
static std::shared_ptr<Row> rowFrom(sqlite3_stmt* st, const std::vector<ColumnInfo>& columns,
                                    const std::function<QVariant(const ColumnInfo&, const QVariant&)>& convert) {
  const int n = static_cast<int>(columns.size());
  auto r = std::make_shared<Row>(static_cast<size_t>(n));
  r->rowid = sqlite3_column_int64(st, 0);
  for (int i = 0; i < n; ++i) {
    const ColumnInfo& c = columns[i];
    const int type = sqlite3_column_type(st, i + 1);
    if (isTextType(c.type)) {
      if (type == SQLITE_NULL) {
        r->set(i, QString(QLatin1String("")));
      } else {
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i + 1));
        int len = sqlite3_column_bytes(st, i + 1);
        while (len > 0 && t[len - 1] == ' ') --len;
        r->setPendingText(i, t, static_cast<size_t>(len), false);
      }
    } else if (type == SQLITE_NULL) {
      // stays null
    } else if (type == SQLITE_INTEGER && (c.type == FieldType::Integer || c.type == FieldType::AutoInc || c.type == FieldType::Logical)) {
      r->set(i, static_cast<qint64>(sqlite3_column_int64(st, i + 1)));
    } else if (type != SQLITE_TEXT && (c.type == FieldType::Float || c.type == FieldType::Numeric || c.type == FieldType::Money)) {
      r->set(i, sqlite3_column_double(st, i + 1));
    } else if (type == SQLITE_TEXT && (c.type == FieldType::Date || c.type == FieldType::DateTime)) {
      r->setPendingText(i, reinterpret_cast<const char*>(sqlite3_column_text(st, i + 1)),
                        static_cast<size_t>(sqlite3_column_bytes(st, i + 1)), true);
    } else {
      r->set(i, convert(c, Database::columnValue(st, i + 1)));
    }
  }
  return r;
}

void Table::ensureStatements() {
  Database& d = db();
  if (stmts_ && keys_ && stmtEpoch_ == d.statementEpoch()) return;
  stmts_ = &d.tableStatements(*tableInfo_);
  keys_ = &stmts_->index(indexCols_);
  stmtEpoch_ = d.statementEpoch();
}

bool Table::fetch(const Pos& from, int step, int limit, std::vector<std::shared_ptr<Row>>& out, const QString& extraWhere,
                  const std::vector<QVariant>& extraValues, qint64* version) {
  Database& d = db();
  ensureStatements();
  const int m = static_cast<int>(indexCols_.size());
  Pos p = from;
  if (rangeActive_) {
    if (step > 0 && comparePos(p, startPos()) < 0) p = startPos();
    if (step < 0 && comparePos(p, endPos()) > 0) p = endPos();
  }
  const int j = static_cast<int>(p.key.size());
  // The range's equal key prefix bounds every step (below). A step that would leave that prefix
  // (a greater or smaller value, or NULL, in one of its fields) can find no row of the range,
  // and its contradictory terms lead SQLite's planner to a scan of another index: it is left out.
  const int eqRange = rangeEqualFields();
  // The terms are written out only for a search with conditions of its own (Locate); the other
  // steps run kept statements chosen by their shape.
  const bool text = !extraWhere.isEmpty();
  auto col = [&](int i) { return quoteIdent(columns_[indexCols_[i]].name); };
  auto eq = [&](Level& l, int upto) {
    for (int i = 0; i < upto; ++i) {
      if (text) l.terms << col(i) + QStringLiteral(" IS ?");
      l.values.push_back(p.key[i]);
    }
    l.eqCount = upto;
  };
  auto cond = [&](Level& l, int kind, int i) {
    l.cond = kind;
    if (!text) return;
    switch (kind) {
      case 1: l.terms << col(i) + QStringLiteral(" > ?"); break;
      case 2: l.terms << col(i) + QStringLiteral(" < ?"); break;
      case 3: l.terms << col(i) + QStringLiteral(" IS NOT NULL"); break;
      case 4: l.terms << col(i) + QStringLiteral(" IS NULL"); break;
      case 5: l.terms << QStringLiteral("rowid > ?"); break;
      case 6: l.terms << QStringLiteral("rowid < ?"); break;
    }
  };
  std::vector<Level> levels;
  if (step > 0) {
    if (p.tail == Pos::Rowid && j == m) {
      Level l;
      eq(l, m);
      cond(l, 5, m);
      l.values.push_back(p.rowid);
      l.orderFrom = m;
      levels.push_back(std::move(l));
    } else if (p.tail != Pos::High) {
      Level l;
      eq(l, j);
      l.orderFrom = j;
      levels.push_back(std::move(l));
    }
    for (int i = std::min(j, m) - 1; i >= eqRange; --i) {
      Level l;
      eq(l, i);
      if (p.key[i].isNull()) {
        cond(l, 3, i);
      } else {
        cond(l, 1, i);
        l.values.push_back(p.key[i]);
      }
      l.orderFrom = i;
      levels.push_back(std::move(l));
    }
  } else {
    if (p.tail == Pos::Rowid && j == m) {
      Level l;
      eq(l, m);
      cond(l, 6, m);
      l.values.push_back(p.rowid);
      l.orderFrom = m;
      levels.push_back(std::move(l));
    } else if (p.tail != Pos::Low) {
      Level l;
      eq(l, j);
      l.orderFrom = j;
      levels.push_back(std::move(l));
    }
    for (int i = std::min(j, m) - 1; i >= eqRange; --i) {
      if (p.key[i].isNull()) continue;  // nothing lies before NULL
      Level l;
      eq(l, i);
      cond(l, 2, i);
      l.values.push_back(p.key[i]);
      l.orderFrom = i;
      levels.push_back(l);
      if (!isTextType(columns_[indexCols_[i]].type)) {
        // NULL sorts first, and no comparison finds it: the rows with NULL there come last.
        Level n;
        eq(n, i);
        cond(n, 4, i);
        n.orderFrom = i + 1;
        levels.push_back(std::move(n));
      }
    }
  }
  // The range's equal key prefix bounds every step; other range bounds are checked per row.
  QStringList common;
  std::vector<QVariant> commonValues;
  for (int i = 0; i < eqRange; ++i) {
    if (text) common << col(i) + QStringLiteral(" IS ?");
    commonValues.push_back(rangeStart_[i]);
  }
  if (text) {
    common << QLatin1Char('(') + extraWhere + QLatin1Char(')');
    commonValues.insert(commonValues.end(), extraValues.begin(), extraValues.end());
  }
  const QString dir = text ? (step > 0 ? QStringLiteral(" ASC") : QStringLiteral(" DESC")) : QString();
  const QString table = text ? quoteIdent(tableInfo_->name) : QString();
  auto convert = [this](const ColumnInfo& c, const QVariant& v) { return fromFile(c, v); };
  const Pos endBound = endPos(), startBound = startPos();
  d.checkTransaction();
  const size_t first = out.size();
  // The file's version is read while the first step's rows are being read: in the same snapshot,
  // without a read of its own (outside a transaction each statement reads a snapshot of its own).
  if (version) *version = -2;
  bool firstLevel = true;
  for (const Level& l : levels) {
    sqlite3_stmt* st;
    if (text) {
      QStringList terms = common + l.terms;
      QStringList order;
      for (int i = l.orderFrom; i < m; ++i) order << col(i) + dir;
      order << QStringLiteral("rowid") + dir;
      QString sql = QStringLiteral("SELECT rowid, * FROM %1%2 ORDER BY %3 LIMIT ?")
                        .arg(table, terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND ")),
                             order.join(QLatin1Char(',')));
      st = d.prepared(sql, tableInfo_->name);
    } else {
      st = stmts_->keyset(*keys_, shapeOf(eqRange, l, step < 0, false));
    }
    int k = 1;
    for (const QVariant& v : commonValues) Database::bindValue(st, k++, v);
    for (const QVariant& v : l.values) Database::bindValue(st, k++, v);
    sqlite3_bind_int64(st, k, limit - static_cast<int>(out.size() - first));
    bool done = false;
    int rc;
    bool firstRow = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      if (version && firstLevel && firstRow) {
        try {
          *version = d.dataVersion();
        } catch (...) {
          sqlite3_reset(st);
          throw;
        }
      }
      firstRow = false;
      auto r = rowFrom(st, columns_, convert);
      if (rangeActive_) {
        auto at = [&](size_t i, const QVariant& v) { return compareValue(columns_[indexCols_[i]], r->at(indexCols_[i]), v); };
        if (step > 0 ? compareRowWith(*r, indexCols_.size(), endBound, at) > 0
                     : compareRowWith(*r, indexCols_.size(), startBound, at) < 0) {
          done = true;
          break;
        }
      }
      out.push_back(std::move(r));
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      QString msg = d.errorText();
      sqlite3_reset(st);
      throw d.statementFailed(QStringLiteral("%1: %2").arg(tableInfo_->name, msg), rc, false);
    }
    sqlite3_reset(st);
    if (version && firstLevel && firstRow && d.snapshotHeld()) *version = d.dataVersion();
    firstLevel = false;
    if (done) return true;
    if (static_cast<int>(out.size() - first) >= limit) return false;
  }
  return true;
}

qint64 Table::countAfter(const Pos& p) {
  // The rows at or after a place: the same steps as a forward read, counted.
  ensureStatements();
  const int m = static_cast<int>(indexCols_.size());
  const int j = static_cast<int>(p.key.size());
  std::vector<QVariant> commonValues;
  const int eqRange = rangeEqualFields();
  for (int i = 0; i < eqRange; ++i) commonValues.push_back(rangeStart_[i]);
  std::vector<Level> levels;
  if (p.tail != Pos::High) {
    Level l;
    for (int i = 0; i < j; ++i) l.values.push_back(p.key[i]);
    l.eqCount = j;
    levels.push_back(std::move(l));
  }
  for (int i = std::min(j, m) - 1; i >= 0; --i) {
    Level l;
    for (int k = 0; k < i; ++k) l.values.push_back(p.key[k]);
    l.eqCount = i;
    if (p.key[i].isNull()) {
      l.cond = 3;
    } else {
      l.cond = 1;
      l.values.push_back(p.key[i]);
    }
    levels.push_back(std::move(l));
  }
  qint64 total = 0;
  for (const Level& l : levels) {
    sqlite3_stmt* st = stmts_->keyset(*keys_, shapeOf(eqRange, l, false, true));
    int k = 1;
    for (const QVariant& v : commonValues) Database::bindValue(st, k++, v);
    for (const QVariant& v : l.values) Database::bindValue(st, k++, v);
    if (sqlite3_step(st) == SQLITE_ROW) total += sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
  }
  return total;
}

std::shared_ptr<Row> Table::readRow(qint64 rowid, qint64* version) {
  ensureStatements();
  Database& d = db();
  sqlite3_stmt* st = stmts_->readRow();
  sqlite3_bind_int64(st, 1, rowid);
  std::shared_ptr<Row> r;
  if (version) *version = -2;
  if (sqlite3_step(st) == SQLITE_ROW) {
    try {
      if (version) *version = d.dataVersion();  // in the row's own snapshot
    } catch (...) {
      sqlite3_reset(st);
      throw;
    }
    r = rowFrom(st, columns_, [this](const ColumnInfo& c, const QVariant& v) { return fromFile(c, v); });
  }
  sqlite3_reset(st);
  return r;
}

// ---------------------------------------------------------------------------------------------
// The window

Table::Window Table::saveWindow() {
  // Every caller loads a new window next: the rows are moved out, not copied.
  return Window{takeRows(), atStart_, atEnd_, anchor_, fromAnchor_};
}

void Table::restoreWindow(Window&& w) {
  putRows(std::move(w.held));
  atStart_ = w.atStart;
  atEnd_ = w.atEnd;
  anchor_ = std::move(w.anchor);
  fromAnchor_ = w.fromAnchor;
}

void Table::loadFrom(const Pos& p, int step) {
  Database& d = db();
  seenGen_ = d.generation();
  std::vector<std::shared_ptr<Row>> got;
  bool end = fetch(p, step, batch_, got, QString(), {}, &seenVersion_);
  if (step < 0) std::reverse(got.begin(), got.end());
  rows_.clear();
  for (auto& r : got) rows_.push_back(std::move(r));
  pos_ = -1;
  anchor_ = p;
  fromAnchor_ = step > 0;
  if (step > 0) {
    atEnd_ = end;
    atStart_ = comparePos(p, startPos()) <= 0;
  } else {
    atStart_ = end;
    atEnd_ = comparePos(p, endPos()) >= 0;
  }
}

void Table::loadAt(const std::shared_ptr<Row>& row, bool askVersion) {
  Database& d = db();
  seenGen_ = d.generation();
  if (askVersion) seenVersion_ = d.dataVersion();
  rows_.clear();
  rows_.push_back(row);
  pos_ = 0;
  atStart_ = atEnd_ = false;
  // The row's place, written over the last anchor's (its room kept).
  anchor_.key.clear();
  for (int c : indexCols_) anchor_.key.push_back(row->at(c));
  anchor_.tail = Pos::Rowid;
  anchor_.rowid = row->rowid;
  fromAnchor_ = true;  // the row is the first at its own place
  batch_ = kOpenBatch;
}

void Table::toStart() {
  batch_ = kOpenBatch;
  loadFrom(startPos(), 1);
}

void Table::toEnd() {
  batch_ = kOpenBatch;
  loadFrom(endPos(), -1);
}

bool Table::extend(int step, int& shift) {
  shift = 0;
  if (step > 0 ? atEnd_ : atStart_) return false;
  Database& d = db();
  // Another process wrote to the file: what the window holds beyond the edge row is dropped,
  // so the rows read next are never doubled with stale copies.
  qint64 version = d.dataVersion();
  if (version != seenVersion_ && !rows_.empty()) {
    seenVersion_ = version;
    const int n = static_cast<int>(rows_.size());
    int edge = step > 0 ? n - 1 : 0;
    if (pos_ < 0 || pos_ == edge) {
      auto keep = rows_[edge];
      rows_.clear();
      rows_.push_back(keep);
      if (step > 0) {
        shift = -(n - 1);
        if (pos_ >= 0) pos_ = 0;
        atStart_ = fromAnchor_ = false;
      } else {
        atEnd_ = false;
      }
    }
  }
  batch_ = std::min(kBatch, std::max(batch_ * 2, 1));
  std::vector<std::shared_ptr<Row>> got;
  if (step > 0) {
    Pos p = rows_.empty() ? anchor_ : rowPos(*rows_[rows_.size() - 1]);
    atEnd_ = fetch(p, 1, batch_, got);
    if (got.empty()) {
      atEnd_ = true;
      return false;
    }
    if (growWindow(std::move(got), 1, kMaxWindow, shift) > 0) atStart_ = fromAnchor_ = false;
    return true;
  }
  Pos p = rows_.empty() ? anchor_ : rowPos(*rows_[0]);
  atStart_ = fetch(p, -1, batch_, got);
  if (got.empty()) {
    atStart_ = true;
    return false;
  }
  std::reverse(got.begin(), got.end());
  fromAnchor_ = false;
  if (growWindow(std::move(got), -1, kMaxWindow, shift) > 0) atEnd_ = false;
  return true;
}

void Table::placeNear(const Pos& p) {
  batch_ = kOpenBatch;
  loadFrom(p, 1);
  pos_ = seek(0, 1);
  if (pos_ < 0) {
    toEnd();
    pos_ = seek(visHi() - 1, -1);
  }
}

void Table::refreshWindow() {
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) {
    toStart();
    pos_ = seek(0, 1);
    if (pos_ < 0) eof_ = bof_ = true;
    return;
  }
  std::shared_ptr<Row> cur = rows_[pos_];
  qint64 version = -2;
  std::shared_ptr<Row> fresh = readRow(cur->rowid, &version);
  if (fresh && inRange(*fresh)) {
    loadAt(fresh, false);
    seenVersion_ = version;
    return;
  }
  // The row is gone (or left the range): stand on the row that now holds its place.
  placeNear(rowPos(*cur));
  if (pos_ < 0) eof_ = bof_ = true;
}

void Table::syncIfStale() {
  if (!Active() || state_ != DatasetState::Browse || startPending_) return;
  Database& d = db();
  if (seenGen_ >= d.generation()) return;
  bool changed = d.globalFullGen() > seenGen_ || journal().lastGen > seenGen_;
  if (!changed) {
    seenGen_ = d.generation();
    return;
  }
  refreshWindow();
}

bool Table::rereadCurrent() {
  // Nothing written to the file by another process since the window was read, and this
  // process's writes are caught up already: the row held is the row in the file.
  if (db().dataVersion() == seenVersion_) return true;
  std::shared_ptr<Row> fresh = readRow(rows_[pos_]->rowid);
  if (!fresh) return false;
  rows_[pos_] = fresh;
  return true;
}

bool Table::rowKnownCurrent() {
  Database& d = db();
  return journal().lastGen <= seenGen_ && d.globalFullGen() <= seenGen_ && d.dataVersion() == seenVersion_;
}

ChangeJournal& Table::journal() {
  if (!journal_) journal_ = &db().journalFor(baseTable());
  return *journal_;
}

int Table::placeRow(const std::shared_ptr<Row>& row, bool isNew, int oldIndex) {
  Database& d = db();
  // Nothing else wrote to the table or the file since the window was read (this post's own
  // write aside): the fields the post did not write still hold what the file holds.
  auto nothingElse = [&] {
    const ChangeJournal& j = journal();
    return (lastNoteGen_ && j.lastGen == lastNoteGen_ ? j.prevGen : j.lastGen) <= seenGen_ && d.globalFullGen() <= seenGen_ &&
           d.dataVersion() == seenVersion_;
  };
  // An edit that kept the row's key: the window stays, the row as written in its place.
  if (!isNew && writtenAsHeld_ && oldIndex >= 0 && oldIndex < static_cast<int>(rows_.size()) && rows_[oldIndex] == row) {
    bool sameKey = true;
    for (int c : indexCols_) sameKey = sameKey && compareValue(columns_[c], oldBuffer_.at(c), row->at(c)) == 0;
    if (sameKey && nothingElse()) {
      seenGen_ = d.generation();
      return oldIndex;
    }
  }
  // The row as written is the row stored, unless the engine changed what was written (the
  // write plan knows when it may) or, for an edit, another writer changed what it did not write.
  std::shared_ptr<Row> fresh = writtenAsHeld_ && (isNew || nothingElse()) ? row : readRow(row->rowid);
  if (!fresh) fresh = row;
  // Otherwise the window is read again around the posted row. The window of the posted row alone
  // keeps the file's version as last read unless the transaction's is known: an older mark only
  // makes a later check read again.
  if (inRange(*fresh)) {
    // Inside a transaction that has read its version, the window takes it without a read.
    const qint64 known = d.knownVersion();
    const qint64 version = known >= 0 ? known : seenVersion_;
    loadAt(fresh, false);
    seenVersion_ = version;
    return 0;
  }
  placeNear(rowPos(*fresh));
  return pos_;
}

void Table::placeAfterDelete(int at) {
  Pos p = rowPos(*rows_[at]);
  batch_ = kOpenBatch;
  loadFrom(p, 1);
  int next = seek(0, 1);
  if (next >= 0) {
    pos_ = next;
    bof_ = eof_ = false;
    return;
  }
  loadFrom(p, -1);
  pos_ = seek(visHi() - 1, -1);
  eof_ = true;
  bof_ = pos_ < 0;
}

int Table::countRows() {
  if (Filtered && OnFilterRecord) {
    // The window put back keeps the file's version it was read at.
    const qint64 version = seenVersion_;
    const quint64 gen = seenGen_;
    Window saved = saveWindow();
    int n = 0;
    try {
      toStart();
      for (int i = seek(0, 1); i >= 0; i = seek(i + 1, 1)) ++n;
    } catch (...) {
      restoreWindow(std::move(saved));
      seenVersion_ = version;
      seenGen_ = gen;
      throw;
    }
    restoreWindow(std::move(saved));
    seenVersion_ = version;
    seenGen_ = gen;
    return n;
  }
  qint64 n = countAfter(startPos());
  if (rangeActive_) n -= countAfter(endPos());
  return static_cast<int>(std::max<qint64>(0, n));
}

bool Table::gotoRow(qint64 rowid) {
  qint64 read = -2;
  std::shared_ptr<Row> r = readRow(rowid, &read);
  if (!r || !inRange(*r)) return false;
  const qint64 version = seenVersion_;
  Window saved = saveWindow();
  loadAt(r, false);
  seenVersion_ = read;
  if (!accepted(0)) {
    restoreWindow(std::move(saved));
    seenVersion_ = version;
    return false;
  }
  bof_ = eof_ = false;
  rowChanged(true);
  return true;
}

bool Table::locateRow(const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt) {
  // The engine narrows the rows; every candidate is checked here by the same rule as a query's.
  QStringList terms;
  std::vector<QVariant> values;
  for (size_t k = 0; k < idx.size(); ++k) {
    const ColumnInfo& c = columns_[idx[k]];
    const QString col = quoteIdent(c.name);
    if (isTextType(c.type)) {
      const QString w = valueText(want[k]);
      bool ascii = true;
      for (QChar ch : w) ascii = ascii && ch.unicode() < 128;
      if (!opt.caseInsensitive && !opt.partialKey) {
        if (w.isEmpty()) terms << QStringLiteral("(%1='' OR %1 IS NULL)").arg(col);
        else terms << col + QStringLiteral("=?"), values.push_back(w);
      } else if (!opt.caseInsensitive) {
        if (!w.isEmpty()) {
          terms << QStringLiteral("substr(%1,1,?)=?").arg(col);
          values.push_back(static_cast<qint64>(w.toUcs4().size()));
          values.push_back(w);
        }
      } else if (ascii && !(opt.partialKey && w.isEmpty())) {
        QString pattern = w;
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('%'), QStringLiteral("\\%")).replace(QLatin1Char('_'), QStringLiteral("\\_"));
        if (opt.partialKey) pattern += QLatin1Char('%');
        if (w.isEmpty()) terms << QStringLiteral("(%1='' OR %1 IS NULL)").arg(col);
        else terms << col + QStringLiteral(" LIKE ? ESCAPE '\\'"), values.push_back(pattern);
      }
    } else if (c.type == FieldType::Date || c.type == FieldType::DateTime) {
      if (want[k].isNull() || want[k].toString().isEmpty()) terms << QStringLiteral("(%1 IS NULL OR %1='')").arg(col);
      else terms << col + QStringLiteral("=?"), values.push_back(want[k]);
    } else if (c.type != FieldType::Blob) {
      if (want[k].isNull()) terms << col + QStringLiteral(" IS NULL");
      else terms << col + QStringLiteral("=?"), values.push_back(want[k]);
    }
  }
  const QString where = terms.join(QStringLiteral(" AND "));
  Pos p = startPos();
  for (;;) {
    std::vector<std::shared_ptr<Row>> got;
    qint64 read = -2;
    bool end = fetch(p, 1, 32, got, where, values, &read);
    for (auto& r : got) {
      if (!rowMatches(*r, idx, want, opt)) continue;
      const qint64 version = seenVersion_;
      Window saved = saveWindow();
      loadAt(r, false);
      seenVersion_ = read;
      if (!accepted(0)) {
        restoreWindow(std::move(saved));
        seenVersion_ = version;
        continue;
      }
      bof_ = eof_ = false;
      rowChanged(true);
      return true;
    }
    if (end || got.empty()) return false;
    p = rowPos(*got.back());
  }
}

// ---------------------------------------------------------------------------------------------
// Index, key search and ranges

void Table::setIndexFieldNames(const QString& fields) {
  QStringList list;
  for (const QString& f : fields.split(';', Qt::SkipEmptyParts)) list << f.trimmed();
  if (!Active()) {
    // A field the table does not have is refused now, while the previous order still holds.
    if (connection_ || !connectionName_.isEmpty()) {
      Connection* c = nullptr;
      try {
        c = connection();
      } catch (const DbError&) {
      }
      if (c && c->IsConnected() && !TableName.trimmed().isEmpty()) {
        if (const TableInfo* t = c->database().findTable(TableName)) {
          for (const QString& f : list)
            if (t->columnIndex(f) < 0) throw DbError(QStringLiteral("Index field %1 not found in %2").arg(f, t->name));
        }
      }
    }
    indexFields_ = list;
    return;
  }
  checkBrowse("setIndexFieldNames");
  settle();
  std::vector<int> cols = resolveIndex(list);  // throws before anything changes
  std::shared_ptr<Row> cur = pos_ >= 0 && pos_ < static_cast<int>(rows_.size()) ? rows_[pos_] : nullptr;
  indexCols_ = std::move(cols);
  keys_ = nullptr;
  indexFields_ = list;
  rangeActive_ = false;
  if (cur) {
    loadAt(cur, false);  // the row as read, with the version it was read at
  } else {
    toStart();
    pos_ = seek(0, 1);
  }
  eof_ = bof_ = pos_ < 0;
}

void Table::setIndexName(const QString& name) {
  if (name.trimmed().isEmpty()) {
    setIndexFieldNames(QString());
    return;
  }
  const TableInfo* t = tableInfo_;
  if (!t) t = &connection()->database().table(TableName);
  for (const IndexInfo& ii : t->indexes) {
    if (ii.name == name) {
      setIndexFieldNames(ii.fields.join(';'));
      return;
    }
  }
  throw DbError(QStringLiteral("Index %1 not found on table %2").arg(name, t->name));
}

QStringList Table::IndexNames() {
  const TableInfo* t = tableInfo_ ? tableInfo_ : &connection()->database().table(TableName);
  QStringList out;
  for (const IndexInfo& ii : t->indexes) out << ii.name;
  return out;
}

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

int Table::compareRowToKey(const Row& r, const std::vector<QVariant>& key, bool partial) const {
  for (size_t i = 0; i < key.size(); ++i) {
    const ColumnInfo& c = columns_[indexCols_[i]];
    if (partial && i + 1 == key.size() && isTextType(c.type)) {
      QString h = valueText(r.at(indexCols_[i])), w = valueText(key[i]);
      if (h.startsWith(w)) return 0;
      return compareText(h, w) < 0 ? -1 : 1;
    }
    int x = compareValue(c, r.at(indexCols_[i]), key[i]);
    if (x) return x;
  }
  return 0;
}

bool Table::findKeyImpl(const std::vector<QVariant>& values, bool partial) {
  checkBrowse("FindKey");
  if (indexCols_.empty()) throw DbError(QStringLiteral("%1: key search without index fields").arg(baseTable()));
  syncIfStale();
  std::vector<QVariant> key = keyValues(values);
  // A table not read yet goes straight to the key; a search that fails leaves it unread.
  const bool pending = startPending_;
  startPending_ = false;
  bool found = false;
  if (answerFromWindow(key, partial, &found)) return found;
  Pos p;
  p.key = key;
  p.tail = Pos::Low;
  // A search that finds nothing puts the window back as it was read, with the file's version it
  // was read at (a newer mark would take rows read before another writer for current).
  const qint64 version = seenVersion_;
  Window saved = saveWindow();
  batch_ = 1;
  loadFrom(p, 1);
  for (int i = 0;;) {
    if (i >= visHi()) {
      int shift = 0;
      if (!extend(1, shift)) break;
      i += shift;
      if (i >= visHi()) break;
    }
    if (compareRowToKey(*rows_[i], key, partial) != 0) break;
    if (accepted(i)) {
      pos_ = i;
      bof_ = eof_ = false;
      rowChanged(true);
      return true;
    }
    ++i;
  }
  restoreWindow(std::move(saved));
  seenVersion_ = version;
  startPending_ = pending;
  return false;
}

// A key search the rows held can answer: the window is current, and it holds the first row of
// the key (a row that matches, with the row before it in the window before the key, or the
// window starting at the start of the rows or at a place at or before the key). The rows held
// are in index order, so the match is found by halving. False when the window cannot tell.
bool Table::answerFromWindow(const std::vector<QVariant>& key, bool partial, bool* found) {
  const int lo = visLo(), hi = visHi();
  if (hi <= lo || key.empty()) return false;
  auto first = std::partition_point(rows_.begin() + lo, rows_.begin() + hi,
                                    [&](const std::shared_ptr<Row>& r) { return compareRowToKey(*r, key, partial) < 0; });
  int i = static_cast<int>(first.index());
  if (i >= hi || compareRowToKey(*rows_[i], key, partial) != 0) return false;
  if (i == lo) {
    Pos low;
    low.key = key;
    low.tail = Pos::Low;
    if (!atStart_ && !(fromAnchor_ && comparePos(anchor_, low) <= 0)) return false;
  }
  if (!windowCurrent()) return false;
  // The first accepted row of the key; the rows of the key are together, so a row that does not
  // match ends them. Past the window's end the file must be asked.
  const int from = i;
  for (; i < hi; ++i) {
    if (compareRowToKey(*rows_[i], key, partial) != 0) {
      *found = false;
      return true;
    }
    if (accepted(i)) break;
  }
  if (i >= hi) {
    if (!atEnd_) return false;
    *found = false;
    return true;
  }
  // The window is left as a search from the key leaves it, the rows it passed and no more: the
  // rows after them are read from the file as the cursor moves on, as after any key search.
  std::vector<std::shared_ptr<Row>> kept;
  kept.reserve(static_cast<size_t>(i - from + 1));
  for (int k = from; k <= i; ++k) kept.push_back(rows_[k]);
  rows_.assign(std::move(kept));
  Pos low;
  low.key = key;
  low.tail = Pos::Low;
  atStart_ = comparePos(low, startPos()) <= 0;
  atEnd_ = false;
  anchor_ = std::move(low);
  fromAnchor_ = true;
  batch_ = 1;
  pos_ = i - from;
  bof_ = eof_ = false;
  rowChanged(true);
  *found = true;
  return true;
}

// Nothing written since the window was read: by this process to the table (or anything, after a
// rollback), or by another process to the file.
bool Table::windowCurrent() {
  Database& d = db();
  return journal().lastGen <= seenGen_ && d.globalFullGen() <= seenGen_ && d.dataVersion() == seenVersion_;
}

bool Table::FindKey(const std::vector<QVariant>& values) { return findKeyImpl(values, false); }
bool Table::FindKeyPartial(const std::vector<QVariant>& values) { return findKeyImpl(values, true); }

void Table::FindNearest(const std::vector<QVariant>& values) {
  checkBrowse("FindNearest");
  startPending_ = false;
  if (indexCols_.empty()) throw DbError(QStringLiteral("%1: key search without index fields").arg(baseTable()));
  syncIfStale();
  Pos p;
  p.key = keyValues(values);
  p.tail = Pos::Low;
  batch_ = 1;
  loadFrom(p, 1);
  int i = seek(0, 1);
  if (i < 0) {
    // Nothing at or after the key: the cursor goes to the end.
    toEnd();
    pos_ = seek(visHi() - 1, -1);
    eof_ = true;
    bof_ = pos_ < 0;
  } else {
    pos_ = i;
    bof_ = eof_ = false;
  }
  rowChanged(true);
}

void Table::SetRange(const std::vector<QVariant>& start, const std::vector<QVariant>& end) {
  checkBrowse("SetRange");
  startPending_ = false;
  if (indexCols_.empty()) throw DbError(QStringLiteral("%1: range without index fields").arg(baseTable()));
  syncIfStale();
  rangeStart_ = keyValues(start);
  rangeEnd_ = keyValues(end);
  rangeActive_ = true;
  toStart();
  pos_ = seek(0, 1);
  bof_ = true;
  eof_ = pos_ < 0;
  rowChanged(true);
}

void Table::CancelRange() {
  if (!Active()) {
    rangeActive_ = false;
    return;
  }
  checkBrowse("CancelRange");
  settle();
  std::shared_ptr<Row> cur = pos_ >= 0 && pos_ < static_cast<int>(rows_.size()) ? rows_[pos_] : nullptr;
  rangeActive_ = false;
  if (cur) {
    loadAt(cur, false);
  } else {
    toStart();
    pos_ = seek(0, 1);
  }
  eof_ = bof_ = pos_ < 0;
  rowChanged(false);
}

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

void Table::EmptyTable() {
  bool wasActive = Active();
  Database& d = wasActive ? db() : connection()->database();
  QString name = wasActive ? baseTable() : d.table(TableName).name;
  d.write(QStringLiteral("DELETE FROM %1").arg(quoteIdent(name)), {}, name);
  d.noteTable(name);
  if (wasActive) {
    startPending_ = false;
    rows_.clear();
    pos_ = -1;
    eof_ = bof_ = true;
    atStart_ = atEnd_ = true;
    anchor_ = startPos();
    fromAnchor_ = true;
    seenGen_ = d.generation();
  }
}

}  // namespace vh::db
