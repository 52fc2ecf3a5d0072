// The engine's side of the child rules.
#include "leave/engine/ChildCareContext.h"

#include "core/DbRoutines.h"
#include "core/SettingsHolder.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/engine/FormEntile.h"
#include "leave/year/EmployeeDates.h"

namespace vh::leave {

// Does nothing when the engine has no child-care object; otherwise it hands that object on with
// the same month.
void SetChildCareContext(TFormEntile& engine, int monthArg) {
  if (engine.ChildCare) SetChildCareContext(engine, *engine.ChildCare, monthArg);
}

void SetChildCareContext(TFormEntile& engine, TChildCareObj& c, int monthArg) {
  SetChildCareContext(engine.Context(), c, monthArg);
}

ChildLedgerSources ChildSourcesFor(TFormEntile& e, LeaveContext& c) {
  ChildLedgerSources src{c, *e.ChildCare, e.wwTableEmployee, e.AdsQueryFamily, e.wwTableEnt, nullptr, false, {}};
  // FamilyMatrix is on only for the FAMILY code, and only when the customer profile's QEL matrix
  // is on under the LEAVE/LVMTATRX setting.
  src.FamilyMatrix = c.key.ProcessLvCode == QLatin1String("FAMILY") &&
                     LeaveMatrixOn(e.Profile, QStringLiteral("QEL"),
                                   ReadCustomSetting(e.AdsQuerySetting, QStringLiteral("LEAVE"), QStringLiteral("LVMTATRX")));
  // The lambda captures the engine by reference, so the sources must not outlive it.
  src.WriteFull = [&e](vh::Currency total) { e.WriteEntFull(total); };
  return src;
}

void ChildEligibilityBeforeLedger(TFormEntile& engine) {
  LeaveContext c = engine.Context();
  ChildLedgerSources src = ChildSourcesFor(engine, c);
  ChildEligibilityBeforeLedger(src);
}

bool ApplyChildMonthRule(TFormEntile& engine, ChildLedgerMonth& month, LedgerRow& row) {
  LeaveContext c = engine.Context();
  ChildLedgerSources src = ChildSourcesFor(engine, c);
  // Only this path attaches a ledger row: ChildSourcesFor leaves the month row null, which the
  // eligibility run relies on.
  src.MonthRow = &row;
  return ApplyChildMonthRule(src, month);
}

}  // namespace vh::leave
