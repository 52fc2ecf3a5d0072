// The leave export workbook on a small database: which leave days and leavers land on which
// worksheet row, the leavers' ledger month, and the runs that must write nothing.
#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include "menu/export/LeaveExport.h"
#include "menu/export/LeaverBalance.h"
#include "platform/files/SafeFiles.h"
#include "platform/files/WorkFolder.h"
#include "platform/workbook/Workbook.h"
#include "platform/workbook/WorkbookConversion.h"
#include "tests/menu/export/ExportFixture.h"

namespace {

using vh::menu::ExportResult;
using vh::menu::LeaveExport;
using vh::menu::LeaveExportRequest;
using vh::workbook::Workbook;

const QString kTemplate = QStringLiteral(VH_SOURCE_DIR "/examples/templates/RZ_LEAVE_TEMPLATE.XLSX");

// March 2025 of a calendar leave year: approved days on both edges of the range, days outside
// it, an unapproved and an unmapped day, and three leavers (one owing 1.5 days, one without a
// ledger row, one with a balance of 0).
class LeaveExportTest : public vhtest::ExportFixture {
 protected:
  QString target;
  void SetUp() override {
    ExportFixture::SetUp();
    target = tmp.filePath(QStringLiteral("LEAVE_MARCH.XLSX"));
    glpara(QStringLiteral("EXCELFILE"), kTemplate);
    templateRow("RZ1", 1, "A", "", "COMPANY_CODE");
    templateRow("RZ1", 2, "B", "", "EMPCODE");
    templateRow("RZ1", 3, "C", "", "WAGE_TYPE");
    templateRow("RZ1", 4, "D", "", "START_DATE", "dd.mm.yyyy");
    templateRow("RZ1", 5, "E", "", "END_DATE", "yyyymmdd");
    templateRow("RZ1", 6, "F", "N", "DAY");
    templateRow("RZ1", 7, "G", "", "FIXED", "", "D");
    templateRow("RZ2", 1, "A", "", "EMPCODE");
    templateRow("RZ2", 2, "B", "", "DATE", "dd/mm/yyyy");
    templateRow("RZ2", 3, "C", "N", "DAY");
    templateRow("RZ2", 4, "D", "", "WAGE_TYPE");
    exec("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, CUT_OFF_DATE, PRORATE_METHOD) "
         "VALUES ('2025', 'GEN', '2025-01-01', '2025-12-31', 'L', 15, 'Y')");
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DESC\") VALUES ('LEA', 'ANNU', 'ANNUAL LEAVE')");
    employee("E1", QDate(2020, 1, 6));
    employee("E2", QDate(2020, 1, 6), QDate(2025, 3, 15), "CO2");
    employee("E3", QDate(2021, 5, 1), QDate(2025, 3, 10));
    employee("E4", QDate(2021, 5, 1), QDate(2025, 3, 31));
    const struct {
      const char *emp, *code, *date;
      double day;
      const char* approved;
    } days[] = {{"E1", "SICK", "2025-03-03", 1, "Y"},   {"E1", "SICK", "2025-03-04", 0.5, "Y"}, {"E1", "ANNU", "2025-03-05", 1, "Y"},
                {"E1", "SICK", "2025-03-06", 1, "N"},   {"E1", "MEDI", "2025-03-07", 1, "Y"},   {"E1", "SICK", "2025-04-01", 1, "Y"},
                {"E1", "SICK", "2025-02-28", 1, "Y"},   {"E2", "SICK", "2025-03-31", 2, "Y"},   {"E2", "ANNU", "2025-03-01", 1, "Y"}};
    for (const auto& d : days)
      exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) VALUES (:E, :C, :D, :N, :A)",
           {{"E", d.emp}, {"C", d.code}, {"D", QDate::fromString(d.date, Qt::ISODate)}, {"N", d.day}, {"A", d.approved}});
    ledger("E2", "02", 9);
    ledger("E2", "03", -1.5);
    ledger("E4", "03", 0);
  }
  void ledger(const QString& emp, const QString& month, double balance, const QString& fin = QStringLiteral("2025")) {
    exec("INSERT INTO EMP_LVTX (FIN_PERIOD, EMPCODE, LEAVE_CODE, \"YEAR\", \"MONTH\", TXBALANCE) VALUES (:F, :E, 'ANNU', :F, :M, :B)",
         {{"F", fin}, {"E", emp}, {"M", month}, {"B", balance}});
  }
  LeaveExportRequest march(const QString& file = QString()) {
    return {QDate(2025, 3, 1), QDate(2025, 3, 31), file.isEmpty() ? target : file, 2025, 3, QString()};
  }
  ExportResult run(const LeaveExportRequest& r, vh::menu::ExportProgress p = stopAt(0)) {
    LeaveExport e(db, std::move(p));
    return e.ExportLeaveWorkbook(r);
  }
  // The data rows of a worksheet from row 4, each cell's text joined by "|".
  static QStringList rows(vh::workbook::Sheet& s, int columns) {
    QStringList out;
    for (int r = 4; r <= s.lastRow(); ++r) {
      QStringList cells;
      for (int c = 0; c < columns; ++c) cells << s.cell(r, c).text;
      out << cells.join(u'|');
    }
    return out;
  }
};

TEST_F(LeaveExportTest, LeaveDaysAndLeaversLandOnTheWorksheetsTheCodeMapGives) {
  const struct {
    const char* what;
    int annualSheet;
    QStringList first, second;
  } cases[] = {
      {"annual leave on the second worksheet: its days go there, leavers nowhere", 1,
       {"CO1|E1|S100|03.03.2025|20250303|1|D", "CO1|E1|S100|04.03.2025|20250304|0.5|D", "CO2|E2|S100|31.03.2025|20250331|2|D"},
       {"E1|05/03/2025|1|A200", "E2|01/03/2025|1|A200"}},
      // E2 owes 1.5 days in March (not February's 9): the negative day amount takes the second wage code.
      {"annual leave on the first worksheet: leavers follow the days there, its days go nowhere", 0,
       {"CO1|E1|S100|03.03.2025|20250303|1|D", "CO1|E1|S100|04.03.2025|20250304|0.5|D", "CO2|E2|S100|31.03.2025|20250331|2|D",
        "CO2|E2|A201|15.03.2025|20250315|-1.5|D"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM PSINTERFACE");
    codeMap("SICK", "SL", 0, "", "S100", "S101");
    codeMap("ANNU", "AL", c.annualSheet, "", "A200", "A201");
    boxes.clear();
    ASSERT_EQ(run(march()), ExportResult::Completed) << boxes.join('\n').toStdString();
    EXPECT_EQ(boxes, QStringList{"export completed!"});
    auto book = Workbook::open(target);
    EXPECT_EQ(rows(book->sheet(0), 7), c.first);
    EXPECT_EQ(rows(book->sheet(1), 4), c.second);
    EXPECT_EQ(book->sheet(0).cellAt("F4").type, vh::workbook::CellType::Number);
    EXPECT_EQ(book->sheet(0).cellText("B3"), QStringLiteral("Employee"));  // the template's heading stays
    EXPECT_EQ(book->sheet(2).cellText("A1"), QStringLiteral("Kept as it stands"));
    EXPECT_EQ(filesLeft(), QStringList{"LEAVE_MARCH.XLSX"});
  }
}

TEST_F(LeaveExportTest, TheSameDayAsStartAndEndExportsThatDayOnly) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  codeMap("ANNU", "AL", 0, "", "A200", "A201");
  ASSERT_EQ(run({QDate(2025, 3, 31), QDate(2025, 3, 31), target, 2025, 3, QString()}), ExportResult::Completed);
  auto book = Workbook::open(target);
  EXPECT_EQ(rows(book->sheet(0), 3), (QStringList{"CO2|E2|S100"}));  // E4 leaves that day with nothing owed
}

// The ledger counts months from the first month of the leave year: the payroll month February 2025
// is month 11 of an April-March year, month 6 of a year from 15 September, month 2 of a calendar year.
TEST_F(LeaveExportTest, TheLeaversBalanceIsReadFromTheLedgerMonthOfTheLeaveYear) {
  const struct {
    const char* what;
    const char* setupStart;
    const char* setupEnd;
    const char* prorate;
    const char* budget;
    const char* fin;
    const char* month;
  } cases[] = {
      {"a financial year from April", "2024-04-01", "2025-03-31", "Y", "", "2024", "11"},
      {"a code budgeted by calendar year", "2024-04-01", "2025-03-31", "Y", "C", "2025", "02"},
      {"the employee's anniversary year", "2024-04-01", "2025-03-31", "A", "", "2024", "06"},
      {"no setup covers the month", "2023-04-01", "2024-03-31", "Y", "", "2025", "02"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM LEAVESET");
    exec("UPDATE CODE SET VAR_BUDGET = :B WHERE CODE = 'ANNU'", {{"B", c.budget}});
    exec("INSERT INTO LEAVESET (PERIOD, SCHEME, START_DATE, END_DATE, CATEGORY, CUT_OFF_DATE, PRORATE_METHOD) "
         "VALUES (:P, 'GEN', :S, :E, 'L', 0, :R)",
         {{"P", QString(c.setupStart).left(4)}, {"S", QDate::fromString(c.setupStart, Qt::ISODate)},
          {"E", QDate::fromString(c.setupEnd, Qt::ISODate)}, {"R", c.prorate}});
    exec("UPDATE EMPLOYEE SET HIRED_DATE = '2015-09-15' WHERE EMP_NO = 'E2'");
    boxes.clear();
    vh::menu::LeaverBalances balances(db, 2025, 2);
    const auto key = balances.KeyFor(QStringLiteral("E2"));
    EXPECT_EQ(key.FinYear, QLatin1String(c.fin));
    EXPECT_EQ(key.Month, QLatin1String(c.month));
    exec("DELETE FROM EMP_LVTX WHERE EMPCODE = 'E2'");
    ledger("E2", c.month, 4.25, c.fin);
    EXPECT_EQ(balances.Balance(QStringLiteral("E2")).toDouble(), 4.25);
  }
}

// Each of these runs writes nothing: an earlier file of the target's name stays as it was, and no
// work file is left beside it.
TEST_F(LeaveExportTest, ARunThatFailsOrIsCancelledLeavesTheTargetAsItWas) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  codeMap("ANNU", "AL", 0, "", "A200", "A201");
  const QByteArray earlier = "an earlier export";
  const struct {
    const char* what;
    std::function<void()> arrange;
    LeaveExportRequest request;
    const char* says;
    ExportResult result;
  } cases[] = {
      {"end before start", [] {}, {QDate(2025, 3, 31), QDate(2025, 3, 1), target, 2025, 3, {}}, "Invalid Date range!", ExportResult::Failed},
      {"DATE in the leavers' pass", [&] { templateRow("RZ1", 8, "H", "", "DATE", "dd/mm/yyyy"); }, march(),
       "names the field \"DATE\", which the leavers' query does not have", ExportResult::Failed},
      {"a field no pass has", [&] { templateRow("RZ2", 9, "E", "", "NO_SUCH_FIELD"); }, march(), "\"NO_SUCH_FIELD\"",
       ExportResult::Failed},
      {"a number column of text", [&] { templateRow("RZ1", 8, "H", "N", "FIXED", "", "x"); }, march(),
       "its value \"x\" for cell H4 is not a number", ExportResult::Failed},
      {"a column that is no column", [&] { templateRow("RZ1", 8, "4B", "", "EMPCODE"); }, march(), "\"4B\"", ExportResult::Failed},
      {"a missing template", [&] { exec("UPDATE GLPARA SET PARAMETER = :P", {{"P", tmp.filePath("missing.xlsx")}}); }, march(),
       "The template workbook of the setting INTERFAC/EXCELFILE cannot be read (", ExportResult::Failed},
      {"no template set", [&] { exec("UPDATE GLPARA SET PARAMETER = ''"); }, march(),
       "No template workbook is set: give its path in the setting INTERFAC/EXCELFILE", ExportResult::Failed},
      {"an XLSX template for an .XLS file", [] {}, march(tmp.filePath("LEAVE_MARCH.XLS")), "asks for an Excel 97 workbook",
       ExportResult::Failed},
      {"the template itself as the export file",
       [&] {
         QFile::copy(kTemplate, tmp.filePath("TEMPLATE.XLSX"));
         exec("UPDATE GLPARA SET PARAMETER = :P", {{"P", tmp.filePath("TEMPLATE.XLSX")}});
       },
       march(tmp.filePath("TEMPLATE.XLSX")), "is the template workbook itself", ExportResult::Failed},
      {"two statements as the host's condition", [] {}, {QDate(2025, 3, 1), QDate(2025, 3, 31), target, 2025, 3, "AND 1=1; DELETE FROM EMPLOYEE"},
       "is not one condition", ExportResult::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM EXPORT WHERE NO > 7");
    exec("UPDATE GLPARA SET PARAMETER = :P", {{"P", kTemplate}});
    c.arrange();
    writeFile(c.request.FileName, earlier);
    boxes.clear();
    EXPECT_EQ(run(c.request), c.result);
    EXPECT_TRUE(boxes.join('\n').contains(QLatin1String(c.says))) << boxes.join('\n').toStdString();
    // One readable message, about the user's file or setting, never about a work file.
    EXPECT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_FALSE(boxes.join('\n').contains(QLatin1String(".copy")) || boxes.join('\n').contains(QLatin1String(".part")));
    EXPECT_FALSE(boxes.contains("export completed!"));
    EXPECT_EQ(fileBytes(c.request.FileName), earlier);
    EXPECT_EQ(filesLeft().size(), 1) << filesLeft().join(' ').toStdString();
    QFile::remove(c.request.FileName);
  }
  EXPECT_EQ(vhtest::ExportFixture::fileBytes(tmp.filePath("db/payroll.sqlite")).isEmpty(), false);
  vh::db::Query still(&db, "SELECT COUNT(*) FROM EMPLOYEE");
  still.Open();
  EXPECT_EQ(still.FieldAt(0).AsInteger(), 4);

  // A cancel in either pass of the leave days.
  for (int step : {2, 5}) {
    SCOPED_TRACE(step);
    writeFile(target, earlier);
    boxes.clear();
    EXPECT_EQ(run(march(), stopAt(step)), ExportResult::Cancelled);
    EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("cancelled"))) << boxes.join('\n').toStdString();
    EXPECT_EQ(fileBytes(target), earlier);
    EXPECT_EQ(filesLeft().size(), 1);
  }
}

// A cancel given once the last leave day is written, while the workbook is saved, is heard before
// the file is put in place: the earlier file stays as it was.
TEST_F(LeaveExportTest, ACancelGivenWhileTheWorkbookIsSavedLeavesTheEarlierFile) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  codeMap("ANNU", "AL", 1, "", "A200", "A201");
  const QByteArray earlier = "an earlier export";
  writeFile(target, earlier);
  // Each pass over the leave days steps once a day; the window's third showing is the second
  // worksheet's pass, so a step beyond its days, or of a later showing (the save's), comes after
  // all the writing.
  const int days = db.scalar(QStringLiteral("SELECT COUNT(*) FROM LEAV_TRX, EMPLOYEE WHERE EMP_NO = EMPCODE AND APPROVED = 'Y' "
                                            "AND \"DATE\" BETWEEN '2025-03-01' AND '2025-03-31'"))
                       .toInt();
  int shows = 0, steps = 0;
  bool askedAfterTheWriting = false;
  vh::menu::ExportProgress progress{[&](int, const QString&) {
                                      ++shows;
                                      steps = 0;
                                    },
                                    [&] {
                                      if (shows < 3 || (shows == 3 && ++steps <= days)) return true;
                                      askedAfterTheWriting = true;
                                      return false;
                                    },
                                    [] {}};
  boxes.clear();
  EXPECT_EQ(run(march(), progress), ExportResult::Cancelled) << boxes.join('\n').toStdString();
  EXPECT_TRUE(askedAfterTheWriting);
  EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("Export cancelled!"))) << boxes.join('\n').toStdString();
  EXPECT_EQ(fileBytes(target), earlier);
  EXPECT_EQ(filesLeft().size(), 1) << filesLeft().join(' ').toStdString();
}

// The run is asked last once its workbook is written whole beside the target, before it takes
// the target's place: a cancel then leaves the earlier file (and no work file), and without one the
// file put in place is the one that stood beside it.
TEST_F(LeaveExportTest, TheLastStepComesOnceTheWorkbookIsWrittenWholeBeforeItIsPutInPlace) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  lastStepBeforeTheFileIsInPlace(
      target, QStringLiteral("Export cancelled!"), [&](vh::menu::ExportProgress progress) { return run(march(), std::move(progress)); },
      // A whole workbook ends with its archive's end record.
      [](const QByteArray& bytes) { return bytes.startsWith("PK\x03\x04") && bytes.right(22).startsWith("PK\x05\x06"); });
}

// The progress window is shown before the leave days are read, and the long query pauses to
// hear it: the step is asked while the query runs (the database then refuses any other
// statement), and a cancel given there stops the run at once, leaving the file as it was.
TEST_F(LeaveExportTest, TheLeaveDaysQueryHearsTheProgressWindowWhileItRuns) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) "
       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 400000) "
       "SELECT 'E1', 'SICK', printf('2025-03-%02d', 1 + i % 28), 1, 'Y' FROM n");
  writeFile(target, "an earlier export");
  QStringList seen;
  vh::menu::ExportProgress progress{[&](int, const QString&) { seen << QStringLiteral("shown"); },
                                    [&] {
                                      try {
                                        db.scalar(QStringLiteral("SELECT 1"));
                                        seen << QStringLiteral("step");
                                        return true;
                                      } catch (const vh::db::DbError&) {
                                        seen << QStringLiteral("step during a query");
                                        return false;
                                      }
                                    },
                                    [] {}};
  boxes.clear();
  EXPECT_EQ(run(march(), progress), ExportResult::Cancelled);
  EXPECT_EQ(seen, (QStringList{"shown", "step", "step during a query"}));
  EXPECT_TRUE(boxes.join('\n').contains(QLatin1String("Export cancelled!"))) << boxes.join('\n').toStdString();
  EXPECT_EQ(fileBytes(target), QByteArray("an earlier export"));
  EXPECT_EQ(filesLeft().size(), 1);
  // The connection works as before once the run has stopped.
  EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM LEAV_TRX WHERE LEAVE_CODE = 'SICK'")).toInt(), 400006);
}

// An Excel 97 template is filled through the office converter and saved as Excel 97 again.
TEST_F(LeaveExportTest, AnExcel97TemplateGivesAnExcel97Workbook) {
  if (vh::workbook::ConverterProgram().isEmpty()) GTEST_SKIP() << "the office converter is not installed";
  QTemporaryDir templates;
  const QString xls = vh::workbook::ConvertWorkbook(kTemplate, false, templates.path());
  exec("UPDATE GLPARA SET PARAMETER = :P", {{"P", xls}});
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  codeMap("ANNU", "AL", 1, "", "A200", "A201");
  const QString file = tmp.filePath("LEAVE_MARCH.XLS");
  ASSERT_EQ(run(march(file)), ExportResult::Completed) << boxes.join('\n').toStdString();
  auto book = Workbook::open(file, vh::workbook::Version::Excel97);
  EXPECT_EQ(rows(book->sheet(0), 3), (QStringList{"CO1|E1|S100", "CO1|E1|S100", "CO2|E2|S100"}));
  EXPECT_EQ(book->sheet(1).cellNumber("C5"), 1);
  EXPECT_EQ(book->sheet(0).cellText("C3"), QStringLiteral("Wage type"));
}

// The names an earlier version worked under (<file>.copy, <file>.part) planted as links to another
// file or as FIFOs: the export neither writes through the links nor opens the FIFOs (it would hang
// on one), leaves them as they are and puts a whole workbook at the target.
TEST_F(LeaveExportTest, LinksAndFifosAtTheWorkNamesAreNeitherFollowedNorOpened) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  const QString victim = tmp.filePath("victim.sqlite");
  writeFile(victim, "the payroll database");
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFOs" : "links");
    for (const QString& name : {target + ".copy", target + ".part"}) {
      QFile::remove(name);
      ASSERT_EQ(fifo ? ::mkfifo(QFile::encodeName(name).constData(), 0600) : ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(name).constData()), 0);
    }
    QFile::remove(target);
    boxes.clear();
    ASSERT_EQ(run(march()), ExportResult::Completed) << boxes.join('\n').toStdString();
    EXPECT_EQ(fileBytes(victim), QByteArray("the payroll database"));
    for (const QString& name : {target + ".copy", target + ".part"})
      EXPECT_EQ(vh::files::KindOf(name), fifo ? vh::files::Kind::Other : vh::files::Kind::Link);
    EXPECT_EQ(vh::files::KindOf(target), vh::files::Kind::Regular);
    EXPECT_EQ(rows(Workbook::open(target)->sheet(0), 3).size(), 3);
    QFile::remove(target + ".copy");
    QFile::remove(target + ".part");
  }
}

// A link, a FIFO or a folder at the export file's name, a folder that does not exist, and a FIFO
// named as the template: each is one message saying what to fix, nothing is written through or
// replaced, and no work file is left. A link named as the template is its keeper's choice.
TEST_F(LeaveExportTest, TheExportFileAndTemplateMustBeRegularFiles) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  const QString victim = tmp.filePath("victim.sqlite");
  const QByteArray victimBytes = "the payroll database";
  auto encoded = [](const QString& p) { return QFile::encodeName(p); };
  const struct {
    const char* what;
    std::function<void()> arrange;
    QString file;
    const char* says;
  } cases[] = {
      {"a link at the export file", [&] { ASSERT_EQ(::symlink(encoded(victim).constData(), encoded(target).constData()), 0); }, target,
       "is a symbolic link; it is neither written through nor replaced"},
      {"a FIFO at the export file", [&] { ASSERT_EQ(::mkfifo(encoded(target).constData(), 0600), 0); }, target,
       "is not a regular file (a FIFO, a socket or a device)"},
      {"a folder at the export file", [&] { QDir().mkpath(target); }, target, "is a folder"},
      {"a folder that does not exist", [] {}, tmp.filePath("no/such/LEAVE.XLSX"), "of the export file"},
      {"a FIFO as the template",
       [&] {
         ASSERT_EQ(::mkfifo(encoded(tmp.filePath("TEMPLATE.XLSX")).constData(), 0600), 0);
         exec("UPDATE GLPARA SET PARAMETER = :P", {{"P", tmp.filePath("TEMPLATE.XLSX")}});
       },
       target, "The template workbook of the setting INTERFAC/EXCELFILE cannot be read ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(victim, victimBytes);
    exec("UPDATE GLPARA SET PARAMETER = :P", {{"P", kTemplate}});
    c.arrange();
    const QStringList before = filesLeft();
    boxes.clear();
    EXPECT_EQ(run(march(c.file)), ExportResult::Failed);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QLatin1String(c.says))) << boxes[0].toStdString();
    EXPECT_EQ(fileBytes(victim), victimBytes);
    EXPECT_EQ(filesLeft(), before);
    QFile::remove(target);
    QDir(target).removeRecursively();
    QFile::remove(tmp.filePath("TEMPLATE.XLSX"));
  }
  ASSERT_EQ(::symlink(encoded(kTemplate).constData(), encoded(tmp.filePath("TEMPLATE.XLSX")).constData()), 0);
  exec("UPDATE GLPARA SET PARAMETER = :P", {{"P", tmp.filePath("TEMPLATE.XLSX")}});
  EXPECT_EQ(run(march()), ExportResult::Completed);
}

// The export file is made as the user's other files are: with his umask, not the 0600 of the
// program's own work files.
TEST_F(LeaveExportTest, TheExportFileTakesTheUsersUmask) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  for (mode_t mask : {mode_t(027), mode_t(002)}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    const ExportResult r = run(march());
    ::umask(old);
    ASSERT_EQ(r, ExportResult::Completed);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

// A range with no leave day and no leaver's balance to write says so and leaves the export file
// of an earlier range alone; where there is no earlier file it says there is none.
TEST_F(LeaveExportTest, NothingToExportLeavesTheEarlierFileAlone) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  codeMap("ANNU", "AL", 0, "", "A200", "A201");
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier);
    boxes.clear();
    if (earlier) writeFile(target, "the February export");
    EXPECT_EQ(run({QDate(2025, 1, 1), QDate(2025, 1, 31), target, 2025, 1, QString()}), ExportResult::NothingToExport);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QLatin1String("Nothing to export:"))) << boxes[0].toStdString();
    const QString said = earlier ? "No file was written; " + target + " is as it was."
                                 : "No file was written, and there is no file " + target + ".";
    EXPECT_TRUE(boxes[0].endsWith(said)) << boxes[0].toStdString();
    if (earlier) {
      EXPECT_EQ(fileBytes(target), QByteArray("the February export"));
      EXPECT_EQ(filesLeft(), QStringList{"LEAVE_MARCH.XLSX"});
      QFile::remove(target);
    } else {
      EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(' ').toStdString();
    }
  }
}

}  // namespace

namespace {

// The temporary folder of the export's work, one of the test's own.
class LeaveExportWorkTest : public LeaveExportTest {
 protected:
  QString temp;
  QByteArray tmpdirBefore;
  void SetUp() override {
    LeaveExportTest::SetUp();
    temp = tmp.filePath(QStringLiteral("temp"));
    QDir().mkpath(temp);
    tmpdirBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toLocal8Bit());
  }
  void TearDown() override {
    if (tmpdirBefore.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", tmpdirBefore);
    LeaveExportTest::TearDown();
  }
  QStringList inTemp() const { return QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
  bool saving() const {
    for (const QString& folder : inTemp())
      if (QFileInfo::exists(temp + u'/' + folder + QStringLiteral("/filled.xlsx"))) return true;
    return false;
  }
  bool besideTheTarget() const {
    return !QDir(tmp.path()).entryList({QStringLiteral(".LEAVE_MARCH.XLSX.*.part")}, QDir::Files | QDir::Hidden).isEmpty();
  }
  // E1's sick days in March, `count` more, each of the days `day` gives (SQL of the day's number
  // i); returns how many approved days of March there are now.
  int manySickDays(int count, const char* day) {
    codeMap("SICK", "SL", 0, "", "S100", "S101");
    exec(QStringLiteral("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"DATE\", \"DAY\", APPROVED) "
                        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < :COUNT) "
                        "SELECT 'E1', 'SICK', printf('2025-03-%02d', 1 + i % 28), ") +
             QLatin1String(day) + QStringLiteral(", 'Y' FROM n"),
         {{"COUNT", count}});
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM LEAV_TRX, EMPLOYEE WHERE EMP_NO = EMPCODE AND APPROVED = 'Y' "
                                    "AND \"DATE\" BETWEEN '2025-03-01' AND '2025-03-31'"))
        .toInt();
  }
};

// The save of a large workbook steps the work all through, and a cancel given there stops the save
// at once: the earlier file stays as it was, and the export leaves no work file anywhere.
TEST_F(LeaveExportWorkTest, TheSaveOfALargeWorkbookStepsAllThroughAndACancelThereStopsIt) {
  const int days = manySickDays(200000, "1");
  const QByteArray earlier = "an earlier export";
  for (const int cancelAt : {0, 2}) {
    SCOPED_TRACE(cancelAt ? "cancelled during the save" : "let go on");
    writeFile(target, earlier);
    // The window's third showing is the second worksheet's pass, a step a day: a step beyond its
    // days, or of a later showing, comes after all the writing.
    int shows = 0, steps = 0, whileSaving = 0;
    vh::menu::ExportProgress progress{[&](int, const QString&) {
                                        ++shows;
                                        steps = 0;
                                      },
                                      [&] {
                                        if (shows < 3 || (shows == 3 && ++steps <= days) || !saving() || besideTheTarget()) return true;
                                        return ++whileSaving != cancelAt;
                                      },
                                      [] {}};
    boxes.clear();
    const ExportResult result = run(march(), progress);
    if (cancelAt) {
      EXPECT_EQ(result, ExportResult::Cancelled) << boxes.join('\n').toStdString();
      EXPECT_EQ(whileSaving, cancelAt);
      EXPECT_EQ(fileBytes(target), earlier);
    } else {
      EXPECT_EQ(result, ExportResult::Completed) << boxes.join('\n').toStdString();
      EXPECT_GE(whileSaving, 5) << "the save of a workbook of " << QFileInfo(target).size() << " bytes stepped too seldom";
    }
    EXPECT_EQ(inTemp(), QStringList());
    EXPECT_EQ(filesLeft().size(), 1) << filesLeft().join(' ').toStdString();
  }
}

// A template whose rows list the columns out of the sheet's order (right to left here) fills each
// row out of it: the cells are put in the sheet's order before the save a piece at a time, with a
// step of the work between pieces, and the workbook is the very one the columns listed in order
// give, byte for byte.
TEST_F(LeaveExportWorkTest, CellsWrittenOutOfTheSheetsOrderArePutInOrderAStepAtATime) {
  const int days = manySickDays(150000, "0.5 * (1 + i % 4)");
  ASSERT_GE(days, 150000);
  ASSERT_EQ(run(march()), ExportResult::Completed) << boxes.join('\n').toStdString();
  const QByteArray inOrder = fileBytes(target);

  exec("DELETE FROM EXPORT WHERE SECTION = 'RZ1'");
  templateRow("RZ1", 1, "G", "", "FIXED", "", "D");
  templateRow("RZ1", 2, "F", "N", "DAY");
  templateRow("RZ1", 3, "E", "", "END_DATE", "yyyymmdd");
  templateRow("RZ1", 4, "D", "", "START_DATE", "dd.mm.yyyy");
  templateRow("RZ1", 5, "C", "", "WAGE_TYPE");
  templateRow("RZ1", 6, "B", "", "EMPCODE");
  templateRow("RZ1", 7, "A", "", "COMPANY_CODE");
  // The window's fourth showing is the save's; its steps before the workbook is being written are
  // those of the cells put in order.
  int shows = 0, preparing = 0;
  vh::menu::ExportProgress progress{[&](int, const QString&) { ++shows; },
                                    [&] {
                                      if (shows == 4 && !saving()) ++preparing;
                                      return true;
                                    },
                                    [] {}};
  boxes.clear();
  ASSERT_EQ(run(march(), progress), ExportResult::Completed) << boxes.join('\n').toStdString();
  const int cells = days * 7;
  EXPECT_GE(preparing, cells / 100000) << cells << " cells were put in order with " << preparing << " steps";
  EXPECT_TRUE(fileBytes(target) == inOrder) << "the workbook differs from the one of the columns in order";
}

// What exports killed before their end left (a work folder in the temporary folder, a work file
// beside the target) is removed by the next export, once nothing holds it; a live export's work,
// another target's work file and anything else stay.
TEST_F(LeaveExportWorkTest, WhatKilledExportsLeftIsRemovedByTheNextAndNothingElse) {
  codeMap("SICK", "SL", 0, "", "S100", "S101");
  const QString dead = temp + QStringLiteral("/velkor-hub-dead01");
  QDir().mkpath(dead + QStringLiteral("/xlsx"));
  writeFile(dead + QStringLiteral("/.velkor-hub.lock"), "");
  writeFile(dead + QStringLiteral("/filled.xlsx"), "PK half a workbook");
  writeFile(temp + QStringLiteral("/velkor-hub.log"), "another program's");
  vh::files::WorkFolder live;
  ASSERT_TRUE(live.isValid()) << live.errorString().toStdString();
  writeFile(live.filePath(QStringLiteral("filled.xlsx")), "PK a live export's");
  writeFile(target, "an earlier export");
  const QString deadPart = tmp.filePath(QStringLiteral(".LEAVE_MARCH.XLSX.aB3dE9.part"));
  writeFile(deadPart, "PK half beside");
  writeFile(tmp.filePath(QStringLiteral(".OTHER.XLSX.aB3dE9.part")), "another target's");
  vh::files::ReplacingFile livePart(target);
  ASSERT_TRUE(livePart.open());

  boxes.clear();
  EXPECT_EQ(run(march()), ExportResult::Completed) << boxes.join('\n').toStdString();
  QStringList left = inTemp();
  left.sort();
  EXPECT_EQ(left, (QStringList{QFileInfo(live.path()).fileName(), QStringLiteral("velkor-hub.log")}));
  EXPECT_EQ(fileBytes(live.filePath(QStringLiteral("filled.xlsx"))), "PK a live export's");
  EXPECT_FALSE(QFileInfo::exists(deadPart));
  EXPECT_TRUE(QFileInfo::exists(livePart.tempPath()));
  EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral(".OTHER.XLSX.aB3dE9.part"))));
  EXPECT_TRUE(fileBytes(target).startsWith("PK"));
}

}  // namespace
