#pragma once

#include <cstdint>
#include <numbers>

namespace tastenmeister {

// The little arithmetic the sound needs, done here rather than in libm: the
// library's sine brings its code and tables into memory 64 kB at a time, for
// a tone that only ever asks for one turn of it.

// sin(2 pi turns), to within 1e-14.
inline double sineOfTurns(double turns) {
  double r = turns - static_cast<double>(static_cast<int64_t>(turns));
  if (r > 0.5) {
    r -= 1.0;
  } else if (r < -0.5) {
    r += 1.0;
  }
  // Mirrored into the quarter turn either side of 0, where the series is short.
  if (r > 0.25) {
    r = 0.5 - r;
  } else if (r < -0.25) {
    r = -0.5 - r;
  }
  const double x = 2 * std::numbers::pi * r;
  const double x2 = x * x;
  // Taylor's series up to x^19: the next term is below 3e-16 at a quarter
  // turn, so that the sine never exceeds 1.
  double sum = -1.0 / 121645100408832000.0;
  sum = sum * x2 + 1.0 / 355687428096000.0;
  sum = sum * x2 - 1.0 / 1307674368000.0;
  sum = sum * x2 + 1.0 / 6227020800.0;
  sum = sum * x2 - 1.0 / 39916800.0;
  sum = sum * x2 + 1.0 / 362880.0;
  sum = sum * x2 - 1.0 / 5040.0;
  sum = sum * x2 + 1.0 / 120.0;
  sum = sum * x2 - 1.0 / 6.0;
  return (sum * x2 + 1.0) * x;
}

// The nearest whole number, halves away from zero.
inline int64_t nearestWhole(double x) {
  const auto whole = static_cast<int64_t>(x);
  // Exact: a double less its whole part loses nothing.
  const double rest = x - static_cast<double>(whole);
  if (rest >= 0.5) return whole + 1;
  if (rest <= -0.5) return whole - 1;
  return whole;
}

// The least whole number not below x.
inline int64_t wholeAtLeast(double x) {
  const auto whole = static_cast<int64_t>(x);
  return static_cast<double>(whole) < x ? whole + 1 : whole;
}

}  // namespace tastenmeister
