// The anniversary leave year and the service-month counts of Get_ServiceMth.
#include <gtest/gtest.h>

#include "tests/leave/RuleState.h"

#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceMonths.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::RuleState;

namespace lv = vh::leave;
using D = QDate;

// Anniversary years start on the hire day and month in the year that holds the period; the
// financial year is the year that start falls in.
TEST(AnniversaryYear, StartsOnTheHireDayAndEveryDayBelongsToOneYear) {
  struct Case {
    QString period;
    D hire, start, end;
    QString fin;
  } cases[] = {
      {"202402", D(2015, 3, 15), D(2023, 3, 15), D(2024, 3, 14), "2023"},
      {"202405", D(2015, 3, 15), D(2024, 3, 15), D(2025, 3, 14), "2024"},
      // 29 February: the 28th in other years, and the year ends the day before the next one starts.
      {"202306", D(2016, 2, 29), D(2023, 2, 28), D(2024, 2, 28), "2023"},
      {"202403", D(2016, 2, 29), D(2024, 2, 29), D(2025, 2, 27), "2024"},
      {"202503", D(2016, 2, 29), D(2025, 2, 28), D(2026, 2, 27), "2025"},
  };
  for (const Case& c : cases) {
    const auto y = lv::AnniversaryYearOf(c.period, c.hire);
    EXPECT_EQ(y.Start, c.start) << c.period.toStdString();
    EXPECT_EQ(y.End, c.end) << c.period.toStdString();
    EXPECT_EQ(y.FinYear, c.fin) << c.period.toStdString();
  }
  // For a 29 February hire, every year from 2017 to 2029 is checked to end the day before the next
  // one begins, so no day is skipped or shared.
  for (int year = 2017; year < 2030; ++year) {
    const auto a = lv::AnniversaryYearOf(QString::number(year) + "06", D(2016, 2, 29));
    const auto b = lv::AnniversaryYearOf(QString::number(year + 1) + "06", D(2016, 2, 29));
    EXPECT_EQ(a.End.addDays(1), b.Start) << year;
  }
}

// Period 202406 with a 1 January hire gives the year 1 January to 31 December 2024; the run also
// sets ProcessFinYear, checked last.
TEST(AnniversaryYear, MonthsUpToATermination) {
  RuleState s;
  s.key.ProcessPeriod = "202406";
  EXPECT_EQ(lv::AnniversaryYearMonths(s.key, D(2015, 1, 1), D(2024, 6, 30)).raw(), 60000);
  // 1 January to 9 June inclusive is 161 days, which comes out as 5.29 months.
  EXPECT_EQ(lv::AnniversaryYearMonths(s.key, D(2015, 1, 1), D(2024, 6, 9)).raw(), 52900);  // 161 days
  EXPECT_EQ(lv::AnniversaryYearMonths(s.key, D(2015, 1, 1), D()).raw(), 120000);
  EXPECT_EQ(s.key.ProcessFinYear, "2024");
}

class LeaveYearTables : public vhtest::LeaveFixture {
 protected:
  vh::db::Table set{&seed, "LEAVESET"};
  vh::db::Table code{&seed, "CODE"};
  RuleState s;
  // The code table is indexed by category then code before use, and EffectiveHire returns the
  // given hire date for employee E1.
  lv::SetupTables tables(const D& hire) {
    code.setIndexFieldNames("CATEGORY;CODE");
    lv::SetupTables t{set, code, false, true};
    t.EffectiveHire = [hire] { return hire; };
    t.EmpNo = "E1";
    return t;
  }
};

// The anniversary working copy keeps the day before the anniversary as its end, and both
// routines give the leave year twelve ledger months.
TEST_F(LeaveYearTables, AnniversaryYearHasTwelveMonthsInBothRoutines) {
  setup("2024", "A", D(2024, 1, 1), D(2024, 12, 31), "A");
  leaveCode("ANNU");
  s.key.ProcessPeriod = "202405";
  s.key.ProcessLvCode = "ANNU";
  // Locating an anniversary setup switches the set table to the LEAVESET_FIN working copy, with a
  // start of 15 March 2024 and an end of 14 March 2025.
  s.year = lv::LocateLeaveSetup(s.key, tables(D(2015, 3, 15)));
  ASSERT_TRUE(s.year.SetupLocated);
  EXPECT_EQ(set.TableName, "LEAVESET_FIN");
  EXPECT_EQ(set.FieldByName("START_DATE").AsDate(), D(2024, 3, 15));
  EXPECT_EQ(set.FieldByName("END_DATE").AsDate(), D(2025, 3, 14));
  EXPECT_EQ(set.FieldByName("PRORATE_METHOD").AsString(), "A");
  EXPECT_EQ(s.key.ProcessFinYear, "2024");
  EXPECT_EQ(std::tuple(s.year.YearStartYear, s.year.YearStartMonth, s.year.YearEndYear, s.year.YearEndMonth), std::tuple(2024, 3, 2025, 2));
  // March 2024 to February 2025 spans 11 index steps, twelve months.
  EXPECT_EQ(s.year.YearEndIndex - s.year.YearStartIndex, 11);
  EXPECT_EQ(count("SELECT COUNT(*) FROM LEAVESET_FIN"), 1);

  RuleState b;
  b.key.ProcessPeriod = "202405";
  b.key.ProcessLvCode = "ANNU";
  b.year = lv::LocateLeaveSetup(b.key, tables(D(2015, 3, 15)));  // back on LEAVESET first
  ASSERT_TRUE(b.year.SetupLocated);
  // A 10 February hire moves the bounds to February 2024 through January 2025.
  ASSERT_TRUE(lv::SetLeaveYearBounds(b.key, b.year, tables(D(2015, 2, 10))));
  EXPECT_EQ(std::tuple(b.year.YearStartYear, b.year.YearStartMonth, b.year.YearEndYear, b.year.YearEndMonth), std::tuple(2024, 2, 2025, 1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM LEAVESET_FIN"), 1);  // the one row is rewritten
}

// Builds one employee E1 for a setup from start to end with the given cut-off code and method,
// sets the year bounds as year*12+month indexes, and collects every message raised.
struct Count {
  RuleState s;
  lv::LeaveContext c = s.context();
  QStringList messages;
  Count(int code, const QString& method, D hire, D term = D(), D start = D(2024, 1, 1), D end = D(2024, 12, 31)) {
    c.setup = {start, end, method, code};
    s.year.YearStartYear = start.year();
    s.year.YearStartMonth = start.month();
    s.year.YearEndYear = end.year();
    s.year.YearEndMonth = end.month();
    s.year.YearStartIndex = s.year.YearStartYear * 12 + s.year.YearStartMonth;
    s.year.YearEndIndex = s.year.YearEndYear * 12 + s.year.YearEndMonth;
    // The process period is the setup's first month, e.g. "202401".
    s.key.ProcessPeriod = start.toString("yyyyMM");
    s.key.ProcessLvCode = "SICK";
    s.key.ProcessEmpNo = c.emp.EMP_NO = "E1";
    c.emp.HIRED_DATE = hire;
    c.emp.TERMINATION_DATE = term;
    s.inYear.TermDate = term;
    c.Message = [this](const QString& m) { messages << m; };
  }
  Count& leave(const QString& code) { s.key.ProcessLvCode = code; return *this; }
  // Runs Get_ServiceMth on the built context, passing "SKIP".
  Count& run() {
    lv::Get_ServiceMth(c, "SKIP");
    return *this;
  }
};

// Each code sets its own day boundary in the hire month: under 50 the 15th counts March (10
// months) and the 16th starts April (9); under 20 the 12th counts and the 13th does not; under 96
// the 10th gives half a month (9.5).
TEST(ServiceMonths, StartMonthByCutOffCode) {
  struct Case {
    int code;
    QString method, leave;
    D hire;
    double prorate;
    int hireMonth;
  } cases[] = {
      {50, "M", "SICK", D(2024, 3, 15), 10, 3},   {50, "M", "SICK", D(2024, 3, 16), 9, 4},
      {50, "M", "ANNU", D(2024, 3, 16), 9, 4},    // the effective hire date is 1 April
      {96, "M", "SICK", D(2024, 3, 1), 10, 3},    {96, "M", "SICK", D(2024, 3, 10), 9.5, 3},
      {96, "M", "SICK", D(2024, 3, 20), 9, 4},    {0, "M", "SICK", D(2024, 3, 31), 10, 3},
      {99, "M", "SICK", D(2024, 3, 20), 9.5, 4},  {88, "M", "SICK", D(2024, 3, 20), 9.5, 3},
      // Code 98 counts the start month by the days left in it: a hire on the 1st counts whole.
      {98, "M", "SICK", D(2024, 3, 1), 10, 3},    {98, "M", "SICK", D(2024, 3, 20), 9.5, 4},
      {30, "M", "SICK", D(2024, 3, 2), 9, 3},     {20, "M", "SICK", D(2024, 3, 12), 10, 3},
      {20, "M", "SICK", D(2024, 3, 13), 9, 4},
      {0, "M", "SICK", D(2010, 6, 1), 12, 6},     // hired in an earlier year: the whole leave year
      {15, "M", "SICK", D(2024, 3, 17), 10, 3},   {15, "M", "SICK", D(2024, 3, 18), 9, 4},
      {31, "M", "SICK", D(2024, 3, 1), 10, 3},    {31, "M", "SICK", D(2024, 3, 31), 9, 3},
      {50, "M", "SICK", D(2024, 2, 29), 10, 3},   {96, "M", "ANNU", D(2024, 2, 29), 10, 3},
  };
  // Each case gets a fresh Count, so no value is left over from the previous case.
  for (const Case& c : cases) {
    Count x(c.code, c.method, c.hire);
    x.leave(c.leave).run();
    EXPECT_DOUBLE_EQ(x.s.inYear.ProrateMonths, c.prorate) << c.code << " " << c.hire.toString().toStdString();
    EXPECT_EQ(x.s.inYear.HireMonth, c.hireMonth) << c.code << " " << c.hire.toString().toStdString();
  }
}

// Hired in 2010, so the year starts in January; a June termination gives 6 months when June
// counts, 5.5 when it counts half, 5 when it is dropped.
TEST(ServiceMonths, EndMonthByCutOffCode) {
  struct Case {
    int code;
    D term;
    double prorate;
  } cases[] = {
      {96, D(2024, 6, 30), 6}, {96, D(2024, 6, 20), 5.5}, {96, D(2024, 6, 14), 5},
      {50, D(2024, 6, 14), 5}, {50, D(2024, 6, 15), 6},   {90, D(2024, 6, 10), 5.5},
      {0, D(2024, 6, 10), 6},  {31, D(2024, 6, 29), 5},   {30, D(2024, 6, 30), 6},
  };
  for (const Case& c : cases) {
    Count x(c.code, "M", D(2010, 1, 1), c.term);
    x.run();
    EXPECT_DOUBLE_EQ(x.s.inYear.ProrateMonths, c.prorate) << c.code << " " << c.term.toString().toStdString();
  }
}

// A leave year from April, an employee hired in February of its first calendar year: counted
// from the hire month this would be fourteen months; a leave year has twelve.
TEST(ServiceMonths, ALeaveYearNeverHasMoreThanTwelveMonths) {
  // The leave year runs April 2024 to March 2025, while service from February 2024 to March 2025
  // is 14 months.
  Count x(0, "M", D(2024, 2, 10), D(), D(2024, 4, 1), D(2025, 3, 31));
  x.run();
  EXPECT_DOUBLE_EQ(x.s.inYear.ProrateMonths, 12);
  EXPECT_DOUBLE_EQ(x.s.inYear.ServiceMonthValue, 14);  // months of service, not of the year
}

// Anniversary year, code 99, terminated on the 10th: the termination month counts half, once.
TEST(ServiceMonths, TerminationDayIsDeductedOnce) {
  // March to May count whole and June counts half: 3.5 months.
  Count x(99, "A", D(2010, 3, 1), D(2024, 6, 10), D(2024, 3, 1), D(2025, 2, 28));
  x.run();
  EXPECT_DOUBLE_EQ(x.s.inYear.ProrateMonths, 3.5);
}

TEST(ServiceMonths, AnniversaryCodeZeroUsesTheWholeMonthsOfTheYear) {
  Count x(0, "A", D(2010, 3, 15), D(2024, 9, 9), D(2024, 3, 15), D(2025, 3, 14));
  // The process period 202405 lies inside the March 2024 to March 2025 anniversary year.
  x.s.key.ProcessPeriod = "202405";
  x.run();
  EXPECT_DOUBLE_EQ(x.s.inYear.ProrateMonths, 5);  // 179 days: 5.88 months, whole 5
}

TEST(ServiceMonths, MethodsWithoutACountAndBadWorkingWeeks) {
  Count unknown(0, "Q", D(2010, 1, 1));
  unknown.s.inYear.ServiceMonthValue = unknown.s.inYear.ProrateMonths = 7;  // left by another employee
  unknown.run();
  // An unknown method resets both counts to zero and raises one message.
  EXPECT_EQ(unknown.s.inYear.ProrateMonths, 0);
  EXPECT_EQ(unknown.s.inYear.ServiceMonthValue, 0);
  EXPECT_EQ(unknown.messages.size(), 1);

  Count eight(0, "W", D(2010, 1, 1));
  eight.c.emp.DAY_WORK_PERWEEK = vh::Currency::fromWhole(8);
  eight.s.inYear.ProrateMonths = 7;
  eight.run();
  EXPECT_EQ(eight.messages, QStringList({"Employee#E1 Invalid DAY_WORK_PERWEEK!"}));
  // Eight working days a week only raises a message and leaves the earlier count untouched.
  EXPECT_EQ(eight.s.inYear.ProrateMonths, 7);

  Count none(0, "W", D(2010, 1, 1));
  EXPECT_THROW(none.run(), std::runtime_error);  // 0 days a week: an error for this employee

  Count five(0, "W", D(2024, 7, 1));
  five.c.emp.DAY_WORK_PERWEEK = vh::Currency::fromWhole(5);
  five.run();
  // Method W scales twelve months by weekdays: 1 July to 31 December 2024 holds 132 of the year's
  // 262, about 6.05 months.
  EXPECT_NEAR(five.s.inYear.ProrateMonths, 12.0 * 132 / 262, 1e-9);  // 1 July to 31 December 2024

  // A missing hire date is an error, not a zero count.
  Count nohire(0, "M", D());
  EXPECT_THROW(nohire.run(), std::runtime_error);
}

TEST(ServiceMonths, YearFractionAndTheMonthPointCustomer) {
  Count d(0, "D", D(2024, 7, 1));
  d.run();
  // Method D scales by calendar days: 184 of 2024's 366 days, about 6.03 months.
  EXPECT_NEAR(d.s.inYear.ProrateMonths, 12.0 * 184 / 366, 1e-9);
  Count r(0, "D", D(2024, 7, 1));
  r.s.profile.CustIdParam = "RUXOBEN";
  r.run();
  // With CustIdParam set to RUXOBEN the same hire gives a whole 6 months.
  EXPECT_DOUBLE_EQ(r.s.inYear.ProrateMonths, 6);
}

}  // namespace
