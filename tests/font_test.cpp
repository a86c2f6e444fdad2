// Tests of the font data: coverage, cell bounds, the widths the help line and the notice
// need, and that glyphs stay tellable apart. Reads font.h's tables directly, with its own
// rasteriser for the stroked glyphs, so it does not lean on the graphics service's text code.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "pc/fonts/font.h"
#include "pc/graphics.h"

namespace {

constexpr const char* help_line =
    "O-object  R/T-net  X,Y,Z-rotate  K/L-distance  M/N-speed  V/B-size  QWHJ-move  ESC=exit";

const StrokeGlyph& stroke_glyph(unsigned char c) {
  return small_font.glyphs[c - small_font.first_code];
}

// Width in pixels at size 4 (one unit a pixel): the sum of the advances.
int small_width(const std::string& text) {
  int w = 0;
  for (unsigned char c : text)
    w += stroke_glyph(c).advance;
  return w;
}

// The pixels a stroked glyph lights at size 4, one bit per pixel of its 8 x 8 cell.
using Cell = std::array<uint8_t, 8>;
Cell stroke_pixels(unsigned char c) {
  Cell cell{};
  const StrokeGlyph& g = stroke_glyph(c);
  int px = 0, py = 0;
  for (int i = 0; i < g.count; ++i) {
    const StrokeOp& op = small_font.ops[g.first + i];
    if (op.draw) {
      const int dx = op.x - px, dy = op.y - py;
      const int steps = std::max(std::abs(dx), std::abs(dy));
      for (int s = 0; s <= steps; ++s) {
        // Nearest pixel to the exact point; the fonts avoid half-way points.
        const int x = steps ? px + (2 * s * dx + (dx >= 0 ? steps : -steps)) / (2 * steps) : px;
        const int y = steps ? py + (2 * s * dy + (dy >= 0 ? steps : -steps)) / (2 * steps) : py;
        if (x >= 0 && x < 8 && y >= 0 && y < 8) cell[y] |= static_cast<uint8_t>(0x80 >> x);
      }
    }
    px = op.x;
    py = op.y;
  }
  return cell;
}

Cell bitmap_pixels(unsigned char c) {
  Cell cell{};
  for (int r = 0; r < 8; ++r)
    cell[r] = default_font_8x8[c][r];
  return cell;
}

// First and last lit row of a glyph, or -1 for a blank one.
int top_row(const Cell& cell) {
  for (int r = 0; r < 8; ++r)
    if (cell[r]) return r;
  return -1;
}
int bottom_row(const Cell& cell) {
  for (int r = 7; r >= 0; --r)
    if (cell[r]) return r;
  return -1;
}

std::string show(const Cell& cell) {
  std::string s;
  for (uint8_t row : cell) {
    for (int b = 7; b >= 0; --b)
      s += (row >> b) & 1 ? 'X' : '.';
    s += '\n';
  }
  return s;
}

TEST(SmallFont, HeaderDescribesTheDesign) {
  EXPECT_STREQ(small_font.name, "SMALL");
  EXPECT_EQ(small_font.height, 8);
  EXPECT_EQ(small_font.design_size, 4);
  EXPECT_EQ(small_font.first_code, 32);
  EXPECT_EQ(small_font.glyph_count, 95);
}

TEST(Fonts, EveryPrintableCodeHasAGlyphAndSpaceIsBlank) {
  for (int c = 33; c <= 126; ++c) {
    SCOPED_TRACE(std::string("code ") + std::to_string(c) + " '" + static_cast<char>(c) + "'");
    EXPECT_NE(top_row(bitmap_pixels(c)), -1);
    EXPECT_GT(stroke_glyph(c).count, 0);
    EXPECT_NE(top_row(stroke_pixels(c)), -1);
  }
  EXPECT_EQ(top_row(bitmap_pixels(' ')), -1);
  EXPECT_EQ(stroke_glyph(' ').count, 0);
  EXPECT_GT(stroke_glyph(' ').advance, 0);
}

// A glyph's path starts with a move (a draw would start from wherever the last glyph left the
// pen), and every point lies in the glyph's own cell, so glyphs never touch their neighbours.
TEST(SmallFont, GlyphsStartWithAMoveAndStayInsideTheirCell) {
  for (int c = 32; c <= 126; ++c) {
    SCOPED_TRACE(std::string("code '") + static_cast<char>(c) + "'");
    const StrokeGlyph& g = stroke_glyph(c);
    EXPECT_GE(g.advance, 2);
    EXPECT_LE(g.advance, 8);
    if (g.count > 0) {
      EXPECT_EQ(small_font.ops[g.first].draw, 0);
    }
    for (int i = 0; i < g.count; ++i) {
      const StrokeOp& op = small_font.ops[g.first + i];
      EXPECT_GE(op.x, 0);
      EXPECT_LT(op.x, g.advance - 1) << "the last column is the gap to the next glyph";
      EXPECT_GE(op.y, 0);
      EXPECT_LT(op.y, small_font.height);
      EXPECT_LE(op.draw, 1);
    }
  }
}

TEST(SmallFont, HelpLineFitsOnTheScreenFromX50) {
  ASSERT_EQ(std::string(help_line).size(), 87u);
  const int width = small_width(help_line);
  EXPECT_LE(50 + width, screen_width - 50) << "width " << width << ": keep a margin on the right";
}

TEST(SmallFont, OrdinaryTextOf38CharactersFitsTheNoticePanel) {
  // The notice text starts 12 pixels inside a 225-pixel panel.
  for (const char* text :
       {"Thank you for watching the solids spin", "Press any key to go back to the shell.",
        "Written with care: 4 solids, 2 pages!!"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(std::string(text).size(), 38u);
    EXPECT_LE(small_width(text), 210);
  }
}

// Capitals and digits stand on the baseline (row 5) and are 6 rows tall; the x-height is rows
// 2..5; ascenders reach row 0 and descenders row 7.
TEST(SmallFont, LettersShareBaselineCapHeightAndXHeight) {
  struct Group {
    const char* chars;
    int top, bottom;
  };
  for (const Group& g :
       {Group{"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", 0, 5}, Group{"acemnorsuvwxz", 2, 5},
        Group{"bdhkl", 0, 5}, Group{"gpqy", 2, 7}, Group{"j", 0, 7}}) {
    for (const char* p = g.chars; *p; ++p) {
      SCOPED_TRACE(std::string("'") + *p + "'\n" + show(stroke_pixels(*p)));
      EXPECT_EQ(top_row(stroke_pixels(*p)), g.top);
      EXPECT_EQ(bottom_row(stroke_pixels(*p)), g.bottom);
    }
  }
}

TEST(DefaultFont, CodesOutsideThePrintableRangeAreBlank) {
  for (int c = 0; c < 256; ++c) {
    if (c >= 32 && c <= 126) continue;
    EXPECT_EQ(top_row(bitmap_pixels(c)), -1) << "code " << c;
  }
}

// Column 7 is the gap between cells (only the underscore runs on into the next one); row 7 is
// the gap between lines except for glyphs that descend.
TEST(DefaultFont, RightColumnAndBottomRowAreTheGaps) {
  const std::string descenders = "gjpqy,;_";
  for (int c = 33; c <= 126; ++c) {
    const Cell cell = bitmap_pixels(c);
    SCOPED_TRACE(std::string("'") + static_cast<char>(c) + "'\n" + show(cell));
    if (c != '_') {
      for (uint8_t row : cell)
        EXPECT_EQ(row & 1, 0);
    }
    EXPECT_EQ(cell[7] != 0, descenders.find(static_cast<char>(c)) != std::string::npos);
  }
}

TEST(DefaultFont, LettersShareBaselineCapHeightAndXHeight) {
  struct Group {
    const char* chars;
    int top, bottom;
  };
  for (const Group& g : {Group{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, 6},
                         Group{"acemnorsuvwxz", 2, 6}, Group{"bdhkl", 0, 6}, Group{"gpqy", 2, 7}}) {
    for (const char* p = g.chars; *p; ++p) {
      SCOPED_TRACE(std::string("'") + *p + "'\n" + show(bitmap_pixels(*p)));
      EXPECT_EQ(top_row(bitmap_pixels(*p)), g.top);
      EXPECT_EQ(bottom_row(bitmap_pixels(*p)), g.bottom);
    }
  }
}

// No two printable characters look the same in either font (a copied or misplaced glyph
// shows up here).
TEST(Fonts, NoTwoPrintableCharactersLookAlike) {
  for (int a = 33; a <= 126; ++a) {
    for (int b = a + 1; b <= 126; ++b) {
      EXPECT_NE(bitmap_pixels(a), bitmap_pixels(b))
          << "8x8 '" << static_cast<char>(a) << "' and '" << static_cast<char>(b) << "'";
      EXPECT_NE(stroke_pixels(a), stroke_pixels(b))
          << "small '" << static_cast<char>(a) << "' and '" << static_cast<char>(b) << "'";
    }
  }
}

}  // namespace
