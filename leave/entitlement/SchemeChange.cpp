// The scheme-change split of an annual-leave entitlement.
#include "leave/entitlement/SchemeChange.h"

#include <algorithm>

#include "core/DateRoutines.h"
#include "core/GlobalFunctions.h"
#include "leave/year/CutOffDates.h"
#include "leave/year/EmployeeDates.h"
#include "leave/year/LeaveYear.h"
#include "leave/year/ServiceAllocation.h"
#include "leave/year/ServiceMonths.h"

namespace vh::leave {

namespace {

// Column key of the old scheme, passed to the entitlement lookup for every segment priced before
// the change.
const QString kOld = QStringLiteral("OLD_LVSCHEME");

// Month index year × 12 + month, so that month counts are differences of indices; for example, 10
// May 2023 gives 24281. An invalid date gives 0.
double idx(const QDate& d) { return d.isValid() ? d.year() * 12 + d.month() : 0; }

// Both ends are inclusive, and an invalid date is never in range.
bool inRange(const QDate& d, const QDate& from, const QDate& to) { return d.isValid() && !(d < from) && !(to < d); }

}  // namespace

QString SchemeChange::newColumn() const { return SchemeKeyField(c_.setup.CATEGORY); }

QDate SchemeChange::newFrom(const QDate& alternative) const {
  // The new scheme's service length counts from the hire date when ServiceFromHire is set, and
  // otherwise from the given date (the change date or the day after the anniversary eve).
  return c_.config.ServiceFromHire ? c_.emp.HIRED_DATE : alternative;
}

double SchemeChange::sy(const QDate& from, const QDate& to) const { return ServiceYears(c_, from, to); }

double SchemeChange::price(const QString& column, double lengthYears, double fraction) {
  // AllocEntitlement reads the service years and the fraction from the shared context, so both are
  // stored before the lookup and stay there afterwards.
  c_.inYear.AllocServiceYears = vh::Currency::fromDouble(lengthYears);
  c_.inYear.ProrateMonths = std::max(0.0, fraction);
  // A negative fraction is clamped to 0, and the lookup is skipped.
  if (c_.inYear.ProrateMonths == 0) return 0;
  const vh::Currency full =
      AllocEntitlement(c_, AllocationTables{t_.Util, t_.Allocate, t_.Employee}, column, c_.inYear.AllocServiceYears);
  return full.toDouble() * c_.inYear.ProrateMonths;
}

vh::Currency SchemeChange::SchemeChangeEntitlement(const QString& method) {
  const EmployeeRow& e = c_.emp;
  const QDate& start = c_.setup.START_DATE;
  const QDate& end = c_.setup.END_DATE;
  // The segments are zeroed because each branch below sets only the segments it uses.
  Seg1 = Seg2 = Seg3 = 0;
  const QDate C = e.CHANGE_DATE;
  const QDate H = e.HIRED_DATE;
  const QDate AE = LastAnniversaryEve(H, end);
  const QDate T = TermDateInYear(c_);
  // E is the termination date when it falls inside the leave year, otherwise the year end; S is
  // the hire date when it falls inside the year, otherwise the year start.
  const QDate E = inRange(T, start, end) ? T : end;
  const QDate S = inRange(H, start, end) ? H : start;
  // The branch order matters. A change before the year, with service counted from the change, goes
  // to beforeYear first. Then a termination on or before the change is priced on the old scheme
  // only. Then a termination after the change goes to termAfter. With no termination, the split
  // depends on whether the change precedes the anniversary eve.
  if (!c_.config.ServiceFromHire && C.isValid() && C < start && !e.OLD_LVSCHEME.isEmpty())
    beforeYear(method, C, T);
  else if (T.isValid() && !(C < T))
    termBefore(H, S, E, T, AE);
  else if (T.isValid())
    termAfter(H, S, E, C, AE);
  else if (C < AE)
    beforeAnniv(H, S, E, C, AE);
  else
    afterAnniv(H, S, E, C, AE);
  const vh::Currency result = vh::Currency::fromDouble(Seg1 + Seg2 + Seg3);

  // price left its own service years and fraction in the shared context, so the change point, the
  // cut flag, the termination and the hire fields are reset here and the service months are
  // recomputed for the steps that follow.
  c_.inYear.ChangeMonthPoint = MonthPoint();
  c_.inYear.UseChangeDateCut = false;
  c_.inYear.TermDate = T;
  const QDate hire = EffectiveHireDate(c_);
  c_.inYear.HireYear = hire.year(), c_.inYear.HireMonth = hire.month(), c_.inYear.HireDay = hire.day();
  Get_ServiceMth(c_, QStringLiteral("SKIP"));
  // With no termination, the term month index is forced to 0.
  if (!c_.inYear.TermDate.isValid()) c_.inYear.TermMonthIndex = 0;
  return result;
}

void SchemeChange::termBefore(const QDate& H, const QDate& S, const QDate& E, const QDate& T, const QDate& AE) {
  // A termination before the anniversary eve gives one old-scheme segment. Otherwise the year
  // splits at the eve, and the service grows from H..AE to H..T.
  if (T < AE) {
    Seg1 = price(kOld, sy(H, T), sy(S, E));
  } else {
    Seg1 = price(kOld, sy(H, AE), sy(S, AE));
    Seg2 = price(kOld, sy(H, T), sy(AE.addDays(1), E));
  }
}

void SchemeChange::termAfter(const QDate& H, const QDate& S, const QDate& E, const QDate& C, const QDate& AE) {
  const QString nw = newColumn();
  const QDate& term = c_.emp.TERMINATION_DATE;
  // This test uses the raw TERMINATION_DATE, not T.
  if (term < AE) {
    Seg1 = price(kOld, sy(H, C.addDays(-1)), sy(S, C.addDays(-1)));
    Seg2 = price(nw, sy(newFrom(C), E), sy(C, E));
  } else if (AE < C) {
    Seg1 = price(kOld, sy(H, AE), sy(S, AE));
    Seg2 = price(kOld, sy(H, C.addDays(-1)), sy(AE.addDays(1), C.addDays(-1)));
    Seg3 = price(nw, sy(newFrom(C), E), sy(C, E));
  } else {
    Seg1 = price(kOld, sy(H, C.addDays(-1)), sy(S, C.addDays(-1)));
    Seg2 = price(nw, sy(newFrom(C), AE), sy(C, AE));
    // The segment after the anniversary is priced only when E is on or after the eve.
    if (!(E < AE)) Seg3 = price(nw, sy(newFrom(AE.addDays(1)), E), sy(AE.addDays(1), E));
  }
}

void SchemeChange::beforeAnniv(const QDate& H, const QDate& S, const QDate& E, const QDate& C, const QDate& AE) {
  const QString nw = newColumn();
  // Old scheme up to the day before the change, then the new scheme up to the eve, then the new
  // scheme after the eve at the longer service.
  Seg1 = price(kOld, sy(H, C.addDays(-1)), sy(S, C.addDays(-1)));
  Seg2 = price(nw, sy(newFrom(C), AE), sy(C, AE));
  Seg3 = price(nw, sy(newFrom(AE.addDays(1)), E), sy(AE.addDays(1), E));
}

void SchemeChange::afterAnniv(const QDate& H, const QDate& S, const QDate& E, const QDate& C, const QDate& AE) {
  // The change is on or after the anniversary eve, so the old scheme covers both sides of the
  // anniversary and the new scheme starts at C.
  Seg1 = price(kOld, sy(H, AE), sy(S, AE));
  Seg2 = price(kOld, sy(H, C.addDays(-1)), sy(AE.addDays(1), C.addDays(-1)));
  Seg3 = price(newColumn(), sy(newFrom(C), E), sy(C, E));
}

void SchemeChange::beforeYear(const QString& method, const QDate& C, const QDate& T) {
  const QDate& start = c_.setup.START_DATE;
  const QDate& end = c_.setup.END_DATE;
  const QString nw = newColumn();
  // The anniversary here is counted from the change date, not from the hire, and every segment is
  // priced on the new scheme.
  const QDate AE = LastAnniversaryEve(C, end);
  const QDate E = inRange(T, start, end) ? T : end;
  const QDate S = inRange(C, start, end) ? C : start;
  const bool dates = method == QLatin1String("C");
  // The end as a month index plus the cut-off fraction of E's month.
  const double xE = idx(E) + CutOffMonthFraction(CutOffCode(c_), E);
  auto seg = [&](const QDate& lenFrom, const QDate& lenTo, const QDate& fracFrom, const QDate& fracTo, double mLenFrom,
                 double mLenTo, double mFracFrom, double mFracTo) {
    // Method "C" measures by dates. Any other letter measures by month indices, where idx(AE) + 1
    // is the month after the eve.
    if (dates) return price(nw, sy(lenFrom, lenTo), sy(fracFrom, fracTo));
    return price(nw, YearFraction(mLenFrom, mLenTo), YearFraction(mFracFrom, mFracTo));
  };
  const bool termInYear = inRange(T, start, end);
  if (termInYear && AE < T) {
    // This fraction runs from the year start rather than S.
    Seg1 = seg(C, AE, start, AE, idx(C), idx(AE), idx(start), idx(AE));
    Seg2 = seg(C, E, AE.addDays(1), E, idx(C), xE, idx(AE) + 1, xE);
  } else if (termInYear) {
    Seg1 = seg(C, T, S, T, idx(C), xE, idx(S), xE);
  } else if (inRange(AE, start, end)) {
    Seg1 = seg(C, AE, S, AE, idx(C), idx(AE), idx(S), idx(AE));
    Seg2 = seg(C, E, AE.addDays(1), E, idx(C), xE, idx(AE) + 1, xE);
  } else {
    Seg1 = seg(C, E, S, E, idx(C), xE, idx(S), xE);
  }
}

// ---------------------------------------------------------------------------------------------

vh::Currency SchemeChange::MonthSegments(EntitlementCalc&) {
  Seg1 = Seg2 = Seg3 = 0;
  const double S = c_.year.YearStartIndex, E = c_.year.YearEndIndex;
  const double H = c_.inYear.HireMonthPoint.toDouble(), C = c_.inYear.ChangeMonthPoint.toDouble(), T = c_.inYear.TermMonthPoint.toDouble();
  const double Y0 = c_.inYear.AllocServiceYears.toDouble();
  const QString nw = newColumn();
  const double AH = MonthPointInYear(c_, u'H', false).toDouble();
  // Ent(scheme, years) x months / 12, with the service fields a lookup reads set first. A
  // segment of no months or fewer prices nothing.
  auto ent = [&](const QString& column, double yrs, double months) {
    // ent is used where the context holds months: months go in as ProrateMonths and are divided by
    // 12. For example, 3 months on a row of 18 days gives 4.5.
    c_.inYear.ServiceMonthValue = yrs * 12;
    c_.inYear.ProrateMonths = std::max(0.0, months);
    c_.inYear.AllocServiceYears = vh::Currency::fromDouble(yrs);
    if (c_.inYear.ProrateMonths == 0) return 0.0;
    return AllocEntitlement(c_, AllocationTables{t_.Util, t_.Allocate, t_.Employee}, column, c_.inYear.AllocServiceYears)
               .toDouble() * c_.inYear.ProrateMonths / 12;
  };
  // Years of a new-scheme lookup: the service from the hire, or from the change month when
  // service counts from the change.
  auto yn = [&](double a, double b, double fromHire) { return c_.config.ServiceFromHire ? fromHire : YearFraction(a, b); };

  c_.inYear.SameYearMonthPoint = c_.inYear.ChangeMonthPoint;
  const bool hiredInYear = cHire_Term_same_year(c_);
  bool afterAnniversary = false;
  // Here the service length Y0 stays unchanged on the old scheme, and there is no anniversary
  // split.
  if (hiredInYear) {
    if (T == 0) {  // B
      // Old scheme from H to C − 1, which is C − H months; new scheme from C to E inclusive. For
      // example, H = 3, C = 7, E = 12 gives 4 and 6 months.
      Seg1 = ent(kOld, Y0, C - H);
      Seg2 = ent(nw, yn(C, E, Y0), E - C + 1);
    } else if (T < C) {  // left before the change: every month from the hire on the old scheme
      Seg1 = ent(kOld, Y0, T - H + 1);
    } else {  // A (T = C), and a termination after the change month: the months C..T on the new scheme
      Seg1 = ent(kOld, Y0, C - H);
      Seg2 = ent(nw, yn(C, T, Y0), T - C + 1);
    }
  } else if (C <= AH) {
    if (T > C) {  // C
      Seg1 = ent(kOld, (C - H + 1) / 12, C - S);
      Seg2 = ent(nw, yn(C, AH, (AH - H) / 12), AH - C);
      Seg3 = ent(nw, yn(C, T, (T - H + 1) / 12), T - AH + 1);
    } else if (T > 0 && T < C) {  // D
      // Only Seg2 is set: the months S..T, at the service reached at the change.
      Seg2 = ent(kOld, (C - H) / 12, T - S + 1);
    } else if (T == C) {  // E
      Seg1 = ent(kOld, (C - H) / 12, C - S);
      Seg2 = ent(nw, yn(C, T, (C - H) / 12), 1);
    } else {  // F
      Seg1 = ent(kOld, (AH - H) / 12, C - S);
      Seg2 = ent(nw, yn(C, AH, (AH - H) / 12), AH - C);
      Seg3 = ent(nw, yn(C, E, (E - H + 1) / 12), E - AH + 1);
    }
  } else {
    afterAnniversary = true;
    if (T > C) {  // G
      Seg1 = ent(kOld, (AH - H) / 12, AH - S);
      // Both segments here are old-scheme.
      Seg2 = ent(kOld, (T - H + 1) / 12, T - AH + 1);
    } else if (T == C) {  // H
      Seg1 = ent(kOld, (AH - H) / 12, AH - S);
      Seg2 = ent(kOld, (C - H) / 12, C - AH);
      Seg3 = ent(nw, yn(C, T, (T - H + 1) / 12), 1);
    } else if (T == 0) {  // I
      Seg1 = ent(kOld, (AH - H) / 12, AH - S);
      Seg2 = ent(kOld, (C - H) / 12, C - AH);
      Seg3 = ent(nw, yn(C, E, (E - H + 1) / 12), E - C + 1);
    } else if (T < AH) {  // left before the anniversary and the change: the old scheme at the service reached
      Seg1 = ent(kOld, (T - H + 1) / 12, T - S + 1);
    } else {  // left after the anniversary, before the change: the old scheme on both sides (as G)
      Seg1 = ent(kOld, (AH - H) / 12, AH - S);
      Seg2 = ent(kOld, (T - H + 1) / 12, T - AH + 1);
    }
  }
  // Only in this branch is the change point cleared; SameYearMonthPoint keeps it.
  if (afterAnniversary) c_.inYear.ChangeMonthPoint = MonthPoint();
  return vh::Currency::fromDouble(Seg1 + Seg2 + Seg3);
}

bool SchemeChange::SchemeChangeApplies(EntitlementCalc& calc) {
  if (c_.emp.OLD_LVSCHEME.isEmpty()) return false;
  const int m = calc.ChangeMonthIndex();
  // The change month must lie within the year's indices, inclusive.
  if (!(c_.year.YearStartIndex <= m && m <= c_.year.YearEndIndex)) return false;
  const QDate td = TermDateInYear(c_);
  // A termination inside the year before the change cut rules the change out.
  if (inRange(td, c_.setup.START_DATE, c_.setup.END_DATE) && td < c_.inYear.ChangeDateCut) return false;
  return AnniversarySegments() > 1;
}

int SchemeChange::AnniversarySegments() {
  const QDate& start = c_.setup.START_DATE;
  const QDate term = TermDateInYear(c_);
  auto upTo = [&](const QDate& d) { return term.isValid() && term < d ? term : d; };
  // These fields are set for AnniversarySegments' own scheme and termination handling.
  c_.inYear.UseChangeDateCut = false;
  c_.year.SchemeField = kOld;
  c_.inYear.TermDate = c_.inYear.ChangeDateCut.addDays(-1);
  c_.inYear.AnniversaryEve = LastAnniversaryEve(EffectiveHireDate(c_), c_.setup.END_DATE);
  int answer;
  // The anniversary eve lies within the year and on or before the change cut.
  if (!(c_.inYear.ChangeDateCut < c_.inYear.AnniversaryEve) && !(c_.inYear.AnniversaryEve < start)) {
    c_.inYear.TermDate = upTo(c_.inYear.AnniversaryEve);
    c_.year.SchemeField = newColumn();
    c_.inYear.TermDate = upTo(c_.setup.END_DATE);
    // A cut on the first day of the year gives 1, otherwise 3; TermDate ends restored to the
    // termination in the year.
    answer = start == c_.inYear.ChangeDateCut ? 1 : 3;
    c_.inYear.TermDate = TermDateInYear(c_);
  } else {
    // The caller sees SchemeField on the new scheme and TermDate at the day before the cut, or at
    // the termination if that is earlier.
    c_.inYear.TermDate = upTo(c_.inYear.ChangeDateCut.addDays(-1));
    c_.year.SchemeField = newColumn();
    answer = 2;
  }
  return answer;
}

}  // namespace vh::leave
