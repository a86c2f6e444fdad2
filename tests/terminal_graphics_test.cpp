// The terminal's pixel pictures: the fit of the scaled page, the changed
// rectangles, the terminal's answers and the choice made from them; and the
// program's kitty and sixel output decoded (sixel by libsixel, kitty by a
// small decoder here with libpng) and compared with every page it showed, on
// a pseudo-terminal that answers as a terminal does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/ioctl.h>
#include <unistd.h>
#ifdef SOLIDS_HAVE_LIBSIXEL
#include <sixel/sixel.h>
#endif

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/detect.h"
#include "host/terminal/kitty.h"
#include "host/terminal/passthrough.h"
#include "host/terminal/pixel_fit.h"
#include "host/terminal/sixel.h"
#include "pc/graphics.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

using namespace std::chrono_literals;

namespace {

constexpr int w = screen_width;
constexpr int h = screen_height;

}  // namespace

TEST(PixelFit, TheLargestWholeFactorThatFitsWithTheShape) {
  struct Case {
    int cols, rows, cell_w, cell_h;
    bool square;
    int width, height, left, top;
  };
  const Case cases[] = {
      {120, 45, 10, 20, false, 640, 480, 28, 10},  // 1200x880 of room: one time
      {200, 60, 10, 20, false, 1280, 960, 36, 5},  // 2000x1180: twice
      {200, 60, 10, 20, true, 1920, 1050, 4, 3},   // square pixels: 640x350 three times
      {80, 24, 6, 13, false, 398, 299, 6, 0},      // 480x299: smaller than the page
      {100, 30, 10, 20, false, 640, 480, 18, 2},   // 1000x580: just one
  };
  // The largest image the terminal takes bounds it too (xterm: 1000x1000).
  PixelFit bounded = fit_pixels(300, 100, 10, 20, false, 1000, 1000);
  EXPECT_EQ(bounded.width, 640);
  EXPECT_EQ(bounded.height, 480);
  for (const Case& c : cases) {
    PixelFit fit = fit_pixels(c.cols, c.rows, c.cell_w, c.cell_h, c.square);
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    EXPECT_EQ(fit.width, c.width);
    EXPECT_EQ(fit.height, c.height);
    EXPECT_EQ(fit.left, c.left);
    EXPECT_EQ(fit.top, c.top);
    // The picture stays off the last text row.
    EXPECT_LE((fit.top * c.cell_h + fit.height + c.cell_h - 1) / c.cell_h, c.rows - 1);
    // Nearest neighbour: every page column and row shows when there is room.
    if (fit.width >= w) {
      for (int x = 0; x < w; ++x)
        ASSERT_LT(fit.image_x[x], fit.image_x[x + 1]) << "page column " << x << " lost";
      for (int y = 0; y < h; ++y)
        ASSERT_LT(fit.image_y[y], fit.image_y[y + 1]) << "page row " << y << " lost";
    }
    for (int x = 0; x < fit.width; ++x)
      ASSERT_TRUE(fit.image_x[fit.source_x[x]] <= x && x < fit.image_x[fit.source_x[x] + 1]);
  }
  // 4:3: each page row is 480/350 image rows, as 1 or 2, never 0 or 3.
  PixelFit fit = fit_pixels(120, 45, 10, 20, false);
  for (int y = 0; y < h; ++y)
    EXPECT_GE(fit.image_y[y + 1] - fit.image_y[y], 1);
}

// The terminal's answers are untrusted: cells or a sixel limit of absurd
// size give a picture no screen exceeds, not an image of terabytes (the
// first case is what the fuzzer found: cells of 888888 pixels, kitty forced,
// 1 x 91 cells, where the kitty picture asked for 295 GB).
TEST(PixelFit, AnswersOfAbsurdSizesGiveAPictureNoScreenExceeds) {
  struct Case {
    std::string answers;
    int cols, rows;
  };
  const Case cases[] = {
      {std::string("\x1b[6;08\0\0\0\00088888888;08\0\0\0\00088888888888t\x1b"
                   "c",
                   39),
       1, 91},
      {"\x1b[6;999999;999999t", 500, 200},
      {"\x1b[4;999999;999999t", 1, 1},
      {"\x1b[6;20;10t\x1b[?2;0;999999;999999S", 10000, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answers));
    TerminalReplies replies;
    replies.feed(c.answers);
    const int cell_w = replies.cell_width(c.cols), cell_h = replies.cell_height(c.rows);
    ASSERT_GT(cell_w, 0);
    ASSERT_GT(cell_h, 0);
    for (bool square : {false, true}) {
      KittyPicture kitty(square);
      kitty.resize(c.cols, c.rows, cell_w, cell_h);
      SixelPicture sixel(square, replies.sixel_max_width(), replies.sixel_max_height());
      sixel.resize(c.cols, c.rows, cell_w, cell_h);
      for (const PixelFit* fit : {&kitty.fit(), &sixel.fit()}) {
        EXPECT_GE(fit->width, 1);
        EXPECT_GE(fit->height, 1);
        EXPECT_LE(fit->width, largest_picture);
        EXPECT_LE(fit->height, largest_picture);
      }
    }
  }
  // Below the bound, the largest whole factor as ever: 8K across at 4:3.
  const PixelFit big = fit_pixels(1000, 400, 20, 40, false);
  EXPECT_EQ(big.width, 12 * w);
  EXPECT_EQ(big.height, 12 * 480);
}

TEST(PixelFit, ChangesComeAsBandsOfRowsWithTheirColumns) {
  std::vector<uint8_t> page(w * h, BLACK);
  PageChanges changes;
  PageRect rects[PageChanges::max_rects];
  ASSERT_EQ(changes.update(page.data(), rects), 1);  // the first time: everything
  EXPECT_EQ(rects[0].right, w);
  EXPECT_EQ(rects[0].bottom, h);
  EXPECT_EQ(changes.update(page.data(), rects), 0);

  auto paint = [&](int x0, int y0, int x1, int y1, uint8_t colour) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        page[y * w + x] = colour;
  };
  paint(100, 10, 200, 20, WHITE);    // the banner's rows
  paint(300, 150, 340, 200, GREEN);  // the object
  paint(320, 203, 330, 205, RED);    // 3 rows below it: the same band
  ASSERT_EQ(changes.update(page.data(), rects), 2);
  EXPECT_EQ(rects[0].left, 100);
  EXPECT_EQ(rects[0].top, 10);
  EXPECT_EQ(rects[0].right, 200);
  EXPECT_EQ(rects[0].bottom, 20);
  EXPECT_EQ(rects[1].left, 300);
  EXPECT_EQ(rects[1].top, 150);
  EXPECT_EQ(rects[1].right, 340);
  EXPECT_EQ(rects[1].bottom, 205);

  // Six bands far apart become four, the nearest merged.
  for (int band = 0; band < 6; ++band)
    paint(band * 10, band * 50 + (band == 3 ? 20 : 0), band * 10 + 5, band * 50 + 30, YELLOW);
  int count = changes.update(page.data(), rects);
  ASSERT_EQ(count, PageChanges::max_rects);
  int rows = 0;
  for (int i = 0; i < count; ++i)
    rows += rects[i].bottom - rects[i].top;
  EXPECT_EQ(rects[0].top, 0);
  EXPECT_EQ(rects[count - 1].bottom, 280);
  EXPECT_LT(rows, 280);  // not one band over everything
  changes.forget();
  ASSERT_EQ(changes.update(page.data(), rects), 1);
  EXPECT_EQ(rects[0].bottom, h);
}

TEST(TerminalAnswers, AreTakenFromAmongTheKeys) {
  struct Case {
    std::vector<std::string> parts;  // as the reads bring them
    bool complete, kitty, sixel;
    int cell_w, cell_h;  // for 100 x 40 cells
    std::string keys;
  };
  const Case cases[] = {
      {{"\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c"}, true, true, false, 10, 20, ""},
      {{"\x1b[6;1", "5;7t\x1b[?6", "3;1;4;6c"}, true, false, true, 7, 15, ""},  // split up
      {{"o\x1b[4;800;1000t", "x\x1b[?1;2c"}, true, false, false, 10, 20, "ox"},
      {{"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?64;4c"}, true, false, true, 0, 0, ""},
      {{"\x1b[A\x1b"}, false, false, false, 0, 0, "\x1b[A\x1b"},  // a key and a lone ESC
      {{"\x1b[?6;6c"}, true, false, false, 0, 0, ""},             // the class itself is not sixel
      {{"\x1b[?2;0;1000;1000S\x1b[?63;4c"}, true, false, true, 0, 0, ""},
  };
  for (const Case& c : cases) {
    TerminalReplies replies;
    for (const std::string& part : c.parts)
      replies.feed(part);
    SCOPED_TRACE(c.parts[0]);
    EXPECT_EQ(replies.complete(), c.complete);
    EXPECT_EQ(replies.kitty(), c.kitty);
    EXPECT_EQ(replies.sixel(), c.sixel);
    EXPECT_EQ(replies.cell_width(100), c.cell_w);
    EXPECT_EQ(replies.cell_height(40), c.cell_h);
    EXPECT_EQ(replies.keys(), c.keys);
  }
  TerminalReplies limited;
  limited.feed("\x1b[?2;0;1000;800S");
  EXPECT_EQ(limited.sixel_max_width(), 1000);
  EXPECT_EQ(limited.sixel_max_height(), 800);
  TerminalReplies refused;  // status 3: not this item
  refused.feed("\x1b[?2;3;0S");
  EXPECT_EQ(refused.sixel_max_width(), 0);
}

// What is asked, round by round, for what the terminal answers: the sixel
// size (which a terminal without sixel may log as an error) only after the
// device attributes list sixel, and only where a sixel picture may be drawn.
TEST(TerminalAnswers, TheSixelSizeIsAskedOnlyOfSixelTerminals) {
  using G = TerminalGraphics;
  const std::string first(TerminalDetection::first_round());
  const std::string sixel_size = "\x1b[?2;1S\x1b[c";
  struct Case {
    const char* what;
    G forced;
    std::vector<std::string> answers;  // as the reads bring them
    std::string sent_after_first;      // what is sent after the first round
    bool complete;
  };
  const Case cases[] = {
      {"kitty", G::automatic, {"\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c"}, "", true},
      {"xterm, no sixel", G::automatic, {"\x1b[6;20;10t\x1b[?64;1;2;6;9;15;18;21;22c"}, "", true},
      {"a VT340", G::automatic, {"\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c"}, sixel_size, false},
      {"a VT340, both rounds",
       G::automatic,
       {"\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c", "\x1b[?2;0;1000;800S\x1b[?63;1;2;4c"},
       sixel_size,
       true},
      {"split, keys among",
       G::automatic,
       {"\x1b[6;20;10to\x1b[?6", "2;4c", "x"},
       sixel_size,
       false},
      {"kitty graphics and sixel", G::automatic, {"\x1b_Gi=31;OK\x1b\\\x1b[?62;4c"}, "", true},
      {"sixel forced", G::sixel, {"\x1b_Gi=31;OK\x1b\\\x1b[?62;4c"}, sixel_size, false},
      {"sixel forced, none said", G::sixel, {"\x1b[?62;22c"}, "", true},
      {"kitty forced", G::kitty, {"\x1b[?62;4c"}, "", true},
      {"nothing yet", G::automatic, {}, "", false},
      {"the attributes twice at once",
       G::automatic,
       {"\x1b[?62;4c\x1b[?62;4c", "\x1b[?62;4c"},
       sixel_size,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalDetection detection(c.forced);
    std::string sent;
    for (const std::string& answer : c.answers)
      sent += detection.feed(answer);
    EXPECT_EQ(sent, c.sent_after_first);
    EXPECT_EQ(detection.complete(), c.complete);
  }
  // The first round: kitty's query, the cell and text area sizes, and the
  // device attributes last; no sixel size.
  EXPECT_EQ(first.rfind("\x1b_G", 0), 0u);
  EXPECT_NE(first.find("\x1b[16t\x1b[14t"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 3), "\x1b[c");
  EXPECT_EQ(first.find("S"), std::string::npos);
  // What the second round brings is read; the keys typed meanwhile are kept.
  TerminalDetection sixel(G::automatic);
  sixel.feed("\x1b[6;20;10to\x1b[?62;4c");
  sixel.feed("\x1b[?2;0;1000;800S");
  EXPECT_FALSE(sixel.complete());
  sixel.feed("x\x1b[?62;4c");
  EXPECT_TRUE(sixel.complete());
  EXPECT_EQ(sixel.replies().sixel_max_width(), 1000);
  EXPECT_EQ(sixel.replies().sixel_max_height(), 800);
  EXPECT_EQ(sixel.replies().cell_width(80), 10);
  EXPECT_EQ(sixel.replies().keys(), "ox");
}

TEST(TerminalAnswers, ChooseKittyThenSixelThenHalfBlocks) {
  TerminalReplies both, sixel, none;
  both.feed("\x1b_Gi=31;OK\x1b\\\x1b[?62;4c");
  sixel.feed("\x1b[?62;4c");
  none.feed("\x1b[?62c");
  using G = TerminalGraphics;
  struct Case {
    G forced;
    bool multiplexer;
    const TerminalReplies* replies;
    bool cell_known;
    G chosen;
  };
  const Case cases[] = {
      {G::automatic, false, &both, true, G::kitty},
      {G::automatic, false, &sixel, true, G::sixel},
      {G::automatic, false, &none, true, G::blocks},
      {G::automatic, false, &both, false, G::blocks},  // no cell size, no pixels
      {G::automatic, true, &both, true, G::blocks},    // tmux or screen
      {G::sixel, true, &none, false, G::sixel},        // forced wins
      {G::kitty, false, &sixel, true, G::kitty},
      {G::blocks, false, &both, true, G::blocks},
  };
  for (const Case& c : cases)
    EXPECT_EQ(choose_terminal_graphics(c.forced, c.multiplexer, *c.replies, c.cell_known), c.chosen)
        << int(c.forced) << " " << c.multiplexer;
  EXPECT_TRUE(inside_multiplexer("screen-256color", nullptr, nullptr));
  EXPECT_TRUE(inside_multiplexer("tmux-256color", nullptr, nullptr));
  EXPECT_TRUE(inside_multiplexer("xterm-kitty", "/tmp/tmux-0/default,1,0", nullptr));
  EXPECT_TRUE(inside_multiplexer("xterm", nullptr, "1234.pts-0.host"));
  EXPECT_FALSE(inside_multiplexer("xterm-256color", "", ""));
  using M = Multiplexer;
  EXPECT_EQ(which_multiplexer("screen-256color", "/tmp/tmux-0/default,1,0", nullptr), M::tmux);
  EXPECT_EQ(which_multiplexer("xterm", nullptr, "1234.pts-0.host"), M::screen);
  EXPECT_EQ(which_multiplexer("tmux-256color", nullptr, nullptr), M::tmux_elsewhere);
  EXPECT_EQ(which_multiplexer("screen.xterm-256color", "", ""), M::screen);
  EXPECT_EQ(which_multiplexer(nullptr, nullptr, nullptr), M::none);
}

namespace {

// ---- Decoding what the program sends, as a terminal would show it ----

// The terminal's pixels as colour numbers (-1 where nothing was drawn), for a
// terminal of cols x rows cells of cell_w x cell_h pixels. Understands what
// the pixel pictures send: cursor positions, clearing the screen, sixel
// images (decoded by libsixel), and the kitty images with their frame edits
// (decoded here: base64, PNG by libpng).
class PixelScreen {
 public:
  PixelScreen(int cols, int rows, int cell_w, int cell_h)
      : cell_w_(cell_w),
        cell_h_(cell_h),
        width_(cols * cell_w),
        height_(rows * cell_h),
        pixels_(static_cast<size_t>(width_) * height_, -1) {}

  // Takes output; false with error set when something is not understood.
  bool feed(const std::string& bytes, std::string& error);
  // The number of synchronized updates ended so far.
  int updates() const { return updates_; }
  // The kitty image as shown, or the sixel pixels, in the terminal's pixels.
  std::vector<int> shown() const;
  int at(int x, int y) const { return shown()[static_cast<size_t>(y) * width_ + x]; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool has_kitty_image() const { return !image_.empty(); }
  // What was called whenever an update ended.
  std::function<void()> on_update;

 private:
  bool sequence(const std::string& seq, std::string& error);
  bool sixel(const std::string& seq, std::string& error);
  bool kitty(const std::string& seq, std::string& error);

  int cell_w_, cell_h_, width_, height_;
  std::vector<int> pixels_;
  int row_ = 0, col_ = 0;
  std::string pending_;
  int updates_ = 0;
  // kitty: the image, its size and the cell it is placed at
  std::vector<int> image_;
  int image_w_ = 0, image_h_ = 0, image_col_ = 0, image_row_ = 0;
  std::string payload_, keys_;
};

bool decode_base64(const std::string& text, std::string& out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = text[i + k] == '=' ? 0 : value(text[i + k]);
    if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0) return false;
    uint32_t n = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | v[3];
    out += static_cast<char>(n >> 16);
    if (text[i + 2] != '=') out += static_cast<char>(n >> 8);
    if (text[i + 3] != '=') out += static_cast<char>(n);
  }
  return true;
}

// A PNG in memory as colour numbers (-1 for colours not in the palette).
bool decode_png(const std::string& data, std::vector<int>& pixels, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  pixels.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    uint32_t c = uint32_t{rgb[3 * i]} << 16 | uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    pixels[i] = -1;
    for (int k = 0; k < 16; ++k)
      if (ega_palette_rgb[k] == c) pixels[i] = k;
  }
  return true;
}

int key_number(const std::string& keys, const std::string& key, int otherwise) {
  std::string with = "," + keys + ",";
  size_t at = with.find("," + key + "=");
  if (at == std::string::npos) return otherwise;
  return std::atoi(with.c_str() + at + key.size() + 2);
}

bool PixelScreen::feed(const std::string& bytes, std::string& error) {
  for (char c : bytes) {
    if (pending_.empty()) {
      if (c == '\x1b') pending_ = c;
      continue;  // text: the pixel pictures send none
    }
    pending_ += c;
    const char kind = pending_[1 < pending_.size() ? 1 : 0];
    bool done = false;
    if (pending_.size() == 2) {
      done = kind != '[' && kind != 'P' && kind != '_';
    } else if (kind == '[') {
      done = c >= 0x40 && c <= 0x7E;
    } else {
      done = c == '\\' && pending_[pending_.size() - 2] == '\x1b';
    }
    if (!done) continue;
    std::string seq;
    seq.swap(pending_);
    if (!sequence(seq, error)) return false;
  }
  return true;
}

bool PixelScreen::sequence(const std::string& seq, std::string& error) {
  if (seq[1] == 'P') return sixel(seq, error);
  if (seq[1] == '_') return kitty(seq, error);
  if (seq[1] != '[') return true;
  const char final_byte = seq.back();
  const std::string params = seq.substr(2, seq.size() - 3);
  if (final_byte == 'H') {
    row_ = std::atoi(params.c_str()) - 1;
    size_t semi = params.find(';');
    col_ = semi == std::string::npos ? 0 : std::atoi(params.c_str() + semi + 1) - 1;
  } else if (final_byte == 'J' && params == "2") {
    std::fill(pixels_.begin(), pixels_.end(), -1);
  } else if (final_byte == 'l' && params == "?2026") {
    ++updates_;
    if (on_update) on_update();
  }
  return true;
}

bool PixelScreen::sixel(const std::string& seq, std::string& error) {
#ifdef SOLIDS_HAVE_LIBSIXEL
  // The raster attributes' size: pixels below it in the last sixel row are
  // not drawn.
  size_t raster = seq.find('"');
  int declared_w = 0, declared_h = 0;
  if (raster == std::string::npos ||
      std::sscanf(seq.c_str() + raster, "\"1;1;%d;%d", &declared_w, &declared_h) != 2) {
    error = "a sixel image without 1:1 raster attributes";
    return false;
  }
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  std::string data = seq;
  SIXELSTATUS status =
      sixel_decode_raw(reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()),
                       &pixels, &width, &height, &palette, &colours, nullptr);
  if (SIXEL_FAILED(status)) {
    error = "libsixel cannot decode a sixel image";
    return false;
  }
  const int x0 = col_ * cell_w_, y0 = row_ * cell_h_;
  bool ok = true;
  for (int y = 0; y < std::min(height, declared_h) && ok; ++y)
    for (int x = 0; x < std::min(width, declared_w); ++x) {
      if (x0 + x >= width_ || y0 + y >= height_) {
        error = "a sixel image reaches beyond the screen";
        ok = false;
        break;
      }
      pixels_[static_cast<size_t>(y0 + y) * width_ + x0 + x] = pixels[y * width + x];
    }
  free(pixels);
  free(palette);
  return ok;
#else
  (void)seq;
  error = "built without libsixel";
  return false;
#endif
}

bool PixelScreen::kitty(const std::string& seq, std::string& error) {
  std::string body = seq.substr(3, seq.size() - 5);  // ESC _ G ... ESC backslash
  size_t semi = body.find(';');
  std::string keys = body.substr(0, semi);
  std::string data = semi == std::string::npos ? "" : body.substr(semi + 1);
  if (payload_.empty() && keys_.empty()) keys_ = keys;  // the first chunk's keys count
  payload_ += data;
  if (key_number(keys, "m", 0) == 1) return true;  // more chunks to come
  std::string command = keys_;
  keys_.clear();
  std::string base64;
  base64.swap(payload_);
  if (command.find("a=q") != std::string::npos) return true;  // the query at start
  if (command.find("i=1797") == std::string::npos) {
    error = "a kitty command for another image: " + command;
    return false;
  }
  if (command.rfind("a=d", 0) == 0) {
    image_.clear();
    return true;
  }
  std::string png;
  std::vector<int> pixels;
  int width = 0, height = 0;
  if (!decode_base64(base64, png) || !decode_png(png, pixels, width, height)) {
    error = "a kitty image that is not base64 PNG: " + command;
    return false;
  }
  if (command.rfind("a=T", 0) == 0) {
    image_ = pixels;
    image_w_ = width;
    image_h_ = height;
    image_col_ = col_;
    image_row_ = row_;
    return true;
  }
  if (command.rfind("a=f", 0) == 0 && key_number(command, "r", 0) == 1) {
    const int x0 = key_number(command, "x", 0), y0 = key_number(command, "y", 0);
    if (image_.empty() || x0 + width > image_w_ || y0 + height > image_h_) {
      error = "a frame edit outside the image";
      return false;
    }
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image_[static_cast<size_t>(y0 + y) * image_w_ + x0 + x] = pixels[y * width + x];
    return true;
  }
  error = "a kitty command not understood: " + command;
  return false;
}

std::vector<int> PixelScreen::shown() const {
  std::vector<int> out = pixels_;
  const int x0 = image_col_ * cell_w_, y0 = image_row_ * cell_h_;
  for (int y = 0; y < image_h_ && !image_.empty(); ++y)
    for (int x = 0; x < image_w_; ++x)
      if (x0 + x < width_ && y0 + y < height_)
        out[static_cast<size_t>(y0 + y) * width_ + x0 + x] = image_[y * image_w_ + x];
  return out;
}

// A page as the terminal should show it: scaled by the fit, at its place.
std::vector<int> scaled(const std::vector<uint8_t>& page, const PixelFit& fit, int screen_w,
                        int screen_h) {
  std::vector<int> out(static_cast<size_t>(screen_w) * screen_h, -1);
  const int x0 = fit.left * fit.cell_width, y0 = fit.top * fit.cell_height;
  for (int y = 0; y < fit.height; ++y)
    for (int x = 0; x < fit.width; ++x)
      out[static_cast<size_t>(y0 + y) * screen_w + x0 + x] =
          page[fit.source_y[y] * w + fit.source_x[x]];
  return out;
}

uint64_t hash_of(const std::vector<int>& pixels) {
  uint64_t hash = 1469598103934665603ull;
  for (int p : pixels)
    hash = (hash ^ static_cast<uint64_t>(p + 1)) * 1099511628211ull;
  return hash;
}

// The program on a pseudo-terminal of cols x rows cells with the pixel size
// set; `answer` is what the terminal says when asked (as a terminal does:
// after the queries have come), "" for a terminal that says nothing.
class PixelPty : public PtyRun {
 public:
  PixelPty(std::vector<std::string> args, int cols, int rows, int cell_w, int cell_h,
           std::string answer, std::vector<std::string> env = {})
      : PtyRun(std::move(args), cols, rows, with_term(std::move(env)), {"TMUX", "STY"}, cell_w,
               cell_h, std::move(answer)) {}

 private:
  static std::vector<std::string> with_term(std::vector<std::string> env) {
    env.insert(env.begin(), "TERM=xterm-256color");
    return env;
  }
};

// The answers of each round end with the device attributes'.
constexpr const char* kitty_answer = "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c";
// xterm as a VT340 does not say how large a sixel image it takes.
constexpr const char* vt340_answer =
    "\x1b[6;20;10t\x1b[?63;1;2;4;6;9;15;22c"
    "\x1b[?63;1;2;4;6;9;15;22c";
// A sixel terminal that says.
constexpr const char* sixel_answer =
    "\x1b[6;20;10t\x1b[?62;4;22c"
    "\x1b[?2;0;4096;4096S\x1b[?62;4;22c";

struct ProtocolCase {
  const char* name;
  const char* graphics;  // --terminal-graphics
  const char* answer;
  const char* image_start;  // what each image begins with
};

class ProtocolRun : public ::testing::TestWithParam<ProtocolCase> {};

// What the terminal outside tmux gets of a stream: the contents of each
// passthrough (ESC P tmux; ... ESC \, ESC doubled inside); false with error
// when one is not well formed.
bool unwrap_tmux(const std::string& stream, std::string& inner, std::string& error) {
  static const std::string start = "\x1bPtmux;";
  inner.clear();
  for (size_t at = stream.find(start); at != std::string::npos; at = stream.find(start, at)) {
    at += start.size();
    while (true) {
      if (at + 1 >= stream.size()) {
        error = "a passthrough without its end";
        return false;
      }
      if (stream[at] != '\x1b') {
        inner += stream[at++];
      } else if (stream[at + 1] == '\x1b') {
        inner += '\x1b';
        at += 2;
      } else if (stream[at + 1] == '\\') {
        at += 2;
        break;
      } else {
        error = "an ESC inside a passthrough not doubled";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// A whole run (object changes, the looks, the closing notice) decoded as the
// terminal would show it: after every update the screen is one of the pages
// the program showed, in order, scaled pixel for pixel; a reader that stops
// for a while (a slow link) makes the program drop frames, not fall behind
// or stall; the notice is the last picture; the image goes at the end.
TEST_P(ProtocolRun, EveryUpdateShowsAPageTheProgramShowedPixelForPixel) {
  const ProtocolCase& c = GetParam();
#ifndef SOLIDS_HAVE_LIBSIXEL
  if (std::string(c.graphics) == "sixel") GTEST_SKIP() << "built without libsixel";
#endif
  const int cols = 120, rows = 45, cell_w = 10, cell_h = 20;
  const std::string dir = temp_dir();
  const std::string trace = dir + "/trace.jsonl", record = dir + "/run.gif";
  // At 50 frames a second every frame is a page of the GIF: none joins another.
  PixelPty run({"--terminal", "--terminal-graphics", c.graphics, "--fps", "50", "--trace", trace,
                "--record", record, "--keys", "20:o 45:o 70:r 90:r 110:t 130:v 131:v 150:ESC"},
               cols, rows, cell_w, cell_h, c.answer);
  ASSERT_GT(run.pid(), 0);
  PixelScreen screen(cols, rows, cell_w, cell_h);
  std::vector<uint64_t> seen;  // the screen after each update
  screen.on_update = [&] { seen.push_back(hash_of(screen.shown())); };
  std::string error;
  size_t fed = 0;
  auto feed = [&] {
    bool ok = screen.feed(run.output().substr(fed), error);
    fed = run.output().size();
    return ok;
  };
  // The first picture, then a stall: the reader stops while the program runs
  // on to frame 140, far more than the pseudo-terminal holds.
  ASSERT_TRUE(run.read_until([&] { return feed() && screen.updates() > 0; }))
      << "no picture: " << error;
  ASSERT_NE(run.output().find(c.image_start), std::string::npos);
  EXPECT_TRUE(wait_until([&] { return trace_lines(trace).size() >= 140; }))
      << "the frame loop waited for the terminal";
  // Then read on to the notice, type a key, and read to the end.
  ASSERT_TRUE(run.read_until([&] {
    if (!feed()) return true;
    std::vector<int> now = screen.shown();
    PixelFit fit = fit_pixels(cols, rows, cell_w, cell_h, false);
    ShownPage page(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        page[y * w + x] =
            now[static_cast<size_t>(fit.top * cell_h + fit.image_y[y]) * cols * cell_w +
                fit.left * cell_w + fit.image_x[x]];
    return shows_notice(page);
  })) << "no notice";
  ASSERT_TRUE(error.empty()) << error;
  const std::vector<int> notice = screen.shown();
  run.type("x");
  EXPECT_EQ(run.wait_end(), 0);
  EXPECT_TRUE(feed()) << error;

  // Every update is a page of the recording, in order.
  std::vector<std::vector<uint8_t>> pages = recorded_pages(record);
  ASSERT_GT(pages.size(), 100u);
  const PixelFit fit = fit_pixels(cols, rows, cell_w, cell_h, false);
  ASSERT_EQ(fit.width, 640);
  ASSERT_EQ(fit.height, 480);
  std::vector<uint64_t> expected;
  for (const auto& page : pages)
    expected.push_back(hash_of(scaled(page, fit, screen.width(), screen.height())));
  size_t at = 0;
  for (size_t i = 0; i < seen.size(); ++i) {
    while (at < expected.size() && expected[at] != seen[i])
      ++at;
    ASSERT_LT(at, expected.size()) << "update " << i << " of " << seen.size()
                                   << " shows no page of the run (or one out of order)";
  }
  // The slow reader made the program leave frames out.
  const size_t frames = trace_lines(trace).size();
  EXPECT_GE(frames, 149u);  // ESC before frame 150 ends the frames
  EXPECT_LT(seen.size(), frames) << "no frame was dropped while the terminal did not read";
  // The notice, pixel for pixel, is the last page.
  std::vector<int> last = scaled(pages.back(), fit, screen.width(), screen.height());
  int differ = 0;
  for (size_t i = 0; i < last.size(); ++i)
    differ += last[i] != notice[i];
  EXPECT_EQ(differ, 0) << "pixels of the notice that differ";
  // At the end the picture is taken off and the terminal given back.
  EXPECT_FALSE(screen.has_kitty_image());
  size_t leave = run.output().rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_GT(leave, run.output().rfind(c.image_start));
  EXPECT_NE(run.output().find("\x1b[2J", run.output().rfind(c.image_start)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, ProtocolRun,
    ::testing::Values(ProtocolCase{"kitty", "auto", kitty_answer, "\x1b_Ga="},
                      ProtocolCase{"sixel", "auto", sixel_answer, "\x1bP0;1;0q"}),
    [](const ::testing::TestParamInfo<ProtocolCase>& info) { return info.param.name; });

// A resize (SIGWINCH) measures the cells again and draws the page afresh at
// the size that now fits: 640x480 becomes 1280x960 on a terminal of 2000x1180.
TEST_P(ProtocolRun, AResizeRefitsAndRedrawsThePicture) {
  const ProtocolCase& c = GetParam();
#ifndef SOLIDS_HAVE_LIBSIXEL
  if (std::string(c.graphics) == "sixel") GTEST_SKIP() << "built without libsixel";
#endif
  PixelPty run({"--terminal"}, 120, 45, 10, 20, c.answer);
  ASSERT_TRUE(
      run.read_until([&] { return run.output().find(c.image_start) != std::string::npos; }));
  const size_t before = run.output().size();
  run.resize(200, 60, 10, 20);
  // After the resize: the screen cleared, then the whole page at 1280x960 at
  // its new place, decoded.
  std::string error;
  int width = 0;
  ASSERT_TRUE(run.read_until([&] {
    size_t clear = run.output().find("\x1b[2J", before);
    if (clear == std::string::npos) return false;
    PixelScreen fresh(200, 60, 10, 20);
    if (!fresh.feed(run.output().substr(clear), error)) return true;
    PixelFit fit = fit_pixels(200, 60, 10, 20, false);
    std::vector<int> shown = fresh.shown();
    width = 0;
    for (int x = 0; x < fresh.width(); ++x)
      width += shown[static_cast<size_t>(fit.top * 20 + 479) * fresh.width() + x] >= 0;
    return width == 1280;
  })) << "no picture at the new size: "
      << width << " pixels across " << error;
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.wait_end(), 128 + SIGTERM);
}

// How large a sixel image may be: what the terminal says, else no more than
// xterm's default 1000x1000 (xterm does not say): on a terminal of 3000x1980
// pixels the page is 2560x1920 or 640x480.
TEST(SixelLimit, IsWhatTheTerminalSaysElseXtermsDefault) {
  for (const char* answer : {sixel_answer, vt340_answer}) {
    PixelPty run({"--terminal", "--keys", "2:ESC 2:x"}, 300, 100, 10, 20, answer);
    const std::string size = answer == sixel_answer ? "\"1;1;2560;1920" : "\"1;1;640;480";
    EXPECT_TRUE(run.read_until([&] { return run.output().find(size) != std::string::npos; }))
        << size;
    EXPECT_EQ(run.wait_end(), 0);
  }
}

// Which picture the program draws, from what the terminal answers and where
// it runs; the sixel size is asked of sixel terminals only; the answers never
// show as keys.
TEST(TerminalGraphicsChoice, FollowsTheAnswersTheOptionAndTheMultiplexer) {
  struct Case {
    const char* graphics;
    const char* answer;
    std::vector<std::string> env;
    const char* expected;  // what the picture begins with
    bool asks, asks_sixel_size;
  };
  const Case cases[] = {
      {"auto", kitty_answer, {}, "\x1b_Ga=T", true, false},
      {"auto", vt340_answer, {}, "\x1bP0;1;0q", true, true},
      {"auto", "\x1b[6;20;10t\x1b[?62;22c", {}, "\xe2\x96\x80", true, false},
      {"auto", "", {}, "\xe2\x96\x80", true, false},  // no answer: half blocks after the deadline
      {"auto",
       kitty_answer,
       {"TERM=tmux-256color", "TMUX=/tmp/tmux,1,0"},
       "\xe2\x96\x80",
       false,
       false},
      // Forced: the cells taken as 10x20.
      {"sixel", "", {}, "\x1bP0;1;0q", true, false},
      // Forced inside GNU screen, which passes no pictures on: half blocks, unasked.
      {"sixel", vt340_answer, {"TERM=screen"}, "\xe2\x96\x80", false, false},
      {"kitty", kitty_answer, {"STY=1234.pts-0.host"}, "\xe2\x96\x80", false, false},
      {"blocks", kitty_answer, {}, "\xe2\x96\x80", false, false},
      {"kitty", vt340_answer, {}, "\x1b_Ga=T", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.graphics) + " " + (c.env.empty() ? "" : c.env[0]) + " " +
                 std::to_string(std::strlen(c.answer)));
    const std::string saved = temp_dir() + "/keys";
    PixelPty run({"--terminal", "--terminal-graphics", c.graphics, "--keys", "3:ESC 3:x",
                  "--save-keys", saved},
                 100, 40, 0, 0, c.answer, c.env);
    EXPECT_TRUE(run.read_until([&] { return run.output().find(c.expected) != std::string::npos; }));
    EXPECT_EQ(run.output().find("\x1b[c") != std::string::npos, c.asks);
    EXPECT_EQ(run.output().find("\x1b[?2;1S") != std::string::npos, c.asks_sixel_size);
    EXPECT_EQ(run.wait_end(), 0);
    const bool fell_back =
        (std::string(c.graphics) == "kitty" || std::string(c.graphics) == "sixel") &&
        !c.env.empty();
    EXPECT_EQ(run.output().find("GNU screen passes no pictures on to the terminal outside; "
                                "drawing in half blocks") != std::string::npos,
              fell_back);
    // The keys that reached the program: the script's, none of the answers.
    std::vector<std::string> keys;
    for (const std::string& line : split_lines(read_file(saved))) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      for (std::string word; words >> word;)
        if (word.find("STOP") == std::string::npos) keys.push_back(word.substr(word.find(':') + 1));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"ESC", "x"}));
  }
}

// The bytes a frame costs: the goal is under 8 KB a frame for a cube turning
// at the default distance in either protocol, only the changed rectangles
// going out; the figures are in docs/benchmarks.md.
TEST(PixelPictures, ACubeTurningAtTheDefaultDistanceCostsUnder8KBAFrame) {
  std::vector<uint8_t> page(w * h, BLACK);
  KittyPicture kitty(false);
  SixelPicture sixel(false);
  kitty.resize(120, 45, 10, 20);
  sixel.resize(120, 45, 10, 20);
  kitty.paint(page.data());
  sixel.paint(page.data());
  // A cube-sized patch of three faces moving a pixel a frame, and a banner
  // line of text moving along the top.
  size_t kitty_bytes = 0, sixel_bytes = 0;
  const int frames = 50;
  for (int f = 0; f < frames; ++f) {
    std::fill(page.begin(), page.end(), BLACK);
    for (int y = 150; y < 200; ++y)
      for (int x = 268 + f % 8; x < 332 + f % 8; ++x)
        page[y * w + x] = x < 290 ? LIGHTGREEN : y < 170 ? YELLOW : LIGHTBLUE;
    for (int y = 230; y < 238; ++y)
      for (int x = 180 + f; x < 460 + f; ++x)
        page[y * w + x] = (x * 7 + y * 3) % 5 == 0 ? WHITE : BLACK;
    kitty_bytes += kitty.paint(page.data()).size();
    sixel_bytes += sixel.paint(page.data()).size();
  }
  EXPECT_LT(kitty_bytes / frames, 8192u);
  EXPECT_LT(sixel_bytes / frames, 8192u);
  EXPECT_GT(kitty_bytes / frames, 100u);  // something changed each frame, and went out
  EXPECT_GT(sixel_bytes / frames, 100u);
}

// The pictures in tmux's passthrough are the pictures as a terminal gets them
// directly, in pieces of at most 32 KiB, every ESC doubled; the clear
// sequence too. tmux's answers for its option, as its versions give them.
TEST(TmuxPassthrough, WrapsEachPaintAndTheClearSequenceWholeAndInPieces) {
  std::vector<uint8_t> page(w * h, BLACK);
  uint32_t noise = 12345;  // colours that no PNG packs small: more than a piece
  for (int y = 100; y < 250; ++y)
    for (int x = 200; x < 440; ++x) {
      noise = noise * 1103515245u + 12345u;
      page[y * w + x] = static_cast<uint8_t>((noise >> 16) % 16);
    }
  for (const bool kitty : {true, false}) {
    SCOPED_TRACE(kitty ? "kitty" : "sixel");
    auto make = [&]() -> std::unique_ptr<TerminalPicture> {
      if (kitty) return std::make_unique<KittyPicture>(false);
      return std::make_unique<SixelPicture>(false);
    };
    std::unique_ptr<TerminalPicture> plain = make();
    TmuxPassthrough wrapped(make());
    plain->resize(200, 60, 10, 20);
    wrapped.resize(200, 60, 10, 20);
    for (int paint = 0; paint < 2; ++paint) {
      const std::string direct = plain->paint(page.data());
      const std::string through = wrapped.paint(page.data());
      if (paint == 0) {
        ASSERT_GT(direct.size(), tmux_piece);  // the first picture: pieces
      }
      std::string inner, error;
      ASSERT_TRUE(unwrap_tmux(through, inner, error)) << error;
      EXPECT_EQ(inner, direct);
      // Nothing outside the passthroughs, and none longer than a piece.
      size_t pieces = 0;
      for (size_t at = 0; at < through.size(); ++pieces) {
        ASSERT_EQ(through.compare(at, 7, "\x1bPtmux;"), 0) << "at " << at;
        size_t end = at + 7;
        while (!(through[end] == '\x1b' && through[end + 1] == '\\'))
          end += through[end] == '\x1b' ? 2 : 1;
        EXPECT_LE(end - at - 7, 2 * tmux_piece);
        at = end + 2;
      }
      EXPECT_EQ(pieces, (direct.size() + tmux_piece - 1) / tmux_piece);
      page[(120 + paint) * w + 300] ^= 15;  // a change: the second paint an update
    }
    std::string clear, error;
    ASSERT_TRUE(unwrap_tmux(std::string(wrapped.clear_sequence()), clear, error)) << error;
    EXPECT_EQ(clear, plain->clear_sequence());
  }
  for (const char* yes : {"1\n", "on\n", "all\n", "2"})
    EXPECT_TRUE(tmux_answer_allows(yes)) << yes;
  for (const char* no : {"0\n", "off\n", "", "#{allow-passthrough}\n", "11\n"})
    EXPECT_FALSE(tmux_answer_allows(no)) << no;
}

// A kitty or sixel picture forced inside a real tmux: with allow-passthrough
// on, what the program writes (pipe-pane) is the picture in passthroughs, and
// unwrapped it decodes, to the closing notice; with it off (tmux's default),
// half blocks in the pane and a line saying why.
class TmuxPassthroughE2E : public TerminalE2E {};

TEST_F(TmuxPassthroughE2E, PicturesPassThroughWhereTmuxAllowsElseHalfBlocksAndAWord) {
#ifndef SOLIDS_HAVE_LIBSIXEL
  GTEST_SKIP() << "built without libsixel";
#endif
  // A session that outlives the cases, so that the server does not go with each.
  ASSERT_EQ(
      capture(tmux({"-f", "/dev/null", "new-session", "-d", "-s", "keep", "sleep", "600"})).status,
      0);
  for (const char* graphics : {"kitty", "sixel"}) {
    for (const bool on : {true, false}) {
      SCOPED_TRACE(std::string(graphics) + (on ? " on" : " off"));
      const std::string raw = dir_ + "/" + graphics + (on ? "-on" : "-off") + ".bin";
      const std::string command = std::string("tmux set -p allow-passthrough ") +
                                  (on ? "on" : "off") + " && tmux pipe-pane -O 'cat > " + raw +
                                  "' && TERM=tmux-256color " + SOLIDS_BINARY +
                                  " --terminal --terminal-graphics " + graphics + " --record " +
                                  raw + ".gif --keys '3:ESC 3:x'; echo EXIT=$?; sleep 600";
      ASSERT_EQ(capture(tmux({"new-session", "-d", "-s", "e2e", "-x", "120", "-y", "40", "sh", "-c",
                              command}))
                    .status,
                0);
      ASSERT_EQ(end_status(), "0") << pane(false);
      const std::string screen = pane(false);
      const std::string line = std::string("solids: --terminal-graphics ") + graphics +
                               ": tmux passes no pictures on to the terminal outside";
      std::string written;
      ASSERT_TRUE(wait_until([&] {
        written = read_file(raw);
        return written.find("\x1b[?1049l") != std::string::npos;
      })) << "the program's output did not reach its end";
      std::string inner, error;
      ASSERT_TRUE(unwrap_tmux(written, inner, error)) << error;
      if (on) {
        EXPECT_EQ(screen.find(line), std::string::npos) << screen;
        // Forced without tmux saying its cells' size: 10x20, as on any terminal that says none.
        // The cells as tmux tells the pane their size (its own default with no
        // client attached), which the program fitted the picture to.
        winsize size{};
        const int tty = open(query("#{pane_tty}").c_str(), O_RDONLY | O_NOCTTY);
        ASSERT_GE(tty, 0);
        ASSERT_EQ(ioctl(tty, TIOCGWINSZ, &size), 0);
        close(tty);
        const int cell_w = size.ws_xpixel / 120, cell_h = size.ws_ypixel / 40;
        ASSERT_GT(cell_w * cell_h, 0);
        PixelScreen outside(120, 40, cell_w, cell_h);
        std::vector<int> now;  // the last picture, before the way out takes it off
        outside.on_update = [&] { now = outside.shown(); };
        ASSERT_TRUE(outside.feed(inner, error)) << error;
        ASSERT_GT(outside.updates(), 0);
        // A sixel terminal that does not say is taken to take xterm's 1000x1000 at most.
        const int most = std::string(graphics) == "sixel" ? 1000 : 0;
        const PixelFit fit = fit_pixels(120, 40, cell_w, cell_h, false, most, most);
        // The last picture is a page the run showed (the recording's), pixel for pixel.
        bool shown = false;
        for (const auto& page : recorded_pages(raw + ".gif"))
          shown = shown || scaled(page, fit, outside.width(), outside.height()) == now;
        EXPECT_TRUE(shown) << "the picture passed through is no page of the run";
        EXPECT_EQ(written.find("\xe2\x96\x80"), std::string::npos);
      } else {
        EXPECT_NE(screen.find(line), std::string::npos) << screen;
        EXPECT_EQ(inner, "");
        EXPECT_NE(written.find("\xe2\x96\x80"), std::string::npos);
      }
      capture(tmux({"kill-session", "-t", "e2e"}));
    }
  }
}
