// The grid's model: a page of rows read through the dataset layer's cursor when the view asks,
// the first row of every page remembered as the way back to it, so that a table of a million
// rows costs what the rows on the screen cost; one row at a time edited on a dataset of its own.
#include "platform/grid/DatasetModel.h"

#include <algorithm>

#include "platform/dialogs/Dialogs.h"

namespace vh::grid {

namespace {

// Serves a table's rows to a view without holding them all: a reader cursor walks the table, pages
// of kPageRows rows are cached (at most kMaxPages, least recently used dropped first), and the
// record id of each page's first row is kept in bookmarks_ so any page can be reached again. The
// view learns rows through fetchMore, which only walks the cursor and grows known_. A second
// table, the writer, holds the one row in edit or insert. storedIndex shifts model rows around an
// inserted row. After each post or delete, the cached pages are re-placed from the changed row on.
// open must succeed before any other call does anything.
constexpr int kMaxPages = 16;     // pages of rows held; older ones are read again when needed
constexpr int kMaxFetch = 65536;  // rows a fetch adds at most

// A db::DbError gives its own message; any other exception's what() is decoded as local 8-bit
// text.
QString messageOf(const std::exception& e) {
  if (auto* db = dynamic_cast<const db::DbError*>(&e)) return db->message();
  return QString::fromLocal8Bit(e.what());
}

}  // namespace

DatasetModel::DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}

DatasetModel::~DatasetModel() = default;

// The reset starts before close so the view never sees the old rows with a closed reader. On
// failure both tables are released and the reset is ended before rethrowing, leaving the model
// closed but balanced.
void DatasetModel::open(const GridSource& source, std::vector<GridColumn> columns) {
  beginResetModel();
  close();
  try {
    // A ranged table gets the same values as both ends of its range, so it holds only rows whose
    // first index fields equal them.
    auto make = [&](bool ranged) {
      auto t = std::make_unique<db::Table>(source.connection, source.table);
      t->Password = source.password;
      if (!source.indexFields.isEmpty()) t->setIndexFieldNames(source.indexFields);
      t->Open();
      if (ranged && !source.range.empty()) t->SetRange(source.range, source.range);
      return t;
    };
    reader_ = make(true);
    // The writer reads no range: after a post it stands on the posted row wherever its key put it.
    writer_ = make(false);
  } catch (...) {
    reader_.reset();
    writer_.reset();
    endResetModel();
    throw;
  }
  source_ = source;
  columns_ = std::move(columns);
  fieldNames_ = reader_->FieldNames();
  columnField_.clear();
  columnWidth_.clear();
  for (const GridColumn& c : columns_) {
    db::Field* f = reader_->FindField(c.field);
    // A column whose field is not in the table maps to -1; such a column shows nothing and is not
    // editable.
    columnField_.push_back(f ? static_cast<int>(fieldNames_.indexOf(f->FieldName())) : -1);
    columnWidth_.push_back(f && f->DataType() == db::FieldType::Text ? f->Size() : 0);
  }
  // The writer's events call the public members at the moment they fire, so handlers assigned
  // after open still take effect.
  writer_->OnNewRecord = [this](db::Dataset& d) {
    if (OnNewRecord) OnNewRecord(d);
  };
  writer_->BeforePost = [this](db::Dataset& d) {
    if (BeforePost) BeforePost(d);
  };
  writer_->BeforeDelete = [this](db::Dataset& d) {
    if (BeforeDelete) BeforeDelete(d);
  };
  // The reset leaves zero rows known; the first batch then arrives through fetchMore as an
  // ordinary row insert.
  resetWindow();
  endResetModel();
  fetchMore();
}

void DatasetModel::close() {
  // An open edit or insert is cancelled before the writer is destroyed.
  if (writer_ && writer_->Active() && writer_->State() != db::DatasetState::Browse) writer_->Cancel();
  reader_.reset();
  writer_.reset();
  state_ = RowState::Browse;
  editRow_ = -1;
  editRowId_ = 0;
  modified_ = false;
  resetWindow();
}

void DatasetModel::resetWindow() {
  known_ = 0;
  // With no reader open, allKnown_ is true, so canFetchMore refuses.
  allKnown_ = reader_ == nullptr;
  bookmarks_.clear();
  pages_.clear();
  pageUse_.clear();
  cursor_ = -1;
  fetchBatch_ = kPageRows;
}

QStringList DatasetModel::fieldNames() const { return fieldNames_; }

int DatasetModel::textWidth(int column) const {
  return column >= 0 && column < static_cast<int>(columnWidth_.size()) ? columnWidth_[column] : 0;
}

// ---------------------------------------------------------------------------------------------
// Reading

int DatasetModel::storedIndex(int row) const {
  // With a new row at editRow_ 5: model row 5 gives -1 (not stored), row 7 gives 6, and row 3
  // stays 3.
  if (state_ == RowState::Insert) {
    if (row == editRow_) return -1;
    if (row > editRow_) return row - 1;
  }
  return row;
}

bool DatasetModel::positionAt(int index) const {
  if (!reader_ || index < 0) return false;
  // The nearest remembered page start at or before the row, unless the cursor is nearer.
  int b = std::min<int>(index / kPageRows, static_cast<int>(bookmarks_.size()) - 1);
  // Example: index 300 gives page 2; if only two bookmarks exist, b becomes 1. If the cursor
  // stands on row 10, bookmark 2 (row 256) is nearer and the jump is taken. With no bookmarks, b
  // is -1 and the loop is skipped.
  if (cursor_ < 0 || index < cursor_ || b * kPageRows > cursor_) {
    // A page start whose row has gone is forgotten and an earlier one tried.
    cursor_ = -1;
    for (; b >= 0; --b) {
      if (reader_->GotoRowId(bookmarks_[b])) {
        cursor_ = b * kPageRows;
        break;
      }
      // Drops bookmark b and every later one.
      bookmarks_.resize(b);
    }
    if (cursor_ < 0) {
      // With no usable bookmark, the walk starts from the first row; an empty table fails here.
      reader_->First();
      if (reader_->Eof()) return false;
      cursor_ = 0;
      if (bookmarks_.empty()) bookmarks_.push_back(reader_->RowId());
    }
  }
  while (cursor_ < index) {
    reader_->Next();
    if (reader_->Eof()) return false;  // the cursor stays on the last row
    ++cursor_;
    // A bookmark is added only when it is the next one missing, so bookmark k is always the id of
    // stored row k*kPageRows.
    if (cursor_ % kPageRows == 0 && static_cast<int>(bookmarks_.size()) == cursor_ / kPageRows)
      bookmarks_.push_back(reader_->RowId());
  }
  return true;
}

// The reader must already stand on a row. Texts follow the reader's field order, which fieldNames_
// and columnField_ index.
DatasetModel::StoredRow DatasetModel::readCurrent() const {
  StoredRow r;
  r.rowid = reader_->RowId();
  const int n = reader_->FieldCount();
  r.texts.reserve(n);
  for (int i = 0; i < n; ++i) r.texts << reader_->FieldAt(i).AsString();
  ++rowsRead_;
  return r;
}

// On a hit, p moves to the back of pageUse_ as the most recently used. On a miss, up to kPageRows
// rows are read from the page's first row; a page past the end is cached empty.
const DatasetModel::Page* DatasetModel::page(int p) const {
  if (auto it = pages_.find(p); it != pages_.end()) {
    auto u = std::find(pageUse_.begin(), pageUse_.end(), p);
    if (u != pageUse_.end()) std::rotate(u, u + 1, pageUse_.end());
    return &it->second;
  }
  Page rows;
  if (positionAt(p * kPageRows)) {
    rows.reserve(kPageRows);
    rows.push_back(readCurrent());
    while (static_cast<int>(rows.size()) < kPageRows) {
      reader_->Next();
      if (reader_->Eof()) break;
      ++cursor_;
      if (cursor_ % kPageRows == 0 && static_cast<int>(bookmarks_.size()) == cursor_ / kPageRows)
        bookmarks_.push_back(reader_->RowId());
      rows.push_back(readCurrent());
    }
  }
  // The oldest page goes before the new one is added, so the cache holds at most kMaxPages pages.
  if (static_cast<int>(pageUse_.size()) >= kMaxPages) {
    pages_.erase(pageUse_.front());
    pageUse_.erase(pageUse_.begin());
  }
  pageUse_.push_back(p);
  return &(pages_[p] = std::move(rows));
}

const DatasetModel::StoredRow* DatasetModel::stored(int index) const {
  if (index < 0 || !reader_) return nullptr;
  const Page* pg = page(index / kPageRows);
  const int at = index % kPageRows;
  // A short last page yields null for rows past the table's end.
  return at < static_cast<int>(pg->size()) ? &(*pg)[at] : nullptr;
}

void DatasetModel::forgetFrom(int index) {
  // Rows before the change keep their places, so do the page starts before it.
  const int keep = std::max(0, (index + kPageRows - 1) / kPageRows);
  if (static_cast<int>(bookmarks_.size()) > keep) bookmarks_.resize(keep);
  // Every cached page goes, since rows after the change may have shifted.
  pages_.clear();
  pageUse_.clear();
  cursor_ = -1;
}

void DatasetModel::refresh() {
  if (!reader_) return;
  // A reset would leave editRow_ pointing at an unknown row, so the edit is dropped first.
  if (editing()) cancel();
  beginResetModel();
  resetWindow();
  endResetModel();
  fetchMore();
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return known_ + (state_ == RowState::Insert ? 1 : 0);
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const {
  // A new row is shown where it was asked for; more rows come once it is posted or dropped.
  return !parent.isValid() && reader_ && !allKnown_ && state_ != RowState::Insert;
}

// Batches run 128, 256, 512 and so on, up to 65536. Example: 128 known and 256 wanted in a 200-row
// table: positionAt(383) stops with the cursor on row 199, so known_ becomes 200 and allKnown_ is
// set. In an empty table the cursor is -1 and nothing is added.
void DatasetModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  // Each fetch in a row asks for twice as many rows, up to a limit: a view scrolled to the end
  // of a large table gets there in a few dozen steps. Only the cursor walks over them; their
  // pages are read when shown.
  const int want = fetchBatch_;
  fetchBatch_ = std::min(fetchBatch_ * 2, kMaxFetch);
  int avail;
  if (positionAt(known_ + want - 1)) {
    avail = known_ + want;
  } else {
    allKnown_ = true;
    avail = cursor_ < 0 ? 0 : cursor_ + 1;
  }
  // Nothing new leaves the model unchanged, with no insert signals.
  if (avail <= known_) return;
  beginInsertRows(QModelIndex(), known_, avail - 1);
  known_ = avail;
  endInsertRows();
}

int DatasetModel::fieldOf(int column) const {
  return column >= 0 && column < static_cast<int>(columnField_.size()) ? columnField_[column] : -1;
}

QString DatasetModel::displayText(int column, const QString& value) const {
  const GridColumn& c = columns_[column];
  // A value with no matching entry is shown as stored.
  if (c.mapped)
    for (const LookupItem& item : c.lookup)
      if (item.value == value) return item.text;
  return value;
}

QString DatasetModel::text(int row, const QString& field) const {
  if (!reader_) return QString();
  db::Field* f = reader_->FindField(field);
  if (!f) return QString();
  // The field is found through the reader, by name. The row in edit reads the writer's buffer
  // instead of the cache.
  if (editing() && row == editRow_) return writer_->FieldByName(field).AsString();
  const StoredRow* s = stored(storedIndex(row));
  const int i = static_cast<int>(fieldNames_.indexOf(f->FieldName()));
  return s && i >= 0 ? s->texts.value(i) : QString();
}

qint64 DatasetModel::rowId(int row) const {
  if (editing() && row == editRow_) return state_ == RowState::Insert ? 0 : editRowId_;
  const StoredRow* s = stored(storedIndex(row));
  return s ? s->rowid : 0;
}

int DatasetModel::rowOf(qint64 rowid) {
  // Failing to find the row also leaves the reader's position unknown, so cursor_ is cleared.
  if (!reader_ || rowid == 0 || !reader_->GotoRowId(rowid)) {
    cursor_ = -1;
    return -1;
  }
  // RowsBefore is the row's stored index in the reader's order; cursor_ records where the reader
  // now stands.
  const int index = static_cast<int>(reader_->RowsBefore());
  cursor_ = index;
  if (index >= known_) return -1;
  // A row found but not yet fetched gives -1; rows at or after an inserted row move down one.
  return state_ == RowState::Insert && index >= editRow_ ? index + 1 : index;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
  const int f = fieldOf(index.column());
  if (f < 0) return QVariant();
  QString value;
  if (editing() && index.row() == editRow_) {
    value = writer_->FieldAt(f).AsString();
  } else {
    const StoredRow* s = stored(storedIndex(index.row()));
    if (!s) return QVariant();
    value = s->texts.value(f);
  }
  // Display shows a mapped column's entry text; Edit returns the stored value, which the editor
  // works on.
  return role == Qt::DisplayRole ? displayText(index.column(), value) : value;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QVariant();
  // Vertical headers number rows from 1.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= static_cast<int>(columns_.size())) return QVariant();
  const GridColumn& c = columns_[section];
  return c.caption.isEmpty() ? c.field : c.caption;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (fieldOf(index.column()) >= 0) f |= Qt::ItemIsEditable;
  return f;
}

// ---------------------------------------------------------------------------------------------
// Writing

void DatasetModel::fail(const QString& message) { lastError_ = message; }

bool DatasetModel::startEdit(int row) {
  const StoredRow* s = stored(storedIndex(row));
  if (!s) {
    fail(QStringLiteral("There is no row %1").arg(row + 1));
    return false;
  }
  const qint64 rowid = s->rowid;
  try {
    // If the record is gone, refresh rereads everything and row numbers may change.
    if (!writer_->GotoRowId(rowid)) {
      fail(QStringLiteral("Record changed or deleted by another user: row %1 of %2").arg(row + 1).arg(source_.table));
      refresh();
      return false;
    }
    writer_->Edit();
  } catch (const std::exception& e) {
    fail(messageOf(e));
    return false;
  }
  state_ = RowState::Edit;
  editRow_ = row;
  editRowId_ = rowid;
  modified_ = false;
  // The row as the file holds it now, which the edit starts from.
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  return true;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole || !writer_) return false;
  const int f = fieldOf(index.column());
  if (f < 0) return false;
  int row = index.row();
  if (!editing() || editRow_ != row) {
    if (editing()) {
      // The target's id is taken before the post, because a post can move rows; rowOf then finds
      // the target's new row.
      const qint64 target = rowId(row);
      if (!post()) return false;
      row = rowOf(target);
      if (row < 0) return false;
    }
    if (!startEdit(row)) return false;
  }
  db::Field& field = writer_->FieldAt(f);
  const QString text = value.toString();
  // An unchanged text returns true without setting modified_, so a row only looked at stays
  // unmodified.
  if (text == field.AsString()) return true;
  try {
    field.SetAsString(text);
  } catch (const std::exception& e) {
    fail(messageOf(e));
    return false;
  }
  modified_ = true;
  emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
  return true;
}

bool DatasetModel::insertRow(int row) {
  if (!writer_) return false;
  // Rows are clamped: -3 becomes 0, and a row past the end becomes rowCount().
  row = std::clamp(row, 0, rowCount());
  if (editing()) {
    const qint64 target = row < rowCount() ? rowId(row) : 0;
    if (!post()) return false;
    row = target ? rowOf(target) : -1;
    if (row < 0) row = rowCount();
  }
  // A new row at the end of rows not all read yet would stand before rows still to come.
  if (row == rowCount() && !allKnown_) {
    while (canFetchMore()) fetchMore();
    row = rowCount();
  }
  beginInsertRows(QModelIndex(), row, row);
  state_ = RowState::Insert;
  editRow_ = row;
  editRowId_ = 0;
  modified_ = false;
  try {
    writer_->Append();
  } catch (const std::exception& e) {
    state_ = RowState::Browse;
    editRow_ = -1;
    endInsertRows();
    beginRemoveRows(QModelIndex(), row, row);
    endRemoveRows();
    fail(messageOf(e));
    return false;
  }
  endInsertRows();
  return true;
}

void DatasetModel::cancel() {
  if (!editing()) return;
  const int row = editRow_;
  // The new row is removed inside the remove signals; an edited row shows its cached values again.
  if (state_ == RowState::Insert) {
    beginRemoveRows(QModelIndex(), row, row);
    writer_->Cancel();
    state_ = RowState::Browse;
    editRow_ = -1;
    modified_ = false;
    endRemoveRows();
    return;
  }
  writer_->Cancel();
  state_ = RowState::Browse;
  editRow_ = -1;
  editRowId_ = 0;
  modified_ = false;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool DatasetModel::post() {
  if (!editing()) return true;
  if (state_ == RowState::Insert && !modified_) {
    cancel();
    return true;
  }
  const bool isNew = state_ == RowState::Insert;
  const int oldRow = editRow_;
  try {
    // On refusal the state, editRow_ and the buffer stay as they were, so the row remains in edit.
    writer_->Post();
  } catch (const std::exception& e) {
    fail(messageOf(e));
    return false;
  }
  const qint64 rowid = writer_->RowId();
  state_ = RowState::Browse;
  editRow_ = -1;
  editRowId_ = 0;
  modified_ = false;
  // An edited row passes its old index with no count change; a new row passes -1 and one more row.
  placeAfterWrite(rowid, isNew ? -1 : oldRow, isNew ? 1 : 0);
  return true;
}

void DatasetModel::placeAfterWrite(qint64 rowid, int oldIndex, int countChange) {
  int newIndex = -1;
  cursor_ = -1;
  if (reader_->GotoRowId(rowid)) {
    // -1 means the posted row is not among the reader's rows, as when its key left the range.
    newIndex = static_cast<int>(reader_->RowsBefore());
    cursor_ = newIndex;
  }
  // Example: row 10 edited and moved to 40 goes on to the reset from row 10 and emits
  // rowPlaced(40).
  if (countChange == 0 && newIndex == oldIndex) {
    // An edit that kept the row in its place: no row moved, the rows held are read again.
    pages_.clear();
    pageUse_.clear();
    emit dataChanged(index(oldIndex, 0), index(oldIndex, columnCount() - 1));
    return;
  }
  beginResetModel();
  int from = newIndex < 0 ? oldIndex : (oldIndex < 0 ? newIndex : std::min(oldIndex, newIndex));
  if (countChange > 0 && newIndex >= 0) known_ += 1;
  if (countChange == 0 && newIndex < 0) known_ -= 1;  // the edit took the row out of this view
  // A row placed beyond the known rows extends known_: a new row at index 5000 with 256 known
  // makes 5001, and the rows between are read by page when shown.
  if (newIndex >= known_) known_ = newIndex + 1;
  forgetFrom(std::max(0, from));
  endResetModel();
  if (newIndex >= 0) emit rowPlaced(newIndex);
}

bool DatasetModel::deleteRow(int row) {
  if (!writer_ || row < 0 || row >= rowCount()) return false;
  // A new row in edit only needs dropping. An edited row drops its edits and is then deleted from
  // its cached copy.
  if (editing() && row == editRow_) {
    if (state_ == RowState::Insert) {
      cancel();
      return true;
    }
    cancel();
  } else if (editing()) {
    const qint64 target = rowId(row);
    if (!post()) return false;
    row = rowOf(target);
    if (row < 0) return false;
  }
  const int index = storedIndex(row);
  const StoredRow* s = stored(index);
  if (!s) return false;
  try {
    if (!writer_->GotoRowId(s->rowid)) {
      fail(QStringLiteral("Record changed or deleted by another user: row %1 of %2").arg(row + 1).arg(source_.table));
      refresh();
      return false;
    }
    writer_->Delete();
  } catch (const std::exception& e) {
    fail(messageOf(e));
    return false;
  }
  // Rows after the deleted one move up, so pages from its stored index are forgotten.
  beginRemoveRows(QModelIndex(), row, row);
  known_ -= 1;
  forgetFrom(index);
  endRemoveRows();
  return true;
}

bool DatasetModel::closeQuery() {
  if (!editing()) return true;
  // Edits that changed nothing are dropped without asking.
  if (!modified_) {
    cancel();
    return true;
  }
  if (!dialogs::askYesNo(QStringLiteral("Save the changes to the current row?"), true)) {
    cancel();
    return true;
  }
  if (post()) return true;
  dialogs::showMessage(lastError_, dialogs::Icon::Error);
  return false;
}

}  // namespace vh::grid
