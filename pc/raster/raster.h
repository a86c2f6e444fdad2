// Rasterising inside the graphics service: the span writer that every fill
// ends in, clipped Bresenham lines and the scan-line polygon fill. All take the
// page to draw on explicitly; none reads the service's drawing state.
//
// Pixels are written in three places. Every fill (bar's rectangles, erasing
// among them, fillpoly's polygons and the bitmap font's blocks) goes through
// SpanWriter. Lines (line, rectangle, drawpoly, outlines, stroked text) write
// along their own Bresenham walk in line.cpp: a pixel a step, a row's run at
// a time through fill_bytes() where the line is flat, or masked 16-byte pieces
// for a patterned one; they are not spans of rows, and count line_steps
// instead. putimage() copies rows in image.cpp, combining them with the page.
// Limits: pages are screen_width x screen_height bytes; polygons up to max_polygon_edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pc/screen.h"

namespace gfx {

// What the rasterisers did since the last reset: lets tests check that the work
// done follows the visible part of a figure, not its extent. SpanWriter and
// the lines count in locals and add once per figure, so that counting costs
// nothing per row or pixel.
struct RasterStats {
  long long spans = 0;         // spans written by SpanWriter
  long long span_pixels = 0;   // pixels written by those spans
  long long line_steps = 0;    // pixel steps taken by draw_line(), drawn or skipped by the pattern
  long long polygon_rows = 0;  // rows scanned by fill_polygon()
};
extern RasterStats raster_stats;

// Sets n >= 1 bytes at p to colour: every span of every fill ends here, and so
// do the row runs of solid lines. Spans here are short (a row is 640
// bytes), where a call of the library's memset costs more than the stores:
// up to 64 bytes, two or four overlapping stores of 16 bytes, or two of 8, 4
// or 2, or one byte; longer ones aligned 16-byte stores between an unaligned
// first and last.
inline void fill_bytes(uint8_t* p, size_t n, uint8_t colour) {
  typedef uint8_t Block __attribute__((vector_size(16), aligned(1), may_alias));
  if (n >= 16) {
    const Block v = Block{} + colour;
    uint8_t* const last = p + n - 16;
    *reinterpret_cast<Block*>(p) = v;
    *reinterpret_cast<Block*>(last) = v;
    if (n <= 32) return;
    if (n <= 64) {
      *reinterpret_cast<Block*>(p + 16) = v;
      *reinterpret_cast<Block*>(last - 16) = v;
      return;
    }
    typedef uint8_t AlignedBlock __attribute__((vector_size(16), may_alias));
    // Between those two, the 16-byte blocks from the first boundary after p.
    const size_t skip = 16 - (reinterpret_cast<uintptr_t>(p) & 15);
    uint8_t* q = p + skip;
    size_t left = n - skip;
    for (; left >= 32; left -= 32, q += 32) {
      *reinterpret_cast<AlignedBlock*>(q) = v;
      *reinterpret_cast<AlignedBlock*>(q + 16) = v;
    }
    if (left >= 16) *reinterpret_cast<AlignedBlock*>(q) = v;
  } else if (n >= 8) {
    const uint64_t v = 0x0101010101010101ull * colour;
    std::memcpy(p, &v, 8);
    std::memcpy(p + n - 8, &v, 8);
  } else if (n >= 4) {
    const uint32_t v = 0x01010101u * colour;
    std::memcpy(p, &v, 4);
    std::memcpy(p + n - 4, &v, 4);
  } else if (n >= 2) {
    const uint16_t v = static_cast<uint16_t>(0x0101u * colour);
    std::memcpy(p, &v, 2);
    std::memcpy(p + n - 2, &v, 2);
  } else {
    *p = colour;
  }
}

// The one hand-off from scan conversion to pixels: spans of one colour on
// one page, counted. The counts are the writer's own fields, which stay in
// registers while the writer is a local (the page's bytes may alias anything
// in memory, not those); finish() adds them to raster_stats once per figure.
struct SpanWriter {
  uint8_t* page;
  uint8_t colour;
  long long spans = 0, pixels = 0;

  // The start of row y of the page, 0 <= y < screen_height.
  uint8_t* row(int y) const { return page + y * screen_width; }
  // Columns x0..x1 inclusive of a row (from row()); the caller has clipped:
  // 0 <= x0 <= x1 < screen_width. A loop down the rows adds screen_width to
  // its row rather than calling row() again.
  void span(uint8_t* row, int x0, int x1) {
    ++spans;
    pixels += x1 - x0 + 1;
    fill_bytes(row + x0, static_cast<size_t>(x1 - x0 + 1), colour);
  }
  // The same with x0..x1 clipped to the screen; nothing when none is left.
  void clipped_span(uint8_t* row, int x0, int x1) {
    if (x0 < 0) x0 = 0;
    if (x1 > screen_width - 1) x1 = screen_width - 1;
    if (x0 <= x1) span(row, x0, x1);
  }
  // Takes over the counts of another writer of the same figure.
  void add(const SpanWriter& other) {
    spans += other.spans;
    pixels += other.pixels;
  }
  void finish() const {
    raster_stats.spans += spans;
    raster_stats.span_pixels += pixels;
  }
};

// Fills the rectangle with corners (left, top) and (right, bottom), both
// included, in any order, clipped to the screen: one span per visible row.
void fill_rect(uint8_t* page, long long left, long long top, long long right, long long bottom,
               uint8_t colour);

// A one-pixel Bresenham line from (x1, y1) to (x2, y2), both end points drawn.
//
// Which pixels: the line steps one pixel at a time along its major axis (x
// when |dx| >= |dy|), starting from the end point with the smaller major
// coordinate; at step i (0..D, D the major length, d the minor length) the
// minor coordinate is start + floor((2*i*d + D) / (2*D)) in the line's minor
// direction, i.e. the exact line rounded, halves away from that start. The set
// of pixels therefore does not depend on the order of the end points, so an
// edge drawn either way round, and the polygon fill's edges, agree.
//
// Pattern phase: the pixel at (x1, y1) takes bit 15 of the pattern, the next
// pixel towards (x2, y2) bit 14, and so on, wrapping every 16 pixels; a 1 bit
// is drawn, a 0 bit left alone.
//
// Clipping is analytic: the visible stretch of steps is found first and the
// Bresenham state set up at its first step, so the on-screen pixels and their
// pattern bits are exactly those of the unclipped line, and the work is the
// number of visible steps whatever the line's length (any 32-bit coordinates).
void draw_line(uint8_t* page, long long x1, long long y1, long long x2, long long y2,
               uint16_t pattern, uint8_t colour);

// Room for the edges of one polygon: fill_polygon() fills the polygon of its
// first max_polygon_edges points (closed from the last of those back to the
// first) and ignores points beyond them. Every face of the program has at most
// four corners; 1024 leaves room for any reasonable outline, in about 96 KiB of
// static tables (fill.cpp).
constexpr int max_polygon_edges = 1024;

// Fills the polygon of n points (x, y pairs), closed to its first point. See
// fill.cpp for which pixels it covers.
void fill_polygon(uint8_t* page, int n, const int16_t* points, uint8_t colour);

}  // namespace gfx
