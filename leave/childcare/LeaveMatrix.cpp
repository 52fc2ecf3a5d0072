// The leave matrix: leave codes and days granted by the employee's category, the youngest
// child's age and nationality and the number of young children; one EMPENT row and twelve
// ledger rows per granted code, with the leave taken of each month.
#include <QMap>

#include "core/DateRoutines.h"
#include "core/ProgBar.h"
#include "core/Rounding.h"
#include "leave/childcare/ChildCareObj.h"

namespace vh::leave {

namespace {

// Fixed English abbreviations, so DESC does not depend on the locale.
const char* const kMonthAbbrev[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Counts days from the birth to the year start inclusive, divided by the days per year. For
// example, born 1 January 2020 with a year start of 1 January 2024: 1462/365 ≈ 4.005. A birth
// after the year start gives a negative age, which callers clamp to 0.
double ageOn(const QDate& yearStart, const QDate& birth, double daysPerYear) {
  return static_cast<double>(birth.daysTo(yearStart) + 1) / daysPerYear;
}

// The largest days granted for one code, how many matrix rows granted it, and whether those rows
// disagreed.
struct Grant {
  double days = 0;
  int rows = 0;
  bool differ = false;
};

}  // namespace

void TChildCareObj::ProcessMatrix(int year, db::Table& codeTable, db::Table& entTable, db::Table& ledgerTable,
                                  db::Dataset& employee, db::Query& matrixQuery, db::Query& family,
                                  db::Query& leaveTrx) {
  // Kept in the members because PostMatrixCode writes through EntTable and LedgerTable.
  CodeTable = &codeTable;
  EntTable = &entTable;
  LedgerTable = &ledgerTable;
  // The employee on whom the caller positioned the list; the object answers for him from here
  // on, whatever employee an earlier rule left in its context.
  if (!employee.Active() || employee.IsEmpty() || employee.Eof())
    throw db::DbError(QStringLiteral("Leave matrix: the employee list stands on no employee"));
  const QString empNo = employee.FieldByName(QStringLiteral("EMP_NO")).AsString();
  ChildEmpNo = empNo;
  const ChildEmployee emp = EmployeeOn(employee, empNo);

  // Children without a birth date are reported by ReadChildren and never counted as young.
  std::vector<ChildRow> children;
  // ReadChildren returns the youngest first, so children[0] below is the youngest child with a
  // birth date.
  for (const ChildRow& c : ReadChildren(family, empNo))
    if (c.BIRTH_DATE.isValid()) children.push_back(c);
  const QDate yearStart(year, 1, 1);
  double youngestAge = 0;
  QString nationality = QStringLiteral("F");
  if (!children.empty()) {
    // The youngest child's age uses 365-day years and is not rounded. Only the youngest child's
    // citizenship, SING or SG, makes the nationality L.
    youngestAge = std::max(0.0, ageOn(yearStart, children[0].BIRTH_DATE, 365.0));
    const QString& cz = children[0].CITIZENSHIP;
    if (cz == QLatin1String("SING") || cz == QLatin1String("SG")) nationality = QStringLiteral("L");
  }
  int childCount = 0;
  for (const ChildRow& c : children) {
    // The count uses 365.25-day years rounded to 2 decimals. Children aged 12 or under count, and
    // the count is capped at 3.
    const double age = std::max(0.0, RoundDecimals(ageOn(yearStart, c.BIRTH_DATE, 365.25), 2));
    if (age <= 12) ++childCount;
  }
  childCount = std::min(childCount, 3);

  QString category = QStringLiteral("NONE");
  if (!codeTable.Active()) codeTable.Open();
  // The category is the MAPCODE of the employee's CAT code. A missing row or an empty MAPCODE
  // leaves NONE.
  if (codeTable.FindKey({QStringLiteral("CAT"), emp.CATEGORY_CODE})) {
    const QString map = codeTable.FieldByName(QStringLiteral("MAPCODE")).AsString();
    if (!map.isEmpty()) category = map;
  }
  // Without a mapped category the nationality is always F. Having both a child aged 7 or under and
  // one aged over 7 up to 12 (say 3 and 10) makes the category COMB.
  if (category == QLatin1String("NONE")) {
    nationality = QStringLiteral("F");
    bool young = false, older = false;
    for (const ChildRow& c : children) {
      const double age = std::max(0.0, RoundDecimals(ageOn(yearStart, c.BIRTH_DATE, 365.0), 2));
      if (age <= 7.0) young = true;
      else if (age <= 12.0) older = true;
    }
    if (young && older) category = QStringLiteral("COMB");
  }

  matrixQuery.Close();
  matrixQuery.ParamByName(QStringLiteral("CATEGORY"), category);
  matrixQuery.ParamByName(QStringLiteral("CHILDNO"), childCount);
  // Both age parameters get the youngest age.
  matrixQuery.ParamByName(QStringLiteral("AGE1"), youngestAge);
  matrixQuery.ParamByName(QStringLiteral("AGE2"), youngestAge);
  matrixQuery.ParamByName(QStringLiteral("NATIONALITY"), nationality);
  matrixQuery.Open();

  // One grant per code: where several rows grant the same code, the row with the most days
  // counts (the others are reported), whatever order the rows come in.
  QMap<QString, Grant> grants;  // byte-wise code order
  for (matrixQuery.First(); !matrixQuery.Eof(); matrixQuery.Next()) {
    const QString code = matrixQuery.FieldByName(QStringLiteral("LEAVE_CODE")).AsString();
    const double days = matrixQuery.FieldByName(QStringLiteral("DAYS")).AsFloat();
    // For example, rows of 5, 10 and 5 days give a grant of 10 days from 3 rows, flagged as
    // differing.
    Grant& g = grants[code];
    if (g.rows > 0 && days != g.days) g.differ = true;
    if (g.rows == 0 || days > g.days) g.days = days;
    ++g.rows;
  }
  bool cancelled = false;
  for (auto it = grants.cbegin(); it != grants.cend(); ++it) {
    // A cancel stops the posting and skips the stale-code pass below, but CloseProgress still
    // runs.
    if (!StepProgress()) {
      cancelled = true;
      break;
    }
    ShowProgress(100, QStringLiteral("Process Employee# ") + empNo + QStringLiteral("Leave Code : ") + it.key());
    if (it->differ)
      message(QStringLiteral("Employee# ") + empNo + QStringLiteral(" Leave Code : ") + it.key() +
              QStringLiteral(" has %1 leave matrix rows with different days: %2 days granted").arg(it->rows).arg(it->days));
    PostMatrixCode(empNo, it.key(), it->days, emp, leaveTrx);
  }

  // Codes the matrix granted before but no longer grants lose their days (leave taken stays).
  // An entitlement entered by hand (AENTITLE 999) is left alone.
  if (!cancelled) {
    // Every code the matrix table knows that this run did not grant is a candidate for losing its
    // days.
    db::Query codes(matrixQuery.connection(), QStringLiteral("SELECT DISTINCT LEAVE_CODE FROM LVMATRIX ORDER BY LEAVE_CODE"));
    codes.Open();
    QStringList stale;
    for (codes.First(); !codes.Eof(); codes.Next()) {
      const QString code = codes.FieldAt(0).AsString();
      if (code.isEmpty() || grants.contains(code)) continue;
      stale << code;
    }
    for (const QString& code : stale) {
      // LeaveYearOfCode overwrites ChildLeaveCode, so the value is restored after the call.
      const QString saved = ChildLeaveCode;
      const QString finYear = LeaveYearOfCode(code);
      ChildLeaveCode = saved;
      if (finYear.isEmpty()) continue;
      // Only codes that already have an EMPENT row for that year are zeroed.
      if (!entTable.FindKey({empNo, finYear, code})) continue;
      if (entTable.FieldByName(QStringLiteral("AENTITLE")).AsFloat() == 999) continue;
      PostMatrixCode(empNo, code, 0, emp, leaveTrx);
    }
  }
  CloseProgress();
}

void TChildCareObj::PostMatrixCode(const QString& empNo, const QString& leaveCode, double days,
                                   const ChildEmployee& employee, db::Query& leaveTrx) {
  // ChildLeaveCode is saved and restored around LeaveYearOfCode, as in ProcessMatrix.
  const QString saved = ChildLeaveCode;
  const QString finYear = LeaveYearOfCode(leaveCode);
  ChildLeaveCode = saved;
  if (finYear.isEmpty()) {
    message(QStringLiteral("Employee# ") + empNo + QStringLiteral(" Leave Code : ") + leaveCode +
            QStringLiteral(" no leave setup covers period ") + ChildPeriod + QStringLiteral(": leave matrix days not written"));
    return;
  }
  db::Table& ent = *EntTable;
  if (!ent.Active()) ent.Open();
  // An EMPENT row is created first so that CURRENT, BF and AVAIL can be read for the ledger rows.
  if (!ent.FindKey({empNo, finYear, leaveCode})) {
    ent.Append();
    ent.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(leaveCode);
    ent.FieldByName(QStringLiteral("EMPCODE")).SetAsString(empNo);
    ent.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(finYear);
    ent.FieldByName(QStringLiteral("FULL")).SetAsCurrency(vh::Currency());
    ent.Post();
  }
  const double c = ent.FieldByName(QStringLiteral("CURRENT")).AsFloat();
  const double b = ent.FieldByName(QStringLiteral("BF")).AsFloat();
  const double a = ent.FieldByName(QStringLiteral("AVAIL")).AsFloat();

  db::Table& ledger = *LedgerTable;
  if (!ledger.Active()) ledger.Open();
  // Clears any range left on the ledger table so that FindKey below searches every row.
  ledger.CancelRange();
  const std::array<vh::Currency, 12> taken = MonthlyTakenFromTrx(employee, leaveCode, finYear, leaveTrx);
  const vh::Currency dayQ = vh::Currency::fromDouble(days);
  const vh::Currency cba = vh::Currency::fromDouble(c + b + a);
  // Writes twelve month rows keyed by year, employee, code and month "01".."12", editing a row
  // that exists. For example, c+b+a of 2, 14 days and 5 taken up to the month give TXENTITLE 16
  // and TXBALANCE 11.
  for (int m = 1; m <= 12; ++m) {
    const QString monthKey = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
    if (ledger.FindKey({finYear, empNo, leaveCode, finYear, monthKey})) {
      ledger.Edit();
    } else {
      ledger.Append();
      ledger.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(finYear);
      ledger.FieldByName(QStringLiteral("EMPCODE")).SetAsString(empNo);
      ledger.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(leaveCode);
      ledger.FieldByName(QStringLiteral("TXTAKE")).SetAsCurrency(vh::Currency());
      ledger.FieldByName(QStringLiteral("YEAR")).SetAsString(finYear);
      ledger.FieldByName(QStringLiteral("MONTH")).SetAsString(monthKey);
    }
    // Month names in English whatever the machine's locale.
    ledger.FieldByName(QStringLiteral("DESC")).SetAsString(QLatin1String(kMonthAbbrev[m - 1]) + u'/' + finYear);
    ledger.FieldByName(QStringLiteral("ENTITLE_DAY")).SetAsCurrency(dayQ);
    ledger.FieldByName(QStringLiteral("TXTOTAL")).SetAsCurrency(dayQ);
    ledger.FieldByName(QStringLiteral("TXTAKE")).SetAsCurrency(taken[m - 1]);
    ledger.FieldByName(QStringLiteral("TXBF")).SetAsCurrency(cba);
    ledger.FieldByName(QStringLiteral("TXENTITLE")).SetAsCurrency(cba + dayQ);
    ledger.FieldByName(QStringLiteral("TXBALANCE")).SetAsCurrency(cba + dayQ - taken[m - 1]);
    ledger.Post();
  }
  // Positions the EMPENT row again before editing it, and appends one if it is gone. FULL becomes
  // the granted days.
  if (ent.FindKey({empNo, finYear, leaveCode})) {
    ent.Edit();
  } else {
    ent.Append();
    ent.FieldByName(QStringLiteral("LEAVE_CODE")).SetAsString(leaveCode);
    ent.FieldByName(QStringLiteral("EMPCODE")).SetAsString(empNo);
    ent.FieldByName(QStringLiteral("FIN_PERIOD")).SetAsString(finYear);
  }
  ent.FieldByName(QStringLiteral("FULL")).SetAsCurrency(dayQ);
  ent.Post();
}

std::array<vh::Currency, 12> TChildCareObj::MonthlyTakenFromTrx(const ChildEmployee& employee, const QString& leaveCode,
                                                                 const QString& finYear, db::Query& leaveTrx) {
  std::array<vh::Currency, 12> out{};
  const QDate s = ServiceStartDate(employee);
  // MENSTRUA and SICKSP keep each month's own figure; every other code shows the running total
  // taken to date. For MENSTRUA, the last matching transaction of a month replaces the month's
  // figure instead of adding to it.
  const bool ownMonth = leaveCode == QLatin1String("MENSTRUA") || leaveCode == QLatin1String("SICKSP");
  const bool lastRow = leaveCode == QLatin1String("MENSTRUA");

  // Hours become days with the working hours of the employee's pay group (8 when it has none);
  // codes counted in hours keep them.
  bool hourCode = leaveCode == QLatin1String("NPLHOUR");
  if (codeRow(leaveCode)) {
    db::Field* method = CodeTable->FindField(QStringLiteral("METHOD"));
    hourCode = hourCode || (method && method->AsString() == QLatin1String("H"));
  }
  // The pay group's HOURWORK for the year converts hours to days. For example, 4 hours at 8 hours
  // a day add 0.5 day.
  double hoursPerDay = 0;
  {
    db::Query q(leaveTrx.connection(), QStringLiteral("SELECT HOURWORK FROM PGRP_HDR WHERE PAY_GROUP=:G AND \"YEAR\"=:Y"));
    q.ParamByName(QStringLiteral("G"), employee.PAY_GROUP);
    q.ParamByName(QStringLiteral("Y"), finYear);
    q.Open();
    if (!q.IsEmpty()) hoursPerDay = q.FieldAt(0).AsFloat();
  }
  if (hoursPerDay <= 0) hoursPerDay = 8;

  // The query is reopened for this employee. Rows are still filtered by employee, code, year, a
  // month of 1..12, a valid date on or after the service start, and APPROVED Y.
  leaveTrx.Close();
  leaveTrx.ParamByName(QStringLiteral("EMPCODE"), employee.EMP_NO);
  leaveTrx.Open();
  std::array<double, 12> month{};
  for (leaveTrx.First(); !leaveTrx.Eof(); leaveTrx.Next()) {
    if (leaveTrx.FieldByName(QStringLiteral("EMPCODE")).AsString() != employee.EMP_NO) continue;
    if (leaveTrx.FieldByName(QStringLiteral("LEAVE_CODE")).AsString() != leaveCode) continue;
    if (leaveTrx.FieldByName(QStringLiteral("YEAR")).AsString() != finYear) continue;
    const int m = static_cast<int>(leaveTrx.FieldByName(QStringLiteral("MONTH")).AsInteger());
    if (m < 1 || m > 12) continue;
    const QDate date = leaveTrx.FieldByName(QStringLiteral("DATE")).AsDate();
    if (!date.isValid() || (s.isValid() && date < s)) continue;
    if (leaveTrx.FieldByName(QStringLiteral("APPROVED")).AsString() != QLatin1String("Y")) continue;
    const double hours = leaveTrx.FieldByName(QStringLiteral("HOUR")).AsFloat();
    const double amount = leaveTrx.FieldByName(QStringLiteral("DAY")).AsFloat() +
                          (hourCode || hours == 0 ? hours : RoundDecimals(hours / hoursPerDay, 6));
    month[m - 1] = lastRow ? amount : month[m - 1] + amount;
  }
  for (int m = 0; m < 12; ++m) {
    const vh::Currency v = vh::Currency::fromDouble(month[m]);
    // For other codes each month's amount is added into that month and every later one. For
    // example, monthly amounts of 1, 0 and 2 give 1, 1 and 3.
    if (ownMonth)
      out[m] = v;
    else
      for (int k = m; k < 12; ++k) out[k] += v;
  }
  return out;
}

// The financial year under which a matrix code's rows are written; empty when no setup covers
// the period and the code does not follow the calendar year.
QString TChildCareObj::LeaveYearOfCode(const QString& leaveCode) {
  // Leaves ChildLeaveCode set to this code; callers that need their own value restore it.
  ChildLeaveCode = leaveCode;
  const int py = ChildPeriod.left(4).toInt();
  const int pm = ChildPeriod.mid(4, 2).toInt();
  if (IsAnniversaryYear()) {
    const QDate s = ServiceStartDate();
    // In an anniversary year, a service start month later than the period month (in a different
    // year) puts the period in the previous year. For example, period 202403 with a July service
    // start gives "2023".
    ChildFinYear = QString::number(s.isValid() && s.year() != py && s.month() > pm ? py - 1 : py);
    return ChildFinYear;
  }
  const bool found = LocateSetupForPeriod();
  const bool calendar = codeRow(leaveCode) && CodeTable->FieldByName(QStringLiteral("VAR_BUDGET")).AsString() == QLatin1String("C");
  // ChildFinYear comes from LocateSetupForPeriod, or is used as it stands when the code's
  // VAR_BUDGET is "C".
  return found || calendar ? ChildFinYear : QString();
}

vh::Currency TChildCareObj::MatrixDays(const QString& leaveCode, int year, db::Dataset& employee, db::Query& family,
                                       db::Query& matrix) {
  const QString empNo = employee.FieldByName(QStringLiteral("EMP_NO")).AsString();
  const ChildEmployee emp = EmployeeOn(employee, empNo);
  const std::vector<ChildRow> children = ReadChildren(family, empNo);
  const QDate yearStart(year, 1, 1), yearEnd(year, 12, 31);
  // Only the youngest child is looked at, even one without a birth date. Effective_Date_DOB takes
  // precedence over BIRTH_DATE.
  const ChildRow child = children.empty() ? ChildRow{} : children[0];
  const QDate childDate = child.Effective_Date_DOB.isValid() ? child.Effective_Date_DOB
                                                             : (child.BIRTH_DATE.isValid() ? child.BIRTH_DATE : ZeroDate());
  // Inclusive days to the year start, clamped at 0, divided by 365. For example, 1462 days gives
  // an age of about 4.005.
  const double days = std::max<qint64>(0, childDate.daysTo(yearStart) + 1);
  const vh::Currency age = vh::Currency::fromDouble(days / 365.0);
  const QDate s = ServiceStartDate(emp);
  // A service start inside the year gives its month number; otherwise the months from the service
  // start to year end are counted.
  const int months = yearStart <= s && s <= yearEnd ? s.month() : MonthsInclusive(s.isValid() ? s : ZeroDate(), yearEnd);
  const QString nationality = IsCitizenChild(child, QString()) ? QStringLiteral("L") : QStringLiteral("F");
  // Its own query: the engine's matrix query keeps the SQL the matrix step needs.
  db::Query q(matrix.connection());
  q.SQL = {QStringLiteral("SELECT * FROM LVMATRIX WHERE LEAVE_CODE=:LEAVE_CODE AND :MTH1>= FROM_MTH AND :MTH1 <=TO_MTH"),
           QStringLiteral("AND NATIONALITY=:NATIONALITY AND :AGE1>=FROM_AGE AND :AGE1 <= TO_AGE")};
  q.ParamByName(QStringLiteral("LEAVE_CODE"), leaveCode);
  q.ParamByName(QStringLiteral("AGE1"), age.toDouble());
  q.ParamByName(QStringLiteral("MTH1"), months);
  q.ParamByName(QStringLiteral("NATIONALITY"), nationality);
  q.Open();
  // No matching row grants zero days; otherwise the first row's DAYS counts.
  if (q.IsEmpty()) return vh::Currency();
  return vh::Currency::fromDouble(q.FieldByName(QStringLiteral("DAYS")).AsFloat());
}

}  // namespace vh::leave
