// Child-care month days, the ECHILD ledger month and paternity days: the day tables, joiners,
// long service, the extended window and the carried-forward days the hub imported.
#include <gtest/gtest.h>

#include "tests/leave/ChildCareFixture.h"

namespace {

using vhtest::ChildCareFixture;
using vh::leave::TChildCareObj;
using D = QDate;
using Emp = ChildCareFixture::Emp;

TEST(ChildCareTables, ProrataScaleAndMonthSteps) {
  struct P {
    char flag;
    int months;
    double deduct, expected;
  } prorata[] = {
      {'R', 1, 0, 2}, {'N', 1, 0, 0}, {'N', 3, 0, 2}, {'R', 5, 0, 3}, {'R', 12, 0, 6},
      {'R', 12, 4, 4},   // a deduction of 4 counts as 2
      {'N', 3, 3, 0},    // never negative inside the table
      {'R', 13, 0, 6}, {'R', 40, 3, 3}, {'R', 13, 8, -2},  // beyond twelve months: 6 less the deduction
      {'R', 0, 0, 0}, {'N', -2, 0, 0},  // no month of service earns nothing
  };
  for (const P& p : prorata)
    EXPECT_DOUBLE_EQ(TChildCareObj::ChildCareProrata(QChar(p.flag), p.months, p.deduct), p.expected)
        << p.flag << " " << p.months << " " << p.deduct;
  struct S {
    int months;
    double total, expected;
  } scale[] = {{3, 44, 0}, {4, 44, 4}, {13, 44, 4}, {13, 33, 3}, {4, 33, 3}, {5, 4, 1}, {12, 4, 4},
               {11, 7, 3}, {13, 7, 7}, {0, 4, 0}};
  for (const S& s : scale)
    EXPECT_DOUBLE_EQ(TChildCareObj::ChildCareScale(s.months, s.total), s.expected) << s.months << " " << s.total;
  EXPECT_EQ(TChildCareObj::CountMonthSteps(D(2024, 1, 31), D(2024, 3, 31)), 2);  // 29/02, 29/03
  EXPECT_EQ(TChildCareObj::CountMonthSteps(D(2024, 1, 1), D(2024, 1, 31)), 0);
  EXPECT_EQ(TChildCareObj::CountMonthSteps(D(2024, 1, 1), D(2024, 12, 1)), 11);
}

class ChildCareDays : public ChildCareFixture {
 protected:
  void year2024() {
    setup("2024", "S", D(2024, 1, 1), D(2024, 12, 31));
    exec("INSERT INTO CODE (CATEGORY, CODE, \"DAY\") VALUES ('LEA', 'ECHILD', 2)");
  }
  void ready(const QString& code = "ECHILD") {
    obj->ChildLeaveCode = code;
    ASSERT_TRUE(obj->LocateSetupForPeriod());
    obj->ChildFinYear = "2024";
    obj->YearStartYear = 2024;
    obj->YearStartMonth = 1;
    obj->YearStartIndex = 2024 * 12 + 1;
    obj->YearEndIndex = 2024 * 12 + 12;
  }
  std::vector<double> echildDays() {
    std::vector<double> out;
    for (int m = 1; m <= 12; ++m) out.push_back(obj->EChildDays(m).toDouble());
    return out;
  }
  // Twelve ECHILD month rows through the object's own ledger month, stored; the days of each month.
  std::vector<double> ledger(double total) {
    std::vector<double> out;
    obj->ChildLedgerTotal = 0;
    vh::db::Table& t = engine->wwTableLVTX;
    for (int m = 1; m <= 12; ++m) {
      const QString key = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
      t.Append();
      t.FieldByName("FIN_PERIOD").SetAsString("2024");
      t.FieldByName("EMPCODE").SetAsString(obj->ChildEmpNo);
      t.FieldByName("LEAVE_CODE").SetAsString("ECHILD");
      t.FieldByName("YEAR").SetAsString("2024");
      t.FieldByName("MONTH").SetAsString(key);
      t.FieldByName("TXTAKE").SetAsFloat(0);
      obj->LedgerMonth = m;
      vh::leave::LedgerRow row;  // a new month: TXTAKE 0
      obj->ChildCareLedgerMonth(vh::Currency::fromDouble(total), row);
      // Stored as the engine stores a month: the figures the rule wrote.
      for (const char* name : vh::leave::LedgerRow::kFieldNames)
        if (row.written(name)) t.FieldByName(name).SetAsCurrency(row.at(name));
      t.Post();
      out.push_back(t.FieldByName("ENTITLE_DAY").AsFloat());
    }
    return out;
  }
};

TEST_F(ChildCareDays, EChildDaysFollowTheMonthsOfService) {
  year2024();
  Emp joiner;
  joiner.hired = D(2024, 3, 10);
  emp(joiner);
  Emp senior;
  senior.no = "E2";
  emp(senior);
  // The hub's carried-forward ECHILD days.
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, BF) VALUES ('E1', '2024', 'ECHILD', 3)");
  create();
  ready();
  engine->wwTableEnt.FindKey({"E1", "2024", "ECHILD"});
  // Joined on 10 March: January and February bring nothing, March to December 1 to 10 months.
  EXPECT_EQ(echildDays(), (std::vector<double>{0, 0, 2, 2, 2, 2, 3, 3, 4, 4, 5, 5}));
  EXPECT_DOUBLE_EQ(num("SELECT BF FROM EMPENT WHERE EMPCODE='E1'"), 3);
  on("E2");
  EXPECT_EQ(echildDays(), std::vector<double>(12, 6));
}

TEST_F(ChildCareDays, MonthDaysByCodeAndEligibility) {
  year2024();
  emp({});
  child("E1", {D(2020, 6, 1)});
  Emp foreign;
  foreign.no = "E2";
  emp(foreign);
  child("E2", {D(2020, 6, 1), "MY"});
  create();
  ready();
  vh::Currency days = vh::Currency::fromWhole(9);
  obj->ChildCareMonthDays(12, days, vh::Currency::fromWhole(2));
  EXPECT_DOUBLE_EQ(days.toDouble(), 6);  // a citizen child under seven, long service
  obj->ChildLeaveCode = "CHILDLVE";
  obj->ChildCareMonthDays(1, days, vh::Currency::fromWhole(2));
  EXPECT_DOUBLE_EQ(days.toDouble(), 0);  // CHILDLVE is the non-citizen child's
  on("E2");
  obj->ChildCareMonthDays(1, days, vh::Currency::fromWhole(2));
  EXPECT_DOUBLE_EQ(days.toDouble(), 2);
  obj->ChildLeaveCode = "ECHILD";
  obj->ChildCareMonthDays(1, days, vh::Currency::fromWhole(2));
  EXPECT_DOUBLE_EQ(days.toDouble(), 0);
  obj->ChildLeaveCode = "ANNU";
  days = vh::Currency::fromWhole(9);
  obj->ChildCareMonthDays(1, days, vh::Currency::fromWhole(2));
  EXPECT_DOUBLE_EQ(days.toDouble(), 9);  // other codes are left as they are
}

TEST_F(ChildCareDays, LedgerMonthOfTheExtendedWindowAndOfAJoiner) {
  year2024();
  emp({});  // long service
  Emp window;
  window.no = "E2";
  window.hired = D(2023, 11, 1);  // three months of service in January
  emp(window);
  Emp joiner;
  joiner.no = "E3";
  joiner.hired = D(2024, 3, 10);
  emp(joiner);
  exec("INSERT INTO EMPENT (EMPCODE, FIN_PERIOD, LEAVE_CODE, \"CURRENT\", BF, AVAIL) VALUES ('E1', '2024', 'ECHILD', 0, 1, 0)");
  create();
  ready();
  obj->ChildEligCode = 3;
  obj->ExtendedChildRule = true;
  EXPECT_EQ(ledger(2), (std::vector<double>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(num("SELECT TXTOTAL FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='12'"), 2);
  EXPECT_DOUBLE_EQ(num("SELECT TXENTITLE FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='12'"), 3);  // BF stays
  EXPECT_DOUBLE_EQ(num("SELECT FULL FROM EMPENT WHERE EMPCODE='E1'"), 2);
  EXPECT_DOUBLE_EQ(num("SELECT BF FROM EMPENT WHERE EMPCODE='E1'"), 1);

  on("E2");
  EXPECT_EQ(ledger(2), (std::vector<double>{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  on("E3");
  obj->ExtendedChildRule = false;
  obj->HireMonthIndex = 2024 * 12 + 3;
  obj->TermMonthIndex = 0;
  // Four days a year, counted from April (the first whole month): the "N" table less two.
  EXPECT_EQ(ledger(4), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1}));
  EXPECT_DOUBLE_EQ(num("SELECT FULL FROM EMPENT WHERE EMPCODE='E3' AND LEAVE_CODE='ECHILD'"), 3);
}

// A leaver: the service months of the year up to the month before the termination (1 January
// to 30 September: 8 steps) read the "R" table less the code's days, credited in the first month.
TEST_F(ChildCareDays, LedgerMonthOfALeaver) {
  year2024();
  Emp leaver;
  leaver.term = D(2024, 10, 20);
  emp(leaver);
  create();
  ready();
  obj->ChildEligCode = 3;
  EXPECT_TRUE(obj->TerminatedInLeaveYear());
  EXPECT_EQ(obj->LedgerServiceMonths(), 8);
  EXPECT_EQ(ledger(4), (std::vector<double>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(num("SELECT TXTOTAL FROM EMP_LVTX WHERE EMPCODE='E1' AND MONTH='12'"), 2);
}

TEST_F(ChildCareDays, PaternityDaysOfCitizenAndNonCitizenChildren) {
  emp({});
  create();
  vh::leave::ChildEmployee father;
  father.MARITAL_STATUS = "M";
  father.DAY_WORK_PERWEEK = 5.5;
  vh::leave::ChildEmployee single = father;
  single.MARITAL_STATUS = "S";
  vh::leave::ChildRow born2023;
  born2023.BIRTH_DATE = D(2023, 8, 1);
  born2023.CITIZENSHIP = "SING";
  vh::leave::ChildRow born2022 = born2023;
  born2022.BIRTH_DATE = D(2022, 12, 31);
  vh::leave::ChildRow foreign = born2023;
  foreign.CITIZENSHIP = "MY";
  vh::leave::ChildRow adopted = born2023;
  adopted.ADOPTED = true;
  vh::leave::ChildRow undated;
  struct Case {
    const vh::leave::ChildEmployee& e;
    const vh::leave::ChildRow& c;
    int eligible;
    double floor, expected;
    const char* why;
  } cases[] = {
      {father, born2023, 3, 7, 11, "two weeks of 5.5 days above the code's 7"},
      {father, born2023, 3, 14, 14, "the code's 14 above two weeks"},
      {father, born2022, 3, 7, 0, "born two calendar years before"},
      {single, born2023, 3, 7, 0, "a single father of a child not adopted"},
      {single, adopted, 3, 7, 11, "a single father of an adopted child"},
      {father, foreign, 3, 7, 7, "non-citizen child: the code's days"},
      {father, foreign, 3, -1, 0, "a negative floor counts as 0"},
      {father, born2023, 0, 7, 0, "not eligible"},
      {father, undated, 3, 7, 0, "no birth date"},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(obj->PaternityDays(c.e, c.c, 2024, c.eligible, c.floor, 2), c.expected) << c.why;
}

}  // namespace
