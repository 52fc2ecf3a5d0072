// The anniversary-scheme entitlement of one customer, with the monthly amounts of its spread.
#pragma once

#include <QString>

#include "leave/base/LeaveContext.h"
#include "leave/year/ServiceAllocation.h"

namespace vh::leave {

// Months from `from` to `to` counted a calendar month at a time; a termination month counts half
// from the 15th on and not at all before it, and a start after the 15th loses half a month.
double MonthsBetweenHalf(bool terminated, const QDate& from, const QDate& to);

// The entitlement (days) of the current employee and code for the customer whose leave follows
// the service anniversary: the allocation for the years of service, prorated by the months
// served in the year. Fills spread, when given (the amount of each month of the leave year; the months
// add up to the result) and ProrateMonths; under an anniversary scheme (LSC row with N1CLAIM
// "A") the leave year is re-based on the last anniversary. Mode "ENTITLEMENT" returns the year's
// allocation before any spread. codeTable is CODE by CATEGORY;CODE. Raises "Employee# ...
// Invalid Index range value > 12!" when the months round above 12.
double AnniversarySpread(LeaveContext& c, AllocationTables t, db::Table& codeTable, const QString& mode,
                         MonthAmounts* spread = nullptr);

}  // namespace vh::leave
