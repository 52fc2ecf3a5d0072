// The leave setup that governs a processing period and the leave year the engine works on:
// the covering LEAVESET row, the calendar-year override of a leave code, the anniversary year.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <utility>

#include "leave/base/EngineState.h"
#include "platform/db/Db.h"

namespace vh::leave {

// What the setup lookup reads: the setup table (wwTableLVset) and the code table (AdsTableCode,
// index CATEGORY;CODE), both on the engine's connection.
struct SetupTables {
  db::Table& LeaveSet;
  db::Table& Code;
  bool MultiScheme = false;  // the customer's several schemes a year (cut-off code 88)
  bool EmployeeOpen = false;  // the engine's employee list is open (an employee is processed)
  // The employee's effective hire date (needed only for an anniversary year) and the key of the
  // anniversary working copy.
  std::function<QDate()> EffectiveHire;
  QString SettingsUserId;
  QString EmpNo;
  // Each leave code's CODE row as the lookups read it (whether it exists, its VAR_BUDGET), held
  // by the caller for as long as the CODE rows cannot change (the batch); null: each lookup
  // reads the code table.
  std::map<QString, std::pair<bool, QString>>* HeldCodes = nullptr;
};

// The employee's anniversary leave year that contains the period: it starts on the hire day in
// the financial year of the period (the last day of a shorter month) and ends the day before the
// next year's start, so that every day lies in exactly one leave year, 29 February hires included.
struct AnniversaryYear {
  QDate Start, End;
  QString FinYear;
};
AnniversaryYear AnniversaryYearOf(const QString& period, const QDate& effectiveHire);

// Where the ledger keeps a calendar month: the financial year (EMP_LVTX's FIN_PERIOD and YEAR) and
// the ledger month ("01" to "12", its MONTH) of period "YYYYMM".
struct LedgerMonthKey {
  QString FinYear;
  QString Month;
};
// In a leave year that starts in startYear/startMonth and is kept as finYear (a located setup).
LedgerMonthKey LedgerMonthOf(const QString& period, const QString& finYear, int startYear, int startMonth);
// In the employee's own anniversary leave year (the effective hire date's day and month).
LedgerMonthKey AnniversaryLedgerMonthOf(const QString& period, const QDate& effectiveHire);

// The leave year of the current employee and code: the anniversary year derived from the hire
// date, or the located setup (year becomes what LocateLeaveSetup returns); then the
// calendar-year override of the code. Sets key.ProcessFinYear.
bool SetLeaveYearBounds(WorkKey& key, SetupYear& year, SetupTables tables);

// Months x 10000 of the employee's anniversary leave year up to a termination, at most 12.
// Sets key.ProcessFinYear to the anniversary year's.
vh::Currency AnniversaryYearMonths(WorkKey& key, const QDate& effectiveHire, const QDate& termination);

inline const QString kNoSetupMessage = QStringLiteral("Unable to Locate Leave Entitlement Setup! Period : ");

// The setup table open on LEAVESET in PERIOD then SCHEME order. A table already open so stays
// open: an open table sees at once what this program writes to it, so a setup changed by the
// run is read as it now stands, and reopening it for every lookup would only cost.
void OpenLeaveSetup(db::Table& set);

// Finds the first LEAVESET row, in PERIOD then SCHEME order, whose dates cover the first day of
// ProcessPeriod's month and returns the leave year it sets up, with the calendar-year override
// of ProcessLvCode; sets key.ProcessFinYear. When no row covers the period the message box says
// so (recorded, never waited for, in an unattended run) and SetupLocated is false.
SetupYear LocateLeaveSetup(WorkKey& key, SetupTables tables);

// Whether the leave year of ProcessLvCode follows the employee's anniversary: by the setup row's
// PRORATE_METHOD and the code's VAR_BUDGET.
bool IsAnniversaryYear(const WorkKey& key, SetupTables tables);

// The employee column that holds the scheme key, by the setup row's CATEGORY.
QString SchemeKeyField(const QString& category);

// The setup row's CUT_OFF_DATE as a number; 88 for the customer MULTI_SCHEME.
int CutOffCode(SetupTables tables);

// The first day of the month of a period "YYYYMM"; raises ConvertError when it is not a period.
QDate PeriodFirstDay(const QString& period);

}  // namespace vh::leave
