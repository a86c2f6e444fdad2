// Area fills: rectangles for bar() and the scan-line polygon fill for fillpoly().
// Depends on gfx_raster.h only. Polygons use their first max_polygon_edges
// points; the edge table is a fixed static buffer, nothing is allocated.
#include <algorithm>
#include <cstdlib>

#include "platform/gfx_raster.h"

namespace gfx {

RasterStats raster_stats;

void fill_rect(uint8_t* page, long long left, long long top, long long right, long long bottom,
               uint8_t colour) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = std::max(left, 0LL);
  top = std::max(top, 0LL);
  right = std::min(right, static_cast<long long>(screen_width - 1));
  bottom = std::min(bottom, static_cast<long long>(screen_height - 1));
  if (left > right || top > bottom) return;
  for (long long y = top; y <= bottom; ++y)
    span(page, static_cast<int>(y), static_cast<int>(left), static_cast<int>(right), colour);
}

namespace {

// Floor of n / d for d > 0.
long long floor_div(long long n, long long d) {
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}
long long ceil_div(long long n, long long d) {
  return -floor_div(-n, d);
}

// One polygon edge, held twice over: as the Bresenham line that draw_line()
// would draw between its end points (for its pixels), and as the exact segment
// from its upper end (xa, ya) to its lower end (xb, yb) (for the inside test).
// Points are 16-bit, so every product below fits in 64 bits.
struct Edge {
  bool x_major;
  long long a0, b0;  // Bresenham start, in (major, minor) coordinates
  long long D, d;    // major and minor lengths, D >= d
  int b_dir;         // +1 or -1: the minor direction
  long long xa, ya, xb, yb;
};

// The columns of the edge's pixels on row y, which lies between its end points' rows.
void edge_run(const Edge& e, long long y, long long& x_lo, long long& x_hi) {
  if (!e.x_major) {
    // One pixel per row: the step whose major coordinate is y.
    const long long i = y - e.a0;
    x_lo = x_hi = e.b0 + e.b_dir * floor_div(2 * i * e.d + e.D, 2 * e.D);
    return;
  }
  if (e.d == 0) {  // horizontal, or a single point
    x_lo = e.a0;
    x_hi = e.a0 + e.D;
    return;
  }
  // The steps whose minor offset is k: from the first step reaching k to the
  // step before the first reaching k + 1 (see draw_line's rounding).
  const long long k = (y - e.b0) * e.b_dir;
  auto first_step_at = [&](long long kk) {
    return kk <= 0 ? 0 : ceil_div(2 * e.D * kk - e.D, 2 * e.d);
  };
  x_lo = e.a0 + first_step_at(k);
  x_hi = e.a0 + std::min(e.D, first_step_at(k + 1) - 1);
}

// Where the exact edge crosses the centre line of row y: floor + rem / den,
// 0 <= rem < den, with the columns of the edge's own pixels on that row.
struct Crossing {
  long long floor, rem, den;
  long long run_lo, run_hi;
};
bool crossing_before(const Crossing& p, const Crossing& q) {
  if (p.floor != q.floor) return p.floor < q.floor;
  return p.rem * q.den < q.rem * p.den;
}

Edge edges[max_polygon_edges];
Crossing crossings[max_polygon_edges];

}  // namespace

// The fill rule. A pixel belongs to the polygon when
//  - its centre is inside by the even-odd rule, where an edge crosses the
//    rows from its upper end point's row (included) to its lower one's
//    (excluded), horizontal edges cross none, and a centre exactly on an edge
//    is inside; or
//  - it is one of the pixels of an edge's Bresenham line, as draw_line() draws
//    it, end points included.
// So the outline drawn over a filled polygon never leaves it, and two polygons
// sharing an edge both cover that edge's pixels: no gap between them. On each
// row, an inside stretch and the edge pixels at its two ends go out as one
// span; edge pixels not next to an inside stretch go out as spans of their own.
void fill_polygon(uint8_t* page, int n, const int16_t* points, uint8_t colour) {
  if (n <= 0 || points == nullptr) return;
  n = std::min(n, max_polygon_edges);

  // Keep the edges that have pixels on the screen's rows.
  int count = 0;
  long long row_first = screen_height, row_last = -1;
  for (int i = 0; i < n; ++i) {
    const int j = i + 1 < n ? i + 1 : 0;
    const long long x1 = points[2 * i], y1 = points[2 * i + 1];
    const long long x2 = points[2 * j], y2 = points[2 * j + 1];
    const long long top = std::min(y1, y2), bottom = std::max(y1, y2);
    if (bottom < 0 || top >= screen_height) continue;
    row_first = std::min(row_first, top);
    row_last = std::max(row_last, bottom);

    Edge& e = edges[count++];
    e.x_major = std::abs(x2 - x1) >= std::abs(y2 - y1);
    long long a0 = e.x_major ? x1 : y1, b0 = e.x_major ? y1 : x1;
    long long a1 = e.x_major ? x2 : y2, b1 = e.x_major ? y2 : x2;
    if (a1 < a0) {
      std::swap(a0, a1);
      std::swap(b0, b1);
    }
    e.a0 = a0;
    e.b0 = b0;
    e.D = a1 - a0;
    e.b_dir = b1 >= b0 ? 1 : -1;
    e.d = std::abs(b1 - b0);
    const bool downward = y1 <= y2;
    e.xa = downward ? x1 : x2;
    e.ya = downward ? y1 : y2;
    e.xb = downward ? x2 : x1;
    e.yb = downward ? y2 : y1;
  }
  row_first = std::max(row_first, 0LL);
  row_last = std::min(row_last, static_cast<long long>(screen_height - 1));
  if (row_first > row_last) return;
  raster_stats.polygon_rows += row_last - row_first + 1;

  for (long long y = row_first; y <= row_last; ++y) {
    int crossing_count = 0;
    for (int i = 0; i < count; ++i) {
      const Edge& e = edges[i];
      if (y < e.ya || y > e.yb) continue;
      long long run_lo, run_hi;
      edge_run(e, y, run_lo, run_hi);
      if (y < e.yb) {  // crosses this row (so it is not horizontal)
        Crossing& c = crossings[crossing_count++];
        c.den = e.yb - e.ya;
        const long long num = (y - e.ya) * (e.xb - e.xa);
        const long long q = floor_div(num, c.den);
        c.floor = e.xa + q;
        c.rem = num - q * c.den;
        c.run_lo = run_lo;
        c.run_hi = run_hi;
      } else {  // the edge's lower end point, or a horizontal edge
        clipped_span(page, y, run_lo, run_hi, colour);
      }
    }
    std::sort(crossings, crossings + crossing_count, crossing_before);
    // Crossings come in pairs, since the polygon is closed; an odd one out
    // cannot happen, but its edge pixels are still drawn if it did.
    for (int i = 0; i + 1 < crossing_count; i += 2) {
      const Crossing& l = crossings[i];
      const Crossing& r = crossings[i + 1];
      const long long inside_lo = l.floor + (l.rem > 0 ? 1 : 0);
      const long long inside_hi = r.floor;
      const long long lo = std::min({l.run_lo, r.run_lo, inside_lo});
      const long long hi = std::max({l.run_hi, r.run_hi, inside_hi});
      clipped_span(page, y, lo, hi, colour);
    }
    if (crossing_count % 2 == 1) {
      const Crossing& c = crossings[crossing_count - 1];
      clipped_span(page, y, c.run_lo, c.run_hi, colour);
    }
  }
}

}  // namespace gfx
