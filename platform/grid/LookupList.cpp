// Look-up lists with titled columns and their search dialog.
#include "platform/grid/LookupList.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace vh::grid {

namespace {

// Each column as wide as its least width, its title and its widest text.
void fitColumns(QTableView* view, const std::vector<LookupColumn>& columns) {
  const QFontMetrics cells = view->fontMetrics();
  const QAbstractItemModel* model = view->model();
  int total = 0;
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    int width = std::max(columns[c].widthChars * cells.averageCharWidth(), view->horizontalHeader()->sectionSizeHint(c));
    for (int r = 0; r < model->rowCount(); ++r)
      width = std::max(width, cells.horizontalAdvance(model->index(r, c).data().toString()) + 12);
    view->setColumnWidth(c, width);
    total += width;
  }
  view->setMinimumWidth(total + view->verticalScrollBar()->sizeHint().width() + 2 * view->frameWidth());
}

}  // namespace

void SetLookupRows(QComboBox* box, const std::vector<LookupColumn>& columns, const std::vector<QStringList>& rows,
                   int textColumn) {
  auto* model = new QStandardItemModel(static_cast<int>(rows.size()), static_cast<int>(columns.size()), box);
  QStringList titles;
  for (const LookupColumn& c : columns) titles << c.title;
  model->setHorizontalHeaderLabels(titles);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) model->setItem(r, c, new QStandardItem(rows[r].value(c)));
  auto* view = new QTableView(box);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->verticalHeader()->hide();
  box->setModel(model);  // before the view, which takes the box's model
  box->setView(view);
  box->setModelColumn(textColumn);
  fitColumns(view, columns);
}

LookupSearchDialog::LookupSearchDialog(QComboBox* list, QWidget* parent)
    : QDialog(parent), SearchText(new QLineEdit(this)), Rows(new QTableView(this)), list_(list),
      filter_(new QSortFilterProxyModel(this)), boxSourceRow_(RowOfBoxText(list)) {
  setObjectName(QStringLiteral("LookupSearchDialog"));
  setWindowTitle(QStringLiteral("Search"));
  SearchText->setObjectName(QStringLiteral("SearchText"));
  Rows->setObjectName(QStringLiteral("Rows"));
  filter_->setSourceModel(list->model());
  filter_->setFilterKeyColumn(-1);  // any column
  filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  Rows->setModel(filter_);
  Rows->setSelectionBehavior(QAbstractItemView::SelectRows);
  Rows->setSelectionMode(QAbstractItemView::SingleSelection);
  Rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Rows->verticalHeader()->hide();
  std::vector<LookupColumn> columns(static_cast<size_t>(list->model()->columnCount()));
  fitColumns(Rows, columns);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Search for"), this));
  layout->addWidget(SearchText);
  layout->addWidget(Rows, 1);
  layout->addWidget(buttons);
  // The chosen row is highlighted while the typing goes on in the search box, as it is when
  // the rows have the focus: Enter takes the row that is seen to be chosen.
  QPalette rowsPalette = Rows->palette();
  for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    rowsPalette.setColor(QPalette::Inactive, role, rowsPalette.color(QPalette::Active, role));
  Rows->setPalette(rowsPalette);
  // What is typed narrows the rows; the first row left is the one Enter chooses, brought into view.
  // With nothing typed the box's own row is chosen again.
  connect(SearchText, &QLineEdit::textChanged, this, [this](const QString& text) {
    filter_->setFilterFixedString(text.trimmed());
    showRow(text.trimmed().isEmpty() ? boxRow() : 0);
  });
  connect(Rows, &QTableView::doubleClicked, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The box's own row first, as a person who opens the search from it expects.
  showRow(boxRow());
  SearchText->setFocus();
}

int LookupSearchDialog::boxRow() const {
  if (boxSourceRow_ < 0) return -1;
  return filter_->mapFromSource(list_->model()->index(boxSourceRow_, 0)).row();
}

// Selects a row of those shown, makes it the current one and scrolls it into view; with no rows
// left nothing is selected, and Enter then chooses nothing.
void LookupSearchDialog::showRow(int row) {
  if (row < 0 || row >= filter_->rowCount()) {
    Rows->selectionModel()->clear();
    return;
  }
  const QModelIndex index = filter_->index(row, 0);
  Rows->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  Rows->scrollTo(index, QAbstractItemView::EnsureVisible);
}

// Shown, the dialog has its size: the chosen row is brought into view in it.
void LookupSearchDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QModelIndex current = Rows->selectionModel()->currentIndex();
  if (current.isValid()) Rows->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

QString LookupSearchDialog::Chosen() const {
  const QModelIndexList rows = Rows->selectionModel()->selectedRows(list_->modelColumn());
  if (rows.isEmpty()) return QString();
  return rows.front().data().toString();
}

int LookupSearchDialog::RowsShown() const { return filter_->rowCount(); }

int RowOfBoxText(const QComboBox* list) {
  const QString text = list->currentText();
  const int current = list->currentIndex();
  if (current >= 0 && list->itemText(current) == text) return current;
  return list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void SetLookupText(QComboBox* list, const QString& text) {
  list->setCurrentIndex(list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
  list->setCurrentText(text);
}

bool SearchLookup(QComboBox* list, QWidget* parent) {
  LookupSearchDialog dialog(list, parent);
  if (dialog.exec() != QDialog::Accepted || dialog.Chosen().isEmpty()) return false;
  SetLookupText(list, dialog.Chosen());
  return true;
}

}  // namespace vh::grid
