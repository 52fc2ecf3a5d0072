// The leave setup lookup and the allocation, leave-setup and FCL lookup classes.
#include <gtest/gtest.h>

#include "tests/leave/RuleState.h"

#include "leave/base/AllocationUtil.h"
#include "leave/year/LeaveYear.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::RuleState;

using vhtest::LeaveFixture;
namespace lv = vh::leave;

// Looks up the leave setup through the LEAVESET and CODE tables of the fixture's seed connection;
// locate replaces s.year with each result, so one call's bounds never linger into the next.
class SetupLookup : public LeaveFixture {
 protected:
  vh::db::Table set{&seed, "LEAVESET"};
  vh::db::Table code{&seed, "CODE"};
  RuleState s;
  void SetUp() override {
    LeaveFixture::SetUp();
    code.setIndexFieldNames("CATEGORY;CODE");
  }
  bool locate(const QString& period, const QString& lvCode = QString()) {
    s.key.ProcessPeriod = period;
    s.key.ProcessLvCode = lvCode;
    // The lookup also writes the financial year into s.key, which the tests read back as
    // ProcessFinYear.
    s.year = lv::LocateLeaveSetup(s.key, lv::SetupTables{set, code, false});
    return s.year.SetupLocated;
  }
};

// March 2024 falls to the 2023 row, whose end of 1 March still covers the month, giving indexes
// 2023 × 12 + 4 = 24280 to 24291; April 2024 falls to the 2024 rows, scheme A ahead of B. The flag
// to CutOffCode turns 15 into 88 for the same row.
TEST_F(SetupLookup, FirstCoveringRowInPeriodSchemeOrderBoundsIncluded) {
  setup("2024", "B", QDate(2024, 1, 1), QDate(2024, 12, 31), "A");
  setup("2024", "A", QDate(2024, 1, 1), QDate(2024, 12, 31), "Z");
  setup("2023", "A", QDate(2023, 4, 1), QDate(2024, 3, 1));  // ends on 1 March: still covers March
  ASSERT_TRUE(locate("202403"));
  EXPECT_EQ(s.key.ProcessFinYear, "2023");
  EXPECT_EQ(std::tuple(s.year.YearStartYear, s.year.YearStartMonth, s.year.YearEndYear, s.year.YearEndMonth), std::tuple(2023, 4, 2024, 3));
  EXPECT_EQ(s.year.YearStartIndex, 2023 * 12 + 4);
  EXPECT_EQ(s.year.YearEndIndex, 2024 * 12 + 3);
  EXPECT_EQ(s.year.SchemeField, "LEAVE_SCHEME");
  EXPECT_EQ(s.year.CurrentMethod, "R");
  EXPECT_EQ(s.year.MethodCA, "0");
  ASSERT_TRUE(locate("202404"));
  EXPECT_EQ(set.FieldByName("SCHEME").AsString(), "A");  // 2024/A before 2024/B
  EXPECT_EQ(lv::CutOffCode({set, code, false}), 15);
  EXPECT_EQ(lv::CutOffCode({set, code, true}), 88);
  EXPECT_TRUE(boxes.isEmpty());
}

// A code marked C takes the calendar year of the period although the setup row runs April to
// March; a period no row covers returns false with one box, and a non-numeric period throws.
TEST_F(SetupLookup, CalendarYearCodeAndMissingSetup) {
  setup("2024", "A", QDate(2024, 4, 1), QDate(2025, 3, 31));
  leaveCode("CAL", "", "C");
  ASSERT_TRUE(locate("202405", "CAL"));
  EXPECT_EQ(s.key.ProcessFinYear, "2024");
  EXPECT_EQ(std::tuple(s.year.YearStartMonth, s.year.YearEndYear, s.year.YearEndMonth), std::tuple(1, 2024, 12));

  // No row covers the period: the box is shown (recorded when unattended) and the result is false.
  EXPECT_FALSE(locate("202304"));
  EXPECT_FALSE(s.year.SetupLocated);
  EXPECT_EQ(boxes, QStringList({"Unable to Locate Leave Entitlement Setup! Period : 202304"}));
  EXPECT_THROW(locate("20AB01"), std::exception);
}

class Allocation : public LeaveFixture {
 protected:
  // Only the table name is put into the SQL text; every other value is bound.
  void range(const char* table, const QString& code, double from, double to, double days, const QString& leave = QString()) {
    exec(QStringLiteral("INSERT INTO %1 (CODE, LEAVE_CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES (:C, :L, :F, :T, :D)").arg(table),
         {{"C", code}, {"L", leave}, {"F", from}, {"T", to}, {"D", days}});
  }
  vh::db::Query q{&seed};
};

// For each service the two tables are compared: 1 year gives 10 against 11, so ALLOCATE_OLD; 2
// years fall in the 0 to 2 row (10), so ALLOCATE_OLD again; 3 years take 12 over 11; 9 years match
// no row, yet the call succeeds with 0. Raw values carry four decimals, so 11 days is 110000.
TEST_F(Allocation, TwoTableRuleKeepsTheBetterTableAndTiesGoToAllocate) {
  range("ALLOCATE", "S1", 0, 2, 10);
  range("ALLOCATE", "S1", 2, 5, 12);  // a service of exactly 2 years falls in the lower ID's range
  range("ALLOCATE_OLD", "S1", 0, 5, 11);
  lv::TALLOCATION_UTIL util(&seed);
  util.LvAllocation = "HALDORN";
  struct Case {
    double years;
    qint64 days;
    const char* table;
  } cases[] = {{1, 110000, "ALLOCATE_OLD"}, {2, 110000, "ALLOCATE_OLD"}, {3, 120000, "ALLOCATE"}, {9, 0, "ALLOCATE"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(util.LocateAllocation(q, "", "", "ANNU", "S1", "ENTILEMENT", "", vh::Currency::fromDouble(c.years)));
    EXPECT_EQ(util.RangeEntitlement.raw(), c.days) << c.years;
    EXPECT_EQ(util.AllocTable, c.table) << c.years;
    EXPECT_EQ(q.FieldByName("CODE").AsString(), "S1");
  }
  // S2's row leaves S9 unmatched, and the box names ALLOCATE.
  range("ALLOCATE_OLD", "S2", 0, 5, 11);
  EXPECT_FALSE(util.LocateAllocation(q, "", "", "ANNU", "S9", "ENTILEMENT", "", vh::Currency::fromWhole(1)));
  EXPECT_EQ(boxes, QStringList({"Unable to locate leave scheme  : S9 Table : ALLOCATE"}));
}

// With SickLvEntRule on, ANNU reads the row with no leave code (7), the SICK lookup its own row
// (14), and SICKEXT is found under its own scheme code.
TEST_F(Allocation, GeneralRowsOnlyUnderTheSickRuleAndSickExtOnItsOwnCode) {
  range("ALLOCATE", "S1", 0, 5, 14, "SICK");
  range("ALLOCATE", "S1", 0, 5, 7);
  range("ALLOCATE", "SICKEXT", 0, 5, 30);
  lv::TALLOCATION_UTIL util(&seed);
  util.SickLvEntRule = true;
  ASSERT_TRUE(util.LocateAllocation(q, "", "", "ANNU", "S1", "ENTILEMENT", "", {}));
  EXPECT_EQ(q.FieldByName("ENTILEMENT").AsFloat(), 7);
  util.OpenAllocationByLeave(q, "", "1", "SICK", "S1", false);
  EXPECT_EQ(q.FieldByName("ENTILEMENT").AsFloat(), 14);
  util.OpenAllocationByLeave(q, "", "", "SICKEXT", "S1", false);
  EXPECT_EQ(q.FieldByName("CODE").AsString(), "SICKEXT");
}

TEST_F(Allocation, FclDaysFromTheSchemeForHiresFrom2007) {
  exec("INSERT INTO FCL_SCHEME (COMPANY_CODE, SECTION_CODE, ELIGIBILTY, \"value\") VALUES ('C1', 'S1', 1, 3)");
  lv::TFCL_UTIL fcl(&seed);
  EXPECT_TRUE(lv::TFCL_UTIL::IsFclCode("FCL"));
  // The EMPLOYEE row is replaced and the query reopened for each hire date: 1 January 2007 takes
  // the scheme's 3 days, 31 December 2006 none.
  for (auto [hired, days] : {std::pair{QDate(2007, 1, 1), 3.0}, std::pair{QDate(2006, 12, 31), 0.0}}) {
    exec("DELETE FROM EMPLOYEE");
    exec("INSERT INTO EMPLOYEE (EMP_NO, HIRED_DATE, COMPANY_CODE, SECTION_CODE) VALUES ('E1', :H, 'C1', 'S1')", {{"H", hired}});
    vh::db::Query e(&seed, "SELECT EMP_NO, HIRED_DATE, COMPANY_CODE, SECTION_CODE FROM EMPLOYEE");
    e.Open();
    EXPECT_EQ(fcl.GetFclValue(e), days) << hired.toString().toStdString();
  }
}

}  // namespace
