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

// Only a single-character letter can match. An empty or longer letter never does, whatever the
// list holds.
bool oneOf(const QString& letter, const char* letters) {
  return letter.size() == 1 && QByteArray(letters).contains(letter.at(0).toLatin1());
}

vh::Currency years(double v) { return vh::Currency::fromDouble(v); }

// A number written with two decimals and read back.
double twoDecimals(double v) { return std::stod(FixedDecimalText(v, 2)); }

// Every calculation error leaves as std::runtime_error carrying the message text.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entitlement calculation

QDate EntitlementCalc::CutoffDate(const QDate& date) const {
  // Cut-off codes 50 and 15 move a date after the 15th to the first of the next month, so 20 March
  // becomes 1 April while 15 March stays. An invalid date is returned as it came.
  const int code = CutOffCode(c_);
  if (date.isValid() && (code == 50 || code == 15) && date.day() > 15) return FirstDayOfNextMonth(date);
  return date;
}

// This also stores the cut change date in ChangeDateCut, which PrepareServiceBands reads
// afterward. The index is year * 12 + month, so March 2024 gives 24291, and no change date gives
// 0.
int EntitlementCalc::ChangeMonthIndex() {
  c_.inYear.ChangeDateCut = CutoffDate(c_.emp.CHANGE_DATE);
  return c_.inYear.ChangeDateCut.isValid() ? c_.inYear.ChangeDateCut.year() * 12 + c_.inYear.ChangeDateCut.month() : 0;
}

// The row is kept in EntRow because AllocateAndProrate and the tail read its FULL and its
// entered-by-hand state. The special cases are tried in order and the first that applies gives the
// result.
double EntitlementCalc::CalcEntitlement(const EntitlementRow& row) {
  EntRow = row;
  const EmployeeRow& e = c_.emp;
  const bool annu = c_.key.ProcessLvCode == QLatin1String("ANNU");
  const QString& method = c_.setup.PRORATE_METHOD;
  const vh::Currency S = vh::Currency::fromWhole(c_.year.YearStartIndex), E = vh::Currency::fromWhole(c_.year.YearEndIndex);

  // The routines below start from the year's termination date, the value every calculation leaves
  // behind; set here so that the first code of an employee never starts from the previous
  // employee's termination.
  c_.inYear.TermDate = TermDateInYear(c_);
  // 1. Month points and the years of service at the termination or the year's end (Y0).
  c_.inYear.UseChangeDateCut = false;
  // H, P and T select how each date becomes a month point. The points are compared with the year's
  // start and end indexes as whole-month Currency values.
  c_.inYear.HireMonthPoint = MonthPointOf(c_, u'H', e.HIRED_DATE);
  c_.inYear.ChangeMonthPoint = MonthPointOf(c_, u'P', e.CHANGE_DATE);
  MonthPoint T = MonthPointOf(c_, u'T', e.TERMINATION_DATE);
  const MonthPoint H = c_.inYear.HireMonthPoint;
  // A termination inside the year counts service through it, otherwise service counts through the
  // year's end. For example, H 100 and T 111 give (111 - 100 + 1) / 12 = 1 year. A termination
  // outside the year is cleared so that later steps see none.
  if (S <= T && T <= E) {
    c_.inYear.AllocServiceYears = vh::Currency::fromDouble((T - H + vh::Currency::fromWhole(1)).toDouble() / 12);
  } else {
    c_.inYear.AllocServiceYears = vh::Currency::fromDouble((E - H + vh::Currency::fromWhole(1)).toDouble() / 12);
    T = MonthPoint();
  }
  c_.inYear.TermMonthPoint = T;

  // 2. The anniversary-scheme customer: the allocation prorated by its own month count, with the
  // monthly spread its ledger gives out; nothing further applies.
  if (c_.profile.AnniversarySpread()) {
    // This returns at once, so the hand-entered override, the U method and the final rounding of
    // the tail never apply to this customer.
    return AnniversarySpread(c_, AllocationTables{t_.Util, t_.Allocate, t_.Employee}, t_.Codes, QString());
  }

  double result = 0;
  const bool oldScheme = !e.OLD_LVSCHEME.isEmpty();
  const MonthPoint C = c_.inYear.ChangeMonthPoint;
  // The branches are tried in this order, and each one needs annual leave and, except in case 5's
  // SchemeChangeApplies test, an old scheme on the employee.
  if (annu && !c_.config.ServiceFromHire && IsProrateMethod(method) && e.CHANGE_DATE.isValid() &&
      e.CHANGE_DATE < c_.setup.START_DATE && oldScheme) {
    // 3. The change took effect before the leave year; service counts from it.
    result = SchemeChange(c_, t_).SchemeChangeEntitlement(QStringLiteral("S")).toDouble();
  } else if (annu && C.raw() != 0 && S <= C && C <= E && (IsProrateMethod(method) || IsAnniversaryYear(c_)) &&
             oldScheme) {
    // 4. A change inside the leave year of an annual leave prorated by months.
    result = SchemeChange(c_, t_).MonthSegments(*this).toDouble();
  } else if (annu && ((!c_.config.ServiceFromHire && oldScheme) || SchemeChange(c_, t_).SchemeChangeApplies(*this))) {
    // 5. The scheme-change split by dates.
    result = SchemeChange(c_, t_).SchemeChangeEntitlement(QStringLiteral("C")).toDouble();
  } else {
    // 6. The general path.
    c_.year.SchemeField = SchemeKeyField(c_.setup.CATEGORY);
    // The termination date is replaced by the service end date while the service months and bands
    // are worked out, and it is restored below for every method except A, B and Z.
    c_.inYear.TermDate = ServiceEndDate(c_);
    Get_ServiceMth(c_, QString());
    PrepareServiceBands();
    // Only the listed methods ask for the band lookup. With "FALSE", the other band rules in
    // AllocateAndProrate still run, and otherwise the bands set by PrepareServiceBands stand.
    result = AllocateAndProrate(oneOf(method, "FMNEVSYABZJWX") ? QStringLiteral("CALCENT") : QStringLiteral("FALSE"));
    if (!oneOf(method, "ABZ")) {
      c_.inYear.TermDate = TermDateInYear(c_);
      // A termination before the setup's START_DATE leaves no entitlement.
      if (c_.inYear.TermDate.isValid() && c_.inYear.TermDate < c_.setup.START_DATE) result = 0;
    }
  }

  // 8. The tail.
  if (c_.key.ProcessLvCode == QLatin1String("CSSICK") && c_.profile.IndiaSickRules() &&
      c_.inYear.IsEntitledFlag != QLatin1String("Y"))
    result = full();
  // The tail resets the state that later readers use: the year's termination date, the hire parts
  // and the service months recounted with "SKIP". It also sets TermMonthIndex to 0 when there is
  // no termination, which is the test LedgerMonthsOrRound makes.
  c_.inYear.UseChangeDateCut = false;
  c_.inYear.TermDate = TermDateInYear(c_);
  const QDate hire = effectiveHire();
  c_.inYear.HireYear = hire.year(), c_.inYear.HireMonth = hire.month(), c_.inYear.HireDay = hire.day();
  Get_ServiceMth(c_, QStringLiteral("SKIP"));
  if (!c_.inYear.TermDate.isValid()) c_.inYear.TermMonthIndex = 0;
  // Method U is priced from the leave history and returns before the hand-entered override and the
  // rounding.
  if (method == QLatin1String("U")) {
    // Priced by the segments of the change year; not rounded further.
    LeaveHistory history(t_.Npl.connection(), c_.Message);
    return history.BuildLeaveHistory(e.EMP_NO, e.OLD_LVSCHEME, e.LEAVE_SCHEME, e.CHANGE_DATE).toDouble();
  }
  // A hand-entered FULL replaces whatever any path computed, including the CSSICK tail above.
  if (EntRow.enteredByHand()) result = EntRow.FULL.toDouble();
  // The cut is toward zero, so 2.37 becomes 2.3 and -2.37 becomes -2.3. Every other customer gets
  // RoundDecimals to two places.
  if (c_.profile.OneDecimalDays()) return std::trunc(result * 10) / 10;
  return RoundDecimals(result, 2);
}

// ---------------------------------------------------------------------------------------------
// Allocation lookup

QString EntitlementCalc::employeeText(const QString& column) const {
  // A scheme column missing from EMPLOYEE raises db::DbError rather than pricing an empty scheme
  // code.
  db::Field* f = t_.Employee.FindField(column);
  if (!f) throw db::DbError(QStringLiteral("EMPLOYEE has no column %1 for the leave scheme").arg(column));
  return f->AsString();
}

QDate EntitlementCalc::effectiveHire() const { return EffectiveHireDate(c_); }

// Annual leave, except the SICKEXT walk, is located by service years; every other code is opened
// by leave code. Rows are then read from the current position while CODE equals walkCode.
std::vector<EntitlementCalc::Band> EntitlementCalc::positionAndRead(const QString& allocCode, const QString& walkCode) {
  bool found;
  // The lookups' own argument order (query, method, employee, leave code, allocation code,
  // field, period, service) and (query, country, mode, leave code, allocation code, filter).
  if (c_.key.ProcessLvCode == QLatin1String("ANNU") && walkCode != QLatin1String("SICKEXT"))
    found = t_.Util.LocateAllocation(t_.Allocate, c_.year.MethodCA, c_.key.ProcessEmpNo, c_.key.ProcessLvCode, allocCode,
                                     QStringLiteral("ENTILEMENT"), c_.key.ProcessPeriod, ServiceYearsValue);
  else
    found = t_.Util.OpenAllocationByLeave(t_.Allocate, c_.profile.CustId2Param, c_.year.MethodCA,
                                          walkCode == QLatin1String("SICKEXT") ? walkCode : c_.key.ProcessLvCode, allocCode,
                                          c_.config.SickLvEnt);
  std::vector<Band> rows;
  if (!found) return rows;  // the query stands wherever the failed search left it: price nothing
  db::Query& q = t_.Allocate;
  for (; !q.Eof(); q.Next()) {
    Band b{q.FieldByName(QStringLiteral("CODE")).AsString(), q.FieldByName(QStringLiteral("FROM")).AsFloat(),
           q.FieldByName(QStringLiteral("TO")).AsFloat(), q.FieldByName(QStringLiteral("ENTILEMENT")).AsFloat()};
    // The walk stops at the first row of another code, so only the contiguous run that starts at
    // the located row is priced.
    if (b.Code != walkCode) break;
    rows.push_back(b);
  }
  return rows;
}

// The first band whose From..To contains the service years wins, with both ends inclusive, and it
// sets BandTo. A band with To 0 is open-ended and matches any service at or above From, but leaves
// BandTo as it was. Worked case: with bands 0-5, 5-10 and 10-0, service 5 takes the first band and
// service 12 takes the third. When nothing matches, rows.size() is returned.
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

// For one-decimal customers, service is cut to whole years, so 4.75 is looked up as 4. When no
// band matches, the result is zero days.
vh::Currency EntitlementCalc::LookupSchemeEntitlement() {
  c_.inYear.AllocCode = AllocCodeForDate(employeeText(c_.year.SchemeField), effectiveHire());
  if (c_.profile.OneDecimalDays())
    ServiceYearsValue = vh::Currency::fromWhole(ServiceYearsValue.raw() / vh::Currency::Scale);
  const auto rows = positionAndRead(c_.inYear.AllocCode, c_.inYear.AllocCode);
  const std::size_t i = walk(rows);
  return i < rows.size() ? years(rows[i].Days) : vh::Currency();
}

vh::Currency EntitlementCalc::LookupCodeEntitlement(const QString& schemeCode) {
  const auto rows = positionAndRead(schemeCode, schemeCode);
  const std::size_t i = walk(rows);
  // The code's band is used for both the previous and the full value, so no anniversary split
  // applies to it.
  FullBand = PrevBand = i < rows.size() ? years(rows[i].Days) : vh::Currency();
  return FullBand;
}

// Service years are looked up as they stand here; AllocateAndProrate truncates them beforehand
// only in its CALCENT branch.
double EntitlementCalc::LookupBandEntitlement() {
  c_.inYear.AllocCode = AllocCodeForDate(employeeText(c_.year.SchemeField), effectiveHire());
  const auto rows = positionAndRead(c_.inYear.AllocCode, c_.inYear.AllocCode);
  const std::size_t i = walk(rows);
  FullBand = i < rows.size() ? years(rows[i].Days) : vh::Currency();
  const std::int64_t wholeYears = ServiceYearsValue.raw() / vh::Currency::Scale;
  PrevBand = FullBand;
  // Worked case: with bands 0-5 (14 days) and 5-10 (18 days), service 5.4 takes the second band,
  // with whole years 5. With no termination rule applying, the earlier band of the same scheme
  // ends at 5, so PrevBand becomes 14 while FullBand stays 18.
  if (i < rows.size() && TermInYear(c_) && wholeYears > rows[i].From && rows[i].To - rows[i].From > 1) {
    PrevBand = FullBand;
  } else if (i > 0 && i <= rows.size() && rows[i - 1].Code == employeeText(c_.year.SchemeField) &&
             rows[i - 1].To == static_cast<double>(wholeYears)) {
    PrevBand = years(rows[i - 1].Days);  // the employee crossed into the band in this year
  }
  return full();
}

void EntitlementCalc::PrepareServiceBands() {
  const EmployeeRow& e = c_.emp;
  const QDate& sd = c_.setup.START_DATE;
  const QDate& ed = c_.setup.END_DATE;
  c_.year.SchemeField = SchemeKeyField(c_.setup.CATEGORY);
  const QDate td = TermDateInYear(c_);
  // A termination inside the year that falls before the cut change date, with a change in the year
  // and an old scheme on file, is priced on OLD_LVSCHEME.
  if (!e.OLD_LVSCHEME.isEmpty() && inYear(ChangeMonthIndex()) && td.isValid() && IsDateInRange(td, sd, ed) &&
      td < c_.inYear.ChangeDateCut)
    c_.year.SchemeField = QStringLiteral("OLD_LVSCHEME");  // left before the change: priced on the old scheme
  c_.inYear.AnniversaryEve = LastAnniversaryEve(effectiveHire(), ed);
  const QDate hd = e.HIRED_DATE;
  auto look = [&](const QDate& to) {
    ServiceYearsValue = years(ServiceYears(c_, hd, to));
    return LookupSchemeEntitlement();
  };
  vh::Currency p, f;
  const QDate& ae = c_.inYear.AnniversaryEve;
  // The branches pick where the previous and full bands are looked up. A hire on or after the
  // year's start gives one lookup, at the year's end or at an earlier termination. For an earlier
  // hire, an anniversary eve inside the year splits the lookups: the previous band at the eve, and
  // the full band at the year's end or at a termination after the eve.
  if (td.isValid() && !(hd < sd)) {
    p = f = look(ed < td ? ed : td);
  } else if (!td.isValid() && !(hd < sd)) {
    p = f = look(ed);
  } else if (!td.isValid() && !(ed < ae)) {
    // The termination dates set in these branches last only while their lookups run; the end of
    // the method replaces them.
    c_.inYear.TermDate = ae;
    p = look(ae);
    f = look(ed);
  } else if (td.isValid() && !(ed < ae) && ae < td) {
    c_.inYear.TermDate = ae;
    p = look(ae);
    f = look(td);
  } else if (td.isValid() && !(ed < ae)) {
    c_.inYear.TermDate = td;
    p = f = look(td);
  } else if (!td.isValid()) {
    c_.inYear.TermDate = ed;
    p = f = look(ed);
  } else if (td.isValid()) {
    p = f = look(td);
  } else {
    fail("Error code L1000. Condition out of range!");
  }
  PrevBand = p;
  FullBand = f;
  // Only a termination on or before END_DATE is kept; any other leaves the termination date empty.
  c_.inYear.TermDate = td.isValid() && !(ed < td) ? td : QDate();
}

// ---------------------------------------------------------------------------------------------
// Proration

QDate EntitlementCalc::yearFirstDay() const { return QDate(c_.year.YearStartYear, c_.year.YearStartMonth, 1); }

// The last day of the year's end month, for example 29 February in a leap year.
QDate EntitlementCalc::yearLastDay() const {
  const QDate first(c_.year.YearEndYear, c_.year.YearEndMonth, 1);
  return QDate(first.year(), first.month(), first.daysInMonth());
}

// A share of the leave year; a leave year without days (or working days) has no share and is
// an error for the employee rather than a division by zero.
double EntitlementCalc::daysShare(qint64 n, qint64 d, const char* what) const {
  if (d == 0)
    fail(("Employee# " + c_.key.ProcessEmpNo + " Leave code " + c_.key.ProcessLvCode + " : the leave year has no " + what +
          "; no entitlement can be prorated").toStdString());
  return static_cast<double>(n) / d;
}

// The order is: a hand-entered FULL returns at once, then service years are set by method, then
// the first band rule that applies is used, then the value is prorated by method letter, and
// finally it is rounded for the customers that round.
double EntitlementCalc::AllocateAndProrate(const QString& mode) {
  const QString& method = c_.setup.PRORATE_METHOD;
  const QString& code = c_.key.ProcessLvCode;
  const CustomerProfile& ids = c_.profile;
  if (EntRow.enteredByHand()) {
    FullBand = PrevBand = EntRow.FULL;
    return EntRow.FULL.toDouble();
  }
  BandTo = vh::Currency();
  const QDate hire = effectiveHire();
  // Months from the hire month to the year's end month inclusive: a hire in April 2023 with a year
  // ending December 2024 gives 21 months, or 1.75, which RoundUp takes to whole years.
  if (method == QLatin1String("Y")) {
    const int months = c_.year.YearEndYear * 12 + c_.year.YearEndMonth - (hire.year() * 12 + hire.month()) + 1;
    ServiceYearsValue = vh::Currency::fromWhole(RoundUp(months / 12.0));
  } else if (ids.ServiceToToday()) {
    const vh::Currency worked = CountWorkingDays(c_.key.ProcessEmpNo, hire, c_.inYear.TermDate, vh::Currency::fromWhole(7));
    ServiceYearsValue = vh::Currency::fromWhole(RoundUp(worked.toDouble() / 365.25));
  } else {
    // Service months are written to two decimals before use, so 17 months gives 1.42 years.
    ServiceYearsValue = years(twoDecimals(c_.inYear.ServiceMonthValue / 12));
  }
  // This overrides whichever count was made above.
  if (method == QLatin1String("F") || ids.ServiceByCalendarYears())
    ServiceYearsValue = vh::Currency::fromWhole(RoundUp(MonthsInclusive(hire, c_.setup.END_DATE) / 12.0));

  // The bands: the first rule that applies.
  const bool entitledCode = c_.inYear.IsEntitledFlag == QLatin1String("Y");
  const bool sick = code == QLatin1String("SICK"), hosp = code == QLatin1String("HOSP");
  const bool indiaCsSick = code == QLatin1String("CSSICK") && ids.IndiaSickRules();
  // The first rule that matches sets the bands. Several of them take both bands from the row's
  // FULL. When none matches, the bands from PrepareServiceBands stay.
  if (SickEntitlementOn(c_) && sick) {
    LookupCodeEntitlement(employeeText(c_.year.SchemeField));
  } else if (c_.year.MethodCA == QLatin1String("H") && (hosp || sick)) {
    FullBand = PrevBand = EntRow.FULL;
  } else if (indiaCsSick) {
    LookupBandEntitlement();
  } else if (entitledCode && code != QLatin1String("ANNU")) {
    FullBand = PrevBand = EntRow.FULL;
  } else if (code == QLatin1String("SICKEXT")) {
    const auto rows = positionAndRead(QString(), QStringLiteral("SICKEXT"));
    const std::size_t i = walk(rows);
    FullBand = PrevBand = i < rows.size() ? years(rows[i].Days) : vh::Currency();
  } else if (c_.year.MethodCA == QLatin1String("Y") && sick) {
    FullBand = PrevBand = EntRow.FULL;
  } else if (mode == QLatin1String("CALCENT")) {
    if (ids.OneDecimalDays())
      ServiceYearsValue = vh::Currency::fromWhole(ServiceYearsValue.raw() / vh::Currency::Scale);
    LookupBandEntitlement();
  }

  // A CSSICK row that is not entitled returns the full band unprorated, skipping the final
  // rounding.
  if (code == QLatin1String("CSSICK") && ids.IndiaSickRules() && !entitledCode) return full();
  if (ids.ServiceToToday()) PrevBand = FullBand;
  if (method == QLatin1String("E"))
    PrevBand = FullBand;
  else if ((code == QLatin1String("HOSP") || code == QLatin1String("SICK")) && c_.year.MethodCA == QLatin1String("0"))
    return full();

  // The Currency form of the months is used only for the more-than-12 check below.
  const vh::Currency months = vh::Currency::fromDouble(c_.inYear.ProrateMonths);
  const int S = c_.year.YearStartIndex, E = c_.year.YearEndIndex;
  double result;
  if (code == QLatin1String("SICKEXT")) {
    result = full();
  } else if (oneOf(method, "FVSJX") || IsAnniversaryYear(c_)) {
    if (inYear(c_.inYear.HireMonthIndex) || inYear(c_.inYear.TermMonthIndex)) {
      result = full() * c_.inYear.ProrateMonths / 12;
      const QString letter = c_.year.CurrentMethod.left(1);
      if (letter == QLatin1String("R"))
        result = std::stod(FixedDecimalText(result, 0));
      else if (letter == QLatin1String("H") || letter == QLatin1String("Q"))
        result = RoundDays(ids, letter, vh::Currency::fromDouble(result)).toDouble();
    } else {
      result = full();
    }
  } else if (oneOf(method, "DWEC")) {
    if (c_.inYear.TermYear != 0) {  // as the service-month count left it
      result = TermDayProration();
    } else if (c_.inYear.HireMonthIndex >= S) {
      result = DayFraction(QStringLiteral("HIRED"), QString()) * full();
    } else if (CutOffCode(c_) == 95) {
      // Characters 5 and 6 of the period are its month, so "202405" gives 5. From the change or
      // hire month onward the full band applies, and before it the previous band.
      result = c_.key.ProcessPeriod.mid(4, 2).toInt() >= ChangeOrHireMonth() ? full() : prev();
    } else {
      result = FractionBeforeAnniversary() * prev() + DayFraction(QString(), QStringLiteral("ANNVERY")) * full();
    }
  } else {
    // For the month methods, a year that contains neither hire nor termination is split at the
    // anniversary month. With S 100, E 111 and anniversary 105, the result is 5/12 of the previous
    // band plus 7/12 of the full band.
    if (c_.inYear.TermYear != 0) {  // as the service-month count left it
      result = TermMonthProration();
    } else if (c_.inYear.HireMonthIndex >= S) {
      result = full() * c_.inYear.ProrateMonths / 12;
      if (months > vh::Currency::fromWhole(12))
        fail(("ERROR 903. Employee# " + c_.key.ProcessEmpNo + " Service month error!").toStdString());
    } else {
      const int a = AnniversaryMonthIndex(CutOffCode(c_) == 31);
      result = (a - S) / 12.0 * prev() + (E - a + 1) / 12.0 * full();
    }
  }
  // Rounding by CURRENT_METHOD happens only for customers that round and only after proration, so
  // a letter already applied above may be applied again.
  if (ids.RoundsEntitlement())
    result = RoundByCurrentMethod(ids, c_.year.CurrentMethod, vh::Currency::fromDouble(result)).toDouble();
  return result;
}

// The hire month index is stepped by 12 to the last anniversary month not past the year's end.
// Hire 90 with year end 111 gives 102. With a hire day of 2 or later and the late-day flag, the
// result is 103.
int EntitlementCalc::AnniversaryMonthIndex(bool lateDayNextMonth) const {
  int a = c_.inYear.HireMonthIndex;
  while (a + 12 <= c_.year.YearEndIndex) a += 12;
  if (lateDayNextMonth && c_.inYear.HireDay >= 2) return a + 1;
  return a;
}

// Hire 10 July 2019 with END_DATE 31 December 2024 gives 9 July 2024. A hire after END_DATE gives
// the day before the hire.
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
    return daysShare(WorkingDays(c_, from, to, c_.emp.DAY_WORK_PERWEEK).raw(),
                     WorkingDays(c_, from, yearLastDay(), c_.emp.DAY_WORK_PERWEEK).raw(),
                     "working days");
  // Calendar days up to the eve are counted together with NplDays over the same span, and the
  // total is divided by the setup year's length in days.
  const double n = DaysInclusive(from, to) + NplDays(c_, t_.Npl, from, to).toDouble();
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
    // The start is rebuilt from the hire parts, with the day clipped to the month's length, so a
    // hire day of 31 in a 30-day month starts on the 30th.
    const QDate first = IncMonths(c_.inYear.HireMonth - 1, QDate(c_.inYear.HireYear, 1, 1));
    from = QDate(first.year(), first.month(), std::min(c_.inYear.HireDay, first.daysInMonth()));
  }
  const QDate to = yearLastDay();
  const QDate until = mode == QLatin1String("TERM") ? c_.inYear.TermDate : to;
  if (c_.setup.PRORATE_METHOD == QLatin1String("W"))
    return daysShare(WorkingDays(c_, from, until, c_.emp.DAY_WORK_PERWEEK).raw(),
                     WorkingDays(c_, yearFirstDay(), to, c_.emp.DAY_WORK_PERWEEK).raw(),
                     "working days");
  const double n = DaysInclusive(from, until) + NplDays(c_, t_.Npl, from, until).toDouble();
  const qint64 yearDays = DaysInclusive(c_.setup.START_DATE, c_.setup.END_DATE);
  // The HIRED share divides by 366 only for a 366-day setup year and by 365 for any other length.
  // It has no zero check.
  if (mode == QLatin1String("HIRED")) return n / (yearDays == 366 ? 366 : 365);
  return daysShare(1, yearDays, "days") * n;
}

int EntitlementCalc::ChangeOrHireMonth() const {
  return c_.emp.CHANGE_DATE.isValid() ? c_.emp.CHANGE_DATE.month() : c_.emp.HIRED_DATE.month();
}

double EntitlementCalc::TermDayProration() {
  // The termination date is overwritten with the employee's termination or, when there is none,
  // with today. The DayFraction calls below read it in TERM mode.
  c_.inYear.TermDate = c_.emp.TERMINATION_DATE.isValid() ? c_.emp.TERMINATION_DATE : c_.Today();
  const QDate ae = LastAnniversaryEve(effectiveHire(), c_.setup.END_DATE);
  // A hire in the year, or a change cut in use, prorates the whole span on the full band, and no
  // anniversary split is made.
  if (c_.inYear.UseChangeDateCut || inYear(c_.inYear.HireMonthIndex)) return DayFraction(QStringLiteral("TERM"), QString()) * full();
  if (CutOffCode(c_) == 95)
    return DayFraction(QStringLiteral("TERM"), QStringLiteral("START")) * (ae < c_.inYear.TermDate ? full() : prev());
  if (ae < c_.inYear.TermDate)
    return DayFraction(QStringLiteral("TERM"), QStringLiteral("ANNVERY")) * full() + FractionBeforeAnniversary() * prev();
  return DayFraction(QStringLiteral("TERM"), QStringLiteral("START")) * full();
}

// Month proration up to a termination, where the cut-off code decides how much of the termination
// month counts. Worked case for code 50 with S 100, A 105, T 108 and day 20: the result is 5/12 of
// the previous band plus (3 + 1)/12 of the full band.
double EntitlementCalc::TermMonthProration() {
  const int S = c_.year.YearStartIndex;
  const int T = c_.inYear.TermMonthIndex, d = c_.inYear.TermDay, L = c_.inYear.TermMonthDays, code = CutOffCode(c_);
  const int A = AnniversaryMonthIndex(false), A1 = AnniversaryMonthIndex(true);
  if (inYear(c_.inYear.HireMonthIndex)) return full() * c_.inYear.ProrateMonths / 12;
  if (A <= T) {
    const double before = (A - S) / 12.0 * prev();
    switch (code) {
      case 31: return (A1 - S) / 12.0 * prev() + (T - A1 + (d == L ? 1 : 0)) / 12.0 * full();
      case 96: return before + (T - A + (d == L ? 1 : 0)) / 12.0 * full();
      case 97: return before + full() * (d >= 31 ? (T - A + 1) / 12.0 : (T - A) / 12.0 + d / 30.0 / 12.0);
      case 50: return before + (T - A + (d >= 15 ? 1 : 0)) / 12.0 * full();
      case 99: return before + (T - A + (d >= 15 ? 1 : 0.5)) / 12.0 * full();
      default:
        // A non-zero code greater than the termination day leaves the termination month out.
        if (code != 0 && code > d) return before + (T - A) / 12.0 * full();
        double a = A - S, b = T - A + 1;
        // With code 0, one month is dropped when the split adds up to exactly one more than the
        // counted service months.
        if (code == 0 && a + b - c_.inYear.ServiceMonthValue == 1) b -= 1;
        return a / 12 * prev() + b / 12 * full();
    }
  }
  // When the termination comes before the anniversary month, k is the part of the termination
  // month that counts. Under code 97, day 15 gives 0.5. With S 100, T 104, code 50 and day 10, the
  // result is 4/12 of the full band.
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
