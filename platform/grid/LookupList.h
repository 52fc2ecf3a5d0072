// Look-up lists: a drop-down whose entries are rows of a few columns under their titles, and the
// search dialog that finds a row of such a list by any of its texts.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QComboBox;
class QLineEdit;
class QSortFilterProxyModel;
class QTableView;

namespace vh::grid {

struct LookupColumn {
  QString title;
  int widthChars = 10;  // the least width; a longer title or text widens the column
};

// Fills box with rows (one text per column) shown as a table under the columns' titles when it
// drops down; the box holds the text of textColumn.
void SetLookupRows(QComboBox* box, const std::vector<LookupColumn>& columns, const std::vector<QStringList>& rows,
                   int textColumn = 0);

// Finds a row of a look-up list: the rows whose texts hold what is typed (in any column, letter
// case aside) are listed; Enter, a double click or OK chooses the selected one.
class LookupSearchDialog : public QDialog {
  Q_OBJECT
 public:
  // The rows and titles of a list filled by SetLookupRows.
  explicit LookupSearchDialog(QComboBox* list, QWidget* parent = nullptr);

  QLineEdit* SearchText;
  QTableView* Rows;
  // The chosen row's text in the list's text column; empty when none is chosen.
  QString Chosen() const;
  int RowsShown() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showRow(int row);
  QComboBox* list_;
  QSortFilterProxyModel* filter_;
};

// Opens the search dialog over list and puts the chosen row's text into it. False on Cancel.
bool SearchLookup(QComboBox* list, QWidget* parent);

}  // namespace vh::grid
