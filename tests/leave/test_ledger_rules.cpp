// The monthly ledger's month rules worked from their inputs alone, without a database: the annual
// spread of a whole year and of a joiner, and the lump row of a hand-entered entitlement.
#include <gtest/gtest.h>

#include <vector>

#include "leave/ledger/LedgerRun.h"
#include "tests/leave/RuleState.h"

namespace {

using vhtest::RuleState;
namespace lv = vh::leave;
using D = QDate;
using vh::Currency;

// A leave year of 2024, setup method and cut-off code as given, current method "F".
struct Ledger {
  RuleState s;
  lv::LeaveContext c = s.context();
  lv::LedgerInputs in;
  std::vector<lv::LedgerRow> rows = std::vector<lv::LedgerRow>(12);

  Ledger(const QString& method, int cutOff) {
    s.key = {"E1", "202403", "ANNU", "2024"};
    s.year.YearStartYear = s.year.YearEndYear = 2024;
    s.year.YearStartMonth = 1;
    s.year.YearEndMonth = 12;
    s.year.YearStartIndex = 2024 * 12 + 1;
    s.year.YearEndIndex = 2024 * 12 + 12;
    s.year.CurrentMethod = "F";
    c.setup.START_DATE = D(2024, 1, 1);
    c.setup.END_DATE = D(2024, 12, 31);
    c.setup.PRORATE_METHOD = method;
    c.setup.CUT_OFF_DATE = cutOff;
  }
  // The twelve months of the annual spread of an entitlement of `full` days.
  void spread(double full, double brought = 0) {
    lv::EntValues ent;
    ent.full = Currency::fromDouble(full);
    ent.bf = Currency::fromDouble(brought);
    lv::LedgerRun run(c, ent, in);
    run.PrepareSpread();
    for (int m = 1; m <= 12; ++m) {
      run.st.MonthNo = m;
      run.st.MonthIndex = s.year.YearStartIndex + m - 1;
      run.month = &rows[m - 1];
      run.SpreadMonth();
    }
  }
  std::vector<double> column(Currency lv::LedgerRow::*field) const {
    std::vector<double> out;
    for (const lv::LedgerRow& r : rows) out.push_back((r.*field).toDouble());
    return out;
  }
};

TEST(LedgerRules, AWholeYearsSpreadGivesTheHundredthsTheSharesLeaveToTheLastMonths) {
  Ledger l("M", 15);
  l.s.inYear.ProrateMonths = 12;
  l.spread(14, 2);
  // 14 / 12 = 1.167, cut to 1.16: twelve shares give 13.92, so the last eight months get a
  // hundredth more each.
  EXPECT_EQ(l.column(&lv::LedgerRow::ENTITLE_DAY),
            (std::vector<double>{1.16, 1.16, 1.16, 1.16, 1.17, 1.17, 1.17, 1.17, 1.17, 1.17, 1.17, 1.17}));
  EXPECT_DOUBLE_EQ(l.rows[0].TXTOTAL.toDouble(), 1.16);
  EXPECT_DOUBLE_EQ(l.rows[11].TXTOTAL.toDouble(), 14);
  EXPECT_DOUBLE_EQ(l.rows[11].TXBF.toDouble(), 2);
  EXPECT_DOUBLE_EQ(l.rows[11].TXENTITLE.toDouble(), 16);
  EXPECT_DOUBLE_EQ(l.rows[11].TXBALANCE.toDouble(), 16);  // nothing taken
  EXPECT_FALSE(l.rows[0].written("TXTAKE"));              // the taken is the row's own
}

TEST(LedgerRules, AJoinersSpreadStartsInTheHireMonthAndTheLastMonthTakesTheRest) {
  Ledger l("M", 30);
  l.s.inYear.ProrateMonths = 6;  // July to December
  l.s.inYear.HireMonthIndex = 2024 * 12 + 7;
  l.spread(5.83);
  // 5.83 / 6 = 0.972, cut to 0.97; the hundredth left over goes to December.
  EXPECT_EQ(l.column(&lv::LedgerRow::ENTITLE_DAY),
            (std::vector<double>{0, 0, 0, 0, 0, 0, 0.97, 0.97, 0.97, 0.97, 0.97, 0.98}));
  EXPECT_EQ(l.column(&lv::LedgerRow::TXTOTAL),
            (std::vector<double>{0, 0, 0, 0, 0, 0, 0.97, 1.94, 2.91, 3.88, 4.85, 5.83}));
}

TEST(LedgerRules, AHandEnteredEntitlementIsOneLumpEveryMonth) {
  Ledger l("M", 15);
  lv::EntValues ent;
  ent.full = Currency::fromWhole(10);
  ent.current = Currency::fromWhole(1);
  lv::LedgerRun run(l.c, ent, l.in);
  lv::LedgerRow row;
  row.TXTAKE = Currency::fromWhole(3);
  run.month = &row;
  run.st.RunningTotal = ent.full;
  run.WriteLumpRow();
  EXPECT_DOUBLE_EQ(row.ENTITLE_DAY.toDouble(), 10);
  EXPECT_DOUBLE_EQ(row.TXENTITLE.toDouble(), 11);
  EXPECT_DOUBLE_EQ(row.TXBALANCE.toDouble(), 8);
}

}  // namespace
