// PLACEHOLDER: the graphics service is being written; these keep the build going.
#include "platform/graphics.h"

#include <cstring>

#include "platform/display.h"
#include "platform/font.h"

// Keeps the picture in memory as pages of one colour number per byte, row by row. putpixel and
// getpixel work on the active page, while setvisualpage chooses the page handed to the display, so
// a picture can be built on one page while the other is shown.
const uint32_t ega_palette_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
const BgiDriver egavga_driver = {"EGAVGA", VGA};

namespace {
uint8_t pages[page_count][screen_width * screen_height];
int active_page = 0, visual_page = 0;
bool active = false;
}  // namespace

int registerbgidriver(const BgiDriver*) { return VGA; }
int registerbgifont(const StrokeFont*) { return SMALL_FONT; }
void initgraph(int16_t*, int16_t*, const char*) {
  std::memset(pages, 0, sizeof pages);
  active = true;
}
void closegraph() { active = false; }
int graphresult() { return grOk; }
// Only the low bit counts, so the index stays 0 or 1: page 2 means 0.
void setactivepage(int p) { active_page = p & 1; }
void setvisualpage(int p) {
  visual_page = p & 1;
  // Waiting comes before presenting, so the new page appears at the frame's deadline.
  display().pace();
  display_present(pages[visual_page]);
}
void setcolor(int) {}
int getcolor() { return 15; }
void setfillstyle(int, int) {}
void setlinestyle(int, unsigned, int) {}
void putpixel(int x, int y, int c) {
  // Without the test on x, column 640 of row 0 would land on the first pixel of row 1.
  if (x >= 0 && y >= 0 && x < screen_width && y < screen_height)
    pages[active_page][y * screen_width + x] = static_cast<uint8_t>(c & 15);
}
int getpixel(int x, int y) {
  if (x >= 0 && y >= 0 && x < screen_width && y < screen_height)
    return pages[active_page][y * screen_width + x];
  return 0;
}
void bar(int, int, int, int) {}
void rectangle(int, int, int, int) {}
void line(int, int, int, int) {}
void drawpoly(int, const int16_t*) {}
void fillpoly(int, const int16_t*) {}
void settextstyle(int, int, int) {}
void outtextxy(int, int, const char*) {}
int textwidth(const char* t) { return 8 * static_cast<int>(std::strlen(t)); }
int textheight(const char*) { return 8; }
// Both corners are included: (0, 0) to (7, 7) takes 4 + 8 * 8 = 68 bytes.
unsigned imagesize(int l, int t, int r, int b) { return 4u + (r - l + 1) * (b - t + 1); }
void getimage(int, int, int, int, void*) {}
void putimage(int, int, const void*, int) {}
// Points into the live page, so later drawing there shows through it.
const uint8_t* graphics_page_pixels(int p) { return pages[p & 1]; }
int graphics_active_page() { return active_page; }
int graphics_visual_page() { return visual_page; }
bool graphics_active() { return active; }
// Unlike initgraph, this also puts both page selections back to 0.
void graphics_reset() {
  std::memset(pages, 0, sizeof pages);
  active_page = visual_page = 0;
  active = false;
}
