// Rounding letters of the leave engine, computed on the fixed-point value itself.
#include "leave/entitlement/DayRounding.h"

#include <algorithm>

#include "core/Rounding.h"

namespace vh::leave {

namespace {

// One day in raw units: the fixed-point value carries four decimals, so 1.5 days is held as 15000
// and kHalf is half a day.
constexpr std::int64_t kDay = 10000;
constexpr std::int64_t kHalf = 5000;

// whole + step: the step is a part of a day in raw units.
vh::Currency days(std::int64_t whole, std::int64_t step) { return vh::Currency::fromRaw(whole * kDay + step); }

}  // namespace

// Only the magnitude is rounded and the sign is put back at the end. Worked case: raw 12345
// (1.2345 days) gives thousandths (12345 + 5) / 10 = 1235, whole 1 and f 23. From there 'R' gives
// 1, 'V' and 'S' give 1 because f < 25, 'A' gives 2 because f >= 1, and 'Q' gives 1.25.
vh::Currency RoundDays(const CustomerProfile& ids, const QString& letter, vh::Currency value) {
  const bool negative = value.raw() < 0;
  std::int64_t m = negative ? -value.raw() : value.raw();
  // The cut to one decimal is toward zero and happens before any rounding, so 12345 becomes 12000
  // and f can then only be a multiple of 10.
  if (ids.OneDecimalDays()) m = m / 1000 * 1000;
  // Three decimals, halves of the third away from zero; the third decimal is then dropped.
  const std::int64_t thousandths = (m + 5) / 10;
  const std::int64_t whole = thousandths / 1000;
  // The carry is already in whole. For example, 0.9995 gives thousandths 1000, so whole is 1 and f
  // is 0, and no letter sees 100 hundredths.
  const int f = static_cast<int>(thousandths % 1000 / 10);  // hundredths of a day, 0..99
  const QChar l = letter.isEmpty() ? QChar() : letter.at(0);
  vh::Currency r;
  switch (l.toLatin1()) {
    case 'F': r = days(whole, f * 100); break;
    case 'R': r = days(whole + (f >= 50 ? 1 : 0), 0); break;
    case 'C': r = days(whole, 0); break;
    case 'V':
    case 'W': r = f < 25 ? days(whole, 0) : f <= 74 ? days(whole, kHalf) : days(whole + 1, 0); break;
    case 'Z': r = f < 50 ? days(whole, 0) : f == 50 ? days(whole, kHalf) : days(whole + 1, 0); break;
    case 'X':
    case 'H': r = f == 0 ? days(whole, 0) : f <= 50 ? days(whole, kHalf) : days(whole + 1, 0); break;
    case 'A': r = days(whole + (f >= 1 ? 1 : 0), 0); break;
    case 'G': r = days(whole + (f >= 50 ? 1 : 0), 0); break;
    case 'L': r = days(whole, f >= 50 ? kHalf : 0); break;
    case 'Q':
      r = f == 0    ? days(whole, 0)
          : f <= 25 ? days(whole, 2500)
          : f <= 50 ? days(whole, kHalf)
          : f <= 75 ? days(whole, 7500)
                    : days(whole + 1, 0);
      break;
    case 'S': r = f < 25 ? days(whole, 0) : f <= 50 ? days(whole, kHalf) : days(whole + 1, 0); break;
    case 'K': r = f < 25 ? days(whole, 0) : f <= 75 ? days(whole, kHalf) : days(whole + 1, 0); break;
    default: r = days(whole, f * 100); break;
  }
  // Because the magnitude was rounded, 'C' on -1.6 gives -1 and 'A' on -1.2 gives -2.
  return negative ? -r : r;
}

// C and R are handled here on the full four decimals and never reach RoundDays, so the one-decimal
// cut does not apply to them. R takes 2.5 to 3 and -2.5 to -3.
vh::Currency RoundByCurrentMethod(const CustomerProfile& ids, const QString& currentMethod, vh::Currency value) {
  const char l = currentMethod.isEmpty() ? '\0' : currentMethod.at(0).toLatin1();
  const std::int64_t raw = value.raw();
  const std::int64_t m = raw < 0 ? -raw : raw;
  const std::int64_t sign = raw < 0 ? -1 : 1;
  switch (l) {
    case 'C': return vh::Currency::fromRaw(sign * (m / kDay * kDay));
    case 'R': return vh::Currency::fromRaw(sign * ((m + kHalf) / kDay * kDay));
    case 'V': case 'H': case 'S': case 'X': case 'W': case 'Q':
    case 'K': case 'L': case 'G': case 'A': case 'Z':
      return RoundDays(ids, QString(QLatin1Char(l)), value);
    // F, P, an empty method and any letter not listed fall here and return the value unchanged.
    default: return value;
  }
}

// Worked case: with YearStartIndex 100, HireMonthIndex 90 and TermMonthIndex 105, the result is
// 105 - 100 + 1 = 6 months. With a hire at 102 it would be 4.
std::int64_t LedgerMonthsOrRound(const LeaveContext& c, const QString& kind, vh::Currency value) {
  const QString& p = c.setup.PRORATE_METHOD;
  // The method must be exactly one character, so a longer PRORATE_METHOD that merely starts with D
  // is not a day-share method.
  const bool dayShare = p.size() == 1 && QByteArrayLiteral("DCWE").contains(p.at(0).toLatin1());
  if (dayShare && c.inYear.TermMonthIndex != 0)
    return c.inYear.TermMonthIndex - std::max(c.year.YearStartIndex, c.inYear.HireMonthIndex) + 1;
  if (kind == QLatin1String("R")) return RoundUp(value.toDouble());
  return RoundHalfUpMin1(value.toDouble());
}

}  // namespace vh::leave
