// Month points, cut-off dates, service lengths, the employee's dates in the leave year, the
// anniversary leave year and the service-month counts: tables of worked cases.
#include <gtest/gtest.h>

#include "tests/leave/RuleState.h"

#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceMonths.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::RuleState;

namespace lv = vh::leave;
using D = QDate;

// A context with a leave year, a setup row and an employee, for the rules that read them.
struct Ctx {
  // s must stay declared before c: members are initialised in declaration order, so s already
  // exists when s.context() builds c.
  RuleState s;
  lv::LeaveContext c = s.context();
  QStringList messages;
  // Sets the setup row and the leave year from the same start and end, so their month indexes
  // agree: 1 January to 31 December 2024 gives YearStartIndex 2024 × 12 + 1 = 24289 and
  // YearEndIndex 24300, with period "202401", employee E1 and leave code SICK until a test changes
  // them.
  Ctx(int code, const QString& method = "M", D start = D(2024, 1, 1), D end = D(2024, 12, 31)) {
    c.setup.CUT_OFF_DATE = code;
    c.setup.PRORATE_METHOD = method;
    c.setup.START_DATE = start;
    c.setup.END_DATE = end;
    s.year.YearStartYear = start.year();
    s.year.YearStartMonth = start.month();
    s.year.YearEndYear = end.year();
    s.year.YearEndMonth = end.month();
    s.year.YearStartIndex = s.year.YearStartYear * 12 + s.year.YearStartMonth;
    s.year.YearEndIndex = s.year.YearEndYear * 12 + s.year.YearEndMonth;
    s.key.ProcessPeriod = start.toString("yyyyMM");
    s.key.ProcessLvCode = "SICK";
    s.key.ProcessEmpNo = c.emp.EMP_NO = "E1";
    // The lambda holds this, so a Ctx must stay where it was built; a copy would still log into
    // the original's messages.
    c.Message = [this](const QString& m) { messages << m; };
  }
  Ctx& hired(D h, D term = D()) {
    c.emp.HIRED_DATE = h;
    c.emp.TERMINATION_DATE = term;
    s.inYear.TermDate = term;
    return *this;
  }
};

// Subtracts the plain month index, so the table lists only the shift that code, kind and day add:
// code 96, kind H, 10 March 2024 has index 24291 and a month point of 24291.5, offset 0.5.
double mp(int code, QChar kind, D d) {
  Ctx x(code);
  return lv::MonthPointOf(x.c, kind, d).toDouble() - (d.year() * 12 + d.month());
}

TEST(MonthPoint, OffsetFromTheMonthIndexByCodeKindAndDay) {
  struct Case {
    int code;
    char kind;
    D date;
    double offset;
  } cases[] = {
      {0, 'H', D(2024, 3, 20), 0},       {97, 'T', D(2024, 3, 2), 0},        {97, 'H', D(2024, 3, 31), 0},
      {96, 'H', D(2024, 3, 1), 0},       {96, 'H', D(2024, 3, 10), 0.5},     {96, 'H', D(2024, 3, 20), 1},
      {96, 'T', D(2024, 4, 30), 0},      {96, 'T', D(2024, 4, 16), -0.5},    {96, 'T', D(2024, 4, 10), -1},
      {15, 'H', D(2024, 4, 16), 0},      {15, 'H', D(2024, 4, 17), 1},       {15, 'T', D(2024, 4, 14), -1},
      {31, 'P', D(2024, 5, 1), 0},       {31, 'P', D(2024, 5, 2), 1},        {31, 'T', D(2024, 5, 30), -1},
      // Codes 50 and 90 count an end by the termination day (a later end never counts less).
      {50, 'T', D(2024, 5, 15), 0},      {50, 'T', D(2023, 2, 13), -1},      {50, 'H', D(2024, 5, 16), 1},
      {90, 'T', D(2024, 5, 10), -0.5},   {90, 'T', D(2024, 5, 20), 0},       {90, 'T', D(2024, 5, 31), 0},
      {90, 'H', D(2024, 5, 14), 0.5},    {90, 'H', D(2024, 5, 15), 1},
      // Code 98 keeps its own start rule: a start on the 1st is half a month later.
      {98, 'H', D(2024, 5, 1), 0.5},     {98, 'H', D(2024, 5, 16), 1},       {98, 'T', D(2024, 5, 20), -0.5},
      {99, 'H', D(2024, 5, 16), 0.5},    {99, 'T', D(2024, 5, 10), -0.5},    {88, 'T', D(2024, 5, 15), -0.5},
      // Any other number is a day of the month; 95 among them.
      {95, 'H', D(2024, 5, 31), 0},      {20, 'H', D(2024, 5, 21), 1},       {20, 'T', D(2024, 5, 12), 0}, {20, 'T', D(2024, 5, 10), -1},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(mp(c.code, QChar(c.kind), c.date), c.offset) << c.code << c.kind << " " << c.date.toString().toStdString();
  // An invalid date has no month point: its raw value is 0 under code 96.
  Ctx x(96);
  EXPECT_EQ(lv::MonthPointOf(x.c, u'H', D()).raw(), 0);
}

// Annual leave under method M moves a start after the code's cut-off day to the 1st of the next
// month: code 50 moves 16 March to 1 April and keeps 15 March, while SICK, method D and code 88
// keep the date.
TEST(CutOffStartDate, AnnualLeaveStartsMoveToTheNextMonth) {
  struct Case {
    int code;
    QString method, leave;
    D date, expected;
  } cases[] = {
      {50, "M", "ANNU", D(2024, 3, 16), D(2024, 4, 1)}, {50, "M", "ANNU", D(2024, 3, 15), D(2024, 3, 15)},
      {15, "M", "ANNU", D(2024, 4, 20), D(2024, 5, 1)}, {15, "M", "ANNU", D(2024, 4, 16), D(2024, 4, 16)},
      {0, "M", "ANNU", D(2024, 4, 30), D(2024, 4, 30)}, {31, "M", "ANNU", D(2024, 4, 2), D(2024, 5, 1)},
      // Code 30 counts a start month only from its first day, as the month counts do.
      {30, "M", "ANNU", D(2024, 2, 1), D(2024, 2, 1)},  {30, "M", "ANNU", D(2024, 3, 2), D(2024, 4, 1)},
      {50, "M", "SICK", D(2024, 3, 16), D(2024, 3, 16)}, {50, "D", "ANNU", D(2024, 3, 16), D(2024, 3, 16)},
      {88, "M", "ANNU", D(2024, 3, 16), D(2024, 3, 16)}, {20, "M", "ANNU", D(2024, 3, 16), D(2024, 4, 1)},
  };
  // Each employee is hired on the start date itself; a hire before the setup period is the
  // separate case below, where nothing moves.
  for (const Case& c : cases) {
    Ctx x(c.code, c.method);
    x.hired(c.date);
    x.s.key.ProcessLvCode = c.leave;
    EXPECT_EQ(lv::CutOffStartDate(x.c, c.date), c.expected) << c.code << " " << c.date.toString().toStdString();
  }
  Ctx before(50);
  before.hired(D(2023, 5, 16));  // hired before the setup period: never moved
  before.s.key.ProcessLvCode = "ANNU";
  EXPECT_EQ(lv::CutOffStartDate(before.c, D(2024, 3, 16)), D(2024, 3, 16));
}

// Method A counts by days: 2023 is 1 year, 2020 to 2023 is 4, and the setup year of 365 days is 1,
// its March 31/365.
TEST(ServiceYears, ByDaysAndByMonths) {
  Ctx days(0, "A");
  days.hired(D(2010, 1, 1));
  EXPECT_DOUBLE_EQ(lv::ServiceYears(days.c, D(2023, 1, 1), D(2023, 12, 31)), 1);
  EXPECT_DOUBLE_EQ(lv::ServiceYears(days.c, D(2020, 1, 1), D(2023, 12, 31)), 4);
  Ctx setupYear(0, "A", D(2024, 3, 1), D(2025, 2, 28));
  setupYear.hired(D(2024, 3, 1));
  EXPECT_DOUBLE_EQ(lv::ServiceYears(setupYear.c, D(2024, 3, 1), D(2025, 2, 28)), 1);
  EXPECT_DOUBLE_EQ(lv::ServiceYears(setupYear.c, D(2024, 3, 1), D(2024, 3, 31)), 31.0 / 365);
  // By months the result is rounded to hundredths: code 50 from 16 January to 14 December counts
  // February to November, 10 / 12 = 0.833 → 0.83.
  Ctx months(50, "M");
  EXPECT_DOUBLE_EQ(lv::ServiceYears(months.c, D(2024, 1, 16), D(2024, 12, 14)), 0.83);  // Feb..Nov
  // Code 96 gives 5.5 months either way, half lost at the end in the first call and at the start
  // in the second: 5.5 / 12 = 0.458 → 0.46, not the 0.45 a cut would give.
  Ctx m96(96, "N");
  EXPECT_DOUBLE_EQ(lv::ServiceYears(m96.c, D(2024, 1, 1), D(2024, 6, 20)), 0.46);  // 5.5 months
  EXPECT_DOUBLE_EQ(lv::ServiceYears(m96.c, D(2024, 1, 10), D(2024, 6, 30)), 0.46);
}

// Under method M, code 50 ends service on the last day of the month before a 10 May termination;
// method D keeps the termination date.
TEST(ServiceEnd, CodesFiftyAndFifteenEndTheMonthBefore) {
  Ctx x(50, "M");
  x.hired(D(2010, 1, 1), D(2024, 5, 10));
  EXPECT_EQ(lv::ServiceEndDate(x.c), D(2024, 4, 30));
  x.c.setup.PRORATE_METHOD = "D";
  EXPECT_EQ(lv::ServiceEndDate(x.c), D(2024, 5, 10));
}

TEST(ChildCare, ProratedDaysByMonthsOfService) {
  EXPECT_EQ(lv::ChildCareProrated(5, 6), 3);
  EXPECT_EQ(lv::ChildCareProrated(13, 6), 6);
  EXPECT_EQ(lv::ChildCareProrated(0, 6), 0);
  EXPECT_EQ(lv::ChildCareProrated(4, 44), 4);
  EXPECT_EQ(lv::ChildCareProrated(13, 44), 4);
  EXPECT_EQ(lv::ChildCareProrated(8, 10), 2);
}

// CHANGE_DATE replaces the hire date as start of service unless OLD_LVSCHEME is set. With the last
// flag false the 2009 change date is returned; with it true, the customer id MULTI_SCHEME returns
// it as well.
TEST(EmployeeDates, StartOfServiceAndEntitlementStart) {
  Ctx x(0);
  x.hired(D(2010, 3, 1));
  x.c.emp.CHANGE_DATE = D(2020, 7, 1);
  EXPECT_EQ(lv::ServiceStartDate(x.c.emp), D(2020, 7, 1));
  x.c.emp.OLD_LVSCHEME = "OLD";
  EXPECT_EQ(lv::ServiceStartDate(x.c.emp), D(2010, 3, 1));
  EXPECT_EQ(lv::EntitleFromDate(x.c, false, true), D(2010, 3, 1));
  x.c.emp.CHANGE_DATE = D(2009, 1, 1);
  EXPECT_EQ(lv::EntitleFromDate(x.c, false, false), D(2009, 1, 1));
  x.s.profile.CustId2Param = "MULTI_SCHEME";
  EXPECT_EQ(lv::EntitleFromDate(x.c, false, true), D(2009, 1, 1));
}

// A termination after the year's end gives an invalid date; under RUXOBEN a 10 May termination
// counts from 30 April.
TEST(EmployeeDates, TerminationInTheLeaveYear) {
  Ctx x(0, "M");
  x.hired(D(2010, 1, 1), D(2025, 5, 20));
  EXPECT_FALSE(lv::TermDateInYear(x.c).isValid());  // after a leave year ending 31 December 2024
  x.c.emp.TERMINATION_DATE = D(2024, 5, 10);
  x.s.profile.CustIdParam = "RUXOBEN";
  EXPECT_EQ(lv::TermDateInYear(x.c), D(2024, 4, 30));

  // TermInYear also fills the termination fields: 30 April, a 31-day month, index 2024 × 12 + 4 =
  // 24292; outside the year it returns false and TermMonth stays 0.
  Ctx t(50, "M");
  t.hired(D(2010, 1, 1), D(2024, 5, 10));
  EXPECT_TRUE(lv::TermInYear(t.c));
  EXPECT_EQ(std::tuple(t.s.inYear.TermMonth, t.s.inYear.TermDay, t.s.inYear.TermMonthDays, t.s.inYear.TermMonthIndex), std::tuple(4, 30, 31, 2024 * 12 + 4));
  Ctx out(0, "M");
  out.hired(D(2010, 1, 1), D(2025, 2, 1));
  EXPECT_FALSE(lv::TermInYear(out.c));
  EXPECT_EQ(out.s.inYear.TermMonth, 0);
}

// Raw values carry four decimals. The hire point 24183 (March 2015) comes into the year 108 months
// later at 24291, below the end 24300; with the flag set and HireDay 2 it is one month later.
TEST(EmployeeDates, MonthPointBroughtIntoTheYearAndLedgerRowDates) {
  RuleState s;
  s.year.YearEndIndex = 24300;
  s.inYear.HireMonthPoint = vh::Currency::fromWhole(24183);
  EXPECT_EQ(lv::MonthPointInYear(s.context(), u'H', false).raw(), 24291LL * 10000);
  s.inYear.HireDay = 2;
  EXPECT_EQ(lv::MonthPointInYear(s.context(), u'H', true).raw(), 24292LL * 10000);
  EXPECT_DOUBLE_EQ(lv::YearFraction(24289, 24300), 1);
  EXPECT_TRUE(lv::IsProrateMethod("F"));
  EXPECT_FALSE(lv::IsProrateMethod("D"));
  EXPECT_TRUE(lv::LeaveMatrixOn({"", "QEL", ""}, "ALL", ""));
  EXPECT_FALSE(lv::LeaveMatrixOn({"", "QEL", ""}, "YIB", "YES"));
  EXPECT_TRUE(lv::LeaveMatrixOn({"", "", ""}, "OTHER", "YES"));
}


}  // namespace
