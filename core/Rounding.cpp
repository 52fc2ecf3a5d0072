// Rounding of day quantities and amounts.
#include "core/Rounding.h"

#include "core/FormatSettings.h"

#include <charconv>
#include <cmath>
#include <string>

namespace vh {

double RoundDecimals(int n, long double x) {
  std::int32_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  const long double h = x >= 0 ? 0.5L : -0.5L;
  const double t = static_cast<double>(p * x + h);
  // The two-decimal text step is what makes 0.495 round up; it must not
  // depend on the machine's locale, so it is written with "." by our own code.
  const std::string text = FixedDecimalText(t, 2);
  double back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  double r = std::trunc(back) / p;
  if (r > -1e-08 && r < 1e-08) r = 0;
  return r;
}

double RoundWhole(double x) {
  const std::string text = FixedDecimalText(x, 0);
  double back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  return back;
}

std::int64_t RoundUp(double x) {
  const double whole = std::trunc(x);
  return static_cast<std::int64_t>(whole) + (x - whole > 0 ? 1 : 0);
}

std::int64_t RoundHalfUpMin1(double x) {
  const double whole = std::trunc(x);
  if (whole == 0) return 1;
  return static_cast<std::int64_t>(whole) + (x - whole >= 0.5 ? 1 : 0);
}

}  // namespace vh
