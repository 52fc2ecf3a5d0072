// The child codes' month rules of the monthly ledger.
#include "leave/childcare/ChildLedgerRules.h"

#include "core/DateRoutines.h"
#include "core/DbRoutines.h"
#include "core/Rounding.h"
#include "core/SettingsHolder.h"
#include "leave/childcare/ChildCareContext.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/engine/FormEntile.h"
#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

namespace {

int idx(const QDate& d) { return d.year() * 12 + d.month(); }
QDate orZero(const QDate& d) { return d.isValid() ? d : ZeroDate(); }
bool is(const QString& code, const char* name) { return code == QLatin1String(name); }

struct Rules {
  TFormEntile& e;
  TChildCareObj& obj;
  ChildLedgerMonth& m;
  EngineState& s;
  const QString& code;
  QDate refDate;  // 1 January of the ledger year

  ChildEmployee employee() { return obj.EmployeeOn(e.wwTableEmployee, s.ProcessEmpNo); }
  int eligibility(const QString& c, int limit) {
    return obj.ChildEligibility(c, e.wwTableEmployee, e.AdsQueryFamily, s.ProcessEmpNo, limit, s.ChildAgeBasis, refDate);
  }
  double ent(const char* column) {
    return e.wwTableEnt.Active() && e.wwTableEnt.FindKey({s.ProcessEmpNo, s.ProcessFinYear, code})
               ? e.wwTableEnt.FieldByName(QLatin1String(column)).AsFloat()
               : 0;
  }
  // ENTITLE_DAY and TXTOTAL are the running total; TXBF, TXENTITLE and TXBALANCE beside it.
  void lumpRow() {
    const double c = ent("CURRENT"), b = ent("BF"), a = ent("AVAIL");
    const double total = m.RunningTotal.toDouble();
    db::Table& row = e.wwTableLVTX;
    row.FieldByName(QStringLiteral("ENTITLE_DAY")).SetAsCurrency(m.RunningTotal);
    row.FieldByName(QStringLiteral("TXTOTAL")).SetAsCurrency(m.RunningTotal);
    row.FieldByName(QStringLiteral("TXBF")).SetAsCurrency(vh::Currency::fromDouble(c + b + a));
    row.FieldByName(QStringLiteral("TXENTITLE")).SetAsCurrency(vh::Currency::fromDouble(c + total + b + a));
    const double take = row.FieldByName(QStringLiteral("TXTAKE")).AsFloat();
    row.FieldByName(QStringLiteral("TXBALANCE")).SetAsCurrency(vh::Currency::fromDouble(c + total + b + a - take));
  }
  void writeEntFull() { e.WriteEntFull(m.RunningTotal); }
  void lump(double days) {
    m.RunningTotal = vh::Currency::fromDouble(days);
    lumpRow();
    writeEntFull();
  }
  void context() {
    SetChildCareContext(e, obj, m.MonthNo);
    obj.SetupStart = s.SetupStartDate;
    obj.SetupEnd = s.SetupEndDate;
  }
  // The child the last eligibility test chose for this employee; none when it was another's.
  ChildRow child() const {
    return obj.HasEligibleChild && obj.EligibleChildEmpNo == s.ProcessEmpNo ? obj.EligibleChild : ChildRow{};
  }

  void childLveRow();
  void childLveAccrualRow();
};

void Rules::childLveRow() {
  const ChildEmployee emp = employee();
  const QDate sv = orZero(TChildCareObj::ServiceStartDate(emp));
  const int months = (s.YearStartYear * 12 + s.YearStartMonth + m.MonthNo - 1) - idx(sv);
  const QString ie = m.HasIsEntitled ? m.IsEntitled : QStringLiteral("F");
  const bool early = months < 3 && ie == QLatin1String("Y");
  const QString& id1 = e.Settings.CustId1Param;
  int& x = s.ChildEligCode;
  double days = 0;
  if (id1 == QLatin1String("CHILDLVE3DAYS")) {
    days = 3;
  } else if (id1 == QLatin1String("YIB")) {
    x = 3;
    days = months < 2 && ie == QLatin1String("Y") ? 0 : ent("FULL");
  } else if (early) {
    days = 0;
  } else if (m.CodeDay.toDouble() == 2) {
    days = 2;
  } else if (emp.FUND_LEVY != QLatin1String("PR") && (emp.FUND_LEVY == QLatin1String("CLASS1") || x == 3)) {
    days = 3;
  } else if (s.ChildLvMethod == QLatin1String("Y") &&
             (emp.FUND_LEVY == QLatin1String("PR") || emp.FUND_LEVY == QLatin1String("PR_ER"))) {
    days = 3;
  } else {
    days = 2;
  }
  if (s.ChildLvDays.toDouble() == 6) {
    if (x == 2) days = 6;
    else if (x == 3) days = 3;
  }
  if (x == 0) days = 0;
  if (early) days = 0;
  if (s.ChildLvDays.toDouble() == 3) days = x != 0 && !s.ExtendedChildRule ? 3 : 0;
  m.RunningTotal = vh::Currency::fromDouble(days);
  lumpRow();
  if (m.MonthNo == 12) writeEntFull();
}

void Rules::childLveAccrualRow() {
  const ChildEmployee emp = employee();
  const QDate d(s.YearStartYear, s.YearStartMonth, 1);
  const QDate day = IncMonths(m.MonthNo - 1, d);
  const QDate h = orZero(emp.HIRED_DATE);
  const int hm = h.month();
  const int g = s.SetupStartDate.year() - h.year();
  const int x = s.ChildEligCode;
  const double running = m.RunningTotal.toDouble();
  LeaveContext ctx = e.Context();
  double add = 0;
  if (s.IsEntitledFlag == QLatin1String("N")) {
    add = 6;
  } else if (TermInYear(ctx) && x == 3) {
    const QDate t = emp.TERMINATION_DATE;
    if (!t.isValid() || idx(t) < idx(day)) {
      add = 0;
    } else {
      int n = m.MonthNo;
      if (g == 1 && hm >= 9) n += 12 - hm + 1;
      add = ChildCareProrated(n, 66);
      if (add > 0) add -= running;
    }
  } else if (Hire_year(s) && x == 3) {
    if (idx(day) < idx(h)) {
      add = 0;
    } else {
      add = ChildCareProrated(m.MonthNo - hm, 6);
      if (add > 0) add -= running;
    }
  } else if (x == 3) {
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
  if (total > 6) {
    total = 6;
    add = 0;
  }
  m.RunningTotal = vh::Currency::fromDouble(total);
  const double c = ent("CURRENT"), b = ent("BF"), a = ent("AVAIL");
  db::Table& row = e.wwTableLVTX;
  row.FieldByName(QStringLiteral("ENTITLE_DAY")).SetAsCurrency(vh::Currency::fromDouble(add));
  row.FieldByName(QStringLiteral("TXTOTAL")).SetAsCurrency(m.RunningTotal);
  row.FieldByName(QStringLiteral("TXBF")).SetAsCurrency(vh::Currency::fromDouble(c + b + a));
  row.FieldByName(QStringLiteral("TXENTITLE")).SetAsCurrency(vh::Currency::fromDouble(c + b + a + total));
  const double take = row.FieldByName(QStringLiteral("TXTAKE")).AsFloat();
  row.FieldByName(QStringLiteral("TXBALANCE")).SetAsCurrency(vh::Currency::fromDouble(c + b + a + total - take));
  writeEntFull();
}

}  // namespace

void ChildEligibilityBeforeLedger(TFormEntile& e) {
  EngineState& s = e.State;
  TChildCareObj& obj = *e.ChildCare;
  obj.ChildLedgerTotal = 0;
  obj.ChildPeriod = s.ProcessPeriod;
  s.LedgerYear = s.ProcessPeriod.left(4).toInt();
  s.ChildEligCode = 0;
  s.ExtendedChildRule = false;
  const QString& code = s.ProcessLvCode;
  const QDate r(s.LedgerYear, 1, 1);
  auto elig = [&](int limit) {
    return obj.ChildEligibility(code, e.wwTableEmployee, e.AdsQueryFamily, s.ProcessEmpNo, limit, s.ChildAgeBasis, r);
  };
  const bool care = is(code, "ECHILD") || is(code, "CHILDLVE");
  if (care || is(code, "INFANT")) s.ChildEligCode = elig(8);
  if (care && s.ChildEligCode != 3 && elig(88) == 3) {
    s.ExtendedChildRule = true;
    s.ChildEligCode = 3;
  }
  // A child whose child-care leave was taken before keeps the extended rule to its twelfth year.
  if (care && obj.HasEligibleChild && obj.EligibleChildEmpNo == s.ProcessEmpNo &&
      e.AdsQueryFamily.FindField(QStringLiteral("PRE_CCL_TAKEN")) &&
      obj.EligibleChild.PRE_CCL_TAKEN == QLatin1String("1") && obj.EligibleChild.BIRTH_DATE.isValid() &&
      r <= IncYears(12, obj.EligibleChild.BIRTH_DATE)) {
    s.ExtendedChildRule = true;
    s.ChildEligCode = 3;
  }
}

bool ApplyChildMonthRule(TFormEntile& e, ChildLedgerMonth& m) {
  EngineState& s = e.State;
  TChildCareObj& obj = *e.ChildCare;
  const QString code = s.ProcessLvCode;
  Rules r{e, obj, m, s, code, QDate(s.LedgerYear, 1, 1)};
  const double day = m.CodeDay.toDouble();
  const bool care = is(code, "CHILDLVE") || is(code, "ECHILD");

  if ((care || is(code, "EXTCHILD")) && obj.HasExtChildCode()) {
    r.context();
    const QDate term = obj.TerminationInSetupYear();
    obj.LedgerMonthNo = MonthNoInRange(m.MonthNo, s.SetupStartDate, s.SetupEndDate, term,
                                       NthMonthEnd(s.YearStartYear, s.YearStartMonth, m.MonthNo));
    obj.ChildCareMonthDays(obj.LedgerMonthNo, m.RunningTotal, m.CodeDay);
    r.lumpRow();
    r.writeEntFull();
    return true;
  }
  if (m.CodeRowFound && day == 6 && is(code, "CHILDLVE")) {
    if (s.ExtendedChildRule || s.ChildEligCode == 0)
      r.lump(0);
    else
      r.childLveAccrualRow();
    return true;
  }
  if (s.EChildLvDays.toDouble() == 2 && care) {
    r.lump(is(code, "CHILDLVE") ? 2 : 4);
    return true;
  }
  if (s.EChildLvDays.toDouble() == 3 && care) {
    r.lump(3);
    return true;
  }
  if (is(code, "CHILDLVE") && m.CodeRowFound) {
    if (s.ExtendedChildRule)
      r.lump(0);
    else
      r.childLveRow();
    return true;
  }
  if (is(code, "FAMILY") && m.CodeRowFound &&
      LeaveMatrixOn(CustomerIds{e.Settings.CustIdParam, e.Settings.CustId1Param, e.Settings.CustId2Param},
                    QStringLiteral("QEL"), ReadCustomSetting(e.AdsQuerySetting, QStringLiteral("LEAVE"), QStringLiteral("LVMTATRX")))) {
    r.lump(r.eligibility(code, 12) == 3 ? day : 0);
    return true;
  }
  if (is(code, "ECHILD") && m.CodeRowFound && s.ExtendedChildRule && obj.HasEligibleChild &&
      obj.EligibleChildEmpNo == s.ProcessEmpNo && obj.IsCitizenChild(obj.EligibleChild, obj.Nationality)) {
    r.context();
    obj.ChildCareLedgerMonth(vh::Currency::fromWhole(2));
    m.RunningTotal = vh::Currency::fromDouble(obj.ChildLedgerTotal);
    return true;
  }
  if (is(code, "ECHILD") && m.CodeRowFound && (day == 3 || day == 4)) {
    if (m.HasIsEntitled) s.IsEntitledFlag = m.IsEntitled;
    r.context();
    obj.ChildCareLedgerMonth(m.CodeDay);
    m.RunningTotal = vh::Currency::fromDouble(obj.ChildLedgerTotal);
    return true;
  }
  if (is(code, "INFANT")) {
    r.lump(r.eligibility(code, 2) == 3 ? r.ent("FULL") : 0);
    return true;
  }
  if ((is(code, "SPATE") || is(code, "PATE") || is(code, "ACHILD")) && m.CodeRowFound) {
    const ChildEmployee emp = r.employee();
    double total = 0;
    s.ChildEligCode = r.eligibility(code, 2);
    const ChildRow child = r.child();
    const double dwpw = emp.DAY_WORK_PERWEEK;
    if (is(code, "SPATE") && s.ChildEligCode != 0) {
      total = dwpw;
      if (child.BIRTH_DATE.isValid() && child.BIRTH_DATE >= QDate(2017, 7, 1) && obj.IsCitizenChild(child, QString()))
        total = 4 * dwpw;
    } else if (is(code, "PATE")) {
      total = obj.PaternityDays(emp, child, s.LedgerYear, s.ChildEligCode, day, s.PaternityWeeks.trimmed().toInt());
    } else if (is(code, "ACHILD")) {
      total = 28;
      if (s.ChildEligCode >= 28) {
        total = s.ChildEligCode;
        s.ChildEligCode = 3;
      }
    }
    r.lump(total);
    return true;
  }
  if (is(code, "EMATE") && m.CodeRowFound) {
    double total = m.RunningTotal.toDouble();
    if (e.Settings.CustId1Param == QLatin1String("EMATE56")) {
      total = day;
    } else {
      const ChildEmployee emp = r.employee();
      s.ChildEligCode = r.eligibility(code, 1);
      const ChildRow child = r.child();
      const double dwpw = emp.DAY_WORK_PERWEEK;
      const double e8 = RoundDecimals(8 * dwpw, 2);
      if (s.ChildEligCode == 0) {
        total = 0;
      } else if (s.ChildEligCode == 3) {
        total = e8;
      } else if (s.ChildEligCode == 2) {
        const bool shared = child.BIRTH_DATE.isValid() && child.BIRTH_DATE >= QDate(2017, 7, 1) &&
                            obj.IsCitizenChild(child, QString()) && child.Shared_PL;
        total = shared ? e8 - 4 * dwpw : e8 - dwpw;
      }
    }
    r.lump(total);
    return true;
  }
  return false;
}

}  // namespace vh::leave
