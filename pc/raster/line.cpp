// Clipped Bresenham lines with a 16-bit pattern, for line(), rectangle(),
// drawpoly(), outlines and stroked text. Depends on raster.h and divide.h.
// Setting up a clipped line uses 128-bit arithmetic, so any 32-bit end points
// work; a line wholly on the screen needs none of it.
#include <algorithm>

#include "pc/raster/divide.h"
#include "pc/raster/raster.h"

namespace gfx {

namespace {

using i128 = __int128;

// The visible steps of a line: `steps` pixels from index `at` of the page,
// each a step along the major axis (major_step) and, where the remainder
// carries, along the minor one (minor_step). e is the Bresenham remainder
// less 2*D, so that it carries when it reaches 0; `phase` is the first
// visible pixel's index counted from (x1, y1), which is `reversed` when the
// line steps from (x2, y2).
struct LineSteps {
  long long at, steps, e, two_d, two_D, major_step, minor_step;
  long long phase;
  bool reversed;
};

// A line pattern as the walk along a line meets it: the 16 bits in the order
// they are met (stepping from (x1, y1): bit 15, 14, ...; towards it: bit 15,
// 0, 1, ...), cut into runs of drawn and of skipped pixels, cyclically.
struct PatternRuns {
  uint16_t pattern;
  bool reversed;
  int count;           // runs in the 16 bits, drawn and skipped alternately
  int length[16];      // run k's length
  bool drawn[16];      // whether run k is drawn
  int run_of[16];      // the run that bit number j (in walking order) is in
  int into[16];        // and how far into it
  int longest_skip;    // the longest skipped run
  uint32_t walk_bits;  // bit j set where bit number j of the walk is drawn
};

PatternRuns make_runs(uint16_t pattern, bool reversed) {
  PatternRuns p{};
  p.pattern = pattern;
  p.reversed = reversed;
  auto bit = [&](int j) {  // bit number j of the walk, 0..15
    const int index = reversed ? (16 - j) & 15 : j;
    return (pattern >> (15 - index)) & 1u;
  };
  int start = 0;  // a place where a run begins (the pattern has both kinds)
  while (bit(start) == bit((start + 15) & 15))
    ++start;
  for (int n = 0; n < 16; ++n) {
    const int j = (start + n) & 15;
    if (n == 0 || bit(j) != bit((j + 15) & 15)) {
      p.drawn[p.count] = bit(j) != 0;
      p.length[p.count++] = 0;
    }
    const int k = p.count - 1;
    p.run_of[j] = k;
    p.into[j] = p.length[k]++;
  }
  for (int k = 0; k < p.count; ++k)
    if (!p.drawn[k]) p.longest_skip = std::max(p.longest_skip, p.length[k]);
  for (int j = 0; j < 16; ++j)
    p.walk_bits |= bit(j) << j;
  return p;
}

// The runs of the patterns last used either way round: a cache of a pure
// function (lines drawn in one style share them).
const PatternRuns& runs_of(uint16_t pattern, bool reversed) {
  static PatternRuns cache[2] = {make_runs(0xF0F0, false), make_runs(0xF0F0, true)};
  PatternRuns& p = cache[reversed ? 1 : 0];
  if (p.pattern != pattern) p = make_runs(pattern, reversed);
  return p;
}

// The Bresenham state of a line being drawn, in locals of the loops (which
// the page's bytes cannot alias, so it stays in registers).
struct Walk {
  long long at, e;
  const long long two_d, two_D, major_step, minor_step;

  explicit Walk(const LineSteps& l)
      : at(l.at),
        e(l.e),
        two_d(l.two_d),
        two_D(l.two_D),
        major_step(l.major_step),
        minor_step(l.minor_step) {}

  // Plots n pixels a step at a time.
  void plot(uint8_t* page, uint8_t colour, long long n) {
    for (; n > 0; --n) {
      page[at] = colour;
      at += major_step;
      e += two_d;
      if (e >= 0) {
        e -= two_D;
        at += minor_step;
      }
    }
  }
};

// Walks an x-major line a row's run of pixels at a time. A run ends where the
// remainder carries: from e (in -2*D..-1) the row has ceil(-e / (2*d)) more
// steps. The run lengths then step as exactly as the remainders: with 2*D =
// Q*(2*d) + R and s = the amount by which the run's last step overshoots the
// carry (0 <= s < 2*d), the next run is Q + (s < R) long and overshoots by
// s - R, plus 2*d where s < R. A horizontal line is one run.
struct RowRuns {
  long long at, row_left, s, Q, R;
  const long long two_d, minor_step;

  explicit RowRuns(const LineSteps& l) : at(l.at), two_d(l.two_d), minor_step(l.minor_step) {
    if (two_d == 0) {
      row_left = l.steps;
      s = Q = R = 0;
      return;
    }
    Q = l.two_D / two_d;
    R = l.two_D % two_d;
    row_left = (-l.e + two_d - 1) / two_d;
    s = row_left * two_d + l.e;
  }
  // Moves n pixels on, writing them if `draw`.
  void advance(uint8_t* page, uint8_t colour, long long n, bool draw) {
    while (n > 0) {
      const long long m = std::min(n, row_left);
      if (draw) fill_bytes(page + at, static_cast<size_t>(m), colour);
      at += m;
      n -= m;
      row_left -= m;
      if (row_left == 0) {
        at += minor_step;
        const long long longer = s < R ? 1 : 0;
        row_left = Q + longer;
        s += longer * two_d - R;
      }
    }
  }
};

// Byte masks for 8 pattern bits: byte j is all ones where bit j is set.
struct ByteMasks {
  uint64_t of[256];
  constexpr ByteMasks() : of() {
    for (int bits = 0; bits < 256; ++bits)
      for (int j = 0; j < 8; ++j)
        if (bits & (1 << j)) of[bits] |= uint64_t{0xFF} << (8 * j);
  }
};
constexpr ByteMasks byte_masks;

// Sets the bytes at p whose bits are set in the 16-bit `bits` (bit 0 the first
// byte) to colour, leaving the others. Within the page, 16 bytes are read and
// written back; at its very end, byte by byte.
inline void masked_bytes(uint8_t* page, long long at, uint32_t bits, uint8_t colour) {
  constexpr long long page_bytes = static_cast<long long>(screen_width) * screen_height;
  if (at + 16 > page_bytes) {
    for (int j = 0; j < 16; ++j)
      if (bits & (1u << j)) page[at + j] = colour;
    return;
  }
  typedef uint8_t Block __attribute__((vector_size(16), aligned(1), may_alias));
  typedef uint64_t Halves __attribute__((vector_size(16)));
  const Halves halves = {byte_masks.of[bits & 0xFF], byte_masks.of[(bits >> 8) & 0xFF]};
  const Block mask = reinterpret_cast<const Block&>(halves);
  Block* const to = reinterpret_cast<Block*>(page + at);
  *to = (*to & ~mask) | ((Block{} + colour) & mask);
}

// A patterned x-major line with long runs a row: each row's run in pieces of
// up to 16 pixels, each written through a mask of its pattern bits. `bits`
// holds the pattern in walking order from the first visible pixel, bit 0
// first, twice over (so a rotation keeps it whole).
void masked_rows(uint8_t* page, uint8_t colour, const LineSteps& l, uint32_t bits) {
  RowRuns w(l);
  long long left = l.steps;
  for (;;) {
    long long m = std::min(w.row_left, left);
    left -= m;
    for (long long at = w.at; m > 0;) {
      const int piece = static_cast<int>(std::min<long long>(m, 16));
      const uint32_t keep = piece == 16 ? 0xFFFFu : (1u << piece) - 1;
      masked_bytes(page, at, bits & keep, colour);
      bits = (bits >> piece) | (bits << ((32 - piece) & 31));
      at += piece;
      m -= piece;
    }
    if (left == 0) return;
    w.advance(page, colour, w.row_left, false);
  }
}

// Whether the line is x-major with runs of four or more pixels a row on
// average: then written a row's run at a time.
bool long_runs(const LineSteps& l) {
  return l.major_step == 1 && l.two_D >= 4 * l.two_d;
}

// A patterned line, run by run of the pattern: the drawn runs as a solid
// line's pixels, the skipped ones passed over in one go.
void patterned(uint8_t* page, uint8_t colour, const LineSteps& l, const PatternRuns& p) {
  const int first_bit = static_cast<int>(p.reversed ? (16 - l.phase) & 15 : l.phase & 15);
  if (long_runs(l)) {
    // The pattern bits in walking order from the first visible pixel, bit 0
    // first, twice over, for the rows' runs.
    const uint32_t bits = p.walk_bits | p.walk_bits << 16;
    masked_rows(page, colour, l, (bits >> first_bit) | (bits << ((32 - first_bit) & 31)));
    return;
  }
  // n steps add n*2*d to the remainder: skip_r[n] over (0 <= skip_r[n] <
  // 2*D, the carries moving the pixel), and lead skip_at[n] on; built by
  // additions up to the longest skip.
  long long skip_r[16], skip_at[16];
  skip_r[0] = skip_at[0] = 0;
  for (int i = 1; i <= p.longest_skip; ++i) {
    const long long kept = skip_r[i - 1] + l.two_d, carried = kept - l.two_D;
    const bool carry = carried >= 0;
    skip_r[i] = carry ? carried : kept;
    skip_at[i] = skip_at[i - 1] + l.major_step + (carry ? l.minor_step : 0);
  }
  const int count = p.count;
  int k = p.run_of[first_bit];
  long long n = p.length[k] - p.into[first_bit], left = l.steps;
  Walk w(l);
  auto skip = [&](long long steps) {
    // One more carry where the remainder reaches 2*D.
    w.e += skip_r[steps];
    const bool carry = w.e >= 0;
    w.e -= carry ? w.two_D : 0;
    w.at += skip_at[steps] + (carry ? w.minor_step : 0);
  };
  // From a drawn run on, runs come in pairs: drawn, then skipped.
  if (!p.drawn[k]) {
    n = std::min(n, left);
    skip(n);
    left -= n;
    if (left == 0) return;
    k = k + 1 == count ? 0 : k + 1;
    n = p.length[k];
  }
  for (;;) {
    n = std::min(n, left);
    w.plot(page, colour, n);
    left -= n;
    if (left == 0) return;
    k = k + 1 == count ? 0 : k + 1;
    n = std::min<long long>(p.length[k], left);
    skip(n);
    left -= n;
    if (left == 0) return;
    k = k + 1 == count ? 0 : k + 1;
    n = p.length[k];
  }
}

// Sets up a line wholly on the screen: no clipping, no division.
void whole_line(LineSteps& l, int x1, int y1, int x2, int y2) {
  const int adx = x2 > x1 ? x2 - x1 : x1 - x2, ady = y2 > y1 ? y2 - y1 : y1 - y2;
  const bool x_major = adx >= ady;
  l.reversed = x_major ? x2 < x1 : y2 < y1;
  const int x = l.reversed ? x2 : x1, y = l.reversed ? y2 : y1;
  const int ex = l.reversed ? x1 : x2, ey = l.reversed ? y1 : y2;
  const int D = x_major ? adx : ady, d = x_major ? ady : adx;
  l.at = static_cast<long long>(y) * screen_width + x;
  l.steps = D + 1;
  l.two_d = 2LL * d;
  l.two_D = 2LL * D;
  l.e = -static_cast<long long>(D);  // the remainder of D modulo 2*D, less 2*D
  const int minor_dir = x_major ? (ey >= y ? 1 : -1) : (ex >= x ? 1 : -1);
  l.major_step = x_major ? 1 : screen_width;
  l.minor_step = minor_dir * (x_major ? screen_width : 1);
  l.phase = l.reversed ? D : 0;
}

// Sets up any line, clipped analytically; false if nothing is on the screen.
bool clipped_line(LineSteps& l, long long x1, long long y1, long long x2, long long y2) {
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
  if (first > last) return false;

  // Minor offsets k (pixel b = b0 + b_dir * k) that are on the screen.
  i128 k_lo = b_dir > 0 ? -static_cast<i128>(b0) : static_cast<i128>(b0) - (b_limit - 1);
  i128 k_hi = b_dir > 0 ? b_limit - 1 - static_cast<i128>(b0) : static_cast<i128>(b0);
  k_lo = std::max<i128>(k_lo, 0);
  k_hi = std::min<i128>(k_hi, d);
  if (k_lo > k_hi) return false;
  if (d > 0) {
    // The first step at which the minor offset reaches k: the least i with
    // 2*i*d + D >= 2*D*k.
    auto first_step_at = [&](i128 k) -> i128 {
      return k <= 0 ? 0 : ceil_div(2 * D * k - D, 2 * d);
    };
    first = std::max(first, first_step_at(k_lo));
    last = std::min(last, first_step_at(k_hi + 1) - 1);
    if (first > last) return false;
  }

  // Bresenham state at the first visible step: offset k and the remainder of
  // 2*i*d + D modulo 2*D (a single point has D = 0 and stays at k = 0).
  long long k = 0, rem = 0;
  if (D > 0) {
    const i128 num = 2 * first * d + D;
    k = static_cast<long long>(num / (2 * D));
    rem = static_cast<long long>(num % (2 * D));
  }
  const long long a_first = a0 + static_cast<long long>(first);
  const long long b_first = b0 + b_dir * k;
  const long long x = x_major ? a_first : b_first, y = x_major ? b_first : a_first;
  // An index, not a pointer: it may step past the page after the last pixel.
  l.at = y * screen_width + x;
  l.steps = static_cast<long long>(last - first) + 1;
  l.two_d = static_cast<long long>(2 * d);
  l.two_D = static_cast<long long>(2 * D);
  l.e = rem - l.two_D;
  l.major_step = x_major ? 1 : screen_width;
  l.minor_step = b_dir * (x_major ? screen_width : 1);
  l.reversed = reversed;
  l.phase = static_cast<long long>((reversed ? D - first : first) & 15);
  return true;
}

bool on_screen(long long x, long long y) {
  return x >= 0 && y >= 0 && x < screen_width && y < screen_height;
}

}  // namespace

void draw_line(uint8_t* page, long long x1, long long y1, long long x2, long long y2,
               uint16_t pattern, uint8_t colour) {
  LineSteps l;
  if (on_screen(x1, y1) && on_screen(x2, y2)) {
    whole_line(l, static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
               static_cast<int>(y2));
  } else if (!clipped_line(l, x1, y1, x2, y2)) {
    return;
  }
  raster_stats.line_steps += l.steps;

  if (pattern == 0xFFFF) {
    if (long_runs(l))
      RowRuns(l).advance(page, colour, l.steps, true);
    else
      Walk(l).plot(page, colour, l.steps);
    return;
  }
  if (pattern == 0) return;
  patterned(page, colour, l, runs_of(pattern, l.reversed));
}

}  // namespace gfx
