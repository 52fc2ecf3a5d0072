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
  const QString code = Key.ProcessLvCode;
  wwTableEnt.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(code);
  wwTableEnt.FieldByName(QStringLiteral("EMPCODE")).SetAsString(Key.ProcessEmpNo);
  wwTableEnt.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(Key.ProcessFinYear);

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
    InYear.IsEntitledFlag = QStringLiteral("F");
    if (!wwTableCode1.FindKey({QStringLiteral("LEA"), of})) return false;
    if (wwTableCode1.HasField(QStringLiteral("ISENTITLED")))
      InYear.IsEntitledFlag = wwTableCode1.FieldByName(QStringLiteral("ISENTITLED")).AsString().left(255);
    return true;
  };
  auto codeDay = [&](const QString& of) {
    return wwTableCode1.FindKey({QStringLiteral("LEA"), of}) ? wwTableCode1.FieldByName(QStringLiteral("DAY")).AsCurrency()
                                                             : vh::Currency();
  };
  // The full days of SICK and HOSP belong to this employee's row alone: kept from one employee to
  // the next, the first employee's days would become everyone's entitlement. Starting at 0, only
  // the setup's method and the sick-entitlement switch send SICK and HOSP to their rules.
  vh::Currency sickFullDays, hospFullDays;
  const QString& ca = Year.MethodCA;

  if (is(code, "ANNU") && Config.RecalcAnnuFull) {
    full.SetAsFloat(calculated());
  } else if (is(code, "SICKEXT") || (is(code, "CSSICK") && Profile.IndiaSickRules())) {
    full.SetAsFloat(calculated());
  } else if (is(code, "SICK") && (oneOf(ca, {"Y", "H"}) || SickEntitlementOn(Context()))) {
    entitledFlagOf(QStringLiteral("SICK"));
    sickFullDays = SickEntitlementOn(Context()) ? vh::Currency::fromDouble(calculated()) : codeDay(QStringLiteral("SICK"));
    full.SetAsCurrency(sickFullDays);
    if (InYear.IsEntitledFlag == QLatin1String("Y")) full.SetAsFloat(calculated());
  } else if (is(code, "HOSP") && oneOf(ca, {"Y", "H", "0", "1"})) {
    entitledFlagOf(code);
    hospFullDays = codeDay(QStringLiteral("HOSP"));
    full.SetAsCurrency(hospFullDays);
    if (InYear.IsEntitledFlag == QLatin1String("Y")) full.SetAsFloat(calculated());
  } else if (is(code, "EMATE")) {
    if (Profile.MaternityFromCode()) {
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
  wwTableEnt.FindKey({Key.ProcessEmpNo, Key.ProcessFinYear, code});
  Ledger.Focus(Key.ProcessFinYear, Key.ProcessEmpNo, code);
  ProcessLeaveCode();
  Ledger.Unfocus();
}

void TFormEntile::RefreshLieuAvail(db::Dataset& employee) {
  const QString empNo = Key.ProcessEmpNo;
  const QString code = Key.ProcessLvCode;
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
      if (GetFinYear(d.toString(QStringLiteral("yyyyMM")), false, effectiveHire) != Key.ProcessFinYear) continue;
    } else if (c.setup.END_DATE < d) {
      break;
    }
    if (!IsApprovedLeave(AdsTableliue) || (term.isValid() && term < d)) continue;
    // Hours are made days with the employee's hours per day, as for the year's lieu total.
    sum += vh::Currency::fromDouble(AdsTableliue.FieldByName(QStringLiteral("LVDAY")).AsFloat()) +
           HoursToDays(c, src, code, AdsTableliue.FieldByName(QStringLiteral("LVhour")).AsFloat());
  }
  if (!wwTableEnt.FindKey({empNo, Key.ProcessFinYear, code})) return;
  wwTableEnt.Edit();
  wwTableEnt.FieldByName(QStringLiteral("AVAIL")).SetAsCurrency(sum);
  wwTableEnt.Post();
}

}  // namespace vh::leave
