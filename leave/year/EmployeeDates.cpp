// Employee dates and predicates of the leave year.
#include "leave/year/EmployeeDates.h"

#include "core/DateRoutines.h"
#include "core/FormatSettings.h"
#include "leave/year/CutOffDates.h"

namespace vh::leave {

vh::Currency WorkingDays(const LeaveContext& c, const QDate& from, const QDate& to, vh::Currency daysPerWeek) {
  if (IsKnownWorkingWeek(daysPerWeek)) return CountWorkingDays(c.s.ProcessEmpNo, from, to, daysPerWeek);
  if (c.s.WorkingWeekReportedFor != c.s.ProcessEmpNo) {
    c.s.WorkingWeekReportedFor = c.s.ProcessEmpNo;
    c.message(c.s.ProcessEmpNo + QStringLiteral(" Invalid Employee Working Day : ") +
              FormatFloat(QStringLiteral("0.00"), daysPerWeek.toDouble()));
  }
  return vh::Currency();
}

QDate ServiceStartDate(const EmployeeRow& e) {
  return e.CHANGE_DATE.isValid() && e.OLD_LVSCHEME.isEmpty() ? e.CHANGE_DATE : e.HIRED_DATE;
}

QDate EntitleFromDate(const LeaveContext& c, bool cutOff, bool schemeRule) {
  const QDate& h = c.emp.HIRED_DATE;
  const QDate& ch = c.emp.CHANGE_DATE;
  auto adj = [&](const QDate& d) { return cutOff ? CutOffStartDate(c, d) : d; };
  if (c.ids.CustId2Param == QLatin1String("MULTI_SCHEME")) return adj(ch.isValid() ? ch : h);
  if (schemeRule) {
    if (ch.isValid()) return c.emp.OLD_LVSCHEME.isEmpty() ? adj(ch) : adj(h);
    return adj(h);
  }
  if (ch.isValid()) return adj(h.isValid() && !(ch < h) ? h : ch);
  return adj(h);
}

QDate TermDateInYear(const LeaveContext& c) {
  QDate t = c.emp.TERMINATION_DATE;
  if (!IsAnniversaryYear(c) && t.isValid() && c.setup.END_DATE < t) t = QDate();
  if (t.isValid() && c.ids.CustIdParam == QLatin1String("RUXOBEN") && t.day() < 15) t = LastDayOfPrevMonth(t);
  return t;
}

bool TermInYear(LeaveContext& c) {
  EngineState& s = c.s;
  if (s.Tag == 99999) {
    const QDate t = TermDateInYear(c);
    s.TermDate = t.isValid() ? t : c.Now.date();
  }
  if (!s.TermDate.isValid()) return false;
  const QDate t = s.TermDate;
  s.TermYear = t.year();
  s.TermMonth = t.month();
  s.TermDay = t.day();
  s.TermMonthDays = t.daysInMonth();
  if (CutOffCode(c) == 50 && s.TermDay < 15) {
    const QDate prev = LastDayOfPrevMonth(t);
    s.TermYear = prev.year();
    s.TermMonth = prev.month();
    s.TermDay = prev.day();
  }
  s.TermMonthIndex = s.TermYear * 12 + s.TermMonth;
  const int own = t.year() * 12 + t.month();
  if (s.YearStartIndex <= own && own <= s.YearEndIndex) return true;
  s.TermYear = s.TermMonth = s.TermDay = 0;
  return false;
}

bool HireAndTermInYear(const EngineState& s) {
  auto in = [&](int i) { return s.YearStartIndex <= i && i <= s.YearEndIndex; };
  return in(s.TermMonthIndex) && in(s.HireMonthIndex);
}

bool Hire_year(const EngineState& s) {
  return s.TermMonthIndex == 0 && s.YearStartIndex <= s.HireMonthIndex && s.HireMonthIndex <= s.YearEndIndex;
}

MonthPoint MonthPointInYear(const EngineState& s, QChar kind, bool addMonthForLateDay) {
  MonthPoint v = kind == u'H' ? s.HireMonthPoint : s.ChangeMonthPoint;
  const auto year = vh::Currency::fromWhole(12);
  const auto end = vh::Currency::fromWhole(s.YearEndIndex);
  while (v + year <= end) v += year;
  if (addMonthForLateDay && s.HireDay > 1) v += vh::Currency::fromWhole(1);
  return v;
}

double YearFraction(double fromIndex, double toIndex) { return (toIndex - fromIndex + 1) / 12; }

bool IsProrateMethod(const QString& m) {
  return m.size() == 1 && QByteArrayLiteral("AZYBMFN").contains(m.at(0).toLatin1());
}

bool SickEntitlementOn(const EngineState& s) {
  return s.MethodCA == QLatin1String("0") || s.MethodCA == QLatin1String("1") || s.SickLvEnt;
}

bool LeaveMatrixOn(const CustomerIds& ids, const QString& clientCode, const QString& lvMatrixSetting) {
  const bool m = lvMatrixSetting == QLatin1String("YES");
  if (clientCode == QLatin1String("QEL") || clientCode == QLatin1String("YIB")) return ids.CustId1Param == clientCode;
  if (clientCode == QLatin1String("ALL"))
    return ids.CustId1Param == QLatin1String("YIB") || ids.CustId1Param == QLatin1String("QEL") || m;
  return m;
}

bool IsApprovedLeave(db::Dataset& row) {
  const QString a = row.FieldByName(QStringLiteral("APPROVAL")).AsString();
  return a == QLatin1String("Y") || a == QLatin1String("A");
}

QString AllocCodeForDate(const QString& code, const QDate&) { return code; }

void SetLedgerRowDates(LeaveContext& c, db::Dataset& row, const QDate& monthDate, const QDate& effectiveHire) {
  EngineState& s = c.s;
  QDate start;
  if (s.LedgerMonthText == QLatin1String("01")) {
    const QDate service = ServiceStartDate(c.emp);
    if (service.isValid() && monthDate.year() * 12 + monthDate.month() == service.year() * 12 + service.month()) {
      start = effectiveHire;
    } else {
      const QDate first(monthDate.year(), monthDate.month(), 1);
      start = QDate(first.year(), first.month(), std::min(effectiveHire.day(), first.daysInMonth()));
    }
  } else {
    start = s.NextLedgerStart;
  }
  const QDate end = IncMonths(1, start).addDays(-1);
  row.FieldByName(QStringLiteral("START_DATE")).SetAsDate(start);
  row.FieldByName(QStringLiteral("END_DATE")).SetAsDate(end);
  s.NextLedgerStart = end.addDays(1);
}

}  // namespace vh::leave
