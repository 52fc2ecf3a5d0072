// What a person reads in the grid and the look-up lists whole: column widths set from the titles
// and texts in the fonts they are shown in, look-up lists under column titles with their search
// dialog, and date boxes that take a year of two digits.
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/grid/DateEdit.h"
#include "platform/grid/DatasetGrid.h"
#include "platform/grid/DatasetModel.h"
#include "platform/grid/LookupList.h"

using namespace vh;
using namespace vh::grid;

namespace {

// Switch names in capitals under titles longer than their fields' widths in characters: each
// column shows its whole title and its widest text.
TEST(GridLegibility, ColumnsAreAsWideAsTheirTitlesAndTexts) {
  QTemporaryDir dir;
  db::createPayrollDatabase(dir.path());
  db::Connection conn;
  conn.ConnectPath = dir.path();
  conn.connect();
  conn.execSql(db::schemaSql(R"(CREATE TABLE "S" ("SEQ_NO" CHAR(2), "KEY" CHAR(8), "WORKSHEET" CHAR(3));)"));
  for (const char* key : {"WWWWWWWW", "EMP_ALW_INTFNEW", "A"})
    conn.execSql("INSERT INTO S (SEQ_NO, \"KEY\", WORKSHEET) VALUES ('1', :K, 'X')", {{"K", QString::fromLatin1(key)}});
  // As a screen does it: the grid over its model first, the rows opened when it is shown.
  DatasetModel model;
  DatasetGrid grid;
  grid.setDatasetModel(&model);
  grid.setFrozenColumns(2);
  grid.setTitleLines(2);
  model.open({&conn, "S", QString(), {}, {}}, {{"SEQ_NO", {}, 2}, {"KEY", {}, 8}, {"WORKSHEET", "WORK\nSHEET NO", 3}});
  ASSERT_EQ(model.rowCount(), 3);
  const QFontMetrics cells = grid.fontMetrics();
  const QFontMetrics titles = grid.horizontalHeader()->fontMetrics();
  for (int c = 0; c < model.columnCount(); ++c) {
    const QString title = model.headerData(c, Qt::Horizontal).toString();
    int needed = 0;
    for (const QString& line : title.split(u'\n')) needed = std::max(needed, titles.horizontalAdvance(line));
    for (int r = 0; r < model.rowCount(); ++r)
      needed = std::max(needed, cells.horizontalAdvance(model.index(r, c).data().toString()));
    EXPECT_GT(grid.columnWidth(c), needed) << title.toStdString();
  }
}

class LookupTest : public ::testing::Test {
 protected:
  QComboBox list;
  void SetUp() override {
    list.setEditable(true);
    SetLookupRows(&list, {{"CODE", 12}, {"NAME", 30}, {"HIRE DATE", 10}, {"TERMDATE", 10}},
                  {{"E001", "ANN TAN", "01/01/2020", ""}, {"E002", "BEN LIM", "02/03/2021", ""}, {"E010", "CHE ANN", "", ""}});
  }
};

// The list drops down as a table under its titles, each column wide enough for its title.
TEST_F(LookupTest, TheListDropsDownUnderItsColumnTitles) {
  auto* view = qobject_cast<QTableView*>(list.view());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.itemText(1), "E002");
  QStringList titles;
  for (int c = 0; c < list.model()->columnCount(); ++c) {
    titles << list.model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_GE(view->columnWidth(c), view->horizontalHeader()->fontMetrics().horizontalAdvance(titles.back()));
  }
  EXPECT_EQ(titles, QStringList({"CODE", "NAME", "HIRE DATE", "TERMDATE"}));
}

// What is typed narrows the rows by any column, letter case aside; the chosen row's number is
// what the list takes.
TEST_F(LookupTest, TheSearchDialogFindsARowByAnyOfItsTexts) {
  struct Case {
    const char* typed;
    int shown;
    const char* chosen;
  };
  const Case cases[] = {{"", 3, "E001"}, {"ann", 2, "E001"}, {"lim", 1, "E002"}, {"E01", 1, "E010"}, {"2021", 1, "E002"},
                        {"nobody", 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    LookupSearchDialog dialog(&list);
    dialog.SearchText->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(dialog.RowsShown(), c.shown);
    EXPECT_EQ(dialog.Chosen(), QString::fromLatin1(c.chosen));
  }
  // Chosen with a double click, as a person picks it.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<LookupSearchDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->SearchText->setText("che");
    emit dialog->Rows->doubleClicked(dialog->Rows->model()->index(0, 1));
  });
  EXPECT_TRUE(SearchLookup(&list, nullptr));
  EXPECT_EQ(list.currentText(), "E010");
}

// A list far longer than the dialog. Opened from a row in its middle, that row is in view. Opened
// from its first row and scrolled away from it, after each key typed the row the dialog chooses is
// the first one left, highlighted and in view again, and Enter takes it.
TEST(LookupSearch, TheChosenRowIsInViewAndHighlightedAfterEachKey) {
  QComboBox list;
  list.setEditable(true);
  std::vector<QStringList> rows;
  for (int i = 1; i <= 10000; ++i)
    rows.push_back({QStringLiteral("X%1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("EMPLOYEE %1").arg(i), "", ""});
  SetLookupRows(&list, {{"EMP_NO", 8}, {"EMP_NAME", 20}, {"HIRED_DATE", 10}, {"TERMINATION_DATE", 10}}, rows);
  const auto inView = [](QTableView* view, int row) {
    return view->viewport()->rect().contains(view->visualRect(view->model()->index(row, 0)));
  };
  const auto dialogShown = [] {
    auto* dialog = qobject_cast<LookupSearchDialog*>(QApplication::activeModalWidget());
    EXPECT_NE(dialog, nullptr);
    return dialog;
  };

  list.setCurrentIndex(5000);
  bool checked = false;
  QTimer::singleShot(0, [&] {
    LookupSearchDialog* dialog = dialogShown();
    if (!dialog) return;
    QTableView* view = dialog->Rows;
    EXPECT_LT(view->viewport()->height() / std::max(1, view->rowHeight(0)), 100);  // the list is longer than the dialog
    EXPECT_EQ(dialog->Chosen(), "X05001");
    EXPECT_TRUE(inView(view, view->currentIndex().row()));
    checked = true;
    dialog->reject();
  });
  EXPECT_FALSE(SearchLookup(&list, nullptr));
  EXPECT_TRUE(checked);

  list.setCurrentIndex(0);
  checked = false;
  QTimer::singleShot(0, [&] {
    LookupSearchDialog* dialog = dialogShown();
    if (!dialog) return;
    QTableView* view = dialog->Rows;
    // Typing goes on in the search box, where the rows are highlighted as when they have the focus.
    EXPECT_EQ(view->palette().color(QPalette::Inactive, QPalette::Highlight),
              view->palette().color(QPalette::Active, QPalette::Highlight));
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);  // a look down the list
    for (const QChar key : QStringLiteral("X0000")) {
      QTest::keyClicks(dialog->SearchText, QString(key));
      SCOPED_TRACE(dialog->SearchText->text().toStdString());
      ASSERT_GT(dialog->RowsShown(), 0);
      EXPECT_EQ(view->currentIndex().row(), 0);
      EXPECT_TRUE(view->selectionModel()->isRowSelected(0, QModelIndex()));
      EXPECT_TRUE(inView(view, 0));
    }
    EXPECT_EQ(dialog->Chosen(), "X00001");
    checked = true;
    QTest::keyClick(dialog->SearchText, Qt::Key_Return);
  });
  EXPECT_TRUE(SearchLookup(&list, nullptr));
  EXPECT_TRUE(checked);
  EXPECT_EQ(list.currentText(), "X00001");
}

TEST(TwoDigitYears, AreReadFrom1950On) {
  const std::pair<const char*, const char*> cases[] = {
      {"01/02/24", "01/02/2024"}, {"1/2/49", "1/2/2049"},       {"31/12/50", "31/12/1950"}, {"31/12/99", "31/12/1999"},
      {"01/02/00", "01/02/2000"}, {"01/02/2024", "01/02/2024"}, {"01/02/1", "01/02/1"},     {"", ""}};
  for (const auto& [typed, read] : cases) EXPECT_EQ(WithFourDigitYear(QString::fromLatin1(typed)), QString::fromLatin1(read)) << typed;
}

// Typed into the box from its day on (each full part moves on to the next) and left with Enter,
// as a clerk types a date.
TEST(TwoDigitYears, TheDateBoxTakesThem) {
  const std::pair<const char*, QDate> cases[] = {{"050324", QDate(2024, 3, 5)}, {"050365", QDate(1965, 3, 5)},
                                                 {"05032031", QDate(2031, 3, 5)}};
  for (const auto& [typed, date] : cases) {
    DateEdit box;
    box.setDate(QDate(2010, 1, 1));
    box.show();
    box.setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(&box, QString::fromLatin1(typed));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.date(), date) << typed;
  }
}

}  // namespace
