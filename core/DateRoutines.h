// Date routines of the import and the leave engine: date texts by the six named
// formats, month arithmetic, month counts, cut-off fractions, cycles, working days.
#pragma once

#include "platform/types/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vh {

// An empty date is a null QDate. Where a routine takes an empty date apart or
// counts from it, it stands for day 0 of the date values, 30 December 1899.
QDate ZeroDate();

// Format: "DD/MM/YYYY", "DD-MM-YYYY", "MM/DD/YYYY", "MM-DD-YYYY", "YYYY/MM/DD",
// "YYYY-MM-DD" in any letter case; the text is always split at "/". A blank
// text gives the empty date; a part that is not a whole number, an impossible
// date or another format raises ConvertError.
QDate TextToDateByFormat(const QString& format, const QString& text);
bool IsDateTextValid(const QString& format, const QString& text);

bool IsLeapYear(int year);
int DaysPerMonth(int year, int month);  // month 1..12
int DaysInYear(const QDate& date);
bool IsValidDate(int year, int month, int day);

int DayOfDate(const QDate& date);
int MonthOfDate(const QDate& date);
int YearOfDate(const QDate& date);
double YearMonthIndex(const QDate& date);  // year * 12 + month

QDate FirstDayOfMonth(const QDate& date);
QDate LastDayOfMonth(const QDate& date);
QDate LastDayOfPrevMonth(const QDate& date);
QDate FirstDayOfNextMonth(const QDate& date);
QDate NthMonthEnd(int year, int month, int n);  // last day of the month n - 1 months after year/month

// Months carried into years in both directions, the day clamped to the new
// month's length; the date-time forms keep the time of day.
QDate IncDate(int days, int months, int years, const QDate& date);
QDateTime IncDate(int days, int months, int years, const QDateTime& date);
QDate IncDays(int n, const QDate& date);
QDate IncMonths(int n, const QDate& date);
QDateTime IncMonths(int n, const QDateTime& date);
QDate IncYears(int n, const QDate& date);
QDateTime IncYears(int n, const QDateTime& date);

int MonthsInclusive(const QDate& from, const QDate& to);  // may be 0 or negative
int DaysInclusive(const QDate& from, const QDate& to);    // 0 when negative
bool IsDateInRange(const QDate& date, const QDate& from, const QDate& to);
bool DateBefore(const QDate& a, const QDate& b);
bool SchemeChangedBefore(const QString& oldScheme, const QDate& changeDate, const QDate& startDate);

// When rangeStart <= date <= rangeEnd and limit's YYYYMM is after date's, the
// months from rangeStart's month to date's month, both counted; else defaultValue.
int MonthNoInRange(int defaultValue, const QDate& rangeStart, const QDate& rangeEnd, const QDate& date,
                   const QDate& limit);

// The month fraction added for a period that ends on date.
double CutOffMonthFraction(double cutOffCode, const QDate& date);

// The first day before a monthly anniversary of start that lies in date's month
// or after date; empty when date is empty.
QDate MonthlyCycleEnd(const QDate& start, const QDate& date);
// The days before monthly anniversaries of start within from..to, up to until's
// month (in until's month only when until is its month's last day); 0 when until is empty.
int CountMonthlyCycles(const QDate& from, const QDate& to, const QDate& start, const QDate& until);

// Working days from..to, both counted, by weekday for 3, 4, 5, 5.25, 5.5, 6 or 7
// days a week; any other value counts nothing and shows empNo +
// " Invalid Employee Working Day : " + the value once for each day of the range.
Currency CountWorkingDays(const QString& empNo, const QDate& from, const QDate& to, Currency daysPerWeek);
// Whether CountWorkingDays knows the working week (3, 4, 5, 5.25, 5.5, 6 or 7 days).
bool IsKnownWorkingWeek(Currency daysPerWeek);

}  // namespace vh
