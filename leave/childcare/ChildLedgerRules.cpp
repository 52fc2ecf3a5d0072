// The child codes' month rules of the monthly ledger.
#include "leave/childcare/ChildLedgerRules.h"

#include "core/DateRoutines.h"
#include "core/Rounding.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

namespace {

// Counts months from year zero, so the difference of two indexes is the number of whole month
// steps between them. For example, March 2020 gives 24243 and January 2021 gives 24253, which are
// 10 apart.
int idx(const QDate& d) { return d.year() * 12 + d.month(); }
// Puts ZeroDate in place of an invalid date, so that idx and month() never read an invalid QDate.
QDate orZero(const QDate& d) { return d.isValid() ? d : ZeroDate(); }
bool is(const QString& code, const char* name) { return code == QLatin1String(name); }

// Bundles the references one month of one code needs, so that the rules below share one way to
// reach the employee, the EMPENT row and the month row.
struct Rules {
  ChildLedgerSources& src;
  TChildCareObj& obj;
  ChildLedgerMonth& m;
  const QString& code;
  QDate refDate;  // 1 January of the ledger year

  // EmployeeOn moves the employee dataset onto ProcessEmpNo, so every rule reads the employee
  // being processed even when an earlier rule left the dataset elsewhere.
  ChildEmployee employee() { return obj.EmployeeOn(src.Employee, src.c.key.ProcessEmpNo); }
  // Every age test of a month rule uses 1 January of the ledger year as its reference date; limit
  // is the age bound handed on to ChildEligibility.
  int eligibility(const QString& c, int limit) {
    return obj.ChildEligibility(c, src.Employee, src.Family, src.c.key.ProcessEmpNo, limit, src.c.config.ChildAgeBasis, refDate);
  }
  // Reads a column of the code's EMPENT row for this employee, financial year and code. Gives 0
  // when the table is closed or no row is found. FindKey moves the table's cursor.
  double ent(const char* column) {
    return src.Ent.Active() && src.Ent.FindKey({src.c.key.ProcessEmpNo, src.c.key.ProcessFinYear, code})
               ? src.Ent.FieldByName(QLatin1String(column)).AsFloat()
               : 0;
  }
  // ENTITLE_DAY and TXTOTAL are the running total; TXBF, TXENTITLE and TXBALANCE beside it.
  void lumpRow() {
    // TXBF is CURRENT+BF+AVAIL; TXENTITLE adds the running total; TXBALANCE takes off the TXTAKE
    // already in the row. For example, 2+1+0, a total of 6 and a take of 1.5 give TXBF 3,
    // TXENTITLE 9 and TXBALANCE 7.5.
    const double c = ent("CURRENT"), b = ent("BF"), a = ent("AVAIL");
    const double total = m.RunningTotal.toDouble();
    LedgerRow& row = *src.MonthRow;
    row.set("ENTITLE_DAY", m.RunningTotal);
    row.set("TXTOTAL", m.RunningTotal);
    row.set("TXBF", vh::Currency::fromDouble(c + b + a));
    row.set("TXENTITLE", vh::Currency::fromDouble(c + total + b + a));
    const double take = row.TXTAKE.toDouble();
    row.set("TXBALANCE", vh::Currency::fromDouble(c + total + b + a - take));
  }
  void writeEntFull() {
    if (src.WriteFull) src.WriteFull(m.RunningTotal);
  }
  // Replaces the running total with a fixed number of days instead of adding to it, so every month
  // of the code shows the same lump.
  void lump(double days) {
    m.RunningTotal = vh::Currency::fromDouble(days);
    lumpRow();
    writeEntFull();
  }
  // SetChildCareContext does not hand over the setup dates, so they are set here after it.
  void context() {
    SetChildCareContext(src.c, obj, m.MonthNo);
    obj.SetupStart = src.c.year.SetupStartDate;
    obj.SetupEnd = src.c.year.SetupEndDate;
  }
  // The child the last eligibility test chose for this employee; none when it was another's.
  ChildRow child() const {
    // A default ChildRow has an invalid birth date and Shared_PL false, so the tests on it below
    // fail when there is no eligible child or the child belongs to another employee.
    return obj.HasEligibleChild && obj.EligibleChildEmpNo == src.c.key.ProcessEmpNo ? obj.EligibleChild : ChildRow{};
  }

  void childLveRow();
  void childLveAccrualRow();
};

void Rules::childLveRow() {
  const ChildEmployee emp = employee();
  const QDate sv = orZero(TChildCareObj::ServiceStartDate(emp));
  // Counts months from the service start to the ledger month. For example, a year starting January
  // 2024 at month 3 gives 2024*12+3; a service start in February 2024 gives 2024*12+2, so months
  // is 1.
  const int months = (src.c.year.YearStartYear * 12 + src.c.year.YearStartMonth + m.MonthNo - 1) - idx(sv);
  // When the CODE dataset has no ISENTITLED column, "F" is used, so early can never be true.
  const QString ie = m.HasIsEntitled ? m.IsEntitled : QStringLiteral("F");
  const bool early = months < 3 && ie == QLatin1String("Y");
  // A reference: writes to x (as in the entitlement branch) change the year's ChildEligCode, which
  // later months and rules read.
  int& x = src.c.inYear.ChildEligCode;
  double days = 0;
  // The first branch that matches sets the days. The overrides after the cascade can still change
  // them.
  if (src.c.profile.ThreeDayChildCare()) {
    days = 3;
  } else if (src.c.profile.ChildCareFromEntitlement()) {
    x = 3;
    days = months < 2 && ie == QLatin1String("Y") ? 0 : ent("FULL");
  } else if (early) {
    days = 0;
  } else if (m.CodeDay.toDouble() == 2) {
    days = 2;
  } else if (emp.FUND_LEVY != QLatin1String("PR") && (emp.FUND_LEVY == QLatin1String("CLASS1") || x == 3)) {
    days = 3;
  } else if (src.c.config.ChildLvMethod == QLatin1String("Y") &&
             (emp.FUND_LEVY == QLatin1String("PR") || emp.FUND_LEVY == QLatin1String("PR_ER"))) {
    days = 3;
  } else {
    days = 2;
  }
  // A ChildLvDays setting of 6 replaces the cascade's result by eligibility code: 6 days for code
  // 2 and 3 days for code 3.
  if (src.c.config.ChildLvDays.toDouble() == 6) {
    if (x == 2) days = 6;
    else if (x == 3) days = 3;
  }
  // These zeroes apply after every branch, the profile branches included.
  if (x == 0) days = 0;
  if (early) days = 0;
  // A ChildLvDays setting of 3 decides alone: 3 days when the employee is eligible and not under
  // the extended rule, otherwise 0. It also overrides the early-service zero.
  if (src.c.config.ChildLvDays.toDouble() == 3) days = x != 0 && !src.c.inYear.ExtendedChildRule ? 3 : 0;
  m.RunningTotal = vh::Currency::fromDouble(days);
  lumpRow();
  // FULL is written only once, in month 12, from the lump of that month.
  if (m.MonthNo == 12) writeEntFull();
}

void Rules::childLveAccrualRow() {
  const ChildEmployee emp = employee();
  const QDate d(src.c.year.YearStartYear, src.c.year.YearStartMonth, 1);
  // The first day of the ledger month, used to compare against the hire and termination months.
  const QDate day = IncMonths(m.MonthNo - 1, d);
  const QDate h = orZero(emp.HIRED_DATE);
  const int hm = h.month();
  // The number of calendar years between the hire year and the setup start year; 0 means the
  // employee was hired in the setup year.
  const int g = src.c.year.SetupStartDate.year() - h.year();
  const int x = src.c.inYear.ChildEligCode;
  const double running = m.RunningTotal.toDouble();
  LeaveContext& ctx = src.c;
  double add = 0;
  if (src.c.inYear.IsEntitledFlag == QLatin1String("N")) {
    // Without entitlement the month adds 6, but the cap below keeps the running total at 6 at
    // most.
    add = 6;
  } else if (TermInYear(ctx) && x == 3) {
    const QDate t = emp.TERMINATION_DATE;
    // A missing termination date, or one before this month, stops any further accrual.
    if (!t.isValid() || idx(t) < idx(day)) {
      add = 0;
    } else {
      int n = m.MonthNo;
      // An employee hired in September or later of the year before gets the months from the hire
      // month to year end added. For example, hired in October, the 4th month gives n = 4+3 = 7.
      if (g == 1 && hm >= 9) n += 12 - hm + 1;
      add = ChildCareProrated(n, 66);
      // Subtracting the running total leaves an addition that brings the total up to the prorated
      // amount.
      if (add > 0) add -= running;
    }
  } else if (Hire_year(src.c) && x == 3) {
    if (idx(day) < idx(h)) {
      add = 0;
    } else {
      // The months counted are the leave-year month number minus the hire month.
      add = ChildCareProrated(m.MonthNo - hm, 6);
      if (add > 0) add -= running;
    }
  } else if (x == 3) {
    // An employee hired two or more years before, or one year before in September or earlier, gets
    // the full 6 at once.
    if ((g == 1 && hm <= 9) || g >= 2) {
      add = 6;
    } else {
      int n = m.MonthNo;
      if (g == 1) n += 12 - hm + 1;
      add = ChildCareProrated(n, 6);
      if (add > 0) add -= running;
    }
  }
  double total = running + add;
  // Caps the total at 6. For example, a running 5 plus an addition of 2 gives a total of 6 with
  // ENTITLE_DAY shown as 0.
  if (total > 6) {
    total = 6;
    add = 0;
  }
  m.RunningTotal = vh::Currency::fromDouble(total);
  const double c = ent("CURRENT"), b = ent("BF"), a = ent("AVAIL");
  LedgerRow& row = *src.MonthRow;
  // Unlike lumpRow, ENTITLE_DAY holds the month's addition while TXTOTAL holds the accrued total.
  row.set("ENTITLE_DAY", vh::Currency::fromDouble(add));
  row.set("TXTOTAL", m.RunningTotal);
  row.set("TXBF", vh::Currency::fromDouble(c + b + a));
  row.set("TXENTITLE", vh::Currency::fromDouble(c + b + a + total));
  const double take = row.TXTAKE.toDouble();
  row.set("TXBALANCE", vh::Currency::fromDouble(c + b + a + total - take));
  writeEntFull();
}

}  // namespace

void SetChildCareContext(const LeaveContext& c, TChildCareObj& o, int monthArg) {
  o.ChildEmpNo = c.key.ProcessEmpNo;
  o.ChildFinYear = c.key.ProcessFinYear;
  o.ChildPeriod = c.key.ProcessPeriod;
  o.ChildLeaveCode = c.key.ProcessLvCode;
  o.AgeBasis = c.config.ChildAgeBasis;
  o.Profile = c.profile;
  o.ExtendedChildRule = c.inYear.ExtendedChildRule;
  // ProcessPeriod starts with the year, so "202403" gives 2024.
  o.LedgerYear = c.key.ProcessPeriod.left(4).toInt();
  o.ChildEligCode = c.inYear.ChildEligCode;
  o.YearStartIndex = c.year.YearStartIndex;
  o.TermMonthIndex = c.inYear.TermMonthIndex;
  o.HireMonthIndex = c.inYear.HireMonthIndex;
  o.YearEndIndex = c.year.YearEndIndex;
  o.YearStartYear = c.year.YearStartYear;
  o.YearStartMonth = c.year.YearStartMonth;
  o.YearEndYear = c.year.YearEndYear;
  o.YearEndMonth = c.year.YearEndMonth;
  o.LedgerMonth = monthArg;
}

void ChildEligibilityBeforeLedger(ChildLedgerSources& src) {
  TChildCareObj& obj = src.child;
  // Reset for every code, so an ECHILD total from another employee or code never carries over.
  obj.ChildLedgerTotal = 0;
  obj.ChildPeriod = src.c.key.ProcessPeriod;
  const int ledgerYear = src.c.key.ProcessPeriod.left(4).toInt();
  src.c.inYear.ChildEligCode = 0;
  src.c.inYear.ExtendedChildRule = false;
  const QString& code = src.c.key.ProcessLvCode;
  const QDate r(ledgerYear, 1, 1);
  auto elig = [&](int limit) {
    return obj.ChildEligibility(code, src.Employee, src.Family, src.c.key.ProcessEmpNo, limit, src.c.config.ChildAgeBasis, r);
  };
  const bool care = is(code, "ECHILD") || is(code, "CHILDLVE");
  // The age limit is 8 for the care codes and INFANT; every other code keeps code 0.
  if (care || is(code, "INFANT")) src.c.inYear.ChildEligCode = elig(8);
  // A second test with limit 88 replaces the chosen EligibleChild. A code-3 result there switches
  // on the extended rule.
  if (care && src.c.inYear.ChildEligCode != 3 && elig(88) == 3) {
    src.c.inYear.ExtendedChildRule = true;
    src.c.inYear.ChildEligCode = 3;
  }
  // A child whose child-care leave was taken before keeps the extended rule to its twelfth year.
  if (care && obj.HasEligibleChild && obj.EligibleChildEmpNo == src.c.key.ProcessEmpNo &&
      src.Family.FindField(QStringLiteral("PRE_CCL_TAKEN")) &&
      obj.EligibleChild.PRE_CCL_TAKEN == QLatin1String("1") && obj.EligibleChild.BIRTH_DATE.isValid() &&
      r <= IncYears(12, obj.EligibleChild.BIRTH_DATE)) {
    src.c.inYear.ExtendedChildRule = true;
    src.c.inYear.ChildEligCode = 3;
  }
}

// The tests run in order and the first match wins, so the ExtChild and the EChildLvDays settings
// take precedence over the plain CHILDLVE and ECHILD rules below them.
bool ApplyChildMonthRule(ChildLedgerSources& src, ChildLedgerMonth& m) {
  TChildCareObj& obj = src.child;
  const QString code = src.c.key.ProcessLvCode;
  const int ledgerYear = src.c.key.ProcessPeriod.left(4).toInt();
  Rules r{src, obj, m, code, QDate(ledgerYear, 1, 1)};
  const double day = m.CodeDay.toDouble();
  const bool care = is(code, "CHILDLVE") || is(code, "ECHILD");

  if ((care || is(code, "EXTCHILD")) && obj.HasExtChildCode()) {
    r.context();
    const QDate term = obj.TerminationInSetupYear();
    obj.LedgerMonthNo = MonthNoInRange(m.MonthNo, src.c.year.SetupStartDate, src.c.year.SetupEndDate, term,
                                       NthMonthEnd(src.c.year.YearStartYear, src.c.year.YearStartMonth, m.MonthNo));
    // ChildCareMonthDays updates RunningTotal in place from the code's DAY, for the month number
    // counted inside the setup range.
    obj.ChildCareMonthDays(obj.LedgerMonthNo, m.RunningTotal, m.CodeDay);
    r.lumpRow();
    r.writeEntFull();
    return true;
  }
  if (m.CodeRowFound && day == 6 && is(code, "CHILDLVE")) {
    if (src.c.inYear.ExtendedChildRule || src.c.inYear.ChildEligCode == 0)
      r.lump(0);
    else
      r.childLveAccrualRow();
    return true;
  }
  // EChildLvDays 2 gives a fixed 2 days for CHILDLVE and 4 for ECHILD. The value 3 gives 3 days
  // for both.
  if (src.c.config.EChildLvDays.toDouble() == 2 && care) {
    r.lump(is(code, "CHILDLVE") ? 2 : 4);
    return true;
  }
  if (src.c.config.EChildLvDays.toDouble() == 3 && care) {
    r.lump(3);
    return true;
  }
  if (is(code, "CHILDLVE") && m.CodeRowFound) {
    if (src.c.inYear.ExtendedChildRule)
      r.lump(0);
    else
      r.childLveRow();
    return true;
  }
  if (is(code, "FAMILY") && m.CodeRowFound &&
      src.FamilyMatrix) {
    // The age limit is 12; an eligible employee gets the code's DAY.
    r.lump(r.eligibility(code, 12) == 3 ? day : 0);
    return true;
  }
  if (is(code, "ECHILD") && m.CodeRowFound && src.c.inYear.ExtendedChildRule && obj.HasEligibleChild &&
      obj.EligibleChildEmpNo == src.c.key.ProcessEmpNo && obj.IsCitizenChild(obj.EligibleChild, obj.Nationality)) {
    r.context();
    // ChildCareLedgerMonth writes the month row itself. The running total is then taken from the
    // object's ledger total, which persists across months since ChildEligibilityBeforeLedger reset
    // it.
    obj.ChildCareLedgerMonth(vh::Currency::fromWhole(2), *src.MonthRow);
    m.RunningTotal = vh::Currency::fromDouble(obj.ChildLedgerTotal);
    return true;
  }
  if (is(code, "ECHILD") && m.CodeRowFound && (day == 3 || day == 4)) {
    if (m.HasIsEntitled) src.c.inYear.IsEntitledFlag = m.IsEntitled;
    r.context();
    obj.ChildCareLedgerMonth(m.CodeDay, *src.MonthRow);
    m.RunningTotal = vh::Currency::fromDouble(obj.ChildLedgerTotal);
    return true;
  }
  // INFANT needs no CODE row; it grants FULL of EMPENT when a child under the age limit of 2
  // passes the test.
  if (is(code, "INFANT")) {
    r.lump(r.eligibility(code, 2) == 3 ? r.ent("FULL") : 0);
    return true;
  }
  if ((is(code, "SPATE") || is(code, "PATE") || is(code, "ACHILD")) && m.CodeRowFound) {
    const ChildEmployee emp = r.employee();
    double total = 0;
    src.c.inYear.ChildEligCode = r.eligibility(code, 2);
    const ChildRow child = r.child();
    const double dwpw = emp.DAY_WORK_PERWEEK;
    if (is(code, "SPATE") && src.c.inYear.ChildEligCode != 0) {
      // SPATE gives one week of work days, or four weeks for a citizen child born on or after 1
      // July 2017. For example, a 5-day week gives 5 or 20.
      total = dwpw;
      if (child.BIRTH_DATE.isValid() && child.BIRTH_DATE >= QDate(2017, 7, 1) && obj.IsCitizenChild(child, QString()))
        total = 4 * dwpw;
    } else if (is(code, "PATE")) {
      // A blank or non-numeric PaternityWeeks converts to 0 through toInt.
      total = obj.PaternityDays(emp, child, ledgerYear, src.c.inYear.ChildEligCode, day, src.c.year.PaternityWeeks.trimmed().toInt());
    } else if (is(code, "ACHILD")) {
      total = 28;
      // An eligibility code of 28 or more is itself the number of days, such as 84. The code is
      // then set back to 3 as the year's eligibility.
      if (src.c.inYear.ChildEligCode >= 28) {
        total = src.c.inYear.ChildEligCode;
        src.c.inYear.ChildEligCode = 3;
      }
    }
    r.lump(total);
    return true;
  }
  if (is(code, "EMATE") && m.CodeRowFound) {
    double total = m.RunningTotal.toDouble();
    if (src.c.profile.MaternityFromCode()) {
      total = day;
    } else {
      const ChildEmployee emp = r.employee();
      src.c.inYear.ChildEligCode = r.eligibility(code, 1);
      const ChildRow child = r.child();
      const double dwpw = emp.DAY_WORK_PERWEEK;
      // For example, 5.5 days a week gives 44. A shared, citizen child born from July 2017 leaves
      // 44-22 = 22; otherwise it leaves 38.5. A code other than 0, 2 or 3 keeps the running total.
      const double e8 = RoundDecimals(8 * dwpw, 2);
      if (src.c.inYear.ChildEligCode == 0) {
        total = 0;
      } else if (src.c.inYear.ChildEligCode == 3) {
        total = e8;
      } else if (src.c.inYear.ChildEligCode == 2) {
        const bool shared = child.BIRTH_DATE.isValid() && child.BIRTH_DATE >= QDate(2017, 7, 1) &&
                            obj.IsCitizenChild(child, QString()) && child.Shared_PL;
        total = shared ? e8 - 4 * dwpw : e8 - dwpw;
      }
    }
    r.lump(total);
    return true;
  }
  // The ledger then goes on with its own rules for this month.
  return false;
}

}  // namespace vh::leave
