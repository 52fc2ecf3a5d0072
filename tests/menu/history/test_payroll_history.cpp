// The payroll-history import on the example's workbooks and database, against figures worked by
// hand; then what a bad workbook, row or employee does to the stored history and the error rows.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ServerMod.h"
#include "menu/history/FormPayImport.h"
#include "menu/history/HistoryErrorListing.h"
#include "menu/history/PayrollHistory.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/report/Preview.h"
#include "support/DbRows.h"
#include "support/PdfText.h"
#include "support/WhenEventsAreHandled.h"
#include "tests/platform/workbook/MakeWorkbooks.h"

using namespace vh;
using vhtest::Lines;

namespace {

const QString kSource = QStringLiteral(VH_SOURCE_DIR);

class PayrollHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::createPayrollDatabase(dir.filePath("db"));
    conn.ConnectPath = dir.filePath("db");
    conn.connect();
    QFile seed(kSource + "/examples/seed-payroll-history.sql");
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly));
    conn.execSql(QString::fromUtf8(seed.readAll()));
    QDir().mkpath(dir.filePath("in"));
  }

  // The screen's data module on the test's database, as the host's user ADMIN in January 2016,
  // with boxes recorded instead of shown.
  void hostModule(TDataModule1& dm) {
    dm.AdsConnection1.ConnectPath = dir.filePath("db");
    dm.AdsConnection1.connect();
    dm.SetHostUserId("ADMIN");
    dm.SetHostPeriod(201601);
    DataModule1 = &dm;
    dialogs::setMode(dialogs::Mode::Unattended);
    dialogs::clearRecorded();
  }

  // Copies workbooks into the import folder: examples' by path, test fixtures by name.
  void put(const QString& from, const QString& as = QString()) {
    const QString source = from.contains('/') ? kSource + "/" + from : kSource + "/tests/menu/history/fixtures/" + from;
    ASSERT_TRUE(QFile::copy(source, dir.filePath("in/" + (as.isEmpty() ? QFileInfo(source).fileName() : as)))) << source.toStdString();
  }

  HistoryRunOutcome run(const QString& user = "ADMIN") {
    TDataModule2 m(conn);
    m.ImportFolder = dir.filePath("in");
    m.PayYear = "2016";
    m.UserId = user;
    m.CalculateGross = true;
    m.CalculateNett = true;
    return m.ImportPayrollHistory();
  }

  Lines rows(const QString& sql) { return vhtest::queryLines(conn, sql); }
  Lines errors() { return rows("SELECT MSG FROM ERRORLOG WHERE USERID = 'ADMIN' ORDER BY rowid"); }
  Lines headers() {
    return rows("SELECT PERIOD, CYCLE, EMPCODE, BASIC, CPFEMPEE, CPFEMPER, TOTAL_CPF, CPF_WAGE, GROSS_WAGE, NETT_WAGE, BANKAMT, "
                "TOTAL_ALLOWANCE, TOTAL_DEDUCTION, SDF, CASHAMT, COMPANY, DEPARTMENT, COSTCENTE, CATEGORY FROM P_HTRX "
                "ORDER BY PERIOD, CYCLE, EMPCODE");
  }
  Lines ytd() {
    return rows("SELECT EMPCODE, PERIOD, CYCLE, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF, CPFER, CPFEE "
                "FROM YTDEMPL ORDER BY EMPCODE, PERIOD, CYCLE");
  }
  Lines lines() { return rows("SELECT EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT FROM P_DTRXAW ORDER BY EMPCODE, PERIOD, CYCLE, rowid"); }
  // Every history table, for comparing a state before and after.
  Lines history() {
    Lines all = headers();
    for (const Lines& part : {ytd(), lines(), rows("SELECT \"Period\", \"Cycle\" FROM CYCLE ORDER BY 1, 2")}) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  QTemporaryDir dir;
  db::Connection conn;
};

// The example workbook (examples/sources/PAYHIST_2016.csv), with the rates, allowances and
// employees of examples/seed-payroll-history.sql. Worked by hand, both options ticked:
//
// H001 201512/1 (S, born 03/1980: 35.75 years; rate year 2016, band 0-55: 20 % and 17 %)
//   lines TRANS 200 (O), BONUS 3000 (A), D57 -2; BASIC 5000; CPFEMPEE 600 stored -600; CPFEMPER 436
//   ordinary 5000 + 200 = 5200, additional 3000; allowances 3200, deductions -2
//   TOTAL_CPF 600 + 436 = 1036; CPF_WAGE 5200 + 3000 = 8200; GROSS 5000 + 3200 = 8200
//   NETT 5000 - 600 + 3200 - 2 = 7598 = BANKAMT; YTDEMPL 5200 / 3000, contributions -600 / 436
//   paid on: 1036 x 100 / 37 = 2800 - ceiling 5000 = -2200 -> ACTUAL_AW_PAID 0 (rates 17 / 20 kept)
// H001 201601/1 (rate year 2017, same band): BASIC 6000, BONUS 2000, D57 "0.00" writes no line,
//   CPFEMPEE -1400 stays -1400; TOTAL_CPF 2590; CPF_WAGE 8000 = GROSS; NETT 6000 - 1400 + 2000 = 6600
//   paid on: 2590 x 100 / 37 = 7000 - 6000 = 1000, more than 5 from 2000 -> ACTUAL_AW_PAID 1000
// H002 201512/1: CPFOWWAGE alone: a YTDEMPL row and no header, left as written (3000)
// H002 201601/1 (PR approved 01/2014: 2.00 years, PR2: 15 % and 9 %): BASIC 3000, TRANS 150 (O),
//   BONUS 1500 (A), $ADV -100, @$REIMB 45.50; ordinary 3150, additional 1500; allowances 1650
//   (the "@$" line counts in none), deductions -100, dollar codes -100, excluded 45.50
//   TOTAL_CPF 630 + 378 = 1008; CPF_WAGE 4650; GROSS 3000 + 1650 - 100 = 4550
//   NETT 3000 - 630 + 45.50 + 1650 - 100 = 3965.50; paid on 1008 x 100 / 24 = 4200 - 3150 = 1050
// H003 201601/2 (SRS): SRSEE -300, SRSER 250: the header's contributions become 0 (TOTAL_CPF 0),
//   YTDEMPL takes -300 / 250; CPF_WAGE 4000; allowances 250, deductions -300; GROSS 4250;
//   NETT 4000 + 250 - 300 = 3950; YTDEMPL 4000 / 0, ACTUAL_AW_PAID 0 (no additional wages)
TEST_F(PayrollHistoryTest, ExampleWorkbooksGiveTheFiguresWorkedByHand) {
  for (const char* book : {"examples/history/xls/PAYHIST_2016.XLS", "examples/history/xlsx/PAYHIST_2016.XLSX"}) {
    SCOPED_TRACE(book);
    for (const char* t : {"P_HTRX", "P_DTRXAW", "YTDEMPL", "CYCLE", "ERRORLOG"}) conn.execSql(QStringLiteral("DELETE FROM %1").arg(t));
    QFile::remove(dir.filePath("in/PAYHIST_2016.XLS"));
    QFile::remove(dir.filePath("in/PAYHIST_2016.XLSX"));
    put(book);
    const HistoryRunOutcome out = run();
    EXPECT_EQ(out.Workbooks, 1);
    EXPECT_EQ(out.FailedWorkbooks, 0);
    EXPECT_EQ(out.ErrorRows, 0) << (errors().empty() ? "" : errors()[0]);
    EXPECT_TRUE(out.TotalsRun);
    EXPECT_EQ(HistoryRunMessage(out), "Conversion completed");

    EXPECT_EQ(headers(), (Lines{
        "201512|1|H001|5000|-600|436|1036|8200|8200|7598|7598|3200|-2|11.25|0|AB12|FINANCE|CC10|STAFF",
        "201601|1|H001|6000|-1400|1190|2590|8000|8000|6600|6600|2000|0|15|0|AB12|FINANCE|CC10|STAFF",
        "201601|1|H002|3000|-630|378|1008|4650|4550|3965.5|3965.5|1650|-100|7.5|0|AB12|OPERATNS|CC20|STAFF",
        "201601|2|H003|4000|0|0|0|4000|4250|3950|3950|250|-300|10|0|AB12|OPERATNS|CC20|MGR"}));
    EXPECT_EQ(ytd(), (Lines{"H001|201512|1|5200|3000|0|-600|436|17|20", "H001|201601|1|6000|2000|1000|-1400|1190|17|20",
                            "H002|201512|1|3000||||||", "H002|201601|1|3150|1500|1050|-630|378|9|15",
                            "H003|201601|2|4000|0|0|-300|250||"}));
    EXPECT_EQ(lines(), (Lines{"H001|201512|1|TRANS|200", "H001|201512|1|BONUS|3000", "H001|201512|1|D57|-2",
                              "H001|201601|1|BONUS|2000", "H002|201601|1|TRANS|150", "H002|201601|1|BONUS|1500",
                              "H002|201601|1|$ADV|-100", "H002|201601|1|@$REIMB|45.5", "H003|201601|2|SRSEE|-300",
                              "H003|201601|2|SRSER|250"}));
    EXPECT_EQ(rows("SELECT \"Period\", \"Cycle\" FROM CYCLE ORDER BY 1, 2"), (Lines{"201512|1", "201601|1", "201601|2"}));
    EXPECT_EQ(rows("SELECT SEQ_NO, FIELD_CODE, COLUMN_NO, TABLENAME, ALTERNAME FROM EXCELTEMPLATE WHERE SEQ_NO IN (1, 5, 9, 10, 13, 17) ORDER BY SEQ_NO"),
              (Lines{"1|EMPCODE|A|P_DTRXAW|", "5|TOTAL_NPL|E|P_HTRX|", "9|SDF|I|P_HTRX|", "10|CPFOWWAGE|J|YTDEMPL|",
                     "13|D57|M|P_DTRXAW|COMC", "17|SRSER|Q|P_DTRXAW|"}));
    // The report columns: seven codes numbered 1500 to 1506 in code order.
    EXPECT_EQ(rows("SELECT FIELD, \"NO\" FROM RTABLE WHERE DATABASE1 = 'ALLW' ORDER BY \"NO\""),
              (Lines{"$ADV|1500", "@$REIMB|1501", "BONUS|1502", "D57|1503", "SRSEE|1504", "SRSER|1505", "TRANS|1506"}));
    EXPECT_EQ(rows("SELECT TRNNO FROM TRNNO"), (Lines{"1506"}));
  }
}

// A second import of the same workbook rewrites the same history; the payroll's own history of
// other periods is never recomputed.
TEST_F(PayrollHistoryTest, ReimportGivesTheSameHistoryAndLeavesOtherPeriodsAlone) {
  conn.execSql("INSERT INTO P_HTRX (PERIOD, CYCLE, EMPCODE, BASIC, TOTAL_ALLOWANCE, CPFEMPER) VALUES ('201511', '1', 'H001', 4800, 77, 10)");
  conn.execSql("INSERT INTO YTDEMPL (EMPCODE, PERIOD, CYCLE, CPFAWWAGE, ACTUAL_AW_PAID) VALUES ('H001', '201511', '1', 500, 123)");
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  ASSERT_TRUE(run().TotalsRun);
  const Lines first = history();
  ASSERT_TRUE(run().TotalsRun);
  EXPECT_EQ(history(), first);
  EXPECT_EQ(rows("SELECT BASIC, TOTAL_ALLOWANCE, TOTAL_CPF FROM P_HTRX WHERE PERIOD = '201511'"), (Lines{"4800|77|"}));
  EXPECT_EQ(rows("SELECT CPFAWWAGE, ACTUAL_AW_PAID FROM YTDEMPL WHERE PERIOD = '201511'"), (Lines{"500|123"}));
}

// A workbook that cannot be read, is headed wrongly, has no heading row or fails half-way is
// refused whole: the history stored before stays as it was (the totals step, which runs over
// the headers imported, has none), the error row says why and the run does not call itself
// completed.
TEST_F(PayrollHistoryTest, RefusedWorkbookLeavesTheStoredHistoryWhole) {
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  ASSERT_TRUE(run().TotalsRun);
  const Lines before = history();
  QFile::remove(dir.filePath("in/PAYHIST_2016.XLSX"));
  struct Case {
    const char* fixture;
    const char* error;
  } cases[] = {
      {"bad_headings.XLSX", "Workbook bad_headings.XLSX refused: columns A, B and C must be headed EMPCODE, PERIOD and CYCLE "
                            "(found 'EMPCODE', 'CYCLE', 'PERIOD'); nothing of it was imported"},
      {"empty_a1.XLSX", "Workbook empty_a1.XLSX has no heading row (cell A1 is empty); nothing of it was imported"},
      {"bad_number.XLSX", "Workbook bad_number.XLSX row 3 column D (BASIC): 'abc' is not a number; nothing of the workbook was imported"},
      {"not_a_workbook.XLS", "Workbook not_a_workbook.XLS: not an Excel 97 (XLS) workbook Filename : "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    put(c.fixture);
    const HistoryRunOutcome out = run();
    QFile::remove(dir.filePath(QStringLiteral("in/") + c.fixture));
    EXPECT_EQ(out.FailedWorkbooks, 1);
    EXPECT_EQ(out.HeadersWritten, 0);
    EXPECT_EQ(HistoryRunMessage(out), "Conversion not completed.\n0 of 1 workbooks imported.\n"
                                      "1 could not be imported; the history stored for them is as it was (see the error listing).");
    const Lines errs = errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_NE(errs[0].find(c.error), std::string::npos) << errs[0];
    // The workbook's path is named once, at the line's end where the listing puts it.
    const std::string where = dir.filePath("in").toStdString();
    EXPECT_EQ(errs[0].find(where), errs[0].rfind(where)) << errs[0];
    EXPECT_EQ(history(), before);
  }
}

// The sheet is read once, as its rows are reached: a damage below its last row, which that reading
// meets only after the rows were written, still refuses the workbook whole.
TEST_F(PayrollHistoryTest, ADamageBelowTheRowsRefusesTheWorkbookWhole) {
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  ASSERT_TRUE(run().TotalsRun);
  const Lines before = history();
  QFile::remove(dir.filePath("in/PAYHIST_2016.XLSX"));
  auto parts = vh::workbook::testing::ReadXlsxParts(kSource + "/examples/history/xlsx/PAYHIST_2016.XLSX");
  QByteArray& sheet = parts["xl/worksheets/sheet1.xml"];
  ASSERT_TRUE(sheet.contains("</sheetData>"));
  sheet.replace("</sheetData>", "</sheetData><mergeCells><mergeCell ref=\"A1:B1\"></mergeCells>");
  // The same rows with other wages (column D): were any of them kept, the history would show it.
  sheet = QString::fromUtf8(sheet).replace(QRegularExpression(QStringLiteral("(<c r=\"D[0-9]+\"[^>]*t=\"n\"><v>)")),
                                           QStringLiteral("\\19")).toUtf8();
  vh::workbook::testing::WriteXlsx(dir.filePath("in/PAYHIST_2016.XLSX"), parts);
  const HistoryRunOutcome out = run();
  EXPECT_EQ(out.FailedWorkbooks, 1);
  EXPECT_EQ(out.HeadersWritten, 0);
  const Lines errs = errors();
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_NE(errs[0].find("damaged XML"), std::string::npos) << errs[0];
  EXPECT_EQ(history(), before);
}

// Rows with a bad period, cycle or employee code are skipped with an error row naming workbook,
// row and value; the other rows are imported and get their totals.
TEST_F(PayrollHistoryTest, BadRowsAreReportedAndSkipped) {
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  ASSERT_TRUE(run().TotalsRun);
  const Lines h001 = rows("SELECT BASIC, TOTAL_CPF FROM P_HTRX WHERE EMPCODE = 'H001' ORDER BY PERIOD");
  QFile::remove(dir.filePath("in/PAYHIST_2016.XLSX"));
  put("bad_rows.XLSX");
  const HistoryRunOutcome out = run();
  EXPECT_EQ(out.FailedWorkbooks, 0);
  EXPECT_TRUE(out.TotalsRun);
  EXPECT_EQ(out.ErrorRows, 5);
  EXPECT_EQ(HistoryRunMessage(out), "Conversion completed");
  EXPECT_EQ(errors(), (Lines{
      "Workbook bad_rows.XLSX row 2: the period '201513' is not a period YYYYMM; the row was not imported",
      "Workbook bad_rows.XLSX row 3: the period '20161' is not a period YYYYMM; the row was not imported",
      "Workbook bad_rows.XLSX row 4: the cycle '12' is not a one-character cycle; the row was not imported",
      "Workbook bad_rows.XLSX row 5: the cycle '' is not a one-character cycle; the row was not imported",
      "Workbook bad_rows.XLSX row 6: the employee code 'H0000000000001' is longer than 12 characters; the row was not imported"}));
  // The skipped rows deleted nothing; the good row replaced its key's history and was totalled.
  EXPECT_EQ(rows("SELECT BASIC, TOTAL_CPF FROM P_HTRX WHERE EMPCODE = 'H001' ORDER BY PERIOD"), h001);
  EXPECT_EQ(rows("SELECT BASIC, CPFEMPER, TOTAL_CPF, TOTAL_ALLOWANCE FROM P_HTRX WHERE EMPCODE = 'H002' AND PERIOD = '201512'"),
            (Lines{"2500|100|100|0"}));
}

// The run clears only its own user's error rows, keeps those of every workbook it reads, and
// reports errors the totals find in the same listing.
TEST_F(PayrollHistoryTest, ErrorRowsOfEveryWorkbookAndOfTheTotalsAreKept) {
  conn.execSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('SYSTEM', 'an import elsewhere'), ('ADMIN', 'an earlier run')");
  put("bad_rows.XLSX");
  put("unknown_codes.XLSX");
  HistoryRunOutcome out = run();
  const Lines errs = errors();
  ASSERT_EQ(errs.size(), 7u);
  EXPECT_EQ(errs[0].rfind("Workbook bad_rows.XLSX row 2", 0), 0u);
  EXPECT_EQ(errs[5], "Unable to locate Allowance:XMAS");
  EXPECT_EQ(errs[6], "UNABLE TO LOCATE EMPLOYEE#H004");  // from the totals, which ran all the same
  EXPECT_EQ(rows("SELECT MSG FROM ERRORLOG WHERE USERID = 'SYSTEM'"), (Lines{"an import elsewhere"}));
  EXPECT_TRUE(out.TotalsRun);

  // With the code known, the totals find only the employee that is missing.
  QFile::remove(dir.filePath("in/bad_rows.XLSX"));
  conn.execSql("INSERT INTO ALLOWNCE (ALLOW_CODE, \"YEAR\", \"DESC\") VALUES ('XMAS', '2016', 'CHRISTMAS')");
  out = run();
  EXPECT_TRUE(out.TotalsRun);
  EXPECT_EQ(errors(), (Lines{"UNABLE TO LOCATE EMPLOYEE#H004"}));
  EXPECT_EQ(out.ErrorRows, 1);
  // The missing employee's header keeps what the line totals gave it; the others are complete
  // (H002 is the good row of bad_rows.XLSX, totalled by the first run).
  EXPECT_EQ(rows("SELECT EMPCODE, TOTAL_ALLOWANCE, TOTAL_CPF, COMPANY, CASHAMT FROM P_HTRX ORDER BY EMPCODE"),
            (Lines{"H001|100|2220|AB12|0", "H002|0|100|AB12|0", "H004|100|740||"}));
}

// Allowances count under the year of the header's own period, and the SRS flag of one header
// never carries to the next.
TEST_F(PayrollHistoryTest, TotalsTakeEachHeadersOwnYearAndFlag) {
  conn.execSql("UPDATE ALLOWNCE SET IS_FUND = 'A' WHERE ALLOW_CODE = 'TRANS' AND \"YEAR\" = '2015'");
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  TDataModule2 m(conn);
  m.PayYear = "2016";
  m.UserId = "ADMIN";
  ASSERT_TRUE(m.ImportPayrollFile(dir.filePath("in/PAYHIST_2016.XLSX")));
  // An SRS line on the first header, and no YTDEMPL row for the second (it is appended).
  conn.execSql("INSERT INTO P_DTRXAW (EMPCODE, PERIOD, CYCLE, ALLW_DED_CODE, AMOUNT) VALUES ('H001', '201512', '1', 'SRSER', 50)");
  conn.execSql("DELETE FROM YTDEMPL WHERE EMPCODE = 'H001' AND PERIOD = '201601'");
  m.RecalculateHistoryTotals();
  EXPECT_EQ(rows("SELECT PERIOD, CPFOWWAGE, CPFAWWAGE, ACTUAL_AW_PAID, EMPLOYEECPF, EMPLOYERCPF FROM YTDEMPL WHERE EMPCODE = 'H001' ORDER BY PERIOD"),
            (Lines{"201512|5000|3200|3200|0|50", "201601|6000|2000|2000|-1400|1190"}));
}

// The totals of a run are one unit of work: a failure on the last header takes back what they
// wrote on the first; the imported rows stay as the workbook gave them.
TEST_F(PayrollHistoryTest, FailedTotalsLeaveNoHeaderHalfDone) {
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  conn.execSql("CREATE TRIGGER stop BEFORE UPDATE ON P_HTRX WHEN NEW.EMPCODE = 'H003' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_ANY_THROW(run());
  EXPECT_EQ(rows("SELECT EMPCODE, TOTAL_ALLOWANCE, CPF_WAGE FROM P_HTRX ORDER BY PERIOD, CYCLE, EMPCODE"),
            (Lines{"H001||", "H001||", "H002||", "H003||"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM YTDEMPL WHERE ACTUAL_AW_PAID IS NOT NULL"), (Lines{"0"}));
}

// An empty date of birth or approval date gives no age: the row keeps ACTUAL_AW_PAID at
// CPFAWWAGE and an error row says why.
TEST_F(PayrollHistoryTest, EmptyDatesAreReportedNotCountedFrom1899) {
  struct Case {
    const char* update;
    const char* error;
    Lines ytd;
  } cases[] = {
      {"UPDATE EMPLOYEE SET DOB = NULL WHERE EMP_NO = 'H001'",
       "Employee# H001 period 201512 cycle 1: DOB is empty; ACTUAL_AW_PAID was left at CPFAWWAGE",
       {"H001|201512|3000|", "H001|201601|2000|", "H002|201601|1050|9"}},
      {"UPDATE EMPLOYEE SET PR_APPROVE_DATE = NULL WHERE EMP_NO = 'H002'",
       "Employee# H002 period 201601 cycle 1: PR_APPROVE_DATE is empty; ACTUAL_AW_PAID was left at CPFAWWAGE",
       {"H001|201512|0|17", "H001|201601|1000|17", "H002|201601|1500|"}},
  };
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    conn.execSql("UPDATE EMPLOYEE SET DOB = '1980-03-10' WHERE EMP_NO = 'H001'");
    conn.execSql("UPDATE EMPLOYEE SET PR_APPROVE_DATE = '2014-01-20' WHERE EMP_NO = 'H002'");
    conn.execSql(c.update);
    const HistoryRunOutcome out = run();
    EXPECT_TRUE(out.TotalsRun);
    ASSERT_GE(errors().size(), 1u);
    EXPECT_EQ(errors()[0], c.error);
    EXPECT_EQ(rows("SELECT EMPCODE, PERIOD, ACTUAL_AW_PAID, CPFER FROM YTDEMPL WHERE CPFAWWAGE > 0 ORDER BY EMPCODE, PERIOD"), c.ytd);
  }
}

// History tables encrypted under another password stop the run before any workbook is read.
TEST_F(PayrollHistoryTest, TablesOfAnotherPasswordStopTheRunBeforeAnythingIsWritten) {
  db::Table other(&conn, "YTDEMPL");
  other.AdsEnableEncryption("NOT THE PAYROLL'S");
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  EXPECT_THROW(run(), db::DbError);
  EXPECT_TRUE(history().empty());
}

// The rules of the contribution recomputation, on their own.
TEST(ContributionRates, YearsCategoriesBandsAndThePaidAdditionalWage) {
  EXPECT_EQ(YearsToPeriod(QDate(1960, 6, 20), "201601"), Currency::fromDouble(55.58));  // 667 months
  EXPECT_EQ(ContributionCategory("PR", YearsToPeriod(QDate(2014, 1, 31), "201601")), "PR2");   // 24 months: 2.00
  EXPECT_EQ(ContributionCategory("PR", YearsToPeriod(QDate(2013, 12, 1), "201601")), "PR3");   // 25 months: 2.08
  EXPECT_EQ(ContributionCategory("PR", Currency::fromWhole(1)), "PR1");
  EXPECT_EQ(ContributionCategory("CLASS1", Currency()), "S");
  EXPECT_EQ(ContributionCategory("FOREIGN", Currency()), "");
  for (const auto& [period, year, ceiling] : std::vector<std::tuple<QString, int, int>>{
           {"201108", 2013, 4500}, {"201109", 2013, 5000}, {"201412", 2013, 5000}, {"201501", 2016, 5000},
           {"201512", 2016, 5000}, {"201601", 2017, 6000}, {"202401", 2017, 6000}}) {
    EXPECT_EQ(RateYear(period), year) << period.toStdString();
    EXPECT_EQ(OrdinaryWageCeiling(period), Currency::fromWhole(ceiling)) << period.toStdString();
  }
  const std::vector<RateBand> bands = {
      {"2017", "S", "01", Currency(), Currency::fromWhole(55), Currency::fromWhole(20), Currency::fromWhole(17)},
      {"2017", "S", "02", Currency::fromDouble(55.01), Currency(), Currency::fromDouble(7.5), Currency::fromWhole(9)}};
  EXPECT_EQ(FindRateBand(bands, 2017, "S", Currency::fromWhole(55)), &bands[0]);
  EXPECT_EQ(FindRateBand(bands, 2017, "S", Currency::fromWhole(99)), &bands[1]);  // AGE_TO 0: no upper age
  EXPECT_EQ(FindRateBand(bands, 2016, "S", Currency::fromWhole(30)), nullptr);
  EXPECT_EQ(FindRateBand(bands, 2017, "PR1", Currency::fromWhole(30)), nullptr);
  // A period before 2012 has no rates.
  EXPECT_FALSE(GetContributionRates(bands, {"E1", "CLASS1", QDate(1980, 1, 1), QDate()}, "201112").Found);

  auto paid = [](const char* period, double ow, double aw, double ee, double er, double cpf) {
    AwPaidInput in{period, Currency::fromDouble(ow), Currency::fromDouble(aw), Currency::fromDouble(-ee), Currency::fromDouble(er),
                   Currency::fromWhole(20), Currency::fromWhole(17)};
    if (cpf == 0) in.Ee = Currency();
    return ActualAwPaid(in).ACTUAL_AW_PAID.toDouble();
  };
  struct Case {
    const char* name;
    double result;
    double expected;
  } cases[] = {
      {"paid on less than the ceiling: 0", paid("201512", 5200, 3000, 600, 436, 1), 0},
      {"paid on 1000 of 2000", paid("201601", 6000, 2000, 1400, 1190, 1), 1000},
      {"within 5 of CPFAWWAGE: kept", paid("201601", 6000, 1003, 1400, 1190, 1), 1003},
      {"above CPFAWWAGE: CPFAWWAGE", paid("201601", 6000, 500, 1400, 1190, 1), 500},
      {"wages below 1500: kept", paid("201601", 1000, 499.99, 1400, 1190, 1), 499.99},
      {"no employee rate: kept", paid("201601", 6000, 2000, 1400, 1190, 0), 2000},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.result, c.expected) << c.name;
}

// The screen: the payroll year as its caption, the run on the folder given, the error listing
// previewed and a closing message that says a workbook failed while the other was imported whole.
TEST_F(PayrollHistoryTest, ScreenRunsTheImportAndPreviewsTheErrorListing) {
  TDataModule1 dm;
  hostModule(dm);
  const QString pdf = dir.filePath("errors.pdf");
  report::setPreviewHandler([&](const report::Report& r, const report::PreviewOptions&) {
    ASSERT_TRUE(r.writePdf(pdf));
  });
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  put("bad_headings.XLSX");
  {
    TFormPayImport form;
    form.FormShow();
    EXPECT_EQ(form.windowTitle(), "2016");
    form.edtFILENAME->setText(dir.filePath("in"));
    form.chkGross->setChecked(true);
    form.CheckNett->setChecked(true);
    form.ButtonDownloadClick();
  }
  report::setPreviewHandler({});
  DataModule1 = nullptr;
  EXPECT_EQ(dialogs::recorded().last(),
            "Conversion not completed.\n1 of 2 workbooks imported.\n"
            "1 could not be imported; the history stored for them is as it was (see the error listing).\n"
            "The totals of the 4 history headers imported were recomputed.");
  // The good workbook is kept and totalled as a run of it alone totals it.
  const Lines mixed = history();
  QFile::remove(dir.filePath("in/bad_headings.XLSX"));
  ASSERT_EQ(HistoryRunMessage(run()), "Conversion completed");
  EXPECT_EQ(history(), mixed);
  EXPECT_EQ(rows("SELECT COUNT(*), SUM(TOTAL_ALLOWANCE IS NULL) FROM P_HTRX"), (Lines{"4|0"}));
  if (!vhtest::havePoppler()) return;
  const QString text = vhtest::pdfPageText(pdf, 1);
  EXPECT_TRUE(text.contains("ERROR LISTING")) << text.toStdString();
  EXPECT_TRUE(text.contains("Workbook bad_headings.XLSX refused")) << text.toStdString();
  EXPECT_TRUE(text.contains("Page 1 of 1")) << text.toStdString();
}

// Only regular files of the folder are read: a link (here to a workbook outside it), a FIFO (which
// would hang a reader) and a name that is not valid UTF-8 are each named in the error listing and
// passed over, and the run does not call itself completed.
TEST_F(PayrollHistoryTest, LinksFifosAndUndecodableNamesArePassedOverAndNamed) {
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  QTemporaryDir outside;
  ASSERT_TRUE(QFile::copy(kSource + "/tests/menu/history/fixtures/bad_rows.XLSX", outside.filePath("bad_rows.XLSX")));
  const QByteArray in = QFile::encodeName(dir.filePath("in"));
  ASSERT_EQ(::symlink(QFile::encodeName(outside.filePath("bad_rows.XLSX")).constData(), (in + "/LINKED.XLSX").constData()), 0);
  ASSERT_EQ(::mkfifo((in + "/PIPE.XLS").constData(), 0600), 0);
  QFile source(kSource + "/tests/menu/history/fixtures/bad_rows.XLSX");
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  QFile odd;
  const int fd = ::open((in + "/PAYHIST_\xFF.XLSX").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(odd.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
  odd.write(source.readAll());
  odd.close();

  const HistoryRunOutcome out = run();
  EXPECT_EQ(out.Workbooks, 1);
  EXPECT_EQ(out.PassedOver, 3);
  EXPECT_EQ(errors(), (Lines{"Workbook LINKED.XLSX was not read: symbolic link, not followed",
                             "Workbook PAYHIST_\\xFF.XLSX was not read: file name is not valid UTF-8",
                             "Workbook PIPE.XLS was not read: not a regular file"}));
  EXPECT_EQ(HistoryRunMessage(out), "Conversion not completed.\n1 of 4 workbooks imported.\n"
                                    "3 not read: a link, a FIFO or a name that is not valid UTF-8 (see the error listing).\n"
                                    "The totals of the 4 history headers imported were recomputed.");
  // Only the regular workbook was imported (bad_rows.XLSX would have written H002 201512).
  EXPECT_EQ(rows("SELECT COUNT(*), SUM(TOTAL_ALLOWANCE IS NULL) FROM P_HTRX"), (Lines{"4|0"}));
}

// A folder that does not exist, a file given as the folder and a folder without a workbook each
// get a message of their own.
TEST_F(PayrollHistoryTest, AMissingOrEmptyFolderSaysSo) {
  QDir().mkpath(dir.filePath("empty"));
  QFile notes(dir.filePath("empty/notes.txt"));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  const QString workbook = dir.filePath("in/PAYHIST_2016.XLSX");
  const struct {
    QString folder;
    QString says;
  } cases[] = {
      {dir.filePath("no such"), "The folder \"" + dir.filePath("no such") + "\" does not exist; no payroll history was imported."},
      {"", "The folder \"\" does not exist; no payroll history was imported."},
      {workbook, "\"" + workbook + "\" is a file, not a folder; no payroll history was imported."},
      {dir.filePath("empty"), "The folder \"" + dir.filePath("empty") + "\" holds no workbook (.XLS or .XLSX); no payroll history was imported."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    TDataModule2 m(conn);
    m.ImportFolder = c.folder;
    m.UserId = "ADMIN";
    EXPECT_EQ(HistoryRunMessage(m.ImportPayrollHistory()), c.says);
    EXPECT_TRUE(errors().empty());
  }
}

// Terminating the totals keeps those done and says how far they went.
TEST_F(PayrollHistoryTest, ACancelledTotalsStepSaysHowFarItWent) {
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  TDataModule2 m(conn);
  m.ImportFolder = dir.filePath("in");
  m.PayYear = "2016";
  m.UserId = "ADMIN";
  int steps = 0;
  m.Step = [&] { return ++steps < 3; };
  const HistoryRunOutcome out = m.ImportPayrollHistory();
  EXPECT_TRUE(out.Cancelled);
  EXPECT_EQ(out.HeadersTotalled, 2);
  EXPECT_EQ(HistoryRunMessage(out), "Conversion not completed.\n1 of 1 workbooks imported.\n"
                                    "The totals were cancelled after 2 of 4 history headers; import the workbooks again to total the rest.");
  EXPECT_EQ(rows("SELECT PERIOD, CYCLE, EMPCODE, TOTAL_ALLOWANCE FROM P_HTRX ORDER BY PERIOD, CYCLE, EMPCODE"),
            (Lines{"201512|1|H001|3200", "201601|1|H001|2000", "201601|1|H002|", "201601|2|H003|"}));
}

// The totals offer no Cancel button, but heed a cancel: an Esc on the progress window answered Yes
// stops them at their next header, as far as they went, and the closing message says so.
TEST_F(PayrollHistoryTest, AnEscOnTheProgressWindowAnsweredYesStopsTheTotals) {
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  TFormMsg window;
  FormMsg = &window;
  QStringList asked;
  dialogs::setResponder([&](const dialogs::Box& b) {
    asked << b.text;
    return true;
  });
  TDataModule2 m(conn);
  m.ImportFolder = dir.filePath("in");
  m.PayYear = "2016";
  m.UserId = "ADMIN";
  int steps = 0;
  // The person presses Esc before the third header's step.
  m.Step = [&, step = m.Step] {
    if (++steps == 3) QCoreApplication::postEvent(FormMsg, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    return step();
  };
  const HistoryRunOutcome out = m.ImportPayrollHistory();
  dialogs::setResponder({});
  FormMsg = nullptr;
  EXPECT_EQ(asked, QStringList{"Terminate processing ?"});
  EXPECT_TRUE(out.Cancelled);
  EXPECT_EQ(out.HeadersTotalled, 2);
  EXPECT_EQ(HistoryRunMessage(out), "Conversion not completed.\n1 of 1 workbooks imported.\n"
                                    "The totals were cancelled after 2 of 4 history headers; import the workbooks again to total the rest.");
  EXPECT_EQ(rows("SELECT PERIOD, CYCLE, EMPCODE, TOTAL_ALLOWANCE FROM P_HTRX ORDER BY PERIOD, CYCLE, EMPCODE"),
            (Lines{"201512|1|H001|3200", "201601|1|H001|2000", "201601|1|H002|", "201601|2|H003|"}));
}

// A second click on "Import Payroll" while a run goes on starts nothing, and "Close" waits for it.
TEST_F(PayrollHistoryTest, TheScreenRunsOneImportAtATime) {
  TDataModule1 dm;
  hostModule(dm);
  put("examples/history/xlsx/PAYHIST_2016.XLSX");
  QStringList during;
  {
    TFormPayImport form;
    form.show();
    form.edtFILENAME->setText(dir.filePath("in"));
    vhtest::WhenEventsAreHandled click([&] {
      during << (form.ButtonDownload->isEnabled() ? "import enabled" : "import disabled")
             << (form.BitBtn1->isEnabled() ? "close enabled" : "close disabled");
      form.ButtonDownloadClick();
      form.reject();
      during << (form.isVisible() ? "shown" : "hidden");
    });
    form.ButtonDownloadClick();
  }
  DataModule1 = nullptr;
  EXPECT_EQ(during, (QStringList{"import disabled", "close disabled", "shown"}));
  EXPECT_EQ(dialogs::recorded(), QStringList{"Conversion completed"});
}

}  // namespace
