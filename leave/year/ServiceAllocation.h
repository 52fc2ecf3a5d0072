// The allocation row that holds an employee's length of service, and the ledger's service months
// and month descriptions within the setup period.
#pragma once

#include <QString>

#include "leave/base/AllocationUtil.h"
#include "leave/base/LeaveContext.h"

namespace vh::leave {

// The allocation query and the employee row the allocation lookups read.
struct AllocationTables {
  TALLOCATION_UTIL& Util;
  db::Query& Allocate;  // the engine's wwTableAllocate
  db::Dataset& Employee;
};

// Entitlement days x 10000 of the allocation row of the employee's code (the value of
// schemeColumn) whose range holds serviceLength (years x 10000); a range with TO 0 is open-ended.
vh::Currency AllocEntitlement(LeaveContext& c, AllocationTables t, const QString& schemeColumn, vh::Currency serviceLength);

// The same for the employee's own length of service (Get_ServiceMth), the code of SchemeField.
vh::Currency ServiceAllocEntitlement(LeaveContext& c, AllocationTables t, const QString& leaveCode, const QString& kind);

// Months x 10000 of service within the setup period, for the ledger; 0 in an anniversary year.
vh::Currency LedgerServiceMonths(const LeaveContext& c);

// DESC ("Mmm/YYYY") and the dates of ledger month monthNo (1..12) of the leave year; nextStart
// carries the start of the next month's row from one month to the next.
struct LedgerMonthLabel {
  QString Desc;
  QDate Start, End;
};
LedgerMonthLabel LedgerMonthDesc(const LeaveContext& c, int monthNo, const QDate& effectiveHireDate, QDate& nextStart);

}  // namespace vh::leave
