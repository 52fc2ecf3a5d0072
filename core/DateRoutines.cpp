// Date routines of the import and the leave engine.
#include "core/DateRoutines.h"

#include "core/CoreErrors.h"
#include "core/DateText.h"
#include "core/FormatSettings.h"
#include "core/StringRoutines.h"
#include "platform/dialogs/Dialogs.h"

#include <algorithm>

namespace vh {

namespace {

// Maps the empty (null) date to ZeroDate, so the routines that take dates apart or compare them
// treat it as 30 December 1899 instead of working on a null QDate.
QDate orZero(const QDate& d) { return d.isValid() ? d : ZeroDate(); }
// A number that rises by one per calendar month, so differences give month counts: March 2021 is
// 2021 * 12 + 3 = 24255 and January 2021 is 24253; an empty date counts as December 1899.
int monthIndex(const QDate& d) { return orZero(d).year() * 12 + orZero(d).month(); }
// The day before the i-th monthly anniversary of start, with the day clamped by IncMonths: start
// 31 January 2021 and i = 1 give 28 February minus one day, which is 27 February.
QDate cycleEnd(const QDate& start, int i) { return IncMonths(i, start).addDays(-1); }

}  // namespace

QDate ZeroDate() { return QDate(1899, 12, 30); }

QDate TextToDateByFormat(const QString& format, const QString& text) {
  if (TrimBoth(text).isEmpty()) return QDate();
  const QString f = format.toUpper();
  int di, mi, yi;  // slot of day, month and year
  if (f == u"DD-MM-YYYY" || f == u"DD/MM/YYYY") {
    di = 0, mi = 1, yi = 2;
  } else if (f == u"MM-DD-YYYY" || f == u"MM/DD/YYYY") {
    mi = 0, di = 1, yi = 2;
  } else if (f == u"YYYY/MM/DD" || f == u"YYYY-MM-DD") {
    yi = 0, mi = 1, di = 2;
  } else {
    throw ConvertError(QStringLiteral("Unknown date format '%1'").arg(format));
  }
  // Each format names which slot of the split text holds the day, month and year; StrToInt raises
  // ConvertError on a part that is not a whole number, and IsDateTextValid relies on that.
  SplitSlots parts;
  SplitToArray(text, QStringLiteral("/"), parts);
  const int day = StrToInt(parts[di]);
  const int month = StrToInt(parts[mi]);
  const int year = StrToInt(parts[yi]);
  // IsValidDate is checked before the QDate is built, so "31/04/2021" raises ConvertError instead
  // of giving a null date.
  if (!IsValidDate(year, month, day)) throw ConvertError(QStringLiteral("Invalid argument to date encode"));
  return QDate(year, month, day);
}

bool IsDateTextValid(const QString& format, const QString& text) {
  // Valid means converted without ConvertError; a blank text returns the empty date and so counts
  // as valid, and any other exception passes through.
  try {
    TextToDateByFormat(format, text);
    return true;
  } catch (const ConvertError&) {
    return false;
  }
}

// Gregorian rule: 2000 is a leap year, while 1900 and 2100 are not.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysPerMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 gives 0, which makes IsValidDate reject every day of it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int DaysInYear(const QDate& date) { return IsLeapYear(YearOfDate(date)) ? 366 : 365; }

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysPerMonth(year, month);
}

int DayOfDate(const QDate& date) { return orZero(date).day(); }
int MonthOfDate(const QDate& date) { return orZero(date).month(); }
int YearOfDate(const QDate& date) { return orZero(date).year(); }
double YearMonthIndex(const QDate& date) { return monthIndex(date); }

QDate FirstDayOfMonth(const QDate& date) {
  const QDate d = orZero(date);
  return QDate(d.year(), d.month(), 1);
}

QDate LastDayOfMonth(const QDate& date) {
  const QDate d = orZero(date);
  return QDate(d.year(), d.month(), DaysPerMonth(d.year(), d.month()));
}

QDate LastDayOfPrevMonth(const QDate& date) { return FirstDayOfMonth(date).addDays(-1); }
QDate FirstDayOfNextMonth(const QDate& date) { return LastDayOfMonth(date).addDays(1); }

QDate NthMonthEnd(int year, int month, int n) { return LastDayOfMonth(IncMonths(n - 1, QDate(year, month, 1))); }

// Months are split into whole years and a remainder, and the month is then carried back into
// 1..12. Example: 31 March 2021 with months = -13 gives y = 2020, m = 2 and day min(31, 29) = 29,
// so 29 February 2020; days are added last, after the clamp.
QDate IncDate(int days, int months, int years, const QDate& date) {
  const QDate d = orZero(date);
  int y = d.year() + years + months / 12;
  int m = d.month() + months % 12;
  if (m < 1) {
    m += 12;
    --y;
  } else if (m > 12) {
    m -= 12;
    ++y;
  }
  const int day = std::min(d.day(), DaysPerMonth(y, m));
  return QDate(y, m, day).addDays(days);
}

QDateTime IncDate(int days, int months, int years, const QDateTime& date) {
  return QDateTime(IncDate(days, months, years, date.date()), date.time(), date.timeSpec());
}

QDate IncDays(int n, const QDate& date) { return orZero(date).addDays(n); }
QDate IncMonths(int n, const QDate& date) { return IncDate(0, n, 0, date); }
QDateTime IncMonths(int n, const QDateTime& date) { return IncDate(0, n, 0, date); }
QDate IncYears(int n, const QDate& date) { return IncDate(0, 0, n, date); }
QDateTime IncYears(int n, const QDateTime& date) { return IncDate(0, 0, n, date); }

int MonthsInclusive(const QDate& from, const QDate& to) { return monthIndex(to) - monthIndex(from) + 1; }

int DaysInclusive(const QDate& from, const QDate& to) {
  // The same day gives 1, and a to one day before from gives 0; anything earlier is clamped to 0.
  const qint64 n = orZero(from).daysTo(orZero(to)) + 1;
  return n < 0 ? 0 : static_cast<int>(n);
}

bool IsDateInRange(const QDate& date, const QDate& from, const QDate& to) {
  return orZero(from) <= orZero(date) && orZero(date) <= orZero(to);
}

bool DateBefore(const QDate& a, const QDate& b) { return orZero(a) < orZero(b); }

bool SchemeChangedBefore(const QString& oldScheme, const QDate& changeDate, const QDate& startDate) {
  return !oldScheme.isEmpty() && DateBefore(changeDate, startDate);
}

int MonthNoInRange(int defaultValue, const QDate& rangeStart, const QDate& rangeEnd, const QDate& date,
                   const QDate& limit) {
  // Both texts are six fixed-width digits, so comparing them as strings orders them by month.
  // Example: rangeStart 10 January 2021, date 5 April 2021 and limit June 2021 give 24256 - 24253
  // + 1 = 4.
  const QString limitText = FormatDateText(orZero(limit), QStringLiteral("YYYYMM"));
  const QString dateText = FormatDateText(orZero(date), QStringLiteral("YYYYMM"));
  if (IsDateInRange(date, rangeStart, rangeEnd) && limitText > dateText)
    return static_cast<quint16>(monthIndex(date) - monthIndex(rangeStart) + 1);
  return defaultValue;
}

double CutOffMonthFraction(double cutOffCode, const QDate& date) {
  const QDate d = orZero(date);
  const int day = d.day();
  // Code 50 keeps the month from the 15th on and drops it before that, so the 14th gives -1.
  if (cutOffCode == 50) return day >= 15 ? 0 : -1;
  // Codes 96, 88 and 89 keep a month whose period ends on its last day, take off half a month from
  // the 15th on, and take off a whole month before that.
  if (cutOffCode == 96 || cutOffCode == 88 || cutOffCode == 89) {
    if (d == LastDayOfMonth(d)) return 0;
    return day >= 15 ? -0.5 : -1;
  }
  if (cutOffCode == 90 || cutOffCode == 99) return day >= 15 ? 0 : -0.5;
  // Code 97 prorates by a 30-day month: the 12th gives 12/30 - 1 = -0.6, the 30th gives 0 from
  // 30/30 - 1, and the 31st gives 0 directly.
  if (cutOffCode == 97) return day >= 31 ? 0 : day / 30.0 - 1;
  // Any other code is a cut-off day: with 20, a date on the 19th drops the month (-1) and one on
  // the 20th keeps it.
  return day >= cutOffCode ? 0 : -1;
}

QDate MonthlyCycleEnd(const QDate& start, const QDate& date) {
  if (!date.isValid()) return QDate();
  // Walks the cycle ends of start in order until one lands in date's month or passes date.
  // Example: start 15 January 2021 and date 20 March 2021: i = 1 gives 14 February, which is
  // neither; i = 2 gives 14 March, which is in March and is returned.
  const int target = monthIndex(date);
  for (int i = 1;; ++i) {
    const QDate c = cycleEnd(start, i);
    if (monthIndex(c) == target || c > date) return c;
  }
}

int CountMonthlyCycles(const QDate& from, const QDate& to, const QDate& start, const QDate& until) {
  if (!until.isValid()) return 0;
  const int untilMonth = monthIndex(until);
  const bool untilIsMonthEnd = until == LastDayOfMonth(until);
  int count = 0;
  // Counts each cycle end that falls within from..to, and stops at the first one in until's month
  // or after until. Example: start 1 January 2021, from..to the year 2021 and until 15 March 2021:
  // 31 January and 28 February count, but 31 March, though in until's month, does not count
  // because until is not a month end, so the result is 2.
  for (int i = 1;; ++i) {
    const QDate c = cycleEnd(start, i);
    const bool inUntilMonth = monthIndex(c) == untilMonth;
    if (IsDateInRange(c, from, to) && (!inUntilMonth || untilIsMonthEnd)) ++count;
    if (inUntilMonth || c > until) return count;
  }
}

bool IsKnownWorkingWeek(Currency daysPerWeek) {
  // raw() is compared in units where 10000 is one day, so 30000 to 70000 are the 3 to 7 days of
  // the header.
  const std::int64_t w = daysPerWeek.raw();
  return w == 30000 || w == 40000 || w == 50000 || w == 52500 || w == 55000 || w == 60000 || w == 70000;
}

Currency CountWorkingDays(const QString& empNo, const QDate& from, const QDate& to, Currency daysPerWeek) {
  const std::int64_t w = daysPerWeek.raw();
  const bool known = IsKnownWorkingWeek(daysPerWeek);
  std::int64_t sum = 0;
  for (QDate d = orZero(from); d <= orZero(to); d = d.addDays(1)) {
    if (!known) {
      vh::dialogs::showMessage(empNo + QStringLiteral(" Invalid Employee Working Day : ") +
                               FormatFloat(QStringLiteral("0.00"), daysPerWeek.toDouble()));
      continue;
    }
    const int dow = d.dayOfWeek();  // 1 Monday .. 7 Sunday
    // Monday to Wednesday count a full day for every known week, Thursday needs 4 days or more,
    // Friday needs 5 or more, and a 7-day week counts every day. Saturday adds a quarter, half or
    // whole day for 5.25, 5.5 and 6. A 5.5-day week therefore sums to 5 * 10000 + 5000 = 55000
    // over Monday to Sunday.
    if (w == 70000 || dow <= 3 || (dow == 4 && w >= 40000) || (dow == 5 && w >= 50000)) {
      sum += 10000;
    } else if (dow == 6) {
      sum += w == 52500 ? 2500 : w == 55000 ? 5000 : w == 60000 ? 10000 : 0;
    }
  }
  return Currency::fromRaw(sum);
}

}  // namespace vh
