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

// Finds a row of a look-up list. It opens on the row the list's box holds, highlighted and in view
// (none when the box holds no row's text); the rows whose texts hold what is typed (in any column,
// letter case aside) are listed, the first of them highlighted, and with the search text cleared
// the box's own row is again. Enter, a double click or OK chooses the highlighted row, and only it.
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
  int boxRow() const;  // the box's own row among those shown, or -1
  QComboBox* list_;
  QSortFilterProxyModel* filter_;
  int boxSourceRow_;  // the row the box held when the dialog opened, or -1
};

// Opens the search dialog over list and puts the chosen row's text into it. False on Cancel.
bool SearchLookup(QComboBox* list, QWidget* parent);

// The row of list whose text the box holds (its current row when that has the text), or -1.
int RowOfBoxText(const QComboBox* list);

// Puts text into the box as the row of that text, so the list drops down and the search opens on
// it; a text of no row is put into the box as it is.
void SetLookupText(QComboBox* list, const QString& text);

}  // namespace vh::grid
