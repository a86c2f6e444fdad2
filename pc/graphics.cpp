// The graphics service's public operations: registrations, initgraph and the
// result code, the two pages, the drawing state, and each drawing call handed to
// the rasterisers of raster/. Depends on display.h to show pages. Nothing
// here allocates; every argument value is accepted, the bad ones noted in graphresult().
#include "pc/graphics.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>

#include "pc/display.h"
#include "pc/fonts/font.h"
#include "pc/raster/image.h"
#include "pc/raster/raster.h"
#include "pc/raster/text.h"

const uint32_t ega_palette_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
const BgiDriver egavga_driver = {"EGAVGA", VGA};

namespace {

// The line patterns of the predefined styles; bit 15 is the first pixel.
constexpr uint16_t solid_pattern = 0xFFFF;
constexpr uint16_t dotted_pattern = 0xCCCC;  // two on, two off
constexpr uint16_t center_pattern = 0xFF18;  // eight on, three off, two on, three off
constexpr uint16_t dashed_pattern = 0xF8F8;  // five on, three off

constexpr int font_slots = 5;  // font numbers 0..4; 0, DEFAULT_FONT, is built in
constexpr int max_char_size = 10;
constexpr int stroke_design_size = 4;

struct State {
  // Registrations and the mode.
  bool driver_registered = false;
  const StrokeFont* fonts[font_slots] = {};
  bool active = false;
  int result = grOk;
  // Pages.
  int active_page = 0;
  int visual_page = 0;
  // Drawing state.
  uint8_t colour = WHITE;
  int fill_pattern = SOLID_FILL;
  uint8_t fill_colour = WHITE;
  int line_style = SOLID_LINE;
  uint16_t line_pattern = solid_pattern;
  bool thick = false;
  int font = DEFAULT_FONT;
  gfx::TextStyle text;
};

uint8_t pages[page_count][screen_width * screen_height];
State state;

uint8_t* drawing_page() {
  return pages[state.active_page];
}

// Drawing state back to what initgraph() promises, registrations kept.
void set_defaults() {
  State fresh;
  fresh.driver_registered = state.driver_registered;
  std::copy(std::begin(state.fonts), std::end(state.fonts), fresh.fonts);
  fresh.active = state.active;
  fresh.result = state.result;
  state = fresh;
}

uint8_t colour_number(int colour) {
  return static_cast<uint8_t>(colour & 0x0F);
}

// The fill colour as drawn: EMPTY_FILL fills with the background, black;
// every other pattern is drawn solid in the fill colour.
uint8_t fill_colour() {
  return state.fill_pattern == EMPTY_FILL ? uint8_t{BLACK} : state.fill_colour;
}

// One line in the drawing colour and line style. A thick line is three
// one-pixel lines side by side across its major axis, sharing the pattern.
void styled_line(long long x1, long long y1, long long x2, long long y2) {
  uint8_t* page = drawing_page();
  gfx::draw_line(page, x1, y1, x2, y2, state.line_pattern, state.colour);
  if (!state.thick) return;
  const bool x_major = std::max(x1, x2) - std::min(x1, x2) >= std::max(y1, y2) - std::min(y1, y2);
  for (int offset : {-1, 1}) {
    if (x_major)
      gfx::draw_line(page, x1, y1 + offset, x2, y2 + offset, state.line_pattern, state.colour);
    else
      gfx::draw_line(page, x1 + offset, y1, x2 + offset, y2, state.line_pattern, state.colour);
  }
}

int clamp_to_int(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

bool same_name(const char* a, const char* b) {
  if (a == nullptr) return false;
  for (; *a && *b; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != *b) return false;
  return *a == *b;
}

}  // namespace

int registerbgidriver(const BgiDriver* driver) {
  if (driver == nullptr || driver->driver_number != VGA || !same_name(driver->name, "EGAVGA")) {
    state.result = grInvalidDriver;
    return grInvalidDriver;
  }
  state.driver_registered = true;
  return VGA;
}

// Our small font is known by its address; another stroked font by its name.
int registerbgifont(const StrokeFont* font) {
  int number = grInvalidFont;
  if (font == &small_font || (font && same_name(font->name, "SMALL")))
    number = SMALL_FONT;
  else if (font && same_name(font->name, "TRIPLEX"))
    number = TRIPLEX_FONT;
  if (number < 0 || font->glyphs == nullptr || font->ops == nullptr || font->design_size <= 0) {
    state.result = grInvalidFont;
    return grInvalidFont;
  }
  state.fonts[number] = font;
  return number;
}

void initgraph(int16_t* graphdriver, int16_t* graphmode, const char*) {
  int error = grOk;
  if (graphdriver == nullptr || graphmode == nullptr) {
    error = grError;
  } else {
    if (*graphdriver == DETECT) {
      *graphdriver = VGA;
      *graphmode = VGAMED;
    }
    if (*graphdriver != VGA)
      error = grInvalidDriver;
    else if (*graphmode != VGAMED)
      error = grInvalidMode;
    else if (!state.driver_registered)
      error = grFileNotFound;  // nothing is read from the path: no driver at all
    else if (state.fonts[SMALL_FONT] == nullptr)
      error = grFontNotFound;
  }
  state.result = error;
  if (error != grOk) {
    if (graphdriver) *graphdriver = static_cast<int16_t>(error);
    return;
  }
  std::memset(pages, 0, sizeof pages);
  state.active = true;
  set_defaults();
  display_set_visual_page(pages[state.visual_page]);
}

void closegraph() {
  state.active = false;
  display_set_visual_page(nullptr);
}

int graphresult() {
  const int result = state.result;
  state.result = grOk;
  return result;
}

void setactivepage(int page) {
  if (page < 0 || page >= page_count) return;
  state.active_page = page;
}

void setvisualpage(int page) {
  if (page < 0 || page >= page_count) return;
  state.visual_page = page;
  display().pace();
  display_present(pages[page]);
}

void setcolor(int color) {
  state.colour = colour_number(color);
}
int getcolor() {
  return state.colour;
}

void setfillstyle(int pattern, int color) {
  if (pattern < EMPTY_FILL || pattern > 12) {  // 12: the last of the classic fill numbers
    state.result = grError;
    return;
  }
  state.fill_pattern = pattern;
  state.fill_colour = colour_number(color);
}

void setlinestyle(int linestyle, unsigned upattern, int thickness) {
  static constexpr uint16_t patterns[] = {solid_pattern, dotted_pattern, center_pattern,
                                          dashed_pattern};
  if (linestyle < SOLID_LINE || linestyle > USERBIT_LINE ||
      (thickness != 0 && thickness != NORM_WIDTH && thickness != THICK_WIDTH)) {
    state.result = grError;
    return;
  }
  state.line_style = linestyle;
  state.line_pattern =
      linestyle == USERBIT_LINE ? static_cast<uint16_t>(upattern & 0xFFFF) : patterns[linestyle];
  state.thick = thickness == THICK_WIDTH;
}

void putpixel(int x, int y, int color) {
  if (x < 0 || y < 0 || x >= screen_width || y >= screen_height) return;
  drawing_page()[y * screen_width + x] = colour_number(color);
}

int getpixel(int x, int y) {
  if (x < 0 || y < 0 || x >= screen_width || y >= screen_height) return 0;
  return drawing_page()[y * screen_width + x];
}

void bar(int left, int top, int right, int bottom) {
  gfx::fill_rect(drawing_page(), left, top, right, bottom, fill_colour());
}

void rectangle(int left, int top, int right, int bottom) {
  styled_line(left, top, right, top);
  styled_line(right, top, right, bottom);
  styled_line(right, bottom, left, bottom);
  styled_line(left, bottom, left, top);
}

void line(int x1, int y1, int x2, int y2) {
  styled_line(x1, y1, x2, y2);
}

void drawpoly(int numpoints, const int16_t* points) {
  if (points == nullptr) return;
  for (int i = 0; i + 1 < numpoints; ++i)
    styled_line(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3]);
}

void fillpoly(int numpoints, const int16_t* points) {
  if (points == nullptr || numpoints <= 0) return;
  gfx::fill_polygon(drawing_page(), numpoints, points, fill_colour());
  if (state.colour == BLACK) return;
  drawpoly(numpoints, points);
  const int last = numpoints - 1;
  styled_line(points[2 * last], points[2 * last + 1], points[0], points[1]);
}

void settextstyle(int font, int direction, int charsize) {
  gfx::TextStyle text;
  text.size = std::clamp(charsize, 1, max_char_size);  // 0 counts as 1
  text.vertical = direction == VERT_DIR;
  if (direction != HORIZ_DIR && direction != VERT_DIR) state.result = grError;
  if (font == DEFAULT_FONT) {
    state.font = DEFAULT_FONT;
  } else if (font > DEFAULT_FONT && font < font_slots && state.fonts[font] != nullptr) {
    state.font = font;
    text.stroke = state.fonts[font];
  } else {
    // Not a font we have: the bitmap font stands in, about as high as the
    // stroked font would have been (they are designed at size 4, 8 pixels high).
    state.font = DEFAULT_FONT;
    text.size = std::max(1, text.size / stroke_design_size);
    state.result = grInvalidFont;
  }
  state.text = text;
}

void outtextxy(int x, int y, const char* text) {
  gfx::draw_text(drawing_page(), x, y, text, state.text, state.colour);
}

int textwidth(const char* text) {
  return clamp_to_int(gfx::text_width(text, state.text));
}
int textheight(const char*) {
  return clamp_to_int(gfx::text_height(state.text));
}

unsigned imagesize(int left, int top, int right, int bottom) {
  return gfx::image_size(left, top, right, bottom);
}

void getimage(int left, int top, int right, int bottom, void* bitmap) {
  gfx::get_image(drawing_page(), left, top, right, bottom, bitmap);
}

void putimage(int left, int top, const void* bitmap, int op) {
  if (!gfx::put_image(drawing_page(), left, top, bitmap, op)) state.result = grError;
}

const uint8_t* graphics_page_pixels(int page) {
  return pages[page == 1 ? 1 : 0];
}
int graphics_active_page() {
  return state.active_page;
}
int graphics_visual_page() {
  return state.visual_page;
}
bool graphics_active() {
  return state.active;
}

void graphics_reset() {
  display_set_visual_page(nullptr);
  std::memset(pages, 0, sizeof pages);
  state = State{};
  gfx::raster_stats = gfx::RasterStats{};
}
