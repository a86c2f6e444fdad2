// The x87 extended format in which the program evaluates every expression: a 64-bit significand
// with its integer bit, a 15-bit exponent and a sign. `extended` is long double itself where that
// is the format, else SoftExtended, ours in portable C++ (standard library only). Every operation
// rounds once, to nearest with ties to even, as the x87 does with its precision set to 64 bits.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#if defined(__SIZEOF_INT128__) && !defined(SOLIDS_PORTABLE_PRODUCT)
#define SOLIDS_EXTENDED_INT128 1
#else
#define SOLIDS_EXTENDED_INT128 0
#endif

namespace extended_detail {

// The common case of each operation is a few dozen instructions, worth inlining into the
// program's expressions so that operands stay in registers; the rare cases (zeros, infinities,
// NaN, denormals, operands far apart) are kept out of line so the common ones stay small.
#if defined(__GNUC__) || defined(__clang__)
#define SOLIDS_EXTENDED_HOT [[gnu::always_inline]] inline
#define SOLIDS_EXTENDED_COLD [[gnu::noinline]]
#else
#define SOLIDS_EXTENDED_HOT inline
#define SOLIDS_EXTENDED_COLD
#endif

// std::bit_cast, or the compiler's own where the library is older than it
// (emscripten 3.1's libc++).
template <typename To, typename From>
constexpr To bits_as(const From& from) {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

constexpr uint64_t top_bit = uint64_t{1} << 63;  // the integer bit; in a rounding word, one half
constexpr uint16_t sign_bit = 0x8000;
constexpr int32_t max_exponent = 0x7FFF;  // infinities and NaN
constexpr int32_t bias = 16383;
constexpr uint64_t indefinite = 0xC000000000000000;  // the x87's NaN for an invalid operation

// The 128-bit product of two 64-bit words in 32-bit pieces, for a compiler without a 128-bit
// integer; the hardware product where there is one.
constexpr void product_portable(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
  const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
  lo = (mid << 32) | (p00 & 0xFFFFFFFF);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

// (hi:lo) / d for hi < d and d with its top bit set: the quotient, and the remainder in rem. Long
// division by 32-bit digits, each estimated from the divisor's top digit and corrected at most
// twice (Knuth's algorithm D, for a normalised divisor).
constexpr uint64_t quotient_portable(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
  constexpr uint64_t base = uint64_t{1} << 32;
  const uint64_t d1 = d >> 32, d0 = d & 0xFFFFFFFF;
  const uint64_t n1 = lo >> 32, n0 = lo & 0xFFFFFFFF;
  uint64_t q1 = hi / d1, r = hi - q1 * d1;
  while (q1 >= base || q1 * d0 > ((r << 32) | n1)) {
    --q1;
    r += d1;
    if (r >= base) break;
  }
  const uint64_t mid = (hi << 32) + n1 - q1 * d;  // below d, so the upper digits cancel
  uint64_t q0 = mid / d1;
  r = mid - q0 * d1;
  while (q0 >= base || q0 * d0 > ((r << 32) | n0)) {
    --q0;
    r += d1;
    if (r >= base) break;
  }
  rem = (mid << 32) + n0 - q0 * d;
  return (q1 << 32) | q0;
}

SOLIDS_EXTENDED_HOT constexpr void product(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
#if SOLIDS_EXTENDED_INT128
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  hi = static_cast<uint64_t>(p >> 64);
  lo = static_cast<uint64_t>(p);
#else
  // Floats widened have 24 significant bits and their products 48: one piece is enough.
  if (((a | b) & 0xFFFFFFFF) == 0) {
    hi = (a >> 32) * (b >> 32);
    lo = 0;
    return;
  }
  product_portable(a, b, hi, lo);
#endif
}

SOLIDS_EXTENDED_HOT constexpr uint64_t quotient(uint64_t hi, uint64_t lo, uint64_t d,
                                                uint64_t& rem) {
#if SOLIDS_EXTENDED_INT128
  const unsigned __int128 n = (static_cast<unsigned __int128>(hi) << 64) | lo;
  const uint64_t q = static_cast<uint64_t>(n / d);
  rem = lo - q * d;  // the remainder is below d: the low word alone holds it
  return q;
#else
  return quotient_portable(hi, lo, d, rem);
#endif
}

}  // namespace extended_detail

// The x87 extended format in software. sig holds the significand with its integer bit (bit 63,
// set for every normal value), se the sign (bit 15) and the exponent biased by 16383: 0 for zero
// and the denormals, 0x7FFF for infinity (sig exactly the integer bit) and NaN. The two fields
// are the x87's ten bytes, in its order.
struct SoftExtended {
  uint64_t sig;
  uint16_t se;

  SoftExtended() = default;
  constexpr SoftExtended(uint64_t significand, uint16_t sign_exponent)
      : sig(significand), se(sign_exponent) {}
  // Exact: every double, and so every float, is a value of the format.
  constexpr explicit SoftExtended(double d) : sig(0), se(0) {
    const uint64_t bits = extended_detail::bits_as<uint64_t>(d);
    const uint16_t sign = static_cast<uint16_t>((bits >> 48) & extended_detail::sign_bit);
    const int32_t e = static_cast<int32_t>((bits >> 52) & 0x7FF);
    const uint64_t m = bits & ((uint64_t{1} << 52) - 1);
    if (e == 0x7FF) {  // infinity, or a NaN, made quiet as the x87 loads it
      sig = m == 0 ? extended_detail::top_bit : extended_detail::indefinite | (m << 11);
      se = static_cast<uint16_t>(sign | extended_detail::max_exponent);
    } else if (e != 0) {
      sig = ((uint64_t{1} << 52) | m) << 11;
      se = static_cast<uint16_t>(sign | (e - 1023 + extended_detail::bias));
    } else if (m == 0) {
      se = sign;
    } else {  // a denormal double is a normal value here
      const int shift = std::countl_zero(m);
      sig = m << shift;
      se = static_cast<uint16_t>(sign | (extended_detail::bias + 63 - 1074 - shift));
    }
  }
  constexpr explicit SoftExtended(float f) : SoftExtended(widened(f)) {}

  constexpr explicit operator float() const;
  constexpr explicit operator double() const;

  constexpr uint16_t sign() const { return se & extended_detail::sign_bit; }
  constexpr int32_t exponent() const { return se & extended_detail::max_exponent; }
  constexpr bool is_nan() const {
    return exponent() == extended_detail::max_exponent && sig != extended_detail::top_bit;
  }
  constexpr bool is_zero() const { return exponent() == 0 && sig == 0; }

 private:
  // A float as the program's values mostly are, normal or zero, straight from its bits: the 24
  // bits of its significand at the top of sig. Denormals, infinities and NaN go through double.
  static constexpr SoftExtended widened(float f) {
    const uint32_t bits = extended_detail::bits_as<uint32_t>(f);
    const uint32_t e = (bits >> 23) & 0xFF;
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & extended_detail::sign_bit);
    if (e - 1 < 0xFE) {  // normal: e from 1 to 254
      return SoftExtended{(uint64_t{bits & 0x7FFFFF} | 0x800000) << 40,
                          static_cast<uint16_t>(sign | (e - 127 + extended_detail::bias))};
    }
    if ((bits & 0x7FFFFFFF) == 0) return SoftExtended{0, sign};
    return SoftExtended{static_cast<double>(f)};
  }
};

namespace extended_detail {

// The value (hi:lo) * 2^(e - bias - 127) with the top bit of hi set, rounded to a significand
// (ties to even; lo is the rounding word, its top bit one half), overflowing to infinity and
// becoming a denormal below the smallest normal exponent, as the x87 does with both masked.
// First the rare cases, out of line: infinity, and the denormals.
SOLIDS_EXTENDED_COLD constexpr SoftExtended rounded_edge(uint16_t sign, int32_t e, uint64_t hi,
                                                         uint64_t lo) {
  if (e >= max_exponent) return SoftExtended{top_bit, static_cast<uint16_t>(sign | max_exponent)};
  // A denormal: the significand shifted right until the exponent is the smallest's, 1, and
  // stored with 0; whatever falls off the rounding word is kept as its lowest bit.
  const int32_t shift = 1 - e;
  if (shift >= 128) {
    lo = 1;
    hi = 0;
  } else if (shift >= 64) {
    const uint64_t lost = (shift == 64 ? 0 : hi << (128 - shift)) | lo;
    lo = (shift == 64 ? hi : hi >> (shift - 64)) | (lost != 0);
    hi = 0;
  } else {
    lo = (hi << (64 - shift)) | (lo >> shift) | ((lo << (64 - shift)) != 0);
    hi >>= shift;
  }
  if (lo > top_bit || (lo == top_bit && (hi & 1))) ++hi;  // reaching bit 63 makes it normal
  return SoftExtended{hi, static_cast<uint16_t>(sign | (hi >> 63))};
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended rounded(uint16_t sign, int32_t e, uint64_t hi,
                                                   uint64_t lo) {
  if (static_cast<uint32_t>(e - 1) >= uint32_t{max_exponent - 1})
    return rounded_edge(sign, e, hi, lo);
  // Up by one above one half, and at one half when that makes the significand even (above one
  // half less one unit when it is odd): computed, not branched on, as the rounding word of the
  // program's values is anything at all.
  hi += static_cast<uint64_t>(lo > top_bit - (hi & 1));
  if (hi == 0) {  // carried out of the significand: the next power of two
    hi = top_bit;
    if (++e == max_exponent) return SoftExtended{top_bit, static_cast<uint16_t>(sign | e)};
  }
  return SoftExtended{hi, static_cast<uint16_t>(sign | e)};
}

// A denormal operand as a normalised significand with an exponent below 1.
constexpr void unpack(SoftExtended x, int32_t& e, uint64_t& sig) {
  e = x.exponent();
  sig = x.sig;
  if (e == 0) {
    const int shift = std::countl_zero(sig);
    sig <<= shift;
    e = 1 - shift;
  }
}

constexpr SoftExtended nan_of(SoftExtended a, SoftExtended b) {
  SoftExtended n = a.is_nan() ? a : b;
  return SoftExtended{n.sig | indefinite, n.se};
}

constexpr SoftExtended invalid() {
  return SoftExtended{indefinite, static_cast<uint16_t>(sign_bit | max_exponent)};
}

// a + b for finite nonzero a and b with normalised significands, b at least 64 places below a:
// b only nudges a's rounding. Bits shifted beyond the rounding word only set its lowest bit,
// which keeps the rounding right: below the half-way point, and never leaving a false tie or an
// exact result.
SOLIDS_EXTENDED_COLD constexpr SoftExtended sum_far(uint16_t sa, int32_t ea, uint64_t ma,
                                                    uint16_t sb, int32_t d, uint64_t mb) {
  uint64_t blo = 1;
  if (d == 64) {
    blo = mb;
  } else if (d < 128) {
    blo = (mb >> (d - 64)) | ((mb << (128 - d)) != 0);
  }
  if (sa == sb) return rounded(sa, ea, ma, blo);  // no carry: blo is below one unit of ma
  uint64_t lo = 0 - blo;
  uint64_t hi = ma - 1;  // blo is never 0
  // Unless a is a power of two, hi keeps its top bit; otherwise one place down, and the rounding
  // word's top bit comes up.
  const int shift = std::countl_zero(hi);
  if (shift != 0) {
    hi = (hi << 1) | (lo >> 63);
    lo <<= 1;
    --ea;
  }
  return rounded(sa, ea, hi, lo);
}

// a + b for finite nonzero a and b with normalised significands.
SOLIDS_EXTENDED_HOT constexpr SoftExtended sum(uint16_t sa, int32_t ea, uint64_t ma, uint16_t sb,
                                               int32_t eb, uint64_t mb) {
  // a the larger in magnitude: selected, not branched on (the program's pairs come either way).
  const bool swap = (ea < eb) | ((ea == eb) & (ma < mb));
  const uint16_t s = swap ? sb : sa;
  const int32_t e = swap ? eb : ea;
  const int32_t d = swap ? eb - ea : ea - eb;
  const uint64_t big = swap ? mb : ma, small = swap ? ma : mb;
  if (d >= 64) return sum_far(s, e, big, static_cast<uint16_t>(sa ^ sb ^ s), d, small);
  // b at a's scale as (bhi:blo), nothing lost: blo is the rounding word, empty when d is 0.
  const uint64_t bhi = small >> d;
  const uint64_t blo = (small << (63 - d)) << 1;
  if (sa == sb) {
    const uint64_t hi = big + bhi;
    if (hi < big) {  // a carry: one bit more, shifted back into the rounding word
      return rounded(s, e + 1, (hi >> 1) | top_bit, (blo >> 1) | (blo & 1) | (hi << 63));
    }
    return rounded(s, e, hi, blo);
  }
  uint64_t lo = 0 - blo;
  uint64_t hi = big - bhi - (blo != 0);
  int32_t er = e;
  if (hi == 0) {
    if (lo == 0) return SoftExtended{0, 0};  // exact cancellation gives +0
    hi = lo;  // only when the exponents are at most one apart: nothing was lost
    lo = 0;
    er -= 64;
  }
  // Normalised: shifts of 0 to 63, the rounding word's top bits following hi's (two shifts, as
  // one of 64 would be undefined).
  const int shift = std::countl_zero(hi);
  hi = (hi << shift) | ((lo >> 1) >> (63 - shift));
  lo <<= shift;
  return rounded(s, er - shift, hi, lo);
}

SOLIDS_EXTENDED_COLD constexpr SoftExtended add_special(SoftExtended a, SoftExtended b) {
  if (a.is_nan() || b.is_nan()) return nan_of(a, b);
  if (a.exponent() == max_exponent) {
    return b.exponent() == max_exponent && a.sign() != b.sign() ? invalid() : a;
  }
  if (b.exponent() == max_exponent) return b;
  if (a.is_zero()) {
    if (b.is_zero()) return SoftExtended{0, static_cast<uint16_t>(a.sign() & b.sign())};
    return b;
  }
  if (b.is_zero()) return a;
  int32_t ea = 0, eb = 0;
  uint64_t ma = 0, mb = 0;
  unpack(a, ea, ma);
  unpack(b, eb, mb);
  return sum(a.sign(), ea, ma, b.sign(), eb, mb);
}

constexpr bool ordinary(int32_t ea, int32_t eb) {  // both normal, neither zero nor special
  return (static_cast<uint32_t>(ea - 1) < uint32_t{max_exponent - 1}) &
         (static_cast<uint32_t>(eb - 1) < uint32_t{max_exponent - 1});
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended add(SoftExtended a, SoftExtended b) {
  if (ordinary(a.exponent(), b.exponent())) {
    return sum(a.sign(), a.exponent(), a.sig, b.sign(), b.exponent(), b.sig);
  }
  // A normal value and a zero, as the program's coordinates less the eye's x and y (0) are:
  // the normal one, exactly.
  if (b.is_zero() && static_cast<uint32_t>(a.exponent() - 1) < uint32_t{max_exponent - 1}) return a;
  if (a.is_zero() && static_cast<uint32_t>(b.exponent() - 1) < uint32_t{max_exponent - 1}) return b;
  return add_special(a, b);
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended multiplied(uint16_t sign, int32_t ea, uint64_t ma,
                                                      int32_t eb, uint64_t mb) {
  uint64_t hi = 0, lo = 0;
  product(ma, mb, hi, lo);  // in [2^126, 2^128)
  // One place up when the integer bit is clear, computed rather than branched on.
  const int shift = static_cast<int>(~hi >> 63);
  hi = (hi << shift) | ((lo >> 63) & static_cast<uint64_t>(shift));
  lo <<= shift;
  return rounded(sign, ea + eb - bias + 1 - shift, hi, lo);
}

SOLIDS_EXTENDED_COLD constexpr SoftExtended multiply_special(SoftExtended a, SoftExtended b) {
  const uint16_t sign = a.sign() ^ b.sign();
  if (a.is_nan() || b.is_nan()) return nan_of(a, b);
  if (a.exponent() == max_exponent || b.exponent() == max_exponent) {
    if (a.is_zero() || b.is_zero()) return invalid();
    return SoftExtended{top_bit, static_cast<uint16_t>(sign | max_exponent)};
  }
  if (a.is_zero() || b.is_zero()) return SoftExtended{0, sign};
  int32_t ea = 0, eb = 0;
  uint64_t ma = 0, mb = 0;
  unpack(a, ea, ma);
  unpack(b, eb, mb);
  return multiplied(sign, ea, ma, eb, mb);
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended divided(uint16_t sign, int32_t ea, uint64_t ma,
                                                   int32_t eb, uint64_t mb) {
  // The dividend's significand at 2^63 or 2^64 times, whichever puts the quotient in
  // [2^63, 2^64); the remainder against half the divisor decides the rounding.
  int32_t e = ea - eb + bias;
  uint64_t hi = ma, lo = 0;
  if (ma >= mb) {
    hi = ma >> 1;
    lo = ma << 63;
  } else {
    --e;
  }
  uint64_t rem = 0;
  const uint64_t q = quotient(hi, lo, mb, rem);
  uint64_t word = 0;  // the rounding word: above, at or below one half, or nothing
  if (rem != 0) {
    const uint64_t rest = mb - rem;
    word = rem > rest ? top_bit | 1 : rem == rest ? top_bit : 1;
  }
  return rounded(sign, e, q, word);
}

SOLIDS_EXTENDED_COLD constexpr SoftExtended divide_special(SoftExtended a, SoftExtended b) {
  const uint16_t sign = a.sign() ^ b.sign();
  if (a.is_nan() || b.is_nan()) return nan_of(a, b);
  const bool a_inf = a.exponent() == max_exponent, b_inf = b.exponent() == max_exponent;
  if ((a_inf && b_inf) || (a.is_zero() && b.is_zero())) return invalid();
  if (a_inf || b.is_zero())
    return SoftExtended{top_bit, static_cast<uint16_t>(sign | max_exponent)};
  if (b_inf || a.is_zero()) return SoftExtended{0, sign};
  int32_t ea = 0, eb = 0;
  uint64_t ma = 0, mb = 0;
  unpack(a, ea, ma);
  unpack(b, eb, mb);
  return divided(sign, ea, ma, eb, mb);
}

// The binary format with `mantissa` stored bits and an exponent of `exponent_bits`, rounded
// once from x, as its bits.
template <int mantissa, int exponent_bits>
SOLIDS_EXTENDED_COLD constexpr uint64_t narrowed(SoftExtended x) {
  constexpr int32_t target_max = (1 << exponent_bits) - 1;
  constexpr int32_t target_bias = target_max >> 1;
  const uint64_t sign = uint64_t{x.sign()} << (mantissa + exponent_bits - 15);
  const uint64_t inf = sign | (uint64_t{target_max} << mantissa);
  if (x.exponent() == max_exponent) {
    if (x.sig == top_bit) return inf;
    return inf | (uint64_t{1} << (mantissa - 1)) | ((x.sig << 1) >> (64 - mantissa));  // quiet
  }
  if (x.is_zero()) return sign;
  int32_t e = 0;
  uint64_t sig = 0;
  unpack(x, e, sig);
  int32_t target = e - bias + target_bias;  // the biased exponent there
  if (target >= target_max) return inf;
  int32_t shift = 63 - mantissa;  // keeps the integer bit and the stored ones
  if (target <= 0) {              // a denormal there: fewer bits, stored with exponent 0
    shift += 1 - target;
    target = 1;
    if (shift > 64) return sign;  // below half the smallest denormal
  }
  uint64_t kept = shift == 64 ? 0 : sig >> shift;
  const uint64_t rest = shift == 64 ? sig : sig << (64 - shift);
  if (rest > top_bit || (rest == top_bit && (kept & 1))) ++kept;
  // The integer bit adds one to the exponent field, and a carry out of the significand adds
  // another: both land where they belong, up to infinity.
  return sign | ((uint64_t(target - 1) << mantissa) + kept);
}

}  // namespace extended_detail

constexpr SoftExtended::operator float() const {
  // A normal float's exponent, 1 to 254 biased, the common case: the top 24 bits kept, the 40
  // below them the rounding word, and a carry out of the significand lands in the exponent.
  const uint32_t target = static_cast<uint32_t>(exponent() - extended_detail::bias + 127);
  if (target - 1 < 0xFE) {
    const uint64_t kept = sig >> 40, rest = sig << 24;
    const uint64_t up = (rest > extended_detail::top_bit) |
                        ((rest == extended_detail::top_bit) & ((kept & 1) != 0));
    return extended_detail::bits_as<float>(static_cast<uint32_t>(
        (uint32_t{sign()} << 16) | (((target - 1) << 23) + static_cast<uint32_t>(kept + up))));
  }
  return extended_detail::bits_as<float>(
      static_cast<uint32_t>(extended_detail::narrowed<23, 8>(*this)));
}

constexpr SoftExtended::operator double() const {
  return extended_detail::bits_as<double>(extended_detail::narrowed<52, 11>(*this));
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended operator-(SoftExtended a) {
  return SoftExtended{a.sig, static_cast<uint16_t>(a.se ^ extended_detail::sign_bit)};
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) {
  return extended_detail::add(a, b);
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) {
  return extended_detail::add(a, -b);
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) {
  const uint16_t sign = a.sign() ^ b.sign();
  if (extended_detail::ordinary(a.exponent(), b.exponent())) {
    return extended_detail::multiplied(sign, a.exponent(), a.sig, b.exponent(), b.sig);
  }
  return extended_detail::multiply_special(a, b);
}

SOLIDS_EXTENDED_HOT constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) {
  const uint16_t sign = a.sign() ^ b.sign();
  if (extended_detail::ordinary(a.exponent(), b.exponent())) {
    return extended_detail::divided(sign, a.exponent(), a.sig, b.exponent(), b.sig);
  }
  return extended_detail::divide_special(a, b);
}

// Comparisons as the x87 makes them: NaN is unordered (every comparison false but !=), and the
// two zeros are equal.
constexpr bool operator==(SoftExtended a, SoftExtended b) {
  if (a.is_nan() || b.is_nan()) return false;
  if (a.is_zero() && b.is_zero()) return true;
  return a.sig == b.sig && a.se == b.se;
}

constexpr bool operator<(SoftExtended a, SoftExtended b) {
  if (a.is_nan() || b.is_nan()) return false;
  if (a.sign() != b.sign()) return a.sign() != 0 && !(a.is_zero() && b.is_zero());
  // Within one sign, exponent then significand orders the magnitudes (denormals included).
  const bool magnitude_less =
      a.exponent() < b.exponent() || (a.exponent() == b.exponent() && a.sig < b.sig);
  const bool magnitude_greater =
      a.exponent() > b.exponent() || (a.exponent() == b.exponent() && a.sig > b.sig);
  return a.sign() != 0 ? magnitude_greater : magnitude_less;
}

constexpr bool operator>(SoftExtended a, SoftExtended b) {
  return b < a;
}

constexpr bool operator<=(SoftExtended a, SoftExtended b) {
  return a < b || a == b;
}

constexpr bool operator>=(SoftExtended a, SoftExtended b) {
  return b < a || a == b;
}

constexpr bool is_finite(SoftExtended x) {
  return x.exponent() != extended_detail::max_exponent;
}

// Toward zero, as the x87's conversion to a 64-bit integer: NaN, infinities and values beyond
// the range give the "integer indefinite", 0x8000000000000000.
constexpr int64_t truncate_to_int64(SoftExtended x) {
  const int32_t e = x.exponent() - extended_detail::bias;  // of the integer bit
  if (x.exponent() == extended_detail::max_exponent || e >= 63) return INT64_MIN;
  if (e < 0) return 0;
  const uint64_t magnitude = x.sig >> (63 - e);
  return static_cast<int64_t>(x.sign() ? 0 - magnitude : magnitude);
}

inline bool is_finite(long double x) {
  return std::isfinite(x);
}

// Toward zero; x must lie within the 64-bit range.
constexpr int64_t truncate_to_int64(long double x) {
  return static_cast<int64_t>(x);
}

#if defined(SOLIDS_SOFT_EXTENDED) || LDBL_MANT_DIG != 64
#define SOLIDS_EXTENDED_IS_SOFT 1
using extended = SoftExtended;
#else
#define SOLIDS_EXTENDED_IS_SOFT 0
using extended = long double;
#endif

// The program's commonest expressions, stored as floats: a - b, a * b - c * d and a * b + c * d
// of floats, each worked in the extended format (the products exact, the sum rounded once to 64
// bits) and the result rounded to float. Long double evaluates them as written; the software
// format mostly needs none of its own work for them, as below.
namespace extended_detail {

// The float that v, rounded once to 64 bits and then to float, gives, from x, v rounded once to
// double: false where x cannot tell. Rounding to 64 bits and then to float is rounding to float
// directly unless the first rounding lands on a point half-way between two floats; and v within
// half a 64-bit unit of such a point (25 bits, a double too) rounds to it as a double as well.
// So unless x is such a point, both give the float nearest x. Taken only for zero and for x in
// the range of normal floats: a denormal float's half-way points lie elsewhere, a double beyond
// the range has no float to convert to, and infinities and NaN have bits and signs that differ
// from one machine to another.
SOLIDS_EXTENDED_HOT bool narrowed_once(double x, float& f) {
  const uint64_t bits = extended_detail::bits_as<uint64_t>(x);
  const uint64_t magnitude = bits & ~(uint64_t{1} << 63);
  constexpr uint64_t float_min = uint64_t{1023 - 126} << 52, beyond = uint64_t{1023 + 128} << 52;
  constexpr uint64_t below_float = (uint64_t{1} << 29) - 1, half_way = uint64_t{1} << 28;
  const bool plain = magnitude - float_min < beyond - float_min;
  if ((plain && (bits & below_float) != half_way) || magnitude == 0) {
    f = static_cast<float>(x);
    return true;
  }
  return false;
}

// Each with the arithmetic type T, out of line, where double cannot tell: SoftExtended in the
// program, long double in the test that holds these to the x87. Floats widened to double are exact,
// and so are their differences' single rounding and their products (48 bits, far inside double's
// range); a compiler fusing a product and the sum still rounds that sum once.
template <typename T>
SOLIDS_EXTENDED_COLD float difference_in(float a, float b) {
  return static_cast<float>(T{a} - T{b});
}

template <typename T>
SOLIDS_EXTENDED_COLD float product_difference_in(float a, float b, float c, float d) {
  return static_cast<float>(T{a} * T{b} - T{c} * T{d});
}

template <typename T>
SOLIDS_EXTENDED_COLD float product_sum_in(float a, float b, float c, float d) {
  return static_cast<float>(T{a} * T{b} + T{c} * T{d});
}

template <typename T>
SOLIDS_EXTENDED_HOT float difference_via_double(float a, float b) {
  float f = 0;
  if (narrowed_once(static_cast<double>(a) - static_cast<double>(b), f)) return f;
  return difference_in<T>(a, b);
}

template <typename T>
SOLIDS_EXTENDED_HOT float product_difference_via_double(float a, float b, float c, float d) {
  float f = 0;
  const double ab = static_cast<double>(a) * static_cast<double>(b);
  const double cd = static_cast<double>(c) * static_cast<double>(d);
  if (narrowed_once(ab - cd, f)) return f;
  return product_difference_in<T>(a, b, c, d);
}

template <typename T>
SOLIDS_EXTENDED_HOT float product_sum_via_double(float a, float b, float c, float d) {
  float f = 0;
  const double ab = static_cast<double>(a) * static_cast<double>(b);
  const double cd = static_cast<double>(c) * static_cast<double>(d);
  if (narrowed_once(ab + cd, f)) return f;
  return product_sum_in<T>(a, b, c, d);
}

}  // namespace extended_detail

// Double arithmetic of its own width only: where it is evaluated wider (the x87's own double),
// the program has long double and these shortcuts are not taken.
#if SOLIDS_EXTENDED_IS_SOFT && defined(FLT_EVAL_METHOD) && \
    (FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1)
#define SOLIDS_EXTENDED_VIA_DOUBLE 1
#else
#define SOLIDS_EXTENDED_VIA_DOUBLE 0
#endif

SOLIDS_EXTENDED_HOT float float_difference(float a, float b) {
#if SOLIDS_EXTENDED_VIA_DOUBLE
  return extended_detail::difference_via_double<extended>(a, b);
#else
  return static_cast<float>(extended{a} - extended{b});
#endif
}

SOLIDS_EXTENDED_HOT float float_product_difference(float a, float b, float c, float d) {
#if SOLIDS_EXTENDED_VIA_DOUBLE
  return extended_detail::product_difference_via_double<extended>(a, b, c, d);
#else
  return static_cast<float>(extended{a} * extended{b} - extended{c} * extended{d});
#endif
}

SOLIDS_EXTENDED_HOT float float_product_sum(float a, float b, float c, float d) {
#if SOLIDS_EXTENDED_VIA_DOUBLE
  return extended_detail::product_sum_via_double<extended>(a, b, c, d);
#else
  return static_cast<float>(extended{a} * extended{b} + extended{c} * extended{d});
#endif
}
