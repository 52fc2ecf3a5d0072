// Leave taken per month of the leave year (LEAV_TRX, hours converted to days by the pay group's
// working hours) and the lieu days an employee earned (EMPLIEU), as day quantities.
#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <utility>

#include "leave/base/LeaveContext.h"
#include "leave/entitlement/LeaveDays.h"
#include "platform/db/Db.h"

namespace vh::leave {

// What the leave-taken and lieu routines read. Each routine reads only the current employee's rows.
struct TakenSources {
  db::Connection* Connection = nullptr;  // the engine's connection (FormCompany.AdsConnection1)
  QString SettingsYear;                  // the payroll-year key of the pay-group hours
  db::Query* LieuYear = nullptr;         // the engine's AdsQueryLV (live: late lieu days are cancelled)
  db::Query* LieuMonths = nullptr;       // the engine's adsqryLV
  // Where a leave row that cannot be counted is reported (one line naming the employee and row).
  std::function<void(const QString&)> ReportRow;
  // The hour rule of each leave code looked up (row found, kept in hours), held by the caller for
  // as long as the CODE rows cannot change (the batch); null: each walk looks its code up.
  std::map<QString, std::pair<bool, bool>>* CodeMethods = nullptr;
  // The employee's leave days of the year, held by the caller for one recalculation; null: each
  // walk reads its code's days.
  LeaveDayBook* Days = nullptr;
};

// Hours per day of the employee's pay group x 10000 for the payroll year SettingsYear (the latest
// earlier year when that year has no row; 8 hours when the group has none).
vh::Currency HoursPerDay(const LeaveContext& c, const TakenSources& src);

// The hours of a leave row as days x 10000; unchanged for a code kept in hours ("H"), NPLHOUR
// or 0 hours. Raises "Unable to locate leave Code : " + code for a code missing from CODE.
vh::Currency HoursToDays(const LeaveContext& c, const TakenSources& src, const QString& leaveCode, double hours);

// Adds the leave taken of each month of ProcessFinYear into taken (cumulated up to each month;
// each month's own amount for MENSTRUA and SICKSP). The caller starts taken at 0. A row whose
// code cannot be found is reported and only its days count.
void MonthlyTaken(LeaveContext& c, const TakenSources& src, const QString& leaveCode, MonthAmounts& taken);
// As MonthlyTaken; with beyondThreshold only the leave beyond the year's first 46 days counts,
// up to limit (days x 10000).
void MonthlyTakenCapped(LeaveContext& c, const TakenSources& src, bool beyondThreshold, const QString& leaveCode,
                        vh::Currency limit, MonthAmounts& taken);

// The hours of a lieu row as days x 10000, as AVAIL and the month table count them: unchanged for
// a code kept in hours ("H") or NPLHOUR, otherwise by the employee's hours per day.
vh::Currency LieuHoursAsDays(const LeaveContext& c, const TakenSources& src, const QString& leaveCode, double hours);

// Lieu days of the employee and code for the leave year, x 10000. Rows dated after limitDate
// count nothing and, with markLate "Y", are cancelled (APPROVAL "Z").
vh::Currency LieuDaysTotal(LeaveContext& c, const TakenSources& src, const QString& markLate,
                           const QString& leaveCode, const QDate& limitDate);
// The month indexes of the leave year (row 0) and the approved lieu days up to each (row 1).
using LieuMonthTable = std::array<std::array<double, 12>, 2>;
LieuMonthTable LieuMonthTotals(LeaveContext& c, const TakenSources& src, const QString& empNo, const QString& leaveCode,
                               const QDate& limitDate);

}  // namespace vh::leave
