// Correctly rounded float cosine and sine in double-double arithmetic: the
// reduction by multiples of pi/2, the two series, and the rounding of a
// double-double to the nearest float. Every operation is an IEEE double
// operation whose rounding error is recovered exactly (two_sum, two_prod).
#include "program/arithmetic/trig.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A value held as the unevaluated sum hi + lo, |lo| at most half a unit in the
// last place of hi.
struct dd {
  double hi;
  double lo;
};

// a + b exactly, for any a and b.
dd two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, for |a| >= |b| (or a == 0).
dd quick_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly (Dekker): each factor split into two halves of 26 bits, whose
// products are exact. The factors here are far from overflow.
dd two_prod(double a, double b) {
  constexpr double splitter = 134217729.0;  // 2^27 + 1
  const double ta = splitter * a;
  const double a_hi = ta - (ta - a);
  const double a_lo = a - a_hi;
  const double tb = splitter * b;
  const double b_hi = tb - (tb - b);
  const double b_lo = b - b_hi;
  const double p = a * b;
  return {p, ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo};
}

dd add(dd a, dd b) {
  dd s = two_sum(a.hi, b.hi);
  const dd t = two_sum(a.lo, b.lo);
  s.lo += t.hi;
  s = quick_two_sum(s.hi, s.lo);
  s.lo += t.lo;
  return quick_two_sum(s.hi, s.lo);
}

dd mul(dd a, dd b) {
  dd p = two_prod(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return quick_two_sum(p.hi, p.lo);
}

// a / d for a small whole number d (exact as a double).
dd divide(dd a, double d) {
  const double q1 = a.hi / d;
  const dd p = two_prod(q1, d);
  const double rest = ((a.hi - p.hi) - p.lo) + a.lo;
  return quick_two_sum(q1, rest / d);
}

dd one_minus(dd a) {
  return add({1.0, 0.0}, {-a.hi, -a.lo});
}

// pi/2 in three pieces of 33, 33 and 53 bits (from the binary expansion of
// pi; what they leave out is below 2^-122). k times either of the first two
// is exact for |k| < 2^20.
constexpr double pio2_1 = 0x1.921fb544p+0;
constexpr double pio2_2 = 0x1.0b4611a6p-34;
constexpr double pio2_3 = 0x1.3198a2e037073p-69;
constexpr double two_over_pi = 0x1.45f306dc9c883p-1;

// Series for |r| <= pi/4 + a little, nested so that each term is the one
// before times -r^2 over the next two whole numbers: 14 terms leave out less
// than 2^-105 of the result.
constexpr int series_terms = 14;

dd sin_series(dd r) {
  const dd r2 = mul(r, r);
  dd s = {1.0, 0.0};
  for (int n = series_terms; n >= 1; --n)
    s = one_minus(divide(mul(s, r2), double(2 * n) * double(2 * n + 1)));
  return mul(r, s);
}

dd cos_series(dd r) {
  const dd r2 = mul(r, r);
  dd c = {1.0, 0.0};
  for (int n = series_terms; n >= 1; --n)
    c = one_minus(divide(mul(c, r2), double(2 * n - 1) * double(2 * n)));
  return c;
}

float to_float(dd v) {
  return nearest_float(v.hi, v.lo);
}

}  // namespace

// The cast rounds hi correctly; lo can change that only when hi lies exactly
// halfway between two floats (then no other double lies nearer the middle).
float nearest_float(double hi, double lo) {
  const float f = static_cast<float>(hi);
  if (lo == 0 || static_cast<double>(f) == hi) return f;
  const float toward_hi = std::nextafter(f, hi > f ? HUGE_VALF : -HUGE_VALF);
  const double middle = (static_cast<double>(f) + static_cast<double>(toward_hi)) / 2;
  if (hi != middle) return f;
  const bool lo_toward_other = (lo > 0) == (toward_hi > f);
  return lo_toward_other ? toward_hi : f;
}

FloatCosSin float_cos_sin(float angle) {
  const double x = angle;
  constexpr double domain = 1048576.0;  // 2^20
  if (!(std::fabs(x) < domain))
    return {static_cast<float>(std::cos(x)), static_cast<float>(std::sin(x))};
  if (x == 0) return {1.0f, angle};  // keeps the sign of a zero, as sin does

  // k: the nearest multiple of pi/2 (a neighbour would do as well; the series
  // hold a little beyond pi/4). x - k*pio2_1 is exact: both are multiples of
  // 2^-32 (x, at least 0.5 when k is not 0, is a multiple of 2^-24) and their
  // difference, below 2, fits 53 bits.
  const double k = std::nearbyint(x * two_over_pi);
  const double first = x - k * pio2_1;
  dd r = two_sum(first, -(k * pio2_2));
  const dd third = two_prod(k, pio2_3);
  r = add(r, {-third.hi, -third.lo});

  const dd s = sin_series(r);
  const dd c = cos_series(r);
  const dd minus_s = {-s.hi, -s.lo};
  const dd minus_c = {-c.hi, -c.lo};
  // x = r + k*pi/2: each quarter turn takes (cos, sin) to (-sin, cos).
  switch (static_cast<int64_t>(k) & 3) {
    case 0:
      return {to_float(c), to_float(s)};
    case 1:
      return {to_float(minus_s), to_float(c)};
    case 2:
      return {to_float(minus_c), to_float(minus_s)};
    default:
      return {to_float(s), to_float(minus_c)};
  }
}
