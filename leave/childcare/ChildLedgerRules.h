// The monthly ledger's rules for child-care, infant, paternity, adoption, maternity and family
// leave: the eligibility settled before the month loop and the month rule of each of these codes.
#pragma once

#include <QString>

#include <functional>

#include "leave/base/LeaveContext.h"
#include "leave/base/LedgerRow.h"
#include "platform/db/Db.h"
#include "platform/types/Currency.h"

namespace vh::leave {

class TChildCareObj;

// What the monthly ledger hands the child rules for one month of one code. The ledger holds the
// month's EMP_LVTX figures and has the code's EMPENT row current in wwTableEnt; it stores the
// figures a rule wrote afterwards.
struct ChildLedgerMonth {
  int MonthNo = 0;                 // month of the leave year, 1..12
  vh::Currency RunningTotal;       // carried from month to month by the ledger
  bool CodeRowFound = false;       // the CODE row (LEA, code) exists
  vh::Currency CodeDay;            // its DAY
  bool HasIsEntitled = false;      // the CODE dataset has the column ISENTITLED
  QString IsEntitled;              // its value
};

// What the child rules read and write besides the month: the work (key, settings, profile, leave
// year, the employee in it), the child-care object, the employee row and his children, the code's
// EMPENT row, the month's EMP_LVTX figures and where FULL of the EMPENT row goes.
struct ChildLedgerSources {
  LeaveContext& c;
  TChildCareObj& child;
  db::Dataset& Employee;
  db::Query& Family;
  db::Table& Ent;
  LedgerRow* MonthRow = nullptr;  // the month's figures, given for each month
  bool FamilyMatrix = false;  // the leave matrix is on for family leave (client "QEL")
  std::function<void(vh::Currency)> WriteFull;
};

// Hands the work's employee, period, code and leave year to the child-care object before a child
// rule runs, so that it always answers for the current employee.
void SetChildCareContext(const LeaveContext& c, TChildCareObj& child, int monthArg);

// Before the month loop of a code: ChildEligCode and ExtendedChildRule of the employee's year for
// INFANT, ECHILD and CHILDLVE (0 and false for every other code), and the child-care object's
// running ECHILD total set back to 0.
void ChildEligibilityBeforeLedger(ChildLedgerSources& src);

// The month rule of a child code, when one applies: fills the month row (and FULL where the rule
// writes it) and returns true; returns false for every other code and case, so that the ledger
// goes on with its own rules. The ledger calls it after its hand-entered and MENSTRUA rules; the
// codes it answers for are none of those of the sick and hospitalisation rules.
bool ApplyChildMonthRule(ChildLedgerSources& src, ChildLedgerMonth& month);

}  // namespace vh::leave
