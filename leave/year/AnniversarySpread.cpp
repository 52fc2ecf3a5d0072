// The anniversary-scheme entitlement and its monthly spread.
#include "leave/year/AnniversarySpread.h"

#include <stdexcept>

#include "core/DateRoutines.h"
#include "core/GlobalFunctions.h"
#include "core/Rounding.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

// Both ends are inclusive, and an invalid date is never within, so an empty termination or hire
// date fails every test that uses this.
bool within(const QDate& d, const QDate& from, const QDate& to) { return d.isValid() && !(d < from) && !(to < d); }

// The allocation row of the employee's scheme whose FROM .. TO covers the years (no open-ended
// row); 0 when none does.
double allocationFor(LeaveContext& c, AllocationTables t, double years) {
  // AllocCodeForDate returns the scheme code unchanged, so the allocation rows are looked up by
  // the employee's LEAVE_SCHEME.
  const QString searched = AllocCodeForDate(c.emp.LEAVE_SCHEME, EffectiveHireDate(c));
  const vh::Currency length = vh::Currency::fromDouble(years);
  bool found;
  if (c.key.ProcessLvCode == QLatin1String("ANNU"))
    found = t.Util.LocateAllocation(t.Allocate, c.year.MethodCA, c.key.ProcessEmpNo, c.key.ProcessLvCode, searched,
                                    QStringLiteral("ENTILEMENT"), c.key.ProcessPeriod, length);
  else
    found = t.Util.OpenAllocationByLeave(t.Allocate, c.profile.CustId2Param, c.year.MethodCA, c.key.ProcessLvCode, c.inYear.AllocCode,
                                         c.config.SickLvEnt);
  db::Query& q = t.Allocate;
  // No allocation row, or an empty result, gives an entitlement of 0 and so a result of 0.
  if (!found || q.IsEmpty()) return 0;
  // Rows are read from the current position until CODE stops matching, so the rows of one code
  // must come together; the first band that covers the length wins.
  for (; !q.Eof(); q.Next()) {
    if (q.FieldByName(QStringLiteral("CODE")).AsString() != searched) break;
    const vh::Currency from = vh::Currency::fromDouble(q.FieldByName(QStringLiteral("FROM")).AsFloat());
    const vh::Currency to = vh::Currency::fromDouble(q.FieldByName(QStringLiteral("TO")).AsFloat());
    // Both bounds are inclusive and compared as Currency, so 3.00 years matches a row FROM 3 TO 5
    // and also a row FROM 1 TO 3, whichever comes first.
    if (from <= length && length <= to) return q.FieldByName(QStringLiteral("ENTILEMENT")).AsFloat();
  }
  return 0;
}

// Month indexes are year x 12 + month, so March 2024 is 24291. They must be recomputed after the
// year is re-based, or later in-year tests use the old bounds.
void recomputeIndexes(LeaveContext& c) {
  c.year.YearStartIndex = c.year.YearStartYear * 12 + c.year.YearStartMonth;
  c.year.YearEndIndex = c.year.YearEndYear * 12 + c.year.YearEndMonth;
}

}  // namespace

double MonthsBetweenHalf(bool terminated, const QDate& from, const QDate& to) {
  if (!from.isValid() || !to.isValid()) return 0;
  double n = 0;
  // Steps a month at a time while the next day is still on or before `to`. For example, 10 Jan to
  // 20 Jun counts Jan 10 through Jun 10, which is 6, and a termination on the 20th then gives 5.5.
  for (QDate d = from; !(to < IncDays(1, d)); d = IncMonths(1, d)) ++n;
  if (terminated) n -= to.day() >= 15 ? 0.5 : 1;
  if (from.day() > 15) n -= 0.5;
  return n;
}

double AnniversarySpread(LeaveContext& c, AllocationTables t, db::Table& codeTable, const QString& mode,
                         MonthAmounts* spread) {
  MonthAmounts own{};
  MonthAmounts& amounts = spread ? *spread : own;
  const EmployeeRow& e = c.emp;
  const QDate sf = e.CHANGE_DATE.isValid() && !e.OLD_LVSCHEME.isEmpty() ? e.CHANGE_DATE : e.HIRED_DATE;
  const QDate sd = c.setup.START_DATE, ed = c.setup.END_DATE, td = e.TERMINATION_DATE;
  double full = 0;
  bool terminated = false;
  QDate start, end;
  int first = 0, last = 0;
  if (!codeTable.Active()) codeTable.Open();
  if (codeTable.FindKey({QStringLiteral("LSC"), e.LEAVE_SCHEME}) &&
      codeTable.FieldByName(QStringLiteral("N1CLAIM")).AsString() == QLatin1String("A")) {
    // The leave year runs from the last anniversary of the start of service.
    const QDate yearEndFirst(c.year.YearEndYear, c.year.YearEndMonth, 1);
    // Advances the service start a year at a time while the next anniversary is on or before the
    // first of the year-end month. For a start on 2019-06-10 and a year ending December 2023, a0
    // becomes 2023-06-10 and a1 becomes 2024-06-09.
    QDate a0 = sf;
    if (a0.isValid())
      while (!(yearEndFirst < IncYears(1, a0))) a0 = IncYears(1, a0);
    const QDate a1 = IncDays(-1, IncYears(1, a0));
    if (a0.isValid()) {
      c.year.YearStartYear = a0.year();
      c.year.YearStartMonth = a0.month();
      c.inYear.HireDay = a0.day();
      c.key.ProcessFinYear = GetFinYear(c.key.ProcessPeriod, false, a0);
      c.year.YearStartYear = c.key.ProcessFinYear.toInt();
      // The end month is 330 days after the start month's last day. For June 2023 that is 30 Jun +
      // 330 = 25 May 2024, so the year ends in May 2024.
      const QDate lastDay = IncDays(330, LastDayOfMonth(QDate(c.year.YearStartYear, c.year.YearStartMonth, 1)));
      c.year.YearEndYear = lastDay.year();
      c.year.YearEndMonth = lastDay.month();
      c.inYear.HireDay = lastDay.day();
      recomputeIndexes(c);
    }
    const bool termIn = a0.isValid() && within(td, a0, a1);
    const double years = (termIn ? MonthsBetweenHalf(true, e.HIRED_DATE, td) : MonthsBetweenHalf(false, sf, a1)) / 12;
    full = allocationFor(c, t, years);
    terminated = termIn;
    end = terminated ? td : a1;
    start = within(sf, sd, ed) ? sf : a0;
    // The half month that MonthsBetweenHalf took off for a start after the 15th is given back
    // here, and the total is capped at 12.
    c.inYear.ProrateMonths = std::min(12.0, MonthsBetweenHalf(terminated, start, end) + (start.day() > 15 ? 0.5 : 0));
  } else {
    const bool termIn = within(td, sd, ed);
    const double years = (termIn ? MonthsBetweenHalf(true, sf, td) : MonthsBetweenHalf(false, sf, ed)) / 12;
    full = allocationFor(c, t, years);
    if (termIn) {
      terminated = true;
      end = td;
      // This is the termination month's position in the leave year: with the year starting in
      // April and a termination in September, it is 6.
      last = td.month() - sd.month() + 1;
    } else {
      end = ed;
      last = 12;
    }
    if (within(sf, sd, ed)) {
      start = sf;
      // This is the number of months between the year start and the start of service; it is the
      // array offset where the spread begins.
      first = start.month() - sd.month();
    } else {
      start = sd;
    }
    c.inYear.ProrateMonths = MonthsBetweenHalf(terminated, start, end);
  }
  // For example, ProrateMonths 6 and an allocation of 14 give 7.00. A negative month count gives
  // 0.
  const double result = c.inYear.ProrateMonths < 0 ? 0 : RoundDecimals(c.inYear.ProrateMonths / 12 * full, 2);
  if (mode == QLatin1String("ENTITLEMENT")) return full;

  // The spread: an equal amount a month from the first month of service, half of it in a month
  // entered after the 15th; the last month takes what the rounding leaves of the result.
  amounts.fill(vh::Currency());
  const int n = static_cast<int>(RoundWhole(c.inYear.ProrateMonths));
  if (n > 12) throw std::runtime_error(("Employee# " + c.key.ProcessEmpNo + " Invalid Index range value > 12!").toStdString());
  const double monthly = n == 0 ? 0 : RoundDecimals(full / 12, 2);
  const double half = RoundDecimals(monthly / 2, 2);
  auto inRange = [](int m) { return m >= 1 && m <= 12; };
  int filled = 0;
  // Fills n months from offset `first`, but never past the twelfth month.
  for (int k = 1; k <= 12 && filled < n && first + k <= 12; ++k, ++filled)
    if (inRange(first + k)) amounts[first + k - 1] = vh::Currency::fromDouble(monthly);
  if (start.day() > 15 && inRange(first + 1)) amounts[first] = vh::Currency::fromDouble(half);
  // A termination month that does not count (left before the 15th) holds nothing: the rounding
  // then goes to the last month that does, so that the months still add up to the result.
  int lastMonth = last != 0 ? last : n;
  if (filled > 0 && lastMonth > first + filled) lastMonth = first + filled;
  if (inRange(lastMonth)) {
    if (terminated && start.day() > 15) amounts[lastMonth - 1] = vh::Currency::fromDouble(half);
    vh::Currency sum;
    for (const vh::Currency& m : amounts) sum += m;
    // For example, with an allocation of 14, six months from offset 0 each hold 1.17, which is
    // 7.02 in all; the last month takes 1.17 + (7.00 − 7.02) = 1.15.
    amounts[lastMonth - 1] += vh::Currency::fromDouble(result) - sum;
  }
  int months = 0;
  for (const vh::Currency& m : amounts)
    if (m != vh::Currency()) ++months;
  // ProrateMonths is rewritten as the number of months holding a non-zero amount, which is no
  // longer the rounded count used above.
  c.inYear.ProrateMonths = months;
  return result;
}

}  // namespace vh::leave
