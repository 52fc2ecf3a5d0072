// The employee's dates as the leave year sees them: start of service, the date leave rows count
// from, the termination within the leave year, and the small predicates of the leave rules.
#pragma once

#include <QDate>
#include <QString>

#include <utility>

#include "leave/base/LeaveContext.h"

namespace vh::leave {

QDate ServiceStartDate(const EmployeeRow& e);
QDate EntitleFromDate(const LeaveContext& c, bool cutOff, bool schemeRule);
QDate TermDateInYear(const LeaveContext& c);
// Decodes TermDate into the termination fields; true when its month lies in the leave year.
bool TermInYear(LeaveContext& c);
bool HireAndTermInYear(const LeaveContext& c);
bool Hire_year(const LeaveContext& c);
// The hire ('H') or change ('P') month point moved a year at a time into the leave year.
MonthPoint MonthPointInYear(const LeaveContext& c, QChar kind, bool addMonthForLateDay);
double YearFraction(double fromIndex, double toIndex);
bool IsProrateMethod(const QString& prorateMethod);
bool SickEntitlementOn(const LeaveContext& c);
// lvMatrixSetting: CUSTOM LEAVE/LVMTATRX, read by the caller at each call.
bool LeaveMatrixOn(const CustomerProfile& ids, const QString& clientCode, const QString& lvMatrixSetting);
bool IsApprovedLeave(db::Dataset& row);
QString AllocCodeForDate(const QString& code, const QDate& date);
// CountWorkingDays for the current employee. A working week it does not know counts nothing and
// is one message for the employee (an error row in the batch), not one box per day.
vh::Currency WorkingDays(const LeaveContext& c, const QDate& from, const QDate& to, vh::Currency daysPerWeek);
// START_DATE and END_DATE of ledger month monthNo (1..12), the month of monthDate: the first month
// from the service start or its day of the month, each later one from nextStart, which is
// moved on to the day after the month's end.
std::pair<QDate, QDate> LedgerRowDates(const LeaveContext& c, int monthNo, const QDate& monthDate,
                                       const QDate& effectiveHireDate, QDate& nextStart);

}  // namespace vh::leave
