// The entitlement calculation: the order in which the special cases are tried, the allocation
// lookup, the proration by method letter and the final rounding.
#include "leave/entitlement/EntitlementCalc.h"

#include <cmath>
#include <stdexcept>

#include "core/DateRoutines.h"
#include "core/FormatSettings.h"
#include "core/GlobalFunctions.h"
#include "core/Rounding.h"
#include "leave/entitlement/DayRounding.h"
#include "leave/history/LeaveHistory.h"
#include "leave/entitlement/SchemeChange.h"
#include "leave/year/AnniversarySpread.h"
#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

bool oneOf(const QString& letter, const char* letters) {
  return letter.size() == 1 && QByteArray(letters).contains(letter.at(0).toLatin1());
}

vh::Currency years(double v) { return vh::Currency::fromDouble(v); }

// A number written with two decimals and read back.
double twoDecimals(double v) { return std::stod(FixedDecimalText(v, 2)); }

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entitlement calculation

QDate EntitlementCalc::CutoffDate(const QDate& date) const {
  const int code = CutOffCode(c_);
  if (date.isValid() && (code == 50 || code == 15) && date.day() > 15) return FirstDayOfNextMonth(date);
  return date;
}

int EntitlementCalc::ChangeMonthIndex() {
  s_.ChangeDateCut = CutoffDate(c_.emp.CHANGE_DATE);
  return s_.ChangeDateCut.isValid() ? s_.ChangeDateCut.year() * 12 + s_.ChangeDateCut.month() : 0;
}

double EntitlementCalc::CalcEntitlement(const EntitlementRow& row) {
  EntRow = row;
  const EmployeeRow& e = c_.emp;
  const bool annu = s_.ProcessLvCode == QLatin1String("ANNU");
  const QString& method = c_.setup.PRORATE_METHOD;
  const vh::Currency S = vh::Currency::fromWhole(s_.YearStartIndex), E = vh::Currency::fromWhole(s_.YearEndIndex);

  // The routines below start from the year's termination date, the value every calculation leaves
  // behind; set here so that the first code of an employee never starts from the previous
  // employee's termination.
  s_.TermDate = TermDateInYear(c_);
  // 1. Month points and the years of service at the termination or the year's end (Y0).
  s_.UseChangeDateCut = false;
  s_.HireMonthPoint = MonthPointOf(c_, u'H', e.HIRED_DATE);
  s_.ChangeMonthPoint = MonthPointOf(c_, u'P', e.CHANGE_DATE);
  MonthPoint T = MonthPointOf(c_, u'T', e.TERMINATION_DATE);
  const MonthPoint H = s_.HireMonthPoint;
  if (S <= T && T <= E) {
    s_.AllocServiceYears = vh::Currency::fromDouble((T - H + vh::Currency::fromWhole(1)).toDouble() / 12);
  } else {
    s_.AllocServiceYears = vh::Currency::fromDouble((E - H + vh::Currency::fromWhole(1)).toDouble() / 12);
    T = MonthPoint();
  }
  s_.TermMonthPoint = T;

  // 2. The anniversary-scheme customer: the allocation prorated by its own month count, with the
  // monthly spread its ledger gives out; nothing further applies.
  if (c_.ids.CustIdParam == QLatin1String("RUXOBEN")) {
    if (!t_.Codes)
      fail(("Employee# " + s_.ProcessEmpNo + " Leave code " + s_.ProcessLvCode +
            " : the anniversary-scheme entitlement is not part of this version; not priced").toStdString());
    return AnniversarySpread(c_, AllocationTables{t_.Util, t_.Allocate, t_.Employee}, *t_.Codes, QString());
  }

  double result = 0;
  const bool oldScheme = !e.OLD_LVSCHEME.isEmpty();
  const MonthPoint C = s_.ChangeMonthPoint;
  if (annu && !s_.ServiceFromHire && IsProrateMethod(method) && e.CHANGE_DATE.isValid() &&
      e.CHANGE_DATE < c_.setup.START_DATE && oldScheme) {
    // 3. The change took effect before the leave year; service counts from it.
    result = SchemeChange(c_, t_).SchemeChangeEntitlement(QStringLiteral("S")).toDouble();
  } else if (annu && C.raw() != 0 && S <= C && C <= E && (IsProrateMethod(method) || IsAnniversaryYear(c_)) &&
             oldScheme) {
    // 4. A change inside the leave year of an annual leave prorated by months.
    result = SchemeChange(c_, t_).MonthSegments(*this).toDouble();
  } else if (annu && ((!s_.ServiceFromHire && oldScheme) || SchemeChange(c_, t_).SchemeChangeApplies(*this))) {
    // 5. The scheme-change split by dates.
    result = SchemeChange(c_, t_).SchemeChangeEntitlement(QStringLiteral("C")).toDouble();
  } else {
    // 6. The general path.
    s_.SchemeField = SchemeKeyField(c_.setup.CATEGORY);
    s_.TermDate = ServiceEndDate(c_);
    Get_ServiceMth(c_, QString());
    PrepareServiceBands();
    result = AllocateAndProrate(oneOf(method, "FMNEVSYABZJWX") ? QStringLiteral("CALCENT") : QStringLiteral("FALSE"));
    if (!oneOf(method, "ABZ")) {
      s_.TermDate = TermDateInYear(c_);
      if (s_.TermDate.isValid() && s_.TermDate < c_.setup.START_DATE) result = 0;
    }
  }

  // 8. The tail.
  if (s_.ProcessLvCode == QLatin1String("CSSICK") && c_.ids.CustId2Param == QLatin1String("INDIA") &&
      s_.IsEntitledFlag != QLatin1String("Y"))
    result = full();
  s_.UseChangeDateCut = false;
  s_.TermDate = TermDateInYear(c_);
  const QDate hire = effectiveHire();
  s_.HireYear = hire.year(), s_.HireMonth = hire.month(), s_.HireDay = hire.day();
  Get_ServiceMth(c_, QStringLiteral("SKIP"));
  if (!s_.TermDate.isValid()) s_.TermMonthIndex = 0;
  if (method == QLatin1String("U")) {
    // Priced by the segments of the change year; not rounded further.
    LeaveHistory history(t_.Npl.connection(), c_.Message);
    return history.BuildLeaveHistory(e.EMP_NO, e.OLD_LVSCHEME, e.LEAVE_SCHEME, e.CHANGE_DATE).toDouble();
  }
  if (EntRow.enteredByHand()) result = EntRow.FULL.toDouble();
  if (c_.ids.CustId1Param == QLatin1String("KOREA")) return std::trunc(result * 10) / 10;
  return RoundDecimals(result, 2);
}

// ---------------------------------------------------------------------------------------------
// Allocation lookup

QString EntitlementCalc::employeeText(const QString& column) const {
  db::Field* f = t_.Employee.FindField(column);
  if (!f) throw db::DbError(QStringLiteral("EMPLOYEE has no column %1 for the leave scheme").arg(column));
  return f->AsString();
}

QDate EntitlementCalc::effectiveHire() const { return EffectiveHireDate(c_); }

std::vector<EntitlementCalc::Band> EntitlementCalc::positionAndRead(const QString& allocCode, const QString& walkCode) {
  bool found;
  // The lookups' own argument order (query, method, employee, leave code, allocation code,
  // field, period, service) and (query, country, mode, leave code, allocation code, filter).
  if (s_.ProcessLvCode == QLatin1String("ANNU") && walkCode != QLatin1String("SICKEXT"))
    found = t_.Util.LocateAllocation(t_.Allocate, s_.MethodCA, s_.ProcessEmpNo, s_.ProcessLvCode, allocCode,
                                     QStringLiteral("ENTILEMENT"), s_.ProcessPeriod, ServiceYearsValue);
  else
    found = t_.Util.OpenAllocationByLeave(t_.Allocate, c_.ids.CustId2Param, s_.MethodCA,
                                          walkCode == QLatin1String("SICKEXT") ? walkCode : s_.ProcessLvCode, allocCode,
                                          s_.SickLvEnt);
  std::vector<Band> rows;
  if (!found) return rows;  // the query stands wherever the failed search left it: price nothing
  db::Query& q = t_.Allocate;
  for (; !q.Eof(); q.Next()) {
    Band b{q.FieldByName(QStringLiteral("CODE")).AsString(), q.FieldByName(QStringLiteral("FROM")).AsFloat(),
           q.FieldByName(QStringLiteral("TO")).AsFloat(), q.FieldByName(QStringLiteral("ENTILEMENT")).AsFloat()};
    if (b.Code != walkCode) break;
    rows.push_back(b);
  }
  return rows;
}

std::size_t EntitlementCalc::walk(const std::vector<Band>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Band& b = rows[i];
    if (years(b.From) <= ServiceYearsValue && ServiceYearsValue <= years(b.To)) {
      BandTo = years(b.To);
      return i;
    }
    if (years(b.From) <= ServiceYearsValue && b.To == 0) return i;
  }
  return rows.size();
}

vh::Currency EntitlementCalc::LookupSchemeEntitlement() {
  s_.AllocCode = AllocCodeForDate(employeeText(s_.SchemeField), effectiveHire());
  if (c_.ids.CustId1Param == QLatin1String("KOREA"))
    ServiceYearsValue = vh::Currency::fromWhole(ServiceYearsValue.raw() / vh::Currency::Scale);
  const auto rows = positionAndRead(s_.AllocCode, s_.AllocCode);
  const std::size_t i = walk(rows);
  return i < rows.size() ? years(rows[i].Days) : vh::Currency();
}

vh::Currency EntitlementCalc::LookupCodeEntitlement(const QString& schemeCode) {
  const auto rows = positionAndRead(schemeCode, schemeCode);
  const std::size_t i = walk(rows);
  FullBand = PrevBand = i < rows.size() ? years(rows[i].Days) : vh::Currency();
  return FullBand;
}

double EntitlementCalc::LookupBandEntitlement() {
  s_.AllocCode = AllocCodeForDate(employeeText(s_.SchemeField), effectiveHire());
  const auto rows = positionAndRead(s_.AllocCode, s_.AllocCode);
  const std::size_t i = walk(rows);
  FullBand = i < rows.size() ? years(rows[i].Days) : vh::Currency();
  const std::int64_t wholeYears = ServiceYearsValue.raw() / vh::Currency::Scale;
  PrevBand = FullBand;
  if (i < rows.size() && TermInYear(c_) && wholeYears > rows[i].From && rows[i].To - rows[i].From > 1) {
    PrevBand = FullBand;
  } else if (i > 0 && i <= rows.size() && rows[i - 1].Code == employeeText(s_.SchemeField) &&
             rows[i - 1].To == static_cast<double>(wholeYears)) {
    PrevBand = years(rows[i - 1].Days);  // the employee crossed into the band in this year
  }
  return full();
}

void EntitlementCalc::PrepareServiceBands() {
  const EmployeeRow& e = c_.emp;
  const QDate& sd = c_.setup.START_DATE;
  const QDate& ed = c_.setup.END_DATE;
  s_.SchemeField = SchemeKeyField(c_.setup.CATEGORY);
  const QDate td = TermDateInYear(c_);
  if (!e.OLD_LVSCHEME.isEmpty() && inYear(ChangeMonthIndex()) && td.isValid() && IsDateInRange(td, sd, ed) &&
      td < s_.ChangeDateCut)
    s_.SchemeField = QStringLiteral("OLD_LVSCHEME");  // left before the change: priced on the old scheme
  s_.AnniversaryEve = LastAnniversaryEve(effectiveHire(), ed);
  const QDate hd = e.HIRED_DATE;
  auto look = [&](const QDate& to) {
    ServiceYearsValue = years(ServiceYears(c_, hd, to));
    return LookupSchemeEntitlement();
  };
  vh::Currency p, f;
  const QDate& ae = s_.AnniversaryEve;
  if (td.isValid() && !(hd < sd)) {
    p = f = look(ed < td ? ed : td);
  } else if (!td.isValid() && !(hd < sd)) {
    p = f = look(ed);
  } else if (!td.isValid() && !(ed < ae)) {
    s_.TermDate = ae;
    p = look(ae);
    f = look(ed);
  } else if (td.isValid() && !(ed < ae) && ae < td) {
    s_.TermDate = ae;
    p = look(ae);
    f = look(td);
  } else if (td.isValid() && !(ed < ae)) {
    s_.TermDate = td;
    p = f = look(td);
  } else if (!td.isValid()) {
    s_.TermDate = ed;
    p = f = look(ed);
  } else if (td.isValid()) {
    p = f = look(td);
  } else {
    fail("Error code L1000. Condition out of range!");
  }
  PrevBand = p;
  FullBand = f;
  s_.TermDate = td.isValid() && !(ed < td) ? td : QDate();
}

// ---------------------------------------------------------------------------------------------
// Proration

QDate EntitlementCalc::yearFirstDay() const { return QDate(s_.YearStartYear, s_.YearStartMonth, 1); }

QDate EntitlementCalc::yearLastDay() const {
  const QDate first(s_.YearEndYear, s_.YearEndMonth, 1);
  return QDate(first.year(), first.month(), first.daysInMonth());
}

// A share of the leave year; a leave year without days (or working days) has no share and is
// an error for the employee rather than a division by zero.
double EntitlementCalc::daysShare(qint64 n, qint64 d, const char* what) const {
  if (d == 0)
    fail(("Employee# " + s_.ProcessEmpNo + " Leave code " + s_.ProcessLvCode + " : the leave year has no " + what +
          "; no entitlement can be prorated").toStdString());
  return static_cast<double>(n) / d;
}

double EntitlementCalc::AllocateAndProrate(const QString& mode) {
  const QString& method = c_.setup.PRORATE_METHOD;
  const QString& code = s_.ProcessLvCode;
  const CustomerIds& ids = c_.ids;
  if (EntRow.enteredByHand()) {
    FullBand = PrevBand = EntRow.FULL;
    return EntRow.FULL.toDouble();
  }
  BandTo = vh::Currency();
  const QDate hire = effectiveHire();
  if (method == QLatin1String("Y")) {
    const int months = s_.YearEndYear * 12 + s_.YearEndMonth - (hire.year() * 12 + hire.month()) + 1;
    ServiceYearsValue = vh::Currency::fromWhole(RoundUp(months / 12.0));
  } else if (ids.CustIdParam == QLatin1String("QUENTARIVOLMBERG")) {
    const vh::Currency worked = CountWorkingDays(s_.ProcessEmpNo, hire, s_.TermDate, vh::Currency::fromWhole(7));
    ServiceYearsValue = vh::Currency::fromWhole(RoundUp(worked.toDouble() / 365.25));
  } else {
    ServiceYearsValue = years(twoDecimals(s_.ServiceMonthValue / 12));
  }
  if (method == QLatin1String("F") || ids.CustId2Param == QLatin1String("SOLVARK"))
    ServiceYearsValue = vh::Currency::fromWhole(RoundUp(MonthsInclusive(hire, c_.setup.END_DATE) / 12.0));

  // The bands: the first rule that applies.
  const bool entitledCode = s_.IsEntitledFlag == QLatin1String("Y");
  const bool sick = code == QLatin1String("SICK"), hosp = code == QLatin1String("HOSP");
  const bool indiaCsSick = code == QLatin1String("CSSICK") && ids.CustId2Param == QLatin1String("INDIA");
  if (SickEntitlementOn(s_) && sick) {
    LookupCodeEntitlement(employeeText(s_.SchemeField));
  } else if (s_.MethodCA == QLatin1String("H") && (hosp || sick)) {
    FullBand = PrevBand = EntRow.FULL;
  } else if (indiaCsSick) {
    LookupBandEntitlement();
  } else if (entitledCode && code != QLatin1String("ANNU")) {
    FullBand = PrevBand = EntRow.FULL;
  } else if (code == QLatin1String("SICKEXT")) {
    const auto rows = positionAndRead(QString(), QStringLiteral("SICKEXT"));
    const std::size_t i = walk(rows);
    FullBand = PrevBand = i < rows.size() ? years(rows[i].Days) : vh::Currency();
  } else if (s_.MethodCA == QLatin1String("Y") && sick) {
    FullBand = PrevBand = EntRow.FULL;
  } else if (mode == QLatin1String("CALCENT")) {
    if (ids.CustId1Param == QLatin1String("KOREA"))
      ServiceYearsValue = vh::Currency::fromWhole(ServiceYearsValue.raw() / vh::Currency::Scale);
    LookupBandEntitlement();
  }

  if (code == QLatin1String("CSSICK") && ids.CustId2Param == QLatin1String("INDIA") && !entitledCode) return full();
  if (ids.CustIdParam == QLatin1String("QUENTARIVOLMBERG")) PrevBand = FullBand;
  if (method == QLatin1String("E"))
    PrevBand = FullBand;
  else if ((code == QLatin1String("HOSP") || code == QLatin1String("SICK")) && s_.MethodCA == QLatin1String("0"))
    return full();

  const vh::Currency months = vh::Currency::fromDouble(s_.ProrateMonths);
  const int S = s_.YearStartIndex, E = s_.YearEndIndex;
  double result;
  if (code == QLatin1String("SICKEXT")) {
    result = full();
  } else if (oneOf(method, "FVSJX") || IsAnniversaryYear(c_)) {
    if (inYear(s_.HireMonthIndex) || inYear(s_.TermMonthIndex)) {
      result = full() * s_.ProrateMonths / 12;
      const QString letter = s_.CurrentMethod.left(1);
      if (letter == QLatin1String("R"))
        result = std::stod(FixedDecimalText(result, 0));
      else if (letter == QLatin1String("H") || letter == QLatin1String("Q"))
        result = RoundDays(ids, letter, vh::Currency::fromDouble(result)).toDouble();
    } else {
      result = full();
    }
  } else if (oneOf(method, "DWEC")) {
    if (s_.TermYear != 0) {  // as the service-month count left it
      result = TermDayProration();
    } else if (s_.HireMonthIndex >= S) {
      result = DayFraction(QStringLiteral("HIRED"), QString()) * full();
    } else if (CutOffCode(c_) == 95) {
      result = s_.ProcessPeriod.mid(4, 2).toInt() >= ChangeOrHireMonth() ? full() : prev();
    } else {
      result = FractionBeforeAnniversary() * prev() + DayFraction(QString(), QStringLiteral("ANNVERY")) * full();
    }
  } else {
    if (s_.TermYear != 0) {  // as the service-month count left it
      result = TermMonthProration();
    } else if (s_.HireMonthIndex >= S) {
      result = full() * s_.ProrateMonths / 12;
      if (months > vh::Currency::fromWhole(12))
        fail(("ERROR 903. Employee# " + s_.ProcessEmpNo + " Service month error!").toStdString());
    } else {
      const int a = AnniversaryMonthIndex(CutOffCode(c_) == 31);
      result = (a - S) / 12.0 * prev() + (E - a + 1) / 12.0 * full();
    }
  }
  if (ids.CustIdParam == QLatin1String("PELLAW") || ids.CustIdParam == QLatin1String("ROUND_LEAVE"))
    result = RoundByCurrentMethod(ids, s_.CurrentMethod, vh::Currency::fromDouble(result)).toDouble();
  return result;
}

int EntitlementCalc::AnniversaryMonthIndex(bool lateDayNextMonth) const {
  int a = s_.HireMonthIndex;
  while (a + 12 <= s_.YearEndIndex) a += 12;
  if (lateDayNextMonth && s_.HireDay >= 2) return a + 1;
  return a;
}

QDate EntitlementCalc::AnniversaryEveInYear() const {
  QDate d = effectiveHire();
  if (!d.isValid()) return d;
  while (!(c_.setup.END_DATE < IncYears(1, d))) d = IncYears(1, d);
  return d.addDays(-1);
}

double EntitlementCalc::FractionBeforeAnniversary() {
  const QDate from = yearFirstDay();
  const QDate to = AnniversaryEveInYear();
  if (c_.setup.PRORATE_METHOD == QLatin1String("W"))
    return daysShare(CountWorkingDays(s_.ProcessEmpNo, from, to, c_.emp.DAY_WORK_PERWEEK).raw(),
                     CountWorkingDays(s_.ProcessEmpNo, from, yearLastDay(), c_.emp.DAY_WORK_PERWEEK).raw(),
                     "working days");
  const double n = DaysInclusive(from, to) + NplDays(s_, t_.Npl, from, to).toDouble();
  const qint64 d = DaysInclusive(c_.setup.START_DATE, c_.setup.END_DATE);
  return daysShare(1, d, "days") * n;
}

double EntitlementCalc::DayFraction(const QString& mode, const QString& startKind) {
  QDate from;
  if (startKind == QLatin1String("START"))
    from = yearFirstDay();
  else if (startKind == QLatin1String("ANNVERY"))
    from = AnniversaryEveInYear().addDays(1);
  else {
    const QDate first = IncMonths(s_.HireMonth - 1, QDate(s_.HireYear, 1, 1));
    from = QDate(first.year(), first.month(), std::min(s_.HireDay, first.daysInMonth()));
  }
  const QDate to = yearLastDay();
  const QDate until = mode == QLatin1String("TERM") ? s_.TermDate : to;
  if (c_.setup.PRORATE_METHOD == QLatin1String("W"))
    return daysShare(CountWorkingDays(s_.ProcessEmpNo, from, until, c_.emp.DAY_WORK_PERWEEK).raw(),
                     CountWorkingDays(s_.ProcessEmpNo, yearFirstDay(), to, c_.emp.DAY_WORK_PERWEEK).raw(),
                     "working days");
  const double n = DaysInclusive(from, until) + NplDays(s_, t_.Npl, from, until).toDouble();
  const qint64 yearDays = DaysInclusive(c_.setup.START_DATE, c_.setup.END_DATE);
  if (mode == QLatin1String("HIRED")) return n / (yearDays == 366 ? 366 : 365);
  return daysShare(1, yearDays, "days") * n;
}

int EntitlementCalc::ChangeOrHireMonth() const {
  return c_.emp.CHANGE_DATE.isValid() ? c_.emp.CHANGE_DATE.month() : c_.emp.HIRED_DATE.month();
}

double EntitlementCalc::TermDayProration() {
  s_.TermDate = c_.emp.TERMINATION_DATE.isValid() ? c_.emp.TERMINATION_DATE : c_.Now.date();
  const QDate ae = LastAnniversaryEve(effectiveHire(), c_.setup.END_DATE);
  if (s_.UseChangeDateCut || inYear(s_.HireMonthIndex)) return DayFraction(QStringLiteral("TERM"), QString()) * full();
  if (CutOffCode(c_) == 95)
    return DayFraction(QStringLiteral("TERM"), QStringLiteral("START")) * (ae < s_.TermDate ? full() : prev());
  if (ae < s_.TermDate)
    return DayFraction(QStringLiteral("TERM"), QStringLiteral("ANNVERY")) * full() + FractionBeforeAnniversary() * prev();
  return DayFraction(QStringLiteral("TERM"), QStringLiteral("START")) * full();
}

double EntitlementCalc::TermMonthProration() {
  const int S = s_.YearStartIndex;
  const int T = s_.TermMonthIndex, d = s_.TermDay, L = s_.TermMonthDays, code = CutOffCode(c_);
  const int A = AnniversaryMonthIndex(false), A1 = AnniversaryMonthIndex(true);
  if (inYear(s_.HireMonthIndex)) return full() * s_.ProrateMonths / 12;
  if (A <= T) {
    const double before = (A - S) / 12.0 * prev();
    switch (code) {
      case 31: return (A1 - S) / 12.0 * prev() + (T - A1 + (d == L ? 1 : 0)) / 12.0 * full();
      case 96: return before + (T - A + (d == L ? 1 : 0)) / 12.0 * full();
      case 97: return before + full() * (d >= 31 ? (T - A + 1) / 12.0 : (T - A) / 12.0 + d / 30.0 / 12.0);
      case 50: return before + (T - A + (d >= 15 ? 1 : 0)) / 12.0 * full();
      case 99: return before + (T - A + (d >= 15 ? 1 : 0.5)) / 12.0 * full();
      default:
        if (code != 0 && code > d) return before + (T - A) / 12.0 * full();
        double a = A - S, b = T - A + 1;
        if (code == 0 && a + b - s_.ServiceMonthValue == 1) b -= 1;
        return a / 12 * prev() + b / 12 * full();
    }
  }
  double k;
  switch (code) {
    case 31: k = d == L ? 1 : 0; break;
    case 99: k = d >= 15 ? 1 : 0.5; break;
    case 50: k = d >= 15 ? 1 : 0; break;
    case 97: k = d >= 31 ? 1 : d / 30.0; break;
    case 0: k = 1; break;
    default: k = code <= d ? 1 : 0;
  }
  return (T - S + k) / 12.0 * full();
}

}  // namespace vh::leave
