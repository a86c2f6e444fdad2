// The graphics service: our own software implementation of the classic PC
// graphics interface, as the program uses it. Two 640x350 pages of 16-colour
// pixels (one byte per pixel holding the colour number 0..15), an active page
// that drawing goes to and a visual page that the display shows.
//
// Every drawing operation clips to the screen for any int coordinates (the
// callers pass signed 16-bit values); nothing reports errors except
// graphresult() after initgraph(). Standard library only.
#pragma once

#include <cstdint>

#include "pc/screen.h"

// Drivers and modes.
constexpr int DETECT = 0;
constexpr int VGA = 9;
constexpr int VGAMED = 1;  // 640x350, 16 colours, two pages

// graphresult() codes.
constexpr int grOk = 0;
constexpr int grNoInitGraph = -1;
constexpr int grNotDetected = -2;
constexpr int grFileNotFound = -3;
constexpr int grInvalidDriver = -4;
constexpr int grNoLoadMem = -5;
constexpr int grFontNotFound = -8;
constexpr int grInvalidMode = -10;
constexpr int grError = -11;
constexpr int grInvalidFont = -13;

// Line styles and widths.
constexpr int SOLID_LINE = 0;
constexpr int DOTTED_LINE = 1;
constexpr int CENTER_LINE = 2;
constexpr int DASHED_LINE = 3;
constexpr int USERBIT_LINE = 4;
constexpr int NORM_WIDTH = 1;
constexpr int THICK_WIDTH = 3;

// Fill patterns (only the solid ones are drawn as such; see setfillstyle).
constexpr int EMPTY_FILL = 0;
constexpr int SOLID_FILL = 1;

// putimage operations.
constexpr int COPY_PUT = 0;
constexpr int XOR_PUT = 1;
constexpr int OR_PUT = 2;
constexpr int AND_PUT = 3;
constexpr int NOT_PUT = 4;

// Fonts and text directions.
constexpr int DEFAULT_FONT = 0;
constexpr int TRIPLEX_FONT = 1;
constexpr int SMALL_FONT = 2;
constexpr int HORIZ_DIR = 0;
constexpr int VERT_DIR = 1;

// The standard EGA palette's colour numbers.
enum COLORS {
  BLACK = 0,
  BLUE = 1,
  GREEN = 2,
  CYAN = 3,
  RED = 4,
  MAGENTA = 5,
  BROWN = 6,
  LIGHTGRAY = 7,
  DARKGRAY = 8,
  LIGHTBLUE = 9,
  LIGHTGREEN = 10,
  LIGHTCYAN = 11,
  LIGHTRED = 12,
  LIGHTMAGENTA = 13,
  YELLOW = 14,
  WHITE = 15
};

// The EGA default palette as 0xRRGGBB, indexed by colour number.
extern const uint32_t ega_palette_rgb[16];

// Linked-in driver and font images, registered from memory before initgraph
// so that nothing is read from the path given to it.
struct BgiDriver {
  const char* name;
  int driver_number;
};
struct StrokeFont;  // pc/fonts/font.h
extern const BgiDriver egavga_driver;
extern const StrokeFont small_font;

int registerbgidriver(const BgiDriver* driver);  // driver number, or grInvalidDriver
int registerbgifont(const StrokeFont* font);     // font number, or grInvalidFont

// Enters graphics: both pages blank, defaults set (colour 15, SOLID_FILL in 15,
// SOLID_LINE, DEFAULT_FONT at size 1, page 0 active and shown). Fails, with
// graphresult() saying why and *graphdriver set to the error, when the driver
// or mode is not one we have (grInvalidDriver, grInvalidMode), or the driver
// (grFileNotFound) or the small font (grFontNotFound) was not registered.
void initgraph(int16_t* graphdriver, int16_t* graphmode, const char* path);
void closegraph();
int graphresult();  // the last error code, cleared by the call

void setactivepage(int page);
void setvisualpage(int page);  // shows the page: paces and presents through the display

void setcolor(int color);
int getcolor();
// Patterns 0..12 are accepted: EMPTY_FILL fills in BLACK, every other one solid
// in the colour.
void setfillstyle(int pattern, int color);
// USERBIT_LINE draws upattern, bit 15 at a line's first end point, restarting
// at every line; thickness 0 or NORM_WIDTH is one pixel, THICK_WIDTH three.
void setlinestyle(int linestyle, unsigned upattern, int thickness);

void putpixel(int x, int y, int color);
int getpixel(int x, int y);  // 0 outside the screen

void bar(int left, int top, int right, int bottom);
void rectangle(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
// points: n (x, y) pairs of signed 16-bit integers.
void drawpoly(int numpoints, const int16_t* points);
void fillpoly(int numpoints, const int16_t* points);

// charsize 1..10 (0 counts as 1). A font that is not registered falls back to
// DEFAULT_FONT at charsize / 4 (at least 1), about the height the stroked font
// would have had, and sets grInvalidFont.
void settextstyle(int font, int direction, int charsize);
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
int textheight(const char* text);

// Image buffers: 16-bit little-endian width and height, then the rows of
// colour numbers (pc/raster/image.h). imagesize is 0 for a side over 65535.
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);

// Beyond the classic interface: what the display back-ends, the tests and
// the tools need to see of the service.
const uint8_t* graphics_page_pixels(int page);  // 640*350 colour numbers, row-major
int graphics_active_page();
int graphics_visual_page();
bool graphics_active();  // between a successful initgraph and closegraph
// Forget everything: registrations, pages, drawing state (pc_reset() calls it).
void graphics_reset();
