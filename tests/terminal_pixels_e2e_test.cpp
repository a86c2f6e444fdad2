// The program in real terminals that draw pixels, under Xvfb: Debian's xterm
// as a VT340 (sixel) and kitty (its graphics protocol, on Mesa's software
// OpenGL). Each shows the page pixel for pixel (screenshots of the
// terminal's window against the pages the program recorded), keys typed with
// xdotool act, ESC and a key end the run with the terminal as it was, and
// the terminal logs no sequence of the program's as an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/terminal/pixel_fit.h"
#include "pc/graphics.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

using namespace std::chrono_literals;

namespace {

constexpr int w = screen_width;
constexpr int h = screen_height;

struct RealTerminal {
  const char* name;
  // The command that runs `script` in the terminal, with the text colours
  // none of the 16 so that the picture stands out.
  std::vector<std::string> (*command)(const std::string& script);
};

std::vector<std::string> xterm_command(const std::string& script) {
  return {"xterm", "-ti",     "vt340", "-geometry", "110x40+0+0", "-fn", "fixed",
          "-bg",   "#123456", "-fg",   "#fedcba",   "-e",         "sh",  script};
}

std::vector<std::string> kitty_command(const std::string& script) {
  return {"kitty",
          "--config",
          "NONE",
          "-o",
          "initial_window_width=1000",
          "-o",
          "initial_window_height=760",
          "-o",
          "remember_window_size=no",
          "-o",
          "background=#123456",
          "-o",
          "foreground=#fedcba",
          "-o",
          "cursor_blink_interval=0",
          "-o",
          "update_check_interval=0",
          "sh",
          script};
}

// The page as the terminal shows it, found in a screenshot: the picture is
// the box of pixels in the 16 colours (the terminal's own colours are none of
// them), 640x480 for a page of 4:3 at one image pixel a page pixel across.
struct Found {
  bool ok = false;
  int left = 0, top = 0, width = 0, height = 0;
  ShownPage page;
};

Found find_page(const Picture& shot) {
  Found found;
  int left = shot.width, top = shot.height, right = -1, bottom = -1;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.at(x, y) >= 0) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return found;
  found.left = left;
  found.top = top;
  found.width = right - left + 1;
  found.height = bottom - top + 1;
  if (found.width != 640 || found.height != 480) return found;
  // The page's pixels through the fit's nearest-neighbour map of 640x480.
  static const PixelFit fit = fit_pixels(100, 100, 8, 8, false);
  found.page.resize(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      found.page[y * w + x] = shot.at(left + fit.image_x[x], top + fit.image_y[y]);
  found.ok = true;
  return found;
}

// How many pixels of `shown` differ from the nearest of `pages`.
int fewest_differences(const ShownPage& shown, const std::vector<std::vector<uint8_t>>& pages) {
  int best = w * h;
  for (const auto& page : pages) {
    int differ = 0;
    for (int i = 0; i < w * h; ++i)
      differ += shown[i] != page[i];
    best = std::min(best, differ);
  }
  return best;
}

class RealTerminalE2E : public ::testing::TestWithParam<RealTerminal> {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xwd", GetParam().name})
      if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed (make test installs it)";
    dir_ = temp_dir();
    ASSERT_TRUE(start_xvfb(xvfb_, display_)) << "Xvfb did not start";
  }
  void TearDown() override {
    terminal_.end(SIGTERM);
    xvfb_.end(SIGTERM);
  }
  std::vector<std::string> env() const {
    return {"DISPLAY=" + display_,     "LIBGL_ALWAYS_SOFTWARE=1", "HOME=" + dir_,
            "XDG_CONFIG_HOME=" + dir_, "XDG_CACHE_HOME=" + dir_,  "TERM=xterm-256color"};
  }
  std::string file(const std::string& name) const { return dir_ + "/" + name; }

  Picture screenshot() {
    // Without the window's border (xterm's is black).
    Output dump = capture({"xwd", "-id", window_, "-silent", "-nobdrs"}, env());
    Picture picture;
    if (dump.status == 0) parse_xwd_picture(dump.text, picture);
    return picture;
  }
  // Waits until the terminal's window shows a page that satisfies `done`.
  Found wait_for_page(const std::function<bool(const Found&)>& done) {
    Found last;
    wait_until(
        [&] {
          last = find_page(screenshot());
          return last.ok && done(last);
        },
        e2e_deadline, 50ms);
    return last;
  }
  void key(const std::string& name) {
    Output out = capture({"xdotool", "key", name}, env());
    EXPECT_EQ(out.status, 0) << "xdotool key " << name;
  }
  std::vector<std::string> trace() const { return trace_lines(file("trace.jsonl")); }

  std::string dir_, display_, window_;
  Child xvfb_, terminal_;
};

}  // namespace

TEST_P(RealTerminalE2E, ShowsThePixelsTakesKeysAndGivesTheTerminalBack) {
  // The shell in the terminal notes the terminal's settings before and after
  // the run and then waits, so that the screen after the run can be seen.
  const std::string script = file("run.sh");
  {
    std::ofstream out(script);
    out << "cd " << dir_ << "\n"
        << "stty -a > stty-before\n"
        << SOLIDS_BINARY << " --terminal --trace trace.jsonl --record run.gif 2> stderr\n"
        << "echo $? > status\n"
        << "stty -a > stty-after\n"
        << "exec sleep 600\n";
  }
  // The terminal's own log (kitty reports sequences it does not understand).
  const std::string log = file("terminal.log");
  int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(log_fd, 0);
  terminal_ = Child(spawn(GetParam().command(script), env(), dir_, log_fd, true));
  close(log_fd);
  ASSERT_TRUE(wait_until([&] { return !trace().empty(); }, e2e_deadline, 20ms))
      << "the program did not start in " << GetParam().name << ": " << read_file(file("stderr"));
  ASSERT_TRUE(wait_until(
      [&] {
        Output search = capture(
            {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(terminal_.pid())},
            env());
        std::istringstream ids(search.text);
        return static_cast<bool>(ids >> window_);
      },
      e2e_deadline, 50ms))
      << "no window of " << GetParam().name;

  // The picture, a whole page at one terminal pixel a page pixel across, in
  // the cube's colours.
  Found turning = wait_for_page([](const Found& f) {
    return std::count(f.page.begin(), f.page.end(), LIGHTGREEN) +
               std::count(f.page.begin(), f.page.end(), YELLOW) +
               std::count(f.page.begin(), f.page.end(), LIGHTBLUE) >
           300;
  });
  ASSERT_TRUE(turning.ok) << "no 640x480 picture in the cube's colours; the box in the 16 colours "
                          << turning.width << "x" << turning.height;

  // Keys go to the window under the pointer (Xvfb runs without a window
  // manager): O brings the octahedron, ESC the notice.
  Output moved = capture({"xdotool", "mousemove", "--window", window_, "100", "100"}, env());
  ASSERT_EQ(moved.status, 0);
  key("o");
  ASSERT_TRUE(wait_until(
      [&] {
        std::vector<std::string> lines = trace();
        return !lines.empty() && json_number(lines.back(), "object_index") == 1;
      },
      e2e_deadline, 20ms))
      << "O did not reach the program";
  Found octahedron = wait_for_page([](const Found&) { return true; });
  key("Escape");
  Found notice = wait_for_page([](const Found& f) { return shows_notice(f.page); });
  ASSERT_TRUE(notice.ok && shows_notice(notice.page)) << "no notice";
  EXPECT_EQ(notice.left, turning.left);
  EXPECT_EQ(notice.top, turning.top);
  key("x");
  ASSERT_TRUE(wait_until([&] { return !read_file(file("status")).empty(); }, e2e_deadline, 20ms))
      << "the run did not end";
  EXPECT_EQ(read_file(file("status")), "0\n") << read_file(file("stderr"));
  ASSERT_TRUE(wait_until([&] { return !read_file(file("stty-after")).empty(); }));
  EXPECT_EQ(read_file(file("stty-after")), read_file(file("stty-before")));
  // Nothing the program sent was an error to the terminal: no question of a
  // protocol it does not speak (kitty was asked the sixel size).
  const std::string logged = read_file(log);
  EXPECT_EQ(logged.find("PARSE ERROR"), std::string::npos) << logged;

  // The screenshots were pages the program showed, pixel for pixel: the
  // notice, which stays, exactly; the turning ones (taken while the terminal
  // may be between two rectangles of a frame) all but a sliver.
  std::vector<std::vector<uint8_t>> pages = recorded_pages(file("run.gif"));
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(fewest_differences(notice.page, {pages.back()}), 0);
  EXPECT_LT(fewest_differences(turning.page, pages), w * h / 100);
  EXPECT_TRUE(octahedron.ok);
  EXPECT_LT(fewest_differences(octahedron.page, pages), w * h / 100);

  // Afterwards the terminal shows text again: no picture is left.
  EXPECT_TRUE(wait_until(
      [&] {
        Picture after = screenshot();
        return after.width > 0 && std::count_if(after.pixels.begin(), after.pixels.end(),
                                                [](int p) { return p > 0; }) < 50;
      },
      e2e_deadline, 50ms))
      << "the picture stayed after the run";
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminalE2E,
                         ::testing::Values(RealTerminal{"xterm", xterm_command},
                                           RealTerminal{"kitty", kitty_command}),
                         [](const ::testing::TestParamInfo<RealTerminal>& info) {
                           return info.param.name;
                         });
