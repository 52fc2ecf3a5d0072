// The allocation row of a length of service, the ledger's service months and month descriptions.
#include <gtest/gtest.h>

#include "tests/leave/RuleState.h"

#include "leave/year/ServiceAllocation.h"
#include "tests/leave/LeaveFixture.h"

namespace {

using vhtest::RuleState;

namespace lv = vh::leave;
using D = QDate;

// The rule state s feeds the context c, and the two queries plus the allocation utility all run on
// the seed connection.
class ServiceAllocation : public vhtest::LeaveFixture {
 protected:
  RuleState s;
  // Members initialise in declaration order, so s exists before c is taken from it.
  lv::LeaveContext c = s.context();
  vh::db::Query allocate{&seed};
  vh::db::Query employee{&seed};
  std::unique_ptr<lv::TALLOCATION_UTIL> util;

  void SetUp() override {
    LeaveFixture::SetUp();
    util = std::make_unique<lv::TALLOCATION_UTIL>(&seed);
    // A calendar 2024 setup with method "M" and cut-off code 0.
    c.setup = {D(2024, 1, 1), D(2024, 12, 31), "M", 0};
    s.year.YearStartYear = 2024, s.year.YearStartMonth = 1, s.year.YearEndYear = 2024, s.year.YearEndMonth = 12;
    // Month indexes are year*12+month: January 2024 is 24289 and December 24300.
    s.year.YearStartIndex = 2024 * 12 + 1, s.year.YearEndIndex = 2024 * 12 + 12;
    s.key.ProcessPeriod = "202403";
    s.key.ProcessLvCode = "ANNU";
    s.year.SchemeField = "LEAVE_SCHEME";
    s.key.ProcessEmpNo = c.emp.EMP_NO = "E1";
  }
  void range(const QString& code, double from, double to, double days) {
    exec("INSERT INTO ALLOCATE (CODE, \"FROM\", \"TO\", ENTILEMENT) VALUES (:C, :F, :T, :D)",
         {{"C", code}, {"F", from}, {"T", to}, {"D", days}});
  }
  // Leaves exactly one employee E1 on scheme S1, reopens the employee query so it sees the new
  // row, and keeps the context's hire date in step.
  lv::AllocationTables tables(const D& hired) {
    exec("DELETE FROM EMPLOYEE");
    exec("INSERT INTO EMPLOYEE (EMP_NO, HIRED_DATE, LEAVE_SCHEME) VALUES ('E1', :H, 'S1')", {{"H", hired}});
    employee.Close();
    employee.setSql("SELECT EMP_NO, HIRED_DATE, LEAVE_SCHEME FROM EMPLOYEE");
    employee.Open();
    c.emp.HIRED_DATE = hired;
    return {*util, allocate, employee};
  }
};

TEST_F(ServiceAllocation, RangeThatHoldsTheServiceLength) {
  range("S1", 0, 1, 10);
  range("S1", 1, 99, 14);
  range("S2", 0, 0, 20);
  auto t = tables(D(2015, 1, 1));
  // Currency raw values carry four decimals, so 10 days is 100000; a length of 1 lies in both 0–1
  // and 1–99, and the 0–1 band is taken.
  EXPECT_EQ(lv::AllocEntitlement(c, t, "LEAVE_SCHEME", vh::Currency::fromWhole(1)).raw(), 100000);  // first band wins
  EXPECT_EQ(lv::AllocEntitlement(c, t, "LEAVE_SCHEME", vh::Currency::fromDouble(1.5)).raw(), 140000);
  EXPECT_EQ(lv::AllocEntitlement(c, t, "LEAVE_SCHEME", vh::Currency::fromWhole(120)).raw(), 0);
  EXPECT_EQ(s.inYear.AllocCode, "S1");
  // The query is closed and reopened so AllocEntitlement reads the S2 scheme.
  exec("UPDATE EMPLOYEE SET LEAVE_SCHEME = 'S2'");
  employee.Close();
  employee.Open();
  EXPECT_EQ(lv::AllocEntitlement(c, t, "LEAVE_SCHEME", vh::Currency::fromWhole(30)).raw(), 200000);  // TO 0: open-ended
}

TEST_F(ServiceAllocation, OwnServiceLengthAndOpenEndedRowsThatALaterRowReplaces) {
  range("S1", 0, 0, 7);
  range("S1", 5, 10, 18);
  range("S1", 0, 4.99, 12);
  // Nine years falls in the 5–10 band, giving 18 days, raw 180000.
  auto t = tables(D(2016, 1, 1));  // 9 years of service at the end of 2024
  EXPECT_EQ(lv::ServiceAllocEntitlement(c, t, "ANNU", "E").raw(), 180000);
  auto young = tables(D(2023, 1, 1));  // 2 years: the open-ended row, then the 0-4.99 row
  EXPECT_EQ(lv::ServiceAllocEntitlement(c, young, "ANNU", "E").raw(), 120000);
}

TEST_F(ServiceAllocation, LedgerServiceMonthsAndMonthDescription) {
  c.emp.HIRED_DATE = D(2024, 4, 10);
  // A hire on the 10th under code 0 still counts April whole, so April to December gives 9 months.
  EXPECT_EQ(lv::LedgerServiceMonths(c).raw(), 90000);  // April to December
  c.emp.TERMINATION_DATE = D(2024, 9, 30);
  EXPECT_EQ(lv::LedgerServiceMonths(c).raw(), 60000);  // April to September
  c.emp.HIRED_DATE = D(2015, 4, 10);
  c.emp.TERMINATION_DATE = QDate();
  EXPECT_EQ(lv::LedgerServiceMonths(c).raw(), 0);  // hire and termination outside the setup period
  c.emp.CHANGE_DATE = D(2024, 7, 1);
  // The change date replaces the hire date as the start, July to December giving 6 months.
  EXPECT_EQ(lv::LedgerServiceMonths(c).raw(), 60000);  // from the change date

  // With the year starting in April, month 1 is April 2024 and each month window runs from the
  // hire day-of-month, the 10th, to the 9th of the next month.
  s.year.YearStartYear = 2024, s.year.YearStartMonth = 4;
  c.emp.CHANGE_DATE = QDate();
  QDate next;
  const lv::LedgerMonthLabel april = lv::LedgerMonthDesc(c, 1, D(2015, 4, 10), next);
  EXPECT_EQ(april.Desc, "Apr/2024");
  EXPECT_EQ(april.Start, D(2024, 4, 10));
  EXPECT_EQ(april.End, D(2024, 5, 9));
  const lv::LedgerMonthLabel may = lv::LedgerMonthDesc(c, 2, D(2015, 4, 10), next);
  EXPECT_EQ(may.Desc, "May/2024");
  EXPECT_EQ(may.Start, D(2024, 5, 10));
}

}  // namespace
