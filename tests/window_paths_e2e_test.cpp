// The window's two ways of presenting end to end, in a window under Xvfb:
// the window's surface, scaled by our own code, and the renderer through
// Mesa's OpenGL (llvmpipe, standing in for a GPU). Frames hold still in a
// pause; then every pixel of the window is the page Ctrl+F5 saves, scaled by
// the window's rules (picture_rect, each pixel the page pixel nearest its
// centre, black around): after frames shown one changed rectangle at a
// time, with the overlay over them, after resizes and with fullscreen on and
// off. The surface path is exact at any size, odd ones too; the renderer's
// scaling is the GPU's, so it is held to that only at whole multiples.
// Skipped, saying why, where the tools are missing.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/window/display.h"
#include "pc/graphics.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

using namespace std::chrono_literals;

struct Size {
  int w, h;
};

struct PathCase {
  const char* name;
  std::vector<std::string> env;
  std::vector<std::string> args;
  const char* says;          // what the program says on stderr of the path
  Size start;                // the window's size with args
  std::vector<Size> resize;  // sizes to resize to, each shown by the rules
  bool square;
  bool fullscreen_whole;  // 1920x1080 holds the picture at a whole multiple
};

void PrintTo(const PathCase& c, std::ostream* out) {
  *out << c.name;
}

std::string case_name(const ::testing::TestParamInfo<PathCase>& info) {
  return info.param.name;
}

// The window as the rules draw the page at w x h: colour numbers.
std::vector<int> expected_window(const std::vector<uint8_t>& page, int w, int h, bool square) {
  std::vector<int> pixels(static_cast<size_t>(w) * h, BLACK);
  const PictureRect r = picture_rect(w, h, square);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      const int row = page_row_at(y, r.h);
      const int column = static_cast<int>((2 * int64_t{x} + 1) * screen_width / (2 * int64_t{r.w}));
      pixels[static_cast<size_t>(r.y + y) * w + r.x + x] = page[row * screen_width + column];
    }
  return pixels;
}

// The first pixel where the window differs from what it should show, or "".
std::string first_difference(const Picture& window, const std::vector<int>& expected) {
  if (window.pixels.size() != expected.size())
    return "the window is " + std::to_string(window.width) + "x" + std::to_string(window.height);
  int wrong = 0;
  std::string first;
  for (size_t i = 0; i < expected.size(); ++i)
    if (window.pixels[i] != expected[i] && wrong++ == 0)
      first = "pixel " + std::to_string(i % window.width) + "," + std::to_string(i / window.width) +
              " is " + std::to_string(window.pixels[i]) + ", not " + std::to_string(expected[i]);
  return wrong == 0 ? "" : first + " (" + std::to_string(wrong) + " pixels differ)";
}

class WindowPaths : public WindowE2E, public ::testing::WithParamInterface<PathCase> {
 protected:
  // Waits until the window is w x h and shows `page` by the rules; the last
  // difference seen, or "".
  std::string wait_for_window(const std::vector<uint8_t>& page, Size size) {
    std::string difference;
    const std::vector<int> expected = expected_window(page, size.w, size.h, GetParam().square);
    wait_until(
        [&] {
          difference = first_difference(window_picture(), expected);
          return difference.empty();
        },
        e2e_deadline, 50ms);
    return difference;
  }
  int off_palette(const Picture& p) {
    int n = 0;
    for (int colour : p.pixels)
      n += colour < 0;
    return n;
  }
};

TEST_P(WindowPaths, TheWindowIsThePageByItsRulesAfterFramesOverlayResizesAndFullscreen) {
  const PathCase& path = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // Mesa's llvmpipe compiles its shaders in the program, where the leak
  // checker's slow unwinder (host/window/display.cpp) walks every one of its
  // allocations: the first frame takes minutes. The surface path's cases and
  // the other builds' runs of these cover the renderer's rules.
  if (path.env.size() > 1 && path.env[1] == "SDL_RENDER_DRIVER=opengl")
    GTEST_SKIP() << "OpenGL on llvmpipe is too slow to start under AddressSanitizer";
#endif
  extra_env_ = path.env;
  ASSERT_NO_FATAL_FAILURE(start(path.args));
  {
    std::ifstream said(dir_ + "/output.txt");
    std::stringstream text;
    text << said.rdbuf();
    ASSERT_NE(text.str().find(path.says), std::string::npos) << text.str();
  }
  // Frames with the overlay over them: each frame puts the picture back
  // where the overlay was and draws it anew.
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F8"));
  ASSERT_TRUE(wait_for_frames(80));
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F9"));
  ASSERT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("PAUSED") != std::string::npos;
  })) << title();
  Picture paused;
  ASSERT_TRUE(wait_until(
      [&] {
        paused = window_picture();
        return off_palette(paused) > 1000;
      },
      e2e_deadline, 50ms))
      << "no overlay";
  // The same paused frame drawn whole (overlay off and on): not a pixel of
  // the picture or the overlay otherwise than after the frames.
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F8"));
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F8"));
  Picture whole;
  EXPECT_TRUE(wait_until(
      [&] {
        whole = window_picture();
        return whole.rgb == paused.rgb;
      },
      e2e_deadline, 50ms))
      << "the overlay after frames is not the overlay drawn whole";
  ASSERT_NO_FATAL_FAILURE(key("ctrl+F8"));  // off
  const size_t frames = trace().size();

  std::vector<uint8_t> page;
  ASSERT_NO_FATAL_FAILURE(save_first_screenshot(page));
  EXPECT_EQ(wait_for_window(page, path.start), "") << "after frames";
  for (const Size& size : path.resize) {
    Output resized = capture(
        {"xdotool", "windowsize", window_, std::to_string(size.w), std::to_string(size.h)}, env());
    ASSERT_EQ(resized.status, 0);
    EXPECT_EQ(wait_for_window(page, size), "") << "resized to " << size.w << "x" << size.h;
  }
  const Size last = path.resize.empty() ? path.start : path.resize.back();
  ASSERT_NO_FATAL_FAILURE(key("alt+Return"));
  if (path.fullscreen_whole) {
    EXPECT_EQ(wait_for_window(page, Size{1920, 1080}), "") << "fullscreen";
  } else {
    EXPECT_TRUE(wait_until([&] { return window_picture().width == 1920; }, e2e_deadline, 50ms))
        << "no fullscreen";
  }
  ASSERT_NO_FATAL_FAILURE(key("alt+Return"));
  EXPECT_EQ(wait_for_window(page, last), "") << "back from fullscreen";
  EXPECT_EQ(trace().size(), frames) << "frames ran while paused";
}

INSTANTIATE_TEST_SUITE_P(, WindowPaths,
                         ::testing::Values(
                             // 933 columns for 640: the columns spread unevenly; then an odd size
                             // below 640x480, and a larger one with black bars all round.
                             PathCase{"surface",
                                      {"SOLIDS_WINDOW_PATH=surface"},
                                      {"--scale", "2"},
                                      "window path: surface",
                                      {933, 700},
                                      {{601, 447}, {1001, 769}},
                                      false,
                                      true},
                             // Whole multiples both ways: square pixels at 2 and 1 (and 3 in
                             // fullscreen), and 4:3 at 640x480 from its texture of 480 rows (its
                             // fullscreen, 1400 columns for 640, is the GPU's to sample).
                             PathCase{"renderer_square",
                                      {"SOLIDS_WINDOW_PATH=renderer", "SDL_RENDER_DRIVER=opengl"},
                                      {"--aspect", "square", "--scale", "2"},
                                      "window path: renderer opengl",
                                      {1280, 700},
                                      {{640, 350}},
                                      true,
                                      true},
                             PathCase{"renderer_640x480",
                                      {"SOLIDS_WINDOW_PATH=renderer", "SDL_RENDER_DRIVER=opengl"},
                                      {"--scale", "1"},
                                      "window path: renderer opengl",
                                      {640, 480},
                                      {},
                                      false,
                                      false}),
                         case_name);

}  // namespace
