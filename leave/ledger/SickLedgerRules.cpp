// The month rules of sick and hospitalisation leave under the service-based accrual, and of the
// two codes that earn one day a month (MENSTRUA, SICKSP). The accrual gives nothing in the first
// months of service, then steps up month by month to the full entitlement; service that started
// long enough before the year gets the full entitlement in the first month.
#include <QVariant>

#include "core/DateRoutines.h"
#include "leave/ledger/LedgerRun.h"
#include "leave/year/EmployeeDates.h"

namespace vh::leave {

namespace {

int monthIndexOf(const QDate& d) { return d.year() * 12 + d.month(); }

// The accrual's steps by months of service M (index 0 is M = 3; below 3 and above 8 nothing).
struct StepTable {
  int step[6];        // M = 3 .. 8
  int firstMonth[6];  // the value of month 1 when M is already 3 or more
  int full;           // the full entitlement of a long service
};
// SICK; HOSP when hospitalisation includes sick leave (A); HOSP on its own (B).
constexpr StepTable kSick{{5, 3, 3, 3, 0, 0}, {5, 8, 11, 14, 14, 14}, 14};
constexpr StepTable kHospA{{15, 15, 15, 15, 0, 0}, {15, 30, 45, 60, 60, 60}, 60};
constexpr StepTable kHospB{{10, 0, 12, 9, 15, 0}, {10, 10, 22, 31, 46, 46}, 46};

int stepFor(const StepTable& t, int m, bool firstMonth) {
  if (m < 3) return 0;
  const int i = std::min(m, 8) - 3;
  return firstMonth ? t.firstMonth[i] : t.step[i];
}

}  // namespace

void LedgerRun::SickAccrualRow() { accrualRow(Accrual::Sick); }

void LedgerRun::HospAccrualRow() { accrualRow(c.config.HospUnderSick ? Accrual::HospA : Accrual::HospB); }

void LedgerRun::accrualRow(Accrual kind) {
  const StepTable& table = kind == Accrual::Sick ? kSick : kind == Accrual::HospA ? kHospA : kHospB;
  const EmployeeRow& emp = c.emp;
  // 1-2. Service start (a month later: S1) and a termination within the setup period.
  const QDate s1 = IncMonths(1, ServiceStartDate(emp));
  QDate term = emp.TERMINATION_DATE;
  if (!(term.isValid() && c.setup.START_DATE <= term && term <= c.setup.END_DATE)) term = QDate();
  if (kind != Accrual::Sick && term.isValid() && emp.HIRED_DATE.isValid() && !(term < IncDays(365, emp.HIRED_DATE)))
    term = QDate();
  // 3. Months from the start's month to the ledger month.
  const int s1Index = s1.isValid() ? monthIndexOf(s1) : 0;
  const int m = st.MonthIndex - s1Index + 1;
  const QDate d = LedgerMonthStart();
  const QDate cycle = s1.isValid() ? IncMonths(st.MonthNo, s1) : QDate();
  // 4. The month's step, or the first month's catch-up when service began three months or more ago.
  const bool firstMonthValue = st.MonthNo == 1 && m >= 3;
  int earned = stepFor(table, m, firstMonthValue);
  // 5. Start and termination.
  if (!firstMonthValue) {
    if (s1Index > monthIndexOf(d)) {
      earned = 0;
    } else if (kind != Accrual::HospB) {
      if (term.isValid() && monthIndexOf(term) == monthIndexOf(d)) {
        if (s1.day() != 1 && term < MonthlyCycleEnd(s1, term)) earned = 0;
        st.TermMonthSeen = true;
      } else if (term.isValid() && cycle.isValid() && monthIndexOf(term) <= monthIndexOf(cycle) && term < cycle &&
                 st.TermMonthSeen) {
        earned = 0;
      }
    } else if (term.isValid() && monthIndexOf(term) <= monthIndexOf(d) && term < d) {
      earned = 0;
    }
  }
  // 6. Service long before the year: the whole entitlement in the first month.
  const int k = c.year.YearStartYear * 12 - s1Index + 1;
  if (s1Index != 0 && k > 6) earned = st.MonthNo == 1 ? table.full : 0;
  // 7. The row, and FULL following the running total.
  const vh::Currency e = vh::Currency::fromWhole(earned);
  st.RunningTotal += e;
  set("ENTITLE_DAY", e);
  set("TXTOTAL", st.RunningTotal);
  set("TXBF", brought());
  set("TXENTITLE", brought() + st.RunningTotal);
  set("TXBALANCE", brought() + st.RunningTotal - get("TXTAKE"));
  WriteEntFull();
}

void LedgerRun::SickSpRow() {
  const vh::Currency one = vh::Currency::fromWhole(1);
  set("ENTITLE_DAY", one);
  set("TXTOTAL", one);
  set("TXBF", brought());
  set("TXENTITLE", brought() + one);
  set("TXBALANCE", brought() + one - in.Taken[st.MonthNo - 1]);
}

vh::Currency LedgerRun::MonthTakenDays() { return in.MonthTaken ? in.MonthTaken(st.MonthNo) : vh::Currency(); }

void LedgerRun::MonthlyOneDayRow() {
  const QDate d = LedgerMonthStart();
  const QDate& hired = c.emp.HIRED_DATE;
  const QDate& term = c.emp.TERMINATION_DATE;
  int earned = 1;
  if (hired.isValid() && monthIndexOf(hired) > monthIndexOf(d))
    earned = 0;
  else if (term.isValid() && monthIndexOf(term) <= monthIndexOf(d) && term < d)
    earned = 0;
  const vh::Currency e = vh::Currency::fromWhole(earned);
  const vh::Currency taken = MonthTakenDays();
  set("ENTITLE_DAY", e);
  set("TXTOTAL", e);
  set("TXBF", brought());
  set("TXTAKE", taken);
  set("TXENTITLE", e);
  set("TXBALANCE", e - taken);
  st.RunningTotal = vh::Currency::fromWhole(1);
  WriteEntFull();
}

}  // namespace vh::leave
