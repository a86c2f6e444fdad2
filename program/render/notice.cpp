// The closing notice: the window frame with its title bar and shadow, and the
// seven stored lines, unscrambled into a local copy and drawn in the small font.
// Draws through the graphics service on the active page.
#include "program/render/notice.h"

#include <cstring>

#include "pc/graphics.h"

// Seven lines, each a run of words (two characters each, the first in the low
// byte) XORed with notice_mask and ended by a plain zero word. A line of odd
// length ends in a word whose second character is 0.
const uint16_t notice_mask = 0x5A3C;
const uint16_t notice_text[notice_words] = {
    0x3268, 0x345D, 0x7A57, 0x3545, 0x7A49, 0x355A, 0x7A4E, 0x3B4B, 0x3948, 0x3354, 0x3D52,
    0x0000, 0x3248, 0x7A59, 0x354F, 0x3350, 0x2958, 0x7A06, 0x355A, 0x2849, 0x291C, 0x3B54,
    0x3F4C, 0x5A4F, 0x0000, 0x2F48, 0x344E, 0x3455, 0x7A5B, 0x3455, 0x2A1C, 0x2859, 0x2A4F,
    0x3959, 0x3348, 0x3F4A, 0x0000, 0x334B, 0x3248, 0x321C, 0x3E55, 0x3F58, 0x7A52, 0x3B5A,
    0x3F5F, 0x7A4F, 0x355B, 0x3F52, 0x5A12, 0x0000, 0x357F, 0x3F51, 0x381C, 0x395D, 0x7A57,
    0x345D, 0x7A45, 0x3348, 0x3F51, 0x5A12, 0x0000, 0x0000, 0x286C, 0x2959, 0x7A4F, 0x345D,
    0x7A45, 0x3F57, 0x7A45, 0x3548, 0x361C, 0x3B59, 0x3F4A, 0x5A12, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
};

namespace {

constexpr int shadow_offset = 10;  // how far the shadow lies right and below, and its thickness
constexpr int title_height = 15;

// The notice window's outer corners and where its text goes.
constexpr int16_t notice_left = 397;
constexpr int16_t notice_top = 230;
constexpr int16_t notice_right = 627;
constexpr int16_t notice_bottom = 345;
constexpr int text_x = 412;
constexpr int text_y = 262;

// 19 words of two characters, the longest line; the buffer keeps room for the 0.
constexpr int line_characters = notice_line_size - 2;

}  // namespace

void draw_window(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // Dark-grey frame between two black outlines, light-grey panel inside.
  setfillstyle(SOLID_FILL, DARKGRAY);
  bar(left, top, right, bottom);
  setcolor(BLACK);
  rectangle(left, top, right, bottom);
  setfillstyle(SOLID_FILL, LIGHTGRAY);
  bar(left + 3, top + 3, right - 3, bottom - 3);
  rectangle(left + 3, top + 3, right - 3, bottom - 3);

  // Red title bar, closed below by a black line on its last row.
  setfillstyle(SOLID_FILL, RED);
  bar(left + 4, top + 4, right - 4, top + 4 + title_height);
  line(left + 4, top + 4 + title_height, right - 4, top + 4 + title_height);

  // Drop shadow: a strip down the right side, then one along the bottom.
  setfillstyle(SOLID_FILL, BLACK);
  bar(right + 1, top + shadow_offset, right + shadow_offset, bottom + shadow_offset);
  bar(left + shadow_offset, bottom + 1, right, bottom + shadow_offset);

  // The title, centred in the bar in the 8x8 font.
  setcolor(WHITE);
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
  int16_t h = static_cast<int16_t>(textheight("NOTICE"));
  int16_t w = static_cast<int16_t>(textwidth("NOTICE"));
  int16_t x = static_cast<int16_t>(left + static_cast<int16_t>(right - left - w) / 2);
  int16_t y = static_cast<int16_t>(top + static_cast<int16_t>(title_height - h) / 2 + 5);
  outtextxy(x, y, "NOTICE");
}

bool notice_next_line(uint16_t* table, int length, uint16_t mask, int& k, char* out) {
  out[0] = 0;
  if (k < 0 || k >= length) return false;
  int n = 0;
  while (k < length && table[k] != 0) {
    // A line longer than the buffer is cut: its further words are passed over.
    if (n < line_characters) {
      table[k] = static_cast<uint16_t>(table[k] ^ mask);
      out[n++] = static_cast<char>(table[k] & 0xFF);
      out[n++] = static_cast<char>(table[k] >> 8);
    }
    ++k;
  }
  if (k < length) ++k;  // past the zero word; a table without one ends here
  out[n] = 0;
  return true;
}

void draw_notice() {
  uint16_t text[notice_words];
  std::memcpy(text, notice_text, sizeof text);
  draw_window(notice_left, notice_top, notice_right, notice_bottom);
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  setcolor(BLACK);

  char notice_line[notice_line_size];
  int k = 0;
  for (int i = 0; i < notice_line_count; ++i) {
    if (!notice_next_line(text, notice_words, notice_mask, k, notice_line)) break;
    outtextxy(text_x, text_y + i * (textheight("I") + 2), notice_line);
  }
}
