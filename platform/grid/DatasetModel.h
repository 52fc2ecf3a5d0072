// An editable table model over the rows of one table of a payroll database: rows are read a
// page at a time through the dataset layer's cursor as the view asks for them, written back
// through its checked posts, one row at a time, as a data-aware grid edits them.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/db/Db.h"

namespace vh::grid {

// One entry of a drop-down: the text shown and the value stored.
struct LookupItem {
  QString text;
  QString value;
};

struct GridColumn {
  QString field;             // the dataset field ("Field Name" with its blank works)
  QString caption;           // the column title ("\n" between title lines); empty: the field name
  int widthChars = 10;       // display width in characters
  // A drop-down editor: fixed entries, or entries worked out when it opens (for the given row).
  std::vector<LookupItem> lookup;
  std::function<QStringList(int row)> dropDown;
  bool freeText = true;      // the drop-down also takes a text that is not among its entries
  bool mapped = false;       // the cell shows the entry's text for the stored value

  bool hasDropDown() const { return !lookup.empty() || static_cast<bool>(dropDown); }
};

// Where the rows come from: a table of a connection in an index order, optionally only the
// rows whose first index fields hold the given values.
struct GridSource {
  db::Connection* connection = nullptr;
  QString table;
  QString indexFields;            // "SECTION;SEQ_NO"; empty: the order rows were written
  std::vector<QVariant> range;    // values of the first index fields; empty: every row
  QString password;               // the table password, for an encrypted table
};

class DatasetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DatasetModel(QObject* parent = nullptr);
  ~DatasetModel() override;

  // Opens (or reopens) the rows of a source; a row in edit is dropped, as when a screen
  // reopens its dataset. Throws db::DbError when the table cannot be opened.
  void open(const GridSource& source, std::vector<GridColumn> columns);
  void close();
  bool isOpen() const { return reader_ != nullptr; }
  const GridSource& source() const { return source_; }
  const std::vector<GridColumn>& columns() const { return columns_; }
  // The dataset fields of the open table, in field order.
  QStringList fieldNames() const;
  // The declared width of a text column's field (0 for other types): what an editor takes.
  int textWidth(int column) const;

  // --- Qt's model interface. The rows known grow through fetchMore, a page at a time.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Starts editing the row (when it is not yet) and sets the field from the text; false when
  // the text does not fit the field or the row cannot be edited (lastError() says why).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent = QModelIndex()) const override;
  void fetchMore(const QModelIndex& parent = QModelIndex()) override;

  // --- The row in edit, as a dataset's edit and insert states.
  enum class RowState { Browse, Edit, Insert };
  RowState state() const { return state_; }
  bool editing() const { return state_ != RowState::Browse; }
  int editRow() const { return editRow_; }
  bool modified() const { return modified_; }

  // A new row shown before 'row' (rowCount(): after the last); the new-record event fills its
  // defaults. A row in edit is posted first; false when that post is refused.
  bool insertRow(int row);
  // Writes the row in edit. False when the database or a before-post check refuses it: the row
  // stays in edit with its values, and lastError() says why. A new row left untouched is
  // dropped rather than written.
  bool post();
  // Drops the edits of the row in edit (a new row disappears).
  void cancel();
  // Deletes a row (a new row in edit is dropped); false with lastError() when refused.
  bool deleteRow(int row);
  // Asks before a screen closes while a row holds unsaved edits: Yes posts it (a refused post
  // shows why and keeps the screen open: false), No drops the edits.
  bool closeQuery();
  QString lastError() const { return lastError_; }

  // The text of a field of a row as shown (the edit buffer for the row in edit); "" when the
  // row is beyond the last.
  QString text(int row, const QString& field) const;
  // The row's record id, to find it again after other rows moved (0 for a new row).
  qint64 rowId(int row) const;
  // The row that holds a record now (-1 when it is not among this model's rows).
  int rowOf(qint64 rowid);
  // Reads every row again (after writes made elsewhere, for example a fill).
  void refresh();

  // Events on the dataset that writes, as the screens' dataset events: defaults of a new row,
  // checks before a post (throw db::DbError to refuse it), checks before a delete.
  std::function<void(db::Dataset&)> OnNewRecord;
  std::function<void(db::Dataset&)> BeforePost;
  std::function<void(db::Dataset&)> BeforeDelete;

  // Rows read from the file since the model was opened (the cost of what the view showed).
  qint64 rowsRead() const { return rowsRead_; }

  static constexpr int kPageRows = 128;

 signals:
  // After a post moved the posted row (a key changed, a new row took its place in order).
  void rowPlaced(int row);

 private:
  struct StoredRow {
    qint64 rowid = 0;
    QStringList texts;  // one per dataset field
  };
  using Page = std::vector<StoredRow>;

  int storedIndex(int row) const;  // model row -> stored row (-1: the new row)
  const StoredRow* stored(int index) const;
  const Page* page(int p) const;
  bool positionAt(int index) const;
  StoredRow readCurrent() const;
  void forgetFrom(int index);      // pages and bookmarks at or after a stored row
  void resetWindow();
  bool startEdit(int row);
  int fieldOf(int column) const;
  QString displayText(int column, const QString& stored) const;
  void fail(const QString& message);
  void placeAfterWrite(qint64 rowid, int oldIndex, int countChange);

  GridSource source_;
  std::vector<GridColumn> columns_;
  std::vector<int> columnField_;
  std::vector<int> columnWidth_;
  std::unique_ptr<db::Table> reader_;
  std::unique_ptr<db::Table> writer_;
  QStringList fieldNames_;

  // What has been read: rows known, whether that is all of them, the record id of every
  // page's first row (the way back to a page), and a few pages of rows.
  int known_ = 0;
  bool allKnown_ = false;
  mutable std::vector<qint64> bookmarks_;
  mutable std::map<int, Page> pages_;
  mutable std::vector<int> pageUse_;  // least recently used first
  mutable int cursor_ = -1;           // the stored row the reader stands on
  int fetchBatch_ = kPageRows;
  mutable qint64 rowsRead_ = 0;

  RowState state_ = RowState::Browse;
  int editRow_ = -1;
  qint64 editRowId_ = 0;
  bool modified_ = false;
  QString lastError_;
};

}  // namespace vh::grid
