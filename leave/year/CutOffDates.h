// Month points, cut-off-adjusted start and end dates and service lengths: how a start or end
// date inside a month counts under the setup's cut-off code.
#pragma once

#include <QDate>

#include "leave/base/LeaveContext.h"

namespace vh::leave {

// The month point (month index x 10000, half months exact) of a date: kind 'H' (hire) or 'P'
// (change) for a start, 'T' for an end. 0 for an empty date.
MonthPoint MonthPointOf(const LeaveContext& c, QChar kind, const QDate& date);

// Date, or the first day of the next month when the annual-leave cut-off rule says the month
// of the start does not count.
QDate CutOffStartDate(const LeaveContext& c, const QDate& date);

// The end date of counted service: the termination date, moved to the end of the previous month
// by codes 50 and 15 for a day before the 15th.
QDate ServiceEndDate(const LeaveContext& c);

// The length of from..to in years: by days, or for methods M, N and U by months with the
// cut-off rules (rounded to two decimals).
double ServiceYears(const LeaveContext& c, const QDate& from, const QDate& to);

// The unpaid leave (NPL) of the employee between from and to, as minus the days of each
// application's span, x 10000; 0 unless LEAVE/PRORATE_ENT is "YES". Runs on the given query
// (the engine's AdsQuery1), which keeps this SQL afterwards.
vh::Currency NplDays(const LeaveContext& c, db::Query& query, const QDate& from, const QDate& to);

// The hire and the same-year month points both lie within the leave year.
bool cHire_Term_same_year(const LeaveContext& c);

// Child-care days accrued after a number of months of completed service.
double ChildCareProrated(int months, double fullDays);

}  // namespace vh::leave
