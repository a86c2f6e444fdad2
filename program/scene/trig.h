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
// pi/2 with pi/2 held to 119 bits, exactly up to the last piece, and the
// reduced angle and both series are carried in double-double (about 104 bits).
// Every float of the domain lies at least 2^-44 from a multiple of pi/2, so the
// result is good to about 2^-80 of itself, 56 bits beyond a float's 24: a
// rounding could only go wrong for a value within 2^-80 of the middle between
// two floats, and none of the angles the program can reach comes near that.
FloatCosSin float_cos_sin(float angle);

// The float nearest the exact sum hi + lo, for |lo| at most half a unit in
// the last place of hi: a plain cast of hi to float, except where hi lies
// exactly halfway between two floats and lo, however small, decides.
float nearest_float(double hi, double lo);
