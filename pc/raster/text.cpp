// Text drawing: the 8x8 bitmap font (each font pixel an n x n block, set pixels
// only, each block a rectangle of fill_rect) and stroked fonts (one-pixel
// solid lines). Depends on raster.h, divide.h and the tables of font.h;
// characters outside a stroked font's range are skipped.
#include "pc/raster/text.h"

#include <algorithm>
#include <cstring>

#include "pc/raster/divide.h"
#include "pc/raster/raster.h"

namespace gfx {

namespace {

constexpr int cell = 8;  // the bitmap font's cell, in font pixels

// Runs of set bits in a font row: calls run(c0, c1) for each, columns from
// the left (bit 7 is column 0).
template <typename Run>
void for_each_run(uint8_t bits, Run run) {
  int c = 0;
  while (c < cell) {
    if (!(bits & (0x80 >> c))) {
      ++c;
      continue;
    }
    const int c0 = c;
    while (c < cell && (bits & (0x80 >> c)))
      ++c;
    run(c0, c - 1);
  }
}

void draw_bitmap_horizontal(uint8_t* page, long long x, long long y, const char* text, int n,
                            uint8_t colour) {
  const long long step = static_cast<long long>(cell) * n;
  if (y >= screen_height || y + step <= 0) return;
  long long cx = x;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s, cx += step) {
    if (cx >= screen_width) break;
    if (cx + step <= 0) continue;
    const uint8_t* glyph = default_font_8x8[*s];
    for (int r = 0; r < cell; ++r) {
      const long long top = y + static_cast<long long>(r) * n;
      for_each_run(glyph[r], [&](int c0, int c1) {
        fill_rect(page, cx + static_cast<long long>(c0) * n, top,
                  cx + static_cast<long long>(c1 + 1) * n - 1, top + n - 1, colour);
      });
    }
  }
}

// Turned a quarter left: the glyphs' tops face left, the text reads upward,
// the first character at the bottom of a box cell*n wide and as tall as the
// text is long.
void draw_bitmap_vertical(uint8_t* page, long long x, long long y, const char* text, int n,
                          uint8_t colour) {
  const long long step = static_cast<long long>(cell) * n;
  if (x >= screen_width || x + step <= 0) return;
  const long long length = static_cast<long long>(std::strlen(text));
  long long cy = y + (length - 1) * step;  // top of the first character's box
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s, cy -= step) {
    if (cy + step <= 0) break;
    if (cy >= screen_height) continue;
    const uint8_t* glyph = default_font_8x8[*s];
    for (int r = 0; r < cell; ++r) {
      const long long left = x + static_cast<long long>(r) * n;
      for_each_run(glyph[r], [&](int c0, int c1) {
        fill_rect(page, left, cy + static_cast<long long>(cell - 1 - c1) * n, left + n - 1,
                  cy + static_cast<long long>(cell - c0) * n - 1, colour);
      });
    }
  }
}

const StrokeGlyph* stroke_glyph(const StrokeFont& font, unsigned char code) {
  const int index = static_cast<int>(code) - font.first_code;
  if (index < 0 || index >= font.glyph_count) return nullptr;
  return &font.glyphs[index];
}

// Strokes with the pen's units scaled by size / design size (rounded down);
// at the design size one unit is one pixel.
void draw_stroked(uint8_t* page, long long x, long long y, const char* text, const TextStyle& style,
                  uint8_t colour) {
  const StrokeFont& font = *style.stroke;
  const long long size = style.size, design = std::max<int>(font.design_size, 1);
  auto scale = [&](long long units) { return floor_div(units * size, design); };
  const long long along = style.vertical ? text_width(text, style) : 0;
  auto plot_point = [&](long long u, long long v, long long& px, long long& py) {
    if (style.vertical) {  // turned a quarter left, reading upward
      px = x + scale(v);
      py = y + along - scale(u);
    } else {
      px = x + scale(u);
      py = y + scale(v);
    }
  };
  long long pen = 0;  // the glyph origin, in units from the start of the text
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
    const StrokeGlyph* glyph = stroke_glyph(font, *s);
    if (!glyph) continue;
    // A glyph reaches at most 128 units left of its origin: past the right
    // edge (or above the top) nothing more can show.
    if (!style.vertical && x + scale(pen - 128) >= screen_width) break;
    if (style.vertical && y + along - scale(pen - 128) < 0) break;
    long long from_x = 0, from_y = 0;
    plot_point(pen, 0, from_x, from_y);
    for (int i = 0; i < glyph->count; ++i) {
      const StrokeOp& op = font.ops[glyph->first + i];
      long long to_x = 0, to_y = 0;
      plot_point(pen + op.x, op.y, to_x, to_y);
      if (op.draw) draw_line(page, from_x, from_y, to_x, to_y, 0xFFFF, colour);
      from_x = to_x;
      from_y = to_y;
    }
    pen += glyph->advance;
  }
}

}  // namespace

void draw_text(uint8_t* page, long long x, long long y, const char* text, const TextStyle& style,
               uint8_t colour) {
  if (text == nullptr) return;
  if (style.stroke)
    draw_stroked(page, x, y, text, style, colour);
  else if (style.vertical)
    draw_bitmap_vertical(page, x, y, text, style.size, colour);
  else
    draw_bitmap_horizontal(page, x, y, text, style.size, colour);
}

long long text_width(const char* text, const TextStyle& style) {
  if (text == nullptr) return 0;
  if (!style.stroke) return static_cast<long long>(std::strlen(text)) * cell * style.size;
  long long units = 0;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s)
    if (const StrokeGlyph* glyph = stroke_glyph(*style.stroke, *s)) units += glyph->advance;
  return floor_div(units * style.size, std::max<int>(style.stroke->design_size, 1));
}

long long text_height(const TextStyle& style) {
  if (!style.stroke) return static_cast<long long>(cell) * style.size;
  return floor_div(static_cast<long long>(style.stroke->height) * style.size,
                   std::max<int>(style.stroke->design_size, 1));
}

}  // namespace gfx
