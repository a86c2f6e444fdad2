// Our software extended format against the x87 itself (long double where it is that format):
// ten million operations of each kind on operands drawn as the program's values are, and built
// to hit the hard cases of rounding, compared bit for bit. Elsewhere only the fixed cases run.
#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "program/arithmetic/extended.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
// Under the sanitizers every operation costs several times as much; a tenth of the count there
// keeps the suite's run time sane, and the full count runs in every other build.
constexpr int64_t operations = sanitized ? 1'000'000 : 10'000'000;

struct Random {  // splitmix64: fast, and every run draws the same operands
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  uint64_t bits(int n) { return n == 0 ? 0 : next() >> (64 - n); }
};

TEST(SoftExtended, FixedCases) {
  using ext = SoftExtended;
  // 1 + 2^-64 is a tie: to even, 1. 1 + 3 * 2^-64 rounds up to 1 + 2^-62.
  EXPECT_EQ(ext{1.0} + ext{0x1p-64}, ext{1.0});
  EXPECT_EQ(ext{1.0} + ext{0x1.8p-63}, ext{1.0} + ext{0x1p-62});
  EXPECT_NE(ext{1.0} + ext{0x1p-63}, ext{1.0});
  // A bit shifted out beyond the rounding word in a subtraction: 1 - (2^-65 + 2^-128) lies just
  // below the tie between 1 - 2^-64 and 1; without its last bit it would be the tie, and 1.
  EXPECT_EQ(ext{1.0} - (ext{0x1p-65} + ext{0x1p-128}), ext{1.0} - ext{0x1p-64});
  EXPECT_EQ(ext{1.0} - ext{0x1p-200}, ext{1.0});
  const ext third = ext{1.0} / ext{3.0};
  EXPECT_EQ(static_cast<double>(third), 1.0 / 3.0);
  EXPECT_EQ(third.sig, 0xAAAAAAAAAAAAAAABu);  // ...1010 1011: the remainder rounds it up
  // Signed zeros, infinities and NaN.
  EXPECT_EQ((ext{0.5} - ext{0.5}).se, 0);
  EXPECT_EQ((ext{-0.0} + ext{-0.0}).se, 0x8000);
  EXPECT_EQ((ext{-0.0} * ext{3.0}).se, 0x8000);
  const ext inf{std::numeric_limits<double>::infinity()};
  EXPECT_TRUE((inf - inf).is_nan());
  EXPECT_TRUE((ext{0.0} / ext{0.0}).is_nan());
  EXPECT_EQ(ext{-1.0} / ext{0.0}, -inf);
  EXPECT_FALSE(is_finite(ext{1.0} / ext{0.0}));
  const ext nan{std::numeric_limits<double>::quiet_NaN()};
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan < ext{1.0} || nan > ext{1.0});
  EXPECT_TRUE(std::isnan(static_cast<float>(nan)));
  EXPECT_EQ(ext{-0.0}, ext{0.0});
  EXPECT_TRUE(ext{-2.0} < ext{-1.0} && ext{-1.0} < ext{0.0} && ext{-0.0} < ext{1e-300});
  EXPECT_EQ(truncate_to_int64(ext{-2.9}), -2);
  EXPECT_EQ(truncate_to_int64(ext{9223372036854775808.0}), INT64_MIN);
  EXPECT_EQ(truncate_to_int64(nan), INT64_MIN);
  // A float tie at the 24th bit: 1 + 2^-24 goes to even, 1 + 3 * 2^-24 up.
  EXPECT_EQ(static_cast<float>(ext{1.0} + ext{0x1p-24}), 1.0f);
  EXPECT_EQ(static_cast<float>(ext{1.0} + ext{0x1.8p-23}), 1.0f + 0x1p-22f);
  // Exact construction: the smallest double, and a float denormal, survive the round trip.
  EXPECT_EQ(static_cast<double>(ext{0x1p-1074}), 0x1p-1074);
  EXPECT_EQ(static_cast<float>(ext{0x1.8p-140f}), 0x1.8p-140f);
}

TEST(SoftExtended, PortablePiecesAgreeWithTheWideInteger) {
#if defined(__SIZEOF_INT128__)
  Random r{17};
  int64_t wrong = 0;
  for (int64_t i = 0; i < operations; ++i) {
    // Random words, and words of few bits or all ones, where the carries run furthest.
    const uint64_t a = r.below(4) == 0 ? ~r.bits(r.below(65)) : r.next();
    const uint64_t b = r.below(4) == 0 ? ~r.bits(r.below(65)) : r.next();
    uint64_t hi = 0, lo = 0;
    extended_detail::product_portable(a, b, hi, lo);
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    wrong += hi != static_cast<uint64_t>(p >> 64) || lo != static_cast<uint64_t>(p);
    const uint64_t d = b | extended_detail::top_bit;
    const uint64_t n_hi = r.below(8) == 0 ? d - 1 : a % d;
    const uint64_t n_lo = r.below(8) == 0 ? ~uint64_t{0} : a * 0x9E3779B97F4A7C15;
    uint64_t rem = 0;
    const uint64_t q = extended_detail::quotient_portable(n_hi, n_lo, d, rem);
    const unsigned __int128 n = (static_cast<unsigned __int128>(n_hi) << 64) | n_lo;
    wrong += q != static_cast<uint64_t>(n / d) || rem != static_cast<uint64_t>(n % d);
  }
  EXPECT_EQ(wrong, 0);
#else
  GTEST_SKIP() << "no 128-bit integer to check against";
#endif
}

#if LDBL_MANT_DIG == 64

// The x87 may meet a division by zero or a float too large here, as the software must.
#if defined(__clang__) || defined(__GNUC__)
#define NATIVE \
  __attribute__((noinline, no_sanitize("float-divide-by-zero"), no_sanitize("float-cast-overflow")))
#else
#define NATIVE
#endif

NATIVE long double native_add(long double a, long double b) {
  return a + b;
}
NATIVE long double native_sub(long double a, long double b) {
  return a - b;
}
NATIVE long double native_mul(long double a, long double b) {
  return a * b;
}
NATIVE long double native_div(long double a, long double b) {
  return a / b;
}
NATIVE float native_float(long double a) {
  return static_cast<float>(a);
}
NATIVE double native_double(long double a) {
  return static_cast<double>(a);
}

// The guard of screen_coordinate, in each format.
template <typename T>
int64_t guarded_truncation(T value) {
  const T limit{9223372036854775808.0};
  if (is_finite(value) && value < limit && value > -limit - T{1.0}) return truncate_to_int64(value);
  return INT64_MIN;
}

SoftExtended soft(long double x) {
  SoftExtended s{0, 0};
  std::memcpy(&s.sig, &x, 8);
  std::memcpy(&s.se, reinterpret_cast<const char*>(&x) + 8, 2);
  return s;
}

long double native(uint64_t sig, uint16_t se) {
  long double x = 0;
  std::memcpy(&x, &sig, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &se, 2);
  return x;
}

bool same(long double n, SoftExtended s) {
  if (std::isnan(n)) return s.is_nan();
  const SoftExtended b = soft(n);
  return b.sig == s.sig && b.se == s.se;
}

template <typename F>
bool same_narrow(F n, F s) {
  if (std::isnan(n)) return std::isnan(s);
  return std::memcmp(&n, &s, sizeof n) == 0;
}

// A value of the extended format with a random significand of `bits` significant bits (the
// top one set) and an exponent within `spread` of 2^0.
long double with_bits(Random& r, int bits, int spread) {
  const uint64_t sig = extended_detail::top_bit | (r.bits(bits - 1) << (64 - bits));
  const int exponent = r.below(2 * spread + 1) - spread;
  return native(sig, static_cast<uint16_t>((r.next() & 0x8000) | (16383 + exponent)));
}

float random_float(Random& r) {
  float f = 0;
  const uint32_t bits = static_cast<uint32_t>(r.next());
  std::memcpy(&f, &bits, 4);
  return std::isfinite(f) ? f : 1.5f;
}

double random_double(Random& r) {
  double d = 0;
  const uint64_t bits = r.next();
  std::memcpy(&d, &bits, 8);
  return std::isfinite(d) ? d : 1.5;
}

// An operand as the program's values are: floats and doubles widened, their products and
// quotients, sums of far-apart ones; now and then a full significand, a zero, an infinity or NaN.
long double operand(Random& r) {
  switch (r.below(16)) {
    case 0:
    case 1:
      return with_bits(r, 24, 20);
    case 2:
      return random_float(r);
    case 3:
      return with_bits(r, 53, 20);
    case 4:
      return random_double(r);
    case 5:
    case 6:
      return native_mul(with_bits(r, 24, 10), with_bits(r, 24, 10));
    case 7:
      return native_mul(with_bits(r, 53, 10), with_bits(r, 53, 10));
    case 8:
      return native_div(with_bits(r, 24, 10), with_bits(r, 24, 10));
    case 9:
      return native_div(with_bits(r, 53, 10), with_bits(r, 24, 10));
    case 10: {
      const long double big = with_bits(r, 24, 5);
      return native_add(big, native_mul(with_bits(r, 24, 5),
                                        native(extended_detail::top_bit,
                                               static_cast<uint16_t>(16383 - 20 - r.below(80)))));
    }
    case 11:
    case 12:
      return with_bits(r, 64, 64);
    case 13:
      return native_mul(native_div(with_bits(r, 24, 5), with_bits(r, 24, 5)), with_bits(r, 24, 5));
    case 14:
      return with_bits(r, 1 + r.below(64), 3);
    default: {
      const long double specials[] = {0.0L,
                                      -0.0L,
                                      std::numeric_limits<long double>::infinity(),
                                      -std::numeric_limits<long double>::infinity(),
                                      std::numeric_limits<long double>::quiet_NaN(),
                                      1.0L,
                                      -1.0L};
      return specials[r.below(7)];
    }
  }
}

// b scaled to lie `d` binary places below a, with its discarded bits a tie, just above or
// below one, or random: the cases where a sum's rounding is decided by its last bits.
long double aligned_partner(Random& r, long double a) {
  const SoftExtended sa = soft(a);
  if (!is_finite(sa) || sa.is_zero()) return operand(r);
  const int d = r.below(72);
  uint64_t sig = r.next() | extended_detail::top_bit;
  if (d > 0 && d < 64 && r.below(2) == 0) {
    sig = (sig >> d << d) | (uint64_t{1} << (d - 1));  // discarded bits exactly one half
    sig += static_cast<uint64_t>(r.below(3)) - 1;      // or a hair either side
    sig |= extended_detail::top_bit;
  }
  const int e = sa.exponent() - d;
  if (e <= 0) return operand(r);
  const uint16_t sign = r.below(2) ? sa.sign() : static_cast<uint16_t>(sa.sign() ^ 0x8000);
  return native(sig, static_cast<uint16_t>(sign | e));
}

struct Failures {
  int64_t count = 0;
  void note(const char* what, long double a, long double b, const std::string& got,
            const std::string& want) {
    if (count++ < 5) {
      const SoftExtended x = soft(a), y = soft(b);
      ADD_FAILURE() << what << " of " << std::hex << x.se << ":" << x.sig << " and " << y.se << ":"
                    << y.sig << " gives " << got << ", the x87 " << want;
    }
  }
};

std::string text(SoftExtended x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04x:%016" PRIx64, x.se, x.sig);
  return buffer;
}

std::string text(double x) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%a", x);
  return buffer;
}

long double any_partner(Random& r, long double a) {
  switch (r.below(8)) {
    case 0:
    case 1:
    case 2:
      return aligned_partner(r, a);
    case 3:
      return a;  // exact cancellation, and doubling
    case 4:
      return -a;
    default:
      return operand(r);
  }
}

// A pair for a sum or difference. One in sixteen is a power of two and a value 65 to 127 places
// below it whose last bits fall beyond the rounding word: subtracted, the result drops into the
// binade below, where those bits alone tell a tie from a value just under it.
void sum_operands(Random& r, long double& a, long double& b) {
  if (r.below(16) == 0) {
    const int d = 65 + r.below(63);
    const uint64_t low = r.bits(d - 64) | 1;
    const uint16_t sign = static_cast<uint16_t>(r.next() & 0x8000);
    const int e = 16383 + r.below(41) - 20;
    a = native(extended_detail::top_bit, static_cast<uint16_t>(sign | e));
    b = native(extended_detail::top_bit | low, static_cast<uint16_t>(sign | (e - d)));
    if (r.below(2)) b = -b;
    if (r.below(2)) std::swap(a, b);
    return;
  }
  a = operand(r);
  b = any_partner(r, a);
}

template <typename Native, typename Soft>
int64_t check_sums(const char* what, uint64_t seed, Native native_op, Soft soft_op) {
  Random r{seed};
  Failures f;
  for (int64_t i = 0; i < operations; ++i) {
    long double a = 0, b = 0;
    sum_operands(r, a, b);
    const long double n = native_op(a, b);
    const SoftExtended s = soft_op(soft(a), soft(b));
    if (!same(n, s)) f.note(what, a, b, text(s), text(soft(n)));
  }
  return f.count;
}

TEST(SoftExtendedAgainstTheX87, Sums) {
  EXPECT_EQ(check_sums("sum", 1, native_add, [](SoftExtended a, SoftExtended b) { return a + b; }),
            0);
}

TEST(SoftExtendedAgainstTheX87, Differences) {
  EXPECT_EQ(
      check_sums("difference", 2, native_sub, [](SoftExtended a, SoftExtended b) { return a - b; }),
      0);
}

// Products whose low 64 bits are exactly one half, (odd, 33 bits) * 2^31 times (odd, 32 bits)
// * 2^32, a quarter of the time; otherwise the operands as they come.
TEST(SoftExtendedAgainstTheX87, Products) {
  Random r{3};
  Failures f;
  for (int64_t i = 0; i < operations; ++i) {
    long double a = operand(r), b = 0;
    if (r.below(4) == 0) {
      const uint64_t x = (extended_detail::top_bit | r.next() >> 1 | uint64_t{1} << 31) >> 31 << 31;
      const uint64_t y = (extended_detail::top_bit | r.next() >> 1 | uint64_t{1} << 32) >> 32 << 32;
      a = native(x, static_cast<uint16_t>(16383 + r.below(9) - 4 + (r.next() & 0x8000)));
      b = native(y, static_cast<uint16_t>(16383 + r.below(9) - 4 + (r.next() & 0x8000)));
    } else {
      b = any_partner(r, a);
    }
    const long double n = native_mul(a, b);
    const SoftExtended s = soft(a) * soft(b);
    if (!same(n, s)) f.note("product", a, b, text(s), text(soft(n)));
  }
  EXPECT_EQ(f.count, 0);
}

// Quotients within a hair of a tie or of an exact value at the 64th bit: the dividend is the
// divisor times a chosen 65- or 64-bit quotient, rounded to 64 bits, so the remainder lies
// within one unit of half the divisor or of nothing.
TEST(SoftExtendedAgainstTheX87, Quotients) {
  Random r{4};
  Failures f;
  for (int64_t i = 0; i < operations; ++i) {
    long double a = operand(r), b = operand(r);
    const int kind = r.below(4);
    if (kind < 2) {
      const uint64_t d = r.next() | extended_detail::top_bit;
      const uint64_t t = r.next() | extended_detail::top_bit;  // the quotient's top 64 bits
      const unsigned __int128 p = static_cast<unsigned __int128>(d) * t;
      // kind 0: quotient t + 1/2, a near tie; kind 1: quotient t, near exact.
      const unsigned __int128 n =
          kind == 0 ? p + (d >> 1) + (uint64_t{1} << 63) : p + (uint64_t{1} << 63);
      uint64_t dividend = static_cast<uint64_t>(n >> 64);
      int shift = 0;
      if ((dividend & extended_detail::top_bit) == 0) {
        dividend = static_cast<uint64_t>(n >> 63);
        shift = 1;
      }
      dividend += static_cast<uint64_t>(r.below(3)) - 1;
      dividend |= extended_detail::top_bit;
      const int e = r.below(41) - 20;
      a = native(dividend, static_cast<uint16_t>((r.next() & 0x8000) | (16383 + e - shift)));
      b = native(d, static_cast<uint16_t>((r.next() & 0x8000) | (16383 + r.below(41) - 20)));
    }
    const long double n = native_div(a, b);
    const SoftExtended s = soft(a) / soft(b);
    if (!same(n, s)) f.note("quotient", a, b, text(s), text(soft(n)));
  }
  EXPECT_EQ(f.count, 0);
}

// Values whose significand ends, past the target's precision, in exactly one half or a hair
// either side; exponents across the target's whole range, its denormals and beyond its top.
long double narrowing_operand(Random& r, int precision, int min_exponent, int max_exponent) {
  if (r.below(4) == 0) return operand(r);
  uint64_t sig = r.next() | extended_detail::top_bit;
  const int shift = 64 - precision;
  if (r.below(2) == 0) {
    sig = (sig >> shift << shift) | (uint64_t{1} << (shift - 1));
    sig += static_cast<uint64_t>(r.below(3)) - 1;
    sig |= extended_detail::top_bit;
  }
  const int e = min_exponent - precision - 2 + r.below(max_exponent - min_exponent + precision + 5);
  return native(sig, static_cast<uint16_t>((r.next() & 0x8000) | (16383 + e)));
}

TEST(SoftExtendedAgainstTheX87, ToFloat) {
  Random r{5};
  Failures f;
  for (int64_t i = 0; i < operations; ++i) {
    // Float's normal exponents run from -126 to 127; its denormals reach 2^-149.
    const long double a = narrowing_operand(r, 24, -126, 127);
    const float n = native_float(a), s = static_cast<float>(soft(a));
    if (!same_narrow(n, s)) f.note("float", a, 0, text(s), text(n));
  }
  EXPECT_EQ(f.count, 0);
}

TEST(SoftExtendedAgainstTheX87, ToDouble) {
  Random r{6};
  Failures f;
  for (int64_t i = 0; i < operations; ++i) {
    const long double a = narrowing_operand(r, 53, -1022, 1023);
    const double n = native_double(a), s = static_cast<double>(soft(a));
    if (!same_narrow(n, s)) f.note("double", a, 0, text(s), text(n));
  }
  EXPECT_EQ(f.count, 0);
}

// Widening a float is exact, and the x87 loads every one: normal floats and zeros straight from
// their bits, the rest through double. The edges of each, then floats of every bit pattern.
TEST(SoftExtendedAgainstTheX87, FromFloat) {
  const uint32_t edges[] = {
      0x00000000, 0x80000000,              // the two zeros
      0x00000001, 0x807FFFFF,              // denormals, the smallest and the largest
      0x00800000, 0x80800001,              // the smallest normal exponent
      0x3F800000, 0xBFFFFFFF,              // about one
      0x7F7FFFFF, 0xFF000000,              // the largest normal exponent
      0x7F800000, 0xFF800000,              // the infinities
      0x7FC00000, 0xFF800001, 0x7FA00000,  // NaN, quiet and signalling
  };
  Failures f;
  Random r{7};
  for (int64_t i = 0; i < operations; ++i) {
    const uint32_t bits = i < std::ssize(edges) ? edges[i] : static_cast<uint32_t>(r.next());
    float x = 0;
    std::memcpy(&x, &bits, 4);
    const long double n = x;
    const SoftExtended s{x};
    const bool agree =
        std::isnan(n) ? s.is_nan() && s.sig == soft(n).sig && s.se == soft(n).se : same(n, s);
    if (!agree) f.note("widened float", n, 0, text(s), text(soft(n)));
  }
  EXPECT_EQ(f.count, 0);
}

TEST(SoftExtendedAgainstTheX87, GuardedTruncation) {
  Random r{7};
  Failures f;
  for (int64_t i = 0; i < operations; ++i) {
    long double a = 0;
    switch (r.below(4)) {
      case 0:
        a = operand(r);
        break;
      case 1: {  // near whole numbers, of any size up to beyond the 64-bit range
        const long double whole =
            native(r.next() | extended_detail::top_bit,
                   static_cast<uint16_t>((r.next() & 0x8000) | (16383 + r.below(66))));
        a = native_add(whole, (static_cast<long double>(r.below(5)) - 2.0L) * 0.25L);
        break;
      }
      case 2: {  // at the ends of the range, a few units either side
        const long double two63 = 9223372036854775808.0L;
        a = native_add(r.below(2) ? two63 : -two63, static_cast<long double>(r.below(9)) - 4.0L);
        break;
      }
      default:
        a = with_bits(r, 64, 70);
    }
    const int64_t n = guarded_truncation(a), s = guarded_truncation(soft(a));
    if (n != s) f.note("truncation", a, 0, std::to_string(s), std::to_string(n));
  }
  EXPECT_EQ(f.count, 0);
}

TEST(SoftExtendedAgainstTheX87, Comparisons) {
  Random r{8};
  Failures f;
  for (int64_t i = 0; i < operations; ++i) {
    const long double a = operand(r), b = r.below(4) == 0 ? a : any_partner(r, a);
    const SoftExtended x = soft(a), y = soft(b);
    const int n =
        (a == b) | (a < b) << 1 | (a > b) << 2 | (a <= b) << 3 | (a >= b) << 4 | (a != b) << 5;
    const int s =
        (x == y) | (x < y) << 1 | (x > y) << 2 | (x <= y) << 3 | (x >= y) << 4 | (x != y) << 5;
    if (n != s) f.note("comparison", a, b, std::to_string(s), std::to_string(n));
  }
  EXPECT_EQ(f.count, 0);
}

// The program's float expressions, a - b, a * b - c * d and a * b + c * d of floats, worked
// through double where that cannot differ from the extended format, against the x87 itself.
NATIVE float native_difference(float a, float b) {
  return static_cast<float>(static_cast<long double>(a) - static_cast<long double>(b));
}
NATIVE float native_product_difference(float a, float b, float c, float d) {
  return static_cast<float>(static_cast<long double>(a) * b - static_cast<long double>(c) * d);
}
NATIVE float native_product_sum(float a, float b, float c, float d) {
  return static_cast<float>(static_cast<long double>(a) * b + static_cast<long double>(c) * d);
}

float float_of_bits(uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A float as the program's are, or of any bit pattern, or one of the edges: zeros, infinities,
// NaN, the smallest normal and a denormal.
float float_operand(Random& r) {
  switch (r.below(8)) {
    case 0:
      return float_of_bits(static_cast<uint32_t>(r.next()));
    case 1: {
      const uint32_t edges[] = {0x00000000, 0x80000000, 0x7F800000, 0xFF800000,
                                0x7FC00000, 0x00800000, 0x80000003, 0x7F7FFFFF};
      return float_of_bits(edges[r.below(8)]);
    }
    default:
      return static_cast<float>(with_bits(r, 1 + r.below(24), 20));
  }
}

// a times 2^e, both odd 12- and 13-bit or so factors of a 25-bit product: a float's half-way
// point, whichever scale e gives it.
void half_way_factors(Random& r, float& a, float& b) {
  const uint64_t x = (uint64_t{1} << 12) | r.bits(12) | 1;
  const uint64_t lo = ((uint64_t{1} << 24) + x - 1) / x, hi = ((uint64_t{1} << 25) - 1) / x;
  const uint64_t y = (lo + r.bits(20) % (hi - lo + 1)) | 1;
  const uint64_t product = x * y;
  const uint64_t y_odd = product < (uint64_t{1} << 25) ? y : y - 2;
  const int e = r.below(240) - 170;  // down among the denormals, and up to 2^70
  a = std::ldexp(static_cast<float>(x), e / 2);
  b = std::ldexp(static_cast<float>(y_odd), e - e / 2);
  if (r.below(2)) a = -a;
}

// Four floats for a * b -/+ c * d: random, or cancelling, or a * b a half-way point and c * d a
// hair beside it, the far side of double's 53 bits or of the extended format's 64, or both.
void product_operands(Random& r, float& a, float& b, float& c, float& d) {
  switch (r.below(4)) {
    case 0: {
      half_way_factors(r, a, b);
      const double p = static_cast<double>(a) * b;
      c = static_cast<float>(with_bits(r, 1 + r.below(24), 0));
      const int places = 40 + r.below(45);  // below the product's top bit
      d = static_cast<float>(std::ldexp(std::fabs(p), -places) / c);
      if (r.below(2)) d = -d;
      return;
    }
    case 1:
      a = float_operand(r);
      b = float_operand(r);
      c = r.below(2) ? b : -b;
      d = r.below(2) ? a : static_cast<float>(a * (1.0 + std::ldexp(1.0, -r.below(24))));
      return;
    default:
      a = float_operand(r);
      b = float_operand(r);
      c = float_operand(r);
      d = float_operand(r);
  }
}

TEST(SoftExtendedAgainstTheX87, FloatExpressions) {
  Random r{9};
  Failures f;
  auto note = [&f](const char* what, float a, float b, float s, float n) {
    if (!same_narrow(n, s)) f.note(what, a, b, text(s), text(n));
  };
  for (int64_t i = 0; i < operations; ++i) {
    float a = float_operand(r), b = 0;
    switch (r.below(3)) {
      case 0:
        b = float_operand(r);
        break;
      case 1:  // a few places below a, a tie for a float, or a hair either side
        b = std::ldexp(a, -24 - r.below(3)) * (1.0f + std::ldexp(r.below(3) - 1.0f, -23));
        break;
      default:
        b = r.below(2) ? a : -a;
    }
    note("float difference", a, b, extended_detail::difference_via_double<SoftExtended>(a, b),
         native_difference(a, b));
    float c = 0, d = 0;
    product_operands(r, a, b, c, d);
    note("float product difference", a, b,
         extended_detail::product_difference_via_double<SoftExtended>(a, b, c, d),
         native_product_difference(a, b, c, d));
    note("float product sum", a, b,
         extended_detail::product_sum_via_double<SoftExtended>(a, b, c, d),
         native_product_sum(a, b, c, d));
  }
  EXPECT_EQ(f.count, 0);
}

#endif  // LDBL_MANT_DIG == 64

}  // namespace
