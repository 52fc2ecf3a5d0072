// The companions of the employee record: self-help fund, pay-group settings, bank accounts,
// organisation codes, cost-centre rows and the self-service account with its company-switch right.
#include <gtest/gtest.h>

#include "import/ScreenFixture.h"

#include "support/DbRows.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "core/ServerMod.h"
#include "import/kinds/EmployeeCompanions.h"
#include "import/session/ImportSession.h"
#include "import/SwitchFixtures.h"

using vhtest::SwitchRows;

namespace {

using Values = std::map<QString, QVariant>;
using Lines = std::vector<std::string>;  // readable in failure messages

// Builds on the screen fixture, with SQL helpers that insert rows, read rows back as texts, and
// place the employee table on a stored employee.
class CompanionTest : public vhtest::ImportScreenTest {
 protected:


  // The screen on a fresh database, in the period July 2021 of a stand-alone run (payroll month 0).
  void openScreen(const SwitchRows& switches = {}) {
    connectDatabase(switches);
    createScreen();
    // A period of 202107 makes 2021 the run year and July the period's own month for the pay-group
    // and cost-centre tests.
    session->State.PeriodText = QStringLiteral("202107");
  }

  // The map iterates in column-name order, and each column gets the next :Pn name with its value
  // bound under that name. Column order therefore does not matter, and identifiers are quoted so
  // names like DESC work.
  void insert(const QString& table, const Values& values) {
    QStringList cols, params;
    std::map<QString, QVariant> bind;
    int i = 0;
    for (const auto& [c, v] : values) {
      cols << vh::db::quoteIdent(c);
      params << QStringLiteral(":P%1").arg(i);
      bind[QStringLiteral("P%1").arg(i++)] = v;
    }
    conn().execSql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), params.join(',')), bind);
  }

  // Rows of a query, each as its columns' texts joined by "|" (dates as the short date format).
  Lines rows(const QString& sql) {
    return vhtest::queryLines(conn(), sql);
  }
  // ERRORLOG messages in the order they were written.
  Lines errorRows() { return rows(QStringLiteral("SELECT MSG FROM ERRORLOG ORDER BY rowid")); }

  // Positions the screen's employee table on an employee stored with the given values.
  vh::db::Table& employee(const QString& empNo, const Values& values = {}) {
    // EMP_NO is set last, so it overrides any EMP_NO in the values. A failed FindKey is reported,
    // but the table is still returned, positioned wherever FindKey left it.
    Values v = values;
    v[QStringLiteral("EMP_NO")] = empNo;
    insert(QStringLiteral("EMPLOYEE"), v);
    vh::db::Table& emp = session->AdsTableEmp;
    if (!emp.Active()) emp.Open();
    EXPECT_TRUE(emp.FindKey({empNo}));
    return emp;
  }

  // Written into the fixture's temporary folder before openScreen, so the settings exist when the
  // screen is created. The self-service test uses the SWITCHCOMPANIES list from it.
  void writeSettings(const QString& text) {
    QFile f(tmp.filePath(QStringLiteral("KORVO.Ini")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
};

// ---------------------------------------------------------------------------------------------
// Self-help fund and pay-group settings

TEST(SelfHelpFund, RulesByReligionRaceLevyAndAccount) {
  struct Case {
    QString religion, race, levy, account, current;
    bool isNew;
    QString expected;
  };
  // With current NONE, existing employees keep NONE (MALAY, CHINESE PR), but a new employee does
  // not (MUSLIM OTHERS gets MOSQ). For INDIAN, the SPASS levy gives no fund and NONE gives SINDA.
  // For EURASIAN, the account starting with T gives EUCF and the one starting with G gives none.
  const std::vector<Case> cases = {
      {"MUSLIM", "CHINESE", "CLASS1", "", "", true, "CDAC"},  // the race rule wins over MOSQ
      {"", "MALAY", "", "", "NONE", false, "NONE"},
      {"", "MALAY", "", "", "", false, "MOSQ"},
      {"MUSLIM", "OTHERS", "", "", "NONE", true, "MOSQ"},
      {"", "INDIAN", "SPASS", "", "", false, ""},
      {"", "INDIAN", "NONE", "", "", false, "SINDA"},
      {"", "EURASIAN", "", "T1234567", "", false, "EUCF"},
      {"", "EURASIAN", "", "G1234567", "", false, ""},
      {"", "CHINESE", "PR", "", "NONE", false, "NONE"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vh::SelfHelpFundFor(c.religion, c.race, c.levy, c.account, c.current, c.isNew), c.expected)
        << c.race.toStdString() << " " << c.levy.toStdString();
}

// Cancel drops each edit, so the second call starts again from the stored row with an empty
// RFUND_CODE1.
TEST_F(CompanionTest, AutoFundNoLeavesTheFundAsTheWriterLeftIt) {
  openScreen({{"AUTOFUND", "NO"}});
  vh::db::Table& emp = employee("E1", {{"RELIGION_CODE", "MUSLIM"}, {"RACE_CODE", "MALAY"}});
  emp.Edit();
  session->AssignSelfHelpFund(emp, true);
  EXPECT_EQ(emp.FieldByName("RFUND_CODE1").AsString(), "");
  emp.Cancel();

  // With the in-memory switches cleared, AUTOFUND no longer applies and the Malay employee gets
  // MOSQ.
  session->State.Switches.clear();
  emp.Edit();
  session->AssignSelfHelpFund(emp, true);
  EXPECT_EQ(emp.FieldByName("RFUND_CODE1").AsString(), "MOSQ");
  emp.Cancel();
}

TEST(PayGroupHours, ByOvertimeFormula) {
  // With 2100 hours, formula 1 keeps them, formulas 2, 3 and 4 give 2288, 2496 and 2080, and
  // formula 5 gives no value.
  EXPECT_EQ(vh::WorkingHoursForFormula("1", 2100), 2100);
  EXPECT_EQ(vh::WorkingHoursForFormula("2", 2100), 2288);
  EXPECT_EQ(vh::WorkingHoursForFormula("3", 2100), 2496);
  EXPECT_EQ(vh::WorkingHoursForFormula("4", 2100), 2080);
  EXPECT_FALSE(vh::WorkingHoursForFormula("5", 2100).has_value());
}

TEST_F(CompanionTest, PayGroupSettingsOfTheRunYearAreCopied) {
  openScreen();
  // Only the 2021 row matches the run year from PeriodText. The 2020 row's OLD formula must not be
  // copied.
  insert("PGRP_HDR", {{"PAY_GROUP", "WEEK"}, {"YEAR", "2021"}, {"DAILR_RATE_FORMULA", "DR1"}, {"NPL_FORMULA", "NP1"},
                      {"DAY_WORKPERWEEK", 5.5}, {"OT_FORMULA", "3"}, {"HOUR_WORKPERYEAR", 2000}});
  insert("PGRP_HDR", {{"PAY_GROUP", "WEEK"}, {"YEAR", "2020"}, {"DAILR_RATE_FORMULA", "OLD"}, {"OT_FORMULA", "1"}});
  vh::db::Table& emp = employee("E1", {{"PAY_GROUP", "WEEK"}, {"HRS_WORK_PERYEAR", 1000}});
  emp.Edit();
  session->CopyPayGroupSettings();
  EXPECT_EQ(emp.FieldByName("DAYRATE_FMLR_CODE").AsString(), "DR1");
  EXPECT_EQ(emp.FieldByName("NPLRATE_FMLR_CODE").AsString(), "NP1");
  EXPECT_DOUBLE_EQ(emp.FieldByName("DAY_WORK_PERWEEK").AsFloat(), 5.5);
  // Formula 3 sets 2496 hours, replacing both the employee's 1000 and the pay group's
  // HOUR_WORKPERYEAR of 2000.
  EXPECT_EQ(emp.FieldByName("HRS_WORK_PERYEAR").AsInteger(), 2496);  // whatever HOUR_WORKPERYEAR holds
  emp.Post();

  // A pay group without settings for the year changes nothing.
  session->State.PeriodText = "201901";
  // Period 201901 has no 2019 row, so the value set by hand stays.
  emp.Edit();
  emp.FieldByName("DAYRATE_FMLR_CODE").SetAsString("KEEP");
  session->CopyPayGroupSettings();
  EXPECT_EQ(emp.FieldByName("DAYRATE_FMLR_CODE").AsString(), "KEEP");
  emp.Cancel();
}

// ---------------------------------------------------------------------------------------------
// Bank accounts

TEST_F(CompanionTest, MainAndSecondAccountsAreOneRecordEach) {
  // The main account has BANK_CODE equal to the employee code and the second account an empty one.
  // The 7375 write replaces the CHEQ main record, and the second 7171 write updates the same
  // record to branch 009. That branch is not in PAY_BANK yet is stored, so only the bank id is
  // checked here.
  openScreen();
  employee("E1");
  insert("PAY_BANK", {{"BANK_ID", "7375"}, {"BANK_BRANCH", "001"}, {"BANK_NAME", "A BANK"}});
  insert("PAY_BANK", {{"BANK_ID", "7171"}, {"BANK_BRANCH", "002"}});
  session->WriteBankAccount("E1", "CHEQ", "", "", "100");  // the default main record of a new employee
  session->WriteBankAccount("E1", "7375", "001", "111-1", "100");
  session->WriteBankAccount("E1", "7171", "", "222-2", "0");
  session->WriteBankAccount("E1", "7171", "009", "333-3", "0");  // a later second account: same record
  EXPECT_EQ(rows("SELECT EMP_CODE, BANK_CODE, BANK_ID, BANK_BRANCH, BANK_AC_NO, PERCENT FROM EMP_BNK ORDER BY BANK_CODE"),
            (Lines{"E1||7171|009|333-3|0", "E1|E1|7375|001|111-1|100"}));
  EXPECT_TRUE(errorRows().empty());
}

// Unknown ids are reported with the field they came from: BANK_ID for the main account and for the
// payment, BANK_ID2 for the second account. None of the three writes a record, so only the CHEQ
// record remains.
TEST_F(CompanionTest, AnUnknownBankCodeIsReportedAndItsAccountNotWritten) {
  openScreen();
  employee("E1");
  session->WriteBankAccount("E1", "CHEQ", "", "", "100");
  session->WriteBankAccount("E1", "9999", "001", "111-1", "100");
  session->WriteBankAccount("E1", "8888", "", "222-2", "0");
  session->WriteBankPayment("DIRECT DEPOSIT", "1", "E1", "7777", "001", "333", "", "10");
  EXPECT_EQ(errorRows(), (Lines{"Employee# E1 Undefined Bank Name : 9999 FIELD : BANK_ID",
                                      "Employee# E1 Undefined Bank Name : 8888 FIELD : BANK_ID2",
                                      "Employee# E1 Undefined Bank Name : 7777 FIELD : BANK_ID"}));
  EXPECT_EQ(rows("SELECT BANK_CODE, BANK_ID, BANK_AC_NO, PERCENT FROM EMP_BNK"), Lines{"E1|CHEQ||100"});
}

// The payment method matches in either letter case. The amount 1500.50 is stored, and the main
// account keeps percent 100.
TEST_F(CompanionTest, DirectDepositKeepsTheWholeShareOnTheMainAccount) {
  openScreen();
  employee("E1");
  insert("PAY_BANK", {{"BANK_ID", "7375"}, {"BANK_BRANCH", "12345"}});
  session->WriteBankAccount("E1", "CHEQ", "", "", "100");
  session->WriteBankPayment("Direct Deposit", "1", "E1", "7375", "12345", "555-5", "", "1500.50");
  EXPECT_EQ(rows("SELECT BANK_CODE, BANK_ID, BANK_BRANCH, BANK_AC_NO, PERCENT, AMOUNT FROM EMP_BNK"),
            Lines{"E1|7375|12345|555-5|100|1500.5"});
  // A long branch is stored and reported.
  EXPECT_EQ(errorRows(), Lines{"Employee# E1 Bank Branch 12345 Exceeds Max 3 Chars"});
}

// "check" in lower case counts as a cheque. The bank text "unknown" is not reported, and
// EMPLOYEE.BANK_ID changes from 7375 to CHEQ.
TEST_F(CompanionTest, ChequePaymentInAnyCaseSetsChequeOnTheAccountAndTheEmployee) {
  openScreen();
  employee("E1", {{"BANK_ID", "7375"}});
  session->WriteBankPayment("check", "1", "E1", "unknown", "", "", "", "");
  EXPECT_EQ(rows("SELECT BANK_CODE, BANK_ID FROM EMP_BNK"), Lines{"E1|CHEQ"});
  EXPECT_EQ(rows("SELECT BANK_ID FROM EMPLOYEE WHERE EMP_NO = 'E1'"), Lines{"CHEQ"});
  EXPECT_TRUE(errorRows().empty());
}

// ---------------------------------------------------------------------------------------------
// Organisation codes, career values and cost-centre rows

TEST_F(CompanionTest, CodesGoOnTheLatestCareerRowAndANewEmployeesNameIsReordered) {
  openScreen();
  insert("EMP_PROS", {{"EMP_CODE", "E1"}, {"PAY_EFFECTIVE_DATE", "2020-01-01"}, {"DEPARTMENT", "OLD"}});
  insert("EMP_PROS", {{"EMP_CODE", "E1"}, {"PAY_EFFECTIVE_DATE", "2021-03-01"}, {"DEPARTMENT", "OLD"}});
  insert("EMP_PROS", {{"EMP_CODE", "E2"}, {"PAY_EFFECTIVE_DATE", "2022-01-01"}, {"DEPARTMENT", "OTHER"}});
  employee("E1", {{"DEPARTMENT_CODE", "FIN"}, {"DIVISION_CODE", "DIV"}, {"COMPANY_CODE", "CO"}, {"SURNAME", "FAMILY"},
                  {"EMP_NAME", "GIVEN FAMILY"}});
  // The test orders the career table by employee, date and ID before the call.
  session->AdsTableCareer.setIndexFieldNames("EMP_CODE;PAY_EFFECTIVE_DATE;ID");
  session->State.NewEmployee = true;
  session->CopyCodesToLatestCareer();
  // Only E1's 2021-03-01 row takes the codes. E1's older row and E2's later-dated row keep theirs.
  // Dates come back in the short date format, so 2021-03-01 reads 01/03/2021.
  EXPECT_EQ(rows("SELECT EMP_CODE, PAY_EFFECTIVE_DATE, DEPARTMENT, DIVISION, COMPANY FROM EMP_PROS ORDER BY ID"),
            (Lines{"E1|01/01/2020|OLD||", "E1|01/03/2021|FIN|DIV|CO", "E2|01/01/2022|OTHER||"}));
  // For a new employee, EMP_NAME "GIVEN FAMILY" with SURNAME FAMILY becomes "FAMILY GIVEN".
  EXPECT_EQ(rows("SELECT EMP_NAME FROM EMPLOYEE"), Lines{"FAMILY GIVEN"});
}

// Dates are built from today so the test holds on any day.
TEST_F(CompanionTest, CareerValueIsTheRowThatHoldsAtTheEndOfThisMonth) {
  openScreen();
  const QDate today = QDate::currentDate();
  const QString pastYear = QDate(today.year() - 1, 1, 1).toString(Qt::ISODate);
  const QString recent = today.addMonths(-1).toString(Qt::ISODate);
  insert("EMP_PROS", {{"EMP_CODE", "E1"}, {"PAY_EFFECTIVE_DATE", pastYear}, {"COST_CENTRE", "C1"}});
  insert("EMP_PROS", {{"EMP_CODE", "E1"}, {"PAY_EFFECTIVE_DATE", recent}, {"COST_CENTRE", "C2"}});
  // With rows from last year and last month only, last month's C2 is returned.
  EXPECT_EQ(session->GetCareerValue("E1", "COST_CENTRE"), "C2");
  insert("EMP_PROS", {{"EMP_CODE", "E1"}, {"PAY_EFFECTIVE_DATE", QDate(today.year() + 1, 1, 1).toString(Qt::ISODate)},
                      {"COST_CENTRE", "C3"}});
  insert("EMP_PROS", {{"EMP_CODE", "E1"}, {"PAY_EFFECTIVE_DATE", QDate(today.year() + 2, 1, 1).toString(Qt::ISODate)},
                      {"COST_CENTRE", "C4"}});
  // Once rows dated next year and the year after exist, the earlier of them, C3, is returned.
  EXPECT_EQ(session->GetCareerValue("E1", "COST_CENTRE"), "C3");
  insert("EMP_PROS", {{"EMP_CODE", "E2"}, {"PAY_EFFECTIVE_DATE", QDate(today.year() + 1, 2, 1).toString(Qt::ISODate)},
                      {"COST_CENTRE", "F1"}});
  insert("EMP_PROS", {{"EMP_CODE", "E2"}, {"PAY_EFFECTIVE_DATE", QDate(today.year() + 1, 3, 1).toString(Qt::ISODate)},
                      {"COST_CENTRE", "F2"}});
  // E2 has only later rows, and the earlier one, F1, is returned. An employee without rows gives
  // an empty text.
  EXPECT_EQ(session->GetCareerValue("E2", "COST_CENTRE"), "F1");
  EXPECT_EQ(session->GetCareerValue("NOBODY", "COST_CENTRE"), "");
}

TEST(CostCentreMonths, AStandAloneRunStartsAtThePeriodsOwnMonth) {
  // A nonzero payroll month is used as given. Month 0 takes the month from the period, 7 for
  // 202107, and a zero period gives 0.
  EXPECT_EQ(vh::FirstCostCentreMonth(11, 202107), 11);
  EXPECT_EQ(vh::FirstCostCentreMonth(0, 202107), 7);
  EXPECT_EQ(vh::FirstCostCentreMonth(0, 0), 0);
  EXPECT_EQ(vh::CostCentrePeriods("2021", 11).join(',').toStdString(), "202111,202112");
  // Periods run from the given month to December, so month 13 gives none.
  EXPECT_TRUE(vh::CostCentrePeriods("2021", 13).isEmpty());
}

TEST_F(CompanionTest, NewEmployeeCostCentreRowsReplaceTheYear) {
  // Payroll month 11 writes November and December; a stand-alone run (month 0) starts at the
  // period's own month (July) and never writes "202100". Rows of the year go, other years stay.
  for (const auto& [payMonth, firstMonth] : {std::pair{11, 11}, std::pair{0, 7}}) {
    SCOPED_TRACE(payMonth);
    // Each pass drops the session, the connection and the database folder, so the second month
    // setting starts from a fresh database.
    session.reset();
    delete vh::DataModule1;
    QDir(tmp.filePath("db")).removeRecursively();
    openScreen();
    // HostWord(13) carries the payroll month that the writer reads.
    vh::DataModule1->HostWord(13) = payMonth;
    insert("EMP_PROS", {{"EMP_CODE", "E1"}, {"PAY_EFFECTIVE_DATE", "2020-01-01"}, {"COST_CENTRE", "CC1"}, {"DEPARTMENT", "D1"}});
    insert("COSTCTR", {{"EMPCODE", "E1"}, {"PERIOD", "202103"}, {"COST_CENTRE", "OLD"}});
    insert("COSTCTR", {{"EMPCODE", "E1"}, {"PERIOD", "202012"}, {"COST_CENTRE", "OLD"}});
    employee("E1");
    session->WriteCostCentreRows();
    // The 202012 row of another year stays with an empty department and percent, and the 2021 row
    // OLD is replaced. Each month from firstMonth to 12 gets the career row's CC1 and D1 at 100,
    // padded as 202107 and so on.
    Lines expected{"202012|OLD||"};
    for (int m = firstMonth; m <= 12; ++m) expected.push_back(QStringLiteral("2021%1|CC1|D1|100").arg(m, 2, 10, QChar('0')).toStdString());
    EXPECT_EQ(rows("SELECT PERIOD, COST_CENTRE, DEPARTMENT, percent FROM COSTCTR ORDER BY PERIOD"), expected);
  }
}

TEST_F(CompanionTest, RefreshKeepsTheMonthsBeforeTheRunsPeriod) {
  openScreen();
  insert("EMP_PROS", {{"EMP_CODE", "E1"}, {"PAY_EFFECTIVE_DATE", "2020-01-01"}, {"COST_CENTRE", "NEW"}, {"DEPARTMENT", "D"}});
  for (int m = 1; m <= 12; ++m)
    insert("COSTCTR", {{"EMPCODE", "E1"}, {"PERIOD", QStringLiteral("2020%1").arg(m, 2, 10, QChar('0'))}, {"COST_CENTRE", "OLD"}});
  employee("E1");
  // With a host period of 202007, months 01 to 06 keep OLD and 07 to 12 get the career row's NEW.
  vh::DataModule1->SetHostPeriod(202007);
  session->RefreshCostCentreRows();
  EXPECT_EQ(rows("SELECT PERIOD || ':' || COST_CENTRE FROM COSTCTR ORDER BY PERIOD"), (Lines{"202001:OLD", "202002:OLD", "202003:OLD", "202004:OLD", "202005:OLD", "202006:OLD",
                              "202007:NEW", "202008:NEW", "202009:NEW", "202010:NEW", "202011:NEW", "202012:NEW"}));
}

// ---------------------------------------------------------------------------------------------
// Self-service account and company-switch right

TEST_F(CompanionTest, SelfServiceAccountAndAuditedSwitchRight) {
  writeSettings("[SETTING]\nSWITCHCOMPANIES=CO-A,CO-B\n");
  openScreen();
  employee("E1", {{"EMP_NAME", "ANN LEE"}});
  // SETUP.EMPNAME takes the record's NAME "Ann", while the audit row carries the stored EMP_NAME
  // "ANN LEE". The record's EMAIL fills repemail.
  session->State.EmpRecord.setText("NAME", "Ann");
  session->State.EmpRecord.setText("EMAIL", "ann@example.com");
  session->WriteSelfServiceAccount("E1", "CO-A", "Y", "T");
  EXPECT_EQ(rows("SELECT Empid, Empcom, EMPNAME, CAT, subcom, subcode, repemail FROM SETUP"),
            Lines{"E1|CO-A|Ann|none|CO-A|E1|ann@example.com"});
  EXPECT_EQ(rows("SELECT CATEGORY, PARAM, VALUE FROM E_SETUP0"), Lines{"SwitchCompany|E1|CO-A,CO-B"});
  EXPECT_EQ(rows("SELECT OPERATION, USERID, TABLE_NAME, FIELD_NAME, OLD_VALUE, NEW_VALUE, EMP_NO, EMP_NAME FROM USERAUDIT"),
            Lines{"NEW|SYSTEM|E_SETUP0|SwitchCompany||CO-A,CO-B|E1|ANN LEE"});

  // A second grant finds the right in place; "N" takes it away, audited too.
  session->WriteSelfServiceAccount("E1", "CO-A", "Y", "F");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM E_SETUP0"), Lines{"1"});
  // Removing the right deletes its row and audits the old list as OLD_VALUE with an empty
  // NEW_VALUE.
  session->WriteSelfServiceAccount("E1", "CO-A", "N", "F");
  EXPECT_TRUE(rows("SELECT * FROM E_SETUP0").empty());
  EXPECT_EQ(rows("SELECT OPERATION, OLD_VALUE, NEW_VALUE FROM USERAUDIT ORDER BY ID"),
            (Lines{"NEW||CO-A,CO-B", "DELETE|CO-A,CO-B|"}));
  // "N" without a right changes nothing.
  session->WriteSelfServiceAccount("E1", "CO-A", "N", "F");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM USERAUDIT"), Lines{"2"});
  EXPECT_TRUE(errorRows().empty());
}

TEST_F(CompanionTest, NoSwitchRightWithoutACompanyListOrForAnUnknownEmployee) {
  openScreen();
  employee("E1");
  // Without a SWITCHCOMPANIES list, E1 still gets its SETUP row but no right, and an error row
  // names the missing setting.
  session->WriteSelfServiceAccount("E1", "CO-A", "Y", "T");
  // E9 is not in EMPLOYEE, so it gets no SETUP row, only the "not existed!" error row.
  session->WriteSelfServiceAccount("E9", "CO-A", "Y", "T");
  EXPECT_EQ(rows("SELECT Empid FROM SETUP"), Lines{"E1"});
  EXPECT_TRUE(rows("SELECT * FROM E_SETUP0").empty());
  EXPECT_TRUE(rows("SELECT * FROM USERAUDIT").empty());
  EXPECT_EQ(errorRows(),
            (Lines{"Employee# E1 Switch company right not granted: no company list in [SETTING] SWITCHCOMPANIES FIELD : CROSS_DATABASE",
                         "Employee# E9 not existed!"}));
}

}  // namespace
