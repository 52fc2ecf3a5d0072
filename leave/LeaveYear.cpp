// Leave setup lookup and leave year.
#include "leave/LeaveYear.h"

#include <stdexcept>

#include "core/CoreErrors.h"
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

}  // namespace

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
  const QString method = text(t.LeaveSet, "PRORATE_METHOD");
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

  // The employee's anniversary year replaces the setup's dates through the working copy
  // LEAVESET_FIN. It needs the effective hire date of the service-month stage; until that stage
  // is part of the engine, a code that follows the anniversary is refused rather than priced on
  // the setup's dates.
  if (t.EmployeeOpen && findLeaveCode(s, t.Code) && IsAnniversaryYear(s, t))
    throw std::runtime_error(("Employee# " + s.ProcessEmpNo + " Leave code " + s.ProcessLvCode +
                              " : the anniversary leave year is not available yet").toStdString());
  return found;
}

}  // namespace vh::leave
