// The monthly ledger's rules for child-care, infant, paternity, adoption, maternity and family
// leave: the eligibility settled before the month loop and the month rule of each of these codes.
#pragma once

#include <QString>

#include "platform/types/Currency.h"

namespace vh::leave {

class TFormEntile;

// What the monthly ledger hands the child rules for one month of one code. The ledger has the
// month's EMP_LVTX row in edit or insert state in wwTableLVTX and the code's EMPENT row current
// in wwTableEnt; it posts the month row afterwards.
struct ChildLedgerMonth {
  int MonthNo = 0;                 // month of the leave year, 1..12
  vh::Currency RunningTotal;       // carried from month to month by the ledger
  bool CodeRowFound = false;       // the CODE row (LEA, code) exists
  vh::Currency CodeDay;            // its DAY
  bool HasIsEntitled = false;      // the CODE dataset has the column ISENTITLED
  QString IsEntitled;              // its value
};

// Before the month loop of a code: ChildEligCode and ExtendedChildRule of the engine state for
// INFANT, ECHILD and CHILDLVE (0 and false for every other code), and the child-care object's
// running ECHILD total set back to 0.
void ChildEligibilityBeforeLedger(TFormEntile& engine);

// The month rule of a child code, when one applies: fills the month row (and FULL where the rule
// writes it) and returns true; returns false for every other code and case, so that the ledger
// goes on with its own rules. The ledger calls it after its hand-entered and MENSTRUA rules; the
// codes it answers for are none of those of the sick and hospitalisation rules.
bool ApplyChildMonthRule(TFormEntile& engine, ChildLedgerMonth& month);

}  // namespace vh::leave
