// Division rounded toward minus infinity, for the rasterisers' exact
// arithmetic on coordinates that may lie far off the screen. Works for any
// signed integer type, __int128 included; the divisor must be positive.
#pragma once

#include <cstdint>
#include <type_traits>

namespace gfx {

// Floor of n / d for d > 0, of n's type (d is converted to it). In 32-bit division when both fit
// (the usual case: a 64-bit or 128-bit division costs several times more).
template <typename Int>
constexpr Int floor_div(Int n, std::type_identity_t<Int> d) {
  if (n == static_cast<int32_t>(n) && d == static_cast<int32_t>(d)) {
    const int32_t a = static_cast<int32_t>(n), b = static_cast<int32_t>(d);
    return a / b - (a % b < 0 ? 1 : 0);
  }
  return n / d - (n % d < 0 ? 1 : 0);
}

// Ceiling of n / d for d > 0.
template <typename Int>
constexpr Int ceil_div(Int n, std::type_identity_t<Int> d) {
  return -floor_div<Int>(-n, d);
}

}  // namespace gfx
