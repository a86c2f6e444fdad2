// The window back-end: the picture's geometry, the page conversion, and
// the back-end itself run in this process on SDL's dummy video driver (the
// software renderer draws into a surface we can read): pixels, keys through
// the event queue, the platform keys and closing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/core/pixel_convert.h"
#include "host/image/png.h"
#include "host/window/display.h"
#include "pc/display.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "support.h"

// Each case pins picture_rect for one output size. In 4:3 the height is the largest multiple of
// 350 rows that fits with its width, and the width is 4/3 of it, rounded: 1920x1080 holds 3 x 350
// = 1050 rows, 1400 columns wide, leaving (1920 - 1400) / 2 = 260 and (1080 - 1050) / 2 = 15 as
// the offsets.
TEST(WindowGeometry, PictureRectKeepsTheAspectWithWholeRowMultiples) {
  struct Case {
    int out_w, out_h;
    bool square;
    PictureRect expected;
  };
  // Rounding matters at the edges of the rules. 200 rows need 266.67 columns, rounded to 267, and
  // the 33 columns left over give x = 16, the half rounded down. One column short of 640, the
  // picture is 639 x 3 / 4 = 479 rows high.
  const Case cases[] = {
      {1400, 1050, false, {0, 0, 1400, 1050}},
      {1920, 1080, false, {260, 15, 1400, 1050}},  // fullscreen on a 1080-line screen
      {1000, 1000, false, {33, 150, 933, 700}},    // the width allows only 2 x 350 rows
      {1366, 768, false, {216, 34, 933, 700}},
      {2800, 2100, false, {0, 0, 2800, 2100}},  // high-DPI output of a 1400x1050 window
      {640, 480, false, {0, 0, 640, 480}},      // 4:3 never narrower than the page
      {932, 699, false, {146, 109, 640, 480}},  // just short of 2 x 350 rows
      {800, 600, false, {80, 60, 640, 480}},
      {639, 600, false, {0, 60, 639, 479}},  // smaller than 640x480: the largest fit
      {467, 350, false, {0, 0, 467, 350}},
      {300, 200, false, {16, 0, 267, 200}},
      {300, 100, false, {83, 0, 133, 100}},
      {1280, 700, true, {0, 0, 1280, 700}},
      {1300, 1000, true, {10, 150, 1280, 700}},
      {1920, 1080, true, {0, 15, 1920, 1050}},
  };
  for (const Case& c : cases) {
    PictureRect r = picture_rect(c.out_w, c.out_h, c.square);
    EXPECT_EQ(r.x, c.expected.x) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.y, c.expected.y) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.w, c.expected.w) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.h, c.expected.h) << c.out_w << "x" << c.out_h;
  }
}

// Checks default_scale and window_size_for together, as the scale found by the first is the input
// of the second. In 4:3, scale 4 is 4 x 350 = 1400 rows and 1867 columns, but scale 1 is 640x480
// and not 467x350.
TEST(WindowGeometry, DefaultWindowIsTheLargestMultipleThatFitsComfortably) {
  struct Case {
    int desktop_w, desktop_h;
    bool square;
    int scale, w, h;
  };
  // The window must leave some of the desktop's height free: 1680x1050 gets scale 2 although
  // 1400x1050 would just fit, while 1920x1080, with 30 rows to spare, gets 3. The full width may
  // be used, as with square pixels at 1920. Scale 1 is the floor, even where its 480 rows are more
  // than a desktop of 400 has.
  const Case cases[] = {
      {1920, 1080, false, 3, 1400, 1050}, {2560, 1440, false, 4, 1867, 1400},
      {1366, 768, false, 2, 933, 700},    {1280, 1024, false, 2, 933, 700},
      {1680, 1050, false, 2, 933, 700},   {800, 600, false, 1, 640, 480},
      {1024, 600, false, 1, 640, 480},    {640, 400, false, 1, 640, 480},
      {640, 400, true, 1, 640, 350},      {1920, 1080, true, 3, 1920, 1050},
      {1600, 900, true, 2, 1280, 700},    {3840, 2160, false, 6, 2800, 2100},
  };
  for (const Case& c : cases) {
    int scale = default_scale(c.desktop_w, c.desktop_h, c.square);
    EXPECT_EQ(scale, c.scale) << c.desktop_w << "x" << c.desktop_h;
    int w = 0, h = 0;
    window_size_for(scale, c.square, w, h);
    EXPECT_EQ(w, c.w) << c.desktop_w << "x" << c.desktop_h;
    EXPECT_EQ(h, c.h) << c.desktop_w << "x" << c.desktop_h;
  }
}

// Runs the three conversion methods over the same pages and holds each to a plain table lookup, so
// the methods must agree with one another as well.
TEST(PixelConversion, EveryWayMatchesAPixelByPixelMapping) {
  // A format with the channels in an unusual order, so a swapped half or a
  // swapped channel shows.
  uint32_t colours[16];
  // The top byte is i + 1, so it runs from 1 to 16 and differs for each colour. A method that
  // drops or mixes up that byte fails even where the other three are right.
  for (int i = 0; i < 16; ++i)
    colours[i] = 0x01000000u * static_cast<uint32_t>(i + 1) | (ega_palette_rgb[i] & 0xFFFFFF);
  PageConverter converter(colours);
  struct Size {
    int w, h, pitch;
  };
  // Widths 14, 38 and 70 leave 6 pixels over after blocks of 8, so the end of a row is tested
  // apart from its blocks. A pitch above width x 4 gives rows with padding: 14 pixels take 56
  // bytes of a pitch of 68.
  for (Size size : {Size{640, 350, 640 * 4}, Size{14, 5, 14 * 4 + 12}, Size{2, 1, 8},
                    Size{38, 3, 38 * 4 + 4}, Size{70, 2, 70 * 4}}) {
    std::vector<uint8_t> page(static_cast<size_t>(size.w) * size.h);
    for (size_t i = 0; i < page.size(); ++i)
      page[i] = static_cast<uint8_t>((i * 7 + i / 3) % 16);
    page[0] = 1;  // the first pixel differs from the second
    page[1] = 14;
    for (auto method : {PageConverter::Method::pairs, PageConverter::Method::shuffles,
                        PageConverter::Method::wide_shuffles}) {
      // 0xEE is the top byte of no colour in the table, so a pixel left unwritten can't pass for a
      // converted one. The same fill shows writes into the padding.
      std::vector<uint8_t> target(static_cast<size_t>(size.pitch) * size.h, 0xEE);
      converter.convert(method, page.data(), size.w, size.h, target.data(), size.pitch);
      for (int y = 0; y < size.h; ++y) {
        for (int x = 0; x < size.w; ++x) {
          uint32_t pixel;
          std::memcpy(&pixel, target.data() + y * size.pitch + x * 4, 4);
          ASSERT_EQ(pixel, colours[page[y * size.w + x]]) << size.w << ": " << x << "," << y;
        }
        for (int b = size.w * 4; b < size.pitch; ++b)  // the padding is left alone
          ASSERT_EQ(target[y * size.pitch + b], 0xEE);
      }
    }
  }
}

namespace {

// An asymmetric page: bands of colour by row, a block in the upper left and a
// diagonal, so a flip, an offset or a stale band shows.
std::vector<uint8_t> fixture_page(int variant) {
  // Bands are 25 rows high and shift by one colour every 160 columns; the variant shifts them all.
  // Row 30, column 330 with variant 3 is 1 + 2 + 3 = 6. The block and then the diagonal are drawn
  // over the bands, so the diagonal stays whole where it crosses the block.
  std::vector<uint8_t> page(screen_width * screen_height);
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      page[y * screen_width + x] = static_cast<uint8_t>((y / 25 + x / 160 + variant) % 16);
  for (int y = 10; y < 40; ++y)
    for (int x = 20; x < 90; ++x)
      page[y * screen_width + x] = 14;
  for (int i = 0; i < screen_height; ++i)
    page[i * screen_width + i] = 15;
  return page;
}

// Looks through window ids 1 to 63 and returns the first that SDL knows. This is the window under
// test only while a single window is open; null means none was found, and callers assert on that.
SDL_Window* only_window() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  return nullptr;
}

// Queues a key press, the text it types if there is any, and its release, in that order. Nothing
// reaches the keyboard buffer until the display's pump() or wait_key() reads the queue.
void push_key(SDL_Scancode scancode, SDL_Keycode sym, uint16_t mod, const char* text = nullptr) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
  if (text) {
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    SDL_PushEvent(&typed);
  }
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.state = SDL_RELEASED;
  up.key.keysym.scancode = scancode;
  up.key.keysym.sym = sym;
  SDL_PushEvent(&up);
}

// Empties the keyboard buffer into pairs of character and scan code, oldest first. bioskey(0)
// holds the character in the low byte and the scan code in the high one: 0x186F becomes {'o',
// 0x18}. The count is checked before each call, so a key is there to be taken.
std::vector<std::pair<int, int>> drain_buffer() {
  std::vector<std::pair<int, int>> keys;
  while (key_buffer_count() > 0) {
    int key = bioskey(0);
    keys.emplace_back(key & 0xFF, key >> 8);
  }
  return keys;
}

// Opens a 2x window with square pixels, 1280x700, for each test and installs it as the current
// display. The fixture owns the display; display_install gets only a plain pointer.
class WindowBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    // The place must be set up before the window is opened and must outlive it.
    place_.emplace();
    DisplayOptions options;
    options.backend = DisplayOptions::Backend::window;
    options.square = true;
    options.scale = 2;
    options.fps = 0;
    std::string error;
    display_ = open_window_display(options, error);
    ASSERT_NE(display_, nullptr) << error;
    display_install(display_.get());
    window_ = only_window();
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // The installed pointer is cleared before the display it points to is destroyed, and the place
    // goes last. This also runs when SetUp failed half way, so each step must bear a display that
    // was never opened.
    display_install(nullptr);
    display_.reset();
    place_.reset();
  }

  // Every window pixel against the page scaled 2x.
  void expect_window_shows(const std::vector<uint8_t>& page) {
    // Reads the window's own surface, where the software renderer has drawn. The surface is asked
    // for anew on each call, since SDL makes an old one invalid when the window's size changes.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    ASSERT_EQ(surface->w, 1280);
    ASSERT_EQ(surface->h, 700);
    int wrong = 0;
    for (int y = 0; y < 700; ++y) {
      // Rows are found by the surface's pitch, which may be more than width x 4.
      const auto* row = reinterpret_cast<const Uint32*>(
          static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
      for (int x = 0; x < 1280; ++x) {
        Uint8 r, g, b;
        SDL_GetRGB(row[x], surface->format, &r, &g, &b);
        uint32_t rgb = static_cast<uint32_t>(r) << 16 | g << 8 | b;
        // Halving both coordinates undoes the 2x scale: window pixel 1279,699 is page pixel
        // 639,349. All differences are counted, but only the first five are printed, so a wholly
        // wrong picture doesn't flood the log.
        if (rgb != ega_palette_rgb[page[(y / 2) * screen_width + x / 2]] && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << rgb;
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  std::optional<DummyWindowPlace> place_;
  std::unique_ptr<Display> display_;
  SDL_Window* window_ = nullptr;
};

}  // namespace

// 4:3 at --scale 1: 640x480, each window row the page row nearest its
// centre, also for the bands that change later, and again after a size
// where the renderer scales and back.
TEST(WindowSmallest, FourThirdsAtScaleOneIs640x480WithThePageRowsByTheRule) {
  DummyWindowPlace place;
  DisplayOptions options;
  options.backend = DisplayOptions::Backend::window;
  options.square = false;
  options.scale = 1;
  options.fps = 0;
  std::string error;
  std::unique_ptr<Display> display = open_window_display(options, error);
  ASSERT_NE(display, nullptr) << error;
  display_install(display.get());
  SDL_Window* window = only_window();
  ASSERT_NE(window, nullptr);
  auto expect_rows_by_rule = [&](const std::vector<uint8_t>& page, const char* when) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    ASSERT_EQ(surface->w, 640) << when;
    ASSERT_EQ(surface->h, 480) << when;
    int wrong = 0;
    for (int y = 0; y < 480; ++y) {
      // The rule is worked out here without page_row_at, so an error in that function can't hide
      // itself. Row 1 has its centre at 1.5 x 350 / 480 = 1.09, page row 1; row 2 at 1.82 shows
      // page row 1 again.
      const int row = static_cast<int>((y + 0.5) * 350 / 480);
      const auto* pixels = reinterpret_cast<const Uint32*>(
          static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
      for (int x = 0; x < 640; ++x) {
        Uint8 r, g, b;
        SDL_GetRGB(pixels[x], surface->format, &r, &g, &b);
        uint32_t rgb = static_cast<uint32_t>(r) << 16 | g << 8 | b;
        if (rgb != ega_palette_rgb[page[row * screen_width + x]] && wrong++ < 5)
          ADD_FAILURE() << when << ": pixel " << x << "," << y << " is " << std::hex << rgb;
      }
    }
    EXPECT_EQ(wrong, 0) << when;
  };
  // Every page row a colour of its own in turn, so a row taken from a
  // neighbour shows.
  std::vector<uint8_t> page(screen_width * screen_height);
  // Neighbouring rows differ by one colour in every column: at column 0, row 5 is colour 5 and row
  // 6 is colour 6.
  for (int y = 0; y < screen_height; ++y)
    for (int x = 0; x < screen_width; ++x)
      page[y * screen_width + x] = static_cast<uint8_t>((y + x / 64) % 16);
  display->present(page.data());
  expect_rows_by_rule(page, "first frame");
  // Page row 100 is shown on window rows 137 and 138, and page row 349 on the last one, 479,
  // alone. An update that rounds a changed band too tightly leaves one of these stale.
  for (int x = 0; x < screen_width; ++x) {
    page[100 * screen_width + x] = 15;
    page[349 * screen_width + x] = static_cast<uint8_t>(x % 16);
  }
  display->present(page.data());
  expect_rows_by_rule(page, "changed rows");

  SDL_SetWindowSize(window, 933, 700);
  // pump() lets the display take in the new size before the next page is presented.
  display->pump();
  for (int x = 0; x < screen_width; ++x)
    page[200 * screen_width + x] = 4;  // changed while the other texture is in use
  display->present(page.data());
  SDL_SetWindowSize(window, 640, 480);
  display->pump();
  // The page is the same as at the last present, so row 200 comes out right only if the return to
  // 640x480 catches up on what changed at the other size.
  display->present(page.data());
  expect_rows_by_rule(page, "after a resize and back");
  // Uninstalled before the locals go out of scope; the display is then destroyed before the place,
  // as it was declared later.
  display_install(nullptr);
}

TEST(WindowGeometry, PageRowAtIsTheRowNearestEachPictureRowsCentre) {
  struct Case {
    int y, rows, page_row;
  };
  const Case cases[] = {{0, 480, 0},     {1, 480, 1}, {2, 480, 1}, {3, 480, 2},     {479, 480, 349},
                        {478, 480, 348}, {0, 700, 0}, {1, 700, 0}, {699, 700, 349}, {5, 350, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(page_row_at(c.y, c.rows), c.page_row) << c.y << " of " << c.rows;
  // Every page row is shown on 480 rows, once or twice.
  std::vector<int> shown(screen_height, 0);
  // 480 window rows over 350 page rows means 130 page rows are shown twice and the other 220 once.
  // A count of 0 would be a page row lost from the picture.
  for (int y = 0; y < 480; ++y)
    ++shown[page_row_at(y, 480)];
  for (int row = 0; row < screen_height; ++row)
    EXPECT_TRUE(shown[row] == 1 || shown[row] == 2) << "page row " << row << ": " << shown[row];
}

// Presents a page, a changed one and the first again, so the changed rows must also be put back.
TEST_F(WindowBackend, ShowsThePageScaledAndOnlyChangedRowsMove) {
  std::vector<uint8_t> first = fixture_page(0);
  display_->present(first.data());
  expect_window_shows(first);
  // Two separate bands change; the rows between must keep the first picture.
  std::vector<uint8_t> second = first;
  // Row 11 and rows 300 to 301 lie far apart. Row 301 is filled from the right, so column 0 gets
  // 639 % 16 = 15, and a mirrored row would show.
  for (int x = 0; x < screen_width; ++x) {
    second[11 * screen_width + x] = 4;
    second[300 * screen_width + x] = 9;
    second[301 * screen_width + (639 - x)] = static_cast<uint8_t>(x % 16);
  }
  display_->present(second.data());
  expect_window_shows(second);
  display_->present(first.data());
  expect_window_shows(first);
}

// Seven key presses are queued and read by one pump(); six must reach the buffer, in order and
// once each, although most come with a text event too.
TEST_F(WindowBackend, KeysArriveOnceWithTheirPcCodes) {
  push_key(SDL_SCANCODE_O, 'o', KMOD_NONE, "o");
  push_key(SDL_SCANCODE_O, 'o', KMOD_LSHIFT, "O");
  push_key(SDL_SCANCODE_C, 'c', KMOD_LCTRL, "c");  // a text event after Ctrl+C is not a key
  push_key(SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE);
  push_key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE);
  push_key(SDL_SCANCODE_2, '2', KMOD_NONE, "\xc3\xa9");   // a layout where this key types é
  push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);  // fullscreen, not a key
  display_->pump();
  // Ctrl+C is character 3, and the arrow has character 0 with only its scan code, 72. The two
  // UTF-8 bytes of é become the single code page 437 character 130, kept with the scan code of the
  // key pressed, 0x03.
  std::vector<std::pair<int, int>> expected = {{'o', 0x18}, {'O', 0x18}, {3, 0x2E},
                                               {0, 72},     {27, 1},     {130, 0x03}};
  EXPECT_EQ(drain_buffer(), expected);
  EXPECT_NE(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  // The right Alt must work like the left one, and the same keys must lead back out of fullscreen.
  push_key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT);
  display_->pump();
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_EQ(key_buffer_count(), 0);
}

// The platform keys act inside pump() and must not reach the program, hence the checks for an
// empty keyboard buffer. File names are relative, so the numbers from 001 rely on a working
// directory without earlier saves.
TEST_F(WindowBackend, CtrlF5SavesTheShownPageAndCtrlF7Records) {
  std::vector<uint8_t> page = fixture_page(3);
  display_->present(page.data());
  push_key(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL);
  display_->pump();
  EXPECT_EQ(key_buffer_count(), 0);
  std::vector<uint8_t> saved;
  int w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(read_png_indexed("solids-001.png", saved, w, h, error)) << error;
  // At --upscale 2 unless told otherwise: the display's shape, here with
  // square pixels.
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 700);
  // page_under takes the saved picture back to page size, so the whole page is compared and not
  // just the picture's dimensions.
  EXPECT_EQ(page_under(saved, w, h), page);
  EXPECT_NE(std::string(SDL_GetWindowTitle(window_)).find("saved solids-001.png"),
            std::string::npos);
  // A second save takes the next number and doesn't replace the first.
  push_key(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL);
  display_->pump();
  EXPECT_TRUE(std::filesystem::exists("solids-002.png"));

  push_key(SDL_SCANCODE_F7, SDLK_F7, KMOD_LCTRL);
  display_->pump();
  EXPECT_NE(std::string(SDL_GetWindowTitle(window_)).find("REC solids-001.gif"), std::string::npos);
  // A new page is presented between the two Ctrl+F7 presses, so the recording has a change to
  // hold. The file's size is read only after the second press has ended the recording.
  std::vector<uint8_t> next = fixture_page(4);
  display_->present(next.data());
  push_key(SDL_SCANCODE_F7, SDLK_F7, KMOD_LCTRL);
  display_->pump();
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window_)).find("REC"), std::string::npos);
  EXPECT_GT(std::filesystem::file_size("solids-001.gif"), 100u);
  EXPECT_EQ(key_buffer_count(), 0);
}

// wait_key() must return for either cause, and the two must be told apart: a key stays in the
// buffer for the program to read, while closing sets the quit request with status 0.
TEST_F(WindowBackend, WaitKeyEndsOnAKeyOrOnClosingTheWindow) {
  push_key(SDL_SCANCODE_X, 'x', KMOD_NONE, "x");
  display_->wait_key();
  EXPECT_EQ(key_buffer_count(), 1);
  EXPECT_FALSE(quit_requested());
  // Clears the x left in the buffer, so that the second wait can end only through the close event.
  keyboard_reset();

  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = SDL_GetWindowID(window_);
  SDL_PushEvent(&close);
  display_->wait_key();
  EXPECT_TRUE(quit_requested());
  EXPECT_EQ(quit_status(), 0);
  // getch returns (as ENTER) instead of waiting for ever.
  EXPECT_EQ(getch(), 13);
}
