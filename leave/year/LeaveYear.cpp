// Leave setup lookup and leave year.
#include "leave/year/LeaveYear.h"

#include <stdexcept>

#include <cmath>

#include "core/CoreErrors.h"
#include "core/GlobalFunctions.h"
#include "core/Rounding.h"
#include "platform/dialogs/Dialogs.h"

namespace vh::leave {

namespace {

// The CATEGORY half of the code table's CATEGORY;CODE key, paired with the leave code in every
// CODE lookup.
const QString kLea = QStringLiteral("LEA");

QString text(db::Dataset& ds, const char* field) { return ds.FieldByName(QLatin1String(field)).AsString(); }

// Whether the leave code being processed has its CODE row, and that row's VAR_BUDGET ("" when
// it has none).
bool leaveCodeBudget(const WorkKey& key, const SetupTables& t, QString& budget) {
  // Cleared first, so every false return leaves budget empty, whether the code is empty or has no
  // CODE row.
  budget.clear();
  if (key.ProcessLvCode.isEmpty()) return false;
  // A held answer is used as it stands: first says whether the CODE row exists, second is its
  // VAR_BUDGET.
  if (t.HeldCodes) {
    const auto held = t.HeldCodes->find(key.ProcessLvCode);
    if (held != t.HeldCodes->end()) {
      budget = held->second.second;
      return held->second.first;
    }
  }
  if (!t.Code.Active()) t.Code.Open();
  const bool found = t.Code.FindKey({kLea, key.ProcessLvCode});
  if (found) budget = text(t.Code, "VAR_BUDGET");
  // Misses are held too, with an empty budget, so a code without a CODE row is not searched again
  // in the batch.
  if (t.HeldCodes) (*t.HeldCodes)[key.ProcessLvCode] = {found, budget};
  return found;
}

// Whether the leave code being processed is budgeted by calendar year.
bool calendarBudget(const WorkKey& key, const SetupTables& t) {
  QString budget;
  return leaveCodeBudget(key, t, budget) && budget == QLatin1String("C");
}

void recomputeIndexes(SetupYear& y) {
  // Month indexes count months across year ends: March 2024 is 2024*12+3 = 24291, and index
  // differences give month counts directly.
  y.YearStartIndex = y.YearStartYear * 12 + y.YearStartMonth;
  y.YearEndIndex = y.YearEndYear * 12 + y.YearEndMonth;
}

// The setup values copied into the anniversary working copy; empty when no row was found.
struct KeptSetup {
  QVariant CutOff;
  QString Prorate, Entitlement, Category;
};

void setYearFields(SetupYear& y, const QDate& start) {
  y.YearStartYear = start.year();
  y.YearStartMonth = start.month();
  // A leave year has twelve ledger months, from the anniversary's month on.
  const int endIndex = start.year() * 12 + start.month() + 11;
  y.YearEndYear = (endIndex - 1) / 12;
  y.YearEndMonth = (endIndex - 1) % 12 + 1;
  recomputeIndexes(y);
}

// tables is a copy, but LeaveSet is a reference, so the caller's setup table is left open on
// LEAVESET_FIN by USERID. The next OpenLeaveSetup sees a different table and order and reopens
// LEAVESET.
void BuildAnniversaryCopy(WorkKey& key, SetupYear& y, SetupTables t, const KeptSetup& kept) {
  db::Table& set = t.LeaveSet;
  // Throws before the table is touched, so a missing hire date leaves LEAVESET open.
  const QDate hire = t.EffectiveHire ? t.EffectiveHire() : QDate();
  if (!hire.isValid())
    throw std::runtime_error(("Employee# " + t.EmpNo + " has no hire date for the anniversary leave year").toStdString());
  set.Close();
  set.TableName = QStringLiteral("LEAVESET_FIN");
  set.setIndexFieldNames(QStringLiteral("USERID"));
  set.Open();
  // Each settings user has one working-copy row: it is edited when present, appended otherwise.
  if (set.FindKey({t.SettingsUserId}))
    set.Edit();
  else
    set.Append();
  auto put = [&](const char* field, const QVariant& v) { set.FieldByName(QLatin1String(field)).SetValue(v); };
  const AnniversaryYear year = AnniversaryYearOf(key.ProcessPeriod, hire);
  // The anniversary year's financial year replaces the one the located setup set.
  key.ProcessFinYear = year.FinYear;
  put("USERID", t.SettingsUserId);
  put("PERIOD", key.ProcessFinYear);
  put("CURRENT_METHOD", y.CurrentMethod);
  put("METHOD_C_A", y.MethodCA);
  put("SCHEME", QString());
  // The kept values come from the covering LEAVESET row; when none was found they are empty and
  // are written as such.
  put("CUT_OFF_DATE", kept.CutOff);
  put("PRORATE_METHOD", kept.Prorate);
  put("LEAVE_ENTITLEMENT", kept.Entitlement);
  put("CATEGORY", kept.Category);
  put("LEAVE_ADJUSTMENT", y.LeaveAdjustment);
  put("PATERNITY_WEEKS", y.PaternityWeeks);
  set.FieldByName(QStringLiteral("START_DATE")).SetAsDate(year.Start);
  set.FieldByName(QStringLiteral("END_DATE")).SetAsDate(year.End);
  set.Post();
  y.SetupStartDate = year.Start;
  y.SetupEndDate = year.End;
  // The month bounds follow the anniversary start, not the setup row's months.
  setYearFields(y, year.Start);
}

}  // namespace

AnniversaryYear AnniversaryYearOf(const QString& period, const QDate& hire) {
  AnniversaryYear a;
  a.FinYear = GetFinYear(period, false, hire);
  const int y = a.FinYear.toInt();
  // The hire day is clamped to the month's length: a 29 February hire starts on 28 February 2023,
  // and 29 February 2024.
  auto onDay = [&](int year) { return QDate(year, hire.month(), std::min(hire.day(), QDate(year, hire.month(), 1).daysInMonth())); };
  a.Start = onDay(y);
  // Ending the day before the next start means a 2023 year from 28 Feb 2023 ends on 28 Feb 2024.
  a.End = onDay(y + 1).addDays(-1);
  return a;
}

LedgerMonthKey LedgerMonthOf(const QString& period, const QString& finYear, int startYear, int startMonth) {
  return {finYear, PeriodMonthNo(period, startYear, startMonth)};
}

LedgerMonthKey AnniversaryLedgerMonthOf(const QString& period, const QDate& hire) {
  const AnniversaryYear year = AnniversaryYearOf(period, hire);
  return LedgerMonthOf(period, year.FinYear, year.Start.year(), year.Start.month());
}

// found stays true on the anniversary path, which looks up no setup row.
bool SetLeaveYearBounds(WorkKey& key, SetupYear& y, SetupTables t) {
  bool found = true;
  if (IsAnniversaryYear(key, t)) {
    const QDate hire = t.EffectiveHire ? t.EffectiveHire() : QDate();
    if (!hire.isValid())
      throw std::runtime_error(("Employee# " + t.EmpNo + " has no hire date for the anniversary leave year").toStdString());
    y.YearStartMonth = hire.month();
    key.ProcessFinYear = GetFinYear(key.ProcessPeriod, false, hire);
    y.YearStartYear = key.ProcessFinYear.toInt();
    // Adding 330 days to the last day of the start month always lands in the eleventh month after
    // it. From 31 Mar 2024 that is 24 Feb 2025, so the year ends in February 2025.
    const QDate last = QDate(y.YearStartYear, y.YearStartMonth, 1).addMonths(1).addDays(-1).addDays(330);
    y.YearEndYear = last.year();
    y.YearEndMonth = last.month();
    recomputeIndexes(y);
  } else {
    y = LocateLeaveSetup(key, t);
    found = y.SetupLocated;
  }
  // The calendar-year override applies after either path and replaces both their bounds and
  // ProcessFinYear.
  if (calendarBudget(key, t)) {
    const int year = PeriodFirstDay(key.ProcessPeriod).year();
    y.YearStartYear = y.YearEndYear = year;
    y.YearStartMonth = 1;
    y.YearEndMonth = 12;
    key.ProcessFinYear = QString::number(year);
    recomputeIndexes(y);
  }
  return found;
}

vh::Currency AnniversaryYearMonths(WorkKey& key, const QDate& hire, const QDate& termination) {
  const AnniversaryYear year = AnniversaryYearOf(key.ProcessPeriod, hire);
  key.ProcessFinYear = year.FinYear;
  QDate end = year.End;
  if (termination.isValid() && termination < end) end = termination;
  qint64 months;
  // An end on a month's last day counts whole months from the start month, whatever the start day.
  // Start 15 Mar 2024 and end 31 Aug 2024 give 24296-24291+1 = 6 months.
  if (end.day() == end.daysInMonth()) {
    months = (end.year() * 12 + end.month() - (year.Start.year() * 12 + year.Start.month()) + 1) * 10000LL;
  } else {
    // Otherwise days count as 365ths of twelve months. Start 1 Mar 2024 and end 15 Jun 2024 are
    // 107 days, and 107*10000/365*12 = 35178 before rounding.
    const double days = year.Start.daysTo(end) + 1;
    months = std::llrint(days * 10000 / 365 * 12);  // ties to even
  }
  months = std::llround(RoundDecimals(months / 10000.0, 2) * 10000);
  // 120000 is twelve months; a longer span is capped.
  return vh::Currency::fromRaw(std::min<qint64>(months, 120000));
}

QDate PeriodFirstDay(const QString& period) {
  bool okYear = false, okMonth = false;
  const int year = period.left(4).toInt(&okYear);
  const int month = period.mid(4, 2).toInt(&okMonth);
  // A non-numeric month becomes month 0, so the QDate is invalid and the check below throws.
  // "202413" fails the same way through month 13.
  const QDate first(year, okMonth ? month : 0, 1);
  if (!okYear || !okMonth || !first.isValid())
    throw ConvertError(QStringLiteral("'%1' is not a valid period (YYYYMM)").arg(period));
  return first;
}

QString SchemeKeyField(const QString& category) {
  // Any other CATEGORY, the empty one included, selects JOB_GRADE_CODE.
  if (category == QLatin1String("L")) return QStringLiteral("LEAVE_SCHEME");
  if (category == QLatin1String("C")) return QStringLiteral("CATEGORY_CODE");
  return QStringLiteral("JOB_GRADE_CODE");
}

int CutOffCode(SetupTables t) {
  // MultiScheme wins over whatever the setup row's CUT_OFF_DATE holds.
  if (t.MultiScheme) return 88;
  return static_cast<int>(t.LeaveSet.FieldByName(QStringLiteral("CUT_OFF_DATE")).AsInteger());
}

bool IsAnniversaryYear(const WorkKey& key, SetupTables t) {
  // With no open row, PRORATE_METHOD reads as empty.
  const bool onRow = t.LeaveSet.Active() && !t.LeaveSet.IsEmpty();
  const QString method = onRow ? text(t.LeaveSet, "PRORATE_METHOD") : QString();
  QString budget;
  // The found flag is ignored: a code without a CODE row has an empty budget.
  leaveCodeBudget(key, t, budget);
  // Methods A, Z and B follow the anniversary unless the code is budgeted by calendar year. Any
  // other method follows it only when VAR_BUDGET is "A".
  if (method == QLatin1String("A") || method == QLatin1String("Z") || method == QLatin1String("B"))
    return budget != QLatin1String("C");
  return budget == QLatin1String("A");
}

void OpenLeaveSetup(db::Table& set) {
  const QString order = QStringLiteral("PERIOD;SCHEME");
  // The table is kept only in browse state, unranged, unfiltered, on LEAVESET and in PERIOD;SCHEME
  // order. Any pending edit or other view forces a reopen.
  if (set.Active() && set.State() == db::DatasetState::Browse && !set.HasRange() && !set.Filtered &&
      set.baseTable().compare(QLatin1String("LEAVESET"), Qt::CaseInsensitive) == 0 && set.IndexFieldNames() == order)
    return;
  set.Close();
  set.TableName = QStringLiteral("LEAVESET");
  set.setIndexFieldNames(order);
  set.Open();
}

SetupYear LocateLeaveSetup(WorkKey& key, SetupTables t) {
  SetupYear y;
  db::Table& set = t.LeaveSet;
  OpenLeaveSetup(set);
  bool found = false;
  KeptSetup kept;
  const QDate target = PeriodFirstDay(key.ProcessPeriod);
  // The setup table holds a row or two per year: walking it is cheap.
  for (set.First(); !set.Eof(); set.Next()) {
    const QDate start = set.FieldByName(QStringLiteral("START_DATE")).AsDate();
    const QDate end = set.FieldByName(QStringLiteral("END_DATE")).AsDate();
    // Rows with an invalid date are skipped; both ends are inclusive, so a period starting on
    // END_DATE's day still matches.
    if (!start.isValid() || !end.isValid() || target < start || end < target) continue;
    found = true;
    y.YearStartYear = start.year();
    y.YearStartMonth = start.month();
    y.YearEndYear = end.year();
    y.YearEndMonth = end.month();
    y.SetupStartDate = start;
    y.SetupEndDate = end;
    key.ProcessFinYear = text(set, "PERIOD");
    y.CurrentMethod = text(set, "CURRENT_METHOD");
    y.MethodCA = text(set, "METHOD_C_A");
    y.LeaveAdjustment = text(set, "LEAVE_ADJUSTMENT");
    y.PaternityWeeks = text(set, "PATERNITY_WEEKS");
    recomputeIndexes(y);
    // SchemeField is set only from a covering row; when none is found it keeps its default.
    y.SchemeField = SchemeKeyField(text(set, "CATEGORY"));
    kept = {set.FieldByName(QStringLiteral("CUT_OFF_DATE")).Value(), text(set, "PRORATE_METHOD"),
            text(set, "LEAVE_ENTITLEMENT"), text(set, "CATEGORY")};
    break;
  }

  // A leave code budgeted by calendar year works on the period's calendar year.
  if (calendarBudget(key, t)) {
    y.YearStartYear = y.YearEndYear = target.year();
    y.YearStartMonth = 1;
    y.YearEndMonth = 12;
    key.ProcessFinYear = QString::number(target.year());
    recomputeIndexes(y);
  }

  y.SetupLocated = found;
  if (!found) dialogs::showMessage(kNoSetupMessage + key.ProcessPeriod);

  // The employee's anniversary year replaces the setup's dates through the working copy.
  QString budget;
  // IsAnniversaryYear reads PRORATE_METHOD from the row the cursor stands on. That is the covering
  // row after the break, or wherever the walk ended when no row matched.
  if (t.EmployeeOpen && !set.IsEmpty() && leaveCodeBudget(key, t, budget) && IsAnniversaryYear(key, t))
    BuildAnniversaryCopy(key, y, t, kept);
  return y;
}

}  // namespace vh::leave
