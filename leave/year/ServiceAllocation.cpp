// Allocation by length of service, ledger service months and month descriptions.
#include "leave/year/ServiceAllocation.h"

#include <cmath>

#include "core/DateRoutines.h"
#include "core/Rounding.h"
#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

vh::Currency years(double v) { return vh::Currency::fromDouble(v); }

// Whether the search found the code; when it did not, the query stands wherever the search left
// it and nothing may be priced from there.
bool position(LeaveContext& c, AllocationTables t, vh::Currency length) {
  // Only ANNU searches by service length; other codes open the code's allocation rows regardless
  // of length.
  if (c.key.ProcessLvCode == QLatin1String("ANNU"))
    return t.Util.LocateAllocation(t.Allocate, c.year.MethodCA, c.key.ProcessEmpNo, c.key.ProcessLvCode, c.inYear.AllocCode,
                            QStringLiteral("ENTILEMENT"), c.key.ProcessPeriod, length);
  return t.Util.OpenAllocationByLeave(t.Allocate, c.profile.CustId2Param, c.year.MethodCA, c.key.ProcessLvCode, c.inYear.AllocCode, c.config.SickLvEnt);
}

QString employeeText(db::Dataset& e, const QString& column) {
  db::Field* f = e.FindField(column);
  // A missing column throws rather than pricing from an empty scheme code.
  if (!f) throw db::DbError(QStringLiteral("EMPLOYEE has no column %1 for the leave scheme").arg(column));
  return f->AsString();
}

int mi(const QDate& d) { return d.year() * 12 + d.month(); }

}  // namespace

vh::Currency AllocEntitlement(LeaveContext& c, AllocationTables t, const QString& schemeColumn, vh::Currency length) {
  // The scheme code is read from the given column and mapped for the effective hire date.
  c.inYear.AllocCode = AllocCodeForDate(employeeText(t.Employee, schemeColumn), EffectiveHireDate(c));
  db::Query& q = t.Allocate;
  if (!position(c, t, length) || q.IsEmpty()) return vh::Currency();
  // Rows of one code are read in order, and the first row with another code ends the search.
  for (; !q.Eof(); q.Next()) {
    if (q.FieldByName(QStringLiteral("CODE")).AsString() != c.inYear.AllocCode) break;
    const auto from = years(q.FieldByName(QStringLiteral("FROM")).AsFloat());
    const double toYears = q.FieldByName(QStringLiteral("TO")).AsFloat();
    // Both range ends are inclusive, so the earlier row wins at a boundary. With rows 0–2 and 2–5,
    // a length of 2 years takes the first; TO 0 matches any length from FROM on.
    if (from <= length && (length <= years(toYears) || toYears == 0))
      return years(q.FieldByName(QStringLiteral("ENTILEMENT")).AsFloat());
  }
  return vh::Currency();
}

vh::Currency ServiceAllocEntitlement(LeaveContext& c, AllocationTables t, const QString& leaveCode, const QString&) {
  const QDate hire = EffectiveHireDate(c);
  c.inYear.AllocCode = AllocCodeForDate(employeeText(t.Employee, c.year.SchemeField), hire);
  // SKIP mode keeps Get_ServiceMth off the scheme-change shortcut, so ServiceMonthValue is the
  // service count itself.
  Get_ServiceMth(c, QStringLiteral("SKIP"));
  // Months become years to two decimals: 41 months is 3.4166…, formatted as "3.42" and stored as
  // 3.42 years.
  vh::Currency length = years(QString::number(c.inYear.ServiceMonthValue / 12, 'f', 2).toDouble());
  if (c.setup.PRORATE_METHOD == QLatin1String("F"))
    length = vh::Currency::fromWhole(RoundUp(MonthsInclusive(c.emp.HIRED_DATE, c.setup.END_DATE) / 12.0));
  // Service by calendar years counts the hire year: hired in 2020 with a 2024 leave year gives 5.
  if (c.profile.ServiceByCalendarYears()) length = vh::Currency::fromWhole(c.year.YearStartYear - hire.year() + 1);
  position(c, t, length);
  db::Query& q = t.Allocate;
  if (q.IsEmpty()) return vh::Currency();
  // SICKEXT rows are keyed by the leave code itself, and all other codes by the employee's
  // allocation code.
  const QString code = leaveCode == QLatin1String("SICKEXT") ? leaveCode : c.inYear.AllocCode;
  vh::Currency found;
  for (; !q.Eof(); q.Next()) {
    if (q.FieldByName(QStringLiteral("code")).AsString() != code) break;
    const auto from = years(q.FieldByName(QStringLiteral("From")).AsFloat());
    const double toYears = q.FieldByName(QStringLiteral("To")).AsFloat();
    const auto days = years(q.FieldByName(QStringLiteral("ENTILEMENT")).AsFloat());
    if (from <= length && length <= years(toYears)) return days;
    // A bounded match returns at once. An open-ended match is only remembered, so a later bounded
    // match still wins, and the last open-ended match is used otherwise.
    if (from <= length && toYears == 0) found = days;  // open-ended: a later matching row may replace it
  }
  return found;
}

vh::Currency LedgerServiceMonths(const LeaveContext& c) {
  // The anniversary year has no ledger service months here.
  if (IsAnniversaryYear(c)) return vh::Currency();
  const QDate& sd = c.setup.START_DATE;
  const QDate& ed = c.setup.END_DATE;
  const EmployeeRow& e = c.emp;
  const QDate& term = e.TERMINATION_DATE;
  const int code = CutOffCode(c);
  auto endIndex = [&](bool cycleRule) {
    // A termination outside the setup period ends the count at the setup's last month. Otherwise
    // the termination month counts unless the cut-off rules below drop it.
    if (!(term.isValid() && IsDateInRange(term, sd, ed))) return mi(ed);
    int end = mi(term);
    const QDate inYear = TermDateInYear(c);
    if (cycleRule && code == 0 && c.key.ProcessLvCode == QLatin1String("ANNU") && inYear.isValid() &&
        inYear < MonthlyCycleEnd(ServiceStartDate(e), inYear))
      --end;
    else if (code == 31 && term.day() < term.daysInMonth())
      --end;
    else if ((code == 50 || code == 15) && term.day() < 15)
      --end;
    return end;
  };
  int s, en;
  // A scheme change without an old scheme counts from the change month when it lies in the setup,
  // else from the setup's first month.
  if (e.CHANGE_DATE.isValid() && e.OLD_LVSCHEME.isEmpty()) {
    en = endIndex(true);
    s = IsDateInRange(e.CHANGE_DATE, sd, ed) ? mi(e.CHANGE_DATE) : mi(sd);
  } else {
    const QDate h = CutOffStartDate(c, e.HIRED_DATE);
    const bool hireIn = h.isValid() && IsDateInRange(h, sd, ed);
    // When neither the hire point nor the termination lies in the setup period, nothing is
    // counted. Hired 10 Mar 2024 in a Jan–Dec 2024 setup with no termination gives 24300-24291+1 =
    // 10 months.
    if (!hireIn && !(term.isValid() && IsDateInRange(term, sd, ed))) return vh::Currency();
    en = endIndex(false);
    s = hireIn ? mi(h) : mi(sd);
  }
  return vh::Currency::fromWhole(en - s + 1);
}

LedgerMonthLabel LedgerMonthDesc(const LeaveContext& c, int monthNo, const QDate& effectiveHire, QDate& nextStart) {
  static const char* const kMonthAbbrev[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Ledger month 7 of a year starting July 2024 is January 2025.
  const QDate d = IncMonths(monthNo - 1, QDate(c.year.YearStartYear, c.year.YearStartMonth, 1));
  LedgerMonthLabel label;
  // That gives "Jan/2025"; the year is zero-padded to four digits.
  label.Desc = QLatin1String(kMonthAbbrev[d.month() - 1]) + u'/' + QString::number(d.year()).rightJustified(4, u'0');
  // nextStart is passed through so the caller can carry row starts across successive month
  // numbers.
  std::tie(label.Start, label.End) = LedgerRowDates(c, monthNo, d, effectiveHire, nextStart);
  return label;
}

}  // namespace vh::leave
