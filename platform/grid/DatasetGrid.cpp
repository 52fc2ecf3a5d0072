// The grid's view and cell editor: the row in edit is posted when the cursor leaves it, and a
// refused post is shown while the cursor stays on that row.
#include "platform/grid/DatasetGrid.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/dialogs/Dialogs.h"

namespace vh::grid {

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
  applyColumnWidths();
}

void DatasetGrid::applyColumnWidths() {
  if (!model_) return;
  const int perChar = fontMetrics().averageCharWidth();
  const auto& cols = model_->columns();
  for (int i = 0; i < static_cast<int>(cols.size()); ++i) setColumnWidth(i, cols[i].widthChars * perChar + 8);
}

void DatasetGrid::setTitleLines(int lines) {
  horizontalHeader()->setMinimumHeight(lines * fontMetrics().height() + 8);
}

void DatasetGrid::commitEditor() {
  if (!delegate_) return;
  if (QWidget* editor = delegate_->openEditor(); editor && state() == QAbstractItemView::EditingState) {
    commitData(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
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

void DatasetGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Enter in a cell moves on to the next column, as it does outside an editor.
  QTableView::closeEditor(editor, hint == QAbstractItemDelegate::SubmitModelCache ? QAbstractItemDelegate::NoHint : hint);
  if (hint == QAbstractItemDelegate::SubmitModelCache) moveToNextColumn();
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
