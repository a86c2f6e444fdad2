// Area fills: rectangles for bar() and the bitmap font, and the scan-line
// polygon fill for fillpoly(). Depends on raster.h and divide.h. Polygons use
// their first max_polygon_edges points; the edge tables are fixed static
// buffers, nothing is allocated.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pc/raster/divide.h"
#include "pc/raster/raster.h"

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
  SpanWriter out{page, colour};
  const int x0 = static_cast<int>(left), x1 = static_cast<int>(right);
  uint8_t* row = out.row(static_cast<int>(top));
  for (int rows = static_cast<int>(bottom - top) + 1; rows > 0; --rows, row += screen_width)
    out.span(row, x0, x1);
  out.finish();
}

namespace {

// An exact rational value q + r / m (0 <= r < m) that grows by the fixed step
// sq + sr / m (0 <= sr < m) from one row to the next: additions and a carry.
// Points are 16-bit, so values and steps stay well inside 32 bits.
struct Stepper {
  int32_t q, r, m, sq, sr;

  // Starts at the value n / m, stepping by s / m.
  void start(long long n, long long s, int32_t modulus) {
    m = modulus;
    if (n >= 0 && n < m) {  // an edge starting on its own first row: no division
      q = 0;
      r = static_cast<int32_t>(n);
    } else {
      split(n, q, r);
    }
    if (s >= -m && s <= m) {  // a y-major line's step: at most one pixel
      sq = s == m ? 1 : s < 0 ? -1 : 0;
      sr = static_cast<int32_t>(s) - sq * m;
    } else {
      split(s, sq, sr);
    }
  }
  // n / m as its whole part and remainder, 0 <= remainder < m.
  void split(long long n, int32_t& whole, int32_t& remainder) const {
    const long long w = floor_div(n, m);
    whole = static_cast<int32_t>(w);
    remainder = static_cast<int32_t>(n - w * m);
  }
  void step() {
    // Without a branch: whether it carries follows the slope, not a pattern
    // a predictor could learn (and the compiler turns a select into a branch).
    r += sr - m;                     // as if it carried
    const int32_t borrow = r >> 31;  // -1 where it did not
    r += m & borrow;
    q += sq + 1 + borrow;
  }
  // The whole part of the value one step back.
  int32_t previous() const { return q - sq - (r < sr ? 1 : 0); }
};

// q + r / m of a before that of b.
bool before(const Stepper& a, const Stepper& b) {
  if (a.q != b.q) return a.q < b.q;
  return static_cast<long long>(a.r) * b.m < static_cast<long long>(b.r) * a.m;
}

// The pixels, row by row, of the Bresenham line that draw_line() draws
// between two points (see draw_line: it steps along the major axis from the
// end with the smaller major coordinate, a0, b0, over a major length D and a
// minor length d <= D). start() sets it up on one of the line's rows (the
// only divisions), next() moves it one row down.
//  - y-major: one pixel per row, s.q: step i = y - a0 is at minor offset
//    floor((2*i*d + D) / (2*D)), so x = b0 + that going right, and going left
//    b0 - that = b0 + floor((D - 1 - 2*i*d) / (2*D));
//  - x-major: the steps whose minor offset is k, the row's, are those from
//    F(k) to F(k + 1) - 1, where F(k) = ceil((2*D*k - D) / (2*d)) is the
//    first step at which the rounded minor offset reaches k (0 for k = 0),
//    clamped to the line's columns first..last. Going down the rows k moves
//    by the minor direction: s.q holds a0 + the F of the boundary that moves
//    next, `other` a0 + the F of the one it left. A horizontal line (d = 0)
//    has all its steps on its one row.
struct EdgePixels {
  bool x_major;
  Stepper s;
  int32_t other, first, last;

  void start(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t y) {
    x_major = std::abs(x2 - x1) >= std::abs(y2 - y1);
    int32_t a0 = x_major ? x1 : y1, b0 = x_major ? y1 : x1;
    int32_t a1 = x_major ? x2 : y2, b1 = x_major ? y2 : x2;
    if (a1 < a0) {
      std::swap(a0, a1);
      std::swap(b0, b1);
    }
    const int32_t D = a1 - a0, d = std::abs(b1 - b0);
    const bool forwards = b1 >= b0;  // the minor coordinate grows along the line
    if (!x_major) {
      const long long i = y - a0;
      if (forwards)
        s.start(2 * i * d + D, 2LL * d, 2 * D);
      else
        s.start(D - 1 - 2 * i * d, -2LL * d, 2 * D);
      s.q += b0;
      return;
    }
    first = a0;
    last = a0 + D;
    if (d == 0) {
      s.q = a0 + D + 1;
      s.r = s.sq = s.sr = 0;
      s.m = 1;
      other = a0;
      return;
    }
    // Down the rows k moves by the minor direction, and so F(k) =
    // ceil(N(k) / (2*d)) = floor((N(k) + 2*d - 1) / (2*d)), N(k) = 2*D*k - D,
    // by 2*D one way or the other.
    const long long k = forwards ? y - b0 : b0 - y;
    const long long moving = forwards ? k + 1 : k;
    s.start(2LL * D * moving - D + 2LL * d - 1, forwards ? 2LL * D : -2LL * D, 2 * d);
    s.q += a0;
    other = s.previous();
  }
  void next() {
    if (x_major) other = s.q;
    s.step();
  }
  int32_t lo() const { return x_major ? std::max(std::min(other, s.q), first) : s.q; }
  int32_t hi() const { return x_major ? std::min(std::max(other, s.q) - 1, last) : s.q; }
};

// One polygon edge, from (x1, y1) to (x2, y2) as given: its pixels, and the
// exact segment from its upper end (xa, top) to its lower end (xb, bottom)
// for the inside test. It touches the rows top..bottom.
struct Edge {
  int32_t x1, y1, x2, y2;
  int32_t top, bottom, xa, xb;
  EdgePixels pixels;
  // On the current row: the crossing of the row's centre line with the exact
  // segment (rows top..bottom - 1 only), x = cross's value.
  Stepper cross;

  void start(int32_t y) {
    pixels.start(x1, y1, x2, y2, y);
    if (top < bottom) {
      const int32_t den = bottom - top;
      cross.start(static_cast<long long>(y - top) * (xb - xa), xb - xa, den);
      cross.q += xa;
    } else {
      // Crosses no row; its place in the crossing order is its x.
      cross.q = xa;
      cross.r = cross.sq = cross.sr = 0;
      cross.m = 1;
    }
  }
  void next() {
    cross.step();
    pixels.next();
  }
};

// Room for the polygon's edges in its own order, the visible ones by first
// row, and those on the row being scanned.
Edge edges[max_polygon_edges];
int by_first_row[max_polygon_edges];
int active[max_polygon_edges];

void set_up_edge(Edge& e, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  e.x1 = x1;
  e.y1 = y1;
  e.x2 = x2;
  e.y2 = y2;
  const bool downward = y1 <= y2;
  e.xa = downward ? x1 : x2;
  e.top = downward ? y1 : y2;
  e.xb = downward ? x2 : x1;
  e.bottom = downward ? y2 : y1;
}

// Any polygon: an active edge list, kept in the order of the crossings.
//
// An edge's pixels on a row it crosses include the column left or right of
// the crossing nearer to it (a y-major line's pixel is the crossing rounded;
// an x-major line's on that row are the steps rounding to the row, and the
// nearer of those two columns is less than half a step from the crossing).
// So the pixels of a pair of crossing edges reach over the inside stretch
// between them, and the pair's span runs from the leftmost to the rightmost.
void fill_any(SpanWriter& out, int n, int32_t row_first, int32_t row_last) {
  int visible = 0;
  for (int i = 0; i < n; ++i)
    if (edges[i].bottom >= 0 && edges[i].top < screen_height) by_first_row[visible++] = i;
  std::sort(by_first_row, by_first_row + visible,
            [](int a, int b) { return edges[a].top < edges[b].top; });
  int next_edge = 0, active_count = 0;
  for (int32_t y = row_first; y <= row_last; ++y) {
    while (next_edge < visible && std::max(edges[by_first_row[next_edge]].top, 0) <= y) {
      Edge& e = edges[by_first_row[next_edge++]];
      e.start(y);
      // Into crossing order, as the crossing edges already are.
      int at = active_count++;
      for (; at > 0 && before(e.cross, edges[active[at - 1]].cross); --at)
        active[at] = active[at - 1];
      active[at] = static_cast<int>(&e - edges);
    }
    // Edges whose lower end point is on this row, and horizontal ones, cross
    // no more rows: their pixels go out on their own, and they leave the list.
    int kept = 0;
    for (int i = 0; i < active_count; ++i) {
      const Edge& e = edges[active[i]];
      if (y == e.bottom)
        out.clipped_span(out.row(y), e.pixels.lo(), e.pixels.hi());
      else
        active[kept++] = active[i];
    }
    active_count = kept;
    // Crossings come in pairs, since the polygon is closed; an odd one out
    // cannot happen, but its edge pixels are still drawn if it did.
    for (int i = 0; i + 1 < active_count; i += 2) {
      const Edge& l = edges[active[i]];
      const Edge& r = edges[active[i + 1]];
      out.clipped_span(out.row(y), std::min(l.pixels.lo(), r.pixels.lo()),
                       std::max(l.pixels.hi(), r.pixels.hi()));
    }
    if (active_count % 2 == 1) {
      const Edge& e = edges[active[active_count - 1]];
      out.clipped_span(out.row(y), e.pixels.lo(), e.pixels.hi());
    }
    // On to the next row, keeping the crossing order (it changes only where
    // edges cross each other, so an insertion sort has little to do).
    for (int i = 0; i < active_count; ++i) {
      const int moved = active[i];
      edges[moved].next();
      int at = i;
      for (; at > 0 && before(edges[moved].cross, edges[active[at - 1]].cross); --at)
        active[at] = active[at - 1];
      active[at] = moved;
    }
  }
}

// The y-monotone polygons (every convex one among them): seen from the top
// vertex, two chains of edges run down to the bottom vertex, each stepping
// down or sideways only. Every row between them then has exactly two
// crossings, one edge of each chain, whose pixels reach over the inside
// stretch between them (see fill_any); and the edges of a chain that touch a
// row meet at vertices on that row, so their pixels join up. The row's pixels
// are then one span, from the leftmost to the rightmost pixel of the edges
// touching it, and the crossings themselves are never needed.
//
// One chain, walked from the top vertex: its edges run from point `at` to
// the next in the walk's direction `way` (1 or -1), `left` edges after the
// current one, whose pixels are `edge`.
struct Chain {
  const int16_t* points;
  int n, at, way, left;
  EdgePixels edge;
  int32_t bottom;  // the current edge's lower end row

  int next_point() const {
    const int to = at + way;
    return to == n ? 0 : to < 0 ? n - 1 : to;
  }
  int32_t x(int i) const { return points[2 * i]; }
  int32_t y(int i) const { return points[2 * i + 1]; }
  // Makes the edge from point `at` the current one, set up on row row.
  void take(int to, int32_t row) {
    edge.start(x(at), y(at), x(to), y(to), row);
    bottom = std::max(y(at), y(to));
  }
  // Finds the chain's edge that goes down through row `row` (or, on the
  // bottom row, the last one), widening lo..hi by the edges met on that row.
  void begin(int32_t row, int32_t& lo, int32_t& hi) {
    for (;; --left) {
      const int to = next_point();
      const int32_t y0 = y(at), y1 = y(to);
      if (left == 0 || (y0 != y1 && std::max(y0, y1) >= row)) {
        take(to, row);
        break;
      }
      if (y0 == row && y1 == row) widen(to, lo, hi);
      at = to;
    }
    if (bottom == row) settle(row, lo, hi);
  }
  // On the current edge's lower end row: hands over to the next edge that
  // goes down, widening lo..hi by the pixels of those it passes on this row.
  void settle(int32_t row, int32_t& lo, int32_t& hi) {
    while (left > 0) {
      at = next_point();
      --left;
      const int to = next_point();
      if (y(at) == y(to)) {  // flat, on this row
        widen(to, lo, hi);
        continue;
      }
      lo = std::min(lo, edge.lo());
      hi = std::max(hi, edge.hi());
      take(to, row);
      return;
    }
  }
  // A flat edge's pixels: every column between its end points.
  void widen(int to, int32_t& lo, int32_t& hi) const {
    lo = std::min({lo, x(at), x(to)});
    hi = std::max({hi, x(at), x(to)});
  }
};

// Whether the polygon of n points is y-monotone, not all on one row; if so,
// its chains: from the point where the edges turn from going up (or flat) to
// going down, one forwards and one backwards.
bool monotone_chains(int n, const int16_t* points, Chain& down, Chain& up) {
  auto way = [&](int i) {
    const int j = i + 1 < n ? i + 1 : 0;
    const int16_t y0 = points[2 * i + 1], y1 = points[2 * j + 1];
    return y0 < y1 ? 1 : y0 > y1 ? -1 : 0;
  };
  int sign = 0;  // of the last edge that is not flat
  for (int i = n - 1; i >= 0 && sign == 0; --i)
    sign = way(i);
  if (sign == 0) return false;
  int changes = 0, down_from = 0, up_from = 0;
  for (int i = 0; i < n; ++i) {
    const int w = way(i);
    if (w == 0 || w == sign) continue;
    sign = w;
    if (++changes > 2) return false;
    (sign > 0 ? down_from : up_from) = i;
  }
  // down_from..up_from - 1 go down (or flat), and the others, walked backwards
  // from point down_from, too.
  int down_edges = up_from - down_from, up_edges = down_from - up_from;
  if (down_edges < 0) down_edges += n;
  if (up_edges < 0) up_edges += n;
  down.points = up.points = points;
  down.n = up.n = n;
  down.at = up.at = down_from;
  down.way = 1;
  up.way = -1;
  down.left = down_edges - 1;
  up.left = up_edges - 1;
  return true;
}

// A chain's current edge, copied out of the edge table into locals that stay
// in registers (the page's bytes may alias anything in memory, not these).
// Its pixels need clamping to the line's columns on its end points' rows
// only; lo() and hi() are for the rows between.
template <bool x_major>
struct Side {
  Stepper s;
  int32_t other;
  const int32_t first, last;

  explicit Side(const EdgePixels& e) : s(e.s), other(e.other), first(e.first), last(e.last) {}
  void store(EdgePixels& e) const {
    e.s = s;
    e.other = other;
  }
  int32_t lo() const { return x_major ? std::min(other, s.q) : s.q; }
  int32_t hi() const { return x_major ? std::max(other, s.q) - 1 : s.q; }
  int32_t clamped_lo() const { return x_major ? std::max(lo(), first) : s.q; }
  int32_t clamped_hi() const { return x_major ? std::min(hi(), last) : s.q; }
  void next() {
    if (x_major) other = s.q;
    s.step();
  }
};

// Rows y..end - 1 of a y-monotone polygon, between the chains' current edges
// l and r: none ends above row end. Row y may be one of their first rows,
// and its span takes in lo..hi too (other edges' pixels on it). Leaves the
// edges on row end. Unless `clip`, every pixel is on the screen.
template <bool l_x_major, bool r_x_major, bool clip>
void monotone_rows(SpanWriter& out, EdgePixels& l_edge, EdgePixels& r_edge, int32_t y, int32_t end,
                   int32_t lo, int32_t hi) {
  Side<l_x_major> l(l_edge);
  Side<r_x_major> r(r_edge);
  // A writer of its own in a local: the page's bytes may alias anything in
  // memory, not it, so its counts stay in registers.
  SpanWriter rows{out.page, out.colour};
  uint8_t* row = rows.row(y);
  lo = std::min({lo, l.clamped_lo(), r.clamped_lo()});
  hi = std::max({hi, l.clamped_hi(), r.clamped_hi()});
  for (;;) {
    l.next();
    r.next();
    if (clip)
      rows.clipped_span(row, lo, hi);
    else
      rows.span(row, lo, hi);
    if (++y == end) break;
    row += screen_width;
    lo = std::min(l.lo(), r.lo());
    hi = std::max(l.hi(), r.hi());
  }
  l.store(l_edge);
  r.store(r_edge);
  out.add(rows);
}

template <bool clip>
void monotone_rows(SpanWriter& out, EdgePixels& l, EdgePixels& r, int32_t y, int32_t end,
                   int32_t lo, int32_t hi) {
  if (l.x_major) {
    if (r.x_major)
      monotone_rows<true, true, clip>(out, l, r, y, end, lo, hi);
    else
      monotone_rows<true, false, clip>(out, l, r, y, end, lo, hi);
  } else {
    if (r.x_major)
      monotone_rows<false, true, clip>(out, l, r, y, end, lo, hi);
    else
      monotone_rows<false, false, clip>(out, l, r, y, end, lo, hi);
  }
}

void fill_monotone(SpanWriter& out, Chain& a, Chain& b, int32_t row_first, int32_t row_last,
                   bool clip) {
  int32_t lo = INT32_MAX, hi = INT32_MIN;  // pixels of edges left behind on the row
  int32_t y = row_first;
  a.begin(y, lo, hi);
  b.begin(y, lo, hi);
  for (;;) {
    // From this row (the first, or one with vertices on it) to the next vertex.
    const int32_t end = std::min({a.bottom, b.bottom, row_last + 1});
    if (y == end) {  // the bottom row: both chains end on it
      out.clipped_span(out.row(y), std::min({lo, a.edge.lo(), b.edge.lo()}),
                       std::max({hi, a.edge.hi(), b.edge.hi()}));
      return;
    }
    if (clip)
      monotone_rows<true>(out, a.edge, b.edge, y, end, lo, hi);
    else
      monotone_rows<false>(out, a.edge, b.edge, y, end, lo, hi);
    y = end;
    if (y > row_last) return;
    lo = INT32_MAX;
    hi = INT32_MIN;
    if (a.bottom == y) a.settle(y, lo, hi);
    if (b.bottom == y) b.settle(y, lo, hi);
  }
}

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
// span; edge pixels not next to an inside stretch go out as spans of their own
// (a y-monotone polygon, convex ones among them, has one span a row).
//
// The work is set up once per edge, at its first visible row (rows above the
// screen are skipped by arithmetic, not stepped through), then each row costs
// additions only: the edges' pixels and crossings are exact rationals carried
// from row to row.
// A small triangle wholly on the screen, the commonest polygon of a large model: every triangle
// is y-monotone, so each row's span runs from the leftmost to the rightmost pixel of its edges on
// that row (see fill_monotone), and those pixels are found by walking each edge's Bresenham line
// as draw_line() steps it, with no division. rows: bottom - top + 1, at most small_rows.
#if !defined(__EMSCRIPTEN__)
constexpr int32_t small_rows = 64;

void fill_small_triangle(uint8_t* page, const int16_t* points, int32_t top, int32_t rows,
                         uint8_t colour) {
  SpanWriter out{page, colour};
  int32_t lo[small_rows], hi[small_rows];
  for (int32_t r = 0; r < rows; ++r) {
    lo[r] = INT32_MAX;
    hi[r] = INT32_MIN;
  }
  for (int e = 0; e < 3; ++e) {
    const int f = e == 2 ? 0 : e + 1;
    int32_t x1 = points[2 * e], y1 = points[2 * e + 1], x2 = points[2 * f], y2 = points[2 * f + 1];
    const bool x_major = std::abs(x2 - x1) >= std::abs(y2 - y1);
    // From the end with the smaller major coordinate; the minor offset at step i is
    // floor((2*i*d + D) / (2*D)), kept as a running remainder.
    if (x_major ? x2 < x1 : y2 < y1) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    const int32_t steps = x_major ? x2 - x1 : y2 - y1;
    const int32_t minor = x_major ? y2 - y1 : x2 - x1;
    const int32_t d = std::abs(minor), way = minor < 0 ? -1 : 1;
    int32_t rest = steps;
    if (x_major) {
      // A run of pixels a row: its ends go to the row's bounds when the row changes.
      int32_t r = y1 - top, first = x1;
      for (int32_t x = x1; x < x2; ++x) {
        rest += 2 * d;
        if (rest >= 2 * steps) {
          rest -= 2 * steps;
          lo[r] = std::min(lo[r], first);
          hi[r] = std::max(hi[r], x);
          r += way;
          first = x + 1;
        }
      }
      lo[r] = std::min(lo[r], first);
      hi[r] = std::max(hi[r], x2);
    } else {
      // One pixel a row.
      int32_t x = x1;
      for (int32_t r = y1 - top, last = y2 - top;; ++r) {
        lo[r] = std::min(lo[r], x);
        hi[r] = std::max(hi[r], x);
        if (r == last) break;
        rest += 2 * d;
        if (rest >= 2 * steps) {
          rest -= 2 * steps;
          x += way;
        }
      }
    }
  }
  uint8_t* row = out.row(top);
  for (int32_t r = 0; r < rows; ++r, row += screen_width)
    out.span(row, lo[r], hi[r]);
  raster_stats.polygon_rows += rows;
  out.finish();
}
#endif

void fill_polygon(uint8_t* page, int n, const int16_t* points, uint8_t colour) {
  if (n <= 0 || points == nullptr) return;
#if !defined(__EMSCRIPTEN__)  // the page's code is kept small: the general path alone there
  if (n == 3) {
    const int32_t x0 = points[0], x1 = points[2], x2 = points[4];
    const int32_t y0 = points[1], y1 = points[3], y2 = points[5];
    const int32_t top = std::min({y0, y1, y2}), bottom = std::max({y0, y1, y2});
    if (top >= 0 && bottom < screen_height && top != bottom && bottom - top < small_rows &&
        std::min({x0, x1, x2}) >= 0 && std::max({x0, x1, x2}) < screen_width) {
      fill_small_triangle(page, points, top, bottom - top + 1, colour);
      return;
    }
  }
#endif
  n = std::min(n, max_polygon_edges);

  int32_t top = INT32_MAX, bottom = INT32_MIN, left = INT32_MAX, right = INT32_MIN;
  for (int i = 0; i < n; ++i) {
    left = std::min<int32_t>(left, points[2 * i]);
    right = std::max<int32_t>(right, points[2 * i]);
    top = std::min<int32_t>(top, points[2 * i + 1]);
    bottom = std::max<int32_t>(bottom, points[2 * i + 1]);
  }
  const int32_t row_first = std::max(top, 0), row_last = std::min(bottom, screen_height - 1);
  if (row_first > row_last) return;

  SpanWriter out{page, colour};
  Chain down, up;
  if (top == bottom) {  // all on one row: its edges join every column between
    out.clipped_span(out.row(top), left, right);
  } else if (monotone_chains(n, points, down, up)) {
    fill_monotone(out, down, up, row_first, row_last, left < 0 || right >= screen_width);
  } else {
    for (int i = 0; i < n; ++i) {
      const int j = i + 1 < n ? i + 1 : 0;
      set_up_edge(edges[i], points[2 * i], points[2 * i + 1], points[2 * j], points[2 * j + 1]);
    }
    fill_any(out, n, row_first, row_last);
  }
  raster_stats.polygon_rows += row_last - row_first + 1;
  out.finish();
}

}  // namespace gfx
