// The dataset cursor: opening, moving, fields, events and checked editing, shared by tables and
// queries.
#include <QSqlError>

#include <algorithm>

#include <sqlite3.h>

#include "platform/db/Database.h"
#include "platform/db/DbInternal.h"

namespace vh::db {

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Dataset: cursor, fields, editing

Dataset::Dataset() : writerId_(Database::newWriterId()) {}
Dataset::~Dataset() = default;

Connection* Dataset::connection() const {
  if (connection_) return connection_;
  if (!connectionName_.isEmpty()) {
    if (auto* c = Connection::byName(connectionName_)) return c;
    throw DbError(QStringLiteral("No connection named %1").arg(connectionName_));
  }
  throw DbError(QStringLiteral("Dataset has no connection"));
}

Database& Dataset::db() const {
  if (dbRef_) return *dbRef_;
  return connection()->database();
}

QString Dataset::tableLabel() const {
  QString t = baseTable();
  return t.isEmpty() ? QStringLiteral("query") : t;
}

void Dataset::Open() {
  if (Active()) return;
  if (BeforeOpen) BeforeOpen(*this);
  Connection* c = connection();
  if (!c->IsConnected()) throw DbError(QStringLiteral("Connection %1 is not connected").arg(c->name()));
  dbRef_ = c->sharedDatabase();
  rows_.clear();
  pos_ = -1;
  plan_ = WritePlan{};
  doOpen();
  buildFields();
  state_ = DatasetState::Browse;
  int p = seek(visLo(), 1);
  pos_ = p;
  bof_ = true;
  eof_ = p < 0;
  rowChanged(false);
  if (AfterOpen) AfterOpen(*this);
}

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
  calcValues_.assign(calcColumns_.size(), QVariant());
}

void Dataset::addCalculatedField(const QString& name, FieldType type, int width) {
  if (Active()) throw DbError(QStringLiteral("Calculated field %1 must be declared before opening").arg(name));
  ColumnInfo c;
  c.name = name;
  c.type = type;
  c.width = width;
  calcColumns_.push_back(c);
}

Field* Dataset::FindField(const QString& name) {
  auto it = fieldIndex_.find(name.trimmed().toUpper());
  return it == fieldIndex_.end() ? nullptr : fields_[it->second].get();
}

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

void Dataset::checkBrowse(const char* op) {
  checkActive();
  // Moving while editing posts the record first, as the cursor model expects.
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) Post();
  (void)op;
}

const QVariant& Dataset::value(int index) const {
  static const QVariant null;
  if (index >= static_cast<int>(columns_.size())) return calcValues_.at(index - columns_.size());
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return buffer_.values.at(index);
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) return null;
  return rows_[pos_]->values.at(index);
}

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

bool Dataset::accepted(int index) {
  if (!Filtered || !OnFilterRecord) return true;
  int save = pos_;
  pos_ = index;
  bool ok = OnFilterRecord(*this);
  pos_ = save;
  return ok;
}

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
  syncIfStale();
  toStart();
  pos_ = seek(visLo(), 1);
  bof_ = true;
  eof_ = pos_ < 0;
  rowChanged(true);
}

void Dataset::Last() {
  checkBrowse("Last");
  syncIfStale();
  toEnd();
  pos_ = seek(visHi() - 1, -1);
  eof_ = true;
  bof_ = pos_ < 0;
  rowChanged(true);
}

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

bool Dataset::IsEmpty() {
  checkActive();
  if (state_ == DatasetState::Browse) syncIfStale();
  // A filtered dataset whose cursor stands on a row the filter passes is not empty: no need to
  // run the filter over every row (which made each test as dear as the whole list).
  if (pos_ >= 0 && (!Filtered || !OnFilterRecord || accepted(pos_))) return false;
  return countRows() == 0;
}

int Dataset::RecordCount() {
  checkActive();
  if (state_ == DatasetState::Browse) syncIfStale();
  return countRows();
}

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
  if (!Filtered || !OnFilterRecord) return visHi() - visLo();
  int n = 0;
  for (int i = visLo(); i < visHi(); ++i)
    if (accepted(i)) ++n;
  return n;
}

qint64 Dataset::RowId() const {
  if (state_ == DatasetState::Edit) return buffer_.rowid;
  if (pos_ < 0 || pos_ >= static_cast<int>(rows_.size())) return 0;
  return rows_[pos_]->rowid;
}

bool Dataset::GotoRowId(qint64 rowid) {
  checkBrowse("GotoRowId");
  syncIfStale();
  return gotoRow(rowid);
}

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
  return locateRow(idx, want, opt);
}

bool Dataset::valueMatches(const ColumnInfo& c, const QVariant& have, const QVariant& want, LocateOptions opt) const {
  if (isTextType(c.type)) {
    QString h = valueText(have), w = valueText(want);
    Qt::CaseSensitivity cs = opt.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return opt.partialKey ? h.startsWith(w, cs) : QString::compare(h, w, cs) == 0;
  }
  return compareValue(c, have, want) == 0;
}

bool Dataset::rowMatches(const Row& row, const std::vector<int>& idx, const std::vector<QVariant>& want, LocateOptions opt) const {
  for (size_t k = 0; k < idx.size(); ++k)
    if (!valueMatches(columns_[idx[k]], row.values[idx[k]], want[k], opt)) return false;
  return true;
}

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

void Dataset::Append() {
  Insert();
  insertAt_ = visHi();
}

void Dataset::Edit() {
  checkActive();
  if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) return;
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
  buffer_ = *rows_[pos_];
  oldBuffer_ = buffer_;
  state_ = DatasetState::Edit;
}

void Dataset::Cancel() {
  checkActive();
  if (state_ != DatasetState::Edit && state_ != DatasetState::Insert) return;
  state_ = DatasetState::Browse;
  buffer_ = Row{};
  rowChanged(false);
  if (AfterCancel) AfterCancel(*this);
}

void Dataset::buildWritePlan() {
  const TableInfo& t = *tableInfo_;
  QString table = quoteIdent(t.name);
  plan_ = WritePlan{};
  QStringList cols, marks;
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
  }
  plan_.insert = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(','));
  if (plan_.autoInc >= 0) {
    QString name = quoteIdent(columns_[plan_.autoInc].name);
    plan_.insertWithId = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(table, name)
                                        : QStringLiteral("INSERT INTO %1 (%2,%3) VALUES (%4,?)").arg(table, cols.join(','), name, marks.join(','));
  }
  plan_.remove = QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(table);
  plan_.ready = true;
}

QString Dataset::keyText(const Row& r) const {
  QStringList parts;
  for (int c : keyColumns())
    if (c >= 0 && c < static_cast<int>(r.values.size())) parts << columns_[c].name + QLatin1Char('=') + valueText(r.values[c]);
  parts << QStringLiteral("row %1").arg(r.rowid);
  return parts.join(QStringLiteral(", "));
}

void Dataset::writeRow(Row& row, bool isNew) {
  Database& d = db();
  lastNoteGen_ = 0;
  if (!plan_.ready) buildWritePlan();
  const TableInfo& t = *tableInfo_;
  std::vector<QVariant> vals;
  vals.reserve(plan_.cols.size() + 1);
  if (isNew) {
    for (int i : plan_.cols) vals.push_back(row.values[i]);
    bool withId = plan_.autoInc >= 0 && !row.values[plan_.autoInc].isNull();
    if (withId) vals.push_back(row.values[plan_.autoInc]);
    d.write(withId ? plan_.insertWithId : plan_.insert, vals, t.name, &row.rowid);
    if (plan_.autoInc >= 0) row.values[plan_.autoInc] = row.rowid;
    d.noteRow(t.name, row.rowid, writerId_);
    lastNoteGen_ = d.generation();
    return;
  }
  // Only the fields that changed are written, and only while the row still holds the values they
  // had when it was read: a row changed or deleted meanwhile is never overwritten blindly.
  QStringList sets, checks;
  std::vector<QVariant> olds;
  const std::vector<QVariant>& before = oldBuffer_.values;
  for (int i : plan_.cols) {
    const ColumnInfo& c = columns_[i];
    const QVariant& now = row.values[i];
    const QVariant& was = i < static_cast<int>(before.size()) ? before[i] : QVariant();
    bool same = isTextType(c.type) ? valueText(now) == valueText(was)
                : (now.isNull() || was.isNull()) ? (now.isNull() && was.isNull())
                : compareValue(c, now, was) == 0;
    if (c.type == FieldType::Blob) same = now == was;
    if (same) continue;
    int ti = t.columnIndex(c.name);
    QString col = quoteIdent(t.columns[ti].name);
    sets << col + QStringLiteral("=?");
    vals.push_back(now);
    if (isTextType(c.type)) checks << QStringLiteral("coalesce(rtrim(%1,' '),'')=?").arg(col);
    else if (c.type == FieldType::Date || c.type == FieldType::DateTime) checks << QStringLiteral("coalesce(%1,'')=coalesce(?,'')").arg(col);
    else checks << QStringLiteral("%1 IS ?").arg(col);
    olds.push_back(isTextType(c.type) ? QVariant(valueText(was)) : was);
  }
  QString sql;
  if (sets.isEmpty()) {
    if (rowKnownCurrent()) return;
    sql = QStringLiteral("SELECT 1 FROM %1 WHERE rowid=?").arg(quoteIdent(t.name));
    sqlite3_stmt* st = d.prepared(sql, t.name);
    Database::bindValue(st, 1, row.rowid);
    bool there = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    if (!there) throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(t.name, keyText(oldBuffer_)));
    return;
  }
  sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid=? AND %3").arg(quoteIdent(t.name), sets.join(','), checks.join(QStringLiteral(" AND ")));
  vals.push_back(row.rowid);
  for (auto& o : olds) vals.push_back(o);
  int changed = d.write(sql, vals, t.name);
  if (changed != 1) throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(t.name, keyText(oldBuffer_)));
  d.noteRow(t.name, row.rowid, writerId_);
  lastNoteGen_ = d.generation();
}

int Dataset::placeRow(const std::shared_ptr<Row>& row, bool isNew, int oldIndex) {
  if (!isNew) return oldIndex;
  int at = std::clamp(insertAt_, 0, static_cast<int>(rows_.size()));
  rows_.insert(rows_.begin() + at, row);
  return at;
}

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
  if ((pos_ < visLo() || pos_ >= visHi()) && visHi() > visLo()) pos_ = seek(std::clamp(pos_, visLo(), visHi() - 1), 1);
  else if (pos_ < visLo() || pos_ >= visHi()) pos_ = -1;
  bof_ = eof_ = false;
  if (pos_ < 0) eof_ = bof_ = true;
  rowChanged(false);
  if (AfterPost) AfterPost(*this);
}

void Dataset::AppendRecord(const std::vector<QVariant>& values) {
  Append();
  for (size_t i = 0; i < values.size() && i < columns_.size(); ++i) setValue(static_cast<int>(i), values[i]);
  Post();
}

void Dataset::Delete() {
  checkActive();
  if (state_ == DatasetState::Insert) {
    Cancel();
    return;
  }
  if (state_ == DatasetState::Edit) Cancel();
  if (!canModify()) throw DbError(QStringLiteral("%1 cannot be modified").arg(tableLabel()));
  const qint64 current = pos_ >= 0 && pos_ < static_cast<int>(rows_.size()) ? rows_[pos_]->rowid : 0;
  std::shared_ptr<Row> currentRow = current ? rows_[pos_] : nullptr;
  syncIfStale();
  if (currentRow && (pos_ < 0 || rows_[pos_]->rowid != current))
    throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(tableLabel(), keyText(*currentRow)));
  if (pos_ < 0) throw DbError(QStringLiteral("%1: no current record to delete").arg(tableLabel()));
  if (BeforeDelete) BeforeDelete(*this);
  Database& d = db();
  std::shared_ptr<Row> gone = rows_[pos_];
  if (!plan_.ready) buildWritePlan();
  int changed = d.write(plan_.remove, {gone->rowid}, tableInfo_->name);
  if (changed != 1)
    throw DbError(QStringLiteral("%1: record changed or deleted by another user (%2)").arg(tableInfo_->name, keyText(*gone)));
  d.noteRow(tableInfo_->name, gone->rowid, writerId_);
  placeAfterDelete(pos_);
  rowChanged(true);
  if (AfterDelete) AfterDelete(*this);
}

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
