// Tests of the graphics service: clipping at every edge and at extreme
// coordinates against naive reference rasterisers, line patterns, the polygon
// fill rule, images, pages, text metrics and initgraph's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/display.h"
#include "pc/fonts/font.h"
#include "pc/graphics.h"
#include "pc/raster/divide.h"
#include "pc/raster/raster.h"

namespace {

using Page = std::vector<uint8_t>;

// Copies the page out of the service, one byte a pixel in row order, so pixel (x, y) sits at y *
// screen_width + x. The copy matters: a test can draw again, or clear the page, and still compare
// with what was there before.
Page snapshot(int page) {
  const uint8_t* p = graphics_page_pixels(page);
  return Page(p, p + screen_width * screen_height);
}

// The arguments are long long so that a caller can add an offset to an int coordinate first.
// INT_MAX + 12 stays a large positive number here and is off the screen, where int arithmetic
// would overflow.
bool on_screen(long long x, long long y) {
  return x >= 0 && y >= 0 && x < screen_width && y < screen_height;
}

// Blackens the page through the service's own bar(), which leaves the fill style at SOLID_FILL in
// BLACK and adds spans to gfx::raster_stats. Callers therefore set their fill style, and reset the
// counters, after this call and not before. The drawing colour and the line style are left alone.
void clear_active_page() {
  setfillstyle(SOLID_FILL, BLACK);
  bar(0, 0, screen_width - 1, screen_height - 1);
}

// A line from (x1, y1) to (x2, y2).
struct Segment {
  int x1, y1, x2, y2;
  // Labels a SCOPED_TRACE, so a failure among hundreds of generated lines gives the end points and
  // the pattern needed to repeat it.
  std::string name(uint16_t pattern) const {
    return "line " + std::to_string(x1) + "," + std::to_string(y1) + " to " + std::to_string(x2) +
           "," + std::to_string(y2) + " pattern " + std::to_string(pattern);
  }
};

// Draws the line alone on a cleared active page, in `pattern` and `colour`,
// with the raster counters reset first so that they count its work only.
void draw_alone(const Segment& l, uint16_t pattern, uint8_t colour) {
  clear_active_page();
  setcolor(colour);
  setlinestyle(USERBIT_LINE, pattern, NORM_WIDTH);
  // Reset after the clear, because the clear goes through the rasteriser too, and before line(),
  // whose steps the callers compare with an exact number.
  gfx::raster_stats = {};
  line(l.x1, l.y1, l.x2, l.y2);
}

// Where two pages differ, for a readable failure.
std::string first_difference(const Page& got, const Page& want) {
  // Both pages must be the same size. The index is turned back into coordinates by remainder and
  // quotient: with rows of 640 pixels, index 6405 is reported as (5, 10). Equal pages give an
  // empty string.
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "first difference at (" + std::to_string(i % screen_width) + ", " +
             std::to_string(i / screen_width) + "): got " + std::to_string(got[i]) + ", want " +
             std::to_string(want[i]);
  return "";
}

// A naive Bresenham line: walks every pixel of the whole line from the end with
// the smaller major coordinate, carrying an error term, and calls
// plot(x, y, index) with each pixel's index counted from (x1, y1).
template <typename Plot>
void reference_line(long long x1, long long y1, long long x2, long long y2, Plot plot) {
  // The 64-bit type is needed for the differences: between INT_MIN and INT_MAX they reach 2^32 -
  // 1, and the doubled error terms go further still.
  const long long adx = std::llabs(x2 - x1), ady = std::llabs(y2 - y1);
  // An exact diagonal counts as x-major. The choice fixes which coordinate moves on every step and
  // which moves only when the error term says so.
  const bool x_major = adx >= ady;
  // Starting from the smaller major coordinate makes the set of pixels independent of the order of
  // the end points, because a tie in the rounding is then broken the same way for both orders.
  const bool from_second = x_major ? x2 < x1 : y2 < y1;
  long long x = from_second ? x2 : x1, y = from_second ? y2 : y1;
  const long long ex = from_second ? x1 : x2, ey = from_second ? y1 : y2;
  const long long xs = ex >= x ? 1 : -1, ys = ey >= y ? 1 : -1;
  const long long steps = x_major ? adx : ady;
  long long err = 0;
  for (long long i = 0; i <= steps; ++i) {
    // The walk may run backwards, but the index must count from (x1, y1), as that is where a line
    // pattern starts. With 20 steps walked from the second end, the first pixel plotted has index
    // 20 and the last has index 0.
    plot(x, y, from_second ? steps - i : i);
    if (x_major) {
      x += xs;
      // The error is kept doubled so that the half-pixel test needs no fraction. For (0, 0) to (4,
      // 2), adx is 4 and ady is 2: err goes to 4, which steps y and leaves -4, then to 0, then to
      // 4 again. The pixels are (0,0), (1,1), (2,1), (3,2), (4,2). One subtraction is enough
      // because ady never exceeds adx here.
      err += 2 * ady;
      if (err >= adx) {
        y += ys;
        err -= 2 * adx;
      }
    } else {
      y += ys;
      // The same stepping with the axes exchanged. In this branch ady is greater than adx, so it
      // is never zero and x moves at most once a row.
      err += 2 * adx;
      if (err >= ady) {
        x += xs;
        err -= 2 * ady;
      }
    }
  }
}

// The reference line with a pattern drawn into a page image.
void reference_line_into(Page& page, long long x1, long long y1, long long x2, long long y2,
                         uint16_t pattern, uint8_t colour) {
  reference_line(x1, y1, x2, y2, [&](long long x, long long y, long long index) {
    // Index 0 tests bit 15, index 15 tests bit 0 and index 16 starts again at bit 15. Pixels off
    // the screen still use up their index, so clipping does not shift the pattern.
    if (on_screen(x, y) && (pattern & (0x8000u >> (index % 16))))
      page[y * screen_width + x] = colour;
  });
}

// A naive polygon fill by the service's fill rule: a pixel is in when its
// centre is inside by the even-odd rule (an edge counts on the rows from its
// upper end included to its lower end excluded; a centre on an edge is in),
// or when it lies on the Bresenham line of an edge.
void reference_polygon_into(Page& page, const std::vector<int16_t>& pts, uint8_t colour) {
  const int n = static_cast<int>(pts.size() / 2);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x) {
      int left = 0;
      bool on_crossing = false;
      for (int i = 0; i < n; ++i) {
        // The last point joins the first, so the polygon is closed whether or not the list repeats
        // its first point. A single point becomes an edge from itself to itself.
        const int j = (i + 1) % n;
        long long xa = pts[2 * i], ya = pts[2 * i + 1], xb = pts[2 * j], yb = pts[2 * j + 1];
        // Turns the edge to run downwards, so den below is positive and multiplying by it cannot
        // reverse a comparison.
        if (ya > yb) {
          std::swap(xa, xb);
          std::swap(ya, yb);
        }
        // The half-open range counts a corner between two edges that both run downwards once, not
        // twice. It also drops horizontal edges, where ya equals yb and no row qualifies, which
        // keeps den from being zero.
        if (y < ya || y >= yb) continue;
        // The crossing is xa + num / den; compare it with x exactly.
        const long long num = (y - ya) * (xb - xa), den = yb - ya;
        // Both sides are multiplied by den to avoid any rounding. For the edge (1, 1) to (9, 3) on
        // row 2, den is 2, num is 8 and lhs is 10: x = 5 gives rhs = 10 and lies on the crossing,
        // while from x = 6 on the crossing is to the left.
        const long long lhs = xa * den + num, rhs = static_cast<long long>(x) * den;
        if (lhs < rhs) ++left;
        if (lhs == rhs) on_crossing = true;
      }
      if (left % 2 == 1 || on_crossing) page[y * screen_width + x] = colour;
    }
  // The outline pass adds what the row scan leaves out: horizontal edges, the bottom row of the
  // shape, and pixels of shallow edges whose centres lie outside. It also gives points and
  // collinear polygons their pixels.
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    reference_line_into(page, pts[2 * i], pts[2 * i + 1], pts[2 * j], pts[2 * j + 1], 0xFFFF,
                        colour);
  }
}

// A page image from rows of text: '.' is 0, '#' is colour, at the given origin.
Page picture(const std::vector<std::string>& rows, int x0, int y0, uint8_t colour) {
  // The result is a full page, so it can be compared directly with a snapshot and stray pixels
  // anywhere else show up too. Positions are not clipped, so the rows must fit on the screen at
  // the given origin.
  Page page(screen_width * screen_height, 0);
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '#') page[(y0 + r) * screen_width + x0 + c] = colour;
  return page;
}

// A display that notes the calls to present() and pace() in one list, so that their order can be
// checked as well as their number. pump() and wait_key() do nothing and leave no event.
class RecordingDisplay : public Display {
 public:
  std::vector<std::string> events;
  Page shown;
  void present(const uint8_t* pixels) override {
    events.push_back("present");
    // The pixels are copied at the moment of the call, so the test can tell what was on the page
    // when it was presented.
    shown.assign(pixels, pixels + screen_width * screen_height);
    presented = pixels;
  }
  void pump() override {}
  void wait_key() override {}
  void pace() override { events.push_back("pace"); }
  // Kept only for its address, to check that the service hands over the visual page's own memory.
  // The recorder does not own it.
  const uint8_t* presented = nullptr;
};

// Starts each test with a working graphics mode: state left behind is dropped, the driver and the
// small font are registered, and initgraph must succeed. The registrations have to come first,
// since initgraph fails without them. Tests derived from this can rely on white solid lines, a
// white solid fill and blank pages.
class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics_reset();
    display_reset();
    ASSERT_EQ(registerbgidriver(&egavga_driver), VGA);
    ASSERT_EQ(registerbgifont(&small_font), SMALL_FONT);
    // These are variables because initgraph writes back through the pointers: the number found on
    // success, the error code on failure.
    int16_t driver = VGA, mode = VGAMED;
    initgraph(&driver, &mode, "c:\\tc\\bgi");
    ASSERT_EQ(graphresult(), grOk);
  }
  void TearDown() override {
    graphics_reset();
    display_reset();
  }
};

// ---- start-up, registration, defaults ----

TEST(GraphicsStart, InitgraphFailsWithoutRegistrationsOrWithForeignDriverOrMode) {
  // Runs without the fixture, which would have registered everything. Each row names what is
  // present and the one error expected. With nothing registered the missing driver is reported,
  // not the missing font.
  struct Case {
    const char* what;
    bool driver, font;
    int16_t driver_number, mode;
    int error;
  };
  const Case cases[] = {
      {"nothing registered", false, false, VGA, VGAMED, grFileNotFound},
      {"font not registered", true, false, VGA, VGAMED, grFontNotFound},
      {"driver not registered", false, true, VGA, VGAMED, grFileNotFound},
      {"another driver", true, true, 3, 0, grInvalidDriver},
      {"another mode", true, true, VGA, 2, grInvalidMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the registrations of the previous row would carry over, and the rows that
    // expect something missing would find it.
    graphics_reset();
    if (c.driver) registerbgidriver(&egavga_driver);
    if (c.font) registerbgifont(&small_font);
    // Fresh copies for every row, because a failing initgraph overwrites the driver number with
    // the error code, as checked below.
    int16_t driver = c.driver_number, mode = c.mode;
    initgraph(&driver, &mode, "c:\\tc\\bgi");
    EXPECT_EQ(graphresult(), c.error);
    EXPECT_EQ(graphresult(), grOk) << "graphresult() clears the code";
    EXPECT_EQ(driver, c.error);
    EXPECT_FALSE(graphics_active());
  }
  graphics_reset();
}

TEST(GraphicsStart, RegistrationRefusesWhatItDoesNotKnowAndResetForgetsIt) {
  graphics_reset();
  EXPECT_EQ(registerbgidriver(nullptr), grInvalidDriver);
  // Named and numbered like a driver, but not the one the service accepts, so it must be refused
  // in the same way as a null pointer.
  const BgiDriver cga = {"CGA", 1};
  EXPECT_EQ(registerbgidriver(&cga), grInvalidDriver);
  EXPECT_EQ(registerbgifont(nullptr), grInvalidFont);
  EXPECT_EQ(registerbgidriver(&egavga_driver), VGA);
  EXPECT_EQ(registerbgifont(&small_font), SMALL_FONT);
  // DETECT asks the service to choose. The checks below expect both variables to be replaced, the
  // driver by VGA and the mode 0 by VGAMED. The null path does not stop initgraph from succeeding.
  int16_t driver = DETECT, mode = 0;
  initgraph(&driver, &mode, nullptr);
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(driver, VGA);
  EXPECT_EQ(mode, VGAMED);
  EXPECT_TRUE(graphics_active());
  closegraph();
  EXPECT_FALSE(graphics_active());

  graphics_reset();  // forgets the registrations
  driver = VGA;
  mode = VGAMED;
  initgraph(&driver, &mode, nullptr);
  // Only failure matters here; the exact code for each missing registration is checked by the
  // previous test.
  EXPECT_NE(graphresult(), grOk);
  EXPECT_FALSE(graphics_active());
  graphics_reset();
}

TEST_F(Graphics, InitgraphBlanksBothPagesAndRestoresTheDefaults) {
  // Leave every piece of state changed and both pages drawn on.
  setactivepage(1);
  // Drawn while page 1 is active, so that blanking only page 0 in the next initgraph would be
  // noticed.
  bar(5, 5, 50, 50);
  setvisualpage(1);
  setcolor(RED);
  setfillstyle(SOLID_FILL, BLUE);
  setlinestyle(USERBIT_LINE, 0x8000, THICK_WIDTH);
  settextstyle(SMALL_FONT, HORIZ_DIR, 8);
  setactivepage(0);
  bar(60, 60, 70, 70);

  // initgraph is called a second time without a reset or closegraph between, so the defaults
  // checked below must come from initgraph itself.
  int16_t driver = VGA, mode = VGAMED;
  initgraph(&driver, &mode, "");
  ASSERT_EQ(graphresult(), grOk);
  const Page blank(screen_width * screen_height, 0);
  EXPECT_EQ(snapshot(0), blank);
  EXPECT_EQ(snapshot(1), blank);
  EXPECT_EQ(graphics_active_page(), 0);
  EXPECT_EQ(graphics_visual_page(), 0);
  EXPECT_EQ(getcolor(), WHITE);
  EXPECT_EQ(textheight("X"), 8);
  // Six characters of 8 pixels each, which shows that the font and the size have both gone back
  // from the small font at size 8.
  EXPECT_EQ(textwidth("NOTICE"), 48);
  bar(1, 1, 1, 1);
  EXPECT_EQ(getpixel(1, 1), WHITE);  // SOLID_FILL in 15
  line(10, 3, 25, 3);                // solid, one pixel wide
  for (int x = 10; x <= 25; ++x)
    EXPECT_EQ(getpixel(x, 3), WHITE) << x;
  // The rows above and below the line must stay empty: the THICK_WIDTH set earlier would have
  // filled them.
  EXPECT_EQ(getpixel(10, 2), 0);
  EXPECT_EQ(getpixel(10, 4), 0);
}

TEST_F(Graphics, BadArgumentsAreNotedAndChangeNothing) {
  // graphresult() clears the code when it is read, so it is read after each of these calls;
  // otherwise one error could stand in for the next.
  setlinestyle(99, 0, 0);
  EXPECT_EQ(graphresult(), grError);
  setlinestyle(SOLID_LINE, 0, 2);
  EXPECT_EQ(graphresult(), grError);
  setfillstyle(-1, RED);
  EXPECT_EQ(graphresult(), grError);
  setactivepage(2);
  setactivepage(-1);
  setvisualpage(7);
  EXPECT_EQ(graphics_active_page(), 0);
  EXPECT_EQ(graphics_visual_page(), 0);
  // Drawing is the proof that the refused calls left the former line style and fill style in
  // place, rather than storing part of the bad arguments.
  line(0, 0, 3, 0);  // still solid white
  bar(0, 2, 0, 2);   // still solid white
  for (int x = 0; x <= 3; ++x)
    EXPECT_EQ(getpixel(x, 0), WHITE);
  EXPECT_EQ(getpixel(0, 2), WHITE);
  putpixel(-1, 0, RED);
  putpixel(640, 0, RED);
  putpixel(0, 350, RED);
  putpixel(INT_MIN, INT_MAX, RED);
  EXPECT_EQ(getpixel(-1, 0), 0);
  EXPECT_EQ(getpixel(INT_MAX, INT_MIN), 0);
  // The whole page is searched, not just the corners. A write at x = 640 without a range check
  // would land at index 640, which is the visible pixel (0, 1).
  const Page page = snapshot(0);
  EXPECT_EQ(std::count(page.begin(), page.end(), RED), 0);
  // Null pointers are nothing to draw.
  drawpoly(3, nullptr);
  fillpoly(3, nullptr);
  outtextxy(0, 0, nullptr);
  putimage(0, 0, nullptr, COPY_PUT);
  EXPECT_EQ(textwidth(nullptr), 0);
}

// ---- pages ----

TEST_F(Graphics, DrawingGoesToTheActivePageOnlyAndShowingPresentsTheVisualOne) {
  RecordingDisplay recorder;
  // Installed before anything is drawn, so the empty event list further down shows that no drawing
  // call presents a page by itself.
  display_install(&recorder);
  setactivepage(1);
  setcolor(YELLOW);
  setfillstyle(SOLID_FILL, GREEN);
  bar(10, 10, 20, 20);
  line(0, 100, 639, 120);
  const int16_t tri[] = {300, 50, 350, 90, 280, 80};
  fillpoly(3, tri);
  outtextxy(100, 200, "Page");
  putpixel(5, 5, RED);
  EXPECT_EQ(graphics_visual_page(), 0) << "setactivepage leaves the visual page";
  // One call of each kind of drawing has been made by now, and page 0 must still be blank after
  // all of them.
  EXPECT_EQ(snapshot(0), Page(screen_width * screen_height, 0));
  EXPECT_EQ(getpixel(5, 5), RED);
  EXPECT_EQ(getpixel(15, 15), GREEN);
  EXPECT_TRUE(recorder.events.empty());

  setvisualpage(1);
  EXPECT_EQ(graphics_active_page(), 1);
  EXPECT_EQ(graphics_visual_page(), 1);
  // Only setvisualpage has produced events: one wait for the pace, then one present, in that
  // order.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"pace", "present"}));
  EXPECT_EQ(recorder.presented, graphics_page_pixels(1));
  EXPECT_EQ(recorder.shown, snapshot(1));

  setactivepage(0);
  EXPECT_EQ(getpixel(5, 5), 0);
  EXPECT_EQ(graphics_visual_page(), 1) << "setvisualpage and setactivepage change alone";
  // Done while the recorder is still alive. It is a local of this test, and TearDown runs only
  // after the test's locals have been destroyed.
  display_reset();
}

// ---- bar ----

TEST_F(Graphics, BarNormalisesItsCornersAndClipsAtEveryEdge) {
  struct Case {
    int l, t, r, b;
    int x0, y0, x1, y1;  // expected filled box; x0 > x1 for none
  };
  // The table covers corners in every order, boxes cut by one or two edges, and boxes wholly
  // outside on each side. The INT_MIN to INT_MAX rows describe a box 2^32 pixels wide, so its
  // width does not fit in 32 bits and the corners have to be clipped first.
  const Case cases[] = {
      {10, 20, 30, 25, 10, 20, 30, 25},
      {30, 25, 10, 20, 10, 20, 30, 25},  // both corners swapped
      {30, 20, 10, 25, 10, 20, 30, 25},  // left and right swapped
      {-5, -7, 3, 2, 0, 0, 3, 2},
      {630, 340, 700, 400, 630, 340, 639, 349},
      {-40000, 100, 40000, 100, 0, 100, 639, 100},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 639, 349},
      {INT_MAX, INT_MAX, INT_MIN, INT_MIN, 0, 0, 639, 349},
      {-10, 5, -1, 9, 1, 0, 0, 0},    // left of the screen
      {5, 350, 9, 400, 1, 0, 0, 0},   // below it
      {640, 0, 700, 10, 1, 0, 0, 0},  // right of it
      {5, -9, 9, -1, 1, 0, 0, 0},     // above it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.l) + "," + std::to_string(c.t) + "," + std::to_string(c.r) + "," +
                 std::to_string(c.b));
    clear_active_page();
    setfillstyle(SOLID_FILL, MAGENTA);
    // clear_active_page() draws a bar of its own, one span a row, which must not be counted with
    // the bar under test.
    gfx::raster_stats = {};
    bar(c.l, c.t, c.r, c.b);
    Page want(screen_width * screen_height, 0);
    // For an expected box with x0 greater than x1 the loop ends at once and the page stays blank.
    for (int y = c.y0; c.x0 <= c.x1 && y <= c.y1; ++y)
      for (int x = c.x0; x <= c.x1; ++x)
        want[y * screen_width + x] = MAGENTA;
    EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
    // Work is counted on the clipped box: the bar from (-5, -7) to (3, 2) is ten rows high but
    // must cost 3 spans, for rows 0 to 2.
    EXPECT_EQ(gfx::raster_stats.spans, c.x0 <= c.x1 ? c.y1 - c.y0 + 1 : 0) << "one span a row";
  }
}

TEST_F(Graphics, EmptyFillBarsInBlack) {
  setfillstyle(SOLID_FILL, CYAN);
  bar(0, 0, 9, 9);
  // The colour passed here is ignored: the inner box must come out black although CYAN is given
  // again.
  setfillstyle(EMPTY_FILL, CYAN);
  bar(2, 2, 4, 4);
  EXPECT_EQ(getpixel(3, 3), BLACK);
  EXPECT_EQ(getpixel(5, 5), CYAN);
}

// ---- lines ----

TEST_F(Graphics, TheLongestDiagonalDrawsExactlyTheScreensDiagonalPixelsInVisibleSteps) {
  // The ends are (-far, -far) and (far - 1, far - 1), so x equals y all along. With the second
  // value they are exactly INT_MIN and INT_MAX, the longest diagonal that int can describe, and
  // 2^32 pixels long.
  for (long long far : {32768LL, 2147483648LL}) {
    clear_active_page();
    gfx::raster_stats = {};
    line(static_cast<int>(-far), static_cast<int>(-far), static_cast<int>(far - 1),
         static_cast<int>(far - 1));
    Page want(screen_width * screen_height, 0);
    for (int i = 0; i < screen_height; ++i)
      want[i * screen_width + i] = WHITE;
    EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
    // The count must equal the 350 visible pixels. A rasteriser that walked to the screen instead
    // of computing its entry point would count billions of steps.
    EXPECT_EQ(gfx::raster_stats.line_steps, screen_height);
  }
  clear_active_page();
  gfx::raster_stats = {};
  line(INT_MIN, 7, INT_MAX, 7);
  for (int x = 0; x < screen_width; ++x)
    ASSERT_EQ(getpixel(x, 7), WHITE) << x;
  EXPECT_EQ(gfx::raster_stats.line_steps, screen_width);
  gfx::raster_stats = {};
  line(INT_MAX, INT_MIN, INT_MIN, INT_MAX);  // x + y = -1 all along: never on the screen
  // This line passes every row of the screen, but far to the left of it, so it has to be rejected
  // by its column alone.
  line(INT_MIN, INT_MIN, INT_MIN, INT_MAX);
  EXPECT_EQ(gfx::raster_stats.line_steps, 0);
}

TEST_F(Graphics, ClippedLinesDrawExactlyTheOnScreenPixelsOfTheWholeLine) {
  // Fixed cases first, chosen for the places where clipping is tight. The line from (-3, 4) to (2,
  // -1) only cuts the corner, showing (0, 1) and (1, 0); the one from (637, 347) shows three
  // pixels before it leaves at the opposite corner.
  std::vector<Segment> lines = {
      {0, 0, 639, 349},
      {639, 0, 0, 349},
      {-1, -1, 640, 350},
      {-100, 175, 740, 175},
      {320, -100, 320, 450},
      {-50, 400, 700, -60},
      {-32768, 0, 32767, 349},
      {0, -32768, 639, 32767},
      {-32768, 32767, 32767, -32768},
      {32767, 10, -32768, 20},
      {5, 5, 5, 5},
      {-3, 4, 2, -1},
      {637, 347, 645, 355},
      {-20000, -19000, 20000, 21000},
  };
  // A fixed seed gives the same lines on every run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(12345);
  auto near = std::uniform_int_distribution<int>(-700, 1400);
  auto far = std::uniform_int_distribution<int>(-70000, 70000);
  for (int i = 0; i < 300; ++i) {
    // Every third line takes its ends from the wide range, where most of the line is off the
    // screen. The others stay near the screen and cross its edges more often.
    auto pick = i % 3 == 0 ? far : near;
    lines.push_back({pick(random), pick(random), pick(random), pick(random)});
  }
  auto pattern_pick = std::uniform_int_distribution<int>(0, 0xFFFF);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Segment& l = lines[i];
    // Even lines are solid and odd ones get a random pattern, so errors in the pixels and errors
    // in the pattern's phase can both show.
    const uint16_t pattern = i % 2 ? static_cast<uint16_t>(pattern_pick(random)) : 0xFFFF;
    // Colours run from 1 to 15. Colour 0 is left out because it could not be told from the cleared
    // page.
    const uint8_t colour = static_cast<uint8_t>(1 + i % 15);
    SCOPED_TRACE(l.name(pattern));
    draw_alone(l, pattern, colour);
    Page want(screen_width * screen_height, 0);
    long long visible = 0;
    reference_line(l.x1, l.y1, l.x2, l.y2, [&](long long x, long long y, long long index) {
      if (!on_screen(x, y)) return;
      // Counted before the pattern is looked at: a visible pixel in a gap of the pattern is still
      // a step for the rasteriser.
      ++visible;
      if (pattern & (0x8000u >> (index % 16))) want[y * screen_width + x] = colour;
    });
    ASSERT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
    EXPECT_EQ(gfx::raster_stats.line_steps, visible) << "work follows the visible part";
  }
}

// Lines wholly on the screen take their own set-up, and lines whose rows hold
// long runs, patterned or not, are written a run at a time: the same pixels
// as the naive walk, for every kind of slope, either way round, up to the
// last byte of the page.
TEST_F(Graphics, OnScreenLinesInEveryPatternMatchTheNaiveWalk) {
  std::vector<Segment> lines = {
      {3, 7, 200, 7},       {200, 9, 3, 9},        // horizontal, both ways
      {50, 2, 50, 300},     {60, 300, 60, 2},      // vertical
      {10, 10, 300, 12},    {300, 20, 10, 22},     // long runs a row
      {10, 30, 310, 90},    {310, 100, 10, 40},    // runs of five
      {400, 10, 440, 50},   {5, 5, 5, 5},          // diagonal, one point
      {500, 349, 639, 349}, {639, 348, 480, 349},  // along the page's last row
      {630, 340, 639, 349}, {639, 300, 639, 349},
  };
  std::mt19937 random(31);
  auto x = std::uniform_int_distribution<int>(0, screen_width - 1);
  auto y = std::uniform_int_distribution<int>(0, screen_height - 1);
  auto near = std::uniform_int_distribution<int>(-40, 40);
  for (int i = 0; i < 200; ++i) {
    const int x1 = x(random), y1 = y(random);
    // Even lines are made long and shallow: up to 320 pixels across but at most 5 rows down, which
    // gives long runs in each row. Odd lines may have any slope. Clamping keeps the ends on the
    // screen, which this test requires.
    const int x2 = i % 2 ? x(random) : std::clamp(x1 + near(random) * 8, 0, screen_width - 1);
    const int y2 = i % 2 ? y(random) : std::clamp(y1 + near(random) / 8, 0, screen_height - 1);
    lines.push_back({x1, y1, x2, y2});
  }
  const uint16_t patterns[] = {0xFFFF, 0xF0F0, 0x8000, 0x0001, 0x7FFF, 0xFFFE, 0xCCCC, 0x1E35};
  // The range leaves out 0 and 0xFFFF, the empty and the solid pattern.
  auto pattern_pick = std::uniform_int_distribution<int>(1, 0xFFFE);
  for (size_t i = 0; i < lines.size(); ++i) {
    const Segment& l = lines[i];
    for (int k = 0; k < 3; ++k) {
      const uint16_t pattern =
          k < 2 ? patterns[(i + k * 5) % 8] : static_cast<uint16_t>(pattern_pick(random));
      SCOPED_TRACE(l.name(pattern));
      draw_alone(l, pattern, LIGHTMAGENTA);
      Page want(screen_width * screen_height, 0);
      reference_line_into(want, l.x1, l.y1, l.x2, l.y2, pattern, LIGHTMAGENTA);
      ASSERT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
      // Nothing is clipped, so the count is the larger difference plus one. The line from (10, 30)
      // to (310, 90) takes 301 steps.
      EXPECT_EQ(gfx::raster_stats.line_steps,
                std::max(std::abs(l.x2 - l.x1), std::abs(l.y2 - l.y1)) + 1);
    }
  }
}

TEST_F(Graphics, LinesAreTheSameEitherWayRoundAndThicknessZeroIsOnePixel) {
  std::mt19937 random(7);
  auto pick = std::uniform_int_distribution<int>(-300, 900);
  for (int i = 0; i < 100; ++i) {
    const int x1 = pick(random), y1 = pick(random), x2 = pick(random), y2 = pick(random);
    clear_active_page();
    // The two passes differ in direction and also in the thickness given, 0 here and NORM_WIDTH
    // below, so one comparison covers both claims. The style must be solid: a pattern starts at
    // the first end point and would differ between the directions.
    setlinestyle(SOLID_LINE, 0, 0);
    line(x1, y1, x2, y2);
    const Page forward = snapshot(0);
    clear_active_page();
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    line(x2, y2, x1, y1);
    ASSERT_EQ(snapshot(0), forward) << first_difference(snapshot(0), forward);
  }
}

TEST_F(Graphics, UserPatternStartsWithBit15AtTheFirstEndPointOfEveryLine) {
  setlinestyle(USERBIT_LINE, 0xF0F0, 0);
  line(0, 0, 15, 0);     // four on, four off
  line(30, 5, 10, 5);    // from the right: phase counts from (30, 5)
  line(-5, 10, 20, 10);  // clipped: x = 0 is the sixth pixel of the line
  const char* row0 = "####....####....";
  for (int x = 0; x < 16; ++x)
    EXPECT_EQ(getpixel(x, 0), row0[x] == '#' ? WHITE : 0) << x;
  // The distance from x = 30 is the pixel's index, as the line was given from right to left.
  // Indices 0 to 3 of every 8 are lit.
  for (int x = 30; x >= 10; --x)
    EXPECT_EQ(getpixel(x, 5), (30 - x) % 8 < 4 ? WHITE : 0) << x;
  // At x = 0 the index is 5, and indices 4 to 7 are a gap. Three dark pixels remain, and the next
  // group of four starts at x = 3.
  const char* row10 = "...####....####....####";
  for (int x = 0; x <= 20; ++x)
    EXPECT_EQ(getpixel(x, 10), row10[x] == '#' ? WHITE : 0) << x;
}

TEST_F(Graphics, PatternRestartsAtEachSideOfRectangleAndDrawpoly) {
  // Sides of 21 and 8 pixels: a pattern carried on from one side to the next
  // would start the following side in a gap.
  setlinestyle(USERBIT_LINE, 0xF0F0, 0);
  setcolor(LIGHTGRAY);
  rectangle(10, 20, 30, 27);
  Page want(screen_width * screen_height, 0);
  // The four sides are given in the direction the service must draw them: top to the right, right
  // side down, bottom to the left, left side up. The direction matters because the pattern starts
  // at each side's first point.
  reference_line_into(want, 10, 20, 30, 20, 0xF0F0, LIGHTGRAY);
  reference_line_into(want, 30, 20, 30, 27, 0xF0F0, LIGHTGRAY);
  reference_line_into(want, 30, 27, 10, 27, 0xF0F0, LIGHTGRAY);
  reference_line_into(want, 10, 27, 10, 20, 0xF0F0, LIGHTGRAY);
  // This corner is the last pixel of the top side, index 20, and 20 % 8 = 4 falls in a gap. It can
  // be lit only because the right side starts there with a fresh pattern.
  EXPECT_EQ(getpixel(30, 20), LIGHTGRAY) << "the right side starts drawn at its top";
  EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);

  clear_active_page();
  const int16_t path[] = {100, 100, 120, 100, 120, 109, 100, 130};  // three segments, not closed
  drawpoly(4, path);
  want.assign(want.size(), 0);
  reference_line_into(want, 100, 100, 120, 100, 0xF0F0, LIGHTGRAY);
  reference_line_into(want, 120, 100, 120, 109, 0xF0F0, LIGHTGRAY);
  reference_line_into(want, 120, 109, 100, 130, 0xF0F0, LIGHTGRAY);
  EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
}

TEST_F(Graphics, PredefinedStylesRepeatEvery16PixelsAndThickLinesAreThreeWide) {
  for (int style : {DOTTED_LINE, CENTER_LINE, DASHED_LINE}) {
    clear_active_page();
    setlinestyle(style, 0, NORM_WIDTH);
    // 48 pixels hold three whole repeats of a 16-bit pattern. Comparing x with x + 16 stops at x =
    // 31 so that it stays on the line.
    line(0, 0, 47, 0);
    int drawn = 0;
    for (int x = 0; x < 48; ++x) {
      drawn += getpixel(x, 0) != 0;
      if (x < 32) {
        EXPECT_EQ(getpixel(x, 0), getpixel(x + 16, 0)) << style << " at " << x;
      }
    }
    // The exact patterns are not fixed by this test, only that a style is neither blank nor solid.
    EXPECT_GT(drawn, 0) << style;
    EXPECT_LT(drawn, 48) << style;
  }
  clear_active_page();
  setlinestyle(USERBIT_LINE, 0, NORM_WIDTH);
  line(0, 0, 100, 50);
  EXPECT_EQ(snapshot(0), Page(screen_width * screen_height, 0)) << "an empty pattern draws nothing";

  setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
  line(10, 10, 20, 10);  // x-major: widened across, in y
  line(50, 10, 50, 20);  // y-major: widened in x
  // The checked box is larger than the expected bar on all sides, so it also shows that a thick
  // line grows only across its direction: columns 9 and 21, just past the ends, stay empty.
  for (int x = 9; x <= 21; ++x)
    for (int y = 8; y <= 12; ++y)
      EXPECT_EQ(getpixel(x, y), (x >= 10 && x <= 20 && y >= 9 && y <= 11) ? WHITE : 0)
          << x << "," << y;
  for (int x = 48; x <= 52; ++x)
    EXPECT_EQ(getpixel(x, 15), (x >= 49 && x <= 51) ? WHITE : 0) << x;
}

// ---- polygons ----

TEST_F(Graphics, AnAsymmetricTriangleFillsExactlyItsPixels) {
  const int16_t tri[] = {1, 1, 9, 3, 3, 7};
  // With BLACK as the drawing colour fillpoly draws no outline, so the page shows the fill alone.
  setcolor(BLACK);
  setfillstyle(SOLID_FILL, BROWN);
  fillpoly(3, tri);
  // Row y = 2 shows both halves of the rule. The crossings are at about 1.33 and 5, so the centres
  // inside are 2 to 5; pixels 1 and 6 are there because the lines of the two edges pass through
  // them.
  const Page want = picture(
      {
          ".##........",
          ".######....",
          "..########.",
          "..#######..",
          "..#####....",
          "...###.....",
          "...#.......",
      },
      0, 1, BROWN);
  EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);

  // The outline covers no pixel the fill does not.
  clear_active_page();
  // Set again because clear_active_page() has left the fill black.
  setfillstyle(SOLID_FILL, BROWN);
  setcolor(YELLOW);
  fillpoly(3, tri);
  const Page outlined = snapshot(0);
  for (size_t i = 0; i < want.size(); ++i)
    ASSERT_EQ(outlined[i] != 0, want[i] != 0) << i;
  EXPECT_EQ(outlined[1 * screen_width + 1], YELLOW);
  EXPECT_EQ(outlined[4 * screen_width + 4], BROWN);
}

TEST_F(Graphics, AConcaveShapeFillsItsOwnPixelsOnly) {
  // An L: the notch at the top right stays empty.
  const int16_t ell[] = {2, 1, 5, 1, 5, 4, 9, 4, 9, 6, 2, 6};
  setcolor(BLACK);
  setfillstyle(SOLID_FILL, LIGHTGREEN);
  fillpoly(6, ell);
  const Page want = picture(
      {
          "####......",
          "####......",
          "####......",
          "########",
          "########",
          "########",
      },
      2, 1, LIGHTGREEN);
  EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
}

TEST_F(Graphics, FillpolyMatchesTheNaiveFillRuleForAnyPolygon) {
  std::mt19937 random(2024);
  auto near_x = std::uniform_int_distribution<int>(-80, 720);
  auto near_y = std::uniform_int_distribution<int>(-80, 430);
  auto far = std::uniform_int_distribution<int>(-32768, 32767);
  auto count = std::uniform_int_distribution<int>(1, 9);
  // Degenerate and self-crossing shapes first, then the extremes of int16_t, where products of two
  // coordinate differences need more than 32 bits.
  std::vector<std::vector<int16_t>> polygons = {
      {100, 100, 100, 100, 100, 100},                   // all points equal
      {10, 10, 50, 30, 90, 50, 30, 20},                 // collinear, folding back
      {200, 50},                                        // one point
      {300, 300, 350, 250},                             // two points
      {50, 50, 150, 150, 150, 50, 50, 150},             // bow tie
      {300, 20, 330, 110, 250, 55, 350, 55, 270, 110},  // star: even-odd leaves its middle
      {-32768, -32768, 32767, -32768, 32767, 32767, -32768, 32767},
      {-32768, 0, 32767, 100, -32768, 349},
      {600, 10, 600, 10, 620, 40, 620, 40, 590, 30},  // repeated points
  };
  for (int i = 0; i < 40; ++i) {
    std::vector<int16_t> pts;
    const int n = count(random);
    for (int k = 0; k < n; ++k) {
      // Every fourth polygon spreads over the whole int16_t range, so its edges enter the screen,
      // if at all, far from their ends.
      const bool wide = i % 4 == 3;
      pts.push_back(static_cast<int16_t>(wide ? far(random) : near_x(random)));
      pts.push_back(static_cast<int16_t>(wide ? far(random) : near_y(random)));
    }
    polygons.push_back(pts);
  }
  setcolor(BLACK);
  for (size_t i = 0; i < polygons.size(); ++i) {
    const std::vector<int16_t>& pts = polygons[i];
    SCOPED_TRACE("polygon " + std::to_string(i));
    clear_active_page();
    setfillstyle(SOLID_FILL, RED);
    fillpoly(static_cast<int>(pts.size() / 2), pts.data());
    Page want(screen_width * screen_height, 0);
    reference_polygon_into(want, pts, RED);
    ASSERT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
  }
}

TEST_F(Graphics, TrianglesSharingAnEdgeLeaveNoGap) {
  std::mt19937 random(99);
  auto centre_x = std::uniform_int_distribution<int>(-100, 740);
  auto centre_y = std::uniform_int_distribution<int>(-100, 450);
  auto radius = std::uniform_real_distribution<double>(30, 400);
  // Three turns of at most 1.4 add up to 4.2, less than a full circle, so the four corners follow
  // each other round the ellipse without overtaking the first.
  auto turn = std::uniform_real_distribution<double>(0.5, 1.4);
  setcolor(BLACK);
  for (int i = 0; i < 60; ++i) {
    // A convex quadrilateral a b c d on an ellipse, split along b-d; the second
    // triangle lists the shared edge the other way round, as neighbouring faces do.
    const int cx = centre_x(random), cy = centre_y(random);
    const double rx = radius(random), ry = radius(random);
    int16_t q[4][2];
    double angle = turn(random);
    for (auto& corner : q) {
      corner[0] = static_cast<int16_t>(std::lround(cx + rx * std::cos(angle)));
      corner[1] = static_cast<int16_t>(std::lround(cy + ry * std::sin(angle)));
      angle += turn(random);
    }
    const int16_t(&a)[2] = q[0];
    const int16_t(&b)[2] = q[1];
    const int16_t(&c)[2] = q[2];
    const int16_t(&d)[2] = q[3];
    SCOPED_TRACE("quad " + std::to_string(i));
    const int16_t first[] = {a[0], a[1], b[0], b[1], d[0], d[1]};
    const int16_t second[] = {d[0], d[1], b[0], b[1], c[0], c[1]};
    clear_active_page();
    setfillstyle(SOLID_FILL, BLUE);
    fillpoly(3, first);
    setfillstyle(SOLID_FILL, GREEN);
    fillpoly(3, second);
    const Page both = snapshot(0);
    Page quad(screen_width * screen_height, 0);
    // The whole quadrilateral filled as one shape is the yardstick. The check asks only that each
    // of its pixels is covered by one of the triangles; the colour 1 is merely a mark.
    reference_polygon_into(quad, {a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]}, 1);
    for (size_t p = 0; p < quad.size(); ++p)
      if (quad[p]) {
        ASSERT_NE(both[p], 0) << "gap at " << p % screen_width << "," << p / screen_width;
      }
    // Both triangles cover the shared edge's pixels: the second one drawn shows there.
    reference_line(b[0], b[1], d[0], d[1], [&](long long px, long long py, long long) {
      if (on_screen(px, py)) {
        // A failing ASSERT here returns from the lambda only, so the walk along the edge goes on
        // to its next pixel.
        ASSERT_EQ(both[py * screen_width + px], GREEN) << px << "," << py;
      }
    });
  }
}

TEST_F(Graphics, PolygonWorkFollowsTheVisibleRows) {
  // A triangle far larger than the screen that covers all of it.
  const int16_t huge[] = {-32768, -32768, 32767, -30000, -30000, 32767};
  setcolor(BLACK);
  setfillstyle(SOLID_FILL, LIGHTCYAN);
  // The counters are read after a single fillpoly, with no clear in between.
  gfx::raster_stats = {};
  fillpoly(3, huge);
  EXPECT_EQ(snapshot(0), Page(screen_width * screen_height, LIGHTCYAN));
  EXPECT_EQ(gfx::raster_stats.polygon_rows, screen_height);
  EXPECT_EQ(gfx::raster_stats.spans, screen_height) << "one span a row, no edge pixels on screen";

  // Wholly above, and wholly beside, the screen.
  clear_active_page();
  gfx::raster_stats = {};
  // Its lowest point is at y = -1, so no row of the screen is reached and it adds nothing to
  // polygon_rows. The triangle beside the screen spans every row but ends at x = -1, and so
  // accounts for all the rows counted.
  const int16_t above[] = {-30000, -30000, 30000, -30000, 0, -1};
  const int16_t beside[] = {-30000, -30000, -1, 0, -30000, 30000};
  fillpoly(3, above);
  fillpoly(3, beside);
  EXPECT_EQ(gfx::raster_stats.spans, 0);
  EXPECT_EQ(gfx::raster_stats.polygon_rows, screen_height)
      << "beside: rows scanned, nothing written";
}

// Convex and other y-monotone polygons are filled a span a row, with their
// edges stepped row by row from their first visible row: the same pixels as
// the naive fill rule, however thin, flat-stepped or clipped.
TEST_F(Graphics, MonotonePolygonsFillTheNaiveRulesPixelsASpanARow) {
  std::vector<std::vector<int16_t>> polygons = {
      {100, 100, 300, 101, 100, 102},                    // a sliver
      {100, 200, 300, 204, 301, 205, 101, 201},          // two nearly parallel edges
      {20, 20, 60, 20, 60, 20, 90, 50, 40, 70, 10, 40},  // a flat top, a repeated corner
      {200, 250, 230, 250, 240, 260, 260, 260, 250, 300, 220, 300, 210, 280, 190, 280},
      {400, 30, 420, 30, 420, 30},        // all on one row, folding back
      {-50, -40, 120, 10, 60, 90},        // clipped left and above
      {600, 300, 700, 330, 620, 420},     // clipped right and below
      {-30000, 100, 30000, 110, 0, 200},  // far wider than the screen
      {320, -30000, 330, 30000, 310, 0},  // far taller
  };
  std::mt19937 random(77);
  auto centre_x = std::uniform_int_distribution<int>(-60, 700);
  auto centre_y = std::uniform_int_distribution<int>(-60, 410);
  auto radius = std::uniform_real_distribution<double>(1, 250);
  auto corners = std::uniform_int_distribution<int>(3, 6);
  for (int i = 0; i < 50; ++i) {
    // Corners on an ellipse in turn: convex, some of them repeated.
    const int cx = centre_x(random), cy = centre_y(random), n = corners(random);
    // Every fifth polygon is so flat that after rounding its corners fall almost always on a
    // single row, where it has no inside and consists of its edges only.
    const double rx = radius(random), ry = i % 5 == 0 ? 0.5 : radius(random);
    std::vector<int16_t> pts;
    double angle = std::uniform_real_distribution<double>(0, 6.3)(random);
    for (int k = 0; k < n; ++k) {
      // In every third polygon the second corner is listed twice, which gives an edge of no length
      // in the middle of a side chain.
      for (int copies = k == 1 && i % 3 == 0 ? 2 : 1; copies > 0; --copies) {
        pts.push_back(static_cast<int16_t>(std::lround(cx + rx * std::cos(angle))));
        pts.push_back(static_cast<int16_t>(std::lround(cy + ry * std::sin(angle))));
      }
      angle += 6.2832 / n;
    }
    polygons.push_back(pts);
  }
  setcolor(BLACK);
  for (size_t i = 0; i < polygons.size(); ++i) {
    const std::vector<int16_t>& pts = polygons[i];
    SCOPED_TRACE("polygon " + std::to_string(i));
    clear_active_page();
    setfillstyle(SOLID_FILL, YELLOW);
    gfx::raster_stats = {};
    fillpoly(static_cast<int>(pts.size() / 2), pts.data());
    Page want(screen_width * screen_height, 0);
    reference_polygon_into(want, pts, YELLOW);
    ASSERT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
    // Counts the rows where the reference has any pixel. Equality with the span count means that
    // edge pixels are joined to the row's fill, not written as spans of their own, and that no
    // empty row costs a span.
    long long rows = 0;
    for (int y = 0; y < screen_height; ++y)
      rows += std::any_of(want.begin() + y * screen_width, want.begin() + (y + 1) * screen_width,
                          [](uint8_t p) { return p != 0; });
    EXPECT_EQ(gfx::raster_stats.spans, rows) << "one span a row";
  }
}

TEST_F(Graphics, FillpolyOutlinesInTheLineStyleUnlessTheColourIsBlack) {
  const int16_t quad[] = {100, 100, 140, 100, 140, 120, 100, 120};
  setfillstyle(SOLID_FILL, BLUE);
  setcolor(WHITE);
  setlinestyle(USERBIT_LINE, 0xF0F0, 0);
  fillpoly(4, quad);
  Page want(screen_width * screen_height, 0);
  // The fill is laid first and the sides over it, so the fill's blue shows through the gaps of the
  // 0xF0F0 pattern.
  reference_polygon_into(want, {100, 100, 140, 100, 140, 120, 100, 120}, BLUE);
  reference_line_into(want, 100, 100, 140, 100, 0xF0F0, WHITE);
  reference_line_into(want, 140, 100, 140, 120, 0xF0F0, WHITE);
  reference_line_into(want, 140, 120, 100, 120, 0xF0F0, WHITE);
  reference_line_into(want, 100, 120, 100, 100, 0xF0F0, WHITE);  // closed to the first point
  EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);

  clear_active_page();
  setfillstyle(SOLID_FILL, BLUE);
  // A black drawing colour must mean no outline at all. An outline drawn in black would erase the
  // blue pixels along the edges, which the reference below still expects.
  setcolor(BLACK);
  fillpoly(4, quad);
  want.assign(want.size(), 0);
  reference_polygon_into(want, {100, 100, 140, 100, 140, 120, 100, 120}, BLUE);
  EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
}

TEST_F(Graphics, OddCountsDoNotCrashAndLongPolygonsUseTheirFirstPoints) {
  const int16_t pts[] = {5, 5, 20, 5, 20, 20};
  setcolor(BLACK);
  // No count here describes anything to draw, and INT_MIN would overflow if the service doubled or
  // negated it before checking. drawpoly with one point has no segment, so it leaves the page
  // blank too.
  fillpoly(0, pts);
  fillpoly(-3, pts);
  fillpoly(INT_MIN, pts);
  drawpoly(-1, pts);
  drawpoly(1, pts);
  EXPECT_EQ(snapshot(0), Page(screen_width * screen_height, 0));

  // A polygon of more points than the edge buffer holds: its first
  // max_polygon_edges points (a square, then a detour far away) are filled.
  std::vector<int16_t> many;
  for (int i = 0; i < gfx::max_polygon_edges + 500; ++i) {
    // Points from index 3 up to the limit all repeat the square's last corner. They fill the edge
    // buffer with edges of no length and leave the shape as it is.
    const int corner = std::min(i, 3);
    const int16_t square[4][2] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}};
    if (i < gfx::max_polygon_edges) {
      many.push_back(square[corner][0]);
      many.push_back(square[corner][1]);
    } else {
      many.push_back(600);
      many.push_back(300);
    }
  }
  setfillstyle(SOLID_FILL, RED);
  fillpoly(static_cast<int>(many.size() / 2), many.data());
  EXPECT_EQ(getpixel(35, 35), RED);
  EXPECT_EQ(getpixel(300, 200), 0);
}

// ---- images ----

// Paints an asymmetric, many-coloured patch at (x, y), w by h.
void paint_patch(int x, int y, int w, int h) {
  // Steps of 7 across and 3 down give neighbours different colours: (0, 0) is 1, (1, 0) is 8 and
  // (0, 1) is 4. An image shifted by a pixel, mirrored or with rows and columns exchanged would
  // not match.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      putpixel(x + i, y + j, (i * 7 + j * 3 + 1) % 16);
}

TEST_F(Graphics, ImagesHoldTheirSizeAndRowsAndReadOffScreenAsZero) {
  // Four bytes of header, then one byte a pixel with both corners included: 305 by 9 pixels here,
  // 2749 bytes in all. The corners may come in either order.
  EXPECT_EQ(imagesize(0, 0, 304, 8), 4u + 305u * 9u);
  EXPECT_EQ(imagesize(304, 8, 0, 0), 4u + 305u * 9u);
  // The widest image that the header's 16-bit width can hold. One pixel more gives size 0, which
  // stands for an image that cannot be stored.
  EXPECT_EQ(imagesize(0, 0, 65534, 0), 4u + 65535u);
  EXPECT_EQ(imagesize(0, 0, 65535, 0), 0u) << "too wide for the header";
  EXPECT_EQ(imagesize(INT_MIN, 0, INT_MAX, 0), 0u);

  paint_patch(0, 0, 5, 4);
  std::vector<uint8_t> buffer(imagesize(-2, -1, 3, 2));
  // An ASSERT, because getimage writes into this buffer and the checks below index it. Columns -2
  // to 3 and rows -1 to 2 make 6 by 4 pixels.
  ASSERT_EQ(buffer.size(), 4u + 6u * 4u);
  getimage(3, 2, -2, -1, buffer.data());  // corners in any order
  // Width and height are each stored as two bytes, low byte first.
  EXPECT_EQ(buffer[0] | buffer[1] << 8, 6);
  EXPECT_EQ(buffer[2] | buffer[3] << 8, 4);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(buffer[4 + j * 6 + i], on_screen(i - 2, j - 1) ? getpixel(i - 2, j - 1) : 0)
          << i << "," << j;
}

TEST_F(Graphics, PutimageClipsAtEveryEdge) {
  const int w = 13, h = 6;
  paint_patch(200, 200, w, h);
  std::vector<uint8_t> image(imagesize(0, 0, w - 1, h - 1));
  // Taken once before the loop. The clear in each round wipes the patch from the page, but the
  // buffer keeps it.
  getimage(200, 200, 200 + w - 1, 200 + h - 1, image.data());
  struct At {
    int x, y;
  };
  // The image is 13 by 6, so x = -12 leaves a single column visible and x = -13 none; y = -6 and y
  // = 350 are the first rows wholly outside.
  const At places[] = {{-3, -2},           {635, 100}, {100, 347}, {636, 346}, {-12, 344},
                       {-13, 10},          {640, 10},  {10, -6},   {10, 350},  {INT_MIN, 0},
                       {INT_MAX, INT_MAX}, {10, 300},  {320, 300}};
  for (const At& at : places) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    clear_active_page();
    putimage(at.x, at.y, image.data(), COPY_PUT);
    Page want(screen_width * screen_height, 0);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        // Widened before adding, because INT_MAX + i would overflow an int.
        const long long x = static_cast<long long>(at.x) + i, y = static_cast<long long>(at.y) + j;
        if (on_screen(x, y)) want[y * screen_width + x] = image[4 + j * w + i];
      }
    EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
  }
}

TEST_F(Graphics, PutimageCombinesByItsOperation) {
  paint_patch(0, 0, 4, 3);
  std::vector<uint8_t> image(imagesize(0, 0, 3, 2));
  getimage(0, 0, 3, 2, image.data());
  struct Case {
    int op;
    // Gives the expected pixel from the old page pixel and the image pixel. NOT_PUT is masked with
    // 15 because inverting an int sets all the higher bits, while a pixel holds a colour from 0 to
    // 15.
    int (*combine)(int page, int image);
  };
  const Case cases[] = {
      {COPY_PUT, [](int, int s) { return s; }},      {XOR_PUT, [](int d, int s) { return d ^ s; }},
      {OR_PUT, [](int d, int s) { return d | s; }},  {AND_PUT, [](int d, int s) { return d & s; }},
      {NOT_PUT, [](int, int s) { return ~s & 15; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // The background is repainted for every operation, since the previous putimage has changed it.
    // Its twelve pixels run from 5 to 15 and then 0, so many pairs of bits are combined.
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i)
        putpixel(50 + i, 50 + j, (i + 4 * j + 5) % 16);
    putimage(50, 50, image.data(), c.op);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(getpixel(50 + i, 50 + j), c.combine((i + 4 * j + 5) % 16, image[4 + j * 4 + i]))
            << i << "," << j;
  }
  const Page before = snapshot(0);
  // An operation that is not known must be refused as a whole, with the page left as it was.
  putimage(50, 50, image.data(), 9);
  EXPECT_EQ(graphresult(), grError);
  EXPECT_EQ(snapshot(0), before);
}

// ---- text ----

TEST_F(Graphics, TextWidthAndHeightFollowFontAndSize) {
  struct Case {
    int font, size;
    const char* text;
    int width, height;
  };
  // Sizes are held between 1 and 10: 0 and -4 measure like 1, and 55 like 10. At size 10 "ab" is 2
  // * 8 * 10 = 160 wide. The height does not depend on the text, so an empty string at size 3
  // still has 24.
  const Case cases[] = {
      {DEFAULT_FONT, 0, "NOTICE", 48, 8},  {DEFAULT_FONT, 1, "NOTICE", 48, 8},
      {DEFAULT_FONT, 2, "NOTICE", 96, 16}, {DEFAULT_FONT, 3, "", 0, 24},
      {DEFAULT_FONT, 10, "ab", 160, 80},   {DEFAULT_FONT, 55, "ab", 160, 80},
      {DEFAULT_FONT, -4, "abc", 24, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.font) + " size " + std::to_string(c.size) + " " + c.text);
    settextstyle(c.font, HORIZ_DIR, c.size);
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_EQ(textwidth(c.text), c.width);
    EXPECT_EQ(textheight(c.text), c.height);
  }
  // Still measured at size 1, which the last row of the table has left in force.
  EXPECT_EQ(textwidth(std::string(38, 'x').c_str()), 8 * 38) << "the banner's width";

  // The small font: 8 pixels high at size 4, advances summed and scaled.
  const char* help = "O-object  R/T-net  ESC=exit";
  int units = 0;
  for (const char* s = help; *s; ++s) {
    // The cast keeps codes above 127 from becoming negative where char is signed. Characters
    // outside the font's range add no width.
    const int index = static_cast<unsigned char>(*s) - small_font.first_code;
    if (index >= 0 && index < small_font.glyph_count) units += small_font.glyphs[index].advance;
  }
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  EXPECT_EQ(graphresult(), grOk);
  EXPECT_EQ(textheight("I"), 8);
  // The advances are summed first and scaled once, so the rounding down happens once for the whole
  // string and not for every character.
  EXPECT_EQ(textwidth(help), units * 4 / small_font.design_size);
  settextstyle(SMALL_FONT, HORIZ_DIR, 8);
  EXPECT_EQ(textheight("I"), 16);
  EXPECT_EQ(textwidth(help), units * 8 / small_font.design_size);
}

// Runs without the fixture, which would have registered the small font. settextstyle reports the
// error but still sets a usable font: size 4 becomes a cell of 8 pixels, and size 8 becomes the
// bitmap font at double size, 16 high.
TEST(GraphicsText, AnUnregisteredFontFallsBackToTheBitmapFontAtAboutItsHeight) {
  graphics_reset();
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  EXPECT_EQ(graphresult(), grInvalidFont);
  EXPECT_EQ(textheight("I"), 8);
  EXPECT_EQ(textwidth("ab"), 16);
  settextstyle(TRIPLEX_FONT, HORIZ_DIR, 8);
  EXPECT_EQ(graphresult(), grInvalidFont);
  EXPECT_EQ(textheight("I"), 16);
  settextstyle(77, HORIZ_DIR, 1);
  EXPECT_EQ(graphresult(), grInvalidFont);
  EXPECT_EQ(textheight("I"), 8);
  graphics_reset();
}

// What the bitmap font draws for one character at (x, y), size n, over a background.
Page expected_glyph(unsigned char code, int x, int y, int n, uint8_t colour, uint8_t background) {
  // Starts from a page full of the background colour, so the comparison also shows any background
  // pixel that the text should have left alone.
  Page want(screen_width * screen_height, background);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // Bit 7 of a row byte is its leftmost pixel.
      if (!(default_font_8x8[code][r] & (0x80 >> c))) continue;
      for (int dy = 0; dy < n; ++dy)
        for (int dx = 0; dx < n; ++dx) {
          // Each lit bit becomes a block of n by n pixels. At x = 101 and n = 3, column 1 covers x
          // = 104 to 106.
          const long long px = x + c * n + dx, py = y + r * n + dy;
          if (on_screen(px, py)) want[py * screen_width + px] = colour;
        }
    }
  return want;
}

TEST_F(Graphics, BitmapTextDrawsTheGlyphPixelsScaledAndClipped) {
  // A guard for the cases below: with an empty F, drawing nothing at all would pass them.
  int lit = 0;
  for (int r = 0; r < 8; ++r)
    lit += default_font_8x8[uint8_t{'F'}][r] != 0;
  ASSERT_GT(lit, 0) << "the default font has an F";
  struct Case {
    int x, y, size;
  };
  // The places cut the glyph at each edge and corner. At (-8, 0) it ends at x = -1, so nothing may
  // be drawn.
  const Case cases[] = {{100, 50, 1}, {101, 51, 3},  {-3, -4, 1},   {636, 346, 1},
                        {-7, 100, 2}, {630, 340, 3}, {200, -20, 4}, {-8, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " size " +
                 std::to_string(c.size));
    setfillstyle(SOLID_FILL, DARKGRAY);
    bar(0, 0, screen_width - 1, screen_height - 1);  // the background stays: transparent text
    settextstyle(DEFAULT_FONT, HORIZ_DIR, c.size);
    setcolor(LIGHTRED);
    outtextxy(c.x, c.y, "F");
    const Page want = expected_glyph('F', c.x, c.y, c.size, LIGHTRED, DARKGRAY);
    EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
  }
  // Characters follow each other 8 * size apart.
  clear_active_page();
  settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
  setcolor(WHITE);
  // At size 2 a cell is 16 wide, so the A lies wholly off the left edge. It must still advance the
  // position, which puts the F at 0 and the j at 16.
  outtextxy(-16, 30, "AFj");
  Page want = expected_glyph('F', 0, 30, 2, WHITE, 0);
  const Page j = expected_glyph('j', 16, 30, 2, WHITE, 0);
  // The two expected pages can be merged with OR because their background is 0 and the glyphs lie
  // in separate cells.
  for (size_t i = 0; i < want.size(); ++i)
    want[i] |= j[i];
  EXPECT_EQ(snapshot(0), want) << first_difference(snapshot(0), want);
}

TEST_F(Graphics, StrokedTextIsSolidInAnyLineStyleAndStaysInItsBox) {
  const char* text = "Help line: O-object R/T-net";
  settextstyle(SMALL_FONT, HORIZ_DIR, 4);
  setcolor(LIGHTGRAY);
  outtextxy(50, 330, text);
  const Page solid = snapshot(0);
  EXPECT_GT(std::count(solid.begin(), solid.end(), LIGHTGRAY), 0);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      if (solid[y * screen_width + x]) {
        ASSERT_TRUE(x >= 50 && x < 50 + textwidth(text) && y >= 330 && y < 330 + textheight(text))
            << x << "," << y;
      }

  clear_active_page();
  // The strokes of the font must ignore both the pattern and the thickness that line() would use.
  setlinestyle(USERBIT_LINE, 0xF0F0, THICK_WIDTH);
  outtextxy(50, 330, text);
  EXPECT_EQ(snapshot(0), solid) << first_difference(snapshot(0), solid);

  // Partly off the left edge: the visible part is what the whole text draws there.
  clear_active_page();
  setlinestyle(SOLID_LINE, 0, 0);
  outtextxy(-30, 330, text);
  const Page clipped = snapshot(0);
  // The text has moved left by 80 pixels, from 50 to -30, so x here matches x + 80 in the first
  // picture. Stopping 80 columns early keeps that index in the same row.
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width - 80; ++x)
      ASSERT_EQ(clipped[y * screen_width + x], solid[y * screen_width + x + 80]) << x << "," << y;
}

TEST_F(Graphics, VerticalTextReadsUpwardInsideItsBox) {
  settextstyle(DEFAULT_FONT, VERT_DIR, 1);
  EXPECT_EQ(graphresult(), grOk);
  // The text runs upward from the bottom of its box: the first F takes rows 115 to 108, the second
  // rows 107 to 100.
  outtextxy(100, 100, "FF");
  // The box is 8 wide and 16 high; the glyph is turned, so its pixels appear
  // in the box and nowhere else.
  int inside = 0;
  const Page page = snapshot(0);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      if (page[y * screen_width + x]) {
        ASSERT_TRUE(x >= 100 && x < 108 && y >= 100 && y < 116) << x << "," << y;
        ++inside;
      }
  int lit = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      lit += (default_font_8x8[uint8_t{'F'}][r] >> c) & 1;
  // Both glyphs must be there complete: a pixel lost or drawn over another would make the count
  // smaller.
  EXPECT_EQ(inside, 2 * lit);
  // Turned a quarter left: glyph row 0 (the top of the F) is the box's left column.
  for (int c = 0; c < 8; ++c)
    EXPECT_EQ(page[(115 - c) * screen_width + 100] != 0,
              (default_font_8x8[uint8_t{'F'}][0] & (0x80 >> c)) != 0)
        << c;

  // The stroked font turned the same way: as wide as it is high, as tall as it is long.
  clear_active_page();
  settextstyle(SMALL_FONT, VERT_DIR, 4);
  const char* text = "Upward";
  // Measured along the text whatever its direction, so in the turned box h is the extent in x and
  // w the extent in y.
  const int w = textwidth(text), h = textheight(text);
  outtextxy(300, 20, text);
  const Page stroked = snapshot(0);
  int drawn = 0;
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      if (stroked[y * screen_width + x]) {
        // The bottom row y = 20 + w is allowed as well, one row more than the width alone would
        // give.
        ASSERT_TRUE(x >= 300 && x < 300 + h && y >= 20 && y <= 20 + w) << x << "," << y;
        ++drawn;
      }
  EXPECT_GT(drawn, 0);
}

// The rasterisers' shared division, on either side of its 32-bit shortcut and
// in 128 bits.
TEST(RasterDivision, FloorAndCeilingRoundDownAndUpInEveryWidth) {
  struct Case {
    long long n, d, floor, ceil;
  };
  // C++ division rounds toward zero, so the negative inexact cases test the floor and the positive
  // ones the ceiling: -7 / 2 is -3 in C++, but its floor is -4. Exact quotients such as -8 / 2
  // must not be adjusted.
  for (Case c : {Case{7, 2, 3, 4}, Case{-7, 2, -4, -3}, Case{-8, 2, -4, -4}, Case{0, 5, 0, 0},
                 Case{-1, 5, -1, 0}, Case{INT32_MIN, 3, -715827883, -715827882},
                 Case{2147483648LL, 3, 715827882, 715827883},
                 Case{-(1LL << 40) - 1, 2, -(1LL << 39) - 1, -(1LL << 39)},
                 Case{5, 1LL << 33, 0, 1}, Case{-5, 1LL << 33, -1, 0}}) {
    EXPECT_EQ(gfx::floor_div(c.n, c.d), c.floor) << c.n << " / " << c.d;
    EXPECT_EQ(gfx::ceil_div(c.n, c.d), c.ceil) << c.n << " / " << c.d;
    // The same small values once more through the 128-bit version, which must agree with the
    // 64-bit one.
    EXPECT_TRUE(gfx::floor_div<__int128>(c.n, c.d) == c.floor) << c.n << " / " << c.d;
  }
  // The numerator is one below -2^100, so the quotient lies just under -2^36. The floor must go
  // down to -2^36 - 1 and the ceiling stay at -2^36, although the remainder is tiny beside the
  // divisor 2^64.
  const __int128 big = -(static_cast<__int128>(1) << 100) - 1, unit = static_cast<__int128>(1)
                                                                      << 64;
  EXPECT_TRUE(gfx::floor_div(big, unit) == -(static_cast<__int128>(1) << 36) - 1);
  EXPECT_TRUE(gfx::ceil_div(big, unit) == -(static_cast<__int128>(1) << 36));
}

}  // namespace
