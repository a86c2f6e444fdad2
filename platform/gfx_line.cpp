// Clipped Bresenham lines with a 16-bit pattern, for line(), rectangle(),
// drawpoly(), outlines and stroked text. Depends on gfx_raster.h only.
// Setting up a clipped line uses 128-bit arithmetic, so any 32-bit end points work.
#include <algorithm>

#include "platform/gfx_raster.h"

namespace gfx {

namespace {

using i128 = __int128;

// Floor and ceiling of n / d for d > 0.
i128 floor_div(i128 n, i128 d) {
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}
i128 ceil_div(i128 n, i128 d) {
  return -floor_div(-n, d);
}

}  // namespace

void draw_line(uint8_t* page, long long x1, long long y1, long long x2, long long y2,
               uint16_t pattern, uint8_t colour) {
  // Work in (major, minor) coordinates: a runs along the major axis, b across it.
  const bool x_major = (x2 > x1 ? x2 - x1 : x1 - x2) >= (y2 > y1 ? y2 - y1 : y1 - y2);
  long long a0 = x_major ? x1 : y1, b0 = x_major ? y1 : x1;
  long long a1 = x_major ? x2 : y2, b1 = x_major ? y2 : x2;
  // Step from the end with the smaller major coordinate; remember whether
  // that is the second end point, for the pattern's phase.
  const bool reversed = a1 < a0;
  if (reversed) {
    std::swap(a0, a1);
    std::swap(b0, b1);
  }
  const long long a_limit = x_major ? screen_width : screen_height;
  const long long b_limit = x_major ? screen_height : screen_width;
  const i128 D = a1 - a0;  // major length, >= the minor length d
  const int b_dir = b1 >= b0 ? 1 : -1;
  const i128 d = b_dir > 0 ? b1 - b0 : b0 - b1;

  // Steps whose major coordinate is on the screen.
  i128 first = std::max<i128>(0, -static_cast<i128>(a0));
  i128 last = std::min<i128>(D, a_limit - 1 - static_cast<i128>(a0));
  if (first > last) return;

  // Minor offsets k (pixel b = b0 + b_dir * k) that are on the screen.
  i128 k_lo = b_dir > 0 ? -static_cast<i128>(b0) : static_cast<i128>(b0) - (b_limit - 1);
  i128 k_hi = b_dir > 0 ? b_limit - 1 - static_cast<i128>(b0) : static_cast<i128>(b0);
  k_lo = std::max<i128>(k_lo, 0);
  k_hi = std::min<i128>(k_hi, d);
  if (k_lo > k_hi) return;
  if (d > 0) {
    // The first step at which the minor offset reaches k: the least i with
    // 2*i*d + D >= 2*D*k.
    auto first_step_at = [&](i128 k) -> i128 {
      return k <= 0 ? 0 : ceil_div(2 * D * k - D, 2 * d);
    };
    first = std::max(first, first_step_at(k_lo));
    last = std::min(last, first_step_at(k_hi + 1) - 1);
    if (first > last) return;
  }

  // Bresenham state at the first visible step: offset k and the remainder of
  // 2*i*d + D modulo 2*D (a single point has D = 0 and stays at k = 0).
  long long k = 0, rem = 0;
  const long long two_D = static_cast<long long>(2 * D), two_d = static_cast<long long>(2 * d);
  if (D > 0) {
    const i128 num = 2 * first * d + D;
    k = static_cast<long long>(num / (2 * D));
    rem = static_cast<long long>(num % (2 * D));
  }
  const long long a_first = a0 + static_cast<long long>(first);
  const long long b_first = b0 + b_dir * k;
  const long long x = x_major ? a_first : b_first, y = x_major ? b_first : a_first;
  long long at = y * screen_width +
                 x;  // an index, not a pointer: it may step past the page after the last pixel
  const long long major_step = x_major ? 1 : screen_width;
  const long long minor_step = b_dir * (x_major ? screen_width : 1);
  long long steps = static_cast<long long>(last - first) + 1;
  raster_stats.line_steps += steps;

  if (pattern == 0xFFFF) {
    for (; steps > 0; --steps) {
      page[at] = colour;
      at += major_step;
      rem += two_d;
      if (rem >= two_D) {
        rem -= two_D;
        at += minor_step;
      }
    }
    return;
  }
  // Index of the first visible pixel counted from (x1, y1), and its direction.
  const i128 index = reversed ? D - first : first;
  unsigned phase = static_cast<unsigned>(index & 15);
  const unsigned phase_step = reversed ? 15u : 1u;  // -1 or +1 modulo 16
  for (; steps > 0; --steps) {
    if (pattern & (0x8000u >> phase)) page[at] = colour;
    phase = (phase + phase_step) & 15u;
    at += major_step;
    rem += two_d;
    if (rem >= two_D) {
      rem -= two_D;
      at += minor_step;
    }
  }
}

}  // namespace gfx
