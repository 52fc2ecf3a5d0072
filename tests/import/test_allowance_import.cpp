// The allowance import: template-driven and by-position rows, the closing of open allowances,
// staging and its replace, the audit rows, bad rows, re-imports, and the customer's own reader.
#include <gtest/gtest.h>

#include "import/ScreenFixture.h"

#include "support/DbRows.h"

#include <QFile>
#include <QLineEdit>

#include <memory>
#include <string>
#include <vector>

#include "core/FormatSettings.h"
#include "core/ServerMod.h"
#include "import/kinds/AllowanceImport.h"
#include "import/read/CustomerAllowanceReader.h"
#include "import/session/ImportSession.h"
#include "import/session/Switches.h"
#include "import/session/TemplateRows.h"
#include "tests/support/MarkedFiles.h"

namespace {

using vhtest::Lines;

struct Col {
  QString field, category = QString(), mapField = QString();
};

const std::vector<Col> kStandard = {{"EMP_NO"}, {"ALLOW_CODE", "PAY"}, {"STARTDATE"}, {"EFFDATE"}, {"ENDDATE"}, {"AMT"}};

class AllowanceImportTest : public vhtest::ImportScreenTest {
 protected:
  // Each test begins on a fresh database with no switches. Tests that need switches call start()
  // again, which throws this first database away and connects a new one.
  void SetUp() override {
    ImportScreenTest::SetUp();
    start();
  }
  // The order matters here. The importer is built from *session, so it is dropped before
  // closeScreen destroys that session and DataModule1. connectDatabase then names a new database
  // file each time ("db1", "db2"...), so no row of an earlier start() remains.
  void start(const vhtest::SwitchRows& switches = {}) {
    importer_.reset();
    closeScreen();
    connectDatabase(switches);
    createScreen();
    // The switch rows are loaded when the screen is created, but they take effect in State only
    // through ApplyLoadedSwitches. Without this call a test's switches would be stored and
    // ignored.
    vh::ApplyLoadedSwitches(session->State.Switches, session->State);
    // These names are the "Filename : ..." suffix of the error rows: rows of the EMP_ALW kind end
    // with alw.csv. Tests that read a real file overwrite this with the file's path.
    session->State.Files.FixedAllowance = QStringLiteral("alw.csv");
    session->State.Files.OneTimeAllowance = QStringLiteral("pay.csv");
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E1', 'ANN LEE')");
    exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME) VALUES ('E2', 'BOB TAN')");
    // The PAY mapping turns the file's HOUSE into the stored HSE, so every row imported with the
    // PAY category is expected with ALLOW_CODE HSE.
    exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('PAY', 'HOUSE', 'HSE')");
  }
  // queryLines gives each result row as one string with its fields joined by '|'. An empty field
  // shows as nothing between two bars, as in "E1|HSE|01/01/2021|01/01/2021||100|0||".
  Lines rows(const char* sql) { return vhtest::queryLines(conn(), QString::fromLatin1(sql)); }
  // Ordering by rowid keeps the error rows in the order the importer wrote them.
  Lines errors() { return rows("SELECT MSG FROM ERRORLOG ORDER BY rowid"); }
  // The ORDER BY makes these comparisons independent of insertion order. ID comes last so two rows
  // with the same employee, code and start date keep their insertion order.
  Lines allowances() {
    return rows("SELECT EMP_NO, ALLOW_CODE, STARTDATE, EFFDATE, ENDDATE, AMT, REPAYMENT_TIMES, END_MTH, END_YEAR FROM EMP_ALW "
                "ORDER BY EMP_NO, ALLOW_CODE, STARTDATE, ID");
  }
  // Builds the kind's template in memory through TemplateBuffer rather than in the IMPORT table.
  // SeqNo counts from 1 in column order, so value i passed to values() lands in column i.
  void tpl(const QString& kind, const std::vector<Col>& cols = kStandard) {
    std::vector<vh::TemplateRow> r;
    double seq = 1;
    for (const Col& c : cols) {
      vh::TemplateRow t;
      t.Section = kind;
      t.SeqNo = seq++;
      t.FieldName = c.field;
      t.Category = c.category;
      t.MapField = c.mapField;
      r.push_back(t);
    }
    vh::TemplateBuffer(session->State).setRows(kind, r);
  }
  void values(const QStringList& v) {
    vh::TemplateRows& t = vh::TemplateBuffer(session->State);
    // Clearing first means a shorter row never inherits a value left in a later slot by the
    // previous row.
    t.clearValues();
    for (int i = 0; i < v.size(); ++i) t.setValue(i, v[i]);
  }
  void importRow(const QStringList& v) {
    values(v);
    // Each call sends exactly one row through the template-driven path, in the pass that writes.
    importer().ImportAllowanceRow(vh::ImportPass::Import);
  }
  void importByPosition(const QString& kind, const QStringList& v) {
    values(v);
    // The kind decides which by-position layout is used: EMP_ALW for fixed allowances, EMP_ALW_PAY
    // for one-time payments dated from the OTP periods.
    importer().ImportAllowanceByPosition(kind, vh::ImportPass::Import);
  }
  // The importer of the file the test's rows come from.
  vh::AllowanceImporter& importer() {
    // The importer is created lazily, so after start() resets it the next row gets one built on
    // the new session. Rows imported between two start() calls share one importer.
    if (!importer_) importer_ = std::make_unique<vh::AllowanceImporter>(*session);
    return *importer_;
  }
  std::unique_ptr<vh::AllowanceImporter> importer_;
  // Unlike tpl(), this writes the template into the IMPORT table, where the file readers
  // (ReadTextFile, ReadCustomerAllowanceCsv) read it. Each column gets TYPE 'A' and DATABASE
  // EMP_ALW; mapField is not stored.
  void templateRows(const QString& kind, const std::vector<Col>& cols) {
    int seq = 1;
    for (const Col& c : cols)
      conn().execSql(QStringLiteral("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, CATEGORY, DATABASE) "
                                    "VALUES (:K, :S, :F, 'A', :C, 'EMP_ALW')"),
                     {{"K", kind}, {"S", seq++}, {"F", c.field}, {"C", c.category}});
  }
  // Writes the bytes to a file in the temporary folder and returns its path. QFile closes and
  // flushes when f leaves scope, before the path is used.
  QString file(const char* name, const QByteArray& text) {
    const QString path = tmp.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
  }
};

TEST_F(AllowanceImportTest, ARowIsWrittenThenEditedAndItsAuditNamesItsOwnEmployee) {
  tpl("EMP_ALW");
  importRow({"E1", "HOUSE", "01/01/2021", "", "", "100"});
  importRow({"E2", "HOUSE", "01/02/2021", "", "", "50"});
  // The empty EFFDATE is stored as the start date, REPAYMENT_TIMES as 0, and HOUSE as HSE through
  // the PAY mapping.
  EXPECT_EQ(allowances(), (Lines{"E1|HSE|01/01/2021|01/01/2021||100|0||", "E2|HSE|01/02/2021|01/02/2021||50|0||"}));
  EXPECT_EQ(rows("SELECT IS_PAY_MONTHLY, IS_PCB FROM EMP_ALW WHERE EMP_NO='E1'"), (Lines{"T|A"}));
  // Nine fields, each under the table name EMP_ALLW and the row's own employee.
  EXPECT_EQ(rows("SELECT EMP_NO, EMP_NAME, COUNT(*) FROM USERAUDIT WHERE TABLE_NAME='EMP_ALLW' AND OPERATION='NEW' GROUP BY EMP_NO"),
            (Lines{"E1|ANN LEE|9", "E2|BOB TAN|9"}));
  // The same row again changes nothing; a new amount edits the row and audits that field alone.
  importRow({"E1", "HOUSE", "01/01/2021", "", "", "100"});
  // The count is 9 NEW audit rows for each of the two allowances. Since it stays at 18,
  // re-importing an identical row wrote no audit row at all.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM USERAUDIT"), (Lines{"18"}));
  importRow({"E1", "HOUSE", "01/01/2021", "", "", "120.5"});
  EXPECT_EQ(rows("SELECT EMP_NO, OPERATION, FIELD_NAME, OLD_VALUE, NEW_VALUE FROM USERAUDIT WHERE OPERATION='EDIT'"),
            (Lines{"E1|EDIT|AMT|100|120.5"}));
  // The edited row was found rather than added: two rows, one per employee, as before.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP_ALW"), (Lines{"2"}));
  EXPECT_TRUE(errors().empty());
  // The validation pass writes nothing.
  values({"E1", "HOUSE", "01/01/2022", "", "", "1"});
  // The start date is new, so in the Import pass this row would be added. The unchanged count
  // shows Validate stores nothing.
  importer().ImportAllowanceRow(vh::ImportPass::Validate);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP_ALW"), (Lines{"2"}));
}

TEST_F(AllowanceImportTest, ANewStartClosesOpenRowsWhenSwitchedAndAReimportClosesNothing) {
  // EMPALW_ENDDATE YES makes a new start close the employee's open rows of the same code.
  // EMPALW_BY_DATE is present but empty.
  start({{"EMPALW_BY_DATE", ""}, {"EMPALW_ENDDATE", "YES"}});
  tpl("EMP_ALW");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, ENDDATE, AMT) VALUES ('E1', 'HSE', '2019-01-01', '2019-12-31', 10)");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E1', 'HSE', '2020-01-01', 20)");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E2', 'HSE', '2020-01-01', 20)");
  importRow({"E1", "HOUSE", "15/03/2021", "", "", "30"});
  importRow({"E1", "HOUSE", "15/03/2021", "", "", "30"});
  // The open row is closed on 14/03/2021, the day before the new start, and END_MTH 03 with
  // END_YEAR 2021 are filled from that date. E1's row that was already closed in 2019 and E2's
  // open row are left alone. The repeated import adds no second row.
  EXPECT_EQ(allowances(), (Lines{"E1|HSE|01/01/2019||31/12/2019|10|||", "E1|HSE|01/01/2020||14/03/2021|20||03|2021",
                                 "E1|HSE|15/03/2021|15/03/2021||30|0||", "E2|HSE|01/01/2020|||20|||"}));
  EXPECT_TRUE(errors().empty());
}

// A back-dated allowance never gives the open allowance that starts on or after it an end before
// its start: the file's row is refused naming both, and the open one keeps running. A row that
// starts after an open one still closes it.
TEST_F(AllowanceImportTest, ABackDatedAllowanceLeavesTheLaterOpenOneRunning) {
  start({{"EMPALW_BY_DATE", ""}, {"EMPALW_ENDDATE", "YES"}});
  // Only four columns are templated, so EFFDATE and ENDDATE come from the importer's own defaults.
  templateRows("EMP_ALW", {{"EMP_NO"}, {"ALLOW_CODE"}, {"STARTDATE"}, {"AMT"}});
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E2', 'TRNSPT', '2024-02-01', 150)");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E1', 'TRNSPT', '2024-02-01', 150)");
  const QString f = file("alw.csv", "EMP_NO,ALLOW_CODE,STARTDATE,AMT\n"
                                    "E2,TRNSPT,01/01/2024,120\n"   // before the open row
                                    "E2,TRNSPT,01/02/2024,150\n"   // the open row itself: found, unchanged
                                    "E1,TRNSPT,01/03/2024,160\n"); // after it: closes it
  session->State.Files.FixedAllowance = f;
  // 3 is the number of data lines read; the header line is not counted.
  EXPECT_EQ(session->ReadTextFile("EMP_ALW", vh::ImportPass::Import, f), 3);
  // E1's open row is closed on 29/02/2024, the day before 01/03/2024 (a leap year), with END_MTH
  // 02. E2's open row now carries EFFDATE and REPAYMENT_TIMES as the template path writes them.
  EXPECT_EQ(allowances(), (Lines{"E1|TRNSPT|01/02/2024||29/02/2024|150||02|2024", "E1|TRNSPT|01/03/2024|01/03/2024||160|0||",
                                 "E2|TRNSPT|01/02/2024|01/02/2024||150|0||"}));
  // The refused row is the file's second line, the header being the first. The error names EFFDATE
  // although the value came from the STARTDATE column.
  EXPECT_EQ(errors(), (Lines{"Employee# E2 Allowance TRNSPT Starts on or before the open allowance from 01/02/2024, which would end "
                             "before it starts; that allowance is left as it is. FIELD : EFFDATE Value : 01/01/2024 LINE : 2 Filename : " +
                             f.toStdString()}));
}

TEST_F(AllowanceImportTest, BadRowsAreErrorRowsNamingEmployeeCodeAndValueAndNothingStoredChanges) {
  // Without EMPALW_ENDDATE, a new row for a code with an open stored row is an overlap error
  // rather than a reason to close that row.
  start({{"EMPALW_BY_DATE", ""}});
  tpl("EMP_ALW");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E1', 'HSE', '2020-01-01', 20)");
  const Lines before = allowances();
  struct Case {
    QStringList row;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"E9", "HOUSE", "01/01/2021", "", "", "5"}, "Employee# E9 Allowance HSE Employee not existed! FIELD : EMP_NO Value : E9"},
      {{"E1", "HOUSE", "01/01/2021", "", "", "-5"}, "Employee# E1 Allowance HSE Negative amount. FIELD : AMT Value : -5"},
      {{"E1", "HOUSE", "01/01/2021", "", "", "5,00"}, "Employee# E1 Allowance HSE Invalid amount. FIELD : AMT Value : 5,00"},
      {{"E1", "HOUSE", "31/02/2021", "", "", "5"}, "Employee# E1 Allowance HSE Invalid date. FIELD : STARTDATE Value : 31/02/2021"},
      {{"E1", "HOUSE", "01/05/2021", "", "01/04/2021", "5"},
       "Employee# E1 Allowance HSE End date before start date 01/05/2021. FIELD : ENDDATE Value : 01/04/2021"},
      // The open row from 2020 would be paid beside this one.
      {{"E1", "HOUSE", "01/05/2021", "", "", "5"},
       "Employee# E1 Allowance HSE Period overlaps the allowance from 01/01/2020 to (open). FIELD : STARTDATE Value : 01/05/2021 - "},
  };
  // ERRORLOG is emptied before each case, so each bad row must give exactly one error row of its
  // own.
  for (const Case& c : cases) {
    exec("DELETE FROM ERRORLOG");
    importRow(c.row);
    EXPECT_EQ(errors(), (Lines{c.error + " Filename : alw.csv"})) << c.row.join(',').toStdString();
  }
  // No case changed a stored row or wrote an audit row, although the employee-not-found case was
  // checked first and the overlap case last.
  EXPECT_EQ(allowances(), before);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM USERAUDIT"), (Lines{"0"}));
  // An unmapped code is still written, and reported; a period after the open row's end is fine.
  exec("UPDATE EMP_ALW SET ENDDATE='2020-12-31'");
  exec("DELETE FROM ERRORLOG");
  importRow({"E1", "CAR", "01/05/2021", "", "", "5"});
  importRow({"E1", "HOUSE", "01/05/2021", "", "", "5"});
  // The unmapped code is reported without FIELD, Value or Filename parts. The CAR row is still
  // stored, with the code as given.
  EXPECT_EQ(errors(), (Lines{"Employee# E1 Category PAY undefined mapped code : CAR"}));
  // Three rows: the stored 2020 row, the CAR row and the HOUSE row.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP_ALW"), (Lines{"3"}));
}

TEST_F(AllowanceImportTest, AFailedRowLeavesNothingPendingAndUndoesItsClosings) {
  start({{"EMPALW_BY_DATE", ""}, {"EMPALW_ENDDATE", "YES"}});
  tpl("EMP_ALW", {{"EMP_NO"}, {"ALLOW_CODE"}, {"STARTDATE"}, {"AMT"}, {"START_MTH"}});
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E1', 'HSE', '2020-01-01', 20)");
  // The five values fill EMP_NO, ALLOW_CODE, STARTDATE, AMT and START_MTH. Here "123" only fails
  // when the row is written, after the open row would have been closed.
  importRow({"E1", "HSE", "01/03/2021", "30", "123"});  // START_MTH is two characters wide
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("Employee# E1 Allowance HSE"), std::string::npos) << errors()[0];
  // Browse means no half-done insert or edit is left on the dataset to be posted with a later row.
  EXPECT_EQ(session->AdsTableEmpAllw.State(), vh::db::DatasetState::Browse);
  // The closing done for this row is gone too, even though EMPALW_ENDDATE is on.
  EXPECT_EQ(allowances(), (Lines{"E1|HSE|01/01/2020|||20|||"}));  // the open row stays open
  EXPECT_EQ(rows("SELECT COUNT(*) FROM USERAUDIT"), (Lines{"0"}));
  importRow({"E2", "HSE", "01/03/2021", "30", "03"});  // the next row goes on
  EXPECT_EQ(rows("SELECT EMP_NO, START_MTH FROM EMP_ALW WHERE EMP_NO='E2'"), (Lines{"E2|03"}));
}

TEST_F(AllowanceImportTest, TheCustomerFrequencyGivesTheEndDateAndThePayments) {
  // The COMID switch value turns on the FREQUENCY column, which sets REPAYMENT_TIMES and derives
  // ENDDATE.
  start({{"COMID", "ZORA"}});
  tpl("EMP_ALW", {{"EMP_NO"}, {"ALLOW_CODE"}, {"STARTDATE"}, {"EFFDATE"}, {"AMT"}, {"FREQUENCY"}});
  importRow({"E1", "A1", "01/01/2020", "31/01/2020", "5", "6"});
  importRow({"E1", "A2", "01/08/2020", "31/08/2020", "5", "6"});
  importRow({"E1", "A3", "01/01/2020", "", "5", "12"});
  importRow({"E1", "A4", "01/01/2020", "", "5", "2.5"});
  importRow({"E1", "A5", "01/01/2020", "", "5", "often"});
  // The ends fit this rule: the row's EFFDATE, or its start when EFFDATE is empty, plus FREQUENCY
  // months, less one day. A1 is 31/01/2020 plus six months, less a day: 30/07/2020. A2 is
  // 31/08/2020 plus six months, cut to 28/02/2021, less a day: 27/02/2021. A4's 2.5 is stored as 3
  // payments, 01/01/2020 to 31/03/2020. A frequency of 12 gives 999 payments ending 31/03/2103.
  // The stored EFFDATE is the start date in each case.
  EXPECT_EQ(allowances(), (Lines{"E1|A1|01/01/2020|01/01/2020|30/07/2020|5|6||", "E1|A2|01/08/2020|01/08/2020|27/02/2021|5|6||",
                                 "E1|A3|01/01/2020|01/01/2020|31/03/2103|5|999||", "E1|A4|01/01/2020|01/01/2020|31/03/2020|5|3||"}));
  EXPECT_EQ(errors(), (Lines{"Employee# E1 Allowance A5 Invalid frequency. FIELD : FREQUENCY Value : often Filename : alw.csv"}));
}

TEST_F(AllowanceImportTest, StagedRowsReplaceOnlyTheStagedEmployeesRows) {
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E1', 'OLD', '2019-01-01', 1)");
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E2', 'OLD', '2019-01-01', 2)");
  // The importer's dataset is pointed at the staging table. Its index field names are cleared
  // before it reopens, so it does not open with the main table's index.
  vh::db::Table& t = session->AdsTableEmpAllw;
  t.Close();
  t.TableName = QStringLiteral("EMP_ALW_INTF");
  t.setIndexFieldNames(QString());
  t.Open();
  tpl("EMP_ALW_INTF");
  importRow({"E1", "HOUSE", "01/01/2021", "", "31/01/2021", "100"});
  importRow({"E1", "HOUSE", "01/02/2021", "", "", "110"});
  importRow({"E2", "HOUSE", "01/02/2021", "", "", "120"});
  importRow({"E2", "CAR", "01/02/2021", "", "", "-1"});  // refused: E2 keeps his stored rows
  // Three rows are staged; E2's CAR row with amount -1 is refused.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP_ALW_INTF"), (Lines{"3"}));
  // 27 is 9 NEW audit rows for each of the three staged rows, so audit rows are written while
  // staging too.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM USERAUDIT WHERE OPERATION='NEW'"), (Lines{"27"}));
  // The staged employees' rows are copied into EMP_ALW. E1's stored OLD row gives way to his two
  // staged rows. E2, who had a refused row, keeps his stored row, and his staged HOUSE row is not
  // copied.
  session->ReplaceFromStaging("EMP_NO", "EMP_ALW_INTF", "EMP_ALW");
  EXPECT_EQ(allowances(), (Lines{"E1|HSE|01/01/2021|01/01/2021|31/01/2021|100|0||", "E1|HSE|01/02/2021|01/02/2021||110|0||",
                                 "E2|OLD|01/01/2019|||2|||"}));
  EXPECT_EQ(errors().back(), "Employee# E2 EMP_ALW rows not replaced from EMP_ALW_INTF: a row of the file was refused.");
}

TEST_F(AllowanceImportTest, ByPositionRowsAreKeyedSoAReimportAddsNothing) {
  // The COMID switch value is what makes the by-position path read these columns.
  start({{"COMID", "VESTRANE"}});
  // A date format the conversion does not know keeps the text as given (never a stale value).
  tpl("EMP_ALW", {{"SEQ"}, {"EMP_NO"}, {"ALLOW_CODE"}, {"AMT"}, {"STARTDATE", "", "MM/DD/YYYY"}, {"ENDDATE", "", "DD.MM.YYYY"}});
  for (int pass = 0; pass < 2; ++pass) {
    importByPosition("EMP_ALW", {"1", "E1", "HOUSE", "10", "03/15/2021", ""});
    importByPosition("EMP_ALW", {"2", "E2", "HOUSE", "20", "03/15/2021", "31/12/2021"});
  }
  // Two passes of two rows leave two rows. REPAYMENT_TIMES is empty here, where the template path
  // writes 0.
  EXPECT_EQ(allowances(), (Lines{"E1|HSE|15/03/2021|15/03/2021||10|||", "E2|HSE|15/03/2021|15/03/2021|31/12/2021|20|||"}));
  EXPECT_TRUE(errors().empty());

  // One-time payments: the month of the first OTP period ending on or after the run's day.
  session->Clock = [] { return QDateTime(QDate(2021, 3, 15), QTime(9, 0)); };
  // Twelve monthly OTP periods of 2021, March ending on 31/03/2021.
  addMonthlyPeriods2021("OTP");
  tpl("EMP_ALW_PAY", {{"SEQ"}, {"EMP_NO"}, {"ALLOW_CODE"}, {"AMT"}, {"STARTDATE"}, {"ENDDATE"}});
  for (int pass = 0; pass < 2; ++pass) {
    session->State.FileLoopId = pass;  // another file set reading the same file
    importByPosition("EMP_ALW_PAY", {"1", "E1", "BONUS", "500", "01/01/2000", ""});
    importByPosition("EMP_ALW_PAY", {"2", "E1", "BONUS", "500", "01/01/2000", ""});  // a second, equal payment
  }
  // The file's 01/01/2000 is ignored. Each payment gets the March period, the first to end on or
  // after the clock's 15/03/2021. Two lines with equal content but different SEQ stay two rows,
  // and the second FileLoopId adds none.
  EXPECT_EQ(rows("SELECT STARTDATE, EFFDATE, ENDDATE, AMT FROM EMP_ALW WHERE ALLOW_CODE='BONUS'"),
            (Lines{"01/03/2021|01/03/2021|31/03/2021|500", "01/03/2021|01/03/2021|31/03/2021|500"}));

  // Without a period the file ends with the error.
  exec("DELETE FROM PGRP_TRX");
  values({"1", "E1", "BONUS", "1", "", ""});
  try {
    // With no OTP period left, the row cannot be dated and the importer throws instead of writing
    // an error row.
    importer().ImportAllowanceByPosition("EMP_ALW_PAY", vh::ImportPass::Import);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unable to locate Pay Group : OTP!");
  }
  // Even after the throw the dataset is back in Browse, with nothing pending.
  EXPECT_EQ(session->AdsTableEmpAllw.State(), vh::db::DatasetState::Browse);
}

TEST_F(AllowanceImportTest, ATemplateLongerThanTheRowValuesIsReportedOnceAndNeverOverflows) {
  start({{"COMID", "VESTRANE"}});
  std::vector<Col> cols = {{"SEQ"}, {"EMP_NO"}, {"ALLOW_CODE"}, {"AMT"}, {"STARTDATE"}, {"ENDDATE"}};
  while (cols.size() < 45) cols.push_back({"DUMMY"});
  tpl("EMP_ALW", cols);
  importByPosition("EMP_ALW", {"1", "E1", "HOUSE", "10", "01/01/2021", ""});
  importByPosition("EMP_ALW", {"1", "E2", "HOUSE", "10", "01/01/2021", ""});
  // RowValues keeps exactly kRowValueSlots entries, however many template rows there are.
  EXPECT_EQ(session->State.RowValues.size(), vh::kRowValueSlots);
  // One error row for two imported rows: the too-long template is reported once, and both rows are
  // still stored.
  EXPECT_EQ(errors(), (Lines{"Template EMP_ALW has 45 rows; the rows after row 39 are not read. Filename : alw.csv"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP_ALW"), (Lines{"2"}));
}

TEST(AllowanceDates, BuiltDatesAreDayMonthYearWhateverTheShortDateFormat) {
  // The format is a process-wide setting, so it is saved and restored to keep later tests
  // unaffected.
  vh::FormatSettings& fs = vh::FormatSettings::global();
  const QString saved = fs.shortDateFormat();
  fs.setShortDateFormat(QStringLiteral("MM/dd/yyyy"));
  EXPECT_EQ(vh::BuiltDate("01/03/2021"), QDate(2021, 3, 1));
  EXPECT_EQ(vh::BuiltDate("31/03/2021"), QDate(2021, 3, 31));
  fs.setShortDateFormat(saved);
  // Empty text gives a present but null date. Text that is not a day-month-year date gives no
  // value, as the next check shows.
  EXPECT_EQ(vh::BuiltDate(""), QDate());
  EXPECT_FALSE(vh::BuiltDate("03/31/2021").has_value());
}

TEST(AllowanceDates, PeriodsOverlap) {
  const QDate a(2021, 1, 1), b(2021, 1, 31), c(2021, 2, 1), n;
  // Each pair is a start and an end; a null end means still open. A period ending 31 January does
  // not overlap one starting 1 February.
  EXPECT_FALSE(vh::PeriodsOverlap(a, b, c, n));
  EXPECT_TRUE(vh::PeriodsOverlap(a, n, c, n));
  // Sharing one day is enough: the first period ends on b and the second starts on b.
  EXPECT_TRUE(vh::PeriodsOverlap(a, b, b, n));
  // A period with neither start nor end overlaps any period.
  EXPECT_TRUE(vh::PeriodsOverlap(n, n, a, b));
  EXPECT_FALSE(vh::PeriodsOverlap(c, n, a, b));
}

TEST(CustomerAllowanceLine, Splitting) {
  struct Case {
    QString line;
    QStringList fields;
    bool open;
  };
  const std::vector<Case> cases = {
      {"E1,A01,100", {"E1", "A01", "100"}, false},
      {"E1\tA01\t100", {"E1", "A01", "100"}, false},
      {"E1,\"A,01\",100,", {"E1", "A,01", "100"}, false},  // a separator at the end makes no empty field
      {"E1,,100", {"E1", "", "100"}, false},
      {"E1;A01;100", {"E1;A01;100"}, false},
      {"E1,\"A01,100", {"E1", "A01,100"}, true},
      {QString("E1,A") + QChar(0) + "01", {"E1", "A01"}, false},
  };
  for (const Case& c : cases) {
    bool open = false;
    EXPECT_EQ(vh::SplitCustomerAllowanceLine(c.line, &open), c.fields) << c.line.toStdString();
    EXPECT_EQ(open, c.open) << c.line.toStdString();
  }
}

TEST_F(AllowanceImportTest, TheCustomerReaderReportsBadLinesReadsTheRestAndReimportsWithoutDuplicates) {
  start({{"COMID", "ZORA"}, {"HEADER", "YES"}, {"EMPALW_BY_DATE", ""}, {"EMPALW_ENDDATE", "YES"}});
  // With HeaderNotYes false, the first line of the file is read as the header and not as data.
  session->State.HeaderNotYes = false;
  templateRows("EMP_ALW", {{"EMP_NO"}, {"ALLOW_CODE", "PAY"}, {"STARTDATE"}, {"AMT"}, {"FREQUENCY"}});
  exec("INSERT INTO EMP_ALW (EMP_NO, ALLOW_CODE, STARTDATE, AMT) VALUES ('E2', 'HSE', '2020-01-01', 20)");
  const QString f = file("zora.csv",
                         "EMP_NO,ALLOW_CODE,STARTDATE,AMT,FREQUENCY\r\n"
                         "E1,\"HOUSE\",01/01/2021,1000,6\r\n"
                         "\r\n"
                         "   E2\tHOUSE\t01/06/2021\t50\t3\r\n"
                         "E1,HOUSE,01/01/2021\r\n"
                         "E1,\"HOUSE,01/02/2021,5,1\r\n"
                         "E1,HOUSE,01/03/2021,5,1,E2,HOUSE,01/04/2021,5\r\n"
                         "E1,CAR,,5,1\r\n");
  session->State.Files.FixedAllowance = f;
  // The validation pass returns the same count as each import pass below.
  EXPECT_EQ(session->ReadCustomerAllowanceCsv("EMP_ALW", vh::ImportPass::Validate, f), 6);
  const std::string fn = " Filename : " + f.toStdString();
  EXPECT_EQ(errors(), (Lines{"Employee# E1 LINE : 5 Line has 3 fields, template EMP_ALW has 5 fields; the line is not imported." + fn,
                             "Employee# E1 LINE : 6 A double quote is left open; the line is not imported." + fn,
                             "Employee# E1 LINE : 7 Line has 9 fields, template EMP_ALW has 5 fields; the line is not imported." + fn,
                             "Employee# E1 Category PAY Error 1001. Undefined mapped code : CAR LINE : 8" + fn}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP_ALW"), (Lines{"1"}));  // the validation pass writes nothing
  // Both import passes return 6, and the second adds no duplicate.
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(session->ReadCustomerAllowanceCsv("EMP_ALW", vh::ImportPass::Import, f), 6);
  // The line with leading blanks is read whole; the customer's rows close nothing (E2's open row
  // makes his new row overlap, which is reported), and the row without a start date is skipped.
  EXPECT_EQ(rows("SELECT EMP_NO, ALLOW_CODE, STARTDATE, ENDDATE, AMT, REPAYMENT_TIMES, FREQ FROM EMP_ALW ORDER BY EMP_NO, ID"),
            (Lines{"E1|HSE|01/01/2021|30/06/2021|1000|6|6", "E2|HSE|01/01/2020||20||"}));
  // Two overlap rows are in the log after the three reads; the Validate read is among them.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM ERRORLOG WHERE MSG LIKE '%Period overlaps%'"), (Lines{"2"}));
}

TEST_F(AllowanceImportTest, AFileThatCannotBeReadIsAnErrorRowOfItsOwnAndAMissingFileReadsNothing) {
  start({{"COMID", "ZORA"}});
  // A file that does not exist reads nothing and writes no error row.
  EXPECT_EQ(session->ReadCustomerAllowanceCsv("EMP_ALW", vh::ImportPass::Import, tmp.filePath("missing.csv")), 0);
  EXPECT_TRUE(errors().empty());
  // The length 6 is given so the embedded NUL bytes are kept in the array.
  const QString f = file("utf16.csv", QByteArray("\xFF\xFE" "E\0" "1\0", 6));
  // This file is refused whole with one error row, which mentions UTF-16.
  EXPECT_EQ(session->ReadCustomerAllowanceCsv("EMP_ALW", vh::ImportPass::Import, f), 0);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("UTF-16"), std::string::npos);
}

// The customer's allowance file, marked UTF-8 where its bytes do not bear the mark out or are not
// text (a NUL byte or control characters in an employee number), is refused whole in both passes:
// one error row naming its first byte at fault, and nothing stored.
TEST_F(AllowanceImportTest, TheCustomerReaderRefusesAMarkedFileThatIsNotTextWhole) {
  start({{"COMID", "ZORA"}, {"HEADER", "YES"}});
  session->State.HeaderNotYes = false;
  templateRows("EMP_ALW", {{"EMP_NO"}, {"ALLOW_CODE", "PAY"}, {"STARTDATE"}, {"AMT"}, {"FREQUENCY"}});
  // The helper gives several byte variants of this text, each marked UTF-8 but not valid text.
  // Each carries the refusal text the reader is expected to write.
  for (const vhtest::MarkedFile& c : vhtest::MarkedFilesThatAreNotText(
           "EMP_NO,ALLOW_CODE,STARTDATE,AMT,FREQUENCY\r\nE1,HOUSE,01/01/2021,1000,6\r\nE2,HOUSE,01/06/2021,50,3\r\n", "E2")) {
    SCOPED_TRACE(c.what);
    // ERRORLOG is emptied per variant so the two error rows checked belong to this file only.
    exec("DELETE FROM ERRORLOG");
    const QString f = file("marked.csv", c.bytes);
    session->State.Files.FixedAllowance = f;
    for (const vh::ImportPass pass : {vh::ImportPass::Validate, vh::ImportPass::Import})
      EXPECT_EQ(session->ReadCustomerAllowanceCsv("EMP_ALW", pass, f), 0);
    const std::string why = (c.refusal + " Filename : " + f).toStdString();
    // The same refusal appears twice, once for each pass.
    EXPECT_EQ(errors(), (Lines{why, why}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM EMP_ALW"), (Lines{"0"}));
  }
}

TEST_F(AllowanceImportTest, AnAllowanceFileIsImportedThroughTheTextReader) {
  // ReadTextFile takes the EMP_ALW template from the IMPORT table, so it is written there rather
  // than through tpl().
  templateRows("EMP_ALW", {{"EMP_NO"}, {"ALLOW_CODE", "PAY"}, {"STARTDATE"}, {"AMT"}});
  const QString f = file("alw.csv", "EMP_NO,ALLOW_CODE,STARTDATE,AMT\nE1,HOUSE,01/01/2021,100\nE2,HOUSE,01/01/2021,abc\n");
  session->State.Files.FixedAllowance = f;
  // Two data lines are read; the bad amount is on the file's third line.
  EXPECT_EQ(session->ReadTextFile("EMP_ALW", vh::ImportPass::Import, f), 2);
  EXPECT_EQ(allowances(), (Lines{"E1|HSE|01/01/2021|01/01/2021||100|0||"}));
  EXPECT_EQ(errors(), (Lines{"Employee# E2 Allowance HSE Invalid amount. FIELD : AMT Value : abc LINE : 3 Filename : " + f.toStdString()}));
}

}  // namespace
