// End to end on the real display paths: the program in a window under Xvfb,
// driven with xdotool and looked at through xwd; and in a terminal under
// tmux, driven with send-keys and looked at through capture-pane. Every step
// waits, with a deadline, for what it needs to see: a frame traced, the key's
// effect in the trace, the picture, the title, the end. Skipped, saying why,
// where those tools are missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/graphics.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

using namespace std::chrono_literals;

// Colour counts over a rectangle of page coordinates.
std::map<int, int> histogram(const std::vector<int>& page, int x0, int y0, int x1, int y1) {
  std::map<int, int> counts;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      ++counts[page[y * screen_width + x]];
  return counts;
}

int filled_colour_pixels(const std::map<int, int>& counts) {
  int n = 0;
  for (auto [colour, count] : counts)
    if (colour != BLACK && colour != WHITE && colour != LIGHTGRAY && colour != DARKGRAY) n += count;
  return n;
}

// The colours that cover at least `least` pixels, black left out.
std::set<int> main_colours(const std::map<int, int>& counts, int least) {
  std::set<int> colours;
  for (auto [colour, count] : counts)
    if (colour != BLACK && count >= least) colours.insert(colour);
  return colours;
}

// ---- The window under Xvfb ----

// The object's neighbourhood on the page (it turns about (300, 176)).
constexpr int object_x0 = 180, object_y0 = 60, object_x1 = 420, object_y1 = 290;

}  // namespace

TEST_F(WindowE2E, TheCubeTurnsObeysKeysShowsTheNoticeAndEndsWithStatusZero) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  Picture window = window_picture();
  EXPECT_EQ(window.width, 1400);  // the largest multiple for a 1080-line screen
  EXPECT_EQ(window.height, 1050);
  // Filled faces in the cube's colours where the picture must be.
  auto object = [](const ShownPage& page) {
    return histogram(page, object_x0, object_y0, object_x1, object_y1);
  };
  ShownPage page = wait_for_page(
      false, [&](const ShownPage& p) { return filled_colour_pixels(object(p)) > 2000; });
  auto cube = object(page);
  EXPECT_GT(filled_colour_pixels(cube), 2000);
  std::set<int> cube_colours = main_colours(cube, 300);
  EXPECT_FALSE(cube_colours.empty());
  EXPECT_EQ(cube.count(-1), 0u) << "colours outside the palette: the picture is blurred";
  // The help line at the foot.
  auto help = histogram(page, 40, 328, 600, 340);
  EXPECT_GT(help[LIGHTGRAY] + help[WHITE] + help[LIGHTCYAN] + help[YELLOW], 100);

  key("o");  // the next object, in other colours
  EXPECT_TRUE(wait_for_frame([](const std::string& f) {
    return json_number(f, "object_index") == 1;
  })) << "O did not reach the program";
  auto next = object(wait_for_page(
      false, [&](const ShownPage& p) { return main_colours(object(p), 300) != cube_colours; }));
  EXPECT_GT(filled_colour_pixels(next), 1000);
  EXPECT_NE(main_colours(next, 300), cube_colours);

  key("r");  // outlines: no filled faces left
  EXPECT_TRUE(wait_for_frame([](const std::string& f) { return json_number(f, "wire_mode") == 1; }))
      << "R did not reach the program";
  auto net = object(wait_for_page(
      false, [&](const ShownPage& p) { return filled_colour_pixels(object(p)) < 100; }));
  EXPECT_LT(filled_colour_pixels(net), 100);
  EXPECT_GT(net[WHITE], 100);

  key("ctrl+F7");  // a recording, marked in the title
  EXPECT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("REC solids-001.gif") != std::string::npos;
  })) << title();
  size_t recording_from = trace().size();
  EXPECT_TRUE(wait_for_frames(recording_from + 20)) << "no frames shown while recording";
  key("ctrl+F7");
  EXPECT_TRUE(wait_for_title([](const std::string& t) {
    return t.find("REC") == std::string::npos;
  })) << title();
  EXPECT_GT(std::filesystem::file_size(dir_ + "/solids-001.gif"), 1000u);

  key("Escape");  // the closing notice, at once
  ShownPage notice = wait_for_page(false, shows_notice);
  EXPECT_TRUE(shows_notice(notice)) << "no notice";

  // Waiting for the key costs nothing: it blocks on the event queue. Its
  // own CPU time over 3 s, which a loaded machine leaves as it is.
  double before = process_cpu_seconds(program_.pid());
  std::vector<std::string> frames = trace();
  EXPECT_FALSE(wait_until([&] { return trace().size() > frames.size(); }, 3s))
      << "frames shown behind the notice";
  double used = process_cpu_seconds(program_.pid()) - before;
  ASSERT_GE(before, 0);
  std::printf("CPU at the notice: %.3f s in 3 s\n", used);
  EXPECT_LE(used, 0.03) << "CPU used while waiting at the notice";

  std::vector<uint8_t> saved;  // a screenshot of the page on show
  ASSERT_NO_FATAL_FAILURE(save_first_screenshot(saved));
  ShownPage shown = shown_page(window_picture(), false);
  int differ = 0;
  for (size_t i = 0; i < saved.size(); ++i)
    differ += shown[i] != saved[i];
  EXPECT_EQ(differ, 0) << "the window does not show the saved page";

  capture({"xdotool", "key", "--window", window_, "space"}, env());  // its window goes
  EXPECT_EQ(program_.wait(e2e_deadline), 0) << "window " << window_;
}

TEST_F(WindowE2E, SquarePixelsAtTwiceTheSizeShowThePageExactly) {
  ASSERT_NO_FATAL_FAILURE(start({"--aspect", "square", "--scale", "2"}));
  key("Escape");
  EXPECT_TRUE(shows_notice(wait_for_page(true, shows_notice))) << "no notice";
  std::vector<uint8_t> saved;
  ASSERT_NO_FATAL_FAILURE(save_first_screenshot(saved));
  Picture window = window_picture();
  ASSERT_EQ(window.width, 1280);
  ASSERT_EQ(window.height, 700);
  int differ = 0;
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 1280; ++x)
      differ += window.at(x, y) != saved[(y / 2) * screen_width + x / 2];
  EXPECT_EQ(differ, 0);
  last_key("Return");  // ends the program
  EXPECT_EQ(program_.wait(e2e_deadline), 0);
}

TEST_F(WindowE2E, ClosingTheWindowEndsTheRunWithStatusZero) {
  if (!can_close_window()) GTEST_SKIP() << "built without X11: no helper to close the window";
  ASSERT_NO_FATAL_FAILURE(start({}));
  ASSERT_NO_FATAL_FAILURE(close_window());
  EXPECT_EQ(program_.wait(e2e_deadline), 0);
}

TEST_F(WindowE2E, SignalsEndTheRunWithTheShellsStatus) {
  for (int sig : {SIGTERM, SIGINT}) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    kill(program_.pid(), sig);
    EXPECT_EQ(program_.wait(e2e_deadline), 128 + sig) << "signal " << sig;
  }
  // While the notice waits on the event queue, a signal wakes it too.
  ASSERT_NO_FATAL_FAILURE(start({}));
  key("Escape");
  EXPECT_TRUE(shows_notice(wait_for_page(false, shows_notice))) << "no notice";
  kill(program_.pid(), SIGINT);
  EXPECT_EQ(program_.wait(e2e_deadline), 130);
}

// ---- Neither ----

TEST(NoDisplayE2E, WithoutDisplayOrTerminalOneLineSaysWhatToDo) {
  // Standard input and output are not a terminal here (/dev/null, a pipe).
  struct Case {
    std::vector<std::string> args;
    std::string says;
    std::string display = "";  // DISPLAY for the run, unset when empty
  };
  const Case cases[] = {
      {{}, "--terminal"},
      {{}, "--headless"},
      {{"--window"}, "no display"},
      {{"--terminal"}, "terminal"},
      // A display nobody serves: only what is true, no driver SDL names.
      {{"--window"}, "solids: cannot open a window: display :424242 cannot be opened\n", ":424242"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"};
    if (!c.display.empty()) argv.push_back("DISPLAY=" + c.display);
    argv.push_back(SOLIDS_BINARY);
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Output out = capture(argv, {}, true);
    EXPECT_EQ(out.status, 1) << out.text;
    EXPECT_NE(out.text.find(c.says), std::string::npos) << out.text;
    EXPECT_EQ(std::count(out.text.begin(), out.text.end(), '\n'), 1) << out.text;
  }
}

// ---- The terminal under tmux ----

namespace {

constexpr uint32_t light_green = 0x55FF55, yellow = 0xFFFF55, light_blue = 0x5555FF;
constexpr uint32_t light_magenta = 0xFF55FF, light_cyan = 0x55FFFF;
constexpr uint32_t notice_red = 0xAA0000, notice_grey = 0xAAAAAA;

using PaneColours = std::map<uint32_t, int>;

int cells(const PaneColours& colours, uint32_t rgb) {
  auto at = colours.find(rgb);
  return at == colours.end() ? 0 : at->second;
}

// Cells in colours of the cube's faces that the pane's averaging cannot make
// out of others.
int cube_cells(const PaneColours& c) {
  return cells(c, light_green) + cells(c, yellow) + cells(c, light_blue);
}

// Cells in any face colour of the first two solids.
int filled_cells(const PaneColours& c) {
  return cube_cells(c) + cells(c, light_magenta) + cells(c, light_cyan);
}

// The closing notice: its red title bar and its grey window.
bool pane_shows_notice(const PaneColours& c) {
  return cells(c, notice_red) > 10 && cells(c, notice_grey) > 100;
}

}  // namespace

TEST_F(TerminalE2E, ThePictureChangesWithKeysAndTheTerminalComesBackAfterEsc) {
  ASSERT_NO_FATAL_FAILURE(start("COLORTERM=truecolor"));
  EXPECT_EQ(query("#{alternate_on} #{cursor_flag}"), "1 0");
  auto cube = wait_for_colours([](const PaneColours& c) { return cube_cells(c) > 20; });
  EXPECT_GT(cube_cells(cube), 20) << "the cube's faces are not in the picture";
  send("o");
  EXPECT_TRUE(wait_for_frame([](const std::string& f) {
    return json_number(f, "object_index") == 1;
  })) << "O did not reach the program";
  // The octahedron has a light magenta face, the cube none.
  auto next = wait_for_colours([](const PaneColours& c) { return cells(c, light_magenta) > 10; });
  EXPECT_GT(cells(next, light_magenta), 10);
  send("r");
  EXPECT_TRUE(wait_for_frame([](const std::string& f) { return json_number(f, "wire_mode") == 1; }))
      << "R did not reach the program";
  auto net = wait_for_colours([](const PaneColours& c) { return filled_cells(c) < 5; });
  EXPECT_LT(filled_cells(net), 5);
  send("Escape");
  auto notice = wait_for_colours(pane_shows_notice);
  EXPECT_TRUE(pane_shows_notice(notice)) << "no notice";
  send("x");
  EXPECT_EQ(end_status(), "0");
  EXPECT_EQ(query("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_F(TerminalE2E, SigtermEndsTheRunWithTheTerminalRestored) {
  ASSERT_NO_FATAL_FAILURE(start("COLORTERM=truecolor"));
  pid_t pid = program();
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(end_status(), "143");
  EXPECT_EQ(query("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_F(TerminalE2E, WithoutTruecolorTheSixteenColoursAreUsed) {
  ASSERT_NO_FATAL_FAILURE(start("-u COLORTERM"));
  std::string text = pane(true);
  EXPECT_EQ(text.find("38;2;"), std::string::npos);
  EXPECT_EQ(text.find("48;2;"), std::string::npos);
  EXPECT_NE(text.find("\xe2\x96\x80"), std::string::npos);
  auto cube = wait_for_colours([](const PaneColours& c) { return cube_cells(c) > 20; });
  EXPECT_GT(cube_cells(cube), 20) << "the cube's faces are not in the picture";
  send("Escape");
  EXPECT_TRUE(pane_shows_notice(wait_for_colours(pane_shows_notice))) << "no notice";
  send("Enter");
  EXPECT_EQ(end_status(), "0");
}
