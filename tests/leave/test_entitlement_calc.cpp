// The entitlement calculation: allocation bands, proration by method, termination cut-offs, the
// scheme-change split and the final rounding.
#include <gtest/gtest.h>

#include "tests/leave/RuleState.h"

#include "leave/entitlement/EntitlementCalc.h"
#include "leave/entitlement/SchemeChange.h"
#include "leave/year/EmployeeDates.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::RuleState;

namespace lv = vh::leave;
using D = QDate;
using vh::Currency;

class Entitlement : public vhtest::LeaveFixture {
 protected:
  RuleState s;
  lv::LeaveContext c = s.context();
  vh::db::Query allocate{&seed}, employee{&seed}, npl{&seed};
  vh::db::Table codes{&seed, "CODE"};
  std::unique_ptr<lv::TALLOCATION_UTIL> util;

  void SetUp() override {
    LeaveFixture::SetUp();
    util = std::make_unique<lv::TALLOCATION_UTIL>(&seed);
    year("M", 0);
    s.key.ProcessPeriod = "202406";
    s.key.ProcessFinYear = "2024";
    s.key.ProcessLvCode = "ANNU";
    s.key.ProcessEmpNo = "E1";
    s.year.CurrentMethod = "F";
  }
  void year(const QString& method, int cutOff) {
    c.setup = {D(2024, 1, 1), D(2024, 12, 31), method, cutOff, "L"};
    s.year.YearStartYear = 2024, s.year.YearStartMonth = 1, s.year.YearEndYear = 2024, s.year.YearEndMonth = 12;
    s.year.YearStartIndex = 2024 * 12 + 1, s.year.YearEndIndex = 2024 * 12 + 12;
  }
  void band(const QString& code, double from, double to, double days) {
    exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES (:C, :F, :T, :D)",
         {{"C", code}, {"F", from}, {"T", to}, {"D", days}});
  }
  void person(const D& hired, const D& terminated = D(), const D& change = D(), const QString& oldScheme = QString(),
              const QString& scheme = "S1") {
    exec("DELETE FROM EMPLOYEE");
    exec("INSERT INTO EMPLOYEE (EMP_NO, HIRED_DATE, TERMINATION_DATE, CHANGE_DATE, OLD_LVSCHEME, LEAVE_SCHEME, "
         "DAY_WORK_PERWEEK) VALUES ('E1', :H, :T, :C, :O, :S, 5)",
         {{"H", hired}, {"T", terminated.isValid() ? QVariant(terminated) : QVariant()},
          {"C", change.isValid() ? QVariant(change) : QVariant()}, {"O", oldScheme}, {"S", scheme}});
    employee.Close();
    employee.setSql("SELECT * FROM EMPLOYEE WHERE EMP_NO='E1'");
    employee.Open();
    c.emp = lv::EmployeeRow::From(employee);
  }
  lv::EntitlementCalc calc() { return lv::EntitlementCalc(c, {*util, allocate, employee, npl, codes}); }
  double full(const lv::EntitlementRow& row = {}) { return calc().CalcEntitlement(row); }
};

TEST_F(Entitlement, BandWalkFirstCoveringRowOpenEndedAndAFailedSearch) {
  band("S1", 0, 5, 14);
  band("S1", 5, 10, 18);
  band("S1", 10, 0, 21);
  band("S2", 0, 0, 30);
  person(D(2015, 1, 1));
  s.year.SchemeField = "LEAVE_SCHEME";
  auto e = calc();
  struct Case {
    double years;
    std::int64_t days;
  } cases[] = {{5.00, 140000}, {0, 140000}, {5.01, 180000}, {10, 180000}, {10.01, 210000}, {60, 210000}};
  for (const Case& k : cases) {
    e.ServiceYearsValue = Currency::fromDouble(k.years);
    EXPECT_EQ(e.LookupSchemeEntitlement().raw(), k.days) << k.years;
  }
  // A scheme without rows prices nothing, wherever the failed search left the query.
  person(D(2015, 1, 1), D(), D(), QString(), "NOPE");
  e.ServiceYearsValue = Currency::fromWhole(3);
  EXPECT_EQ(e.LookupSchemeEntitlement().raw(), 0);
  s.key.ProcessLvCode = "OTHER";  // positioned by the leave-code lookup
  EXPECT_EQ(e.LookupSchemeEntitlement().raw(), 0);
  // A service below every FROM.
  exec("DELETE FROM ALLOCATE");
  band("S1", 2, 5, 14);
  person(D(2015, 1, 1));
  e.ServiceYearsValue = Currency::fromWhole(1);
  EXPECT_EQ(e.LookupSchemeEntitlement().raw(), 0);
  // KOREA looks a service of 4.99 years up as 4.
  exec("DELETE FROM ALLOCATE");
  band("S1", 0, 4, 10);
  band("S1", 4.5, 9, 20);
  s.profile.CustId1Param = "KOREA";
  e.ServiceYearsValue = Currency::fromDouble(4.99);
  EXPECT_EQ(e.LookupSchemeEntitlement().raw(), 100000);
}

// Every family of proration methods, for a hire and for a termination inside the leave year
// (one open band of 12 days, so the figures show the share of the year alone).
TEST_F(Entitlement, ProrationByEveryMethodForAHireAndATermination) {
  band("S1", 0, 0, 12);
  struct Case {
    const char* method;
    D hired, terminated;
    double days;
  } cases[] = {
      // month shares
      {"F", D(2024, 4, 1), D(), 9},   {"F", D(2015, 1, 1), D(2024, 9, 30), 9},
      {"V", D(2024, 4, 1), D(), 9},   {"S", D(2015, 1, 1), D(2024, 9, 30), 9},
      {"J", D(2024, 4, 1), D(), 9},   {"X", D(2015, 1, 1), D(2024, 9, 30), 9},
      {"Y", D(2024, 4, 1), D(), 9},   {"Y", D(2015, 1, 1), D(2024, 9, 30), 9},
      // day shares: 275 of 366 days; 274 days to the termination; working days 197 and 196 of 262
      {"D", D(2024, 4, 1), D(), 9.02}, {"D", D(2015, 1, 1), D(2024, 9, 30), 8.98},
      {"C", D(2024, 4, 1), D(), 9.02}, {"E", D(2015, 1, 1), D(2024, 9, 30), 8.98},
      {"W", D(2024, 4, 1), D(), 9.02}, {"W", D(2015, 1, 1), D(2024, 9, 30), 8.98},
      // month counts
      {"M", D(2024, 4, 1), D(), 9},   {"M", D(2015, 1, 1), D(2024, 9, 30), 9},
      {"N", D(2024, 4, 1), D(), 9},   {"N", D(2015, 1, 1), D(2024, 9, 30), 9},
      // in service the whole year: the full band
      {"M", D(2015, 1, 1), D(), 12},  {"D", D(2015, 1, 1), D(), 12}, {"F", D(2015, 1, 1), D(), 12},
      // left before the leave year: nothing
      {"M", D(2015, 1, 1), D(2023, 6, 30), 0},
  };
  for (const Case& k : cases) {
    year(k.method, 0);
    person(k.hired, k.terminated);
    EXPECT_DOUBLE_EQ(full(), k.days) << k.method << ' ' << k.hired.toString().toStdString();
  }
}

// The anniversary methods A, B and Z: the leave year runs from the hire day's anniversary.
TEST_F(Entitlement, AnniversaryMethodsForAHireAndATermination) {
  band("S1", 0, 0, 12);
  for (const char* method : {"A", "B", "Z"}) {
    c.setup = {D(2024, 4, 1), D(2025, 3, 31), method, 0, "L"};
    s.year.YearStartYear = 2024, s.year.YearStartMonth = 4, s.year.YearEndYear = 2025, s.year.YearEndMonth = 3;
    s.year.YearStartIndex = 2024 * 12 + 4, s.year.YearEndIndex = 2025 * 12 + 3;
    person(D(2024, 4, 1));
    EXPECT_DOUBLE_EQ(full(), 12) << method;
    person(D(2015, 4, 1), D(2024, 9, 30));
    EXPECT_DOUBLE_EQ(full(), 6) << method;  // April to September
  }
}

TEST_F(Entitlement, AnniversaryInTheYearPricesBothBands) {
  band("S1", 0, 9, 14);
  band("S1", 9, 20, 18);
  person(D(2015, 7, 1));  // 9 years on 1 July 2024
  year("M", 0);
  EXPECT_DOUBLE_EQ(full(), 16);  // 6/12 x 14 + 6/12 x 18
  // Cut-off 31 with a hire after the 1st: the anniversary month still counts on the old band.
  person(D(2015, 7, 2));
  year("M", 31);
  EXPECT_DOUBLE_EQ(full(), 15.67);  // January to July: 7/12 x 14 + 5/12 x 18
}

TEST_F(Entitlement, TerminationMonthByCutOffCode) {
  band("S1", 0, 0, 12);
  person(D(2015, 10, 1));  // anniversary in October: every termination below is before it
  struct Case {
    int code;
    D term;
    double days;
  } cases[] = {
      {31, D(2024, 5, 31), 5}, {31, D(2024, 5, 30), 4}, {50, D(2024, 5, 14), 4},
      {50, D(2024, 5, 15), 5}, {99, D(2024, 5, 14), 4.5}, {99, D(2024, 5, 15), 5},
      {0, D(2024, 5, 2), 5},   {20, D(2024, 5, 19), 4},   {20, D(2024, 5, 20), 5},
  };
  for (const Case& k : cases) {
    year("M", k.code);
    auto e = calc();
    s.inYear.HireMonthIndex = 2015 * 12 + 10, s.inYear.HireDay = 1;
    s.inYear.TermDate = k.term;
    ASSERT_TRUE(lv::TermInYear(c));
    e.FullBand = e.PrevBand = Currency::fromWhole(12);
    EXPECT_DOUBLE_EQ(e.TermMonthProration(), k.days) << k.code << ' ' << k.term.toString().toStdString();
  }
}

TEST_F(Entitlement, HandEnteredRowsTheRoundingTailAndTheServiceMonthError) {
  band("S1", 0, 0, 12);
  person(D(2015, 1, 1));
  lv::EntitlementRow byHand{Currency::fromDouble(14.585), Currency::fromWhole(999)};
  EXPECT_DOUBLE_EQ(full(byHand), 14.59);
  s.profile.CustId1Param = "KOREA";
  byHand.FULL = Currency::fromDouble(14.59);
  EXPECT_DOUBLE_EQ(full(byHand), 14.5);
  s.profile.CustId1Param.clear();

  // The years a lookup uses: service months / 12 with two decimals; method Y rounds the months
  // from the hire month to the year's end up to whole years; method F the same by dates.
  {
    auto y = calc();
    s.inYear.ServiceMonthValue = 59, s.inYear.HireMonthIndex = 2015 * 12 + 1;
    y.AllocateAndProrate("FALSE");
    EXPECT_EQ(y.ServiceYearsValue.raw(), 49200);
    year("Y", 0);
    person(D(2022, 5, 1));  // May 2022 to December 2024: 32 months, 2.67 years
    y.AllocateAndProrate("FALSE");
    EXPECT_EQ(y.ServiceYearsValue.raw(), 30000);
    year("M", 0);
    person(D(2015, 1, 1));
  }

  // More than 12 months in a hire year is the service-month error.
  auto e = calc();
  s.inYear.HireMonthIndex = 2024 * 12 + 2, s.inYear.ProrateMonths = 13;
  e.FullBand = e.PrevBand = Currency::fromWhole(12);
  try {
    e.AllocateAndProrate("FALSE");
    FAIL() << "no error";
  } catch (const std::runtime_error& err) {
    EXPECT_STREQ(err.what(), "ERROR 903. Employee# E1 Service month error!");
  }
}

// Two schemes whose band 10 to 15 years is worth 14 days (old) and 18 days (new); service years
// measured by days.
class SchemeChangeSplit : public Entitlement {
 protected:
  void SetUp() override {
    Entitlement::SetUp();
    band("OLD", 10, 15, 14);
    band("NEW", 0, 5, 10);
    band("NEW", 10, 15, 18);
    band("NEW", 15, 0, 20);
    year("D", 0);
  }
  lv::SchemeChange split() { return lv::SchemeChange(c, {*util, allocate, employee, npl, codes}); }
};

TEST_F(SchemeChangeSplit, TheWorkedCases) {
  person(D(2010, 1, 1), D(), D(2024, 7, 1), "OLD", "NEW");
  EXPECT_EQ(split().SchemeChangeEntitlement("C").raw(), 160109);  // 14 x 182/366 + 18 x 184/366
  EXPECT_DOUBLE_EQ(full(), 16.01);                                // the calculation takes the split

  person(D(2010, 1, 1), D(2024, 4, 30), D(2024, 7, 1), "OLD", "NEW");
  auto left = split();
  EXPECT_EQ(left.SchemeChangeEntitlement("C").raw(), 46284);  // 14 x 121/366, the old scheme only
  EXPECT_EQ(left.Seg1, 0);

  // Changed before the leave year with service counted from the change: 5 years, the whole year.
  s.config.ServiceFromHire = false;
  year("M", 0);
  person(D(2010, 1, 1), D(), D(2020, 1, 1), "OLD", "NEW");
  EXPECT_EQ(split().SchemeChangeEntitlement("S").raw(), 100000);
  EXPECT_DOUBLE_EQ(full(), 10);
}

TEST_F(SchemeChangeSplit, ASegmentThatEndsBeforeItStartsPricesNothing) {
  // The change falls on the anniversary eve: the old segment after the anniversary has no days.
  person(D(2010, 7, 1), D(), D(2024, 6, 30), "OLD", "NEW");
  auto e = split();
  const auto total = e.SchemeChangeEntitlement("C");
  EXPECT_EQ(e.Seg2, 0);  // not -14/366
  EXPECT_GT(e.Seg1, 0);
  EXPECT_EQ(total, Currency::fromDouble(e.Seg1 + e.Seg3));
}

TEST_F(SchemeChangeSplit, ChangeInsideTheYearByMonths) {
  exec("DELETE FROM ALLOCATE");
  band("OLD", 0, 9, 14);
  band("OLD", 9, 20, 16);
  band("NEW", 0, 0, 24);
  year("M", 0);
  // I: hired before the year, change after the anniversary (March), in service.
  person(D(2015, 3, 1), D(), D(2024, 7, 1), "OLD", "NEW");
  EXPECT_DOUBLE_EQ(full(), 19.67);  // 14 x 2/12 + 16 x 4/12 + 24 x 6/12
  // F: change before the anniversary (September), in service.
  person(D(2015, 9, 1), D(), D(2024, 4, 1), "OLD", "NEW");
  // January to March old at 9 years, April to August new, September to December new at 9.33 years.
  EXPECT_DOUBLE_EQ(full(), 21.5);  // 14 x 3/12 + 24 x 5/12 + 24 x 4/12
  // The same change with a termination in the change month (E): one month on the new scheme.
  person(D(2015, 9, 1), D(2024, 4, 30), D(2024, 4, 1), "OLD", "NEW");
  EXPECT_DOUBLE_EQ(full(), 5.5);  // 14 x 3/12 + 24 x 1/12
}

TEST_F(SchemeChangeSplit, TheCasesTheRulesLeaveOpen) {
  exec("DELETE FROM ALLOCATE");
  band("OLD", 0, 9, 14);
  band("OLD", 9, 20, 16);
  band("NEW", 0, 0, 24);
  year("M", 0);
  // Hired in the year, left after the change month: February to May old, June to September new.
  person(D(2024, 2, 1), D(2024, 9, 30), D(2024, 6, 1), "OLD", "NEW");
  EXPECT_DOUBLE_EQ(full(), 12.67);  // 14 x 4/12 + 24 x 4/12
  // Hired in the year, left before the change month: every month on the old scheme.
  person(D(2024, 2, 1), D(2024, 5, 31), D(2024, 8, 1), "OLD", "NEW");
  EXPECT_DOUBLE_EQ(full(), 4.67);  // 14 x 4/12
  // Change after the anniversary (March), left before the change: the old scheme on both sides.
  person(D(2015, 3, 1), D(2024, 5, 31), D(2024, 8, 1), "OLD", "NEW");
  EXPECT_DOUBLE_EQ(full(), 6.33);  // January and February at 9 years: 14 x 2/12; March to May: 16 x 3/12
  // ... and before the anniversary too: every month on the band before it.
  person(D(2015, 6, 1), D(2024, 3, 31), D(2024, 8, 1), "OLD", "NEW");
  EXPECT_DOUBLE_EQ(full(), 3.5);  // 14 x 3/12
}

}  // namespace
