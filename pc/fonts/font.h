// Font data of the graphics service: the 8x8 bitmap DEFAULT_FONT and the
// stroked SMALL_FONT. Both are our own designs, held as constant tables; the
// text rasteriser (pc/raster/text.cpp) is the only reader of the glyphs, and
// graphics.cpp only checks and registers stroked fonts. default_font.cpp and
// small_font.cpp show every glyph as a picture beside its data.
#pragma once

#include <cstdint>

// DEFAULT_FONT: one glyph of 8 rows per character code, row 0 at the top,
// bit 7 of a row byte the leftmost pixel. Codes without a design are blank.
extern const uint8_t default_font_8x8[256][8];

// One pen instruction of a stroked glyph, in font units. At the design size
// (charsize 4) one unit is one pixel; y runs down from the top of the cell.
struct StrokeOp {
  int8_t x;
  int8_t y;
  uint8_t draw;  // 0: lift the pen and move to (x, y); 1: draw a line to (x, y)
};

struct StrokeGlyph {
  uint8_t advance;  // pen advance in units, the spacing to the next glyph included
  uint16_t first;   // index of the glyph's first op in StrokeFont::ops
  uint16_t count;   // number of ops; 0 for a blank glyph. The first op is a move.
};

struct StrokeFont {
  const char* name;
  int8_t height;       // cell height in units: textheight() at the design size
  int8_t design_size;  // the charsize at which one unit is one pixel
  uint8_t first_code;  // glyphs[0] is this character code
  uint8_t glyph_count;
  const StrokeGlyph* glyphs;
  const StrokeOp* ops;
};
