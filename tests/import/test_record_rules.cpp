// Record rules of the import's tables: the PS_DEFAULT rule kinds, the employee post (change mark,
// identity numbers), "NONE" on new career and employment records, and table encryption on open.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "core/Secrets.h"
#include "core/ServerMod.h"
#include "import/session/ImportSession.h"
#include "import/rules/RecordRules.h"
#include "import/SwitchFixtures.h"
#include "platform/db/Db.h"

using vhtest::SwitchRows;

namespace {

using Values = std::vector<std::pair<QString, QString>>;
// One PS_DEFAULT row. ACTION is "" for a rule that applies on insert and on edit, "NEW" for one
// that applies on insert only, and "OLD" as exercised in the test on inserted employees.
struct Rule {
  QString table, field, value, action;
};

// Each test starts with a temporary settings folder. The payroll database, the global data module
// and the session are made in openScreen.
class RecordRulesTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  std::unique_ptr<vh::ImportSession> session;
  QStringList errors;

  void SetUp() override { vh::setSettingsFolder(tmp.path()); }
  // The session is dropped while the data module it was opened over still exists. The data module
  // is deleted after it, and the settings folder is cleared so no later test uses the removed
  // temporary folder.
  void TearDown() override {
    session.reset();
    delete vh::DataModule1;
    vh::setSettingsFolder(QString());
  }

  // A payroll database at path (a folder, or a ".ADD" file) with the screen on it.
  void openScreen(const SwitchRows& switches = {}, const QString& name = QStringLiteral("db")) {
    const QString path = tmp.filePath(name);
    // Each path gets its own database, so tests that reopen the screen pass a new name per case,
    // and no case sees rows or switches left by another.
    vhtest::makeDatabase(path, switches);
    vh::DataModule1 = new vh::TDataModule1();
    conn().ConnectPath = path;
    conn().connect();
    session = std::make_unique<vh::ImportSession>();
    // Only the message is kept; the other arguments of the sink are ignored, so tests match on
    // message text.
    session->RuleErrorSink = [this](const QString& m, const QString&, bool, const QString&) { errors << m; };
    // The switches are read once here from the new database, so a test that needs other switches
    // has to reopen the screen.
    session->State.Switches.load(conn());
    session->State.VersionId = QStringLiteral("SG");
    session->State.HasConfirmDueDate = true;  // the due-date rule has tests of its own
  }
  vh::db::Connection& conn() { return vh::DataModule1->AdsConnection1; }

  // All rules are replaced rather than added to. The session's rule table is then closed and
  // reopened so it reads the rows just written.
  void setRules(const std::vector<Rule>& rules) {
    conn().execSql(QStringLiteral("DELETE FROM PS_DEFAULT"));
    for (const Rule& r : rules)
      conn().execSql(QStringLiteral("INSERT INTO PS_DEFAULT (TABLENAME, field_name, value, ACTION) VALUES (:T, :F, :V, :A)"),
                     {{"T", r.table}, {"F", r.field}, {"V", r.value}, {"A", r.action}});
    session->AdsTableDefault.Close();
    session->AdsTableDefault.Open();
  }

  // Posts a new employee with the given values through the screen's employee table.
  void postNewEmployee(const QString& empNo, const Values& values) {
    vh::db::Table& emp = session->AdsTableEmp;
    if (!emp.Active()) emp.Open();
    emp.Append();
    emp.FieldByName("EMP_NO").SetAsString(empNo);
    for (const auto& [f, v] : values) emp.FieldByName(f).SetAsString(v);
    emp.Post();
  }
  // FindKey looks the employee up by EMP_NO. An ASSERT in this helper ends only the helper, so the
  // calling test goes on after a failed lookup.
  void editEmployee(const QString& empNo, const Values& values) {
    vh::db::Table& emp = session->AdsTableEmp;
    ASSERT_TRUE(emp.FindKey({empNo}));
    emp.Edit();
    for (const auto& [f, v] : values) emp.FieldByName(f).SetAsString(v);
    emp.Post();
  }
  // A column of the stored employee row as text (dates in the short date session).
  std::string employee(const QString& empNo, const QString& field) {
    vh::db::Query q(&conn(), QStringLiteral("SELECT * FROM EMPLOYEE WHERE EMP_NO = :E"));
    q.ParamByName("E", empNo);
    q.Open();
    return q.FieldByName(field).AsString().toStdString();
  }
};

// Each rule kind on an employee record being inserted: the rules, the file's values, and what
// the record holds after the post.
TEST_F(RecordRulesTest, EachRuleKindOnTheEmployeeRecord) {
  struct Case {
    const char* name;
    std::vector<Rule> rules;
    QString functionId;
    Values given, expected;
  };
  // Some cases as stored: under the MORRICK function a weekly 40 hours becomes 2080 (40 × 52),
  // while 2288 is taken as already yearly and kept. A due date of 31/05/2024 gives a
  // CONFIRM_ON_DATE of 01/06/2024, the day after. The pay-group rule looks up PG1 for 2024, the
  // year of period 202405, and copies its day-rate formula DR1.
  const std::vector<Case> cases = {
      {"generic overwrites the file", {{"EMPLOYEE", "LEAVE_SCHEME", "LS1", ""}}, "", {{"LEAVE_SCHEME", "FILE"}}, {{"LEAVE_SCHEME", "LS1"}}},
      {"empty field_name skipped", {{"EMPLOYEE", "", "X", ""}}, "", {{"LEAVE_SCHEME", "FILE"}}, {{"LEAVE_SCHEME", "FILE"}}},
      {"later rule wins", {{"EMPLOYEE", "PAY_TYPE", "A", ""}, {"EMPLOYEE", "PAY_TYPE", "B", ""}}, "", {}, {{"PAY_TYPE", "B"}}},
      {"SEX M", {{"EMPLOYEE", "SEX", "", ""}}, "", {{"SEX", "M"}, {"SEX_TITLE", "Dr"}}, {{"SEX_TITLE", "Mr"}}},
      {"SEX F", {{"EMPLOYEE", "SEX", "", ""}}, "", {{"SEX", "F"}}, {{"SEX_TITLE", "Miss"}}},
      {"SEX other", {{"EMPLOYEE", "SEX", "", ""}}, "", {{"SEX", "X"}, {"SEX_TITLE", "Dr"}}, {{"SEX", "X"}, {"SEX_TITLE", "Dr"}}},
      {"TERMINATION_DATE with INC_DATE", {{"EMPLOYEE", "TERMINATION_DATE", "", ""}}, "", {{"INC_DATE", "31/03/2024"}},
       {{"TERMINATION_DATE", "31/03/2024"}, {"LAST_PAYMENT_DATE", "31/03/2024"}}},
      {"TERMINATION_DATE without INC_DATE", {{"EMPLOYEE", "TERMINATION_DATE", "", ""}}, "", {{"TERMINATION_DATE", "15/01/2024"}},
       {{"TERMINATION_DATE", "15/01/2024"}, {"LAST_PAYMENT_DATE", ""}}},
      {"REASON_TERMINATE_CODE terminated", {{"EMPLOYEE", "REASON_TERMINATE_CODE", "RESIGN", ""}}, "",
       {{"TERMINATION_DATE", "15/01/2024"}}, {{"REASON_TERMINATE_CODE", "RESIGN"}, {"LAST_PAYMENT_DATE", "15/01/2024"}}},
      {"REASON_TERMINATE_CODE active", {{"EMPLOYEE", "REASON_TERMINATE_CODE", "RESIGN", ""}}, "",
       {{"REASON_TERMINATE_CODE", "NONE"}}, {{"REASON_TERMINATE_CODE", "NONE"}, {"LAST_PAYMENT_DATE", ""}}},
      {"HRS_WORK_PERYEAR weekly, MORRICK", {{"EMPLOYEE", "HRS_WORK_PERYEAR", "999", ""}}, "MORRICK",
       {{"HRS_WORK_PERYEAR", "40"}}, {{"HRS_WORK_PERYEAR", "2080"}}},
      {"HRS_WORK_PERYEAR yearly, MORRICK", {{"EMPLOYEE", "HRS_WORK_PERYEAR", "999", ""}}, "MORRICK",
       {{"HRS_WORK_PERYEAR", "2288"}}, {{"HRS_WORK_PERYEAR", "2288"}}},
      {"HRS_WORK_PERYEAR without MORRICK", {{"EMPLOYEE", "HRS_WORK_PERYEAR", "999", ""}}, "",
       {{"HRS_WORK_PERYEAR", "40"}}, {{"HRS_WORK_PERYEAR", "999"}}},
      {"PROBATION_PRD with due date", {{"EMPLOYEE", "PROBATION_PRD", "6", ""}}, "", {{"CONFIRM_DUE_DATE", "31/05/2024"}},
       {{"PROBATION_PRD", "6"}, {"CONFIRM_ON_DATE", "01/06/2024"}}},
      {"PROBATION_PRD without due date", {{"EMPLOYEE", "PROBATION_PRD", "6", ""}}, "", {},
       {{"PROBATION_PRD", "6"}, {"CONFIRM_ON_DATE", ""}}},
      {"PAY_GROUP copies the pay group", {{"EMPLOYEE", "PAY_GROUP", "", ""}}, "", {{"PAY_GROUP", "PG1"}},
       {{"PAY_GROUP", "PG1"}, {"DAYRATE_FMLR_CODE", "DR1"}, {"HRS_WORK_PERYEAR", "2080"}}},
      {"other tables' rules", {{"EMP_PROS", "LEAVE_SCHEME", "X", ""}}, "", {{"LEAVE_SCHEME", "FILE"}}, {{"LEAVE_SCHEME", "FILE"}}},
  };
  // One screen serves every case. The rules are replaced per case, and each case posts a new
  // employee number (E1, E2, …) so no insert meets an earlier row.
  openScreen();
  session->State.PeriodText = QStringLiteral("202405");
  conn().execSql(QStringLiteral("INSERT INTO PGRP_HDR (PAY_GROUP, YEAR, DAILR_RATE_FORMULA, OT_FORMULA) VALUES ('PG1', '2024', 'DR1', '4')"));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setRules(c.rules);
    session->State.FunctionId = c.functionId;
    const QString empNo = QStringLiteral("E%1").arg(++n);
    postNewEmployee(empNo, c.given);
    for (const auto& [f, v] : c.expected) EXPECT_EQ(employee(empNo, f), v.toStdString()) << f.toStdString();
  }
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// The "" rule and the "OLD" rule both apply when E2 is edited; the "NEW" rule applies only to the
// inserted E1, so E2 keeps its own BENEFIT_SCHEME.
TEST_F(RecordRulesTest, ActionNewRulesApplyToInsertedEmployeesOnly) {
  openScreen();
  setRules({{"EMPLOYEE", "LEAVE_SCHEME", "LS1", ""}, {"EMPLOYEE", "BENEFIT_SCHEME", "B1", "NEW"}, {"EMPLOYEE", "PAY_TYPE", "P1", "OLD"}});
  postNewEmployee("E1", {});
  EXPECT_EQ(employee("E1", "BENEFIT_SCHEME"), "B1");

  // E2 is inserted by SQL, not through the screen's table, so no rules run until the edit below.
  conn().execSql(QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, BENEFIT_SCHEME) VALUES ('E2', 'OWN')"));
  editEmployee("E2", {{"LEAVE_SCHEME", "FILE"}});
  EXPECT_EQ(employee("E2", "LEAVE_SCHEME"), "LS1");
  EXPECT_EQ(employee("E2", "BENEFIT_SCHEME"), "OWN");
  EXPECT_EQ(employee("E2", "PAY_TYPE"), "P1");
}

// The probation rule reads the due date before the post recomputes it from the new period.
TEST_F(RecordRulesTest, ProbationRuleReadsTheDueDateBeforeItIsRecomputed) {
  openScreen();
  session->State.HasConfirmDueDate = false;
  setRules({{"EMPLOYEE", "PROBATION_PRD", "6", ""}});
  postNewEmployee("E1", {{"HIRED_DATE", "15/01/2024"}, {"PROBATION_PRD", "3"}, {"CONFIRM_DUE_DATE", "14/04/2024"}});
  EXPECT_EQ(employee("E1", "CONFIRM_ON_DATE"), "15/04/2024");
  EXPECT_EQ(employee("E1", "CONFIRM_DUE_DATE"), "14/07/2024");
}

// There are four bad rules: an unknown field, a probation period that is not a number, a date that
// is not a date, and SEX on the allowance table. Each is reported once, even though two employees
// and two allowances are posted. The posts all succeed, the file's values survive on E1, and the
// good LEAVE_SCHEME rule still applies.
TEST_F(RecordRulesTest, ARuleThatCannotApplyIsReportedOnceAndThePostGoesOn) {
  openScreen();
  setRules({{"EMPLOYEE", "NO_SUCH_FIELD", "1", ""},
            {"EMPLOYEE", "PROBATION_PRD", "six", ""},
            {"EMPLOYEE", "HIRED_DATE", "not a date", ""},
            {"EMPLOYEE", "LEAVE_SCHEME", "LS1", ""},
            {"EMP_ALW", "SEX", "", ""}});
  postNewEmployee("E1", {{"PROBATION_PRD", "3"}, {"HIRED_DATE", "15/01/2024"}, {"CONFIRM_DUE_DATE", "14/04/2024"},
                         {"CONFIRM_ON_DATE", "20/04/2024"}});
  postNewEmployee("E2", {});
  // The bad rules change nothing; the good one still applies.
  EXPECT_EQ(employee("E1", "PROBATION_PRD"), "3");
  EXPECT_EQ(employee("E1", "HIRED_DATE"), "15/01/2024");
  EXPECT_EQ(employee("E1", "CONFIRM_ON_DATE"), "20/04/2024");
  EXPECT_EQ(employee("E2", "LEAVE_SCHEME"), "LS1");

  vh::db::Table& alw = session->AdsTableEmpAllw;
  alw.Open();
  for (const char* code : {"A1", "A2"}) {
    alw.Append();
    alw.FieldByName("EMP_NO").SetAsString("E1");
    alw.FieldByName("ALLOW_CODE").SetAsString(code);
    alw.Post();
  }
  EXPECT_EQ(alw.RecordCount(), 2);

  ASSERT_EQ(errors.size(), 4) << errors.join('\n').toStdString();
  const QStringList expected = {"Table : EMPLOYEE Field : NO_SUCH_FIELD Value : 1", "Table : EMPLOYEE Field : PROBATION_PRD Value : six",
                                "Table : EMPLOYEE Field : HIRED_DATE Value : not a date", "Table : EMP_ALW Field : SEX Value : "};
  // Each error is checked only for the part naming the table, field and value, so other wording
  // around it may differ.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(errors[i].contains(expected[i])) << errors[i].toStdString();
}

// With several ALLOW_CODE rules, an allowance appended with any one of their values is marked "S"
// in IS_PAY_MONTHLY, and OTH matches none of them.
TEST_F(RecordRulesTest, SeveralAllowCodeRulesMarkNewAllowancesOnly) {
  openScreen();
  setRules({{"EMP_ALW", "ALLOW_CODE", "TRN", ""}, {"EMP_ALW", "ALLOW_CODE", "MEAL", ""}});
  vh::db::Table& alw = session->AdsTableEmpAllw;
  alw.Open();
  for (const char* code : {"TRN", "MEAL", "OTH"}) {
    alw.Append();
    alw.FieldByName("EMP_NO").SetAsString("E1");
    alw.FieldByName("ALLOW_CODE").SetAsString(code);
    alw.Post();
  }
  auto monthly = [&](const char* code) {
    EXPECT_TRUE(alw.Locate("ALLOW_CODE", QString::fromLatin1(code)));
    return alw.FieldByName("IS_PAY_MONTHLY").AsString();
  };
  EXPECT_EQ(monthly("TRN"), "S");
  EXPECT_EQ(monthly("MEAL"), "S");
  EXPECT_EQ(monthly("OTH"), "");
  // An allowance row that is edited gets no rules.
  ASSERT_TRUE(alw.Locate("ALLOW_CODE", QStringLiteral("OTH")));
  // Changing the code on an edit to a rule's value "MEAL" still leaves IS_PAY_MONTHLY empty.
  alw.Edit();
  alw.FieldByName("ALLOW_CODE").SetAsString("MEAL");
  alw.Post();
  EXPECT_EQ(alw.FieldByName("ALLOW_CODE").AsString(), "MEAL");
  EXPECT_EQ(alw.FieldByName("IS_PAY_MONTHLY").AsString(), "");
}

// Career rules apply to new career rows only, and a pay-group rule there leaves the employee alone.
TEST_F(RecordRulesTest, CareerRulesApplyToNewRowsAndNeverEditTheEmployee) {
  openScreen();
  session->State.PeriodText = QStringLiteral("202405");
  conn().execSql(QStringLiteral("INSERT INTO PGRP_HDR (PAY_GROUP, YEAR, DAILR_RATE_FORMULA, OT_FORMULA) VALUES ('PG1', '2024', 'DR1', '4')"));
  conn().execSql(QStringLiteral("INSERT INTO EMPLOYEE (EMP_NO, PAY_GROUP, HRS_WORK_PERYEAR) VALUES ('E1', 'PG1', 40)"));
  setRules({{"EMP_PROS", "GRADE", "G1", ""}, {"EMP_PROS", "PAY_GROUP", "", ""}});
  session->AdsTableEmp.Open();
  // The employee table is positioned on E1 before the career post, so the checks below can show
  // that a career pay-group rule neither edits it nor fills its hours or day-rate formula.
  ASSERT_TRUE(session->AdsTableEmp.FindKey({QStringLiteral("E1")}));

  vh::db::Table& career = session->AdsTableCareer;
  career.Open();
  career.Append();
  career.FieldByName("EMP_CODE").SetAsString("E1");
  career.Post();
  EXPECT_EQ(career.FieldByName("GRADE").AsString(), "G1");
  career.Edit();
  career.FieldByName("GRADE").SetAsString("G2");
  career.Post();
  EXPECT_EQ(career.FieldByName("GRADE").AsString(), "G2");

  EXPECT_EQ(session->AdsTableEmp.State(), vh::db::DatasetState::Browse);
  EXPECT_EQ(employee("E1", "HRS_WORK_PERYEAR"), "40");
  EXPECT_EQ(employee("E1", "DAYRATE_FMLR_CODE"), "");
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A present UPDATEC switch, even "NO", turns a new employee's empty or "X" mark into "L" but keeps
// "C". Without the switch the given value is stored as it stands. Each case reopens on its own
// database (db0, db1, …) because the switches are read when the screen opens.
TEST_F(RecordRulesTest, UpdatecMarksChangedEmployeesAndKeepsTheCareerMark) {
  struct Case {
    SwitchRows switches;
    QString given, expected;
  };
  const std::vector<Case> cases = {
      {{{"UPDATEC", "NO"}}, "", "L"},  // present whatever its value
      {{{"UPDATEC", "YES"}}, "C", "C"},
      {{{"UPDATEC", "YES"}}, "X", "L"},
      {{}, "", ""},
      {{}, "C", "C"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    session.reset();
    delete vh::DataModule1;
    openScreen(c.switches, QStringLiteral("db%1").arg(n++));
    postNewEmployee("E1", {{"IS_CHG_SOCSO", c.given}});
    EXPECT_EQ(employee("E1", "IS_CHG_SOCSO"), c.expected.toStdString());
    // An existing record marked "C" by the career import keeps it through a later post.
    editEmployee("E1", {{"IS_CHG_SOCSO", "C"}});
    editEmployee("E1", {{"EMP_NAME", "Changed"}});
    EXPECT_EQ(employee("E1", "IS_CHG_SOCSO"), "C");
  }
}

// Under "SG" the tax number fills both NEW_IC and E_PASS. Under "MY" NEW_IC stays empty and E_PASS
// takes the tax number, else the work pass before the passport. Values the file gives for NEW_IC
// or E_PASS are kept. The version is changed on the same session between posts.
TEST_F(RecordRulesTest, IdentityNumbersFillNewIcAndEPass) {
  struct Case {
    QString version;
    Values given;
    QString newIc, ePass;
  };
  const std::vector<Case> cases = {
      {"SG", {{"INCOME_TAX_AC_NO", "T1"}}, "T1", "T1"},
      {"MY", {{"INCOME_TAX_AC_NO", "T1"}}, "", "T1"},
      {"MY", {{"EMP_PASS_AC_NO", "W1"}, {"PASSPORT_NO", "P1"}}, "", "W1"},
      {"MY", {{"PASSPORT_NO", "P1"}}, "", "P1"},
      {"SG", {{"NEW_IC", "S1"}, {"INCOME_TAX_AC_NO", "T1"}, {"E_PASS", "OWN"}}, "S1", "OWN"},
      {"SG", {}, "", ""},
  };
  openScreen();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    session->State.VersionId = c.version;
    const QString empNo = QStringLiteral("E%1").arg(++n);
    postNewEmployee(empNo, c.given);
    EXPECT_EQ(employee(empNo, "NEW_IC"), c.newIc.toStdString());
    EXPECT_EQ(employee(empNo, "E_PASS"), c.ePass.toStdString());
  }
}

// The defaults appear as soon as the row is appended, before anything is set or posted. Columns
// given a value, like DEPARTMENT, keep it through the post, while the untouched COMPANY keeps
// "NONE".
TEST_F(RecordRulesTest, NewCareerAndEmploymentRecordsStartWithNoneInShortCodeColumns) {
  openScreen();
  vh::db::Table& career = session->AdsTableCareer;
  career.Open();
  career.Append();
  for (const char* f : {"EMP_CODE", "CODE", "DEPARTMENT", "OLD_SCALE"}) EXPECT_EQ(career.FieldByName(f).AsString(), "NONE") << f;
  for (const char* f : {"IMPORT_YEAR", "REMARKS"}) EXPECT_EQ(career.FieldByName(f).AsString(), "") << f;
  EXPECT_EQ(career.FieldByName("SALTYPE").AsString(), "M");
  EXPECT_EQ(career.FieldByName("PERCENT").AsFloat(), 100.0);
  career.FieldByName("EMP_CODE").SetAsString("E1");
  career.FieldByName("DEPARTMENT").SetAsString("FIN");
  career.Post();
  EXPECT_EQ(career.FieldByName("DEPARTMENT").AsString(), "FIN");
  EXPECT_EQ(career.FieldByName("COMPANY").AsString(), "NONE");

  vh::db::Table& employment = session->AdsTableEmploymt;
  employment.Open();
  employment.Append();
  EXPECT_EQ(employment.FieldByName("EMP_NO").AsString(), "NONE");
  EXPECT_EQ(employment.FieldByName("TENURE_SERV").AsString(), "NONE");
  EXPECT_EQ(employment.FieldByName("STATE").AsString(), "");  // 8 characters, yet emptied
  EXPECT_EQ(employment.FieldByName("SHIFT_WORKER").AsString(), "");
  // The employment row is cancelled, so only its defaults are checked and no row is stored.
  employment.Cancel();
}

// A folder of free tables and a ".ADD" dictionary are both opened. On free tables each of the
// eight tables is encrypted when opened and takes the query password; in the dictionary none is.
TEST_F(RecordRulesTest, TablesAreEncryptedOnOpenOnFreeTablesOnly) {
  for (const QString& name : {QStringLiteral("free"), QStringLiteral("dict/PAY.ADD")}) {
    SCOPED_TRACE(name.toStdString());
    session.reset();
    delete vh::DataModule1;
    openScreen({}, name);
    const bool free = !name.endsWith(".ADD");
    std::vector<std::pair<vh::db::Table*, QString>> tables = {
        {&session->AdsTableEmp, "EMPLOYEE"},      {&session->AdsTableCareer, "EMP_PROS"}, {&session->AdsTableEmploymt, "EMPLOYMT"},
        {&session->AdsTableEmpMISC, "EMPMISC"},   {&session->AdsTableEmpBank, "EMP_BNK"}, {&session->AdsTableEmpAllw, "EMP_ALW"},
        {&session->TableUserAudit, "USERAUDIT"},  {&session->AdsTableEmpserv, "EMPSERV"}};
    for (auto& [table, tableName] : tables) {
      table->Open();
      EXPECT_EQ(conn().isEncrypted(tableName), free) << tableName.toStdString();
      if (free) EXPECT_TRUE(conn().checkPassword(tableName, vh::Secrets::queryPassword()));
    }
  }
}

TEST_F(RecordRulesTest, ListingHeadingIsTheCompanyOfPaypara1) {
  openScreen();
  // The heading stays empty until the PAYPARA1 table is opened, even after a row is inserted; then
  // it shows that row's COMPANY.
  EXPECT_EQ(session->ppLabel1GetText(), "");  // not open
  conn().execSql(QStringLiteral("INSERT INTO PAYPARA1 (YEAR, COMPANY) VALUES ('2024', 'ACME TRADING PTE LTD')"));
  vh::DataModule1->AdsTablePara.Open();
  EXPECT_EQ(session->ppLabel1GetText(), "ACME TRADING PTE LTD");
}

}  // namespace
