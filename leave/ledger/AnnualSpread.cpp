// The annual spread: the year's entitlement of a code given out month by month. Each month of
// service gets an equal share cut to hundredths; what the shares leave of the entitlement is
// handed out a hundredth at a time in the last months; the rounded running total never passes the
// rounded entitlement, and the setup's current method decides what TXTOTAL shows. Some proration
// methods give the whole entitlement at once, method N gives it in the last month and method P
// trues the last month up to it.
#include <QVariant>

#include <cstdlib>

#include "core/DateRoutines.h"
#include "core/Rounding.h"
#include "leave/entitlement/DayRounding.h"
#include "leave/ledger/LedgerRun.h"
#include "leave/year/EmployeeDates.h"

namespace vh::leave {

namespace {

bool oneOf(const QString& letter, const char* letters) {
  return letter.size() == 1 && QByteArray(letters).contains(letter.at(0).toLatin1());
}

// The nearest whole number of raw / unit, halves away from zero (a number written without
// decimals and read back).
std::int64_t nearest(std::int64_t raw, std::int64_t unit) {
  const std::int64_t m = std::llabs(raw);
  const std::int64_t r = (m + unit / 2) / unit;
  return raw < 0 ? -r : r;
}

}  // namespace

bool LedgerRun::IsUpFrontMethod() const {
  const QString& p = c.setup.PRORATE_METHOD;
  return oneOf(p, "FEWCVAN") || (p == QLatin1String("B") && c.inYear.ProrateMonths > 12);
}

void LedgerRun::PrepareSpread() {
  st.RoundedShare = st.Remainder = vh::Currency();
  st.RemainderStart = 0;
  const vh::Currency full = ent.full;
  const double fullDays = full.toDouble();
  const vh::Currency termMonths = c.inYear.TermServiceMonths;
  double n = 0;
  double share = 0;
  if (termMonths > vh::Currency() && termMonths < vh::Currency::fromWhole(12) && CutOffCode(c) > 50) {
    n = termMonths.toDouble();
    share = RoundDecimals(fullDays / n, 3);
  } else if (c.inYear.ProrateMonths < 12 && full > vh::Currency()) {
    if (c.inYear.ProrateMonths > 0)
      n = static_cast<double>(LedgerMonthsOrRound(c, QString(), vh::Currency::fromDouble(c.inYear.ProrateMonths)));
    if (n == 0) return;  // no month of service: nothing to share
    share = RoundDecimals(fullDays / n, 3);
  } else if (full > vh::Currency()) {
    n = 12;
    share = QString::number(fullDays / 12, 'f', 3).toDouble();
  } else {
    return;
  }
  st.RoundedShare = RoundDays(c.profile, QString(), vh::Currency::fromDouble(share));
  st.Remainder = full - vh::Currency::fromDouble(n * st.RoundedShare.toDouble());
  if (st.Remainder == vh::Currency()) return;

  // The hundredths the shares leave go to the last months of service.
  const int hundredths = static_cast<int>(nearest(st.Remainder.raw(), 100));
  const int absN = std::abs(hundredths);
  const int cutOff = CutOffCode(c);
  if (c.inYear.ProrateMonths < 12 && HireAndTermInYear(c)) {
    const bool includeTermMonth = oneOf(c.setup.PRORATE_METHOD, "DCWE") || cutOff >= 50 || cutOff == 0 ||
                                  cutOff < c.inYear.TermDay;
    st.RemainderStart = c.inYear.TermMonth - hundredths + (includeTermMonth ? 1 : 0);
  } else if (c.inYear.ProrateMonths < 12 && c.inYear.TermMonthIndex != 0) {
    st.RemainderStart = static_cast<int>(RoundHalfUpMin1(c.inYear.ProrateMonths)) - absN + 1;
  } else {
    st.RemainderStart = 12 - absN + 1;
  }
}

void LedgerRun::SpreadMonth() {
  const vh::Currency keepShare = st.RoundedShare;
  for (const char* f : {"ENTITLE_DAY", "TXTOTAL", "TXBF", "TXENTITLE", "TXBALANCE"}) set(f, vh::Currency());
  const vh::Currency full = ent.full;
  const QString& method = c.year.CurrentMethod;

  // Outside the months of service the month earns nothing and shows the running total so far.
  const std::int64_t served = LedgerMonthsOrRound(c, QStringLiteral("R"), vh::Currency::fromDouble(c.inYear.ProrateMonths));
  const bool hireAndTerm = HireAndTermInYear(c);
  if ((hireAndTerm && (st.MonthIndex < c.inYear.HireMonthIndex || st.MonthIndex > c.inYear.TermMonthIndex)) ||
      (c.year.YearEndIndex - st.MonthIndex >= served && c.inYear.TermMonth == 0) ||
      (st.MonthNo > served && c.inYear.TermYear > 0 && !hireAndTerm)) {
    set("ENTITLE_DAY", vh::Currency());
    WriteSpreadRowBySetup(st.RunningTotal);
    st.RoundedShare = keepShare;
    return;
  }

  vh::Currency day;
  const vh::Currency hundredth = vh::Currency::fromRaw(100);
  if (st.MonthNo >= st.RemainderStart && st.Remainder != vh::Currency()) {
    if (st.Remainder < vh::Currency()) {
      day = -hundredth;
      st.Remainder += hundredth;
    } else {
      day = hundredth;
      st.Remainder -= hundredth;
    }
  }
  if (c.profile.AnniversarySpread() && code == QLatin1String("ANNU")) {
    // The anniversary spread decides each month's amount.
    day = vh::Currency();
    st.RoundedShare = in.Spread[st.MonthNo - 1];
  }
  // The ceiling: a share that would lift the rounded total above the rounded entitlement is not
  // given; only the month's hundredth is.
  const vh::Currency t = day + st.SpreadTotal + st.RoundedShare;
  if (RoundDays(c.profile, method, full) >= RoundDays(c.profile, method, t)) {
    day += st.RoundedShare;
    st.SpreadTotal += day;
  }

  const QString letter = method.left(1);
  if (letter == QLatin1String("F")) {
    st.RunningTotal = st.SpreadTotal;
  } else if (letter == QLatin1String("R")) {
    st.RunningTotal = vh::Currency::fromWhole(nearest(st.SpreadTotal.raw(), 10000));
  } else if (letter == QLatin1String("C")) {
    st.RunningTotal = vh::Currency::fromWhole(st.SpreadTotal.raw() / 10000);
  } else if (oneOf(letter, "VHXWSQKLGAZ")) {
    st.RunningTotal = RoundDays(c.profile, letter, st.SpreadTotal);
  } else if (letter == QLatin1String("P")) {
    st.RunningTotal += day;
  }
  st.SpreadEarned += day;
  set("ENTITLE_DAY", day);
  if (c.config.LedgerHasEntitle1) {
    set("TXENTITLE_1", RoundDays(c.profile, method, st.SpreadEarned));
    set("TXADJU", LieuDaysToMonthEnd());
  }

  if (letter == QLatin1String("N")) {
    // The whole entitlement in the last month only.
    st.RunningTotal = st.MonthNo == 12 ? full : vh::Currency();
    set("ENTITLE_DAY", st.RunningTotal);
  } else if (IsUpFrontMethod()) {
    st.RunningTotal = RoundDays(c.profile, method, full);
    set("ENTITLE_DAY", st.FirstUpFront ? st.RunningTotal : vh::Currency());
    st.FirstUpFront = false;
  }
  WriteSpreadRowBySetup(st.RunningTotal);
  st.RoundedShare = keepShare;
}

vh::Currency LedgerRun::LieuRowToTerm(const LieuDay& lieu) const {
  if (c.inYear.TermDate.isValid() && c.inYear.TermDate < lieu.Date) return {};
  return vh::Currency::fromDouble(lieu.Days + lieu.Hours);
}

vh::Currency LedgerRun::LieuDaysToMonthEnd() {
  if (!lieuRows_) {
    // The same rows serve every month of the run; each month sums those up to its last day.
    lieuRows_.emplace();
    if (in.ReadLieuDays)
      for (const LieuDay& d : in.ReadLieuDays()) lieuRows_->emplace_back(d.Date, LieuRowToTerm(d));
  }
  const QDate monthEnd = LastDayOfMonth(LedgerMonthStart());
  vh::Currency sum;
  for (const auto& [date, days] : *lieuRows_)
    if (!(monthEnd < date)) sum += days;
  return sum;
}

}  // namespace vh::leave
