/*
 * Checks the date helpers against fixed calendar cases: parsing text by a day-month-year format,
 * calendar facts, month arithmetic that clamps to month ends, inclusive counts and ranges,
 * month-cut fractions, monthly cycles from a start day, and working-day counts. Most tests are
 * tables of inputs with the one result each must give. The working-day test also records the
 * message boxes shown, through a DialogCapture whose responder answers every box.
 */
#include "core/CoreErrors.h"
#include "core/DateRoutines.h"
#include "DialogCapture.h"

#include <gtest/gtest.h>

using namespace vh;

namespace {
QDate D(int y, int m, int d) { return QDate(y, m, d); }
}  // namespace

// Only "/" may separate the parts of the text, whatever separator the format uses. Case does not
// matter in the format, and a leading blank is allowed.
TEST(DateRoutines, TextToDateByFormat) {
  EXPECT_EQ(TextToDateByFormat(u"dd/mm/yyyy"_qs, u"31/12/2020"_qs), D(2020, 12, 31));
  EXPECT_EQ(TextToDateByFormat(u"MM/DD/YYYY"_qs, u"12/31/2020"_qs), D(2020, 12, 31));
  EXPECT_EQ(TextToDateByFormat(u"MM-DD-YYYY"_qs, u"12/31/2020"_qs), D(2020, 12, 31));
  EXPECT_EQ(TextToDateByFormat(u"YYYY-MM-DD"_qs, u"2020/12/31"_qs), D(2020, 12, 31));
  EXPECT_EQ(TextToDateByFormat(u"DD/MM/YYYY"_qs, u" 1/2/2020"_qs), D(2020, 2, 1));
  // Blank text gives an empty date instead of throwing.
  EXPECT_FALSE(TextToDateByFormat(u"DD/MM/YYYY"_qs, u"   "_qs).isValid());
  EXPECT_THROW(TextToDateByFormat(u"DD/MM/YYYY"_qs, u"12/31/2020"_qs), ConvertError);  // month 31
  EXPECT_THROW(TextToDateByFormat(u"YYYY-MM-DD"_qs, u"2020-12-31"_qs), ConvertError);  // no "/"
  EXPECT_THROW(TextToDateByFormat(u"DDMMYY"_qs, u"31/12/2020"_qs), ConvertError);      // unknown format
}

// A blank text counts as valid and a leading blank is allowed, but a trailing blank, a missing
// year, day 29 of February in a common year and an unknown format letter are not.
TEST(DateRoutines, IsDateTextValid) {
  struct Case { const char16_t *format, *text; bool valid; };
  const Case cases[] = {
      {u"DD/MM/YYYY", u"   ", true},       {u"DD/MM/YYYY", u"31/02/2020", false}, {u"DD/MM/YYYY", u"1/2/2020", true},
      {u"DD/MM/YYYY", u"1/2/2020 ", false}, {u"DD/MM/YYYY", u" 1/2/2020", true},  {u"DD/MM/YYYY", u"1/x/2020", false},
      {u"DD/MM/YYYY", u"29/02/2021", false}, {u"DD/MM/YYYY", u"1/2/0", false},    {u"DD/MM/YYYY", u"01/02", false},
      {u"XX/MM/YYYY", u"01/02/2020", false}, {u"DD/MM/YYYY", u"00/00/0000", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsDateTextValid(QString::fromUtf16(c.format), QString::fromUtf16(c.text)), c.valid)
        << QString::fromUtf16(c.text).toStdString();
}

// YearMonthIndex gives year times twelve plus month, so March 2020 is 24243, and month-count
// routines can subtract indexes.
TEST(DateRoutines, CalendarFacts) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_EQ(DaysPerMonth(2020, 2), 29);
  EXPECT_EQ(DaysPerMonth(2021, 2), 28);
  EXPECT_EQ(DaysPerMonth(2021, 13), 0);
  EXPECT_EQ(DaysInYear(D(2020, 6, 1)), 366);
  EXPECT_FALSE(IsValidDate(10000, 1, 1));
  EXPECT_FALSE(IsValidDate(2021, 2, 29));
  EXPECT_EQ(YearMonthIndex(D(2020, 3, 15)), 2020 * 12 + 3);
  EXPECT_EQ(YearOfDate(QDate()), 1899);  // the empty date is day 0
  EXPECT_EQ(LastDayOfPrevMonth(D(2020, 1, 15)), D(2019, 12, 31));
  EXPECT_EQ(FirstDayOfNextMonth(D(2020, 12, 15)), D(2021, 1, 1));
  EXPECT_EQ(LastDayOfMonth(D(2020, 2, 3)), D(2020, 2, 29));
  EXPECT_EQ(FirstDayOfMonth(D(2020, 2, 3)), D(2020, 2, 1));
}

// Adding months keeps the day but clamps it to the target month's last day, so 31 January plus one
// month gives 29 February 2020.
TEST(DateRoutines, MonthArithmetic) {
  EXPECT_EQ(IncMonths(1, D(2020, 1, 31)), D(2020, 2, 29));
  EXPECT_EQ(IncMonths(-1, D(2021, 3, 31)), D(2021, 2, 28));
  EXPECT_EQ(IncMonths(-13, D(2021, 1, 15)), D(2019, 12, 15));
  EXPECT_EQ(IncMonths(11, D(2021, 2, 15)), D(2022, 1, 15));
  EXPECT_EQ(IncYears(1, D(2016, 2, 29)), D(2017, 2, 28));
  // One year and one month take 31 Jan 2020 to 28 Feb 2021 after clamping; three more days give 3
  // March.
  EXPECT_EQ(IncDate(3, 1, 1, D(2020, 1, 31)), D(2021, 3, 3));
  const QDateTime withTime(D(2020, 5, 10), QTime(18, 0));  // time fraction 0.75
  EXPECT_EQ(IncMonths(12, withTime), QDateTime(D(2021, 5, 10), QTime(18, 0)));
  // The third argument counts month ends from the month before the given one: 0 gives the previous
  // month's end, 1 this month's end, 2 next month's end.
  EXPECT_EQ(NthMonthEnd(2020, 2, 1), D(2020, 2, 29));
  EXPECT_EQ(NthMonthEnd(2020, 12, 2), D(2021, 1, 31));
  EXPECT_EQ(NthMonthEnd(2020, 3, 0), D(2020, 2, 29));
}

// MonthsInclusive is the month-index difference plus one and ignores the days: May to March gives
// 3 - 5 + 1 = -1. DaysInclusive gives 0, not a negative count, when the end comes before the
// start.
TEST(DateRoutines, CountsAndRanges) {
  EXPECT_EQ(MonthsInclusive(D(2020, 3, 15), D(2020, 3, 1)), 1);
  EXPECT_EQ(MonthsInclusive(D(2019, 12, 1), D(2020, 1, 31)), 2);
  EXPECT_EQ(MonthsInclusive(D(2019, 11, 30), D(2020, 1, 1)), 3);
  EXPECT_EQ(MonthsInclusive(D(2020, 5, 1), D(2020, 3, 1)), -1);
  EXPECT_EQ(DaysInclusive(D(2020, 5, 10), D(2020, 5, 9)), 0);
  EXPECT_EQ(DaysInclusive(D(2020, 5, 9), D(2020, 5, 9)), 1);
  EXPECT_TRUE(IsDateInRange(D(2020, 5, 9), D(2020, 5, 9), D(2020, 5, 9)));
  EXPECT_FALSE(IsDateInRange(D(2020, 5, 10), D(2020, 5, 9), D(2020, 5, 9)));
  EXPECT_TRUE(DateBefore(QDate(), D(2020, 1, 1)));
  // A scheme change counts only when the scheme is not empty and the change date is strictly
  // before the other date.
  EXPECT_TRUE(SchemeChangedBefore(u"A"_qs, D(2020, 1, 1), D(2020, 1, 2)));
  EXPECT_FALSE(SchemeChangedBefore(u"A"_qs, D(2020, 1, 2), D(2020, 1, 2)));
  EXPECT_FALSE(SchemeChangedBefore(QString(), D(2020, 1, 1), D(2020, 1, 2)));
}

TEST(DateRoutines, MonthNoInRange) {
  const QDate start = D(2020, 4, 1), end = D(2021, 3, 31);
  // June is the third month of a range that starts in April, so 3 is returned; in the other cases
  // the first argument comes back as the fallback.
  EXPECT_EQ(MonthNoInRange(0, start, end, D(2020, 6, 15), D(2020, 7, 1)), 3);
  EXPECT_EQ(MonthNoInRange(99, start, end, D(2020, 6, 15), D(2020, 6, 30)), 99);  // limit's month not after
  EXPECT_EQ(MonthNoInRange(99, start, end, D(2021, 4, 1), D(2022, 1, 1)), 99);    // outside the range
}

// Each code sets which days of the month give no cut, half a month or a whole month off; the table
// pins these edges day by day, such as 30, 29 and 14 April for code 96.
TEST(DateRoutines, CutOffMonthFraction) {
  struct Case { double code; QDate date; double expected; };
  const Case cases[] = {
      {96, D(2021, 4, 30), 0},    {96, D(2021, 4, 29), -0.5}, {96, D(2021, 4, 14), -1}, {88, D(2021, 2, 28), 0},
      {97, D(2021, 6, 15), -0.5}, {97, D(2021, 7, 31), 0},    {20, D(2021, 6, 19), -1}, {20, D(2021, 6, 20), 0},
      {50, D(2021, 6, 14), -1},   {50, D(2021, 6, 15), 0},    {90, D(2021, 6, 14), -0.5}, {99, D(2021, 6, 15), 0},
      {99, D(2021, 6, 1), -0.5},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(CutOffMonthFraction(c.code, c.date), c.expected) << c.code << " " << c.date.toString().toStdString();
}

// A cycle end is the start moved by whole months into the given date's month, then one day back:
// 15 January moved to March gives 15 March, so 14 March, for both 10 and 20 March; 31 January
// moved to February clamps to 29 February, so 28 February. An empty date gives an empty result.
TEST(DateRoutines, MonthlyCycles) {
  EXPECT_EQ(MonthlyCycleEnd(D(2020, 1, 15), D(2020, 3, 20)), D(2020, 3, 14));
  EXPECT_EQ(MonthlyCycleEnd(D(2020, 1, 15), D(2020, 3, 10)), D(2020, 3, 14));
  EXPECT_EQ(MonthlyCycleEnd(D(2020, 1, 31), D(2020, 2, 10)), D(2020, 2, 28));
  EXPECT_FALSE(MonthlyCycleEnd(D(2020, 1, 15), QDate()).isValid());

  // Cycle ends from a 15 January start: 14 Feb, 14 Mar, 14 Apr, ...
  const QDate start = D(2020, 1, 15);
  // An empty Until date counts no cycles.
  EXPECT_EQ(CountMonthlyCycles(D(2020, 1, 1), D(2020, 12, 31), start, QDate()), 0);
  EXPECT_EQ(CountMonthlyCycles(D(2020, 1, 1), D(2020, 12, 31), start, D(2020, 4, 20)), 2);  // April's needs a month-end Until
  EXPECT_EQ(CountMonthlyCycles(D(2020, 1, 1), D(2020, 12, 31), start, D(2020, 4, 30)), 3);
  EXPECT_EQ(CountMonthlyCycles(D(2020, 3, 1), D(2020, 12, 31), start, D(2020, 4, 30)), 2);  // From excludes February's
}

// For every accepted weekly value the count over one full week equals that value, in the same raw
// units. Any other value gives 0 and shows one box per day of the range.
TEST(DateRoutines, CountWorkingDays) {
  // Monday 6 to Sunday 12 July 2020.
  const QDate mon = D(2020, 7, 6), sun = D(2020, 7, 12);
  struct Case { std::int64_t perWeek, expected; };
  const Case cases[] = {{30000, 30000}, {40000, 40000}, {50000, 50000}, {52500, 52500},
                        {55000, 55000}, {60000, 60000}, {70000, 70000}};
  // The capture answers every box and keeps its text, so the test can prove valid input shows
  // none.
  DialogCapture boxes;
  for (const Case& c : cases)
    EXPECT_EQ(CountWorkingDays(u"E1"_qs, mon, sun, Currency::fromRaw(c.perWeek)).raw(), c.expected) << c.perWeek;
  // A range whose end is before its start counts nothing.
  EXPECT_EQ(CountWorkingDays(u"E1"_qs, sun, mon, Currency::fromWhole(5)).raw(), 0);
  EXPECT_TRUE(boxes.texts().isEmpty());

  for (std::int64_t bad : {0LL, 20000LL, 45000LL, 80000LL}) {
    vh::dialogs::clearRecorded();
    EXPECT_EQ(CountWorkingDays(u"E1"_qs, mon, D(2020, 7, 8), Currency::fromRaw(bad)).raw(), 0);
    ASSERT_EQ(boxes.texts().size(), 3);  // once for each day of the range
  }
  // Each pass clears the record first, so the first text comes from the last bad value: raw 80000
  // is shown as 8.00.
  EXPECT_EQ(boxes.texts()[0], u"E1 Invalid Employee Working Day : 8.00"_qs);
}
