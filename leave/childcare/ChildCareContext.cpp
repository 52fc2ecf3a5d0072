// The engine's hand-over of its current state to the child-care object.
#include "leave/childcare/ChildCareContext.h"

#include "core/SettingsHolder.h"
#include "leave/childcare/ChildCareObj.h"
#include "leave/engine/FormEntile.h"

namespace vh::leave {

// Forwards to the three-argument form only when the engine holds a child-care object; with none,
// nothing is set.
void SetChildCareContext(TFormEntile& engine, int monthArg) {
  if (engine.ChildCare) SetChildCareContext(engine, *engine.ChildCare, monthArg);
}

// The values are copied into the child-care object's own fields, so this must run again whenever
// the engine moves to another employee, period or code. Otherwise the child rules keep answering
// for the previous one.
void SetChildCareContext(TFormEntile& engine, TChildCareObj& c, int monthArg) {
  const EngineState& s = engine.State;
  c.ChildEmpNo = s.ProcessEmpNo;
  c.ChildFinYear = s.ProcessFinYear;
  c.ChildPeriod = s.ProcessPeriod;
  c.ChildLeaveCode = s.ProcessLvCode;
  c.AgeBasis = s.ChildAgeBasis;
  c.ChildCustomerId = engine.Settings.CustIdParam;
  c.ChildCustomerId1 = engine.Settings.CustId1Param;
  c.ChildCustomerId2 = engine.Settings.CustId2Param;
  c.ExtendedChildRule = s.ExtendedChildRule;
  c.LedgerYear = s.LedgerYear;
  c.ChildEligCode = s.ChildEligCode;
  c.YearStartIndex = s.YearStartIndex;
  c.TermMonthIndex = s.TermMonthIndex;
  c.HireMonthIndex = s.HireMonthIndex;
  c.YearEndIndex = s.YearEndIndex;
  c.YearStartYear = s.YearStartYear;
  c.YearStartMonth = s.YearStartMonth;
  c.YearEndYear = s.YearEndYear;
  c.YearEndMonth = s.YearEndMonth;
  // The ledger month comes from the caller's argument rather than the engine state.
  c.LedgerMonth = monthArg;
}

}  // namespace vh::leave
