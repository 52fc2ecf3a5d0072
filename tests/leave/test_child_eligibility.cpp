// Child eligibility: families around each age limit, citizenship, adoption, births around the
// three-month rule, several children, and the family rows of the employee being processed.
#include <gtest/gtest.h>

#include "leave/engine/ChildCareContext.h"
#include "tests/leave/ChildCareFixture.h"

namespace {

using vhtest::ChildCareFixture;
using D = QDate;
using Emp = ChildCareFixture::Emp;
using Kid = ChildCareFixture::Kid;

const D kJan1(2024, 1, 1);

// One employee with one child per case, code, age limit and expected result on 1 January 2024.
TEST_F(ChildCareFixture, AgeLimitsOfTheChildCareCodes) {
  struct Case {
    const char* code;
    int limit;
    Kid kid;
    int expected;
    const char* why;
  } cases[] = {
      {"ECHILD", 8, {D(2017, 1, 1)}, 0, "seventh birthday on the day: no longer under seven"},
      {"ECHILD", 8, {D(2017, 1, 2)}, 3, "a day younger: still under seven"},
      {"ECHILD", 8, {D(2017, 1, 2), "MY"}, 2, "non-citizen child"},
      {"ECHILD", 8, {D(2018, 1, 2), "SING", false, D(), false, true}, 3, "six-year bound: under six"},
      {"ECHILD", 8, {D(2018, 1, 1), "SING", false, D(), false, true}, 0, "six-year bound: sixth birthday"},
      {"CHILDLVE", 88, {D(2017, 1, 1)}, 3, "window: seventh birthday on the day"},
      {"CHILDLVE", 88, {D(2012, 1, 1)}, 3, "window: twelfth birthday on the day"},
      {"CHILDLVE", 88, {D(2011, 12, 31)}, 0, "window: a day past twelve"},
      {"CHILDLVE", 88, {D(2017, 1, 2)}, 0, "window: not yet seven"},
      {"FAMILY", 12, {kJan1.addDays(-4380)}, 0, "exactly 12.00 years"},
      {"FAMILY", 12, {kJan1.addDays(-4384)}, 3, "12.01 years"},
      {"ECHILD", 8, {D(), "SING", false, D(), false, false, "Nameless"}, 0, "no birth date: never a young child"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString e = QStringLiteral("E%1").arg(++n);
    Emp x;
    x.no = e;
    emp(x);
    child(e, c.kid);
  }
  create("202401", "E1");
  n = 0;
  for (const Case& c : cases) {
    const QString e = QStringLiteral("E%1").arg(++n);
    on(e);
    EXPECT_EQ(elig(c.code, c.limit, e), c.expected) << c.why;
  }
  EXPECT_EQ(reports, QStringList{"Employee# E12 Child Nameless has no birth date: not counted as a young child"});
  // An employee with no child: FAMILY 3, the other codes 0.
  Emp none;
  none.no = "E99";
  emp(none);
  engine->wwTableEmployee.Close();
  engine->wwTableEmployee.Open();
  on("E99");
  EXPECT_EQ(elig("FAMILY", 12, "E99"), 3);
  EXPECT_EQ(elig("ECHILD", 8, "E99"), 0);
}

TEST_F(ChildCareFixture, TheSecondChildIsTestedWhenOnlyItIsACitizen) {
  emp({});
  child("E1", {D(2020, 5, 1), "MY", false, D(), false, false, "Young"});
  child("E1", {D(2019, 5, 1), "SG-PR", false, D(), false, false, "Older"});
  Emp two;
  two.no = "E2";
  emp(two);
  child("E2", {D(2020, 5, 1), "MY"});
  child("E2", {D(2019, 5, 1), "IN"});
  create();
  EXPECT_EQ(elig("ECHILD", 8), 3);
  EXPECT_EQ(obj->EligibleChild.NAME, "Older");
  EXPECT_EQ(elig("INFANT", 8), 2);  // other codes test the youngest
  on("E2");
  EXPECT_EQ(elig("ECHILD", 8, "E2"), 2);
  // Every child a citizen when nationality is ignored, but not for EMATE.
  obj->Nationality = "ALL";
  EXPECT_EQ(elig("ECHILD", 8, "E2"), 3);
}

TEST_F(ChildCareFixture, AdoptionMaternityAndPaternity) {
  Emp mother;  // married woman, service from 2015
  emp(mother);
  Emp father = mother;
  father.no = "F1";
  father.sex = "M";
  emp(father);
  Emp single = mother;
  single.no = "S1";
  single.marital = "S";
  emp(single);
  Emp joiner = mother;  // service from 1 March 2023
  joiner.no = "J1";
  joiner.hired = D(2023, 3, 1);
  emp(joiner);
  Emp newFather = father;  // service from 1 January 2023
  newFather.no = "P1";
  newFather.hired = D(2023, 1, 1);
  emp(newFather);
  create();
  auto only = [&](const QString& e, const Kid& k) {
    exec("DELETE FROM FAMILY WHERE EMP_CODE=:E", {{"E", e}});
    child(e, k);
    on(e);
  };
  struct Case {
    const char* who;
    const char* code;
    Kid kid;
    int expected;
    const char* why;
  } cases[] = {
      {"E1", "ACHILD", {D(2016, 3, 1), "SING", true, D(2017, 6, 30)}, 28, "adopted before July 2017"},
      {"E1", "ACHILD", {D(2016, 3, 1), "SING", true, D(2017, 7, 1)}, 84, "adopted from July 2017"},
      {"F1", "ACHILD", {D(2016, 3, 1), "SING", true, D(2017, 7, 1)}, 0, "a father"},
      {"S1", "ACHILD", {D(2016, 3, 1), "SING", true, D(2017, 7, 1)}, 0, "an unmarried mother"},
      {"E1", "ACHILD", {D(2012, 3, 1), "SING", true, D(2017, 7, 1)}, 0, "born in 2012"},
      {"E1", "EMATE", {D(2023, 6, 1)}, 3, "citizen child born the previous year"},
      {"E1", "EMATE", {D(2023, 6, 1), "SING", false, D(), true}, 2, "shared parental leave"},
      {"E1", "EMATE", {D(2022, 12, 31)}, 0, "born two calendar years before"},
      {"E1", "EMATE", {D(2023, 6, 1), "MY"}, 0, "non-citizen child"},
      {"J1", "EMATE", {D(2023, 5, 31)}, 0, "born less than three months after the service start"},
      {"J1", "EMATE", {D(2023, 6, 1)}, 3, "born three months after the service start"},
      {"F1", "SPATE", {D(2023, 6, 1), "SING", false, D(), true}, 3, "married father, shared leave"},
      {"F1", "SPATE", {D(2023, 6, 1)}, 0, "no shared leave"},
      {"P1", "PATE", {D(2023, 3, 31)}, 0, "born before three months of service"},
      {"P1", "PATE", {D(2023, 4, 1)}, 3, "born on the three-month day, married father"},
      {"P1", "PATE", {D(2023, 4, 1), "SING", true}, 0, "adopted on the three-month day: MORRICK/PATE not 2"},
      {"P1", "PATE", {D(2023, 4, 2)}, 3, "born after three months, more than four months to the period"},
  };
  for (const Case& c : cases) {
    only(c.who, c.kid);
    EXPECT_EQ(elig(c.code, 2, c.who), c.expected) << c.why;
  }
  custom("MORRICK", "PATE", "2");
  only("P1", {D(2023, 4, 1), "SING", true});
  EXPECT_EQ(elig("PATE", 2, "P1"), 3);
}

// Each test reads the family rows of the employee it is asked about, never the row an earlier
// call left current; the shortcuts answer for the employee being processed.
TEST_F(ChildCareFixture, EligibilityReadsTheProcessedEmployeesOwnChildren) {
  emp({});
  child("E1", {D(2020, 5, 1), "MY"});
  Emp other;
  other.no = "E2";
  emp(other);
  child("E2", {D(2010, 5, 1), "SING"});  // too old for child care
  create();
  EXPECT_EQ(elig("CHILDLVE", 8), 2);
  on("E2");
  EXPECT_EQ(elig("CHILDLVE", 8, "E2"), 0);
  EXPECT_FALSE(obj->ForeignChildCareEligible());
  on("E1");
  EXPECT_TRUE(obj->ForeignChildCareEligible());
  EXPECT_FALSE(obj->EChildEligible());
  // The employee list is moved onto the employee being processed when it stands elsewhere.
  engine->wwTableEmployee.First();
  engine->wwTableEmployee.Next();
  EXPECT_EQ(obj->ServiceStartDate(), D(2015, 1, 1));
  EXPECT_EQ(engine->wwTableEmployee.FieldByName("EMP_NO").AsString(), "E1");
}

TEST_F(ChildCareFixture, ContextAndTheSetupLookup) {
  emp({});
  setup("2024", "S", D(2024, 4, 1), D(2025, 3, 31));
  exec("INSERT INTO CODE (CATEGORY, CODE, VAR_BUDGET) VALUES ('LEA', 'CALC', 'C')");
  create("202406");
  engine->Key.ProcessEmpNo = "E1";
  engine->Key.ProcessFinYear = "2024";
  engine->Key.ProcessPeriod = "202406";
  engine->Key.ProcessLvCode = "ECHILD";
  engine->InYear.ChildEligCode = 3;
  engine->Year.YearStartIndex = 2024 * 12 + 4;
  vh::leave::SetChildCareContext(*engine, 5);
  EXPECT_EQ(obj->ChildLeaveCode, "ECHILD");
  EXPECT_EQ(obj->ChildEligCode, 3);
  EXPECT_EQ(obj->LedgerMonth, 5);
  EXPECT_EQ(obj->YearStartIndex, 2024 * 12 + 4);

  EXPECT_TRUE(obj->LocateSetupForPeriod());
  EXPECT_EQ(obj->ChildFinYear, "2024");
  EXPECT_EQ(obj->YearStartMonth, 4);
  // A calendar-year code takes the period's year even with no setup row for the period.
  obj->ChildLeaveCode = "CALC";
  obj->ChildPeriod = "203001";
  EXPECT_FALSE(obj->LocateSetupForPeriod());
  EXPECT_EQ(obj->ChildFinYear, "2030");
  EXPECT_EQ(obj->YearStartMonth, 1);
}

}  // namespace
