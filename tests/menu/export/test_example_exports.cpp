// Both exports on the example's databases, as scripts/run-example builds them: the leave export of
// the example's leave year after the unattended run, read back cell by cell against figures worked
// by hand, and the outbound file of March 2024 against the expected file beside this test.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "menu/export/LeaveExport.h"
#include "menu/export/PayrollFile.h"
#include "platform/db/Db.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/workbook/Workbook.h"
#include "tests/app/ProgramRun.h"

namespace {

using vh::menu::ExportResult;

const QString kExamples = QStringLiteral(VH_SOURCE_DIR "/examples");

class ExampleExports : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QStringList boxes;
  QProcessEnvironment env;

  void SetUp() override {
    const QString makedb = vhtest::exeDir() + "velkor-hub-makedb";
    if (!QFile::exists(vhtest::exeDir() + "velkor-hub") || !QFile::exists(makedb)) GTEST_SKIP() << "program not built";
    ASSERT_TRUE(vhtest::layOutExample(kExamples, tmp.path()));
    QDir().mkpath(tmp.filePath("templates"));
    QDir().mkpath(tmp.filePath("export"));
    ASSERT_TRUE(QFile::copy(kExamples + "/templates/RZ_LEAVE_TEMPLATE.XLSX", tmp.filePath("templates/RZ_LEAVE_TEMPLATE.XLSX")));
    env = vhtest::programEnvironment(tmp.path());
    vh::dialogs::setResponder([this](const vh::dialogs::Box& b) {
      boxes << b.text;
      return true;
    });
  }
  void TearDown() override { vh::dialogs::setResponder({}); }

  void makedb(const QString& database, const QStringList& seeds) {
    QStringList args{"--param", "RUN_DIR=" + tmp.path(), tmp.filePath(database)};
    for (const QString& s : seeds) args << kExamples + "/" + s;
    QString output;
    ASSERT_EQ(vhtest::runTool(vhtest::exeDir() + "velkor-hub-makedb", args, env, &output), 0) << output.toStdString();
  }
};

// The example's leave year is the current calendar year. Exported over the whole year for the
// payroll month July: the first worksheet gets the leavers' annual-leave balances (annual leave
// maps to it), the second the sick days (sick leave maps to it).
TEST_F(ExampleExports, TheLeaveYearInTheTemplateWorkbook) {
  makedb("data/PAYROLL1", {"seed-payroll1.sql", "seed-leave-year.sql", "seed-leave-export.sql"});
  makedb("data/PAYROLL2", {"seed-payroll2.sql", "seed-outbound-file.sql"});
  QString output;
  const int year = QDate::currentDate().year();
  ASSERT_EQ(vhtest::runTool(vhtest::exeDir() + "velkor-hub", {}, env, &output), 0) << output.toStdString();
  if (QDate::currentDate().year() != year) GTEST_SKIP() << "the year changed during the run";

  vh::db::Connection db;
  db.ConnectPath = tmp.filePath("data/PAYROLL1");
  db.connect();
  vh::db::Query recalculated(&db, "SELECT COUNT(*) FROM LOG WHERE MSG LIKE '%taken and balances not recomputed%'");
  recalculated.Open();
  if (recalculated.FieldAt(0).AsInteger() > 0) GTEST_SKIP() << "the balances wait for the recalculation of leave taken";

  const QString target = tmp.filePath("export/RZ_LEAVE.XLSX");
  vh::menu::LeaveExport e(db, {});
  ASSERT_EQ(e.ExportLeaveWorkbook({QDate(year, 1, 1), QDate(year, 12, 31), target, year, 7, QString()}), ExportResult::Completed)
      << boxes.join('\n').toStdString();
  EXPECT_EQ(e.MonthText, QStringLiteral("07"));
  auto book = vh::workbook::Workbook::open(target);
  const QString y = QString::number(year);
  struct Cell {
    int sheet;
    const char* ref;
    QString text;
  };
  // L003 leaves on 31 July. The ledger's month 07 of his annual leave: a running total of 8 whole
  // days (8.17 earned over the seven months served) and 3 days taken in July: a balance of 5, at or
  // above 0, so the first wage code. L001's day of sick leave on 20 March. Nobody else leaves, and
  // no other day of the year is sick leave.
  const Cell cells[] = {
      {0, "A4", "EX1"}, {0, "B4", "L003"}, {0, "C4", "2000"}, {0, "D4", "31/07/" + y}, {0, "E4", "31/07/" + y}, {0, "F4", "5"},
      {0, "G4", "DAYS"}, {0, "A5", ""},
      {1, "A4", "L001"}, {1, "B4", "20/03/" + y}, {1, "C4", "1"}, {1, "D4", "2100"}, {1, "A5", ""},
      // The template's own cells stay.
      {0, "A1", "Leave export"}, {0, "F3", "Days"}, {1, "A3", "Employee"}, {2, "A1", "Kept as it stands"}, {2, "B1", "5"},
  };
  for (const Cell& c : cells) EXPECT_EQ(book->sheet(c.sheet).cellText(c.ref), c.text) << c.sheet << " " << c.ref;
  EXPECT_EQ(book->sheet(0).cellAt("F4").type, vh::workbook::CellType::Number);
  EXPECT_EQ(book->sheet(1).cellAt("C4").type, vh::workbook::CellType::Number);
  EXPECT_EQ(boxes, QStringList{"export completed!"});
}

// The outbound file of the example's March 2024, line by line against the expected file.
TEST_F(ExampleExports, TheOutboundFileOfTheExamplePeriod) {
  makedb("data/PAYROLL2", {"seed-payroll2.sql", "seed-outbound-file.sql"});
  vh::db::Connection db;
  db.ConnectPath = tmp.filePath("data/PAYROLL2");
  db.connect();
  const QString target = tmp.filePath("export/MERRIN_OUT_202403.TXT");
  vh::menu::PayrollFile file(db, {});
  ASSERT_EQ(file.ExportPayrollFile({target, 202403, QString()}), ExportResult::Completed) << boxes.join('\n').toStdString();
  EXPECT_EQ(boxes, QStringList{"Download completed!  Records count: 3 employees, 4 detail lines"});

  QFile expectedFile(QStringLiteral(VH_SOURCE_DIR "/tests/menu/export/expected/MERRIN_OUT_202403.TXT"));
  QFile writtenFile(target);
  ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
  ASSERT_TRUE(writtenFile.open(QIODevice::ReadOnly));
  const QList<QByteArray> expected = expectedFile.readAll().split('\n');
  const QList<QByteArray> written = writtenFile.readAll().split('\n');
  ASSERT_EQ(written.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) EXPECT_EQ(written[i], expected[i]) << "line " << i + 1;
}

}  // namespace
