// The employee import: employee files read through both passes into EMPLOYEE and the records that
// follow from it (audit rows, EMPMISC, EMPLOYMT, EMPSERV, bank rows, family members, calendars),
// the row checks and their error rows, and one transaction per employee row.
#include <gtest/gtest.h>

#include "import/ScreenFixture.h"

#include "support/DbRows.h"
#include <gmock/gmock.h>

#include <QFile>
#include <QFileInfo>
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
#include "tests/support/MarkedFiles.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vhtest::SwitchRows;

namespace {

using Lines = std::vector<std::string>;

QString fixture(const QString& name) {
  return QStringLiteral(VH_SOURCE_DIR "/tests/import/fixtures/employee/") + name;
}

// One template column of the employee file.
struct Col {
  const char* field;
  const char* type = "A";
  const char* category = "";
  const char* database = "EMPLOYEE";
  const char* subGroup = "";
  const char* mapField = "";
};

// The columns of the fixtures' employee files, in file order.
const std::vector<Col> kEmployeeColumns = {
    {"EMP_NO"},          {"EMP_NAME"},          {"EMP_ALIAS"},          {"NEW_IC"},
    {"SEX_TITLE"},       {"HIRED_DATE", "D"},   {"BASE_WAGE", "N"},     {"DEPARTMENT_CODE", "A", "DEP"},
    {"DEPT_DESC"},       {"NATIONAL_CODE"},     {"CHAR1", "A", "", "EMPMISC"},
    {"BANK_ID"},         {"BANK_BRANCH_CODE"},  {"BANK_AC_NO"},         {"BANK_ID2"},
    {"BANK_BRANCH_CODE2"}, {"BANK_AC_NO2"},
    {"NAME", "A", "", "FAMILY", "FAMILY01"},   {"IC_PASSPORT_NUM", "A", "", "FAMILY", "FAMILY01"},
    {"RELATIONSHIP", "A", "", "FAMILY", "FAMILY01"},
    {"NAME", "A", "", "FAMILY", "FAMILY02"},   {"IC_PASSPORT_NUM", "A", "", "FAMILY", "FAMILY02"},
    {"RELATIONSHIP", "A", "", "FAMILY", "FAMILY02"}};

class EmployeeImportTest : public vhtest::ImportScreenTest {
 protected:
  // The employee importer of the file the test's rows come from (made again with the session).
  vh::EmployeeImporter& employees() {
    if (!employees_) employees_ = std::make_unique<vh::EmployeeImporter>(*session);
    return *employees_;
  }
  std::unique_ptr<vh::EmployeeImporter> employees_;



  // A database with the pay group "STD" of 2021 (settings, weekly setup, monthly periods), the
  // department mapping D01 -> FIN, the employee template, and the screen of a stand-alone run in
  // July 2021.
  void openScreen(const SwitchRows& switches = {}, const std::vector<Col>& columns = kEmployeeColumns) {
    connectDatabase(switches);
    exec("INSERT INTO PGRP_HDR (PAY_GROUP, \"YEAR\", MON_1, TUE_1, WED_1, THU_1, FRI_1, SAT_1, SUN_1, MON_2, TUE_2, WED_2, "
         "THU_2, FRI_2, SAT_2, SUN_2, DAILR_RATE_FORMULA, NPL_FORMULA, DAY_WORKPERWEEK, OT_FORMULA, HOUR_WORKPERYEAR) VALUES "
         "('STD', '2021', 'W', 'W', 'W', 'W', 'W', 'H', 'O', 'W', 'W', 'W', 'W', 'W', 'H', 'O', 'DR1', 'NPL1', 5.5, '3', 0)");
    addMonthlyPeriods2021(QStringLiteral("STD"));
    exec("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, PSDESC, QZCODE) VALUES ('DEP', 'D01', 'Finance', 'FIN')");
    exec("INSERT INTO PAY_BANK (BANK_ID, BANK_BRANCH, BANK_NAME) VALUES ('7375', '002', 'UNITED OVERSEAS BANK LIMITED')");
    int seq = 1;
    for (const Col& c : columns)
      conn().execSql(QStringLiteral("INSERT INTO IMPORT (SECTION, SEQ_NO, \"Field Name\", TYPE, CATEGORY, DATABASE, "
                                    "SUB_GROUP, MAPFIELD) VALUES ('EMPLOYEE', :N, :F, :T, :C, :D, :G, :M)"),
                     {{"N", seq++}, {"F", c.field}, {"T", c.type}, {"C", c.category}, {"D", c.database}, {"G", c.subGroup},
                      {"M", c.mapField}});
    employees_.reset();
    createScreen();
    vh::ApplyLoadedSwitches(session->State.Switches, session->State);
    session->State.PeriodText = QStringLiteral("202107");
    session->State.CustomerField = QStringLiteral("TALVERNE");
    session->OpenLogDatasets();
    session->OpenImporterDatasets();
  }


  // Both passes over one fixture, as the dispatcher reads a file.
  void importFile(const QString& name) {
    session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, fixture(name));
    session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, fixture(name));
  }

  // Rows of a query, each as its columns' texts joined by "|".
  Lines rows(const QString& sql) {
    return vhtest::queryLines(conn(), sql);
  }
  Lines rows(const char* sql) { return rows(QString::fromLatin1(sql)); }
  int count(const QString& table, const QString& where = QString()) {
    vh::db::Query q(&conn(), QStringLiteral("SELECT COUNT(*) AS N FROM %1 %2").arg(table, where));
    q.Open();
    return static_cast<int>(q.FieldAt(0).AsInteger());
  }
  Lines errorRows() { return rows("SELECT MSG FROM ERRORLOG ORDER BY rowid"); }
  std::string err(const QString& msg, const QString& file) {
    return (msg + QStringLiteral(" Filename : ") + fixture(file)).toStdString();
  }
};

// ---------------------------------------------------------------------------------------------

TEST_F(EmployeeImportTest, NewEmployeeIsCompletedPostedAndAudited) {
  openScreen();
  // A rule of the record's own post: the audit records the value stored, not the file's.
  exec("INSERT INTO PS_DEFAULT (TABLENAME, field_name, value) VALUES ('EMPLOYEE', 'EMP_ALIAS', 'RULED')");
  session->AdsTableDefault.Open();
  importFile(QStringLiteral("new_employee.csv"));

  EXPECT_THAT(rows("SELECT EMP_NAME, EMP_ALIAS, NEW_IC, FUND_AC_NO, INCOME_TAX_AC_NO, SEX_TITLE, HIRED_DATE, BASE_WAGE, "
                   "DEPARTMENT_CODE, NATIONAL_CODE, PAY_GROUP, PROBATION_PRD, PAY_TYPE, FUND_LEVY, HRS_WORK_PERYEAR, "
                   "DAYRATE_FMLR_CODE, DAY_WORK_PERWEEK, TERMINATION_STATUS, PCB_CODE, LOCATION_CODE, FCURR_CODE, BANK_ID, "
                   "BANK_BRANCH_CODE, BANK_AC_NO FROM EMPLOYEE"),
              ElementsAre("TAN AH KOW|RULED|S1234567D|S1234567.4|S1234567D|Mr|01/03/2021|3500.5|FIN|SG|STD|3|SN|CLASS1|"
                          "2496|DR1|5.5|F|C|NONE|SGD|7171|001|111-222"));
  EXPECT_THAT(rows("SELECT CHAR1 FROM EMPMISC WHERE EMP_NO='E1001'"), ElementsAre("GP-77"));
  EXPECT_THAT(rows("SELECT EMP_NO, STATE FROM EMPLOYMT"), ElementsAre("E1001|"));
  // The joining row of the member groups' template, and the salary-change record copied from it.
  EXPECT_THAT(rows("SELECT EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY, DEPARTMENT FROM EMP_PROS"),
              ElementsAre("E1001|FJOIN|01/03/2021|0|FIN"));
  EXPECT_THAT(rows("SELECT EMP_NO, USERID, PAYMENT_DATE, DEPARTMENT FROM EMPSERV"), ElementsAre("E1001|SYSTEM|01/03/2021|FIN"));

  // One "NEW" row for every template column of EMPLOYEE, with the values stored.
  const Lines audit = rows("SELECT OPERATION, USERID, TABLE_NAME, FIELD_NAME, OLD_VALUE, NEW_VALUE, EMP_NO FROM USERAUDIT "
                           "ORDER BY ID");
  EXPECT_EQ(audit.size(), 12u);
  EXPECT_THAT(audit, Contains("NEW|SYSTEM|EMPLOYEE|EMP_ALIAS||RULED|E1001"));
  EXPECT_THAT(audit, Contains("NEW|SYSTEM|EMPLOYEE|SEX_TITLE||Mr|E1001"));
  EXPECT_THAT(audit, Contains("NEW|SYSTEM|EMPLOYEE|DEPARTMENT_CODE||FIN|E1001"));
  EXPECT_THAT(audit, Contains("NEW|SYSTEM|EMPLOYEE|BANK_AC_NO||111-222|E1001"));
  EXPECT_THAT(rows("SELECT CATEGORY, CODE, \"DESC\" FROM CODE WHERE CATEGORY IN ('DEP', 'NAT') ORDER BY CATEGORY"),
              ElementsAre("DEP|D01|Finance", "NAT|SING|"));
  // The calendar of the run's year and the cost-centre rows from the period's month.
  EXPECT_EQ(count(QStringLiteral("EMP_CLD"), QStringLiteral("WHERE EMP_NO='E1001'")), 365);
  EXPECT_THAT(rows("SELECT \"year\", MON_1 FROM EMP_OTH"), ElementsAre("2021|W"));
  EXPECT_THAT(rows("SELECT MIN(PERIOD), MAX(PERIOD), COUNT(*) FROM COSTCTR"), ElementsAre("202107|202112|6"));
  EXPECT_THAT(errorRows(), IsEmpty());
}

TEST_F(EmployeeImportTest, ChangedEmployeeGetsEditRowsForChangedFieldsOnly) {
  openScreen();
  importFile(QStringLiteral("new_employee.csv"));
  exec("DELETE FROM USERAUDIT");
  importFile(QStringLiteral("changed_employee.csv"));
  EXPECT_THAT(rows("SELECT OPERATION, FIELD_NAME, OLD_VALUE, NEW_VALUE, EMP_NO, EMP_NAME FROM USERAUDIT ORDER BY ID"),
              ElementsAre("EDIT|EMP_NAME|TAN AH KOW|TAN AH KOW JR|E1001|TAN AH KOW JR",
                          "EDIT|BASE_WAGE|3500.5|3800|E1001|TAN AH KOW JR"));
  EXPECT_EQ(count(QStringLiteral("EMPLOYEE")), 1);
}

TEST_F(EmployeeImportTest, UnchangedEmployeeWritesNoAuditRows) {
  openScreen();
  importFile(QStringLiteral("new_employee.csv"));
  const int before = count(QStringLiteral("USERAUDIT"));
  importFile(QStringLiteral("new_employee.csv"));
  EXPECT_EQ(count(QStringLiteral("USERAUDIT")), before);
  EXPECT_EQ(count(QStringLiteral("EMP_PROS")), 1);  // the joining row is found again, not added
  EXPECT_EQ(count(QStringLiteral("FAMILY")), 2);
  EXPECT_EQ(count(QStringLiteral("EMP_CLD")), 365);
}

TEST_F(EmployeeImportTest, BadRowsAreReportedAndTheOthersImported) {
  openScreen();
  exec("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, BASE_WAGE) VALUES ('E2002', 'KEPT', 1234)");
  session->AdsTableEmp.Close();
  const QString file = QStringLiteral("bad_rows.csv");
  importFile(file);

  EXPECT_THAT(rows("SELECT EMP_NO, EMP_NAME, NEW_IC, HIRED_DATE, BASE_WAGE, DEPARTMENT_CODE FROM EMPLOYEE ORDER BY EMP_NO"),
              ElementsAre("E2001|GOOD ONE AGAIN|S1234567D|01/03/2021|1000|FIN",
                          "E2002|BAD WAGE||01/03/2021|1234|FIN",  // the stored wage is kept
                          "E2003|BAD DATE|||1000|FIN",
                          "E2004|BAD CODE||01/03/2021|1000|ZZ",
                          "E2005|BAD CHECK LETTER|S1234567A|01/03/2021|1000|FIN",  // the file's letter is kept
                          "E2006|BAD NRIC FORM|S12X|01/03/2021|1000|FIN"));
  const Lines errors = errorRows();
  for (const char* msg :
       {"Employee# E2002  'abc' is not a valid floating point value FIELD : BASE_WAGE LINE : 3",
        "Employee# E2003 Invalid Date format! Value : 31/02/2021 FIELD : HIRED_DATE LINE : 4",
        "Employee# E2004 Category DEP Error 1001. Undefined mapped code : ZZ LINE : 5",
        "Employee# E2005 Invalid NRIC check letter : S1234567A (computed S1234567D) FIELD : NEW_IC LINE : 6",
        "Employee#  Invalid employee number. FIELD : EMP_NO Value :  LINE : 7",
        "Employee# 0 Invalid employee number. FIELD : EMP_NO Value : 0 LINE : 8",
        "Employee# E2006 Invalid NRIC : S12X FIELD : NEW_IC LINE : 9",
        "Employee# E2006 Undefined Bank Name : 9999 FIELD : BANK_ID LINE : 9",
        "Employee# E2001 Duplicate row of the employee in the file. FIELD : EMP_NO LINE : 10"})
    EXPECT_THAT(errors, Contains(err(QString::fromLatin1(msg), file))) << msg;
  // The impossible date is judged by one rule in both passes: reported in each, never stored.
  EXPECT_EQ(std::count(errors.begin(), errors.end(),
                       err(QStringLiteral("Employee# E2003 Invalid Date format! Value : 31/02/2021 FIELD : HIRED_DATE LINE : 4"), file)),
            2);
  // The bad wage is reported once in each pass, never as a failure of the whole row.
  EXPECT_EQ(std::count(errors.begin(), errors.end(),
                       err(QStringLiteral("Employee# E2002  'abc' is not a valid floating point value FIELD : BASE_WAGE LINE : 3"), file)),
            2);
  EXPECT_THAT(errors, Not(Contains(::testing::HasSubstr("Operation aborted"))));
}

TEST_F(EmployeeImportTest, ValidationPassChecksWholeDates) {
  openScreen({}, {{"EMP_NO"}, {"EMP_NAME"}, {"HIRED_DATE", "D", "", "EMPLOYEE", "", "YYYY-MM-DD"}});
  vh::TemplateRows& t = vh::TemplateBuffer(session->State);
  t.load(conn(), QStringLiteral("EMPLOYEE"));
  t.at(0).Value = QStringLiteral("E5");
  t.at(2).Value = QStringLiteral("2021-13-45");
  session->State.RowEmpNo = QStringLiteral("E5");
  employees().ProcessEmployeeRow(QStringLiteral("f.csv"), vh::ImportPass::Validate);
  EXPECT_THAT(errorRows(), ElementsAre("Employee# E5  Invalid argument to date encode FIELD : HIRED_DATE Filename : f.csv"));
}

TEST_F(EmployeeImportTest, FamilyGroupsBelongToTheRowsEmployee) {
  openScreen();
  importFile(QStringLiteral("new_employee.csv"));
  EXPECT_THAT(rows("SELECT EMP_CODE, IC_PASSPORT_NUM, NAME, RELATIONSHIP FROM FAMILY ORDER BY IC_PASSPORT_NUM"),
              ElementsAre("E1001|S7654321A|TAN MEI|WIFE", "E1001|T0123456B|TAN XIAO|SON"));

  // A kind whose template has no EMP_NO column of its own: the members still go to the row's employee.
  vh::TemplateRows& t = vh::TemplateBuffer(session->State);
  std::vector<vh::TemplateRow> misc(3);
  misc[0].FieldName = "CHAR2", misc[0].Database = "EMPMISC", misc[0].Value = "X";
  misc[1].FieldName = "NAME", misc[1].Database = "FAMILY", misc[1].SubGroup = "FAMILY01", misc[1].Value = "LIM";
  misc[2].FieldName = "IC_PASSPORT_NUM", misc[2].Database = "FAMILY", misc[2].SubGroup = "FAMILY01", misc[2].Value = "G1";
  for (auto& r : misc) r.Type = "A";
  t.setRows(QStringLiteral("EMPMISC"), misc);
  vh::ResetRowRecord(session->State);
  session->State.RowEmpNo = QStringLiteral("E1001");
  employees().ProcessEmployeeRow(QStringLiteral("misc.xls"), vh::ImportPass::Import);
  employees().WriteEmployeeRecord(QStringLiteral("misc.xls"), vh::ImportPass::Import);
  EXPECT_THAT(rows("SELECT EMP_CODE, NAME FROM FAMILY WHERE IC_PASSPORT_NUM='G1'"), ElementsAre("E1001|LIM"));

  EXPECT_THAT(rows("SELECT CHAR1, CHAR2 FROM EMPMISC"), ElementsAre("GP-77|X"));
}

// The member groups name no SEX or CITIZENSHIP: an import of the same file again keeps them.
TEST_F(EmployeeImportTest, MemberGroupsKeepColumnsTheirTemplateLacks) {
  openScreen();
  importFile(QStringLiteral("new_employee.csv"));
  exec("UPDATE FAMILY SET SEX = 'F', CITIZENSHIP = 'SG' WHERE IC_PASSPORT_NUM = 'S7654321A'");
  importFile(QStringLiteral("new_employee.csv"));
  EXPECT_THAT(rows("SELECT SEX, CITIZENSHIP FROM FAMILY WHERE IC_PASSPORT_NUM='S7654321A'"), ElementsAre("F|SG"));
}

TEST_F(EmployeeImportTest, BankDetailsAndBankMaster) {
  openScreen();
  importFile(QStringLiteral("new_employee.csv"));
  EXPECT_THAT(rows("SELECT EMP_CODE, BANK_CODE, BANK_ID, BANK_BRANCH, BANK_AC_NO, PERCENT FROM EMP_BNK ORDER BY BANK_CODE"),
              ElementsAre("E1001||7375|002|333-444|0", "E1001|E1001|7171|001|111-222|100"));
  EXPECT_THAT(rows("SELECT BANK_ID, BANK_BRANCH, BANK_NAME FROM PAY_BANK ORDER BY BANK_ID"),
              ElementsAre("7171|001|THE DEVELOPMENT BANK OF SINGAPORE LTD", "7375|002|UNITED OVERSEAS BANK LIMITED"));
}

// Pay by cheque names no bank: neither pass reports "CHEQ", whether the file gives it or the new
// employee gets it by default, and the bank master gets no row for it.
TEST_F(EmployeeImportTest, ChequeIsNoUndefinedBank) {
  openScreen();
  const QString file = tmp.filePath(QStringLiteral("cheque.csv"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("EMP_NO,EMP_NAME,EMP_ALIAS,NEW_IC,SEX_TITLE,HIRED_DATE,BASE_WAGE,DEPARTMENT_CODE,DEPT_DESC,NATIONAL_CODE,CHAR1,"
            "BANK_ID,BANK_BRANCH_CODE,BANK_AC_NO,BANK_ID2,BANK_BRANCH_CODE2,BANK_AC_NO2,NAME,IC_PASSPORT_NUM,RELATIONSHIP,"
            "NAME,IC_PASSPORT_NUM,RELATIONSHIP\r\n"
            "E4001,NO BANK,,,M,01/03/2021,1000,D01,,SG,,,,,,,,,,,,,\r\n"
            "E4002,BY CHEQUE,,,M,01/03/2021,1000,D01,,SG,,CHEQ,,,,,,,,,,,\r\n"
            "E4003,UNKNOWN BANK,,,M,01/03/2021,1000,D01,,SG,,9999,,55,,,,,,,,,\r\n");
  out.close();
  session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, file);
  session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, file);

  Lines bankErrors;
  for (const std::string& e : errorRows())
    if (e.find("Bank") != std::string::npos) bankErrors.push_back(e);
  EXPECT_THAT(bankErrors, Not(Contains(::testing::HasSubstr("CHEQ"))));
  EXPECT_THAT(bankErrors, Contains(::testing::HasSubstr("Employee# E4003 Undefined Bank Name : 9999")));
  EXPECT_THAT(rows("SELECT EMP_NO, BANK_ID FROM EMPLOYEE ORDER BY EMP_NO"), ElementsAre("E4001|CHEQ", "E4002|CHEQ", "E4003|9999"));
  EXPECT_THAT(rows("SELECT EMP_CODE, BANK_CODE, BANK_ID, PERCENT FROM EMP_BNK ORDER BY EMP_CODE"),
              ElementsAre("E4001|E4001|CHEQ|100", "E4002|E4002|CHEQ|100", "E4003|E4003|9999|100"));
  EXPECT_EQ(count(QStringLiteral("PAY_BANK"), QStringLiteral("WHERE BANK_ID='CHEQ'")), 0);
}

TEST_F(EmployeeImportTest, FailedPostRollsTheWholeRowBack) {
  openScreen();
  conn().execSql(QStringLiteral("CREATE TRIGGER refuse_e3002 BEFORE INSERT ON EMPLOYEE WHEN NEW.EMP_NO = 'E3002' "
                                          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
  const QString file = QStringLiteral("refused_post.csv");
  importFile(file);

  EXPECT_THAT(rows("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO"), ElementsAre("E3001", "E3003"));
  for (const auto& [table, column] : std::vector<std::pair<QString, QString>>{{"EMPMISC", "EMP_NO"},
                                                                              {"EMPLOYMT", "EMP_NO"},
                                                                              {"EMP_BNK", "EMP_CODE"},
                                                                              {"FAMILY", "EMP_CODE"},
                                                                              {"EMP_PROS", "EMP_CODE"},
                                                                              {"EMPSERV", "EMP_NO"},
                                                                              {"USERAUDIT", "EMP_NO"},
                                                                              {"EMP_OTH", "EMP_NO"},
                                                                              {"EMP_CLD", "EMP_NO"},
                                                                              {"COSTCTR", "EMPCODE"}}) {
    EXPECT_EQ(count(table, QStringLiteral("WHERE %1='E3002'").arg(column)), 0) << table.toStdString();
    EXPECT_GT(count(table, QStringLiteral("WHERE %1='E3003'").arg(column)), 0) << table.toStdString();
  }
  const Lines errors = errorRows();
  EXPECT_THAT(errors, Contains(err(QStringLiteral("Employee# E3002 Error EMPLOYEE: refused by the test LINE : 3"), file)));
  EXPECT_THAT(errors, Contains(err(QStringLiteral("Employee# E3002  Operation aborted LINE : 3"), file)));
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(session->AdsTableEmp.State(), vh::db::DatasetState::Browse);
}

// A write the database refuses after the employee's post (his salary-change record) is no refusal
// of the row: it fails the file's transaction, the read ends with that failure, and nothing of the
// file since its last commit stays (the employee's post, calendar and audit rows included).
TEST_F(EmployeeImportTest, FailureAfterThePostTakesCalendarAndAuditRowsBackToo) {
  openScreen();
  conn().execSql(QStringLiteral("CREATE TRIGGER refuse_e3001 BEFORE INSERT ON EMPSERV WHEN NEW.EMP_NO = 'E3001' "
                                          "BEGIN SELECT RAISE(ABORT, 'no salary record'); END"));
  const QString file = fixture(QStringLiteral("refused_post.csv"));
  session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, file);
  QString failure;
  try {
    session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, file);
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  EXPECT_TRUE(failure.contains("EMPSERV: no salary record")) << failure.toStdString();
  EXPECT_FALSE(conn().inTransaction());
  EXPECT_THAT(rows("SELECT EMP_NO FROM EMPLOYEE ORDER BY EMP_NO"), IsEmpty());
  for (const char* table : {"USERAUDIT", "EMP_CLD", "EMP_OTH", "EMPMISC", "EMPLOYMT", "EMPSERV"})
    EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
  EXPECT_EQ(count(QStringLiteral("FAMILY")), 0);
}

TEST_F(EmployeeImportTest, SalaryChangeRecordComesFromTheEmployeesOwnCareer) {
  // Without member groups there is no joining row: no salary-change record, although the
  // career table holds another employee's row.
  openScreen({}, {{"EMP_NO"}, {"EMP_NAME"}, {"HIRED_DATE", "D"}});
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('A0001', 'FJOIN', '2020-01-01', 9999)");
  session->AdsTableCareer.Close();
  vh::TemplateRows& t = vh::TemplateBuffer(session->State);
  t.load(conn(), QStringLiteral("EMPLOYEE"));
  auto row = [&](const char* no, const char* name) {
    t.at(0).Value = no, t.at(1).Value = name, t.at(2).Value = "01/03/2021";
    vh::ResetRowRecord(session->State);
    session->State.RowEmpNo = QString::fromLatin1(no);
    employees().ProcessEmployeeRow(QStringLiteral("f.csv"), vh::ImportPass::Import);
    employees().WriteEmployeeRecord(QStringLiteral("f.csv"), vh::ImportPass::Import);
  };
  row("E7", "NO CAREER");
  EXPECT_EQ(count(QStringLiteral("EMPSERV")), 0);
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('E7', 'FJOIN', '2021-03-01', 2000)");
  exec("INSERT INTO EMP_PROS (EMP_CODE, CODE, PAY_EFFECTIVE_DATE, NEW_SALARY) VALUES ('E7', 'INC', '2021-06-01', 2100)");
  row("E7", "WITH CAREER");
  EXPECT_THAT(rows("SELECT EMP_NO, NEW_SALARY, PAYMENT_DATE FROM EMPSERV"), ElementsAre("E7|2100|01/06/2021"));
}

// A file whose UTF-8 byte-order mark its bytes do not bear out (a name in Windows-1252), or that
// the mark does not make text (a NUL byte or control characters inside a name), is refused whole
// by the reader, with one error row naming its first byte at fault by line and offset: no employee
// of it is stored, none with a replacement character in his name or with a byte of it dropped.
TEST_F(EmployeeImportTest, AFileMarkedUtf8ThatHoldsOtherBytesStoresNothing) {
  openScreen({}, {{"EMP_NO"}, {"EMP_NAME"}});
  QTemporaryDir dir;
  const QString file = dir.filePath("marked.csv");
  const std::vector<vhtest::MarkedFile> cases =
      vhtest::MarkedFilesThatAreNotText("EMP_NO,EMP_NAME\r\nE1,Ann Lee\r\nE2,Zed Person\r\nE3,Cai\r\n", "Zed Person");
  ASSERT_EQ(cases.front().refusal, "File starts with a UTF-8 byte-order mark, but byte 0xE9 at line 3 (byte offset 40 from the start of "
                                   "the file) is not UTF-8; save it as UTF-8 text, or as ANSI text without the mark");
  for (const vhtest::MarkedFile& c : cases) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM ERRORLOG");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.bytes);
    f.close();
    session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, file);
    session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, file);
    EXPECT_THAT(rows("SELECT EMP_NO, EMP_NAME FROM EMPLOYEE"), IsEmpty());
    const QString why = c.refusal + " Filename : " + file;
    EXPECT_EQ(errorRows(), (Lines{why.toStdString(), why.toStdString()}));
  }
}

// Names as the hub writes them, in files without a byte-order mark: UTF-8 whose characters hold
// the bytes Windows-1252 leaves undefined (с is D1 81, я D1 8F, 東 E6 9D B1, ύ CF 8D, ف D9 81) is
// read as UTF-8, not refused as binary; a Windows-1252 file keeps its accented names.
TEST_F(EmployeeImportTest, NamesInUtf8WithoutAMarkOrInWindows1252AreStoredAsWritten) {
  openScreen({}, {{"EMP_NO"}, {"EMP_NAME"}});
  struct Case {
    const char* name;
    QByteArray bytes;      // the file's rows after its heading line
    QStringList names;     // EMP_NAME of E1, E2, ... as stored
  };
  auto utf8 = [](const QStringList& names) {
    QByteArray rows;
    for (int i = 0; i < names.size(); ++i) rows += "E" + QByteArray::number(i + 1) + "," + names[i].toUtf8() + "\r\n";
    return rows;
  };
  const QStringList russian = {"Анастасия Сысоева", "Святослав Васильев", "Ярослава Соснякова"};
  const QStringList greek = {"Ευρύκλεια Ρουσσάκη", "Σπυρίδων Καραγιάννης"};
  const QStringList chinese = {"東方曉東歐陽雲天東華東海東山東林東南東京"};
  const QStringList japanese = {"東野圭吾", "宮本武蔵", "山田花子"};
  const QStringList arabic = {"فُرات فِراس", "نُور فِضَّة"};
  const std::vector<Case> cases = {
      {"Russian", utf8(russian), russian},
      {"Greek", utf8(greek), greek},
      {"Chinese", utf8(chinese), chinese},
      {"Japanese", utf8(japanese), japanese},
      {"Arabic", utf8(arabic), arabic},
      {"Windows-1252", "E1,Ren\xE9" "e M\xFCller\r\nE2,Fran\xE7ois \x8Ctre\r\n", {"Renée Müller", "François Œtre"}},
  };
  ASSERT_EQ(chinese.first().size(), 20);
  QTemporaryDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM EMPLOYEE");
    exec("DELETE FROM ERRORLOG");
    const QString file = dir.filePath(QString::fromLatin1(c.name) + ".csv");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("EMP_NO,EMP_NAME\r\n" + c.bytes);
    f.close();
    session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Validate, file);
    session->ReadTextFile(QStringLiteral("EMPLOYEE"), vh::ImportPass::Import, file);
    Lines expected;
    for (int i = 0; i < c.names.size(); ++i) expected.push_back(("E" + QString::number(i + 1) + "|" + c.names[i]).toStdString());
    EXPECT_EQ(rows("SELECT EMP_NO, EMP_NAME FROM EMPLOYEE ORDER BY EMP_NO"), expected);
    EXPECT_THAT(errorRows(), IsEmpty());
  }
}

TEST_F(EmployeeImportTest, TerminationFollowsTheFlagsOfTheFileBeingRead) {
  openScreen({}, {{"EMP_NO"}, {"TERMINATION_DATE", "D"}});
  vh::TemplateRows& t = vh::TemplateBuffer(session->State);
  t.load(conn(), QStringLiteral("EMPLOYEE"));
  t.at(0).Value = "E8", t.at(1).Value = "31/05/2021";
  session->State.HasLastPaymentDate = true;  // an earlier file had the column; this one has not
  vh::ResetRowRecord(session->State);
  session->State.RowEmpNo = QStringLiteral("E8");
  employees().ProcessEmployeeRow(QStringLiteral("f.csv"), vh::ImportPass::Import);
  employees().WriteEmployeeRecord(QStringLiteral("f.csv"), vh::ImportPass::Import);
  EXPECT_THAT(rows("SELECT TERMINATION_DATE, LAST_PAYMENT_DATE, TERMINATION_STATUS FROM EMPLOYEE"),
              ElementsAre("31/05/2021|31/05/2021|R"));
}

TEST(EmployeeRowRules, LenientNumberTakesWholeNumbersOnly) {
  const std::vector<std::pair<QString, double>> cases = {
      {"1", 1}, {"  -12", -12}, {"+3", 3}, {"1.5", 0}, {"1.00", 0}, {"", 0}, {"abc", 0}, {"1 ", 0}, {"-", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(vh::LenientNumber(text), value) << text.toStdString();
}

}  // namespace
