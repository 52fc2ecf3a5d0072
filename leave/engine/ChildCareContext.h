// The engine's side of the child rules: the child-care object told about the engine's current
// work, and the ledger's child rules run on the engine's datasets and a month's figures.
#pragma once

#include "leave/childcare/ChildLedgerRules.h"

namespace vh::leave {

class TFormEntile;
class TChildCareObj;

void SetChildCareContext(TFormEntile& engine, int monthArg);
void SetChildCareContext(TFormEntile& engine, TChildCareObj& child, int monthArg);

// The child rules' sources on the engine's datasets, for the context c of the engine's work.
ChildLedgerSources ChildSourcesFor(TFormEntile& engine, LeaveContext& c);
// The child rules run for the engine's current work (the ledger builds its own sources once).
void ChildEligibilityBeforeLedger(TFormEntile& engine);
bool ApplyChildMonthRule(TFormEntile& engine, ChildLedgerMonth& month, LedgerRow& row);

}  // namespace vh::leave
