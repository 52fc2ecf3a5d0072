// The grid's model and view: rows read a page at a time as the view asks, one row edited and
// posted at a time, refused posts kept in edit with their reason, and the view's keys.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/dialogs/Dialogs.h"
#include "platform/grid/DatasetGrid.h"
#include "platform/grid/DatasetModel.h"

using namespace vh;
using namespace vh::grid;

namespace {

// Each test gets a fresh payroll database in its own temporary folder, a table G indexed on (GRP,
// CODE), and a responder that records every message box's text and answers it with `answer`.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db::createPayrollDatabase(dir.path());
    conn.ConnectPath = dir.path();
    conn.connect();
    // The index on ("GRP", "CODE") is the one open() names as "GRP;CODE", so rows come in
    // group-then-code order, and changing CODE moves a row.
    conn.execSql(db::schemaSql(R"(
CREATE TABLE "G" (
  "GRP" CHAR(4),
  "CODE" CHAR(8),
  "NAME" CHAR(20),
  "N" DOUBLE
);
CREATE INDEX "G#CODE" ON "G" ("GRP", "CODE");
)"));
    dialogs::clearRecorded();
    // The lambda reads `answer` when each box is shown, so a test sets `answer` before the action
    // that asks.
    dialogs::setResponder([this](const dialogs::Box& b) {
      boxes << b.text;
      return answer;
    });
  }
  // An empty responder is installed so that no box raised after this fixture is gone calls into
  // its `boxes` or `answer`.
  void TearDown() override { dialogs::setResponder({}); }

  // Writes all n rows in one transaction. Codes are zero-padded to six digits, so text order
  // matches number order: i = 7 gives "C000007", which sorts before i = 129's "C000129".
  void fill(const QString& grp, int n) {
    conn.beginTransaction();
    db::Statement st(&conn, "INSERT INTO G (GRP, CODE, NAME, N) VALUES (:G, :C, :NM, :N)");
    for (int i = 0; i < n; ++i) {
      st.bind("G", grp);
      st.bind("C", QStringLiteral("C%1").arg(i, 6, 10, QChar('0')));
      st.bind("NM", QStringLiteral("name %1").arg(i));
      st.bind("N", i);
      st.exec();
    }
    conn.commit();
  }
  // An empty grp passes no range values, so the whole table opens. A group passes one value for
  // the first index field, GRP, so open("A") shows only group A's rows.
  void open(const QString& grp = QString()) {
    GridSource s{&conn, "G", "GRP;CODE", grp.isEmpty() ? std::vector<QVariant>{} : std::vector<QVariant>{grp}, {}};
    // Column 0 is CODE, 1 is NAME and 2 is N; the tests address cells by these numbers.
    model.open(s, {{"CODE", "Code", 8}, {"NAME", "Name", 20}, {"N", "N", 6}});
  }
  // Reads through a separate db::Table in the same index order, so it shows what was written to
  // the database, not what the model holds in edit.
  QStringList stored(const QString& field) {
    db::Table t(&conn, "G");
    t.setIndexFieldNames("GRP;CODE");
    t.Open();
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) out << t.FieldByName(field).AsString();
    return out;
  }
  // Goes through the model's data(), which may read pages as a view would.
  QString cell(int row, int col) { return model.data(model.index(row, col)).toString(); }

  QTemporaryDir dir;
  db::Connection conn{"Grid.Conn"};
  DatasetModel model;
  QStringList boxes;
  bool answer = true;
};

}  // namespace

TEST_F(GridTest, RowsAreReadAPageAtATimeWhateverTheTableHolds) {
  fill("A", 5000);
  fill("B", 3);
  open("A");
  // After open the model holds just one page of group A's 5000 rows.
  EXPECT_EQ(model.rowCount(), DatasetModel::kPageRows);
  EXPECT_LE(model.rowsRead(), DatasetModel::kPageRows);
  while (model.canFetchMore()) model.fetchMore();
  EXPECT_EQ(model.rowCount(), 5000);  // the range: group B's rows are not among them
  // Rows far apart are found again through the remembered page starts, in both directions.
  for (int row : {4999, 0, 2500, 129, 4998, 127}) EXPECT_EQ(cell(row, 0), QStringLiteral("C%1").arg(row, 6, 10, QChar('0')));
  // A view showing a few pages of a large table reads a few pages, not the table.
  const qint64 before = model.rowsRead();
  // Forty neighbouring rows may straddle a page boundary, hence the bound of two pages rather than
  // one.
  for (int row = 2000; row < 2040; ++row) cell(row, 1);
  EXPECT_LE(model.rowsRead() - before, 2 * DatasetModel::kPageRows);
}

TEST_F(GridTest, AnEditIsPostedThroughTheDatasetAndTheRowFollowsItsKey) {
  fill("A", 5);
  open();
  std::vector<int> placed;
  // Collects each row index the model reports for a row that a post moved.
  QObject::connect(&model, &DatasetModel::rowPlaced, [&](int row) { placed.push_back(row); });
  ASSERT_TRUE(model.setData(model.index(1, 1), "renamed"));
  EXPECT_TRUE(model.editing());
  EXPECT_EQ(cell(1, 1), "renamed");
  // The edit lives only in the model until post().
  EXPECT_EQ(stored("NAME").at(1), "name 1");  // nothing written before the post
  ASSERT_TRUE(model.post());
  EXPECT_EQ(stored("NAME").at(1), "renamed");
  EXPECT_TRUE(placed.empty());  // the key did not change
  // A new key moves the row to its place in index order; the model says where.
  const qint64 id = model.rowId(0);
  ASSERT_TRUE(model.setData(model.index(0, 0), "C999999"));
  ASSERT_TRUE(model.post());
  ASSERT_EQ(placed.size(), 1u);
  // With codes C000000 to C000004, "C999999" sorts last, so the edited row goes to row 4 and
  // C000001 rises to row 0.
  EXPECT_EQ(placed[0], 4);
  EXPECT_EQ(model.rowOf(id), 4);
  EXPECT_EQ(cell(4, 0), "C999999");
  EXPECT_EQ(cell(0, 0), "C000001");
  EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(GridTest, ANewRowTakesItsDefaultsAndIsWrittenOnlyWhenTyped) {
  fill("A", 3);
  open();
  // GRP is not one of the shown columns, so the default is checked with text(1, "GRP") rather than
  // cell().
  model.OnNewRecord = [](db::Dataset& d) { d.FieldByName("GRP").SetAsString("A"); };
  ASSERT_TRUE(model.insertRow(1));
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.text(1, "GRP"), "A");
  EXPECT_EQ(cell(2, 0), "C000001");  // the rows after it shift down while it is shown
  // A new row that nothing was typed into is dropped on post, both from the view and from the
  // table.
  ASSERT_TRUE(model.post());         // untouched: dropped
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(stored("CODE").size(), 3);

  ASSERT_TRUE(model.insertRow(0));
  // "C000002A" sorts after "C000002", so the row inserted at 0 is placed at row 3 once posted.
  ASSERT_TRUE(model.setData(model.index(0, 0), "C000002A"));
  ASSERT_TRUE(model.post());
  EXPECT_EQ(stored("CODE"), (QStringList{"C000000", "C000001", "C000002", "C000002A"}));
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(cell(3, 0), "C000002A");
}

TEST_F(GridTest, ARefusedPostKeepsTheRowInEditWithItsValuesAndTheReason) {
  fill("A", 2);
  open();
  model.BeforePost = [](db::Dataset& d) {
    if (d.FieldByName("NAME").AsString().isEmpty()) throw db::DbError("A name is required");
  };
  // setAccepted says whether setData takes the text. For a text it refuses, lastError must name
  // the typed value itself.
  struct Case {
    const char* what;
    int column;
    const char* value;
    bool setAccepted;
    const char* reason;
  } cases[] = {
      {"a before-post check", 1, "", true, "A name is required"},
      {"a text the field's type refuses", 2, "abc", false, "abc"},
      {"a text longer than the field", 0, "TOO-LONG-CODE", false, "TOO-LONG-CODE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool set = model.setData(model.index(0, c.column), c.value);
    EXPECT_EQ(set, c.setAccepted);
    // Only an accepted edit is posted; a refused setData must report through lastError on its own.
    if (set) EXPECT_FALSE(model.post());
    EXPECT_TRUE(model.lastError().contains(c.reason)) << model.lastError().toStdString();
    if (set) {
      EXPECT_TRUE(model.editing());
      EXPECT_EQ(model.editRow(), 0);
      EXPECT_EQ(cell(0, c.column), c.value);
    }
    // Cancelling between cases starts each one from an unedited row; the stored checks after the
    // loop show that no case wrote.
    model.cancel();
  }
  EXPECT_EQ(stored("NAME"), (QStringList{"name 0", "name 1"}));
  EXPECT_EQ(stored("CODE"), (QStringList{"C000000", "C000001"}));
}

TEST_F(GridTest, ARowChangedElsewhereSinceTheEditBeganIsNotOverwritten) {
  fill("A", 2);
  open();
  ASSERT_TRUE(model.setData(model.index(0, 1), "mine"));
  // The update goes through the same connection behind the model, so post must see that the row
  // differs from when the edit began.
  conn.execSql("UPDATE G SET NAME = 'theirs' WHERE CODE = 'C000000'");
  EXPECT_FALSE(model.post());
  EXPECT_TRUE(model.lastError().contains("changed", Qt::CaseInsensitive)) << model.lastError().toStdString();
  EXPECT_TRUE(model.editing());
  EXPECT_EQ(stored("NAME").at(0), "theirs");
}

TEST_F(GridTest, DeleteRemovesTheRowOrDropsANewOne) {
  fill("A", 4);
  open();
  ASSERT_TRUE(model.deleteRow(1));
  EXPECT_EQ(stored("CODE"), (QStringList{"C000000", "C000002", "C000003"}));
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(cell(1, 0), "C000002");
  ASSERT_TRUE(model.insertRow(0));
  ASSERT_TRUE(model.setData(model.index(0, 0), "NEW"));
  // Deleting an inserted row that was never posted only drops the insert; the table keeps its
  // three rows.
  ASSERT_TRUE(model.deleteRow(0));
  EXPECT_FALSE(model.editing());
  EXPECT_EQ(stored("CODE").size(), 3);
}

TEST_F(GridTest, ClosingWithUnsavedEditsAsksAndAFailedPostKeepsTheScreenOpen) {
  fill("A", 1);
  // `questions` is a lower bound on the boxes shown (checked with EXPECT_GE); `stored` is NAME in
  // the table after closeQuery.
  struct Case {
    const char* what;
    const char* value;  // typed into NAME; nullptr: nothing typed
    bool answer;
    bool closes;
    const char* stored;
    int questions;
  } cases[] = {
      {"nothing typed", nullptr, true, true, "name 0", 0},
      {"No drops the edits", "typed", false, true, "name 0", 1},
      {"Yes stores the row", "typed", true, true, "typed", 1},
      {"Yes with a refused post", "", true, false, "typed", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    // Set again on each pass because open() begins each case.
    model.BeforePost = [](db::Dataset& d) {
      if (d.FieldByName("NAME").AsString().isEmpty()) throw db::DbError("A name is required");
    };
    boxes.clear();
    answer = c.answer;
    if (c.value) {
      ASSERT_TRUE(model.setData(model.index(0, 1), c.value));
    } else {
      // An untouched inserted row is dropped without a question, so this case expects zero boxes.
      ASSERT_TRUE(model.insertRow(0));
    }
    // When the answer is Yes and the post is refused, closeQuery returns false, the row stays in
    // edit, and the last box carries the reason.
    EXPECT_EQ(model.closeQuery(), c.closes);
    EXPECT_EQ(model.editing(), !c.closes);
    EXPECT_EQ(stored("NAME").at(0), c.stored);
    EXPECT_GE(boxes.size(), c.questions);
    if (!c.closes) EXPECT_TRUE(boxes.last().contains("A name is required"));
    // Closes the model so the next case's open() starts clean.
    model.close();
  }
}

TEST_F(GridTest, TheViewPostsOnLeavingARowAndKeepsARefusedRowCurrent) {
  fill("A", 3);
  open();
  model.BeforePost = [](db::Dataset& d) {
    if (d.FieldByName("NAME").AsString() == "bad") throw db::DbError("Not this name");
  };
  DatasetGrid grid;
  grid.setDatasetModel(&model);
  grid.resize(600, 300);
  grid.show();
  grid.setCurrentIndex(model.index(0, 0));
  auto key = [&](int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&grid, &press);
  };
  // Enter moves across to column 1, not down to the next row.
  key(Qt::Key_Return);
  EXPECT_EQ(grid.currentIndex().column(), 1);  // Enter goes to the next column
  ASSERT_TRUE(model.setData(model.index(0, 1), "bad"));
  boxes.clear();
  // Leaving row 0 posts it. BeforePost refuses "bad", so the cursor stays on row 0 and one box
  // shows the reason.
  grid.setCurrentIndex(model.index(2, 1));
  EXPECT_EQ(grid.currentIndex().row(), 0);  // the refused row keeps the cursor
  EXPECT_TRUE(model.editing());
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.first().contains("Not this name"));
  ASSERT_TRUE(model.setData(model.index(0, 1), "good"));
  grid.setCurrentIndex(model.index(2, 1));
  EXPECT_FALSE(model.editing());
  EXPECT_EQ(grid.currentIndex().row(), 2);
  EXPECT_EQ(stored("NAME").at(0), "good");
  // Down from the last row starts a new row there; Escape drops it.
  key(Qt::Key_Down);
  // Down from row 2, the last, inserts a new row at 3 and moves the cursor onto it.
  EXPECT_EQ(model.state(), DatasetModel::RowState::Insert);
  EXPECT_EQ(grid.currentIndex().row(), 3);
  key(Qt::Key_Escape);
  EXPECT_FALSE(model.editing());
  EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(GridTest, FrozenColumnsStayInPlaceAndAreEditedWhereTheyShow) {
  fill("A", 3);
  open();
  DatasetGrid grid;
  grid.setDatasetModel(&model);
  // Column 0 (CODE) stays fixed, and the 220-pixel width leaves room to scroll the rest sideways.
  grid.setFrozenColumns(1);
  grid.resize(220, 200);
  grid.show();
  QApplication::processEvents();
  grid.setCurrentIndex(model.index(0, 2));
  grid.scrollTo(grid.currentIndex());
  ASSERT_GT(grid.horizontalScrollBar()->value(), 0);  // scrolled sideways
  grid.setCurrentIndex(model.index(1, 0));
  // Moving to a frozen cell does not scroll back, since that cell is already visible.
  EXPECT_GT(grid.horizontalScrollBar()->value(), 0);  // the frozen cell is in view as it is
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "X");
  QApplication::sendEvent(&grid, &typed);
  QLineEdit* editor = nullptr;
  // The visible line edit is the editor opened by the typed X.
  for (QLineEdit* e : grid.findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  ASSERT_NE(editor, nullptr);
  // An editor outside the main viewport sits in the frozen columns' own view.
  EXPECT_FALSE(grid.viewport()->isAncestorOf(editor));  // in the frozen columns, not under them
  editor->setText("C0000X");
  // Only writes the editor's text into the model; the row stays in edit until posted.
  grid.commitEditor();
  EXPECT_EQ(model.text(1, "CODE"), "C0000X");
  EXPECT_TRUE(model.editing());
}
