// The employee work calendar: the weekly setup copied from the pay group (EMP_OTH), and one EMP_CLD
// row per day of the pay periods with the day's work code, public holidays marked "O".
#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>

#include "core/AuditTrail.h"  // ErrorSink
#include "platform/db/Db.h"

namespace vh {

// Copies the day codes of the pay group's setup (PGRP_HDR of the employee's PAY_GROUP and the year
// of Period) into the employee's EMP_OTH row of Year, then posts the employee record. Without a
// pay-group setup ErrorText names employee, pay group and year and nothing is written.
void CopyPayGroupWeeklySetup(db::Dataset& Employee, db::Table& PayGroupSetup, db::Table& EmployeeSetup,
                             const QString& Period, const QString& Year, QString& ErrorText);

// Writes the employee's EMP_CLD rows for the pay periods of Year from Period's month to December,
// in one transaction, and marks public holidays when HolidayFlag is "T". A pay group without a
// setup for Year, or without any period, builds nothing; a month without a period is left out; each
// is reported through Errors. Returns false when the user cancelled through the progress window:
// the rows of this employee and year are then rolled back. Calendar is the EMP_CLD component: its
// connection carries the writes and its post events fire per day written; it need not be open.
bool SetupEmployeeCalendar(const QString& Year, db::Dataset& Employee, bool ShowProgress, db::Table& EmployeeSetup,
                           db::Table& Calendar, db::Table& PayGroupPeriods, bool AlternateSaturdays,
                           const QString& Period, const QString& HolidayFlag, db::Table& Public,
                           db::Table& PayGroupSetup, const ErrorSink& Errors);

// Sets WORKCODE "O" on the employee's calendar days that are public holidays of Year; holidays
// without a calendar row are passed over. Calendar is used as in SetupEmployeeCalendar.
void MarkPublicHolidays(const QString& Year, const QString& EmpNo, db::Table& Public, db::Table& Calendar);

// The first and last day of one month's pay period.
struct PayPeriod {
  QDate StartDate;
  QDate EndDate;
};

// The period of PeriodText ("YYYYMM") for the pay group; a weekly group spans its weeks of the
// month up to the last week with an end date. Empty when the month has no usable period row.
std::optional<PayPeriod> LoadMonthPeriod(db::Table& PayGroupPeriods, const QString& PayGroup, const QString& PeriodText);

// The day codes of up to four weeks, Monday to Sunday, and the week settings of one EMP_OTH row.
struct WeeklySetup {
  std::array<std::array<QString, 7>, 4> Codes;  // [week - 1][Monday = 0 .. Sunday = 6]
  QString AdvSetting;                           // "T": weeks 3 and 4 are in use
  static WeeklySetup FromRecord(db::Dataset& setup);
};

// The work pattern of one calendar build. Week, DayIndex and SaturdayToggle carry over from month
// to month, so a four-week pattern and the rolling pattern continue across month boundaries.
class CalendarPattern {
 public:
  CalendarPattern(WeeklySetup setup, bool alternateSaturdays);

  // The code of the next calendar day written, advancing the pattern.
  QString DayCode(const QDate& date);
  // Rolling mode (SUN_1 "N"): a six-day cycle MON_1..SAT_1 whatever the weekday.
  bool IsRollingWeek() const { return rolling_; }
  QString RollingDayCode(int dayIndex) const;  // MON_1 for 2 .. SAT_1 for 7
  // The code of the date's weekday in the current week; a Sunday ends the week.
  QString WeekDayCode(const QDate& date);

  int Week = 1;
  int DayIndex = 1;
  bool SaturdayToggle = false;

 private:
  WeeklySetup setup_;
  bool alternateSaturdays_;
  bool rolling_;
};

}  // namespace vh
