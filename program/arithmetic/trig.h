// The cosine and sine of a float angle, each correctly rounded to float: the
// same bits on every compiler and C library, where each library's double cos
// and sin may differ from another's in the last bit, which can move the float.
// Depends on nothing but the compiler's IEEE double arithmetic (no fused
// multiply-add, no extended intermediate precision).
#pragma once

struct FloatCosSin {
  float cos;
  float sin;
};

// cos(angle) and sin(angle), each the float nearest the exact value. Holds for
// every |angle| < 2^20 (the rotation speed can never pass 2^18: there 0.01 is
// less than half a unit in the last place of a float and no longer moves it).
// Outside that, and for infinities and NaN, the C library's double cos and sin
// rounded to float.
//
// Why it rounds correctly: the angle is reduced by the nearest multiple k of
// pi/2, with pi/2 held to 119 bits and every step exact but the last, and the
// reduced angle and both series are carried in double-double (about 104
// bits). No float of the domain lies nearer than 2^-27.8 to a multiple of pi/2
// (k = 161), so the result is good to about 2^-74 of itself; and an exhaustive
// search of the domain finds no cosine or sine nearer than 2^-54 of itself to
// the middle between two floats, where a rounding could go either way.
//
// A double cos or sin cast to float rounds twice, and differs from this where
// the double lands exactly on such a middle: of the whole domain, only the
// sine of +-9830.3984375 (the doubles of glibc and musl are the middle there, the
// cast goes to the even float). No speed the commands reach in ten thousand
// presses comes near that: the nearest is 209 units of a double from a middle.
FloatCosSin float_cos_sin(float angle);

// The float nearest the exact sum hi + lo, for |lo| at most half a unit in
// the last place of hi: a plain cast of hi to float, except where hi lies
// exactly halfway between two floats and lo, however small, decides.
float nearest_float(double hi, double lo);
