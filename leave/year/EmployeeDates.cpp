// Employee dates and predicates of the leave year.
#include "leave/year/EmployeeDates.h"

#include "core/DateRoutines.h"
#include "core/FormatSettings.h"
#include "leave/year/CutOffDates.h"

namespace vh::leave {

vh::Currency WorkingDays(const LeaveContext& c, const QDate& from, const QDate& to, vh::Currency daysPerWeek) {
  // A working week that is not recognised gives 0 days. The message is raised only once while
  // WorkingWeekReported stays set in the year state.
  if (IsKnownWorkingWeek(daysPerWeek)) return CountWorkingDays(c.key.ProcessEmpNo, from, to, daysPerWeek);
  if (!c.inYear.WorkingWeekReported) {
    c.inYear.WorkingWeekReported = true;
    c.message(c.key.ProcessEmpNo + QStringLiteral(" Invalid Employee Working Day : ") +
              FormatFloat(QStringLiteral("0.00"), daysPerWeek.toDouble()));
  }
  return vh::Currency();
}

QDate ServiceStartDate(const EmployeeRow& e) {
  // CHANGE_DATE is used only when it is valid and OLD_LVSCHEME is empty; otherwise HIRED_DATE is
  // used.
  return e.CHANGE_DATE.isValid() && e.OLD_LVSCHEME.isEmpty() ? e.CHANGE_DATE : e.HIRED_DATE;
}

QDate EntitleFromDate(const LeaveContext& c, bool cutOff, bool schemeRule) {
  const QDate& h = c.emp.HIRED_DATE;
  const QDate& ch = c.emp.CHANGE_DATE;
  auto adj = [&](const QDate& d) { return cutOff ? CutOffStartDate(c, d) : d; };
  if (c.profile.MultiScheme()) return adj(ch.isValid() ? ch : h);
  if (schemeRule) {
    if (ch.isValid()) return c.emp.OLD_LVSCHEME.isEmpty() ? adj(ch) : adj(h);
    return adj(h);
  }
  // With both dates valid, the earlier of hire and change is taken; with no valid hire date, the
  // change date is taken.
  if (ch.isValid()) return adj(h.isValid() && !(ch < h) ? h : ch);
  return adj(h);
}

QDate TermDateInYear(const LeaveContext& c) {
  QDate t = c.emp.TERMINATION_DATE;
  // Outside an anniversary year, a termination after the setup END_DATE is dropped, so it does not
  // count in this year.
  if (!IsAnniversaryYear(c) && t.isValid() && c.setup.END_DATE < t) t = QDate();
  // Under the anniversary-spread profile, a termination before the 15th moves to the previous
  // month's last day: 10 March becomes the end of February.
  if (t.isValid() && c.profile.AnniversarySpread() && t.day() < 15) t = LastDayOfPrevMonth(t);
  return t;
}

bool TermInYear(LeaveContext& c) {
  if (c.profile.ServiceToToday()) {
    const QDate t = TermDateInYear(c);
    c.inYear.TermDate = t.isValid() ? t : c.Today();
  }
  if (!c.inYear.TermDate.isValid()) return false;
  const QDate t = c.inYear.TermDate;
  c.inYear.TermYear = t.year();
  c.inYear.TermMonth = t.month();
  c.inYear.TermDay = t.day();
  c.inYear.TermMonthDays = t.daysInMonth();
  // With code 50, the Term fields move to the previous month for a day before the 15th, but the
  // in-year test below still uses the unshifted date's month.
  if (CutOffCode(c) == 50 && c.inYear.TermDay < 15) {
    const QDate prev = LastDayOfPrevMonth(t);
    c.inYear.TermYear = prev.year();
    c.inYear.TermMonth = prev.month();
    c.inYear.TermDay = prev.day();
  }
  c.inYear.TermMonthIndex = c.inYear.TermYear * 12 + c.inYear.TermMonth;
  const int own = t.year() * 12 + t.month();
  if (c.year.YearStartIndex <= own && own <= c.year.YearEndIndex) return true;
  // The year, month and day are cleared when the termination falls outside the year, but
  // TermMonthIndex keeps the value set above.
  c.inYear.TermYear = c.inYear.TermMonth = c.inYear.TermDay = 0;
  return false;
}

bool HireAndTermInYear(const LeaveContext& c) {
  auto in = [&](int i) { return c.year.YearStartIndex <= i && i <= c.year.YearEndIndex; };
  return in(c.inYear.TermMonthIndex) && in(c.inYear.HireMonthIndex);
}

bool Hire_year(const LeaveContext& c) {
  // A TermMonthIndex of 0 stands for no termination, so this holds only for an employee hired in
  // the year and not terminated.
  return c.inYear.TermMonthIndex == 0 && c.year.YearStartIndex <= c.inYear.HireMonthIndex && c.inYear.HireMonthIndex <= c.year.YearEndIndex;
}

MonthPoint MonthPointInYear(const LeaveContext& c, QChar kind, bool addMonthForLateDay) {
  MonthPoint v = kind == u'H' ? c.inYear.HireMonthPoint : c.inYear.ChangeMonthPoint;
  const auto year = vh::Currency::fromWhole(12);
  const auto end = vh::Currency::fromWhole(c.year.YearEndIndex);
  while (v + year <= end) v += year;
  if (addMonthForLateDay && c.inYear.HireDay > 1) v += vh::Currency::fromWhole(1);
  return v;
}

// Both indexes are inclusive, so 1 to 12 gives 1.0.
double YearFraction(double fromIndex, double toIndex) { return (toIndex - fromIndex + 1) / 12; }

bool IsProrateMethod(const QString& m) {
  return m.size() == 1 && QByteArrayLiteral("AZYBMFN").contains(m.at(0).toLatin1());
}

bool SickEntitlementOn(const LeaveContext& c) {
  return c.year.MethodCA == QLatin1String("0") || c.year.MethodCA == QLatin1String("1") || c.config.SickLvEnt;
}

bool LeaveMatrixOn(const CustomerProfile& ids, const QString& clientCode, const QString& lvMatrixSetting) {
  const bool m = lvMatrixSetting == QLatin1String("YES");
  // For QEL and YIB, only the customer check decides and the LVMTATRX setting is ignored. ALL
  // accepts either customer or the setting, and any other code follows the setting alone.
  if (clientCode == QLatin1String("QEL") || clientCode == QLatin1String("YIB")) return ids.MatrixClient(clientCode);
  if (clientCode == QLatin1String("ALL"))
    return ids.MatrixClient(QStringLiteral("YIB")) || ids.MatrixClient(QStringLiteral("QEL")) || m;
  return m;
}

bool IsApprovedLeave(db::Dataset& row) {
  const QString a = row.FieldByName(QStringLiteral("APPROVAL")).AsString();
  return a == QLatin1String("Y") || a == QLatin1String("A");
}

// The date argument is ignored and the code is returned as given.
QString AllocCodeForDate(const QString& code, const QDate&) { return code; }

std::pair<QDate, QDate> LedgerRowDates(const LeaveContext& c, int monthNo, const QDate& monthDate,
                                       const QDate& effectiveHire, QDate& nextStart) {
  QDate start;
  if (monthNo == 1) {
    const QDate service = ServiceStartDate(c.emp);
    if (service.isValid() && monthDate.year() * 12 + monthDate.month() == service.year() * 12 + service.month()) {
      // The first row of the service-start month begins on the effective hire date itself. Any
      // other first row begins on the hire day clamped to its month, so day 31 in February 2023
      // gives 28 February.
      start = effectiveHire;
    } else {
      const QDate first(monthDate.year(), monthDate.month(), 1);
      start = QDate(first.year(), first.month(), std::min(effectiveHire.day(), first.daysInMonth()));
    }
  } else {
    start = nextStart;
  }
  // Each row ends a day before the same day of the next month, and the following row starts the
  // day after. Calls must therefore run in month order from 1, passing the same nextStart each
  // time.
  const QDate end = IncMonths(1, start).addDays(-1);
  nextStart = end.addDays(1);
  return {start, end};
}

}  // namespace vh::leave
