// The child codes' month rules of the monthly ledger: adoption, shared paternity, extended
// maternity, child-care leave in the first months of service, the extended window and infant care.
#include <gtest/gtest.h>

#include "leave/childcare/ChildLedgerRules.h"
#include "leave/engine/ChildCareContext.h"
#include "tests/leave/ChildCareFixture.h"

namespace {

using vhtest::ChildCareFixture;
using D = QDate;
using Emp = ChildCareFixture::Emp;
using Kid = ChildCareFixture::Kid;

class ChildLedger : public ChildCareFixture {
 protected:
  void SetUp() override {
    ChildCareFixture::SetUp();
    setup("2024", "S", D(2024, 1, 1), D(2024, 12, 31));
  }
  void code(const QString& c, double day, const QString& isEntitled = QString()) {
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DAY\", ISENTITLED) VALUES ('LEA', :C, :D, :I)",
         {{"C", c}, {"D", day}, {"I", isEntitled}});
  }
  // Runs the eligibility and twelve months of the code; the month's ENTITLE_DAY, or -1 when no
  // child rule applied.
  std::vector<double> run(const QString& c, double day, const QString& isEntitled = QString()) {
    engine->Key.ProcessEmpNo = "E1";
    engine->Key.ProcessFinYear = "2024";
    engine->Key.ProcessPeriod = "202401";
    engine->Key.ProcessLvCode = c;
    vh::leave::SetupYear& y = engine->Year;
    y.YearStartYear = 2024;
    y.YearStartMonth = 1;
    y.YearEndYear = 2024;
    y.YearEndMonth = 12;
    y.YearStartIndex = 2024 * 12 + 1;
    y.YearEndIndex = 2024 * 12 + 12;
    y.SetupStartDate = D(2024, 1, 1);
    y.SetupEndDate = D(2024, 12, 31);
    y.PaternityWeeks = "2";
    vh::leave::ChildEligibilityBeforeLedger(*engine);
    vh::leave::ChildLedgerMonth m;
    m.CodeRowFound = true;
    m.CodeDay = vh::Currency::fromDouble(day);
    m.HasIsEntitled = true;
    m.IsEntitled = isEntitled;
    std::vector<double> out;
    vh::db::Table& t = engine->wwTableLVTX;
    for (int n = 1; n <= 12; ++n) {
      m.MonthNo = n;
      const QString key = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
      if (t.FindKey({"2024", "E1", c, "2024", key})) {
        t.Edit();
      } else {
        t.Append();
        t.FieldByName("FIN_PERIOD").SetAsString("2024");
        t.FieldByName("EMPCODE").SetAsString("E1");
        t.FieldByName("LEAVE_CODE").SetAsString(c);
        t.FieldByName("YEAR").SetAsString("2024");
        t.FieldByName("MONTH").SetAsString(key);
        t.FieldByName("TXTAKE").SetAsFloat(0);
      }
      vh::leave::LedgerRow row;
      row.TXTAKE = t.FieldByName("TXTAKE").AsCurrency();
      const bool applied = vh::leave::ApplyChildMonthRule(*engine, m, row);
      // Stored as the engine stores a month: the figures the rule wrote.
      for (const char* name : vh::leave::LedgerRow::kFieldNames)
        if (row.written(name)) t.FieldByName(name).SetAsCurrency(row.at(name));
      out.push_back(applied ? t.FieldByName("ENTITLE_DAY").AsFloat() : -1);
      t.Post();
    }
    return out;
  }
  static std::vector<double> each(double d) { return std::vector<double>(12, d); }
};

TEST_F(ChildLedger, AdoptionSharedPaternityAndExtendedMaternity) {
  Emp mother;
  mother.dwpw = 5.5;
  emp(mother);
  code("ACHILD", 0);
  code("SPATE", 0);
  code("EMATE", 0);
  create();
  EXPECT_EQ(run("ACHILD", 0), each(28));  // no eligible child: 28 days still
  child("E1", {D(2023, 2, 1), "SING", true, D(2023, 3, 1)});
  EXPECT_EQ(run("ACHILD", 0), each(84));
  exec("DELETE FROM FAMILY");
  child("E1", {D(2023, 6, 1), "SING", false, D(), true});
  EXPECT_EQ(run("EMATE", 0), each(22));  // shared parental leave: 44 - 4 x 5.5
  exec("UPDATE FAMILY SET Shared_PL = 0");
  EXPECT_EQ(run("EMATE", 0), each(44));

  exec("UPDATE EMPLOYEE SET SEX='M', DAY_WORK_PERWEEK=5");
  engine->wwTableEmployee.Close();
  engine->wwTableEmployee.Open();
  exec("UPDATE FAMILY SET Shared_PL = 1, BIRTH_DATE = :B", {{"B", D(2017, 7, 1)}});
  EXPECT_EQ(run("SPATE", 0), each(20));
  exec("UPDATE FAMILY SET BIRTH_DATE = :B", {{"B", D(2017, 6, 30)}});
  EXPECT_EQ(run("SPATE", 0), each(5));
}

TEST_F(ChildLedger, ChildCareLeaveInTheFirstMonthsOfService) {
  Emp e;
  e.hired = D(2023, 12, 1);
  emp(e);
  child("E1", {D(2020, 6, 1), "MY"});
  code("CHILDLVE", 2, "Y");
  code("ANNU", 14);
  create();
  // Service from December: January and February are the first months, then the code's 2 days.
  EXPECT_EQ(run("CHILDLVE", 2, "Y"), (std::vector<double>{0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}));
  EXPECT_EQ(engine->InYear.ChildEligCode, 2);
  EXPECT_EQ(run("ANNU", 14), each(-1));  // not a child code: the ledger's own rules
}

TEST_F(ChildLedger, ExtendedWindowAndInfantCare) {
  emp({});
  child("E1", {D(2014, 6, 1)});  // nine years old: the 7-to-12-year window
  code("ECHILD", 0);
  code("CHILDLVE", 2);
  code("INFANT", 0);
  create();
  EXPECT_EQ(run("ECHILD", 0), (std::vector<double>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(engine->InYear.ExtendedChildRule);
  EXPECT_DOUBLE_EQ(num("SELECT FULL FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='ECHILD'"), 2);
  EXPECT_EQ(run("CHILDLVE", 2), each(0));  // the window gives no CHILDLVE

  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, FULL) VALUES ('E1', '2024', 'INFANT', 12)");
  EXPECT_EQ(run("INFANT", 0), each(0));  // the child is too old
  // FULL comes from the entitlement calculation before the ledger runs.
  exec("UPDATE FAMILY SET BIRTH_DATE = :B", {{"B", D(2023, 3, 1)}});
  exec("UPDATE EMPENT SET FULL = 12 WHERE LEAVE_CODE = 'INFANT'");
  EXPECT_EQ(run("INFANT", 0), each(12));
}

}  // namespace

namespace {

// With the code EXTCHILD present the child-care object gives the month's days: ECHILD by the
// months of service (a leaver's months after the termination count as the termination month),
// EXTCHILD the code's days in the 7-to-12-year window.
TEST_F(ChildLedger, ChildCareObjectMonthsWhenTheExtendedCodeExists) {
  emp({});
  child("E1", {D(2020, 6, 1)});
  code("EXTCHILD", 2);
  code("ECHILD", 2);
  create();
  EXPECT_EQ(run("ECHILD", 2), each(6));
  EXPECT_EQ(run("EXTCHILD", 2), each(0));
  exec("UPDATE EMPLOYEE SET TERMINATION_DATE = :T", {{"T", D(2024, 6, 20)}});
  engine->wwTableEmployee.Close();
  engine->wwTableEmployee.Open();
  EXPECT_EQ(run("ECHILD", 2), (std::vector<double>{2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3}));
  exec("UPDATE FAMILY SET BIRTH_DATE = :B", {{"B", D(2014, 6, 1)}});
  EXPECT_EQ(run("EXTCHILD", 2), each(2));
  EXPECT_EQ(run("ECHILD", 2), each(0));
}

// A failing EMPENT post is shown with the employee and the code, and the ledger goes on.
TEST_F(ChildCareFixture, AFailingEntitlementPostIsShownAndTheLedgerGoesOn) {
  emp({});
  create();
  obj->ChildLeaveCode = "ECHILD";
  obj->ChildFinYear = "20245";  // wider than FIN_PERIOD: the post is refused
  obj->WriteEntitlementFull(vh::Currency::fromWhole(2));
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].endsWith(" EMPCODE : E1 Leave Code : ECHILD")) << reports[0].toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT"), 0);
  obj->ChildFinYear = "2024";
  obj->WriteEntitlementFull(vh::Currency::fromWhole(2));
  EXPECT_EQ(count("SELECT COUNT(*) FROM EMPENT WHERE FULL = 2"), 1);
}

}  // namespace

namespace {

// The six-day CHILDLVE accrual: long service gets the six days in the first month; a joiner of
// 1 March 2024 accrues by his completed months, the running total never above six.
TEST_F(ChildLedger, SixDayChildCareAccrual) {
  emp({});
  child("E1", {D(2020, 6, 1)});
  code("CHILDLVE", 6);
  create();
  EXPECT_EQ(run("CHILDLVE", 6), (std::vector<double>{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(num("SELECT MAX(TXTOTAL) FROM EMP_LVTX WHERE EMPCODE='E1'"), 6);

  exec("UPDATE EMPLOYEE SET HIRED_DATE = :H WHERE EMP_NO = 'E1'", {{"H", D(2024, 3, 1)}});
  engine->wwTableEmployee.Close();
  engine->wwTableEmployee.Open();
  engine->InYear.HireMonthIndex = 2024 * 12 + 3;
  engine->InYear.TermMonthIndex = 0;
  EXPECT_EQ(run("CHILDLVE", 6), (std::vector<double>{0, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1}));
  EXPECT_DOUBLE_EQ(num("SELECT FULL FROM EMPENT WHERE EMPCODE='E1' AND LEAVE_CODE='CHILDLVE'"), 5);
}

}  // namespace
