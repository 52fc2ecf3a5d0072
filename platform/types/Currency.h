// Fixed-point value with four decimals: money amounts and day quantities.
// Held as a 64-bit integer scaled by 10000 (5.0 days is 50000).
#pragma once

#include <cmath>
#include <cstdint>
#include <compare>

namespace vh {

class Currency {
 public:
  static constexpr std::int64_t Scale = 10000;

  constexpr Currency() = default;
  static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
  static constexpr Currency fromWhole(std::int64_t units) { return fromRaw(units * Scale); }
  // A computed number becomes a fixed-point value by scaling and rounding to
  // the nearest unit, ties to even (the conversion the leave engine relies on).
  static Currency fromDouble(double v) { return fromRaw(static_cast<std::int64_t>(std::nearbyint(v * Scale))); }

  constexpr std::int64_t raw() const { return raw_; }
  double toDouble() const { return static_cast<double>(raw_) / Scale; }

  constexpr Currency operator+(Currency o) const { return fromRaw(raw_ + o.raw_); }
  constexpr Currency operator-(Currency o) const { return fromRaw(raw_ - o.raw_); }
  constexpr Currency operator-() const { return fromRaw(-raw_); }
  Currency& operator+=(Currency o) { raw_ += o.raw_; return *this; }
  Currency& operator-=(Currency o) { raw_ -= o.raw_; return *this; }
  constexpr auto operator<=>(const Currency&) const = default;

 private:
  std::int64_t raw_ = 0;
};

}  // namespace vh
