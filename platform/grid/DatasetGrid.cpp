// The grid's view and cell editor: the row in edit is posted when the cursor leaves it, and a
// refused post is shown while the cursor stays on that row.
#include "platform/grid/DatasetGrid.h"

#include <algorithm>

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/dialogs/Dialogs.h"

namespace vh::grid {

// The frozen columns: a second view of the same rows laid over the grid's left edge, showing
// only those columns, sharing the grid's cursor and scrolled up and down with it. Cells under it
// are edited in it.
class FrozenColumns : public QTableView {
 public:
  FrozenColumns(DatasetGrid* grid, DatasetModel* model) : QTableView(grid) {
    setModel(model);
    setSelectionModel(grid->selectionModel());
    delegate_ = new DatasetDelegate(model, this);
    setItemDelegate(delegate_);
    setFocusPolicy(Qt::NoFocus);
    setEditTriggers(grid->editTriggers());
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setDefaultAlignment(grid->horizontalHeader()->defaultAlignment());
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid palette(mid); }"));
  }
  bool editCell(const QModelIndex& index, EditTrigger trigger, QEvent* event) { return edit(index, trigger, event); }
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(0);  // only up and down, with the grid
  }
  void commitOpen() {
    if (QWidget* editor = delegate_->openEditor(); editor && state() == QAbstractItemView::EditingState) {
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Enter from an editor in these columns is the grid's, which moves on to the next column.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      event->ignore();
      return;
    }
    QTableView::keyPressEvent(event);
  }
  void commitData(QWidget* editor) override {
    if (delegate_->openEditor() == editor) QTableView::commitData(editor);
  }
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    if (delegate_->openEditor() != editor) return;
    delegate_->editorClosed(editor);
    QTableView::closeEditor(editor, hint);
  }

 private:
  DatasetDelegate* delegate_;
};

DatasetGrid::DatasetGrid(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void DatasetGrid::setDatasetModel(DatasetModel* model) {
  model_ = model;
  setModel(model);
  delegate_ = new DatasetDelegate(model, this);
  setItemDelegate(delegate_);
  connect(model, &DatasetModel::rowPlaced, this, [this](int row) {
    if (!moving_) placeCursor(row, std::max(0, currentIndex().column()));
  });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { applyColumnWidths(); });
  // Rows come in after the reset, a batch at a time: the first ones widen what they need.
  connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
    if (first < kMeasuredRows) applyColumnWidths();
  });
  applyColumnWidths();
}

// A column is as wide as its field's characters, and never narrower than its title or the texts of
// the rows at hand, measured in the fonts they are shown in: an average character is narrower
// than a capital, so a width in characters alone cuts names written in capitals.
int DatasetGrid::columnWidthFor(int column) const {
  const GridColumn& c = model_->columns()[column];
  const QFontMetrics cells = fontMetrics();
  int width = c.widthChars * cells.averageCharWidth() + 8;
  width = std::max(width, horizontalHeader()->sectionSizeHint(column));
  const int widest = 80 * cells.averageCharWidth();  // a long text stays scrolled, not the grid
  const int rows = std::min(model_->rowCount(), kMeasuredRows);
  int text = 0;
  for (int r = 0; r < rows; ++r)
    text = std::max(text, cells.horizontalAdvance(model_->index(r, column).data(Qt::DisplayRole).toString()));
  return std::max(width, std::min(text + 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8, widest));
}

void DatasetGrid::applyColumnWidths() {
  if (!model_) return;
  const auto& cols = model_->columns();
  for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
    setColumnWidth(i, columnWidthFor(i));
    if (frozen_) {
      frozen_->setColumnWidth(i, columnWidth(i));
      frozen_->setColumnHidden(i, i >= frozenCount_);
    }
  }
  placeFrozen();
}

void DatasetGrid::setFrozenColumns(int count) {
  frozenCount_ = std::max(0, count);
  if (!model_ || frozenCount_ == 0) return;
  if (!frozen_) {
    frozen_ = new FrozenColumns(this, model_);
    viewport()->stackUnder(frozen_);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    // After the frozen view's own reset (which shows every column again).
    connect(model_, &QAbstractItemModel::modelReset, frozen_, [this] { applyColumnWidths(); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
      if (section < frozenCount_) {
        frozen_->setColumnWidth(section, size);
        placeFrozen();
      }
    });
    frozen_->show();
  }
  applyColumnWidths();
}

int DatasetGrid::frozenWidth() const {
  int width = 0;
  for (int i = 0; i < frozenCount_ && model_ && i < model_->columnCount(); ++i) width += columnWidth(i);
  return width;
}

void DatasetGrid::placeFrozen() {
  if (!frozen_) return;
  frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
  frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                       viewport()->height() + horizontalHeader()->height());
}

void DatasetGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  placeFrozen();
}

void DatasetGrid::updateGeometries() {
  QTableView::updateGeometries();
  placeFrozen();
}

bool DatasetGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // A cell under the frozen columns is edited where it shows.
  if (frozen_ && index.isValid() && index.column() < frozenCount_) return frozen_->editCell(index, trigger, event);
  return QTableView::edit(index, trigger, event);
}

void DatasetGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!frozen_ || !index.isValid()) return QTableView::scrollTo(index, hint);
  const int sideways = horizontalScrollBar()->value();
  QTableView::scrollTo(index, hint);
  if (index.column() < frozenCount_) {
    horizontalScrollBar()->setValue(sideways);  // frozen cells are always in view
    return;
  }
  // A cell that came to lie under the frozen columns is brought out from under them.
  const int hidden = frozenWidth() - visualRect(index).left();
  if (hidden > 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
}

void DatasetGrid::setTitleLines(int lines) {
  horizontalHeader()->setMinimumHeight(lines * fontMetrics().height() + 8);
}

void DatasetGrid::commitEditor() {
  if (frozen_) frozen_->commitOpen();
  if (!delegate_) return;
  if (QWidget* editor = delegate_->openEditor(); editor && state() == QAbstractItemView::EditingState) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

void DatasetGrid::showRefusal() {
  if (model_) dialogs::showMessage(model_->lastError(), dialogs::Icon::Error);
}

void DatasetGrid::placeCursor(int row, int column) {
  if (!model_ || row < 0 || row >= model_->rowCount()) return;
  moving_ = true;
  const QModelIndex at = model_->index(row, std::clamp(column, 0, std::max(0, model_->columnCount() - 1)));
  setCurrentIndex(at);
  scrollTo(at);
  moving_ = false;
}

bool DatasetGrid::postRow() {
  if (!model_) return true;
  commitEditor();
  moving_ = true;
  const bool ok = model_->post();
  moving_ = false;
  if (!ok) {
    showRefusal();
    placeCursor(model_->editRow(), currentIndex().column());
  }
  return ok;
}

void DatasetGrid::deleteCurrentRow(const QString& question) {
  if (!model_ || !currentIndex().isValid()) return;
  commitEditor();
  if (!dialogs::askYesNo(question, false)) return;
  const int row = currentIndex().row(), column = currentIndex().column();
  moving_ = true;
  const bool ok = model_->deleteRow(row);
  moving_ = false;
  if (!ok) {
    showRefusal();
    return;
  }
  placeCursor(std::min(row, model_->rowCount() - 1), column);
}

void DatasetGrid::insertRowAtCursor() {
  if (!model_) return;
  commitEditor();
  const int column = std::max(0, currentIndex().column());
  const int row = currentIndex().isValid() ? currentIndex().row() : model_->rowCount();
  moving_ = true;
  const bool ok = model_->insertRow(row);
  moving_ = false;
  if (!ok) {
    showRefusal();
    return;
  }
  placeCursor(model_->editRow(), column);
}

void DatasetGrid::moveToNextColumn() {
  if (!model_) return;
  QModelIndex at = currentIndex();
  if (!at.isValid()) return;
  if (at.column() + 1 < model_->columnCount()) {
    setCurrentIndex(model_->index(at.row(), at.column() + 1));
  } else if (at.row() + 1 < model_->rowCount()) {
    setCurrentIndex(model_->index(at.row() + 1, 0));
  }
}

void DatasetGrid::commitData(QWidget* editor) {
  // A commit queued by the editor arrives after the cursor already closed it: nothing is left.
  if (delegate_ && delegate_->openEditor() == editor) QTableView::commitData(editor);
}

void DatasetGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Enter reaches the grid from the editor and moves on (see keyPressEvent), which closes it.
  if (!delegate_ || delegate_->openEditor() != editor) return;
  delegate_->editorClosed(editor);
  QTableView::closeEditor(editor, hint);
}

void DatasetGrid::keyPressEvent(QKeyEvent* event) {
  if (!model_) return QTableView::keyPressEvent(event);
  const int key = event->key();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    moveToNextColumn();
    return;
  }
  if (key == Qt::Key_Insert) {
    insertRowAtCursor();
    return;
  }
  if (key == Qt::Key_Delete && ctrl) {
    deleteCurrentRow(QStringLiteral("Delete record?"));
    return;
  }
  if (key == Qt::Key_Escape && model_->editing()) {
    const int column = std::max(0, currentIndex().column());
    const int row = model_->editRow();
    moving_ = true;
    model_->cancel();
    moving_ = false;
    placeCursor(std::min(row, model_->rowCount() - 1), column);
    return;
  }
  // Down from the last row starts a new row, unless that row is a new one left untouched.
  if (key == Qt::Key_Down && !ctrl && currentIndex().isValid() && currentIndex().row() == model_->rowCount() - 1 &&
      !model_->canFetchMore() && !(model_->state() == DatasetModel::RowState::Insert && !model_->modified())) {
    const int column = currentIndex().column();
    moving_ = true;
    const bool ok = model_->insertRow(model_->rowCount());
    moving_ = false;
    if (!ok) {
      showRefusal();
      return;
    }
    placeCursor(model_->editRow(), column);
    return;
  }
  QTableView::keyPressEvent(event);
}

void DatasetGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (moving_ || !model_ || !model_->editing()) return;
  if (!previous.isValid() || previous.row() != model_->editRow() || (current.isValid() && current.row() == previous.row()))
    return;
  // Leaving the row in edit posts it; the row the cursor went to is found again afterwards,
  // since the post may have moved rows.
  const qint64 target = current.isValid() ? model_->rowId(current.row()) : 0;
  const int targetRow = current.row();
  const bool targetIsNew = model_->state() == DatasetModel::RowState::Insert;
  moving_ = true;
  const bool ok = model_->post();
  moving_ = false;
  if (!ok) {
    showRefusal();
    placeCursor(model_->editRow(), previous.column());
    return;
  }
  int row = target ? model_->rowOf(target) : -1;
  if (row < 0) row = std::min(targetIsNew && targetRow > previous.row() ? targetRow - 1 : targetRow, model_->rowCount() - 1);
  placeCursor(row, current.column());
}

// ---------------------------------------------------------------------------------------------

QWidget* DatasetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& cols = model_->columns();
  if (index.column() < 0 || index.column() >= static_cast<int>(cols.size())) return nullptr;
  const GridColumn& c = cols[index.column()];
  QWidget* editor = nullptr;
  if (c.hasDropDown()) {
    auto* box = new QComboBox(parent);
    box->setEditable(c.freeText);
    if (c.freeText) box->setInsertPolicy(QComboBox::NoInsert);
    for (const LookupItem& item : c.lookup) box->addItem(item.text, item.value);
    if (c.dropDown)
      for (const QString& name : c.dropDown(index.row())) box->addItem(name, name);
    editor = box;
  } else {
    auto* line = new QLineEdit(parent);
    line->setFrame(false);
    if (const int width = model_->textWidth(index.column()); width > 0) line->setMaxLength(width);
    editor = line;
  }
  editor_ = editor;
  return editor;
}

void DatasetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  const QString value = index.data(Qt::EditRole).toString();
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    const int at = box->findData(value);
    if (at >= 0)
      box->setCurrentIndex(at);
    else if (box->isEditable())
      box->setEditText(value);
    return;
  }
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    line->setText(value);
  }
}

void DatasetDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  QString value;
  if (auto* box = qobject_cast<QComboBox*>(editor)) {
    const int at = box->findText(box->currentText());
    value = at >= 0 ? box->itemData(at).toString() : box->currentText();
    if (!box->isEditable() && at < 0) return;
  } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    value = line->text();
  }
  if (value == index.data(Qt::EditRole).toString()) return;
  if (!model->setData(index, value, Qt::EditRole))
    dialogs::showMessage(model_->lastError(), dialogs::Icon::Error);
}

void DatasetDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const {
  editor->setGeometry(option.rect);
}

}  // namespace vh::grid
