// The validation-rule engine, its lookups and its error log, on a payroll database: one table of
// cases per rule, the rows each failure writes, and the lookups' edge cases.
#include <gtest/gtest.h>

#include "core/RuleErrorLog.h"
#include "core/RuleLookups.h"
#include "import/ReaderFixtures.h"
#include "import/rules/ValidationRules.h"

using vh::TemplateRow;
using vh::TemplateRows;
using vh::TRULES_UTIL;

namespace {

// Holds one ImportScreen whose connection every helper shares, so rows inserted by employee() or
// by a test are visible to each engine built here or in runCases.
class RulesTest : public ::testing::Test {
  public:
  vhtest::ImportScreen screen;
  vh::db::Connection& conn() { return screen.connection(); }

  // Inserts one EMPLOYEE row named "Name of " plus empNo; an empty changeDate is stored as NULL,
  // while an empty oldScheme is stored as given, so E3 in the lookup test has no change date at
  // all.
  void employee(const QString& empNo, const QString& nric, const QString& scheme = "ANNUAL",
                const QString& oldScheme = QString(), const QString& changeDate = QString(),
                const QString& hired = "2020-03-01") {
    conn().execSql("INSERT INTO EMPLOYEE (EMP_NO, EMP_NAME, NEW_IC, LEAVE_SCHEME, OLD_LVSCHEME, CHANGE_DATE, HIRED_DATE) "
                   "VALUES (:E, :N, :I, :S, :O, :C, :H)",
                   {{"E", empNo}, {"N", "Name of " + empNo}, {"I", nric}, {"S", scheme}, {"O", oldScheme},
                    {"C", changeDate.isEmpty() ? QVariant() : QVariant(changeDate)}, {"H", hired}});
  }
  // Each call builds a new engine on the shared connection; the unknown-rule test expects building
  // one to leave the run user's error rows empty.
  std::unique_ptr<TRULES_UTIL> engine() {
    return std::make_unique<TRULES_UTIL>(&conn(), vh::DataModule1->HostContext);
  }
  // One template row named FIELD with the rule, its SIZE and CATEGORY, holding value.
  static TemplateRows row(const QString& rule, const QString& value, int size = 0, const QString& category = {},
                          const QString& field = "FIELD") {
    TemplateRow r;
    r.FieldName = field;
    r.ValidationRule = rule;
    r.Size = size;
    r.Category = category;
    r.Value = value;
    TemplateRows rows;
    // The table name set here is the template name that the unknown-rule message quotes, as in
    // "template EMPLOYEE".
    rows.setRows("EMPLOYEE", {r});
    return rows;
  }
  QStringList errors() { return screen.errorRows(); }
};

// An empty rows list means the case must pass: runCases expects ValidateRows to return true
// exactly when no row is expected.
struct RuleCase {
  QString value;
  int size;
  QStringList rows;  // the MSG of each row written, in order
};

// Runs each case on a fresh error log and compares the rows it wrote.
void runCases(RulesTest* t, const QString& rule, const std::vector<RuleCase>& cases, const QString& category = {}) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE((rule + " '" + c.value + "'").toStdString());
    // A new engine per case gives each case an empty error log, so errorRows holds only that
    // case's rows; E9 and f.xlsx are the employee and file every expected message quotes.
    auto e = std::make_unique<TRULES_UTIL>(&t->screen.connection(), vh::DataModule1->HostContext);
    e->Session->SetEmpNo("E9");
    e->Session->SetFileName("f.xlsx");
    TemplateRows rows = RulesTest::row(rule, c.value, c.size, category);
    // With true as its first argument ValidateRows writes its failures to the log; its result is
    // true only when the row broke no rule.
    EXPECT_EQ(e->ValidateRows(true, rows), c.rows.isEmpty());
    EXPECT_EQ(t->screen.errorRows(), c.rows);
  }
}

TEST_F(RulesTest, Gender) {
  // Only upper-case F and M pass; the value is neither trimmed nor case-folded, and "%s" in it is
  // written out literally rather than expanded.
  runCases(this, "GENDER", {{"F", 0, {}}, {"M", 0, {}},
                            {"m", 0, {"Employee# E9 Gender m is invalid! Filename: f.xlsx"}},
                            {" F", 0, {"Employee# E9 Gender  F is invalid! Filename: f.xlsx"}},
                            {"", 0, {"Employee# E9 Gender  is invalid! Filename: f.xlsx"}},
                            {"100%s", 0, {"Employee# E9 Gender 100%s is invalid! Filename: f.xlsx"}}});
}

TEST_F(RulesTest, MinSizeAndExact) {
  // MINSIZE counts the trimmed value: "  ABCD  " gives 4 ≥ 3 and passes, " AB " gives 2 < 3, and
  // the message shows AB trimmed; EXACT also trims, so nine digits between spaces pass while 8 or
  // 10 fail.
  runCases(this, "MINSIZE", {{"ABC", 3, {}}, {"  ABCD  ", 3, {}}, {"", 0, {}},
                             {" AB ", 3, {"Employee# E9 Code# AB is less than 3 lenght! FieldName : FIELD Filename: f.xlsx"}}});
  runCases(this, "EXACT", {{"  123456789  ", 9, {}}, {"x", 0, {}},
                           {"12345678", 9, {"Employee# E9 Code# 12345678 size must be 9 lenght! FieldName :FIELD  Filename: f.xlsx"}},
                           {"1234567890", 9, {"Employee# E9 Code# 1234567890 size must be 9 lenght! FieldName :FIELD  Filename: f.xlsx"}}});
}

TEST_F(RulesTest, EmployeeNumberExists) {
  employee("E100", "S1234567D");
  runCases(this, "EMP_NO_EXIST", {{"E101", 0, {}},
                                  {"", 0, {}},  // an empty number is nobody, never "already existed"
                                  {"E100", 0, {"Employee# E9 Employee# E100 already existed! Filename: f.xlsx"}}});
  // With the CHKLEN form both checks run and write in order: E100 at size 5 is first too short,
  // then a duplicate.
  runCases(this, "EMP_NO_EXIST_CHKLEN",
           {{"E101", 4, {}},
            {"E1", 4, {"Employee# E9 Code# E1 is less than 4 lenght! FieldName : FIELD Filename: f.xlsx"}},
            {"E100", 5, {"Employee# E9 Code# E100 is less than 5 lenght! FieldName : FIELD Filename: f.xlsx",
                         "Employee# E9 Employee# E100 already existed! Filename: f.xlsx"}}});
}

TEST_F(RulesTest, CodesAndMappedCodesByCategory) {
  conn().execSql("INSERT INTO CODE (CATEGORY, CODE) VALUES ('DEPT', 'HR'), ('GRADE', 'G1')");
  conn().execSql("INSERT INTO PSMAPCODE (CATEGORY, PSCODE, QZCODE) VALUES ('DEPT', 'HUMAN', 'HR')");
  // The code must exist within the given category: G1 is only under GRADE, so it fails for DEPT.
  runCases(this, "CODE_NOT_EXIST", {{"HR", 0, {}},
                                    {"G1", 0, {"Employee# E9  Category : DEPT  Code# G1 is not existed! FieldName : FIELD   Filename: f.xlsx"}}},
           "DEPT");
  // Checked against PSMAPCODE's PSCODE column: HUMAN is mapped and passes, while HR, which is only
  // its target code, fails.
  runCases(this, "PSCODE_NOT_EXIST", {{"HUMAN", 0, {}},
                                      {"HR", 0, {"Employee# E9  Category : DEPT  Code# HR is not existed!  Filename: f.xlsx"}}},
           "DEPT");
}

TEST_F(RulesTest, IdentityNumbersRunAllThreeChecksInOrder) {
  employee("E100", "S1234567D");
  employee("E200", "S7654321A");
  employee("E201", "S7654321A");
  // Up to three rows per value: duplicate, format as NRIC or FIN, then exact size; S12 fails
  // format and size but no duplicate row is written.
  runCases(this, "VALIDID",
           {{"S1234567D", 9, {"Employee# E9 NRIC# S1234567D already existed! Filename: f.xlsx"}},  // held by E100
            {"T0123456B", 9, {}},
            {"s1234567d", 9, {"Employee# E9 FIN# s1234567d is invalid! Filename: f.xlsx"}},  // small s: the FIN branch
            {"S12", 9, {"Employee# E9 NRIC# S12 is invalid! Filename: f.xlsx",
                        "Employee# E9 Code# S12 size must be 9 lenght! FieldName :FIELD  Filename: f.xlsx"}},
            {"", 9, {"Employee# E9 FIN#  is invalid! Filename: f.xlsx",
                     "Employee# E9 Code#  size must be 9 lenght! FieldName :FIELD  Filename: f.xlsx"}}});  // empty: no duplicate
  // A value starting with F passes; one starting with X is reported under the FIN message.
  runCases(this, "VALIDNRIC", {{"F1234567N", 9, {}}, {"X1234567N", 9, {"Employee# E9 FIN# X1234567N is invalid! Filename: f.xlsx"}}});

  // The employee's own number is no duplicate; held twice by one employee it is.
  auto e = engine();
  // E100 is the only holder of this number, so its own row does not count.
  EXPECT_FALSE(e->RulesEmployeeUtil->IsNricDuplicate("E100", "S1234567D"));
  // E200 and E201 share this number, so it is a duplicate for E200.
  EXPECT_TRUE(e->RulesEmployeeUtil->IsNricDuplicate("E200", "S7654321A"));
  EXPECT_TRUE(e->RulesEmployeeUtil->IsNricDuplicate("E999", "S1234567D"));
  // A blank number is never a duplicate.
  EXPECT_FALSE(e->RulesEmployeeUtil->IsNricDuplicate("E999", "  "));
}

// Rule names are matched case-sensitively, so "gender" is unknown and is reported once per engine
// even across two calls.
TEST_F(RulesTest, UnknownRulesAreReportedOnceAndDisabledPassesChecksNothing) {
  auto e = engine();
  e->Session->SetEmpNo("E9");
  TemplateRows rows = row("gender", "X");
  EXPECT_FALSE(e->ValidateRows(true, rows));
  EXPECT_FALSE(e->ValidateRows(true, rows));  // the count is per run: still false
  EXPECT_EQ(errors(), QStringList({"Unknown validation rule gender in template EMPLOYEE FIELD : FIELD; the field is not checked by it"}));
  TemplateRows notBlank = row("NOTBLANK", "");
  // NOTBLANK on an empty value fails the row yet writes no log row here.
  EXPECT_FALSE(e->ValidateRows(true, notBlank));
  EXPECT_EQ(errors().size(), 1);  // the text reader's own rule is no unknown rule
  auto quiet = engine();  // a new engine clears the user's rows
  TemplateRows gender = row("GENDER", "X");
  // With reporting off the engine returns true and writes nothing, even for the invalid gender X.
  EXPECT_TRUE(quiet->ValidateRows(false, gender));
  EXPECT_TRUE(errors().isEmpty());
}

// HasRules is read when the engine is built: false with no template, true once a template names a
// rule.
TEST_F(RulesTest, HasRulesFollowsTheTemplateTable) {
  EXPECT_FALSE(engine()->HasRules);
  screen.addTemplate("FAMILY", {{"EMP_NO", "A", 10, "NOTBLANK"}});
  EXPECT_TRUE(engine()->HasRules);
}

// The error log: the user's rows only, both message forms, and a count that grows.
TEST_F(RulesTest, ErrorLogOfTheRunUser) {
  // Seeds rows for two users; building the log removes the session user SYSTEM's rows and keeps
  // OTHER's, so ErrorCount starts at 0.
  conn().execSql("INSERT INTO ERRORLOG (USERID, MSG) VALUES ('OTHER', 'kept'), ('SYSTEM', 'gone')");
  vh::TSESSION_UTIL session(vh::DataModule1->HostContext);
  EXPECT_EQ(session.UserId, "SYSTEM");
  vh::TLOGGER_UTIL logger;
  vh::TERRORLOG_UTIL log(&conn(), &session, &logger);
  EXPECT_EQ(log.ErrorCount(), 0);
  EXPECT_EQ(screen.column("SELECT MSG FROM ERRORLOG WHERE USERID='OTHER'"), QStringList({"kept"}));
  // Percent signs in the employee number, file name, message and category are stored literally in
  // the message.
  session.SetEmpNo("E%s1");
  session.SetFileName("a%d.xlsx");
  logger.SetMessage(0, "Gender %s is invalid!");
  session.SetCategory("SEX%");
  // With a category set, AddError writes the long form with " Category : " and doubled spaces.
  log.AddError();
  session.SetCategory("");
  session.SetEmpNo("");
  // With an empty category the short form is written; an empty employee number still leaves
  // "Employee# " in the text.
  log.AddError();
  EXPECT_EQ(log.ErrorCount(), 2);
  EXPECT_EQ(screen.column("SELECT MSG FROM ERRORLOG WHERE USERID='SYSTEM'"),
            QStringList({"Employee# E%s1  Category : SEX%  Gender %s is invalid!  Filename: a%d.xlsx",
                         "Employee#  Gender %s is invalid! Filename: a%d.xlsx"}));
}

TEST_F(RulesTest, EmployeeLookupLoadsTheLeaveFacts) {
  // EffectiveStartDate is the change date when there is no old scheme, otherwise the hire date; E3
  // has no change date and falls back to its hire date.
  employee("E1", "", "ANNUAL", "", "2021-08-02", "2019-03-01");   // no old scheme: the change date counts
  employee("E2", "", "ANNUAL", "OLD", "2021-08-02", "2019-03-01");  // old scheme: the hire date counts
  employee("E3", "", "ANNUAL", "", "", "2019-07-15");
  vh::TEMPLOYEE_UTIL u(&conn());
  struct Case {
    QString empNo, cutOff;
    bool found;
    QString alloc;
    QDate start;
  };
  const Case cases[] = {
      {"E1", "", true, "ANNUAL", QDate(2021, 8, 2)},
      {"E1", "CUTOFFJULY", true, "ANNUAL_2", QDate(2021, 8, 2)},
      {"E2", "CUTOFFJULY", true, "ANNUAL", QDate(2019, 3, 1)},
      {"E3", "CUTOFFJULY", true, "ANNUAL_2", QDate(2019, 7, 15)},
      {"E9", "", false, "", QDate()},
      {"", "", false, "", QDate()},
  };
  // Unfound numbers, E9 and the empty one, return false and leave the allocation code, start date
  // and name empty even after found employees were loaded on the same object.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.empNo.toStdString() + " " + c.cutOff.toStdString());
    u.CutOffMode = c.cutOff;
    EXPECT_EQ(u.LoadEmployee(c.empNo), c.found);
    EXPECT_EQ(u.AllocCode, c.alloc);
    EXPECT_EQ(u.EffectiveStartDate(), c.start);
    EXPECT_EQ(u.EmpName, c.found ? "Name of " + c.empNo : QString());
  }
  conn().execSql("INSERT INTO CODE (CATEGORY, CODE) VALUES ('DEPT', 'HR')");
  vh::TCodeUtils codes(&conn());
  EXPECT_TRUE(codes.CodeExists("DEPT", "HR"));
  EXPECT_FALSE(codes.CodeExists("GRADE", "HR"));
  // A code inserted after the TCodeUtils was built is still found, so lookups see later writes.
  conn().execSql("INSERT INTO CODE (CATEGORY, CODE) VALUES ('GRADE', 'HR')");  // written later in the run
  EXPECT_TRUE(codes.CodeExists("GRADE", "HR"));
}

}  // namespace
