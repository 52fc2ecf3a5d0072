// Leave taken per month and lieu days. Each routine reads one employee's rows by key, never a
// whole table, and keeps the progress window responsive while it walks them.
#include "leave/entitlement/LeaveTaken.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/GlobalFunctions.h"
#include "core/Rounding.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceAllocation.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

// Processes pending events only when an application object exists, so the walks also run where no
// event loop was created; it is called once per leave row in walk.
void keepResponsive() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

struct CodeInfo {
  bool Found = false;
  bool InHours = false;  // METHOD "H"
};

// Looks in the caller's per-batch cache first, then in CODE (category LEA). The result is cached
// even when the code is missing, so a missing code costs one query per batch rather than one per
// row.
CodeInfo leaveCodeInfo(const TakenSources& src, const QString& code) {
  if (src.CodeMethods) {
    const auto it = src.CodeMethods->find(code);
    if (it != src.CodeMethods->end()) return {it->second.first, it->second.second};
  }
  db::Query q(src.Connection, QStringLiteral("SELECT METHOD FROM CODE WHERE CATEGORY='LEA' AND CODE=:CODE"));
  q.ParamByName(QStringLiteral("CODE"), code);
  q.Open();
  const CodeInfo info = q.IsEmpty() ? CodeInfo{} : CodeInfo{true, q.FieldByName(QStringLiteral("METHOD")).AsString() == QLatin1String("H")};
  if (src.CodeMethods) (*src.CodeMethods)[code] = {info.Found, info.InHours};
  return info;
}

// perDay holds hours x 10000, so hours x 10000 / raw gives days. For example, 4 hours at 8 hours a
// day (raw 80000) gives 4 x 10000 / 80000 = 0.5 days, rounded to six decimals. HoursPerDay never
// returns zero, so the divisor is non-zero on that path.
vh::Currency convert(vh::Currency perDay, double hours) {
  return vh::Currency::fromDouble(RoundDecimals(hours * 10000.0 / perDay.raw(), 6));
}

struct TakenRow {
  int Month = 0;
  QDate Date;
  vh::Currency Day;
  double Hour = 0;
  QString Approved;
};

// The employee's rows of one code and financial year, month by month in the order they were
// written. An anniversary-year employee's rows are the days of his own leave year, by date, each
// in the ledger month whose row dates hold it: the import books a day by the calendar setup that
// covers it, which is not the employee's own year.
std::vector<TakenRow> takenRows(const LeaveContext& c, const TakenSources& src, const QString& leaveCode) {
  const bool byDate = IsAnniversaryYear(c);
  const QDate hire = byDate ? EffectiveHireDate(c) : QDate();
  std::vector<TakenRow> rows;
  // When a recalculation holds the day book, the rows come from its single read of all the
  // employee's codes. The SQL path below gives the same rows in the same order: by MONTH or DATE,
  // then by ROWID.
  if (src.Days) {
    const AnniversaryYear year = byDate ? AnniversaryYearOf(c.key.ProcessPeriod, hire) : AnniversaryYear{};
    const std::vector<LeaveDay*> days =
        byDate ? src.Days->OfDates(*src.Connection, c.key.ProcessEmpNo, year.Start, year.End, leaveCode)
               : src.Days->OfYear(*src.Connection, c.key.ProcessEmpNo, c.key.ProcessFinYear, leaveCode);
    rows.reserve(days.size());
    for (const LeaveDay* d : days) {
      // This matches the SQL path's MONTH BETWEEN 1 AND 12 filter for a financial year.
      // Date-ranged reads are not filtered by month.
      if (!byDate && !d->InMonths) continue;
      const int month = byDate ? LedgerMonthOfDay(c, hire, d->Date) : static_cast<int>(d->Month);
      rows.push_back({month, d->Date, d->Day, d->Hour, d->Approved});
    }
    return rows;
  }
  db::Query q(src.Connection);
  q.SQL = QStringList{QStringLiteral("SELECT \"MONTH\", \"DATE\", \"DAY\", \"HOUR\", APPROVED FROM LEAV_TRX"),
                      QStringLiteral("WHERE EMPCODE=:EMPCODE AND LEAVE_CODE=:LEAVE_CODE")};
  q.ParamByName(QStringLiteral("EMPCODE"), c.key.ProcessEmpNo);
  q.ParamByName(QStringLiteral("LEAVE_CODE"), leaveCode);
  if (byDate) {
    const AnniversaryYear year = AnniversaryYearOf(c.key.ProcessPeriod, hire);
    q.SQL << QStringLiteral("AND \"DATE\" BETWEEN :D1 AND :D2 ORDER BY \"DATE\", ROWID");
    q.ParamByName(QStringLiteral("D1"), year.Start);
    q.ParamByName(QStringLiteral("D2"), year.End);
  } else {
    q.SQL << QStringLiteral("AND \"YEAR\"=:YEAR AND \"MONTH\" BETWEEN 1 AND 12 ORDER BY \"MONTH\", ROWID");
    q.ParamByName(QStringLiteral("YEAR"), c.key.ProcessFinYear);
  }
  q.Open();
  for (q.First(); !q.Eof(); q.Next()) {
    const QDate d = q.FieldByName(QStringLiteral("DATE")).AsDate();
    const int month = byDate ? LedgerMonthOfDay(c, hire, d) : static_cast<int>(q.FieldByName(QStringLiteral("MONTH")).AsInteger());
    rows.push_back({month, d, vh::Currency::fromDouble(q.FieldByName(QStringLiteral("DAY")).AsFloat()),
                    q.FieldByName(QStringLiteral("HOUR")).AsFloat(), q.FieldByName(QStringLiteral("APPROVED")).AsString()});
  }
  return rows;
}

// These two codes keep each month's own amount instead of a running total.
bool countsTheCode(const QString& leaveCode) {
  return leaveCode == QLatin1String("MENSTRUA") || leaveCode == QLatin1String("SICKSP");
}

// For most codes a month's sum is added to that month and every later one. For example, 2 days in
// month 3 and 1 in month 5 make taken[2..3] = 2 and taken[4..11] = 3. For MENSTRUA and SICKSP the
// month's slot is overwritten, so a month with no rows becomes 0.
void store(MonthAmounts& taken, const QString& leaveCode, int month, vh::Currency sum) {
  if (countsTheCode(leaveCode)) {
    taken[month - 1] = sum;
    return;
  }
  for (int k = month; k <= 12; ++k) taken[k - 1] += sum;
}

// The row's days plus its hours as days. A code missing from CODE is that row's error, not the
// end of the employee's batch: the row is reported, its days count and its hours, which cannot
// be converted without the code's rule, are left out.
vh::Currency rowAmount(const LeaveContext& c, const TakenSources& src, const QString& leaveCode, const TakenRow& r,
                       std::optional<CodeInfo>& info, std::optional<vh::Currency>& perDay) {
  // info and perDay belong to the caller's walk and are filled at most once each, so a code's rule
  // and the hours per day are each looked up only once for all its rows.
  if (!info) info = leaveCodeInfo(src, leaveCode);
  if (!info->Found) {
    if (src.ReportRow)
      src.ReportRow(QStringLiteral("Employee# %1 Unable to locate leave Code : %2 (leave of %3, %4 hour(s) not counted)")
                        .arg(c.key.ProcessEmpNo, leaveCode, r.Date.toString(QStringLiteral("dd/MM/yyyy")))
                        .arg(r.Hour));
    return r.Day;
  }
  // A row with no hours, or one whose code is kept in hours (or NPLHOUR), adds its hours
  // unconverted to the days.
  if (r.Hour == 0 || info->InHours || leaveCode == QLatin1String("NPLHOUR"))
    return r.Day + vh::Currency::fromDouble(r.Hour);
  if (!perDay) perDay = HoursPerDay(c, src);
  return r.Day + convert(*perDay, r.Hour);
}

void walk(LeaveContext& c, const TakenSources& src, bool capped, const QString& leaveCode, vh::Currency limit,
          MonthAmounts& taken) {
  const QDate from = EntitleFromDate(c, false, true);
  const std::vector<TakenRow> rows = takenRows(c, src, leaveCode);
  std::optional<CodeInfo> info;  // the code's hour rule, looked up once
  std::optional<vh::Currency> perDay;
  // total covers every approved row of the year, counted covers only what was kept past the
  // threshold, and remaining is limit minus counted. All three carry across months, while sum
  // restarts each month.
  vh::Currency total, counted, remaining = limit;
  std::size_t i = 0;
  // This loop needs the rows in ascending Month order. The inner loop takes rows only while their
  // Month equals m, so each month's rows are used in a single pass.
  for (int m = 1; m <= 12; ++m) {
    vh::Currency sum;
    bool monthClosed = false;
    for (; i < rows.size() && rows[i].Month == m; ++i) {
      keepResponsive();
      const TakenRow& r = rows[i];
      // After the limit runs out in a month, that month's remaining rows are skipped,
      // cancellations included. monthClosed resets at the next month.
      if (monthClosed || (from.isValid() && r.Date < from)) continue;
      // A cancelled row (Z) is subtracted only when the configuration processes cancellations;
      // otherwise it is ignored.
      if (r.Approved == QLatin1String("Z") && c.config.ProcessCancel) {
        const vh::Currency v = rowAmount(c, src, leaveCode, r, info, perDay);
        sum -= v;
        total -= v;
        counted -= v;
      } else if (r.Approved == QLatin1String("Y")) {
        vh::Currency v = rowAmount(c, src, leaveCode, r, info, perDay);
        if (!capped) {
          // For MENSTRUA, the month's last approved row replaces the sum instead of adding to it.
          sum = leaveCode == QLatin1String("MENSTRUA") ? v : sum + v;
          continue;
        }
        total += v;
        // Rows count only once the year's approved total passes 46 days, and the row that crosses
        // counts whole. For example, a total of 45 followed by a 3-day row makes 48, and all 3
        // days count, up to remaining.
        if (total <= vh::Currency::fromWhole(46)) continue;
        if (remaining <= vh::Currency()) {
          monthClosed = true;
          continue;
        }
        v = std::min(v, remaining);
        sum += v;
        counted += v;
        remaining = limit - counted;
      }
    }
    store(taken, leaveCode, m, sum);
  }
}

// The first day of lieu rows the leave year reads.
QDate lieuFrom(const LeaveContext& c) { return IsAnniversaryYear(c) ? EffectiveHireDate(c) : c.setup.START_DATE; }

// Whether a lieu row belongs to the leave year.
bool lieuInYear(const LeaveContext& c, const QDate& d) {
  // For an anniversary year, a row belongs to the year when the financial year computed from its
  // month and the hire date equals the one being processed. Otherwise only the upper bound
  // applies, because the query already starts at lieuFrom.
  if (IsAnniversaryYear(c))
    return GetFinYear(d.toString(QStringLiteral("yyyyMM")), false, EffectiveHireDate(c)) == c.key.ProcessFinYear;
  return !(c.setup.END_DATE < d);
}

// LVDAY plus LVhour: the hours are made days with the employee's hours per day, unless the code
// is kept in hours.
vh::Currency lieuAmount(const LeaveContext& c, const TakenSources& src, db::Dataset& q, const QString& leaveCode,
                        std::optional<CodeInfo>& info, std::optional<vh::Currency>& perDay) {
  const vh::Currency daysPart = vh::Currency::fromDouble(q.FieldByName(QStringLiteral("LVDAY")).AsFloat());
  const double hours = q.FieldByName(QStringLiteral("LVhour")).AsFloat();
  // When there are no hours, the code lookup is skipped entirely. Unlike rowAmount, a code missing
  // from CODE is not reported here: its hours are converted by hours per day.
  if (hours == 0) return daysPart;
  if (!info) info = leaveCodeInfo(src, leaveCode);
  if (info->InHours || leaveCode == QLatin1String("NPLHOUR")) return daysPart + vh::Currency::fromDouble(hours);
  if (!perDay) perDay = HoursPerDay(c, src);
  return daysPart + convert(*perDay, hours);
}

void openLieu(const LeaveContext& c, db::Query& q, const QString& empNo, const QString& leaveCode) {
  // The caller's query is reused for every employee and code, so it is closed before rebinding.
  // Only the parameters change, because the SQL belongs to the caller.
  q.Close();
  q.ParamByName(QStringLiteral("LEAVE_CODE"), leaveCode);
  q.ParamByName(QStringLiteral("EMP_NO"), empNo);
  q.ParamByName(QStringLiteral("DATE1"), lieuFrom(c));
  q.Open();
}

}  // namespace

// The pay group's row of the payroll year, or of the latest year before it when the group was
// not set up again for that year; 8 hours when there is none or it holds no hours.
vh::Currency HoursPerDay(const LeaveContext& c, const TakenSources& src) {
  // Taking the latest YEAR at or before SettingsYear picks up the pay group's row from an earlier
  // year when it was not set up again.
  db::Query q(src.Connection, QStringLiteral("SELECT HOURWORK FROM PGRP_HDR WHERE PAY_GROUP=:PG AND \"YEAR\"<=:Y "
                                             "ORDER BY \"YEAR\" DESC LIMIT 1"));
  q.ParamByName(QStringLiteral("PG"), c.emp.PAY_GROUP);
  q.ParamByName(QStringLiteral("Y"), src.SettingsYear);
  q.Open();
  const vh::Currency h =
      q.IsEmpty() ? vh::Currency() : vh::Currency::fromDouble(q.FieldByName(QStringLiteral("HOURWORK")).AsFloat());
  // A missing row, or one holding zero or negative hours, falls back to 8 hours.
  return h.raw() > 0 ? h : vh::Currency::fromWhole(8);
}

vh::Currency HoursToDays(const LeaveContext& c, const TakenSources& src, const QString& leaveCode, double hours) {
  const CodeInfo info = leaveCodeInfo(src, leaveCode);
  // Unlike the walks, which report and continue, a missing code here raises an error to the
  // caller.
  if (!info.Found) throw std::runtime_error(("Unable to locate leave Code : " + leaveCode).toStdString());
  const vh::Currency perDay = HoursPerDay(c, src);
  const vh::Currency h = vh::Currency::fromDouble(hours);
  if (info.InHours || leaveCode == QLatin1String("NPLHOUR") || h.raw() == 0) return h;
  return convert(perDay, hours);
}

vh::Currency LieuHoursAsDays(const LeaveContext& c, const TakenSources& src, const QString& leaveCode, double hours) {
  // Zero hours return 0 without querying CODE or PGRP_HDR.
  if (hours == 0) return vh::Currency();
  const CodeInfo info = leaveCodeInfo(src, leaveCode);
  if (info.InHours || leaveCode == QLatin1String("NPLHOUR")) return vh::Currency::fromDouble(hours);
  return convert(HoursPerDay(c, src), hours);
}

void MonthlyTaken(LeaveContext& c, const TakenSources& src, const QString& leaveCode, MonthAmounts& taken) {
  // Uncapped, so the limit is never read.
  walk(c, src, false, leaveCode, vh::Currency(), taken);
}

void MonthlyTakenCapped(LeaveContext& c, const TakenSources& src, bool beyondThreshold, const QString& leaveCode,
                        vh::Currency limit, MonthAmounts& taken) {
  // With beyondThreshold false this behaves exactly like MonthlyTaken, and limit is ignored.
  walk(c, src, beyondThreshold, leaveCode, limit, taken);
}

vh::Currency LieuDaysTotal(LeaveContext& c, const TakenSources& src, const QString& markLate, const QString& leaveCode,
                           const QDate& limitDate) {
  db::Query& q = *src.LieuYear;
  openLieu(c, q, c.emp.EMP_NO, leaveCode);
  const QDate from = EntitleFromDate(c, false, true);
  std::optional<CodeInfo> info;
  std::optional<vh::Currency> perDay;
  vh::Currency total;
  for (q.First(); !q.Eof(); q.Next()) {
    const QDate d = q.FieldByName(QStringLiteral("LEAVE_DATE")).AsDate();
    if (from.isValid() && d < from) continue;
    if (!lieuInYear(c, d)) continue;
    // Rows on or before limitDate count, and every row counts when no limit is given. Later rows
    // are rewritten in place through the live query when markLate is "Y". Rows outside the year or
    // before the entitlement start are neither counted nor marked.
    if (!limitDate.isValid() || !(limitDate < d)) {
      total += lieuAmount(c, src, q, leaveCode, info, perDay);
    } else if (markLate == QLatin1String("Y")) {
      q.Edit();
      q.FieldByName(QStringLiteral("APPROVAL")).SetAsString(QStringLiteral("Z"));
      q.Post();
    }
  }
  q.Close();
  return total;
}

LieuMonthTable LieuMonthTotals(LeaveContext& c, const TakenSources& src, const QString& empNo, const QString& leaveCode,
                               const QDate& limitDate) {
  LieuMonthTable table{};
  // Months are numbered year x 12 + month. For example, a START_DATE in March 2024 gives 24291, so
  // the twelve slots hold 24291 to 24302.
  const int first = c.setup.START_DATE.year() * 12 + c.setup.START_DATE.month();
  for (int i = 0; i < 12; ++i) {
    table[0][i] = first + i;
    table[1][i] = 0;
  }
  db::Query& q = *src.LieuMonths;
  openLieu(c, q, empNo, leaveCode);
  const QDate from = EntitleFromDate(c, false, true);
  std::optional<CodeInfo> info;
  std::optional<vh::Currency> perDay;
  for (q.First(); !q.Eof(); q.Next()) {
    const QDate d = q.FieldByName(QStringLiteral("LEAVE_DATE")).AsDate();
    if ((from.isValid() && d < from) || (limitDate.isValid() && limitDate < d)) continue;
    // Rows outside the leave year still pass through the loop but add 0.
    const double v = lieuInYear(c, d) ? lieuAmount(c, src, q, leaveCode, info, perDay).toDouble() : 0;
    const int idx = d.year() * 12 + d.month();
    // Each row is added to every slot of its own month or later, which makes row 1 cumulative. For
    // example, a May 2024 row (24293) adds to slots 2 to 11 when the year starts in March 2024.
    for (int i = 0; i < 12; ++i)
      if (table[0][i] >= idx) table[1][i] += v;
  }
  q.Close();
  return table;
}

}  // namespace vh::leave
