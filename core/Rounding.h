// Rounding of day quantities and amounts, and the conversions between a number
// of days and the four-decimal fixed-point value.
#pragma once

#include "platform/types/Currency.h"

#include <cstdint>

namespace vh {

// x * 10^n plus one half (minus one half when x < 0), written with two decimals,
// read back, truncated toward zero and divided by 10^n: a scaled fraction from
// 0.495 upward in magnitude rounds away from zero. A result nearer to zero than
// 1e-08 is 0. n is 0..9.
double RoundDecimals(int n, long double x);
// The same with the arguments in (value, decimals) order, as the leave engine
// writes it; calls with two integers are ambiguous on purpose.
inline double RoundDecimals(long double x, int n) { return RoundDecimals(n, x); }
inline double RoundDecimals(double x, int n) { return RoundDecimals(n, static_cast<long double>(x)); }
inline double RoundDecimals(int n, double x) { return RoundDecimals(n, static_cast<long double>(x)); }

// x written with "##0" and read back: the nearest whole number, halves away from zero.
double RoundWhole(double x);
// Trunc(x) + 1 when x has a positive fraction, else Trunc(x).
std::int64_t RoundUp(double x);
// 1 when the whole part of x is 0; else Trunc(x) + 1 when Frac(x) >= 0.5, else Trunc(x).
std::int64_t RoundHalfUpMin1(double x);

// A computed number of days becomes a day quantity by scaling by 10000 and
// rounding to the nearest unit, ties to even; and back by dividing by 10000.
inline Currency DaysToCurrency(double days) { return Currency::fromDouble(days); }
inline double CurrencyToDays(Currency c) { return c.toDouble(); }

}  // namespace vh
