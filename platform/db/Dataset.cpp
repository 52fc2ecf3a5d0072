// The dataset cursor: opening, moving, fields, events and checked editing, shared by tables and
// queries.
#include <QSqlError>

#include <algorithm>
#include <cmath>

#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"

namespace vh::db {

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Dataset: cursor, fields, editing

Dataset::Dataset() : writerId_(Database::newWriterId()) {}
Dataset::~Dataset() = default;

// Resolves the connection in order: one set directly wins, else the one registered under
// connectionName_. A name that finds nothing, or a dataset with neither, throws DbError, so
// callers never get a null connection.
Connection* Dataset::connection() const {
  if (connection_) return connection_;
  if (!connectionName_.isEmpty()) {
    if (auto* c = Connection::byName(connectionName_)) return c;
    throw DbError(QStringLiteral("No connection named %1").arg(connectionName_));
  }
  throw DbError(QStringLiteral("Dataset has no connection"));
}

// While open, the database reference taken from the connection at Open (dbRef_) is used. Before
// Open and after Close, the database is reached through the connection on each call.
Database& Dataset::db() const {
  if (dbRef_) return *dbRef_;
  return connection()->database();
}

QString Dataset::tableLabel() const {
  QString t = baseTable();
  return t.isEmpty() ? QStringLiteral("query") : t;
}

// Opening runs in a fixed order: old state is reset, doOpen prepares the source and its columns,
// buildFields builds fields over them, and only then is the cursor placed. Placement is deferred
// to settle only when there are no calculated fields and no active record filter. Otherwise the
// first visible row the filter accepts is found now, so AfterOpen sees a placed cursor.
void Dataset::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen(*this);
  Connection* c = connection();
  if (!c->IsConnected()) throw DbError(QStringLiteral("Connection %1 is not connected").arg(c->name()));
  // Held for as long as the dataset is open, so the shared Database outlives the kept statements
  // and journal pointers it hands out.
  dbRef_ = c->sharedDatabase();
  rows_.clear();
  pos_ = -1;
  // A write plan and journal pointer left from an earlier open point at that schema's statements,
  // so both are dropped.
  plan_ = WritePlan{};
  journal_ = nullptr;
  doOpen();
  buildFields();
  state_ = DatasetState::Browse;
  if (deferStart() && calcColumns_.empty() && !(Filtered && OnFilterRecord)) {
    // The cursor stands before any row with bof_ and eof_ both set; startPending_ tells value,
    // RowId and the moves that settle must place it first.
    startPending_ = true;
    pos_ = -1;
    bof_ = eof_ = true;
  } else {
    int p = -1;
    // A failure to read the first rows undoes the whole open: the source is closed and fields,
    // rows and the database reference are dropped before the error is rethrown. Active() is then
    // false again.
    try {
      toStart();
      p = seek(visLo(), 1);
    } catch (...) {
      // A table whose first rows cannot be read is not open.
      doClose();
      state_ = DatasetState::Inactive;
      rows_.clear();
      fields_.clear();
      fieldIndex_.clear();
      fieldSlots_.clear();
      dbRef_.reset();
      throw;
    }
    // pos_ is -1 when no row passes, and eof_ is then set as well; bof_ is always true right after
    // opening.
    pos_ = p;
    bof_ = true;
    eof_ = p < 0;
  }
  // No AfterScroll on open: rowChanged(false) only recomputes calculated fields.
  rowChanged(false);
  if (AfterOpen) AfterOpen(*this);
}

// The cursor on the first row, as Open would have put it: a filter set since is not applied
// (Open placed the cursor before any filter was on).
void Dataset::settle() {
  // Does work at most once per pending start. If the seek throws, Filtered is restored and
  // startPending_ set again, so the next access tries once more.
  if (!startPending_) return;
  startPending_ = false;
  const bool filtered = Filtered;
  Filtered = false;
  try {
    toStart();
    pos_ = seek(visLo(), 1);
  } catch (...) {
    Filtered = filtered;
    startPending_ = true;
    throw;
  }
  Filtered = filtered;
  bof_ = true;
  eof_ = pos_ < 0;
}

// Leaves the dataset as before Open: no rows, fields, write plan or journal, and the cursor at
// both ends with pos_ -1. The database reference is released last, after doClose has run.
void Dataset::Close() {
  if (!Active()) return;
  startPending_ = false;
  doClose();
  state_ = DatasetState::Inactive;
  rows_.clear();
  pos_ = -1;
  eof_ = bof_ = true;
  fields_.clear();
  fieldIndex_.clear();
  fieldSlots_.clear();
  plan_ = WritePlan{};
  journal_ = nullptr;
  dbRef_.reset();
}

// Fields are numbered data columns first, then calculated ones. A field index at or beyond
// columns_.size() therefore addresses calcValues_ (see value and setValue). Each Field keeps a
// pointer into columns_ or calcColumns_, so those vectors must not change while fields exist.
void Dataset::buildFields() {
  fields_.clear();
  fieldIndex_.clear();
  fields_.reserve(columns_.size() + calcColumns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) fields_.push_back(Field(this, &columns_[i], static_cast<int>(i), false));
  for (size_t i = 0; i < calcColumns_.size(); ++i)
    fields_.push_back(Field(this, &calcColumns_[i], static_cast<int>(columns_.size() + i), true));
  calcValues_.assign(calcColumns_.size(), QVariant());
  // A dataset showing a table's columns as they are takes the table's sorted names, sorted once.
  bool asTable = tableInfo_ && calcColumns_.empty() && columns_.size() == tableInfo_->columns.size();
  for (size_t i = 0; asTable && i < columns_.size(); ++i) asTable = columns_[i].name.isSharedWith(tableInfo_->columns[i].name);
  if (asTable)
    fieldIndex_ = db().fieldOrder(*tableInfo_);
  else
    fieldIndex_ = sortedFieldNames(fields_.size(), [&](size_t i) -> const QString& { return fields_[i].FieldName(); });
  // fieldSlots_ is a hashed lookup built over the sorted index; fieldIndexOf prefers it when it
  // exists.
  fieldSlots_ = fieldSlots(fieldIndex_);
}

// The name is trimmed first. A name fieldNameHash accepts is looked up in the slots; otherwise a
// binary search runs over the sorted index with compareFieldNames, which must order names as the
// index was sorted. Returns -1 when the name is absent.
int Dataset::fieldIndexOf(QStringView name) const {
  const QStringView n = name.trimmed();
  quint32 hash = 0;
  if (!fieldSlots_.empty() && fieldNameHash(n, &hash)) return slottedFieldIndex(fieldSlots_, fieldIndex_, n, hash);
  const auto& index = fieldIndex_;
  auto it = std::lower_bound(index.begin(), index.end(), n, [](const std::pair<QString, int>& e, QStringView key) {
    return compareFieldNames(e.first, key) < 0;
  });
  if (it == index.end() || compareFieldNames(it->first, n) != 0) return -1;
  return it->second;
}

void Dataset::addCalculatedField(const QString& name, FieldType type, int width) {
  // Calculated fields are counted only when buildFields runs at Open, which sizes fields_ and
  // calcValues_ from calcColumns_.
  if (Active()) throw DbError(QStringLiteral("Calculated field %1 must be declared before opening").arg(name));
  ColumnInfo c;
  c.name = name;
  c.type = type;
  c.width = width;
  calcColumns_.push_back(c);
}

Field* Dataset::FindField(const QString& name) {
  const int i = fieldIndexOf(name);
  return i < 0 ? nullptr : &fields_[static_cast<size_t>(i)];
}

// A dataset that is not open has no fields at all, so the error then says it is closed rather than
// that the field is unknown.
Field& Dataset::FieldByName(const QString& name) {
  if (auto* f = FindField(name)) return *f;
  if (!Active()) throw DbError(QStringLiteral("%1 is not open (field %2)").arg(tableLabel(), name));
  throw DbError(QStringLiteral("Field %1 not found in %2").arg(name, tableLabel()));
}

QStringList Dataset::FieldNames() const {
  QStringList out;
  for (auto& f : fields_) out << f.FieldName();
  return out;
}

void Dataset::checkActive() const {
  if (!Active()) throw DbError(QStringLiteral("%1 is not open").arg(tableLabel()));
}

void Dataset::checkBrowse(const char* op) {
  checkActive();
  // Moving while editing posts the record first, as the cursor model expects.
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) Post();
  (void)op;
}

// Returns a reference, so a shared static null stands in for "no row". With 5 data columns, index
// 6 reads calcValues_ entry 1 in any state. In edit or insert the buffer is read; otherwise a
// pending start is settled first, through const_cast because reading may place the cursor.
const QVariant& Dataset::value(int index) const {
  static const QVariant null;
  if (index >= static_cast<int>(columns_.size())) return calcValues_.at(index - columns_.size());
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return buffer_.at(static_cast<size_t>(index));
  if (startPending_) const_cast<Dataset*>(this)->settle();
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) return null;
  return rows_[pos_]->at(static_cast<size_t>(index));
}

// Calculated fields can be set in any state, as OnCalcFields needs. Data fields only in edit or
// insert, and the value is normalised to the column before entering the buffer.
void Dataset::setValue(int index, const QVariant& v) {
  checkActive();
  if (index >= static_cast<int>(columns_.size())) {
    calcValues_.at(index - columns_.size()) = v;
    return;
  }
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
    throw DbError(QStringLiteral("%1 is not in edit or insert mode (field %2)").arg(tableLabel(), columns_[index].name));
  buffer_.set(static_cast<size_t>(index), normalise(columns_[index], v));
}

// OnFilterRecord reads the dataset's current row, so pos_ is moved to the candidate while the
// event runs and put back afterwards.
bool Dataset::accepted(int index) {
  if (!Filtered || !OnFilterRecord) return true;
  int save = pos_;
  pos_ = index;
  bool ok = OnFilterRecord(*this);
  pos_ = save;
  return ok;
}

// Walks from 'from' in direction step (+1 or -1) to the first row the filter accepts; returns its
// index, or -1 when extend brings no more. A start outside the window is first pulled to its near
// edge. extend reports in shift how far the held indexes moved, and adding shift keeps i on the
// same row.
int Dataset::seek(int from, int step) {
  // Datasets that hold a window of their rows bring in more at its edge.
  int i = from;
  for (;;) {
    if (step > 0 && i < visLo()) i = visLo();
    if (step < 0 && i >= visHi()) i = visHi() - 1;
    if (i < visLo() || i >= visHi()) {
      int shift = 0;
      if (!extend(step, shift)) return -1;
      i += shift;
      continue;
    }
    if (accepted(i)) return i;
    i += step;
  }
}

// Calculated values are cleared on every row change and recomputed only when a row is current.
// inCalc_ marks OnCalcFields as running and is cleared even when the event throws. AfterScroll
// fires only when scroll is true.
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

void Dataset::First() {
  checkBrowse("First");
  // An explicit move cancels a pending start, so the filter applies here, unlike in settle.
  // syncIfStale runs before toStart so the window is current first.
  startPending_ = false;
  syncIfStale();
  toStart();
  pos_ = seek(visLo(), 1);
  bof_ = true;
  eof_ = pos_ < 0;
  rowChanged(true);
}

void Dataset::Last() {
  checkBrowse("Last");
  startPending_ = false;
  syncIfStale();
  toEnd();
  // Walks back from the last visible row. eof_ is set even when a row is found; bof_ only when no
  // row passes.
  pos_ = seek(visHi() - 1, -1);
  eof_ = true;
  bof_ = pos_ < 0;
  rowChanged(true);
}

void Dataset::Next() {
  checkBrowse("Next");
  settle();
  syncIfStale();
  // With no current row, Next only sets eof_. When no later row passes, the cursor stays put with
  // eof_ set, and no AfterScroll fires.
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

void Dataset::Prior() {
  checkBrowse("Prior");
  settle();
  syncIfStale();
  // Mirror of Next: with no row, or no earlier row passing, only bof_ is set and the cursor stays.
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

bool Dataset::IsEmpty() {
  checkActive();
  settle();
  // Catching up happens only in browse state; during edit or insert the held rows are judged as
  // they are.
  if (state_ == DatasetState::Browse) syncIfStale();
  // A filtered dataset whose cursor stands on a row the filter passes is not empty: no need to
  // run the filter over every row (which made each test as dear as the whole list).
  if (pos_ >= 0 && (!Filtered || !OnFilterRecord || accepted(pos_))) return false;
  // Otherwise the count decides: the width of the visible range, or with a filter the number of
  // visible rows it accepts.
  return countRows() == 0;
}

int Dataset::RecordCount() {
  checkActive();
  settle();
  if (state_ == DatasetState::Browse) syncIfStale();
  return countRows();
}

// Moves rows and cursor flags out so the window can be swapped and later restored exactly by
// putRows. rows_ is cleared so it is empty whatever the move left in it.
Dataset::HeldRows Dataset::takeRows() {
  HeldRows h{std::move(rows_), pos_, eof_, bof_};
  rows_.clear();
  return h;
}

void Dataset::putRows(HeldRows&& h) {
  rows_ = std::move(h.rows);
  pos_ = h.pos;
  eof_ = h.eof;
  bof_ = h.bof;
}

// Adds rows fetched in direction step and trims the window back to maxRows, returning how many
// were dropped. Forward: rows are appended and the excess dropped from the front, never past the
// current row. Example: 100 held, 40 appended, maxRows 120, pos_ 15 gives excess 20, cut to 15.
// Fifteen rows go, pos_ becomes 0 and shift -15.
int Dataset::growWindow(std::vector<std::shared_ptr<Row>>&& got, int step, int maxRows, int& shift) {
  const int added = static_cast<int>(got.size());
  if (step > 0) {
    for (auto& r : got) rows_.push_back(std::move(r));
    int excess = static_cast<int>(rows_.size()) - maxRows;
    if (excess > 0 && pos_ >= 0) excess = std::min(excess, pos_);
    if (excess <= 0) return 0;
    std::vector<std::shared_ptr<Row>> all = rows_.take();
    all.erase(all.begin(), all.begin() + excess);
    rows_.assign(std::move(all));
    if (pos_ >= 0) pos_ -= excess;
    shift -= excess;
    return excess;
  }
  // Backward: fetched rows go in front, so every held index moves up by added, and the excess is
  // dropped from the far end without losing the current row. Example: 100 held, 40 fetched,
  // maxRows 120, pos_ 90 gives 140 rows and excess 20. That is limited to 140-1-130 = 9, so 9 go,
  // pos_ becomes 130 and shift +40.
  std::vector<std::shared_ptr<Row>> held = rows_.take();
  got.insert(got.end(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
  int excess = static_cast<int>(got.size()) - maxRows;
  if (excess > 0 && pos_ >= 0) excess = std::min(excess, static_cast<int>(got.size()) - 1 - (pos_ + added));
  excess = std::max(excess, 0);
  got.resize(got.size() - static_cast<size_t>(excess));
  rows_.assign(std::move(got));
  if (pos_ >= 0) pos_ += added;
  shift += added;
  return excess;
}

int Dataset::countRows() {
  // Without a filter the count is the width of the visible range; with one, OnFilterRecord runs
  // once per visible row.
  if (!Filtered || !OnFilterRecord) return visHi() - visLo();
  int n = 0;
  for (int i = visLo(); i < visHi(); ++i)
    if (accepted(i)) ++n;
  return n;
}

// In edit state the buffer's rowid is returned. In insert state this is the rowid of the row the
// cursor stands on, not the new record; with no row it is 0.
qint64 Dataset::RowId() const {
  if (state_ == DatasetState::Edit) return buffer_.rowid;
  if (startPending_) const_cast<Dataset*>(this)->settle();
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) return 0;
  return rows_[pos_]->rowid;
}

bool Dataset::GotoRowId(qint64 rowid) {
  checkBrowse("GotoRowId");
  settle();
  syncIfStale();
  return gotoRow(rowid);
}

// A linear scan of the visible rows the filter accepts. A rowid outside the window returns false
// and leaves the cursor where it was.
bool Dataset::gotoRow(qint64 rowid) {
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

// Names and values must pair up, and calculated fields are refused because rows hold no values for
// them. The search is a scan from the start of the visible range, not from the cursor.
bool Dataset::Locate(const QStringList& fieldNames, const std::vector<QVariant>& values, LocateOptions opt) {
  checkBrowse("Locate");
  settle();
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
  return locateRow(idx, want, opt);
}

// Text compares by its text form, with optional case folding, and partialKey matches a prefix:
// "Sm" finds "Smith". Other types need compareValue to report equality, and partialKey does not
// affect them.
bool Dataset::valueMatches(const ColumnInfo& c, const QVariant& have, const QVariant& want, LocateOptions opt) const {
  if (isTextType(c.type)) {
    QString h = valueText(have), w = valueText(want);
    Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return opt.partialKey ? h.startsWith(w, cs) : QString::compare(h, w, cs) == 0;
  }
  return compareValue(c, have, want) == 0;
}

// Every listed field must match; the row matches only when all do.
bool Dataset::rowMatches(const Row& row, const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt) const {
  for (size_t k = 0; k < idx.size(); ++k)
    if (!valueMatches(columns_[idx[k]], row.at(idx[k]), want[k], opt)) return false;
  return true;
}

// The first matching, accepted row wins. When none matches, the cursor and its flags stay
// unchanged.
bool Dataset::locateRow(const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt) {
  for (int r = visLo(); r < visHi(); ++r) {
    if (rowMatches(*rows_[r], idx, want, opt) && accepted(r)) {
      pos_ = r;
      bof_ = eof_ = false;
      rowChanged(true);
      return true;
    }
  }
  return false;
}

void Dataset::Insert() {
  // A table not read yet stays unread: the row posted becomes its window (see Post).
  checkBrowse("Insert");
  // The buffer starts with every text column as an empty, non-null string and the rest null. The
  // new row is placed at the cursor, or at the end when there is none. If OnNewRecord throws, the
  // dataset is back in browse state.
  if (!canModify()) throw DbError(QStringLiteral("%1 cannot be modified").arg(tableLabel()));
  if (BeforeInsert) BeforeInsert(*this);
  buffer_ = Row(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i)
    if (isTextType(columns_[i].type)) buffer_.set(i, QString(QLatin1String("")));
  oldBuffer_ = Row{};  // a new record has no old values (OldValue reads none)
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

// Same as Insert, but the row goes after the last visible row; insertAt_ is changed only after
// OnNewRecord has run.
void Dataset::Append() {
  Insert();
  insertAt_ = visHi();
}

// Does nothing while already editing or inserting. The current rowid is noted before catching up,
// so a row removed or replaced by the catch-up is refused. BeforeEdit runs before the row is read
// again from the file. buffer_ and oldBuffer_ start equal; writeRow compares them to find changes
// and uses oldBuffer_ as the expected old values.
void Dataset::Edit() {
  checkActive();
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return;
  settle();
  if (!canModify()) throw DbError(QStringLiteral("%1 cannot be modified").arg(tableLabel()));
  // Catching up with writes made elsewhere may move the cursor off a row that has gone: the
  // edit is then refused rather than made on the row that took its place.
  const qint64 current = pos_ >= 0 && pos_ < static_cast<int>(rows_.size()) ? rows_[pos_]->rowid : 0;
  std::shared_ptr<Row> currentRow = current ? rows_[pos_] : nullptr;
  syncIfStale();
  if (currentRow && (pos_ < 0 || rows_[pos_]->rowid != current))
    throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(tableLabel(), keyText(*currentRow)));
  if (pos_ < 0) throw DbError(QStringLiteral("%1: no current record to edit").arg(tableLabel()));
  if (BeforeEdit) BeforeEdit(*this);
  // The row as the file holds it now; a row that has gone is never replaced by another.
  if (!rereadCurrent())
    throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(tableLabel(), keyText(*rows_[pos_])));
  rows_[pos_]->decodeAll();
  buffer_ = *rows_[pos_];
  oldBuffer_ = buffer_;
  state_ = DatasetState::Edit;
}

// Discards the buffer without writing. A new record was never placed in the window, so nothing
// remains of it. Calculated fields are recomputed for the current row.
void Dataset::Cancel() {
  checkActive();
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  state_ = DatasetState::Browse;
  buffer_ = Row{};
  rowChanged(false);
  if (AfterCancel) AfterCancel(*this);
}

// Maps each dataset column to its table column, by position when names are shared, else by name;
// columns the table lacks are skipped. The auto-increment column is kept apart and bound last,
// only when the record has a value for it. So two inserts are prepared, without and with it. The
// plan records the statement epoch because its statement pointers end with a schema change.
void Dataset::buildWritePlan() {
  const TableInfo& t = *tableInfo_;
  Database& d = db();
  plan_ = WritePlan{};
  for (size_t i = 0; i < columns_.size(); ++i) {
    // A table's dataset holds the table's own columns: the same names in the same places.
    const bool same = i < t.columns.size() && columns_[i].name.isSharedWith(t.columns[i].name);
    const int ti = same ? static_cast<int>(i) : t.columnIndex(columns_[i].name);
    if (ti < 0) continue;
    if (columns_[i].type == FieldType::AutoInc) {
      plan_.autoInc = static_cast<int>(i);
      plan_.autoIncTable = ti;
      continue;
    }
    plan_.cols.push_back(static_cast<int>(i));
    plan_.tableCols.push_back(ti);
  }
  plan_.stmts = &d.tableStatements(t);
  plan_.insert = plan_.stmts->insert(plan_.tableCols, -1);
  if (plan_.autoInc >= 0) plan_.insertWithId = plan_.stmts->insert(plan_.tableCols, plan_.autoIncTable);
  plan_.asWritten = d.storesAsWritten(t);
  const std::vector<char>& aff = d.affinities(t);
  // A column beyond the known affinities counts as 'B', which storedAsHeld treats as kept as
  // bound.
  for (int ti : plan_.tableCols) plan_.affinity.push_back(ti < static_cast<int>(aff.size()) ? aff[ti] : 'B');
  plan_.epoch = d.statementEpoch();
  plan_.ready = true;
}

// Rebuilt when never built or when the statement epoch has moved, since the kept statements were
// then finalised.
void Dataset::ensureWritePlan() {
  if (!plan_.ready || plan_.epoch != db().statementEpoch()) buildWritePlan();
}

namespace {

// Whether the engine may store a text as a number in a column without text affinity: the text
// looks like a decimal literal (a superset of what the engine converts, so a "no" is certain).
bool mayStoreAsNumber(const QString& text) {
  // Accepts only digits, '.', 'e' and 'E', and signs that stand first or right after an exponent
  // mark, with at least one digit. "12", "-3.5e+2" and "1.2.3" give true; "12a" and "1-2" give
  // false.
  const QStringView t = QStringView(text).trimmed();
  bool digit = false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    if (c >= u'0' && c <= u'9') digit = true;
    else if (c == u'+' || c == u'-') {
      if (i != 0 && t[i - 1] != u'e' && t[i - 1] != u'E') return false;
    } else if (c != u'.' && c != u'e' && c != u'E') {
      return false;
    }
  }
  return digit;
}

// Whether the value bound to a column of this affinity reads back as it was held.
bool storedAsHeld(const QVariant& v, char affinity) {
  // Text and no-affinity columns keep any bound value. Other columns put at risk only texts that
  // look numeric and doubles that are negative zero outside real affinity. Example: the text "-0"
  // into an 'I' column gives false; -0.0 into an 'R' column gives true.
  if (affinity == 'T' || affinity == 'B') return true;
  if (v.typeId() == QMetaType::QString) return !mayStoreAsNumber(v.toString());
  // A negative zero is stored as the integer 0 where the affinity is not real.
  if (v.typeId() == QMetaType::Double) return affinity == 'R' || !(v.toDouble() == 0.0 && std::signbit(v.toDouble()));
  return true;
}

}  // namespace

// Describes a row in errors: each key column in the row as name=value, then the rowid, for example
// "CODE=17, row 42".
QString Dataset::keyText(const Row& r) const {
  QStringList parts;
  for (int c : keyColumns())
    if (c >= 0 && c < static_cast<int>(r.size())) parts << columns_[c].name + QLatin1Char('=') + valueText(r.at(c));
  parts << QStringLiteral("row %1").arg(r.rowid);
  return parts.join(QStringLiteral(", "));
}

// Inserts or updates one row through the kept statements, then advances the table's journal. It
// records the generation of that change and whether the stored row is known to equal the row held.
// Both are reset first, so a failed write leaves 0 and false.
void Dataset::writeRow(Row& row, bool isNew) {
  Database& d = db();
  lastNoteGen_ = 0;
  writtenAsHeld_ = false;
  ensureWritePlan();
  const TableInfo& t = *tableInfo_;
  if (!journal_) journal_ = &d.journalFor(t.name);
  bool asHeld = plan_.asWritten;
  if (isNew) {
    // With no value in the auto-increment column, the plain insert runs. The rowid step reports is
    // written to row.rowid and copied into that column.
    const bool withId = plan_.autoInc >= 0 && !row.at(plan_.autoInc).isNull();
    sqlite3_stmt* st = withId ? plan_.insertWithId : plan_.insert;
    int k = 1;
    for (size_t n = 0; n < plan_.cols.size(); ++n) {
      const QVariant& v = row.at(plan_.cols[n]);
      asHeld = asHeld && storedAsHeld(v, plan_.affinity[n]);
      Database::bindValue(st, k++, v);
    }
    if (withId) Database::bindValue(st, k++, row.at(plan_.autoInc));
    d.step(st, t.name, &row.rowid);
    if (plan_.autoInc >= 0) row.set(plan_.autoInc, row.rowid);
    d.noteRow(*journal_);
    lastNoteGen_ = d.generation();
    // Known equal only when the table stores as written, every bound value keeps its form in its
    // column, and the write changed no rows beyond its own.
    writtenAsHeld_ = asHeld && !d.lastWriteHadSideEffects();
    return;
  }
  // Only the fields that changed are written, and only while the row still holds the values they
  // had when it was read: a row changed or deleted meanwhile is never overwritten blindly.
  std::vector<int>& changed = plan_.changed;
  changed.clear();
  std::vector<size_t> at;
  for (size_t n = 0; n < plan_.cols.size(); ++n) {
    const int i = plan_.cols[n];
    const ColumnInfo& c = columns_[i];
    const QVariant& now = row.at(i);
    const QVariant& was = i < static_cast<int>(oldBuffer_.size()) ? oldBuffer_.at(i) : QVariant();
    // Text compares by valueText. For other types, null equals only null, and otherwise
    // compareValue decides. Blobs are then judged by exact QVariant equality, which replaces the
    // result above.
    bool same = isTextType(c.type) ? valueText(now) == valueText(was)
                : (now.isNull() || was.isNull()) ? (now.isNull() && was.isNull())
                : compareValue(c, now, was) == 0;
    if (c.type == FieldType::Blob) same = now == was;
    if (same) continue;
    changed.push_back(plan_.tableCols[n]);
    at.push_back(n);
  }
  if (changed.empty()) {
    // Nothing to write: the row held is the row in the file when nothing else can have written it.
    if (rowKnownCurrent()) {
      writtenAsHeld_ = true;
      return;
    }
    // Otherwise the row is only checked to still exist. A row that has gone raises the same error
    // as a failed update.
    sqlite3_stmt* st = plan_.stmts->exists();
    sqlite3_bind_int64(st, 1, row.rowid);
    bool there = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    if (!there) throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(t.name, keyText(oldBuffer_)));
    return;
  }
  // Binding order: new values of the changed columns, then the rowid, then their old values for
  // the WHERE. Example: two changed columns bind ?1 and ?2 new, ?3 the rowid, ?4 and ?5 old. Old
  // text values are bound in their valueText form.
  sqlite3_stmt* st = plan_.stmts->update(changed);
  int k = 1;
  for (size_t n : at) {
    const QVariant& v = row.at(plan_.cols[n]);
    asHeld = asHeld && storedAsHeld(v, plan_.affinity[n]);
    Database::bindValue(st, k++, v);
  }
  sqlite3_bind_int64(st, k++, row.rowid);
  for (size_t n : at) {
    const int i = plan_.cols[n];
    const QVariant& was = i < static_cast<int>(oldBuffer_.size()) ? oldBuffer_.at(i) : QVariant();
    Database::bindValue(st, k++, isTextType(columns_[i].type) ? QVariant(valueText(was)) : was);
  }
  int rows = d.step(st, t.name);
  // Any count other than one means the row was deleted or a changed column no longer holds its old
  // value.
  if (rows != 1) throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(t.name, keyText(oldBuffer_)));
  d.noteRow(*journal_);
  lastNoteGen_ = d.generation();
  writtenAsHeld_ = asHeld && !d.lastWriteHadSideEffects();
}

// An edited row keeps its place. A new one goes in at insertAt_, clamped to the held rows because
// the window may have changed size since Insert.
int Dataset::placeRow(const std::shared_ptr<Row>& row, bool isNew, int oldIndex) {
  if (!isNew) return oldIndex;
  int at = std::clamp(insertAt_, 0, static_cast<int>(rows_.size()));
  rows_.insert(rows_.begin() + at, row);
  return at;
}

// Does nothing outside edit or insert. The write repeats while OnPostError answers Retry, and
// Abort becomes DbAbort. Any other answer puts back the taken failure and rethrows the error. Only
// after a successful write does the buffer enter the window: a new row as a fresh shared row, an
// edited one moved into its existing row object.
void Dataset::Post() {
  checkActive();
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  if (BeforePost) BeforePost(*this);
  bool isNew = state_ == DatasetState::Insert;
  Database& d = db();
  const bool failedBefore = d.transactionFailed();
  for (;;) {
    try {
      writeRow(buffer_, isNew);
      break;
    } catch (const DbError& e) {
      // The post-error event answers for this record's own refusal only: a transaction that
      // failed (before this post, or by it: a full disk, an I/O error, the engine ending it) is
      // never taken for one record's refusal and goes on to its owner.
      Database::TxFailure taken;
      if (!OnPostError || failedBefore || !d.takeRefusal(&taken)) throw;
      const PostErrorAction a = OnPostError(*this, e);
      if (a == PostErrorAction::Retry) continue;
      if (a == PostErrorAction::Abort) throw DbAbort();
      // The failure taken by takeRefusal is put back only when it holds a message.
      if (!taken.message.isEmpty()) d.restoreFailure(taken);
      throw;
    }
  }
  std::shared_ptr<Row> row;
  int oldIndex = -1;
  if (isNew) {
    row = std::make_shared<Row>(std::move(buffer_));
  } else {
    oldIndex = pos_;
    row = rows_[pos_];
    *row = std::move(buffer_);
  }
  buffer_ = Row{};
  placePosted(row, isNew, oldIndex);
  if (AfterPost) AfterPost(*this);
}

// afterRowsChanged may move the visible range. A cursor left outside it seeks forward from the
// nearest edge, or has no row when the range is empty. The pending start is cancelled so a later
// read does not move the cursor to the first row.
void Dataset::placePosted(const std::shared_ptr<Row>& row, bool isNew, int oldIndex) {
  state_ = DatasetState::Browse;
  pos_ = placeRow(row, isNew, oldIndex);
  startPending_ = false;
  afterRowsChanged();
  if ((pos_ < visLo() || pos_ >= visHi()) && visHi() > visLo()) pos_ = seek(std::clamp(pos_, visLo(), visHi() - 1), 1);
  else if (pos_ < visLo() || pos_ >= visHi()) pos_ = -1;
  bof_ = eof_ = false;
  if (pos_ < 0) eof_ = bof_ = true;
  rowChanged(false);
}

// Appends many rows through multi-row INSERTs. fields names, position by position, the dataset
// field each value fills; surplus values or fields are ignored, and the auto-increment field is
// refused.
void Dataset::AppendRows(const std::vector<int>& fields, const std::vector<std::vector<QVariant>>& rows) {
  checkBrowse("AppendRows");
  if (!canModify() || !tableInfo_) throw DbError(QStringLiteral("%1 cannot be modified").arg(tableLabel()));
  if (rows.empty()) return;
  Database& d = db();
  ensureWritePlan();
  for (int f : fields)
    if (f < 0 || f >= static_cast<int>(columns_.size()) || f == plan_.autoInc)
      throw DbError(QStringLiteral("%1: rows are appended with the table's own fields, the automatic number aside").arg(tableLabel()));
  const TableInfo& t = *tableInfo_;
  if (!journal_) journal_ = &d.journalFor(t.name);
  // Every row as Insert leaves it and setting its fields makes it, before anything is written:
  // a value refused refuses them all.
  std::vector<Row> made;
  made.reserve(rows.size());
  for (const std::vector<QVariant>& values : rows) {
    Row r(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i)
      if (isTextType(columns_[i].type)) r.set(i, QString(QLatin1String("")));
    for (size_t k = 0; k < fields.size() && k < values.size(); ++k)
      r.set(static_cast<size_t>(fields[k]), normalise(columns_[static_cast<size_t>(fields[k])], values[k]));
    made.push_back(std::move(r));
  }
  // Within the engine's limit on the values of one statement.
  constexpr size_t kValuesPerStatement = 30000, kRowsPerStatement = 64;
  // Rows per statement are the value limit over the columns written, kept between 1 and 64.
  // Example: 20 columns give 1500, cut to 64; 1000 columns give 30.
  const size_t perStatement = std::clamp<size_t>(kValuesPerStatement / std::max<size_t>(plan_.cols.size(), 1), 1, kRowsPerStatement);
  lastNoteGen_ = 0;
  writtenAsHeld_ = false;
  bool asHeld = plan_.asWritten;
  qint64 lastRowid = 0;
  for (size_t from = 0; from < made.size(); from += perStatement) {
    const size_t n = std::min(perStatement, made.size() - from);
    sqlite3_stmt* st = plan_.stmts->insertRows(plan_.tableCols, static_cast<int>(n));
    int k = 1;
    for (size_t i = from; i < from + n; ++i)
      for (size_t c = 0; c < plan_.cols.size(); ++c) {
        const QVariant& v = made[i].at(static_cast<size_t>(plan_.cols[c]));
        asHeld = asHeld && storedAsHeld(v, plan_.affinity[c]);
        Database::bindValue(st, k++, v);
      }
    // Only the rowid reported by the last statement is kept, and the journal advances once per
    // statement, not once per row.
    d.step(st, t.name, &lastRowid);
    asHeld = asHeld && !d.lastWriteHadSideEffects();
    d.noteRow(*journal_);
  }
  lastNoteGen_ = d.generation();
  writtenAsHeld_ = asHeld;
  // Only the last appended row enters the window and becomes current, with the rowid of the final
  // statement. rows is non-empty here, so made.back() exists.
  auto last = std::make_shared<Row>(std::move(made.back()));
  last->rowid = lastRowid;
  if (plan_.autoInc >= 0) last->set(static_cast<size_t>(plan_.autoInc), lastRowid);
  insertAt_ = visHi();
  placePosted(last, true, -1);
}

void Dataset::AppendRecord(const std::vector<QVariant>& values) {
  Append();
  // Only data fields are set, in field order; values beyond them are ignored.
  for (size_t i = 0; i < values.size() && i < columns_.size(); ++i) setValue(static_cast<int>(i), values[i]);
  Post();
}

void Dataset::Delete() {
  checkActive();
  // In insert state Delete only drops the new record. An edit in progress is cancelled, not
  // posted. As in Edit, the rowid is noted before catching up, so a row that vanished is refused
  // rather than deleting the row now at the cursor.
  if (state_ == DatasetState::Insert) {
    Cancel();
    return;
  }
  if (state_ == DatasetState::Edit) Cancel();
  if (!canModify()) throw DbError(QStringLiteral("%1 cannot be modified").arg(tableLabel()));
  settle();
  const qint64 current = pos_ >= 0 && pos_ < static_cast<int>(rows_.size()) ? rows_[pos_]->rowid : 0;
  std::shared_ptr<Row> currentRow = current ? rows_[pos_] : nullptr;
  syncIfStale();
  if (currentRow && (pos_ < 0 || rows_[pos_]->rowid != current))
    throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(tableLabel(), keyText(*currentRow)));
  if (pos_ < 0) throw DbError(QStringLiteral("%1: no current record to delete").arg(tableLabel()));
  if (BeforeDelete) BeforeDelete(*this);
  Database& d = db();
  std::shared_ptr<Row> gone = rows_[pos_];
  ensureWritePlan();
  sqlite3_stmt* st = plan_.stmts->remove();
  sqlite3_bind_int64(st, 1, gone->rowid);
  int changed = d.step(st, tableInfo_->name);
  // No row changed means the row was deleted by another writer.
  if (changed != 1)
    throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(tableInfo_->name, keyText(*gone)));
  if (!journal_) journal_ = &d.journalFor(tableInfo_->name);
  d.noteRow(*journal_);
  placeAfterDelete(pos_);
  rowChanged(true);
  if (AfterDelete) AfterDelete(*this);
}

// The cursor moves to the next accepted row at the same index. Past the end it moves to the
// previous accepted one with eof_ set, and bof_ too when no row is left.
void Dataset::placeAfterDelete(int at) {
  qint64 rowid = rows_[at]->rowid;
  rows_.erase(rows_.begin() + at);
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
}

}  // namespace vh::db
