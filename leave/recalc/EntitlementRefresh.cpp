// The entitlement-row refresh that follows the leave-taken rebuild of each code: the keys, the
// lieu adjustment AVAIL, FULL of the codes with a rule of their own, then the code's ledger.
#include "core/GlobalFunctions.h"
#include "core/Rounding.h"
#include "core/SettingsHolder.h"
#include "leave/engine/FormEntile.h"
#include "leave/entitlement/LeaveTaken.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

bool is(const QString& code, const char* name) { return code == QLatin1String(name); }

bool oneOf(const QString& v, std::initializer_list<const char*> list) {
  for (const char* x : list)
    if (v == QLatin1String(x)) return true;
  return false;
}

}  // namespace

void TFormEntile::RefreshEntitlementRow() {
  EngineState& s = State;
  const QString code = s.ProcessLvCode;
  wwTableEnt.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(code);
  wwTableEnt.FieldByName(QStringLiteral("EMPCODE")).SetAsString(s.ProcessEmpNo);
  wwTableEnt.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(s.ProcessFinYear);

  LeaveContext c = Context();
  const vh::Currency lieu =
      LieuDaysTotal(c, TakenSourcesFor([this](const QString& t) { Report(t); }), QStringLiteral("Y"), code,
                    wwTableEmployee.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate());
  wwTableEnt.FieldByName(QStringLiteral("AVAIL")).SetAsCurrency(lieu);

  db::Field& full = wwTableEnt.FieldByName(QStringLiteral("FULL"));
  auto calculated = [this] {
    EntitlementRow row{wwTableEnt.FieldByName(QStringLiteral("FULL")).AsCurrency(),
                       wwTableEnt.FieldByName(QStringLiteral("AENTITLE")).AsCurrency()};
    return CalcEntitlement(row);
  };
  if (!wwTableCode1.Active()) wwTableCode1.Open();
  // The code row's ISENTITLED, or "F" when the code has no row: never a flag left by another code.
  auto entitledFlagOf = [&](const QString& of) {
    s.IsEntitledFlag = QStringLiteral("F");
    if (!wwTableCode1.FindKey({QStringLiteral("LEA"), of})) return false;
    if (wwTableCode1.HasField(QStringLiteral("ISENTITLED")))
      s.IsEntitledFlag = wwTableCode1.FieldByName(QStringLiteral("ISENTITLED")).AsString().left(255);
    return true;
  };
  auto codeDay = [&](const QString& of) {
    return wwTableCode1.FindKey({QStringLiteral("LEA"), of}) ? wwTableCode1.FieldByName(QStringLiteral("DAY")).AsCurrency()
                                                             : vh::Currency();
  };
  // The full days of SICK and HOSP belong to this employee's row alone: kept from one employee to
  // the next, the first employee's days would become everyone's entitlement. Starting at 0, only
  // the setup's method and the sick-entitlement switch send SICK and HOSP to their rules.
  s.SickFullDays = vh::Currency();
  s.HospFullDays = vh::Currency();
  const QString& ca = s.MethodCA;

  if (is(code, "ANNU") && s.RecalcAnnuFull) {
    full.SetAsFloat(calculated());
  } else if (is(code, "SICKEXT") || (is(code, "CSSICK") && Settings.CustId2Param == QLatin1String("INDIA"))) {
    full.SetAsFloat(calculated());
  } else if (is(code, "SICK") && (oneOf(ca, {"Y", "H"}) || SickEntitlementOn(s))) {
    entitledFlagOf(QStringLiteral("SICK"));
    s.SickFullDays = SickEntitlementOn(s) ? vh::Currency::fromDouble(calculated()) : codeDay(QStringLiteral("SICK"));
    full.SetAsCurrency(s.SickFullDays);
    if (s.IsEntitledFlag == QLatin1String("Y")) full.SetAsFloat(calculated());
  } else if (is(code, "HOSP") && oneOf(ca, {"Y", "H", "0", "1"})) {
    entitledFlagOf(code);
    s.HospFullDays = codeDay(QStringLiteral("HOSP"));
    full.SetAsCurrency(s.HospFullDays);
    if (s.IsEntitledFlag == QLatin1String("Y")) full.SetAsFloat(calculated());
  } else if (is(code, "EMATE")) {
    if (Settings.CustId1Param == QLatin1String("EMATE56")) {
      if (wwTableCode1.FindKey({QStringLiteral("LEA"), code}))
        full.SetAsCurrency(wwTableCode1.FieldByName(QStringLiteral("DAY")).AsCurrency());
    } else {
      const double perWeek = wwTableEmployee.FieldByName(QStringLiteral("DAY_WORK_PERWEEK")).AsFloat();
      if (perWeek >= 5) {
        double days = RoundDecimals(perWeek * 4, 2);
        if (!wwTableCode1.FindKey({QStringLiteral("LEA"), QStringLiteral("EMATE_2")})) days *= 2;
        full.SetAsFloat(days);
      }
    }
  }
  wwTableEnt.Post();

  // The ledger reads the row just written.
  wwTableEnt.FindKey({s.ProcessEmpNo, s.ProcessFinYear, code});
  wwTableLVTX.SetRange({s.ProcessFinYear, s.ProcessEmpNo, code}, {s.ProcessFinYear, s.ProcessEmpNo, code});
  ProcessLeaveCode();
  wwTableLVTX.CancelRange();
}

void TFormEntile::RefreshLieuAvail(db::Dataset& employee) {
  EngineState& s = State;
  const QString empNo = s.ProcessEmpNo;
  const QString code = s.ProcessLvCode;
  if (!AdsTableliue.Active()) AdsTableliue.Open();
  LeaveContext c = Context();
  const bool anniversary = IsAnniversaryYear(c);
  const QDate effectiveHire = EffectiveHireDate(c);
  const QDate start = anniversary ? effectiveHire : c.setup.START_DATE;
  const QDate term = employee.FieldByName(QStringLiteral("TERMINATION_DATE")).AsDate();
  const TakenSources src = TakenSourcesFor([this](const QString& t) { Report(t); });

  vh::Currency sum;
  AdsTableliue.FindNearest({empNo, code, start});
  for (; !AdsTableliue.Eof(); AdsTableliue.Next()) {
    if (AdsTableliue.FieldByName(QStringLiteral("EMP_NO")).AsString() != empNo ||
        AdsTableliue.FieldByName(QStringLiteral("LEAVE_CODE")).AsString() != code)
      break;
    const QDate d = AdsTableliue.FieldByName(QStringLiteral("LEAVE_DATE")).AsDate();
    if (anniversary) {
      if (GetFinYear(d.toString(QStringLiteral("yyyyMM")), false, effectiveHire) != s.ProcessFinYear) continue;
    } else if (c.setup.END_DATE < d) {
      break;
    }
    if (!IsApprovedLeave(AdsTableliue) || (term.isValid() && term < d)) continue;
    // Hours are made days with the employee's hours per day, as for the year's lieu total.
    sum += vh::Currency::fromDouble(AdsTableliue.FieldByName(QStringLiteral("LVDAY")).AsFloat()) +
           HoursToDays(c, src, code, AdsTableliue.FieldByName(QStringLiteral("LVhour")).AsFloat());
  }
  if (!wwTableEnt.FindKey({empNo, s.ProcessFinYear, code})) return;
  wwTableEnt.Edit();
  wwTableEnt.FieldByName(QStringLiteral("AVAIL")).SetAsCurrency(sum);
  wwTableEnt.Post();
}

}  // namespace vh::leave
