// Leave taken per month, lieu days and the rounding letters.
#include <gtest/gtest.h>

#include "tests/leave/RuleState.h"

#include "leave/entitlement/DayRounding.h"
#include "leave/entitlement/LeaveTaken.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::RuleState;

namespace lv = vh::leave;
using D = QDate;
using vh::Currency;

// Days are held as whole ten-thousandths, so 2.26 days is raw 22600 and 3 days is raw 30000; each
// comparison below uses these raw values.
Currency days(double d) { return Currency::fromDouble(d); }

// Each case rounds a value through RoundDays and compares raw values, so a result off in the
// fourth decimal fails. At 2.26 and 2.75, V and S reach the next half, while Q keeps 2.75 as it
// stands.
TEST(DayRounding, EveryLetterOnTheWorkedCases) {
  const lv::CustomerProfile none, korea{"", "KOREA", ""};
  struct Case {
    const char* letter;
    double in, out;
  } cases[] = {
      {"F", 2.26, 2.26}, {"V", 2.26, 2.5}, {"W", 2.26, 2.5}, {"Z", 2.26, 2},  {"X", 2.26, 2.5},
      {"A", 2.26, 3},    {"G", 2.26, 2},   {"L", 2.26, 2},   {"Q", 2.26, 2.5}, {"S", 2.26, 2.5},
      {"K", 2.26, 2.5},  {"R", 2.26, 2},   {"C", 2.26, 2},   {"H", 2.26, 2.5},
      {"V", 2.75, 3},    {"K", 2.75, 2.5}, {"S", 2.75, 3},   {"Q", 2.75, 2.75},
      {"Z", 2.5, 2.5},   {"Z", 2.51, 3},   {"Q", 2.01, 2.25}, {"Q", 2.76, 3}, {"A", 2.0, 2}, {"L", 2.5, 2.5},
      {"F", 2.999, 2.99}, {"V", 2.999, 3}, {"C", 2.999, 2},   {"?", 2.999, 2.99},
      {"F", 2.9995, 3},  // the third decimal is rounded before it is dropped
      // A negative quantity rounds by its magnitude and keeps its sign (-2.26 under F stays -2.26).
      {"F", -2.26, -2.26}, {"V", -2.26, -2.5}, {"C", -2.26, -2}, {"A", -2.26, -3}, {"Q", -2.75, -2.75},
  };
  // The failure message names the letter and the input, so a bad row of the table can be found.
  for (const Case& c : cases)
    EXPECT_EQ(lv::RoundDays(none, c.letter, days(c.in)).raw(), days(c.out).raw()) << c.letter << ' ' << c.in;
  // KOREA: cut to one decimal first, 2.96 becomes 2.9.
  EXPECT_EQ(lv::RoundDays(korea, "V", days(2.96)).raw(), 30000);
  EXPECT_EQ(lv::RoundDays(korea, "X", days(2.96)).raw(), 30000);
  EXPECT_EQ(lv::RoundDays(korea, "G", days(2.96)).raw(), 30000);
  // Cut to 2.9 first: L then gives 2.5, where V, X and G above give 3.
  EXPECT_EQ(lv::RoundDays(korea, "L", days(2.96)).raw(), 25000);
  EXPECT_EQ(lv::RoundDays(korea, "F", days(-2.96)).raw(), -29000);
}

// F, P, M and the empty method leave 2.2635 untouched. C drops 2.76 to 2. R takes 2.5 away from
// zero in both signs.
TEST(DayRounding, CurrentMethodLetters) {
  const lv::CustomerProfile none;
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "F", days(2.2635)).raw(), 22635);  // F keeps every decimal
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "P", days(2.2635)).raw(), 22635);
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "", days(2.2635)).raw(), 22635);
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "M", days(2.2635)).raw(), 22635);
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "C", days(2.76)).raw(), 20000);
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "R", days(2.5)).raw(), 30000);
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "R", days(-2.5)).raw(), -30000);
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "Round", days(2.49)).raw(), 20000);
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "V", days(2.26)).raw(), 25000);
  EXPECT_EQ(lv::RoundByCurrentMethod(none, "Q", days(2.26)).raw(), 25000);
}

// Under PRORATE_METHOD M each case gives the next whole number: 2.1 and 2.5 give 3, and 0.2 gives
// 1. Under D the days are ignored and the count of months is the termination index minus the hire
// index plus one, 7 - 3 + 1 = 5.
TEST(DayRounding, LedgerMonthsOrRound) {
  RuleState s;
  lv::LeaveContext c = s.context();
  c.setup.PRORATE_METHOD = "M";
  EXPECT_EQ(lv::LedgerMonthsOrRound(c, "R", days(2.1)), 3);
  EXPECT_EQ(lv::LedgerMonthsOrRound(c, "X", days(2.5)), 3);
  EXPECT_EQ(lv::LedgerMonthsOrRound(c, "X", days(0.2)), 1);
  c.setup.PRORATE_METHOD = "D";
  s.year.YearStartIndex = 2024 * 12 + 1, s.inYear.HireMonthIndex = 2024 * 12 + 3, s.inYear.TermMonthIndex = 2024 * 12 + 7;
  EXPECT_EQ(lv::LedgerMonthsOrRound(c, "R", days(9.9)), 5);  // March to July
}

class LeaveTaken : public vhtest::LeaveFixture {
 protected:
  // s must be declared before c because c is built from s.context(). Tests change s after that
  // point, for example ProcessCancel, and expect the calculation to see the change.
  RuleState s;
  lv::LeaveContext c = s.context();
  // lieuYear takes approvals Y and A and is live, so rows can be rewritten through it. lieuMonths
  // takes Y only. Both are bound by EMP_NO, LEAVE_CODE and DATE1.
  vh::db::Query lieuYear, lieuMonths;
  lv::TakenSources src;
  QStringList reported;

  void SetUp() override {
    LeaveFixture::SetUp();
    c.setup = {D(2024, 1, 1), D(2024, 12, 31), "M", 0};
    // Month indices are year * 12 + month, so January 2024 is 24289 and December 2024 is 24300.
    s.year.YearStartYear = 2024, s.year.YearStartMonth = 1, s.year.YearEndYear = 2024, s.year.YearEndMonth = 12;
    s.year.YearStartIndex = 2024 * 12 + 1, s.year.YearEndIndex = 2024 * 12 + 12;
    // The employee number is set on both the process key and the employee row, so lookups by
    // either one find E1.
    s.key.ProcessEmpNo = c.emp.EMP_NO = "E1";
    s.key.ProcessFinYear = "2024";
    c.emp.HIRED_DATE = D(2015, 1, 1);
    c.emp.PAY_GROUP = "PG1";
    const QString lieu = "SELECT * FROM EMPLIEU WHERE EMP_NO=:EMP_NO AND LEAVE_CODE=:LEAVE_CODE";
    lieuYear.setConnection(&seed);
    lieuYear.SQL = {lieu, "AND APPROVAL IN ('Y','A') AND LEAVE_DATE>=:DATE1"};
    lieuYear.RequestLive = true;
    lieuMonths.setConnection(&seed);
    lieuMonths.SQL = {lieu, "AND APPROVAL='Y' AND LEAVE_DATE>=:DATE1"};
    src.Connection = &seed;
    src.SettingsYear = "2024";
    src.LieuYear = &lieuYear;
    src.LieuMonths = &lieuMonths;
    src.ReportRow = [this](const QString& line) { reported << line; };
    // Only these codes exist in CODE. HRS is the one code with method H. Any code left out, such
    // as NOPE or GONE, is unknown to the calculation.
    codeWithMethod("ANNU", "");
    codeWithMethod("HRS", "H");
    codeWithMethod("MENSTRUA", "");
    codeWithMethod("SICKSP", "");
  }
  void codeWithMethod(const QString& code, const QString& method) {
    exec("INSERT INTO CODE (CATEGORY, CODE, METHOD) VALUES ('LEA', :C, :M)", {{"C", code}, {"M", method}});
  }
  void hours(double h) {
    // The old row is removed first, so PG1 has exactly one working-hours row for 2024.
    exec("DELETE FROM PGRP_HDR");
    exec("INSERT INTO PGRP_HDR (PAY_GROUP, \"YEAR\", HOURWORK) VALUES ('PG1', '2024', :H)", {{"H", h}});
  }
  void taken(const QString& code, int month, const D& date, double day, double hour = 0, const QString& approved = "Y",
             const QString& emp = "E1") {
    exec("INSERT INTO LEAV_TRX (EMPCODE, LEAVE_CODE, \"YEAR\", \"MONTH\", \"DATE\", \"DAY\", \"HOUR\", APPROVED) "
         "VALUES (:E, :C, '2024', :M, :D, :DY, :H, :A)",
         {{"E", emp}, {"C", code}, {"M", month}, {"D", date}, {"DY", day}, {"H", hour}, {"A", approved}});
  }
  // Index 0 is January. Tests reset this to {} between calls so that each call starts from zero.
  lv::MonthAmounts months{};
  std::vector<std::int64_t> takenByMonth() {
    std::vector<std::int64_t> out;
    for (const Currency& v : months) out.push_back(v.raw());
    return out;
  }
  void lieu(const D& date, double day, double hour, const QString& approval = "Y") {
    exec("INSERT INTO EMPLIEU (EMP_NO, LEAVE_CODE, LEAVE_DATE, APPROVAL, LVDAY, LVhour) VALUES ('E1', 'OIL', :D, :A, :L, :H)",
         {{"D", date}, {"A", approval}, {"L", day}, {"H", hour}});
  }
};

TEST_F(LeaveTaken, HoursBecomeDaysByThePayGroupsWorkingHours) {
  hours(8);
  // 4 hours at 8 hours a day is 0.5 day, which is raw 5000.
  EXPECT_EQ(lv::HoursToDays(c, src, "ANNU", 4).raw(), 5000);
  hours(7.5);
  EXPECT_EQ(lv::HoursToDays(c, src, "ANNU", 4).raw(), 5333);  // RoundDecimals(4 / 7.5, 6) = 0.533333
  EXPECT_EQ(lv::HoursToDays(c, src, "HRS", 4).raw(), 40000);  // a code kept in hours
  EXPECT_EQ(lv::HoursToDays(c, src, "ANNU", 0).raw(), 0);
  exec("DELETE FROM PGRP_HDR");
  EXPECT_EQ(lv::HoursToDays(c, src, "ANNU", 4).raw(), 5000);  // no pay-group hours: 8 a day
  EXPECT_THROW(lv::HoursToDays(c, src, "NOPE", 4), std::runtime_error);
}

// Trace: March adds 2 days, so 20000 from March on. May adds 0.5 + 4/8 = 1, so 30000 from May to
// December. Each month holds the total to date.
TEST_F(LeaveTaken, MonthlyTakenCumulatesApprovedDaysOfTheEmployeeOnly) {
  hours(8);
  taken("ANNU", 3, D(2024, 3, 4), 2);
  taken("ANNU", 5, D(2024, 5, 6), 0.5, 4);  // half a day plus 4 hours: 1 day
  taken("ANNU", 5, D(2024, 5, 7), 1, 0, "N");  // neither approved nor cancelled: ignored
  taken("ANNU", 6, D(2024, 6, 3), 3, 0, "Y", "E2");  // another employee
  taken("ANNU", 7, D(2024, 7, 1), 1, 0, "Z");  // cancelled: ignored unless PROCESS_CANCEL
  lv::MonthlyTaken(c, src, "ANNU", months);
  EXPECT_EQ(takenByMonth(), (std::vector<std::int64_t>{0, 0, 20000, 20000, 30000, 30000, 30000, 30000, 30000, 30000,
                                                        30000, 30000}));
  months = {};
  s.config.ProcessCancel = true;
  lv::MonthlyTaken(c, src, "ANNU", months);
  EXPECT_EQ(months[6].raw(), 20000);  // July: 3 - 1
  EXPECT_TRUE(reported.isEmpty());
}

// Unlike ANNU, neither code carries totals into later months. MENSTRUA keeps 1 for April, not 2.
// SICKSP sums April's rows to 1 + 1.5 = 2.5.
TEST_F(LeaveTaken, MenstruaKeepsTheMonthsLastRowAndSickspTheMonthsOwnSum) {
  taken("MENSTRUA", 4, D(2024, 4, 2), 1);
  taken("MENSTRUA", 4, D(2024, 4, 9), 1);
  taken("SICKSP", 4, D(2024, 4, 2), 1);
  taken("SICKSP", 4, D(2024, 4, 9), 1.5);
  lv::MonthlyTaken(c, src, "MENSTRUA", months);
  EXPECT_EQ(months[3].raw(), 10000);
  EXPECT_EQ(months[4].raw(), 0);
  months = {};
  lv::MonthlyTaken(c, src, "SICKSP", months);
  EXPECT_EQ(months[3].raw(), 25000);
  EXPECT_EQ(months[4].raw(), 0);
}

// January's 30 days are not counted. February's 20 and March's 10 bring the running total to 20
// and then 30, which is raw 300000.
TEST_F(LeaveTaken, CappedCountsOnlyBeyondTheFirst46DaysUpToTheLimit) {
  taken("ANNU", 1, D(2024, 1, 2), 30);
  taken("ANNU", 2, D(2024, 2, 1), 20);
  taken("ANNU", 3, D(2024, 3, 1), 10);
  lv::MonthlyTakenCapped(c, src, true, "ANNU", Currency::fromWhole(60), months);
  EXPECT_EQ(months[0].raw(), 0);
  EXPECT_EQ(months[1].raw(), 200000);
  EXPECT_EQ(months[2].raw(), 300000);
  months = {};
  // With a limit of 25, the total stops at 25, which is raw 250000.
  lv::MonthlyTakenCapped(c, src, true, "ANNU", Currency::fromWhole(25), months);  // the limit stops month 3 at 5
  EXPECT_EQ(months[11].raw(), 250000);
  months = {};
  lv::MonthlyTakenCapped(c, src, false, "ANNU", Currency(), months);  // not capped: all of it
  EXPECT_EQ(months[11].raw(), 600000);
}

// Each row of the unknown code is reported on its own, with its date as dd/MM/yyyy. The totals go
// on: 1 day from February plus 2 from March gives 3.
TEST_F(LeaveTaken, AnUnknownLeaveCodeIsThatRowsErrorNotTheEndOfTheEmployee) {
  taken("GONE", 2, D(2024, 2, 5), 1, 4);
  taken("GONE", 3, D(2024, 3, 5), 2);
  ASSERT_NO_THROW(lv::MonthlyTaken(c, src, "GONE", months));
  ASSERT_EQ(reported.size(), 2);
  EXPECT_TRUE(reported[0].startsWith("Employee# E1 Unable to locate leave Code : GONE")) << reported[0].toStdString();
  EXPECT_TRUE(reported[0].contains("05/02/2024"));
  EXPECT_EQ(months[11].raw(), 30000);  // the days still count, the unconvertible hours do not
}

TEST_F(LeaveTaken, LieuHoursAreMadeDaysAndLateLieuDaysAreCancelled) {
  hours(8);
  // The year total takes rows from 1 January on, with approval Y or A. Here that is 1.5 + 2 = 3.5
  // days, which is raw 35000. The December 2023 row falls outside.
  lieu(D(2023, 12, 20), 5, 0);  // before the leave year
  lieu(D(2024, 2, 10), 1, 4);   // 1 day + 4 hours = 1.5 days
  lieu(D(2024, 5, 10), 2, 0, "A");
  lieu(D(2024, 9, 10), 1, 0);   // after the termination
  EXPECT_EQ(lv::LieuDaysTotal(c, src, "Y", "OIL", D(2024, 6, 30)).raw(), 35000);
  // The September row lies after the date passed in, so it was rewritten to Z through the live
  // query.
  EXPECT_EQ(column("SELECT APPROVAL FROM EMPLIEU ORDER BY LEAVE_DATE"), (QStringList{"Y", "Y", "A", "Z"}));
  EXPECT_EQ(lv::LieuDaysTotal(c, src, "N", "OIL", QDate()).raw(), 35000);  // the cancelled row is gone for good

  exec("UPDATE EMPLIEU SET APPROVAL='Y' WHERE LEAVE_DATE='2024-09-10'");
  // Row 0 of the table holds month indices from January 2024. Row 1 holds running Y-approved days:
  // 1.5 from February, and 2.5 from September once that row is Y again.
  const lv::LieuMonthTable table = lv::LieuMonthTotals(c, src, "E1", "OIL", QDate());
  EXPECT_EQ(table[0][0], 2024 * 12 + 1);
  EXPECT_EQ(table[1][0], 0);
  EXPECT_DOUBLE_EQ(table[1][1], 1.5);
  EXPECT_DOUBLE_EQ(table[1][4], 1.5);  // "A" is not in the month table
  EXPECT_DOUBLE_EQ(table[1][8], 2.5);
  EXPECT_DOUBLE_EQ(table[1][11], 2.5);
}

}  // namespace
