// The months of service of the current employee, leave code and leave year: the effective hire
// date and the counting methods behind Get_ServiceMth (month points, working days, year
// fractions, anniversary years).
#pragma once

#include <QDate>
#include <QString>

#include "leave/base/LeaveContext.h"

namespace vh::leave {

// The start of service for every leave rule.
QDate EffectiveHireDate(const LeaveContext& c);

// The employee date the start of service is taken from: the hire date, the scheme change date,
// or neither (a change-date cut handed in by the scheme-change split).
enum class ServiceStartField { HiredDate, ChangeDate, ChangeDateCut };
ServiceStartField EffectiveHireDateField(const LeaveContext& c);

// Counts into ServiceMonthValue and ProrateMonths (and TermServiceMonths, the hire and
// termination fields). Mode "SKIP" turns off the scheme-change shortcut of the month-point count.
// ProrateMonths, the months served in the leave year, is at most 12. A proration method that
// counts nothing sets both to 0 and is reported. A missing hire date, a working week of no days
// or a leave year without working days raise an error naming the employee.
void Get_ServiceMth(LeaveContext& c, const QString& mode);

}  // namespace vh::leave
