// The reindex of the five interface tables: the fixed index lists, a failure that keeps the
// failing table's indexes and stops the rest, the bar's share of the tables rebuilt, and the
// progress window closed on every path.
#include "core/ProgBar.h"
#include "menu/setup/ReindexTables.h"
#include "platform/dialogs/Dialogs.h"
#include "SetupFixture.h"
#include "support/OtherHandles.h"
#include "support/WhenEventsAreHandled.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

using namespace vh;
using namespace vh::setup;

namespace {

// "NAME(F1;F2)" per index, "!" for unique, sorted.
QStringList indexesOf(db::Connection& c, const QString& table) {
  QStringList out;
  const auto info = c.tableInfo(table);
  for (const db::IndexInfo& ii : info->indexes) out << ii.name + "(" + ii.fields.join(';') + ")" + (ii.unique ? "!" : "");
  out.sort();
  return out;
}

}  // namespace

class Reindex : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    FormMsg = new TFormMsg();
  }
  void TearDown() override {
    delete FormMsg;
    FormMsg = nullptr;
    SetupFixture::TearDown();
  }
};

TEST_F(Reindex, EveryTableGetsExactlyItsListedIndexes) {
  sql("CREATE INDEX \"PSMAPCODE#STRAY\" ON PSMAPCODE (MAPCODE1)");
  sql("DROP INDEX \"PSALLW#EMP_NO\"");
  ReindexTables(dir.path());
  EXPECT_EQ(indexesOf(conn, "PSMAPCODE"), (QStringList{"CATEGORY(CATEGORY;PSCODE;SEQNO)", "CATEGORY2(CATEGORY;QZCODE;SEQNO)", "DESC(CATEGORY;PSDESC)"}));
  EXPECT_EQ(indexesOf(conn, "IMPORT"), QStringList{"SECTION(SECTION;SEQ_NO)"});
  EXPECT_EQ(indexesOf(conn, "PSCODE"), (QStringList{"CATEGORY(CATEGORY;QZCODE)", "PSCODE(CATEGORY;PSCODE)"}));
  EXPECT_EQ(indexesOf(conn, "PSALLW"), QStringList{"EMP_NO(EMP_NO)"});
  EXPECT_EQ(indexesOf(conn, "PYDATE"), QStringList{"PYDATE(PERIOD;PTYPE)!"});
  EXPECT_FALSE(FormMsg->isVisible());
}

// The reindex goes on to its last table whatever is pressed: an Esc on its progress window, at
// every moment it handles events, asks nothing, and every table is rebuilt.
TEST_F(Reindex, AnEscOnItsProgressWindowAsksNothingAndEveryTableIsRebuilt) {
  sql("CREATE INDEX \"PSALLW#STRAY\" ON PSALLW (EMP_NO)");
  sql("DROP INDEX \"PYDATE#PYDATE\"");
  QStringList asked;
  dialogs::setResponder([&](const dialogs::Box& b) {
    asked << b.text;
    return true;
  });
  struct EscCount : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) ++seen;
      return false;
    }
    int seen = 0;
  } escs;
  FormMsg->installEventFilter(&escs);
  const auto pressEsc = [] { QCoreApplication::postEvent(FormMsg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)); };
  pressEsc();
  QTimer again;  // and again whenever the reindex handles the window system's events
  QObject::connect(&again, &QTimer::timeout, pressEsc);
  again.start(0);
  ReindexTables(dir.path());
  again.stop();
  dialogs::setResponder({});
  FormMsg->removeEventFilter(&escs);
  EXPECT_GE(escs.seen, 1) << "no Esc reached the window";
  EXPECT_EQ(asked, QStringList());
  EXPECT_EQ(indexesOf(conn, "PSALLW"), QStringList{"EMP_NO(EMP_NO)"});
  EXPECT_EQ(indexesOf(conn, "PYDATE"), QStringList{"PYDATE(PERIOD;PTYPE)!"});
  EXPECT_FALSE(FormMsg->isVisible());
}

// The bar shows the share of the tables rebuilt: while a table is rebuilt it stands at the tables
// done before it, never full, and it is full once the last table is done. Each rebuild is held
// (another program holds the database's write lock) until the bar has been looked at.
TEST_F(Reindex, TheBarShowsTheShareOfTheTablesRebuiltAndIsFullOnlyOnceTheLastIsDone) {
  vhtest::OtherHandles others(dir.path());
  sqlite3* other = others.open();
  QString table;
  bool held = false;
  QStringList whileRebuilt;  // "TABLE value/maximum" while each table waits to be rebuilt
  vhtest::AtEveryStep look([&] {
    const QString named = FormMsg->Label1->text().section(u':', 1).trimmed();
    if (named != table) {
      // The table's first step, before its rebuild starts.
      table = named;
      vhtest::OtherHandles::run(other, "BEGIN IMMEDIATE");
      held = true;
    } else if (held) {
      const QProgressBar* bar = FormMsg->ProgressBar1;
      whileRebuilt << QStringLiteral("%1 %2/%3").arg(named).arg(bar->value()).arg(bar->maximum());
      vhtest::OtherHandles::run(other, "ROLLBACK");
      held = false;
    }
    return false;
  });
  ReindexTables(dir.path());
  EXPECT_FALSE(held) << "a rebuild ran without the bar being looked at";
  EXPECT_EQ(whileRebuilt.join(", ").toStdString(), "PSMAPCODE 0/5, IMPORT 1/5, PSCODE 2/5, PSALLW 3/5, PYDATE 4/5");
  EXPECT_EQ(FormMsg->ProgressBar1->value(), 5) << "not full once the last table was done";
  EXPECT_EQ(FormMsg->ProgressBar1->maximum(), 5);
  EXPECT_EQ(indexesOf(conn, "PYDATE"), QStringList{"PYDATE(PERIOD;PTYPE)!"});
  EXPECT_FALSE(FormMsg->isVisible());
}

TEST_F(Reindex, AFailingTableKeepsItsIndexesAndStopsTheRest) {
  // PSCODE without its QZCODE column: its first listed index cannot be created.
  sql("DROP TABLE PSCODE");
  sql("CREATE TABLE PSCODE (CATEGORY CHAR(8), PSCODE CHAR(30))");
  sql("CREATE INDEX \"PSCODE#PSCODE\" ON PSCODE (CATEGORY, PSCODE)");
  sql("CREATE INDEX \"PSMAPCODE#STRAY\" ON PSMAPCODE (MAPCODE1)");
  sql("CREATE INDEX \"PSALLW#STRAY\" ON PSALLW (EMP_NO)");
  try {
    ReindexTables(dir.path());
    FAIL() << "no error";
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.message().contains("PSCODE")) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains("QZCODE")) << e.message().toStdString();
  }
  EXPECT_EQ(indexesOf(conn, "PSMAPCODE").size(), 3);                       // before it: rebuilt
  EXPECT_EQ(indexesOf(conn, "PSCODE"), QStringList{"PSCODE(CATEGORY;PSCODE)"});  // as it was
  EXPECT_TRUE(indexesOf(conn, "PSALLW").contains("STRAY(EMP_NO)"));         // after it: untouched
  EXPECT_FALSE(FormMsg->isVisible());
  EXPECT_FALSE(conn.inTransaction());
}

TEST_F(Reindex, ADictionaryDatabaseNeedsNoLogin) {
  const QString add = dir.filePath("PAY.ADD");
  db::createPayrollDatabase(add);
  ReindexTables(add);
  db::Connection c;
  c.ConnectPath = add;
  c.connect();
  EXPECT_EQ(indexesOf(c, "PYDATE"), QStringList{"PYDATE(PERIOD;PTYPE)!"});
}
