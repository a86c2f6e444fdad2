// Text drawing inside the graphics service: the 8x8 bitmap font scaled by
// whole pixels and stroked fonts scaled by size / design size. Depends on
// raster.h and the font tables of font.h. Sizes are taken as given (1 or more).
#pragma once

#include <cstdint>

#include "pc/fonts/font.h"

namespace gfx {

struct TextStyle {
  const StrokeFont* stroke = nullptr;  // nullptr: the 8x8 bitmap font
  bool vertical = false;               // VERT_DIR: turned a quarter left, reading upward
  int size = 1;                        // 1 or more
};

// Draws text whose box has its top-left corner at (x, y), only the pixels of
// the glyphs, in colour, clipped to the screen.
void draw_text(uint8_t* page, long long x, long long y, const char* text, const TextStyle& style,
               uint8_t colour);
// Length of the text's box along the writing direction, and across it.
long long text_width(const char* text, const TextStyle& style);
long long text_height(const TextStyle& style);

}  // namespace gfx
