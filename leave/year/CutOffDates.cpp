// Month points, cut-off dates and service lengths.
#include "leave/year/CutOffDates.h"

#include <cmath>

#include "core/DateRoutines.h"
#include "core/Rounding.h"

namespace vh::leave {

namespace {

// A month point keeps the fractional month in the Currency raw value: 24291.5 becomes 242915000,
// so half months are exact.
MonthPoint months(double m) { return vh::Currency::fromRaw(std::llround(m * 10000.0)); }

bool oneOf(const QString& letter, const char* letters) {
  // This is true only for a one-character string found among the letters; an empty method matches
  // nothing.
  return letter.size() == 1 && QByteArray(letters).contains(letter.at(0).toLatin1());
}

// The start point of a month-based count for the codes whose start rule is given by the
// month-point table; a start on the 1st counts its month fully.
double startPoint(const LeaveContext& c, const QDate& d) {
  const int i = d.year() * 12 + d.month();
  // A start on the 1st counts its own month whole, whatever the code. Any other day takes the
  // code's start point from MonthPointOf.
  if (d.day() == 1) return i;
  return MonthPointOf(c, u'H', d).toDouble();
}

}  // namespace

MonthPoint MonthPointOf(const LeaveContext& c, QChar kind, const QDate& date) {
  if (!date.isValid()) return MonthPoint();
  const double i = date.year() * 12 + date.month();
  const int d = date.day();
  const int dim = date.daysInMonth();
  const int r = dim - d;
  // Every kind other than 'T' is treated as a start.
  const bool start = kind != u'T';
  switch (const int code = CutOffCode(c)) {
    case 0:
    case 97:
      return months(i);
    case 15:
      // A start counts its month when at least 15 days remain, the start day included: the 17th of
      // a 31-day month leaves 15, so it counts. An end counts its month from the 15th on.
      return months(start ? (dim - d + 1 >= 15 ? i : i + 1) : (d >= 15 ? i : i - 1));
    case 31:
      return months(start ? (d == 1 ? i : i + 1) : (d == dim ? i : i - 1));
    case 50:
      // An end counts by the termination day, as the service-month counts and the month
      // fractions of the core count it.
      return months(start ? (d <= 15 ? i : i + 1) : (d >= 15 ? i : i - 1));
    case 96:
      // r is the number of days left after the day. An end on the 20th of a 31-day month has r =
      // 11, so it counts half the month.
      return months(start ? (d == 1 ? i : d <= 15 ? i + 0.5 : i + 1) : (d == dim ? i : r <= 15 ? i - 0.5 : i - 1));
    case 90:
      // An end on the 15th or later counts its month; earlier, half of it (by the termination day).
      return months(start ? (d < 15 ? i + 0.5 : i + 1) : (d == dim || d >= 15 ? i : i - 0.5));
    case 88:
      return months(start ? (d == 1 ? i : d <= 15 ? i + 0.5 : i + 1) : (d == dim ? i : d >= 15 ? i - 0.5 : i - 1));
    case 98:
      return months(start ? (d <= 15 ? i + 0.5 : i + 1) : (r <= 15 ? i - 0.5 : i - 1));
    case 99:
      // A start up to the 15th counts the whole month and a later one counts half. An end with at
      // most 15 days left counts whole, and otherwise counts half.
      return months(start ? (d <= 15 ? i : i + 0.5) : (r <= 15 ? i : i - 0.5));
    default:
      // Any other code is used as a day threshold. With code 10, a start on the 8th counts its
      // month and a start on the 12th moves to the next. An end counts its month when no more than
      // 10 days remain.
      return months(start ? (d <= code ? i : i + 1) : (r <= code ? i : i - 1));
  }
}

QDate CutOffStartDate(const LeaveContext& c, const QDate& date) {
  if (!date.isValid()) return date;
  // The date is unchanged for methods D, C, W and E, for a hire date earlier than the setup
  // START_DATE but not after END_DATE, for codes other than ANNU, and for cut-off codes above 50.
  if (oneOf(c.setup.PRORATE_METHOD, "DCWE")) return date;
  const QDate& hired = c.emp.HIRED_DATE;
  if (hired.isValid() && c.setup.START_DATE > hired && !(c.setup.END_DATE < hired)) return date;
  if (c.key.ProcessLvCode != QLatin1String("ANNU")) return date;
  const int code = CutOffCode(c);
  if (code > 50) return date;
  const int d = date.day();
  bool next;
  if (code == 31)
    next = d != 1;  // code 31 counts a start month only from its first day
  else if (code == 50)
    next = d > 15;
  else
    next = date.daysInMonth() - d + 1 < code;
  return next ? FirstDayOfNextMonth(date) : date;
}

QDate ServiceEndDate(const LeaveContext& c) {
  QDate end = c.inYear.TermDate;
  if (c.profile.ServiceToToday()) end = c.emp.TERMINATION_DATE.isValid() ? c.emp.TERMINATION_DATE : c.Today();
  if (!end.isValid()) return end;
  // Methods C, D and E, and an end falling in the year's start month, keep the exact end date.
  if (oneOf(c.setup.PRORATE_METHOD, "CDE") || end.month() == c.year.YearStartMonth) return end;
  const int code = CutOffCode(c);
  if ((code == 50 || code == 15) && end.day() < 15) return LastDayOfPrevMonth(end);
  return end;
}

double ServiceYears(const LeaveContext& c, const QDate& from, const QDate& to) {
  if (oneOf(c.setup.PRORATE_METHOD, "MNU")) {
    const int code = CutOffCode(c);
    const double i = from.year() * 12 + from.month();
    const double j = to.year() * 12 + to.month();
    const int d = from.day(), dim = from.daysInMonth(), td = to.day(), dime = to.daysInMonth();
    double s = i, e = j;
    switch (code) {
      case 15:
        s = dim - d + 1 >= 15 ? i : i + 1;
        e = td >= 15 ? j : j - 1;
        break;
      case 50:
        s = d <= 15 ? i : i + 1;
        e = td >= 15 ? j : j - 1;
        break;
      case 96:
      case 98:
        s = startPoint(c, from);
        e = td == dime ? j : td >= 15 ? j - 0.5 : j - 1;
        break;
      case 90:
        s = startPoint(c, from);
        e = td == dime || td >= 15 ? j : j - 0.5;
        break;
      case 97:
        s = startPoint(c, from);
        // An end before the 30th counts the part of its month by days: the 10th of a 31-day month
        // gives j − 1 + 10/31.
        e = td >= 30 ? j : j - 1 + static_cast<double>(td) / dime;
        break;
      case 99:
        s = startPoint(c, from);
        e = td >= 15 ? j : j - 0.5;
        break;
      default:  // whole months, both ends counted
        break;
    }
    // For example, with code 15, a start on 20 March leaves 12 days and moves to April, and an end
    // on 10 December falls back to November. That is 8 months inclusive, which gives 0.67.
    return RoundDecimals((e - s + 1) / 12.0, 2);
  }

  int years = 0;
  QDate last = from;
  // Whole years are counted by anniversaries of `from`; the remaining days are counted inclusively
  // from the last anniversary reached.
  while (!(to < IncYears(1, last))) {
    last = IncYears(1, last);
    ++years;
  }
  const qint64 rest = last.daysTo(to) + 1;
  // A remainder of 366 days makes a full year rather than 366/365.
  if (rest == 366) return years + 1;
  double days;
  const QDate& hired = c.emp.HIRED_DATE;
  // For example, from 2020-03-01 to 2023-08-31 gives 3 years and 184 days. With a hire outside the
  // setup year and 2023 not a leap year, the result is 3 + 184/365 = 3.504.
  if (hired.isValid() && IsDateInRange(hired, c.setup.START_DATE, c.setup.END_DATE))
    days = c.setup.START_DATE.daysTo(c.setup.END_DATE) + 1 == 366 ? 366 : 365;
  else
    days = IsLeapYear(to.year()) ? 366 : 365;
  return years + rest / days;
}

vh::Currency NplDays(const LeaveContext& c, db::Query& q, const QDate& from, const QDate& to) {
  if (c.config.ProrateEnt != QLatin1String("YES")) return vh::Currency();
  q.Close();
  q.clearParams();
  // Approved NPL rows are grouped by ID. Each application counts from its first date to its last
  // date inclusive, so days between them that have no row are counted too.
  q.SQL = QStringList{QStringLiteral("SELECT ID,MIN(DATE) DATE1,MAX(DATE) DATE2 FROM LEAV_TRX WHERE APPROVED='Y' AND "
                                     "LEAVE_CODE='NPL' AND EMPCODE=:EMPCODE AND DATE>=:DATE1 AND DATE<=:DATE2 GROUP BY ID ")};
  q.ParamByName(QStringLiteral("EMPCODE"), c.key.ProcessEmpNo);
  q.ParamByName(QStringLiteral("date1"), from);
  q.ParamByName(QStringLiteral("date2"), to);
  q.Open();
  qint64 days = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    // Only the first 10 characters are parsed as an ISO date; a group whose dates do not parse
    // adds nothing.
    const QDate a = QDate::fromString(q.FieldByName(QStringLiteral("DATE1")).AsString().left(10), Qt::ISODate);
    const QDate b = QDate::fromString(q.FieldByName(QStringLiteral("DATE2")).AsString().left(10), Qt::ISODate);
    if (a.isValid() && b.isValid()) days += a.daysTo(b) + 1;
  }
  // The days are returned negated, so adding this value reduces service.
  return vh::Currency::fromWhole(-days);
}

bool cHire_Term_same_year(const LeaveContext& c) {
  // The year's month indexes become Currency so they compare on the same scale as the month
  // points, half months included.
  const auto lo = vh::Currency::fromWhole(c.year.YearStartIndex), hi = vh::Currency::fromWhole(c.year.YearEndIndex);
  auto in = [&](MonthPoint p) { return lo <= p && p <= hi; };
  return in(c.inYear.SameYearMonthPoint) && in(c.inYear.HireMonthPoint);
}

double ChildCareProrated(int months, double fullDays) {
  static const int k66[] = {0, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  static const int k6[] = {0, 0, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  static const int k4[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
  static const int k44[] = {0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  static const int k33[] = {0, 0, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  static const int other[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 3, 3};
  // Months of 0 or less give 0. From 1 to 12, the table chosen by fullDays is read at entry months
  // − 1. A fullDays value not listed uses the last table.
  if (months <= 0) return 0;
  const int* table = fullDays == 66 ? k66 : fullDays == 6 ? k6 : fullDays == 4 ? k4 : fullDays == 44 ? k44
                     : fullDays == 33 ? k33 : other;
  // Past 12 months, fullDays 44 gives 4, fullDays 33 gives 3, and any other value is returned
  // unchanged.
  if (months > 12) {
    if (fullDays == 44) return 4;
    if (fullDays == 33) return 3;
    return fullDays;
  }
  return table[months - 1];
}

}  // namespace vh::leave
