// The data-aware grid: a table view over a DatasetModel that edits one row at a time, posts it
// when the cursor leaves it, moves to the next column on Enter, and shows why a post was refused
// while the row stays in edit.
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include "platform/grid/DatasetModel.h"

namespace vh::grid {

class DatasetDelegate;
class FrozenColumns;

class DatasetGrid : public QTableView {
  Q_OBJECT
 public:
  explicit DatasetGrid(QWidget* parent = nullptr);

  void setDatasetModel(DatasetModel* model);
  DatasetModel* datasetModel() const { return model_; }
  // Column widths from the model's columns (characters); title lines of the header.
  void applyColumnWidths();
  void setTitleLines(int lines);
  // The first columns stay in place when the grid scrolls sideways.
  void setFrozenColumns(int count);

  // Commits an open cell editor into the row in edit.
  void commitEditor();
  // Posts the row in edit; a refusal is shown and the cursor stays on that row.
  bool postRow();
  // Asks the question and deletes the current row on Yes.
  void deleteCurrentRow(const QString& question);
  // Inserts a new row before the current one (after the last when there is none).
  void insertRowAtCursor();

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  using QTableView::edit;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void commitData(QWidget* editor) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void updateGeometries() override;

 private:
  void moveToNextColumn();
  void showRefusal();
  void placeCursor(int row, int column);

  QPointer<DatasetModel> model_;  // a screen's model may go before its grid
  DatasetDelegate* delegate_ = nullptr;
  FrozenColumns* frozen_ = nullptr;
  int frozenCount_ = 0;
  bool moving_ = false;

  void placeFrozen();
  int frozenWidth() const;
  int columnWidthFor(int column) const;
  static constexpr int kMeasuredRows = 500;  // the rows whose texts set the widths
};

// The cell editor: a line edit as wide as the field allows, or a drop-down for lookup columns.
class DatasetDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit DatasetDelegate(DatasetModel* model, QObject* parent = nullptr) : QStyledItemDelegate(parent), model_(model) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The editor open now, if any.
  QWidget* openEditor() const { return editor_; }
  void editorClosed(QWidget* editor) {
    if (editor_ == editor) editor_ = nullptr;
  }

 private:
  DatasetModel* model_;
  mutable QPointer<QWidget> editor_;
};

}  // namespace vh::grid
