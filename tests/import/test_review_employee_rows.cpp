// The employee row processing and writer on single rows: the special fields and text rules, dates,
// pay-group defaults, reinstatement, the salary chain, date locks and the writer's record rules.
#include <gtest/gtest.h>

#include "import/ScreenFixture.h"

#include "support/DbRows.h"
#include <gmock/gmock.h>

#include <QDate>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "core/ServerMod.h"
#include "import/kinds/EmployeeRows.h"
#include "import/session/ImportSession.h"
#include "import/SwitchFixtures.h"
#include "import/session/TemplateRows.h"
#include "platform/db/Db.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Lines = std::vector<std::string>;

// One template column and its cell.
struct Cell {
  // Each field is a C string that process() copies into a TemplateRow. The defaults make a text
  // ("A") column of the EMPLOYEE database with no category, map fields or boolean flag, so a case
  // names only what differs.
  const char* field;
  const char* value = "";
  const char* type = "A";
  const char* category = "";
  const char* database = "EMPLOYEE";
  const char* mapField = "";
  const char* mapField2 = "";
  const char* boolean = "";
};

// openScreen() seeds the pay group and opens the session's datasets. process() runs only the row
// step on one row, and import() adds the writer. The helpers read back the pending employee
// record, query rows and the error log.
class EmployeeRowReviewTest : public vhtest::ImportScreenTest {
 protected:
  // Every processing and writer call is given this file name, and withFile() appends it to each
  // expected error text.
  const QString file = QStringLiteral("emp.csv");

  // The employee importer of the file the test's rows come from (made again with the session).
  vh::EmployeeImporter& employees() {
    // The importer is built on first use. openScreen() resets it, so a new screen's session never
    // meets an importer bound to the previous one.
    if (!employees_) employees_ = std::make_unique<vh::EmployeeImporter>(*session);
    return *employees_;
  }
  std::unique_ptr<vh::EmployeeImporter> employees_;


  // A database with the pay group "STD" of 2021 (OT_FORMULA as given) and the screen of a
  // stand-alone run in July 2021.
  void openScreen(const vhtest::SwitchRows& switches = {}, const char* otFormula = "3", int hoursPerYear = 0) {
    // Order matters here. Database rows go in before createScreen(), and the switches are applied
    // to the state before the period text is set and the datasets are opened from that state.
    connectDatabase(switches);
    // Pay group STD of 2021 carries day-rate formula DR1, NPL1, 5.5 working days a week, and the
    // OT formula and yearly hours the case passes; a new employee's defaults are read from here.
    conn().execSql(QStringLiteral("INSERT INTO PGRP_HDR (PAY_GROUP, \"YEAR\", DAILR_RATE_FORMULA, NPL_FORMULA, DAY_WORKPERWEEK, "
                                  "OT_FORMULA, HOUR_WORKPERYEAR) VALUES ('STD', '2021', 'DR1', 'NPL1', 5.5, :OT, :H)"),
                   {{"OT", QString::fromLatin1(otFormula)}, {"H", hoursPerYear}});
    addMonthlyPeriods2021(QStringLiteral("STD"));
    // The importer is dropped before createScreen() replaces the session it holds a reference to.
    employees_.reset();
    createScreen();
    vh::ApplyLoadedSwitches(session->State.Switches, session->State);
    session->State.PeriodText = QStringLiteral("202107");
    session->OpenLogDatasets();
    session->OpenImporterDatasets();
  }


  // The row processing of one row of the employee kind (EMP_NO first), without the writer.
  void process(const char* empNo, const std::vector<Cell>& cells, vh::ImportPass pass = vh::ImportPass::Import) {
    // EMP_NO always leads the rows, so a cell list only adds the other columns.
    std::vector<vh::TemplateRow> rows;
    vh::TemplateRow no;
    // The comma operator chains the four assignments into one statement.
    no.FieldName = "EMP_NO", no.Type = "A", no.Database = "EMPLOYEE", no.Value = empNo;
    rows.push_back(no);
    for (const Cell& c : cells) {
      vh::TemplateRow r;
      r.FieldName = c.field, r.Value = c.value, r.Type = c.type, r.Category = c.category, r.Database = c.database;
      r.MapField = c.mapField, r.MapField2 = c.mapField2, r.Bool = c.boolean;
      rows.push_back(r);
    }
    // The rows replace the EMPLOYEE template buffer. ResetRowRecord clears what the previous row
    // left, and RowEmpNo gives the employee number the error rows name.
    vh::TemplateBuffer(session->State).setRows(QStringLiteral("EMPLOYEE"), rows);
    vh::ResetRowRecord(session->State);
    session->State.RowEmpNo = QString::fromLatin1(empNo);
    // Only the row step runs here; its results stay in the pending AdsTableEmp record, which
    // pending() reads.
    employees().ProcessEmployeeRow(file, pass);
  }
  // Both halves of an import-pass row.
  void import(const char* empNo, const std::vector<Cell>& cells) {
    process(empNo, cells);
    // The writer then stores the pending record, so import() leaves the employee and his side rows
    // in the database.
    employees().WriteEmployeeRecord(file, vh::ImportPass::Import);
  }
  // Reads one field of the pending employee record as text, before any write.
  QString pending(const char* field) { return session->AdsTableEmp.FieldByName(QString::fromLatin1(field)).AsString(); }

  Lines rows(const char* sql) {
    return vhtest::queryLines(conn(), QString::fromLatin1(sql));
  }
  Lines errorRows() { return rows("SELECT MSG FROM ERRORLOG ORDER BY rowid"); }
  // Each error row ends with the file, e.g. withFile("X") gives "X Filename : emp.csv".
  std::string withFile(const char* msg) { return msg + std::string(" Filename : ") + file.toStdString(); }
};

// ---------------------------------------------------------------------------------------------
// Row processing

TEST_F(EmployeeRowReviewTest, TextRulesOfTheImportPass) {
  openScreen();
  // Import-pass text rules: CITY fills ADDR2 when no address is given, the CDAC and SINDA flags
  // become fund codes 1 and 2, SHIFT_WORKER sets NK_NO, and BANKID_BRANCHID splits at the dash, so
  // "7171-081" gives bank 7171 and branch 081.
  process("E1", {{"CITY", "PARIS"}, {"CDAC", "1"}, {"SINDA", "1"}, {"MOSQ", "1.00"}, {"SHIFT_WORKER", "Y"},
                 {"BANKID_BRANCHID", "7171-081"}, {"EMAIL_AC_NO", "a@b.c", "A", "NEW"}});
  EXPECT_EQ(pending("ADDR2"), "PARIS");
  EXPECT_EQ(pending("ADDR3"), "");
  EXPECT_EQ(pending("RFUND_CODE1"), "CDAC");
  EXPECT_EQ(pending("RFUND_CODE2"), "SINDA");
  EXPECT_EQ(pending("NK_NO"), "Y");
  EXPECT_EQ(pending("BANK_ID"), "7171");
  EXPECT_EQ(pending("BANK_BRANCH_CODE"), "081");
  EXPECT_EQ(pending("EMAIL_AC_NO"), "a@b.c");

  // With ADDR2 and ADDR3 both given, CITY is appended to ADDR3 after a space: "TOWN" and "PARIS"
  // give "TOWN PARIS".
  process("E1", {{"ADDR2", "STREET"}, {"ADDR3", "TOWN"}, {"CITY", "PARIS"}});
  EXPECT_EQ(pending("ADDR3"), "TOWN PARIS");
}

TEST_F(EmployeeRowReviewTest, NewEmployeeDefaultsFollowThePayGroupAndTheCustomer) {
  struct Case {
    const char* ot;
    int hours;
    const char* comId;
    const char* payType;
    const char* yearly;
  };
  // In the first case, OT formula 3 with no yearly hours and no customer id gives pay type SN and
  // 2496 hours. In the second, OT formula 1 with 2080 hours and a customer id gives SE and 2080.
  for (const Case& c : {Case{"3", 0, "", "SN", "2496"}, Case{"1", 2080, "VESTRANE", "SE", "2080"}}) {
    // Each case needs a fresh screen, since openScreen() inserts the pay group again.
    closeScreen();
    openScreen({}, c.ot, c.hours);
    // The customer id is set after openScreen() and before the row step reads it.
    session->State.ComId = QString::fromLatin1(c.comId);
    process("E1", {{"EMP_NAME", "A"}});
    EXPECT_EQ(pending("PAY_TYPE"), c.payType) << c.ot;
    EXPECT_EQ(pending("HRS_WORK_PERYEAR"), c.yearly) << c.ot;
    EXPECT_EQ(pending("DAYRATE_FMLR_CODE"), "DR1");
    EXPECT_EQ(pending("FUND_LEVY"), "NONE");
  }
}

TEST_F(EmployeeRowReviewTest, EmptyCellsAndZeroDates) {
  openScreen();
  import("E1", {{"EMP_ALIAS", "OLD"}, {"CONFIRM_DUE_DATE", "01/03/2021", "D"}});
  // With WriteEmptyValues off, an empty cell keeps the stored alias, yet the zero date 00/00/0000
  // still empties the date.
  session->State.WriteEmptyValues = false;
  process("E1", {{"EMP_ALIAS", ""}, {"CONFIRM_DUE_DATE", "00/00/0000", "D"}});
  EXPECT_EQ(pending("EMP_ALIAS"), "OLD");
  EXPECT_EQ(pending("CONFIRM_DUE_DATE"), "");
  // With WriteEmptyValues on, the empty cell clears the field.
  session->State.WriteEmptyValues = true;
  process("E1", {{"EMP_ALIAS", ""}});
  EXPECT_EQ(pending("EMP_ALIAS"), "");
}

TEST_F(EmployeeRowReviewTest, DatesByMapFieldAndTheirErrorRows) {
  openScreen();
  // The MapField holds the cell's date pattern, so "2021-03-04" read as YYYY-MM-DD becomes
  // 04/03/2021. An impossible month and day leave the field empty and log the first error row.
  process("E1", {{"HIRED_DATE", "2021-03-04", "D", "", "EMPLOYEE", "YYYY-MM-DD"}});
  EXPECT_EQ(pending("HIRED_DATE"), "04/03/2021");
  process("E1", {{"HIRED_DATE", "2021-13-45", "D", "", "EMPLOYEE", "YYYY-MM-DD"}});
  EXPECT_EQ(pending("HIRED_DATE"), "");
  // The validation pass reports the bad date format and the decimal comma in a number column, each
  // with its field.
  process("E1", {{"HIRED_DATE", "4/3/21", "D"}, {"BASE_WAGE", "12,5", "N"}}, vh::ImportPass::Validate);
  // The import pass judges a date by the validation pass's rule: what that reports is never stored.
  import("E1", {{"HIRED_DATE", "01/03/2021", "D"}});
  // Once 01/03/2021 is stored, a badly formed date in the import pass leaves the stored value
  // pending and logs the same error again.
  process("E1", {{"HIRED_DATE", "4/3/21", "D"}});
  EXPECT_EQ(pending("HIRED_DATE"), "01/03/2021");
  EXPECT_THAT(errorRows(),
              ElementsAre(withFile("1Employee# E1  Invalid argument to date encode FIELD : HIRED_DATE Value : 2021-13-45"),
                          withFile("Employee# E1 Invalid Date format! Value : 4/3/21 FIELD : HIRED_DATE"),
                          withFile("Employee# E1  '12,5' is not a valid floating point value FIELD : BASE_WAGE"),
                          withFile("Employee# E1 Invalid Date format! Value : 4/3/21 FIELD : HIRED_DATE")));
}

TEST_F(EmployeeRowReviewTest, FundLevyRuleOfAMappedEmptyLevy) {
  openScreen();
  // The code map sends levy X of category LEV to an empty code. Closing the query makes the next
  // lookup read the new row.
  exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('LEV', 'X', '')");
  session->AdsQueryCodeMap.Close();
  // With the mapped levy empty, NEW_IC decides. An S number gives CLASS1, while the G number of E2
  // leaves it empty and logs a blank-value error.
  process("E1", {{"NEW_IC", "S1234567D"}, {"FUND_LEVY", "X", "A", "LEV"}});
  EXPECT_EQ(pending("FUND_LEVY"), "CLASS1");
  process("E2", {{"NEW_IC", "G1234567D"}, {"FUND_LEVY", "X", "A", "LEV"}});
  EXPECT_EQ(pending("FUND_LEVY"), "");
  EXPECT_THAT(errorRows(), ElementsAre(withFile("Employee# E2 Invalid blank value. FIELD : FUND_LEVY")));
}

TEST_F(EmployeeRowReviewTest, EmptyFirstAccountKeepsTheStoredAccountForTheBankDetails) {
  openScreen();
  // A stored account 555 is put on the employee, and closing the table makes the importer read it
  // back.
  exec("INSERT INTO EMPLOYEE (EMP_NO, BANK_AC_NO) VALUES ('E1', '555')");
  session->AdsTableEmp.Close();
  import("E1", {{"BANK_ID1", "7171"}, {"BANK_BRANCH_CODE1", "001"}, {"BANK_AC_NO1", ""}});
  // With BANK_AC_NO1 empty, the bank detail row pairs the given bank and branch with the stored
  // account 555.
  EXPECT_THAT(rows("SELECT BANK_ID, BANK_BRANCH, BANK_AC_NO FROM EMP_BNK WHERE BANK_CODE='E1'"), ElementsAre("7171|001|555"));
}

TEST_F(EmployeeRowReviewTest, ReinstatementStoresTheEmployeeBeforeTheWriter) {
  openScreen();
  import("E1", {{"TERMINATION_DATE", "31/05/2021", "D"}});
  // REMOVE_INDICATOR on a terminated employee reinstates him. The row step posts the record
  // itself, so the dataset is in Browse before the writer runs.
  process("E1", {{"REMOVE_INDICATOR", "true"}});
  EXPECT_EQ(session->AdsTableEmp.State(), vh::db::DatasetState::Browse);
  employees().WriteEmployeeRecord(file, vh::ImportPass::Import);
  // After reinstatement the termination and last payment dates are empty and the status is R.
  EXPECT_THAT(rows("SELECT TERMINATION_DATE, LAST_PAYMENT_DATE, TERMINATION_STATUS FROM EMPLOYEE"), ElementsAre("||R"));
}

TEST_F(EmployeeRowReviewTest, JoiningRowAndSalaryChain) {
  openScreen();
  // Three career rows: a first salary of 3000, then increments of 200 and 150 with NEW_SALARY 0.
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY, INCREMENT_AMT) VALUES "
       "('E1', 'INC', '2021-04-01', 3000, 0), ('E1', 'INC', '2021-05-01', 0, 200), ('E1', 'INC', '2021-06-01', 0, 150)");
  // The career table is closed so the importer rereads it with these rows.
  session->AdsTableCareer.Close();
  // Hired on the date of his first row: that row is the joining row, and the chain starts from it.
  import("E1", {{"HIRED_DATE", "01/04/2021", "D"}, {"IC_PASSPORT_NUM", "X1", "A", "", "FAMILY"}});
  EXPECT_THAT(errorRows(), IsEmpty());
  // Each OLD_SALARY is the previous NEW_SALARY, and NEW is OLD plus the increment: 3000, then
  // 3000+200=3200, then 3200+150=3350.
  EXPECT_THAT(rows("SELECT CODE, PAY_EFFECTIVE_DATE, OLD_SALARY, NEW_SALARY FROM EMP_PROS ORDER BY PAY_EFFECTIVE_DATE"),
              ElementsAre("INC|01/04/2021||3000", "INC|01/05/2021|3000|3200", "INC|01/06/2021|3200|3350"));
  // Hired earlier: a joining row "FJOIN" with salaries 0 comes first and the chain starts from 0.
  import("E1", {{"HIRED_DATE", "01/03/2021", "D"}, {"IC_PASSPORT_NUM", "X1", "A", "", "FAMILY"}});
  // A hire date before the first row adds FJOIN at 0|0. The chain then restarts from 0, so the
  // first INC row becomes 0|0, then 0+200=200 and 200+150=350.
  EXPECT_THAT(rows("SELECT CODE, PAY_EFFECTIVE_DATE, OLD_SALARY, NEW_SALARY FROM EMP_PROS ORDER BY PAY_EFFECTIVE_DATE"),
              ElementsAre("FJOIN|01/03/2021|0|0", "INC|01/04/2021|0|0", "INC|01/05/2021|0|200", "INC|01/06/2021|200|350"));
}

TEST_F(EmployeeRowReviewTest, SalaryChainOverAnEarlierHistoryMendsOnlyTheRowsThatDoNotHoldIt) {
  openScreen();
  // In this history, January and April have no OLD_SALARY, March's differs from 3100 by 0.00004,
  // May's NEW_SALARY is not 3300+100, and June has no increment.
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, OLD_SALARY, NEW_SALARY, INCREMENT_AMT) VALUES "
       "('E1', 'INC', '2021-01-01', NULL, 3000, 0), ('E1', 'INC', '2021-02-01', 3000, 3100, 100), "
       "('E1', 'INC', '2021-03-01', 3100.00004, 3200, 100), ('E1', 'INC', '2021-04-01', NULL, 3300, 100), "
       "('E1', 'INC', '2021-05-01', 3300, 9999, 100), ('E1', 'INC', '2021-06-01', 3400, 3500, NULL)");
  session->AdsTableCareer.Close();
  import("E1", {{"HIRED_DATE", "01/01/2021", "D"}, {"IC_PASSPORT_NUM", "X1", "A", "", "FAMILY"}});
  EXPECT_THAT(errorRows(), IsEmpty());
  // Feb's consistent row is kept. March reads 3100, April's OLD becomes 3200, May's NEW becomes
  // 3300+100=3400, and June keeps 3400 as both old and new.
  EXPECT_THAT(rows("SELECT PAY_EFFECTIVE_DATE, OLD_SALARY, NEW_SALARY, INCREMENT_AMT FROM EMP_PROS ORDER BY PAY_EFFECTIVE_DATE"),
              ElementsAre("01/01/2021||3000|0", "01/02/2021|3000|3100|100", "01/03/2021|3100|3200|100", "01/04/2021|3200|3300|100",
                          "01/05/2021|3300|3400|100", "01/06/2021|3400|3400|"));
}

TEST_F(EmployeeRowReviewTest, LockedDateKeepsTheStoredValueOnlyForTheExactMark) {
  openScreen();
  exec("INSERT INTO EMPLOYEE (EMP_NO, HIRED_DATE) VALUES ('E1', '2020-01-01')");
  // CHAR5 holds the mark. The cell names CHAR5 as MapField, LOCK as MapField2 and "O" as its
  // boolean.
  exec("INSERT INTO EMPMISC (EMP_NO, CHAR5) VALUES ('E1', 'LOCK')");
  session->AdsTableEmp.Close();
  const Cell hired{"HIRED_DATE", "01/03/2021", "D", "", "EMPLOYEE", "CHAR5", "LOCK", "O"};
  // The exact mark keeps the stored 01/01/2020 over the row's date.
  process("E1", {hired});
  EXPECT_EQ(pending("HIRED_DATE"), "01/01/2020");
  // AbandonRow drops the pending record, so the next row step starts from stored values.
  employees().AbandonRow();
  // A lower-case mark does not match, so the row's date is taken.
  exec("UPDATE EMPMISC SET CHAR5 = 'lock'");
  session->AdsTableEmpMISC.Close();
  process("E1", {hired});
  EXPECT_EQ(pending("HIRED_DATE"), "01/03/2021");
}

// ---------------------------------------------------------------------------------------------
// Writer

TEST_F(EmployeeRowReviewTest, WriterNamePassesAndIdentityNumbers) {
  openScreen();
  import("E1", {{"NAME1", "A"}, {"NAME3", "C"}, {"EP_STATUS", "True"}, {"WP_STATUS", "True"}, {"EP_NO", "EP9"},
                {"EP_STDATE", "01/01/2021"}, {"NEW_IC", "G7654321X"}});
  import("E2", {{"NAME1", "A"}, {"NAME2", "B"}, {"NAME3", "C"}, {"EP_STATUS", "TRUE"}, {"NEW_IC", "s1234567"}});
  // E1's names join with single spaces and skip the missing NAME2. With EP and WP both true,
  // WP_TYPE is EP, and EP9 fills the tax number and NEW_IC. E2's "s1234567" is stored with D
  // appended and levy CLASS1.
  EXPECT_THAT(rows("SELECT EMP_NO, EMP_NAME, WP_TYPE, FUND_LEVY, INCOME_TAX_AC_NO, EMP_PASS_ISSUE_DATE, NEW_IC, FUND_AC_NO "
                   "FROM EMPLOYEE ORDER BY EMP_NO"),
              ElementsAre("E1|A C|EP|NONE|EP9|01/01/2021|EP9|", "E2|A B C||CLASS1|s1234567D||s1234567D|s1234567.4"));
}

TEST_F(EmployeeRowReviewTest, WriterFundLevyPassAndPayTypeRules) {
  struct Case {
    vhtest::SwitchRows switches;
    std::vector<Cell> cells;
    const char* expected;  // FUND_LEVY|WP_TYPE|INCOME_TAX_AC_NO|PAY_TYPE
  };
  // A PR approval date gives PR. Either switch keeps NONE despite an S number. WP status gives
  // PROCESS-, WP and the WP number as tax number, while a given tax number wins for an S pass.
  // SESN N gives SE, and Y gives SN.
  const std::vector<Case> cases = {
      {{}, {{"NEW_IC", "S1234567D"}, {"NATIONAL_CODE", "MY"}, {"PR_APPROVE_DATE", "01/01/2020", "D"}}, "PR||S1234567D|SN"},
      {{{"NO_UPDATE_FUNDLEVY", "YES"}}, {{"NEW_IC", "S1234567D"}}, "NONE||S1234567D|SN"},
      {{{"IS_FUND_LEVY", "NONE"}}, {{"NEW_IC", "S1234567D"}}, "NONE||S1234567D|SN"},
      {{}, {{"WP_STATUS", "True"}, {"WP_NO", "WP1"}}, "PROCESS-|WP|WP1|SN"},
      {{}, {{"SPASS_STATUS", "True"}, {"SPASS_NO", "SP1"}, {"INCOME_TAX_AC_NO", "TX1"}}, "SPASS|SP|TX1|SN"},
      {{}, {{"SPASS", "True"}}, "SPASS|||SN"},
      {{}, {{"SESN", "N"}}, "NONE|||SE"},
      {{}, {{"SESN", "Y"}}, "NONE|||SN"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh screen, so neither switches nor the stored employee carry over.
    closeScreen();
    openScreen(c.switches);
    import("E1", c.cells);
    EXPECT_THAT(rows("SELECT FUND_LEVY, WP_TYPE, INCOME_TAX_AC_NO, PAY_TYPE FROM EMPLOYEE"), ElementsAre(c.expected))
        << c.expected;
  }
}

TEST_F(EmployeeRowReviewTest, CostCentreRowsOfANewEmployeeUnlessUpdatectr) {
  for (const char* updatectr : {"NO", "YES"}) {
    closeScreen();
    openScreen({{"UPDATECTR", updatectr}});
    import("E1", {{"EMP_NAME", "A"}});
    // A new employee gets six COSTCTR rows when UPDATECTR is NO and none when it is YES.
    EXPECT_EQ(rows("SELECT PERIOD FROM COSTCTR").size(), updatectr == std::string("NO") ? 6u : 0u) << updatectr;
  }
}

// An unknown bank is reported with the employee and the field, so the administrator can act on it.
TEST_F(EmployeeRowReviewTest, UndefinedBankNameNamesEmployeeAndField) {
  openScreen();
  // The validation pass and then the import pass each log the unknown bank once, and only the
  // import stores the PAY_BANK row, with an empty bank name.
  process("E1", {{"BANK_ID", "9999"}}, vh::ImportPass::Validate);
  employees().WriteEmployeeRecord(file, vh::ImportPass::Validate);
  import("E1", {{"BANK_ID", "9999"}, {"BANK_BRANCH_CODE", "01"}});
  EXPECT_THAT(errorRows(), ElementsAre(withFile("Employee# E1 Undefined Bank Name : 9999 FIELD : BANK_ID"),
                                       withFile("Employee# E1 Undefined Bank Name : 9999 FIELD : BANK_ID")));
  EXPECT_THAT(rows("SELECT BANK_ID, BANK_BRANCH, BANK_NAME FROM PAY_BANK"), ElementsAre("9999|01|"));
}

}  // namespace
