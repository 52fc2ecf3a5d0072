// Service months.
#include "leave/year/ServiceMonths.h"

#include <algorithm>
#include <stdexcept>

#include "core/DateRoutines.h"
#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/LeaveYear.h"

namespace vh::leave {

namespace {

bool oneOf(const QString& letter, const char* letters) {
  // Only a single letter can match: "" and "AB" are never one of "ABZ".
  return letter.size() == 1 && QByteArray(letters).contains(letter.at(0).toLatin1());
}

[[noreturn]] void employeeError(const LeaveContext& c, const QString& text) {
  throw std::runtime_error(("Employee# " + c.emp.EMP_NO + ' ' + text).toStdString());
}

class Counter {
 public:
  // The cut-off code is read once, when the Counter is built; Get_ServiceMth builds a new one per
  // call.
  explicit Counter(LeaveContext& c) : c_(c), code_(CutOffCode(c)) {}

  void Run(const QString& mode);

 private:
  LeaveContext& c_;
  const int code_;
  QDate hire_;  // the effective hire date

  bool methodABZ() const { return oneOf(c_.setup.PRORATE_METHOD, "ABZ"); }
  int yearEnd() const { return c_.year.YearEndYear * 12 + c_.year.YearEndMonth; }

  // Target := Target - S + offset, S the month index of Year/Month; offset by the start day.
  void CountFromStartMonth(int year, int month, int day, bool advance, double& target) {
    const int start = year * 12 + month;
    const int r = c_.inYear.HireMonthDays - day + 1;
    double offset = 1;
    bool adv = false;
    if (!((methodABZ() && code_ == 0) || code_ == 0 || c_.year.YearStartIndex > start)) {
      switch (code_) {
        case 99: offset = day <= 15 ? 1 : 0.5, adv = day > 15; break;
        case 50: offset = day <= 15 ? 1 : 0, adv = day > 15; break;
        case 96: offset = day == 1 ? 1 : day <= 15 ? 0.5 : 0, adv = day > 15; break;
        case 90: offset = day < 15 ? 1 : 0.5, adv = day >= 15; break;
        case 88: offset = day <= 15 ? 1 : 0.5; break;
        case 97: offset = day == 31 ? 1.0 / 30 : (31.0 - day) / 30; break;
        case 30:
        case 31: offset = day == 1 ? 1 : 0; break;
        default:
          // r is the number of days from the start day to the month's end. Codes of 98 and above
          // count the month when more than 15 days remain, else half. A lower code n counts it
          // fully only when n ≤ r: code 10 with a hire on 25 March has r = 7, so it counts 0.
          if (code_ >= 98) offset = r > 15 ? 1 : 0.5, adv = r <= 15;
          else offset = code_ <= r ? 1 : 0, adv = code_ > r;
      }
    }
    // With advance, HireMonth itself is moved on, so every later count in the same run reads the
    // moved month.
    if (adv && advance) ++c_.inYear.HireMonth;
    target = target - start + offset;
  }

  // Target := Target - S + offset for the leave year's first month, by the termination day.
  // When the end point already holds the termination day's cut, the first month counts fully:
  // a termination day is deducted once.
  void CountFromYearStart(int year, int month, int day, bool endAlreadyCut, double& target) {
    const int start = year * 12 + month;
    const int last = QDate(year, month, 1).daysInMonth();
    double offset = 1;
    // Here day is the termination day. Code 50 with a termination on the 10th adds 0 for the first
    // month.
    if (!((methodABZ() && code_ == 0) || code_ == 0 || endAlreadyCut)) {
      switch (code_) {
        case 30: offset = 1; break;
        case 31: {
          const QDate t = TermDateInYear(c_);
          offset = t.isValid() && t.day() == t.daysInMonth() ? 1 : 0;
          break;
        }
        case 50: offset = day >= 15 ? 1 : 0; break;
        case 96: offset = day == last ? 1 : day >= 15 ? 0.5 : 0; break;
        case 90: offset = day == last || day >= 15 ? 1 : 0.5; break;
        case 88: offset = day >= 15 ? 0.5 : 0; break;
        case 97: offset = std::min(day / 30.0, 1.0); break;
        default:
          offset = code_ >= 98 ? (day >= 15 ? 1 : 0.5) : (day >= code_ ? 1 : 0);
      }
    }
    target = target - start + offset;
  }

  // TermServiceMonths minus the months before fromIndex: 24300 with a hire index of 24291 leaves
  // 10.
  void WholeMonthStep(int fromIndex) { c_.inYear.TermServiceMonths = c_.inYear.TermServiceMonths - vh::Currency::fromWhole(fromIndex - 1); }

  void MonthPointMonths(const QString& mode);
  void AnniversaryMonths();
  void YearFractionMonths();
  void WorkingDayMonths();
};

void Counter::Run(const QString& mode) {
  // Termination and hire fields are reset each run, so nothing of the previous employee or code
  // feeds this count.
  c_.inYear.TermServiceMonths = vh::Currency();
  c_.inYear.TermYear = c_.inYear.TermMonth = c_.inYear.TermDay = c_.inYear.TermMonthIndex = 0;
  c_.inYear.HireMonthIndex = c_.inYear.HireMonthDays = c_.inYear.TermMonthDays = 0;
  hire_ = EffectiveHireDate(c_);
  if (!hire_.isValid()) employeeError(c_, QStringLiteral("has no hire date: no service months"));
  c_.inYear.HireYear = hire_.year();
  c_.inYear.HireMonth = hire_.month();
  c_.inYear.HireDay = hire_.day();
  c_.inYear.HireMonthDays = hire_.daysInMonth();
  c_.inYear.HireMonthIndex = c_.inYear.HireYear * 12 + c_.inYear.HireMonth;

  const QString& m = c_.setup.PRORATE_METHOD;
  // The anniversary rule with cut-off code 0 comes before any method letter.
  if (IsAnniversaryYear(c_) && code_ == 0) {
    AnniversaryMonths();
    // This also sets key.ProcessFinYear to the anniversary year's.
    if (c_.inYear.ProrateMonths <= 12)
      c_.inYear.ProrateMonths = static_cast<double>(AnniversaryYearMonths(c_.key, hire_, c_.emp.TERMINATION_DATE).raw() / 10000);
  } else if (c_.profile.AnniversarySpread() || oneOf(m, "PMNUF")) {
    MonthPointMonths(mode);
  } else if (m == QLatin1String("W")) {
    WorkingDayMonths();
  } else if (oneOf(m, "DCE")) {
    YearFractionMonths();
  } else if (m == QLatin1String("Y") || IsAnniversaryYear(c_) || oneOf(m, "SJVX")) {
    AnniversaryMonths();
  } else {
    // Never the previous employee's or code's months.
    c_.inYear.ServiceMonthValue = c_.inYear.ProrateMonths = 0;
    c_.message(QStringLiteral("Employee# ") + c_.emp.EMP_NO + QStringLiteral(" Leave code ") + c_.key.ProcessLvCode +
               QStringLiteral(" : proration method '") + m + QStringLiteral("' counts no service months"));
  }
  // Only ProrateMonths is capped at twelve; ServiceMonthValue keeps whatever its method produced.
  c_.inYear.ProrateMonths = std::min(c_.inYear.ProrateMonths, 12.0);
}

void Counter::MonthPointMonths(const QString& mode) {
  const EmployeeRow& e = c_.emp;
  const QDate startDate = ServiceStartDate(e);
  c_.inYear.ChangeMonthPoint = MonthPointOf(c_, u'P', e.CHANGE_DATE);
  c_.inYear.HireMonthPoint = MonthPointOf(c_, u'H', e.HIRED_DATE);
  const auto lo = vh::Currency::fromWhole(c_.year.YearStartIndex), hi = vh::Currency::fromWhole(c_.year.YearEndIndex);
  if (c_.inYear.ChangeMonthPoint.raw() != 0 && lo <= c_.inYear.ChangeMonthPoint && c_.inYear.ChangeMonthPoint <= hi &&
      IsProrateMethod(c_.setup.PRORATE_METHOD) && mode != QLatin1String("SKIP") && !e.OLD_LVSCHEME.isEmpty()) {
    // A change point of July 2024 (24295) in a year ending December 2024 (24300) gives 6 months to
    // the year end.
    c_.inYear.ServiceMonthValue = c_.inYear.ProrateMonths = c_.year.YearEndIndex - c_.inYear.ChangeMonthPoint.toDouble() + 1;
    return;
  }
  // TermInYear fills TermYear, TermMonth, TermDay and TermMonthDays, which the cut-off cases below
  // read.
  const bool termIn = TermInYear(c_);
  double end;
  if (termIn) {
    const double j = c_.inYear.TermYear * 12 + c_.inYear.TermMonth;
    const int td = c_.inYear.TermDay;
    const bool last = td == c_.inYear.TermMonthDays;
    switch (code_) {
      case 50: end = td >= 15 ? j : j - 1; break;
      // Code 96 with a termination on 10 June ends at the May index; on 20 June it ends half-way
      // through June.
      case 96: end = last ? j : td >= 15 ? j - 0.5 : j - 1; break;
      case 90: end = last || td >= 15 ? j : j - 0.5; break;
      case 88: end = last ? j : td >= 15 ? j - 0.5 : j - 1; break;
      case 98: end = td >= 15 ? j - 0.5 : j - 1; break;
      case 99: end = td >= 15 ? j : j - 0.5; break;
      case 97: end = td == 31 ? j : j - 1 + td / 30.0; break;
      case 30:
      case 31: end = last ? j : j - 1; break;
      default: end = code_ <= td ? j : j - 1;
    }
    // For these codes TermServiceMonths holds the termination month's index; for other codes it
    // keeps the value Run reset it to.
    if (QList<int>{50, 96, 90, 88, 98, 99, 97}.contains(code_)) c_.inYear.TermServiceMonths = vh::Currency::fromWhole(static_cast<int>(j));
  } else {
    end = yearEnd();
    c_.inYear.TermServiceMonths = vh::Currency::fromWhole(yearEnd());
  }
  // Both start at the end point. smv is counted without moving HireMonth and pm with it, so pm is
  // counted second.
  double smv = end, pm = end;
  const int h = c_.inYear.HireMonthIndex;
  if (HireAndTermInYear(c_)) {
    WholeMonthStep(h);
    CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, false, smv);
    CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, true, pm);
  } else if (!termIn) {
    WholeMonthStep(h);
    CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, false, smv);
    if (c_.inYear.HireYear < c_.year.YearStartYear) CountFromStartMonth(c_.year.YearStartYear, c_.year.YearStartMonth, 1, true, pm);
    else CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, true, pm);
  } else {
    // Code 99 steps whole months from the leave year's first month instead of the hire month.
    WholeMonthStep(code_ == 99 ? c_.year.YearStartYear * 12 + c_.year.YearStartMonth : h);
    CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, false, smv);
    CountFromStartMonth(c_.year.YearStartYear, c_.year.YearStartMonth, 1, true, pm);
  }
  c_.inYear.ServiceMonthValue = smv;
  c_.inYear.ProrateMonths = pm;
  // ANNU with code 0 and a termination replaces both counts with the monthly cycles from the
  // service start to the termination date.
  if (code_ == 0 && termIn && c_.key.ProcessLvCode == QLatin1String("ANNU"))
    c_.inYear.ServiceMonthValue = c_.inYear.ProrateMonths =
        CountMonthlyCycles(c_.setup.START_DATE, c_.setup.END_DATE, startDate, TermDateInYear(c_));
}

void Counter::AnniversaryMonths() {
  const int y0 = hire_.year(), m0 = hire_.month(), d0 = hire_.day();
  const bool termIn = TermInYear(c_);
  const double j = c_.inYear.TermYear * 12 + c_.inYear.TermMonth;
  const int td = c_.inYear.TermDay;
  const bool last = td == c_.inYear.TermMonthDays;
  if (IsAnniversaryYear(c_)) {
    double end = yearEnd();
    bool endCut = false;
    if (termIn) {
      switch (code_) {
        case 30: end = last ? j : j - 1; break;
        case 99: end = td >= 15 ? j : j - 0.5; break;
        case 88: end = last ? j : td < 15 ? j - 1 : j - 0.5; break;
        case 50: end = td >= 15 ? j : j - 1; break;
        default: end = j;
      }
      // For these codes the termination day is already in the end point, so CountFromYearStart
      // counts the first month fully.
      endCut = code_ == 30 || code_ == 99 || code_ == 88 || code_ == 50;
    }
    double smv = end, pm = end;
    if (HireAndTermInYear(c_)) {
      CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, false, smv);
      CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, true, pm);
    } else if (!termIn) {
      // pm is counted first and may move HireMonth, so the smv count on the next line reads the
      // moved month.
      CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, true, pm);
      CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, false, smv);
    } else {
      CountFromYearStart(c_.year.YearStartYear, c_.year.YearStartMonth, td, endCut, pm);
      CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, false, smv);
    }
    c_.inYear.ServiceMonthValue = smv;
    c_.inYear.ProrateMonths = pm;
    return;
  }

  double pm = yearEnd();
  if (termIn) {
    switch (code_) {
      case 30: pm = last ? j : j - 1; break;
      case 99: pm = td > 15 ? j : j - 0.5; break;
      case 50: pm = td >= 15 ? j : j - 1; break;
      default: pm = j;
    }
  }
  if (HireAndTermInYear(c_) || !termIn) CountFromStartMonth(c_.inYear.HireYear, c_.inYear.HireMonth, c_.inYear.HireDay, true, pm);
  else CountFromStartMonth(c_.year.YearStartYear, c_.year.YearStartMonth, 1, true, pm);
  c_.inYear.ProrateMonths = pm;

  const int py = PeriodFirstDay(c_.key.ProcessPeriod).year();
  const QString& m = c_.setup.PRORATE_METHOD;
  double smv;
  if (m == QLatin1String("S")) {
    // Method S counts years: with cut-off 15, a hire up to 15 July counts the period's year. Hired
    // 10 Jul 2020 with period 2024 gives 5; hired 20 Jul 2020 gives 4.
    if (c_.setup.CUT_OFF_DATE == 15) smv = (m0 < 7 || (m0 == 7 && d0 <= 15)) ? py - y0 + 1 : py - y0;
    else smv = m0 <= 6 ? py - y0 + 1 : py - y0;
    smv = std::max(smv, 0.0);
  } else if (m == QLatin1String("X")) {
    // Method X counts months from the hire month up to the leave year's first month, inclusive.
    smv = std::max(0, (c_.year.YearStartYear * 12 + c_.year.YearStartMonth) - (y0 * 12 + m0) + 1);
  } else if (m == QLatin1String("J")) {
    smv = std::max(0, c_.year.YearStartMonth > m0 ? c_.year.YearEndYear - y0 - 1 : c_.year.YearEndYear - y0 - 2);
  } else {
    // Here, and for S and J, ServiceMonthValue holds a count of years, not months.
    smv = py - c_.inYear.HireYear + 1;
  }
  c_.inYear.ServiceMonthValue = smv;
}

void Counter::YearFractionMonths() {
  const bool termIn = TermInYear(c_);
  const QDate yearLast = QDate(c_.year.YearEndYear, c_.year.YearEndMonth, 1).addMonths(1).addDays(-1);
  // A termination in the year ends service at ServiceEndDate; otherwise service runs to the leave
  // year's last calendar day.
  const QDate end = termIn ? ServiceEndDate(c_) : yearLast;
  c_.inYear.ServiceMonthValue = 12 * ServiceYears(c_, hire_, end);
  if (HireAndTermInYear(c_)) c_.inYear.ProrateMonths = 12 * ServiceYears(c_, hire_, ServiceEndDate(c_));
  else if (!termIn) c_.inYear.ProrateMonths = 12 * ServiceYears(c_, hire_, c_.setup.END_DATE);
  else c_.inYear.ProrateMonths = 12 * ServiceYears(c_, c_.setup.START_DATE, ServiceEndDate(c_));
}

void Counter::WorkingDayMonths() {
  const vh::Currency perWeek = c_.emp.DAY_WORK_PERWEEK;
  // More than seven days a week is reported and leaves the months unset.
  if (perWeek > vh::Currency::fromWhole(7)) {
    c_.message(QStringLiteral("Employee#") + c_.emp.EMP_NO + QStringLiteral(" Invalid DAY_WORK_PERWEEK!"));
    return;
  }
  if (perWeek <= vh::Currency()) employeeError(c_, QStringLiteral("works no days a week (DAY_WORK_PERWEEK 0): no working-day months"));
  auto cwd = [&](const QDate& from, const QDate& to) {
    return WorkingDays(c_, from, to, perWeek).toDouble();
  };
  const QDate yearFirst(c_.year.YearStartYear, c_.year.YearStartMonth, 1);
  const QDate yearLast = QDate(c_.year.YearEndYear, c_.year.YearEndMonth, 1).addMonths(1).addDays(-1);
  // Months are the share of the leave year's working days: 130 of 260 gives 6.
  const double wy = cwd(yearFirst, yearLast);
  if (wy <= 0) employeeError(c_, QStringLiteral("has a leave year without working days: no working-day months"));
  const bool termIn = TermInYear(c_);
  c_.inYear.ServiceMonthValue = 12 * cwd(hire_, termIn ? c_.inYear.TermDate : yearLast) / wy;
  if (HireAndTermInYear(c_)) c_.inYear.ProrateMonths = 12 * cwd(hire_, c_.inYear.TermDate) / wy;
  else if (!termIn) c_.inYear.ProrateMonths = 12 * cwd(hire_, c_.setup.END_DATE) / wy;
  else c_.inYear.ProrateMonths = 12 * cwd(c_.setup.START_DATE, c_.inYear.TermDate) / wy;
}

}  // namespace

ServiceStartField EffectiveHireDateField(const LeaveContext& c) {
  const EmployeeRow& e = c.emp;
  // The customer settings come first and always use the hire date; a stored ChangeDateCut comes
  // next.
  if (c.profile.MultiScheme() || c.profile.HireDateCutOff()) return ServiceStartField::HiredDate;
  if (c.inYear.UseChangeDateCut) return ServiceStartField::ChangeDateCut;
  // A scheme change before the setup start counts from the change date, unless ServiceFromHire is
  // set.
  if (!c.config.ServiceFromHire && SchemeChangedBefore(e.OLD_LVSCHEME, e.CHANGE_DATE, c.setup.START_DATE))
    return ServiceStartField::ChangeDate;
  if (e.CHANGE_DATE.isValid() && e.OLD_LVSCHEME.isEmpty()) return ServiceStartField::ChangeDate;
  return ServiceStartField::HiredDate;
}

QDate EffectiveHireDate(const LeaveContext& c) {
  switch (EffectiveHireDateField(c)) {
    // The stored cut date is used as it is, while ChangeDate and HiredDate both go through
    // CutOffStartDate.
    case ServiceStartField::ChangeDateCut: return c.inYear.ChangeDateCut;
    case ServiceStartField::ChangeDate: return CutOffStartDate(c, c.emp.CHANGE_DATE);
    case ServiceStartField::HiredDate: break;
  }
  return CutOffStartDate(c, c.emp.HIRED_DATE);
}

void Get_ServiceMth(LeaveContext& c, const QString& mode) { Counter(c).Run(mode); }

}  // namespace vh::leave
