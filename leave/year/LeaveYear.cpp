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

const QString kLea = QStringLiteral("LEA");

// The CODE row of the leave code being processed, when there is one.
bool findLeaveCode(const EngineState& state, db::Table& code) {
  if (!code.Active()) code.Open();
  return !state.ProcessLvCode.isEmpty() && code.FindKey({kLea, state.ProcessLvCode});
}

void recomputeIndexes(EngineState& s) {
  s.YearStartIndex = s.YearStartYear * 12 + s.YearStartMonth;
  s.YearEndIndex = s.YearEndYear * 12 + s.YearEndMonth;
}

QString text(db::Dataset& ds, const char* field) { return ds.FieldByName(QLatin1String(field)).AsString(); }

// The setup values copied into the anniversary working copy; empty when no row was found.
struct KeptSetup {
  QVariant CutOff;
  QString Prorate, Entitlement, Category;
};

void setYearFields(EngineState& s, const QDate& start, const QDate& end) {
  s.YearStartYear = start.year();
  s.YearStartMonth = start.month();
  s.HireDay = start.day();
  // A leave year has twelve ledger months, from the anniversary's month on.
  const int endIndex = start.year() * 12 + start.month() + 11;
  s.YearEndYear = (endIndex - 1) / 12;
  s.YearEndMonth = (endIndex - 1) % 12 + 1;
  s.HireDay = end.day();
  recomputeIndexes(s);
}

void BuildAnniversaryCopy(EngineState& s, SetupTables t, const KeptSetup& kept) {
  db::Table& set = t.LeaveSet;
  const QDate hire = t.EffectiveHire ? t.EffectiveHire() : QDate();
  if (!hire.isValid())
    throw std::runtime_error(("Employee# " + t.EmpNo + " has no hire date for the anniversary leave year").toStdString());
  set.Close();
  set.TableName = QStringLiteral("LEAVESET_FIN");
  set.setIndexFieldNames(QStringLiteral("USERID"));
  set.Open();
  if (set.FindKey({t.SettingsUserId}))
    set.Edit();
  else
    set.Append();
  auto put = [&](const char* field, const QVariant& v) { set.FieldByName(QLatin1String(field)).SetValue(v); };
  const AnniversaryYear year = AnniversaryYearOf(s.ProcessPeriod, hire);
  s.ProcessFinYear = year.FinYear;
  put("USERID", t.SettingsUserId);
  put("PERIOD", s.ProcessFinYear);
  put("CURRENT_METHOD", s.CurrentMethod);
  put("METHOD_C_A", s.MethodCA);
  put("SCHEME", QString());
  put("CUT_OFF_DATE", kept.CutOff);
  put("PRORATE_METHOD", kept.Prorate);
  put("LEAVE_ENTITLEMENT", kept.Entitlement);
  put("CATEGORY", kept.Category);
  put("LEAVE_ADJUSTMENT", s.LeaveAdjustment);
  put("PATERNITY_WEEKS", s.PaternityWeeks);
  set.FieldByName(QStringLiteral("START_DATE")).SetAsDate(year.Start);
  set.FieldByName(QStringLiteral("END_DATE")).SetAsDate(year.End);
  set.Post();
  s.SetupStartDate = year.Start;
  s.SetupEndDate = year.End;
  setYearFields(s, year.Start, year.End);
}

}  // namespace

AnniversaryYear AnniversaryYearOf(const QString& period, const QDate& hire) {
  AnniversaryYear a;
  a.FinYear = GetFinYear(period, false, hire);
  const int y = a.FinYear.toInt();
  auto onDay = [&](int year) { return QDate(year, hire.month(), std::min(hire.day(), QDate(year, hire.month(), 1).daysInMonth())); };
  a.Start = onDay(y);
  a.End = onDay(y + 1).addDays(-1);
  return a;
}

bool SetLeaveYearBounds(EngineState& s, SetupTables t) {
  bool found = true;
  if (IsAnniversaryYear(s, t) && !s.SkipFinYearCalc) {
    const QDate hire = t.EffectiveHire ? t.EffectiveHire() : QDate();
    if (!hire.isValid())
      throw std::runtime_error(("Employee# " + t.EmpNo + " has no hire date for the anniversary leave year").toStdString());
    s.YearStartMonth = hire.month();
    s.HireDay = hire.day();
    s.ProcessFinYear = GetFinYear(s.ProcessPeriod, false, hire);
    s.YearStartYear = s.ProcessFinYear.toInt();
    const QDate last = QDate(s.YearStartYear, s.YearStartMonth, 1).addMonths(1).addDays(-1).addDays(330);
    s.YearEndYear = last.year();
    s.YearEndMonth = last.month();
    s.HireDay = last.day();
    recomputeIndexes(s);
  } else {
    found = LocateLeaveSetup(s, t);
  }
  if (findLeaveCode(s, t.Code) && text(t.Code, "VAR_BUDGET") == QLatin1String("C")) {
    const int year = PeriodFirstDay(s.ProcessPeriod).year();
    s.YearStartYear = s.YearEndYear = year;
    s.YearStartMonth = 1;
    s.YearEndMonth = 12;
    s.ProcessFinYear = QString::number(year);
    recomputeIndexes(s);
  }
  return found;
}

vh::Currency AnniversaryYearMonths(EngineState& s, const QDate& hire, const QDate& termination) {
  const AnniversaryYear year = AnniversaryYearOf(s.ProcessPeriod, hire);
  s.ProcessFinYear = year.FinYear;
  QDate end = year.End;
  if (termination.isValid() && termination < end) end = termination;
  qint64 months;
  if (end.day() == end.daysInMonth()) {
    months = (end.year() * 12 + end.month() - (year.Start.year() * 12 + year.Start.month()) + 1) * 10000LL;
  } else {
    const double days = year.Start.daysTo(end) + 1;
    months = std::llrint(days * 10000 / 365 * 12);  // ties to even
  }
  months = std::llround(RoundDecimals(months / 10000.0, 2) * 10000);
  return vh::Currency::fromRaw(std::min<qint64>(months, 120000));
}

QDate PeriodFirstDay(const QString& period) {
  bool okYear = false, okMonth = false;
  const int year = period.left(4).toInt(&okYear);
  const int month = period.mid(4, 2).toInt(&okMonth);
  const QDate first(year, okMonth ? month : 0, 1);
  if (!okYear || !okMonth || !first.isValid())
    throw ConvertError(QStringLiteral("'%1' is not a valid period (YYYYMM)").arg(period));
  return first;
}

QString SchemeKeyField(const QString& category) {
  if (category == QLatin1String("L")) return QStringLiteral("LEAVE_SCHEME");
  if (category == QLatin1String("C")) return QStringLiteral("CATEGORY_CODE");
  return QStringLiteral("JOB_GRADE_CODE");
}

int CutOffCode(SetupTables t) {
  if (t.CustId2Param == QLatin1String("MULTI_SCHEME")) return 88;
  return static_cast<int>(t.LeaveSet.FieldByName(QStringLiteral("CUT_OFF_DATE")).AsInteger());
}

bool IsAnniversaryYear(const EngineState& state, SetupTables t) {
  const bool onRow = t.LeaveSet.Active() && !t.LeaveSet.IsEmpty();
  const QString method = onRow ? text(t.LeaveSet, "PRORATE_METHOD") : QString();
  const QString budget = findLeaveCode(state, t.Code) ? text(t.Code, "VAR_BUDGET") : QString();
  if (method == QLatin1String("A") || method == QLatin1String("Z") || method == QLatin1String("B"))
    return budget != QLatin1String("C");
  return budget == QLatin1String("A");
}

bool LocateLeaveSetup(EngineState& s, SetupTables t) {
  db::Table& set = t.LeaveSet;
  set.Close();
  set.TableName = QStringLiteral("LEAVESET");
  set.setIndexFieldNames(QStringLiteral("PERIOD;SCHEME"));
  set.Open();
  bool found = false;
  KeptSetup kept;
  const QDate target = PeriodFirstDay(s.ProcessPeriod);
  // The setup table holds a row or two per year: walking it is cheap.
  for (set.First(); !set.Eof(); set.Next()) {
    const QDate start = set.FieldByName(QStringLiteral("START_DATE")).AsDate();
    const QDate end = set.FieldByName(QStringLiteral("END_DATE")).AsDate();
    if (!start.isValid() || !end.isValid() || target < start || end < target) continue;
    found = true;
    s.YearStartYear = start.year();
    s.YearStartMonth = start.month();
    s.YearEndYear = end.year();
    s.YearEndMonth = end.month();
    s.HireDay = end.day();
    s.SetupStartDate = start;
    s.SetupEndDate = end;
    s.ProcessFinYear = text(set, "PERIOD");
    s.CurrentMethod = text(set, "CURRENT_METHOD");
    s.MethodCA = text(set, "METHOD_C_A");
    s.LeaveAdjustment = text(set, "LEAVE_ADJUSTMENT");
    s.PaternityWeeks = text(set, "PATERNITY_WEEKS");
    recomputeIndexes(s);
    s.SchemeField = SchemeKeyField(text(set, "CATEGORY"));
    kept = {set.FieldByName(QStringLiteral("CUT_OFF_DATE")).Value(), text(set, "PRORATE_METHOD"),
            text(set, "LEAVE_ENTITLEMENT"), text(set, "CATEGORY")};
    break;
  }

  // A leave code budgeted by calendar year works on the period's calendar year.
  if (findLeaveCode(s, t.Code) && text(t.Code, "VAR_BUDGET") == QLatin1String("C")) {
    s.YearStartYear = s.YearEndYear = target.year();
    s.YearStartMonth = 1;
    s.YearEndMonth = 12;
    s.ProcessFinYear = QString::number(target.year());
    recomputeIndexes(s);
  }

  s.SetupLocated = found;
  if (!found) dialogs::showMessage(kNoSetupMessage + s.ProcessPeriod);

  // The employee's anniversary year replaces the setup's dates through the working copy.
  if (t.EmployeeOpen && !set.IsEmpty() && findLeaveCode(s, t.Code) && IsAnniversaryYear(s, t))
    BuildAnniversaryCopy(s, t, kept);
  return found;
}

}  // namespace vh::leave
