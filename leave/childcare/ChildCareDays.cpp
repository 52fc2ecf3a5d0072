// The child-care month days of CHILDLVE, ECHILD and EXTCHILD, the ECHILD ledger month and the
// paternity days: two twelve-step day tables read by months of service.
#include "core/DateRoutines.h"
#include "core/Rounding.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/base/AllocationUtil.h"

namespace vh::leave {

namespace {
// An invalid date becomes ZeroDate, so the comparisons and month counts below never see an invalid
// QDate.
QDate orZero(const QDate& d) { return d.isValid() ? d : ZeroDate(); }
// Gives a running month number in which neighbouring months differ by one across a year end, e.g.
// Dec 2023 is 2023*12+12 = 24288 and Jan 2024 is 24289.
int idx(const QDate& d) { return d.year() * 12 + d.month(); }
double field(db::Dataset& ds, const char* name) { return ds.FieldByName(QLatin1String(name)).AsFloat(); }
void setDays(LedgerRow& row, const char* name, double days) { row.set(name, vh::Currency::fromDouble(days)); }
}  // namespace

// Only the three child-care codes set days; any other code leaves the caller's value untouched.
// CHILDLVE and EXTCHILD pass the code's days through when eligible, ECHILD works out its own per
// month, and an ineligible employee gets a zero Currency.
void TChildCareObj::ChildCareMonthDays(int monthNo, vh::Currency& days, vh::Currency codeDays) {
  if (ChildLeaveCode == QLatin1String("CHILDLVE"))
    days = ForeignChildCareEligible() ? codeDays : vh::Currency();
  else if (ChildLeaveCode == QLatin1String("ECHILD"))
    days = EChildEligible() ? EChildDays(monthNo) : vh::Currency();
  else if (ChildLeaveCode == QLatin1String("EXTCHILD"))
    days = ExtChildEligible() ? codeDays : vh::Currency();
}

// The days of an ECHILD month by the months of service reached in that month. The employee's
// carried-forward ECHILD days (BF, as the hub imported them) are left as they are.
vh::Currency TChildCareObj::EChildDays(int monthNo) {
  // Month 1 resets the running count. In a later month where neither branch below assigns, the
  // previous month's count stays, so months must come in order from 1.
  if (monthNo == 1) EChildMonths = 0;
  // The setup year is read from the current LEAVESET row, which must already be positioned on the
  // employee's setup.
  SetupStart = LeaveSetTable->FieldByName(QStringLiteral("START_DATE")).AsDate();
  SetupEnd = LeaveSetTable->FieldByName(QStringLiteral("END_DATE")).AsDate();
  const QDate monthStart = IncMonths(monthNo - 1, SetupStart);
  const QDate s = orZero(ServiceStartDate());
  const QDate t = TerminationInSetupYear();
  QDate end = SetupEnd;
  // For a leaver in the setup year, the counting ends at the later of the monthly cycle end and
  // the termination date.
  if (t.isValid()) {
    const QDate cycleEnd = MonthlyCycleEnd(s, t);
    end = cycleEnd.isValid() && cycleEnd > t ? cycleEnd : t;
  }
  // Counting starts at the month in which service started when that falls inside the setup year,
  // otherwise at the setup start.
  const QDate first = SetupStart <= s && s <= SetupEnd ? FirstDayOfMonth(s) : SetupStart;
  // The offset turns the ledger month number into months of service: service that began before the
  // setup start adds months, a later start subtracts them.
  int offset = 0;
  if (s < SetupStart)
    offset = MonthsInclusive(s, SetupStart) - 1;
  else if (s > SetupStart)
    offset = -(MonthsInclusive(SetupStart, s) - 1);
  // A leaver's months are whole-month steps from the first counted month to the termination date,
  // never more than the month number itself.
  if (t.isValid())
    EChildMonths = std::min(CountMonthSteps(first, t), monthNo);
  else if (first <= monthStart && monthStart <= end)
    EChildMonths = offset + monthNo;
  // The R table is read with no deduction.
  return vh::Currency::fromDouble(ChildCareProrata(u'R', EChildMonths, 0));
}

// Months of service 1..12 read the table; beyond twelve the twelfth month's value. No month of
// service (a joiner before his first month) earns nothing.
double TChildCareObj::ChildCareProrata(QChar flag, int months, double deduct) {
  // The N table gives nothing for the first two months of service.
  static const int kN[12] = {0, 0, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  // The R table gives two days from the first month; both tables are indexed by months of service
  // minus one.
  static const int kR[12] = {2, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  // A deduction of 4 is applied as 2. For example, ('R', 5, 2) gives 3 - 2 = 1.
  if (deduct == 4) deduct = 2;
  if (months <= 0) return 0;
  // Past twelve months, the result is 6 (month twelve's value in both tables) minus the deduction.
  if (months > 12) return 6 - deduct;
  // For example, ('N', 3, 2) gives 2 - 2 = 0, and ('N', 1, 2) gives 0 - 2, which is floored to 0.
  const double v = (flag == u'N' ? kN : kR)[months - 1] - deduct;
  return v < 0 ? 0 : v;
}

// The total selects the row: 4, 44, 33 or any other value. Past twelve months, 44 and 33 return 4
// and 3, and any other total returns itself, e.g. (13, 2) gives 2; (4, 44) gives 4.
double TChildCareObj::ChildCareScale(int months, double total) {
  static const int k4[12] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
  static const int k44[12] = {0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  static const int k33[12] = {0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  static const int kOther[12] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3};
  const int* row = total == 4 ? k4 : total == 44 ? k44 : total == 33 ? k33 : kOther;
  if (total == 44) total = 4;
  if (total == 33) total = 3;
  if (months <= 0) return 0;
  if (months > 12) return total;
  return row[months - 1];
}

// Counts the one-month steps from `from` that stay on or before `to`, without counting `from`
// itself; an invalid end gives 0.
int TChildCareObj::CountMonthSteps(const QDate& from, const QDate& to) {
  if (!from.isValid() || !to.isValid()) return 0;
  int n = 0;
  for (QDate d = IncMonths(1, from); d <= to; d = IncMonths(1, d)) ++n;
  return n;
}

// With cut-off code 50, a termination before the 15th counts in the previous month, e.g. the 10th
// of July is treated as June's last day before being compared with the year's month indexes.
bool TChildCareObj::TerminatedInLeaveYear() {
  QDate t = TermDateInYear();
  if (!t.isValid()) return false;
  if (CutOffCode() == 50 && t.day() < 15) t = LastDayOfPrevMonth(t);
  return YearStartIndex <= idx(t) && idx(t) <= YearEndIndex;
}

// Joined in the year means no termination month recorded (index 0) and a hire month inside the
// year's index range.
bool TChildCareObj::JoinedInLeaveYear() const {
  return TermMonthIndex == 0 && YearStartIndex <= HireMonthIndex && HireMonthIndex <= YearEndIndex;
}

// For a leaver within the setup year, months run from the later of setup start and service start
// to the adjusted termination. For anyone else, they run from a scheme change date or a service
// start inside the year.
int TChildCareObj::LedgerServiceMonths() {
  const ChildEmployee e = EmployeeOn(*EmployeeQuery, ChildEmpNo);
  const QDate s = orZero(ServiceStartDate(e));
  QDate t = TermDateInYear();
  const QDate start = LeaveSetTable->FieldByName(QStringLiteral("START_DATE")).AsDate();
  const QDate end = LeaveSetTable->FieldByName(QStringLiteral("END_DATE")).AsDate();
  if (t.isValid() && start <= t && t <= end) {
    QDate d = start;
    if (s > start) {
      d = s;
    } else {
      const QDate cycleEnd = MonthlyCycleEnd(s, t);
      // Only when the termination reaches the cycle end is the final month counted, up to its last
      // day; otherwise counting stops at the previous month's end.
      t = t >= cycleEnd ? LastDayOfMonth(t) : LastDayOfPrevMonth(t);
    }
    return CountMonthSteps(d, t);
  }
  QDate d = start;
  if (!e.OLD_LVSCHEME.isEmpty() && e.CHANGE_DATE.isValid() && start <= e.CHANGE_DATE && e.CHANGE_DATE <= end)
    d = e.CHANGE_DATE;
  else if (start <= s && s <= end)
    d = s;
  // Service that started a year or more before the setup year: not settled by the rules; the
  // setup year's last month is taken (the ECHILD rules ask only for leavers).
  int eIndex = idx(end);
  // Service that began under twelve months before the setup start is measured to its own start
  // month. For example, a start in Oct 2023 against a Jan 2024 setup gives |24286 - 24289| = 3.
  if (s < start && MonthsInclusive(s, start.addDays(-1)) < 12) eIndex = idx(s);
  return std::abs(eIndex - idx(d));
}

// The cap on the year's total credit is 3 or 4 when the total says so, otherwise 2.
void TChildCareObj::ChildCareLedgerMonth(vh::Currency totalQ, LedgerRow& row) {
  const double total = totalQ.toDouble();
  const double cap = total == 3 ? 3 : total == 4 ? 4 : 2;
  const ChildEmployee e = EmployeeOn(*EmployeeQuery, ChildEmpNo);
  const QDate s = orZero(ServiceStartDate(e));
  const QDate term = e.TERMINATION_DATE;
  const QDate yearStart(YearStartYear, YearStartMonth, 1);

  // A leaver whose service predates the year counts from the year start, and a mid-month start
  // moves to the first of the next month.
  QDate start = s;
  if (term.isValid() && yearStart > s) start = yearStart;
  if (start.day() > 1) start = FirstDayOfNextMonth(start);
  // Months from the service start month to the ledger month. For example, a year start of Jan
  // 2024, service from Jun 2023 and ledger month 2 give 24289 - 24282 + 2 = 9, so the full cap is
  // credited.
  const int service = (YearStartYear * 12 + YearStartMonth) - idx(s) + LedgerMonth;
  const QDate ledgerDay = IncMonths(LedgerMonth - 1, yearStart);
  const QDate cycleEnd = MonthlyCycleEnd(s, term);

  double r = 0;
  if (service >= 8)
    r = cap;
  else if (service == 5)
    r = 1;
  else if (service == 6)
    r = LedgerMonth == 1 ? 2 : 0;
  else if (service == 7)
    r = LedgerMonth == 1 ? 2 : 1;

  // No credit before the start month, or in or after a termination month when the termination
  // falls before the cycle end.
  if (idx(start) > idx(ledgerDay))
    r = 0;
  else if (term.isValid() && idx(term) <= idx(ledgerDay) && term < cycleEnd)
    r = 0;

  const int x = ChildEligCode;
  const bool w = ExtendedChildRule;
  auto monthsBeforeYear = [&] { return MonthsInclusive(start, yearStart.addDays(-1)) + LedgerMonth; };
  // The chain below replaces the month rule by the eligibility code, the profile, the extended
  // rule and the leaver/joiner state. Each prorated credit is reduced by what earlier months
  // already credited.
  if (x == 0) {
    r = 0;
  } else if (Profile.SecondChildCareTable()) {
    // the month rule stands
  } else if (w && total == 2) {
    r = service > 3 ? 2 : 0;
  } else if (x == 3 && term.isValid() && TerminatedInLeaveYear()) {
    if (idx(term) < idx(ledgerDay)) {
      r = 0;
    } else {
      const int n = LedgerServiceMonths();
      // There is no credit in the cycle-end month when the termination is on or before the cycle
      // end.
      r = term <= cycleEnd && idx(ledgerDay) == idx(cycleEnd) ? 0 : ChildCareProrata(u'R', n, total);
      if (r > 0) r -= ChildLedgerTotal;
    }
  } else if ((JoinedInLeaveYear() && x == 3) || service <= 12) {
    if (idx(ledgerDay) < idx(start)) {
      r = 0;
    } else {
      // n is the service months up to this ledger month: those before the year plus the ledger
      // month, or the ledger month less the months from year start to the start month.
      const int n = yearStart > start ? monthsBeforeYear() : LedgerMonth - (MonthsInclusive(yearStart, start) - 1);
      r = ChildCareProrata(u'N', n, total);
      if (r > 0) r -= ChildLedgerTotal;
    }
  } else if (x == 3) {
    r = ChildCareScale(monthsBeforeYear(), cap);
    if (r > 0) r -= ChildLedgerTotal;
  }

  // This overrides the whole chain above for a non-extended code 3 employee still employed whose
  // service began before the year. Any other code whose cap is not 2 gets nothing.
  if (!w && x == 3 && yearStart > start && !term.isValid()) {
    r = ChildCareScale(monthsBeforeYear(), cap == 4 ? 44 : 33);
    if (r > 0) r -= ChildLedgerTotal;
  } else if (x != 3 && cap != 2) {
    r = 0;
  }

  // A credit that would push the running total past the cap is dropped whole rather than trimmed.
  // ChildLedgerTotal accumulates across ledger months.
  if (ChildLedgerTotal + r > cap)
    r = 0;
  else
    ChildLedgerTotal += r;

  // The month row: C, B and A of the code's EMPENT row stand beside the days credited so far.
  double c = 0, b = 0, a = 0;
  // The EMPENT values stay zero when the table is closed or the code's row is missing.
  if (EntTable->Active() && EntTable->FindKey({ChildEmpNo, ChildFinYear, ChildLeaveCode})) {
    c = field(*EntTable, "CURRENT");
    b = field(*EntTable, "BF");
    a = field(*EntTable, "AVAIL");
  }
  setDays(row, "ENTITLE_DAY", r);
  setDays(row, "TXTOTAL", ChildLedgerTotal);
  setDays(row, "TXBF", c + b + a);
  setDays(row, "TXENTITLE", c + ChildLedgerTotal + b + a);
  // The balance subtracts the TXTAKE already in the row, so that field must be filled before this
  // call.
  setDays(row, "TXBALANCE", c + ChildLedgerTotal + b + a - row.TXTAKE.toDouble());
  // FULL on EMPENT is rewritten with the running total after every ledger month.
  WriteEntitlementFull(vh::Currency::fromDouble(ChildLedgerTotal));
}

// Edits the code's EMPENT row, or appends one with its three key fields when none exists.
void TChildCareObj::WriteEntitlementFull(vh::Currency full) {
  try {
    db::Table& ent = *EntTable;
    if (!ent.Active()) ent.Open();
    if (ent.FindKey({ChildEmpNo, ChildFinYear, ChildLeaveCode})) {
      ent.Edit();
    } else {
      ent.Append();
      ent.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(ChildLeaveCode);
      ent.FieldByName(QStringLiteral("EMPCODE")).SetAsString(ChildEmpNo);
      ent.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(ChildFinYear);
    }
    ent.FieldByName(QStringLiteral("FULL")).SetAsCurrency(full);
    ent.Post();
  } catch (const std::exception& ex) {
    // A failed write cancels the pending edit. It propagates only when the connection's
    // transaction has failed; otherwise it is reported and the run goes on.
    if (EntTable->State() == db::DatasetState::Edit || EntTable->State() == db::DatasetState::Insert) EntTable->Cancel();
    if (EntTable->connection()->transactionFailed()) throw;  // a refused write fails the whole transaction
    message(QString::fromUtf8(ex.what()) + QStringLiteral(" EMPCODE : ") + ChildEmpNo + QStringLiteral(" Leave Code : ") +
            ChildLeaveCode);
  }
}

double TChildCareObj::PaternityDays(const ChildEmployee& employee, const ChildRow& child, int year, int eligible,
                                    double floor, int weeks) const {
  // A single parent is excluded unless the child is adopted.
  if (!child.ADOPTED && employee.MARITAL_STATUS == QLatin1String("S")) return 0;
  if (eligible == 0) return 0;
  if (floor < 0) floor = 0;
  // A child born two or more calendar years before `year` gives nothing.
  if (year - orZero(child.BIRTH_DATE).year() >= 2) return 0;
  if (!IsCitizenChild(child, Nationality)) weeks = 0;
  // For example, 5.5 work days a week over 2 weeks gives 11 days; a larger floor replaces the
  // result.
  double days = weeks == 0 ? 0 : RoundDecimals(employee.DAY_WORK_PERWEEK * weeks, 2);
  if (floor > days) days = floor;
  return days;
}

// FCL codes take their value from the FCL utility, reading the current employee row; every other
// code keeps the given days.
double TChildCareObj::FclDays(const QString& leaveCode, double days) {
  TFCL_UTIL fcl(EmployeeQuery->connection());
  return TFCL_UTIL::IsFclCode(leaveCode) ? fcl.GetFclValue(*EmployeeQuery) : days;
}

}  // namespace vh::leave
