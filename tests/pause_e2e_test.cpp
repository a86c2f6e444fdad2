// The host's pause, single steps and overlay end to end: the program in a
// window under Xvfb driven with xdotool and looked at through xwd, and in a
// terminal under tmux, both watched through their trace. A paused run writes
// no frame and uses no CPU (its own CPU time, which a loaded machine leaves
// as it is), a step writes exactly one, keys typed while paused reach the
// next frame; the overlay is in the window's pixels, in colours outside the
// palette, with each vertex's mark where the trace puts its point, and never
// in the page that Ctrl+F5 saves. Every wait has a deadline. Skipped, saying
// why, where the tools are missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/core/overlay_inks.h"
#include "host/window/display.h"
#include "host/window/overlay.h"
#include "pc/screen.h"
#include "tests/support.h"
#include "tests/support_e2e.h"

namespace {

using namespace std::chrono_literals;

// The frame number after "PAUSED frame " in a title or a pane, or -1.
int64_t paused_frame(const std::string& text) {
  const std::string mark = "PAUSED frame ";
  size_t at = text.find(mark);
  if (at == std::string::npos) return -1;
  return std::stoll(text.substr(at + mark.size()));
}

int64_t last_frame(const std::vector<std::string>& trace) {
  return trace.empty() ? 0 : static_cast<int64_t>(json_number(trace.back(), "frame"));
}

// Over 2 s (a second more than asked, so that the clock's ticks of 10 ms
// weigh half a per cent): what the process used of a core, while no frame is
// written.
double paused_cpu_share(pid_t pid, const std::function<size_t()>& frames) {
  const size_t before = frames();
  double cpu = process_cpu_seconds(pid);
  EXPECT_FALSE(wait_until([&] { return frames() > before; }, 2s)) << "frames ran while paused";
  double used = process_cpu_seconds(pid) - cpu;
  EXPECT_GE(cpu, 0);
  std::printf("CPU while paused: %.3f s in 2 s\n", used);
  return used / 2.0;
}

// ---- The window under Xvfb ----

class WindowPause : public WindowE2E {
 protected:
  // Ctrl+F9, and the title naming the frame the run holds after, the last
  // the trace has: that frame.
  void pause(int64_t& frame) {
    ASSERT_NO_FATAL_FAILURE(key("ctrl+F9"));
    ASSERT_TRUE(wait_for_title([](const std::string& t) { return paused_frame(t) > 0; }))
        << title();
    frame = paused_frame(title());
    ASSERT_TRUE(wait_until([&] { return last_frame(trace()) == frame; }, e2e_deadline))
        << "the trace does not end at the paused frame " << frame;
  }
};

TEST_F(WindowPause, PausedTheRunHoldsWithoutCpuStepsOneFrameAtATimeAndGoesOn) {
  ASSERT_NO_FATAL_FAILURE(start({"--scale", "1"}));
  ASSERT_TRUE(wait_for_frames(5));
  int64_t frame = -1;
  ASSERT_NO_FATAL_FAILURE(pause(frame));
  // The trace has every frame shown, up to the one the title names.
  EXPECT_EQ(trace().size(), static_cast<size_t>(frame));
  EXPECT_LT(paused_cpu_share(program_.pid(), [&] { return trace().size(); }), 0.01);

  key("ctrl+F10");  // one frame, then paused again
  ASSERT_TRUE(wait_for_frames(frame + 1));
  EXPECT_FALSE(wait_until([&] { return trace().size() > size_t(frame + 1); }, 500ms))
      << "a step ran more than one frame";
  EXPECT_EQ(last_frame(trace()), frame + 1);
  EXPECT_TRUE(wait_for_title([&](const std::string& t) { return paused_frame(t) == frame + 1; }))
      << title();

  // A key typed while paused waits in the buffer for the next frame.
  key("o");
  EXPECT_FALSE(wait_until([&] { return trace().size() > size_t(frame + 1); }, 300ms));
  key("ctrl+F10");
  ASSERT_TRUE(wait_for_frames(frame + 2));
  EXPECT_EQ(json_number(trace().back(), "object_index"), 1);

  key("alt+Pause");  // goes on
  ASSERT_TRUE(wait_for_frames(frame + 10)) << "the run did not go on";
  EXPECT_TRUE(wait_for_title([](const std::string& t) { return paused_frame(t) < 0; })) << title();
  key("alt+Pause");  // and pauses again
  ASSERT_TRUE(wait_for_title([](const std::string& t) { return paused_frame(t) > 0; })) << title();

  // Closing the window ends a paused run at once, with status 0.
  if (can_close_window()) {
    ASSERT_NO_FATAL_FAILURE(close_window());
    EXPECT_EQ(program_.wait(e2e_deadline), 0);
  }
}

// At one frame a second a pause acts at once, between the frame on show and
// the next: the run holds showing the very picture that was there when the
// key went, and the title names the frame the trace ends at. The picture is
// looked at just before and just after the key; should a frame come between
// the two, the run goes on and it is tried again.
TEST_F(WindowPause, AtOneFrameASecondThePauseNamesTheFrameOnShowWhenTheKeyWent) {
  ASSERT_NO_FATAL_FAILURE(start({"--scale", "1", "--fps", "1"}));
  bool tried = false;
  for (int attempt = 0; attempt < 5 && !tried; ++attempt) {
    const Picture before = window_picture();
    ASSERT_NO_FATAL_FAILURE(key("ctrl+F9"));
    const Picture just_after = window_picture();
    ASSERT_TRUE(wait_for_title([](const std::string& t) { return paused_frame(t) > 0; }))
        << title();
    const int64_t frame = paused_frame(title());
    ASSERT_TRUE(wait_until([&] { return last_frame(trace()) == frame; }, e2e_deadline))
        << "the trace does not end at the paused frame " << frame;
    if (before.rgb != just_after.rgb) {  // a frame came while the key went
      ASSERT_NO_FATAL_FAILURE(key("ctrl+F9"));
      ASSERT_TRUE(wait_for_title([](const std::string& t) { return paused_frame(t) < 0; }));
      continue;
    }
    tried = true;
    EXPECT_TRUE(window_picture().rgb == before.rgb)
        << "paused at frame " << frame << ", but not on the picture on show when the key went";
    EXPECT_EQ(trace().size(), static_cast<size_t>(frame));
  }
  EXPECT_TRUE(tried) << "a frame came during the key every time";
}

// Alt+Enter twice on a server without a window manager (Xvfb): fullscreen
// shows the same page over the whole screen, and the window comes back with
// every pixel where it was.
TEST_F(WindowPause, AltEnterTwiceLeavesThePictureWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(start({"--scale", "1"}));
  ASSERT_TRUE(wait_for_frames(5));
  int64_t frame = -1;
  ASSERT_NO_FATAL_FAILURE(pause(frame));
  const Picture windowed = window_picture();
  ASSERT_EQ(windowed.width, 640);
  const ShownPage page = shown_page(windowed, false);
  key("alt+Return");
  Picture full;
  EXPECT_TRUE(wait_until(
      [&] {
        full = window_picture();
        return full.width == 1920 && full.height == 1080 && shown_page(full, false) == page;
      },
      e2e_deadline, 50ms))
      << "fullscreen is " << full.width << "x" << full.height << " and shows another picture";
  key("alt+Return");
  Picture back;
  EXPECT_TRUE(wait_until(
      [&] {
        back = window_picture();
        return back.width == windowed.width && back.height == windowed.height &&
               back.rgb == windowed.rgb;
      },
      e2e_deadline, 50ms))
      << "back from fullscreen at " << back.width << "x" << back.height
      << ", the picture not where it was";
  EXPECT_EQ(trace().size(), static_cast<size_t>(frame)) << "fullscreen ran frames";
}

// 4:3 at --scale 1: a 640x480 window, every page column, each window row y
// the page row floor((y + 1/2) * 350 / 480) of the page Ctrl+F5 saves.
TEST_F(WindowPause, AtScaleOneTheWindowIs640x480WithThePageRowsByTheRule) {
  ASSERT_NO_FATAL_FAILURE(start({"--scale", "1"}));
  ASSERT_TRUE(wait_for_frames(5));
  int64_t frame = -1;
  ASSERT_NO_FATAL_FAILURE(pause(frame));
  std::vector<uint8_t> saved;
  ASSERT_NO_FATAL_FAILURE(save_first_screenshot(saved));
  const Picture window = window_picture();
  ASSERT_EQ(window.width, 640);
  ASSERT_EQ(window.height, 480);
  int differ = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      differ += window.at(x, y) != saved[((2 * y + 1) * 350 / 960) * screen_width + x];
  EXPECT_EQ(differ, 0);
}

TEST_F(WindowPause, TheOverlayIsDrawnOverThePictureWhereTheTraceSaysAndNeverIntoThePage) {
  ASSERT_NO_FATAL_FAILURE(start({"--scale", "2"}));
  ASSERT_TRUE(wait_for_frames(30));
  int64_t frame = -1;
  ASSERT_NO_FATAL_FAILURE(pause(frame));
  const std::string line = trace().back();
  const Picture plain = window_picture();
  ASSERT_GT(plain.width, 0);
  const PictureRect r = picture_rect(plain.width, plain.height, false);

  auto in_picture = [&](const Picture& p, const std::function<bool(uint32_t, int)>& want) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x)
        n += want(p.rgb_at(x, y), p.at(x, y));
    return n;
  };
  auto off_palette = [](uint32_t, int colour) { return colour < 0; };
  EXPECT_EQ(in_picture(plain, off_palette), 0) << "colours outside the palette without the overlay";

  key("ctrl+F8");
  Picture over;
  ASSERT_TRUE(wait_until(
      [&] {
        over = window_picture();
        return over.width == plain.width && in_picture(over, off_palette) > 1000;
      },
      e2e_deadline, 50ms))
      << "no overlay";
  for (int ink = 0; ink < overlay_ink_count; ++ink) {
    int n = in_picture(over, [&](uint32_t rgb, int) { return rgb == overlay_ink_rgb[ink]; });
    EXPECT_GT(n, 20) << "ink " << ink << " is not in the window";
  }

  // Each vertex's mark, whole, where its screen point lands in the window.
  const int vertices = static_cast<int>(json_number(line, "vertex_count"));
  std::vector<double> now = json_numbers(line, "screen_now");
  const int mark = 2 * std::max(1, r.h / 700) + 3;
  int marked = 0;
  for (int i = 0; i < vertices; ++i) {
    int x = static_cast<int>(now[2 * i]), y = static_cast<int>(now[2 * i + 1]);
    if (x < 4 || y < 4 || x >= screen_width - 4 || y >= screen_height - 4) continue;
    PicturePoint c = overlay_point(r, x, y);
    EXPECT_EQ(c.x, r.x + (2 * x + 1) * r.w / (2 * screen_width));
    int yellow = 0;
    for (int dy = -(mark / 2); dy <= mark / 2; ++dy)
      for (int dx = -(mark / 2); dx <= mark / 2; ++dx)
        yellow += over.rgb_at(c.x + dx, c.y + dy) == overlay_ink_rgb[0];
    EXPECT_EQ(yellow, mark * mark) << "vertex " << i << " at (" << x << ", " << y << ")";
    EXPECT_GE(plain.at(c.x, c.y), 0);
    ++marked;
  }
  EXPECT_EQ(marked, vertices) << "the cube's vertices are all well inside the page";

  // Ctrl+F5 saves the page alone: where the overlay is not, the window shows
  // exactly that page.
  std::vector<uint8_t> saved;
  ASSERT_NO_FATAL_FAILURE(save_first_screenshot(saved));
  ShownPage shown = shown_page(over, false);
  int covered = 0, differ = 0;
  for (size_t i = 0; i < saved.size(); ++i) {
    covered += shown[i] < 0;
    differ += shown[i] >= 0 && shown[i] != saved[i];
  }
  EXPECT_GT(covered, 200);
  EXPECT_EQ(differ, 0);
  // And with the overlay off again, the window shows that page whole.
  key("ctrl+F8");
  ShownPage page = wait_for_page(
      false, [](const ShownPage& p) { return std::count(p.begin(), p.end(), -1) == 0; });
  differ = 0;
  for (size_t i = 0; i < saved.size(); ++i)
    differ += page[i] != saved[i];
  EXPECT_EQ(differ, 0) << "the saved page is not the page on show";
  EXPECT_EQ(trace().size(), static_cast<size_t>(frame)) << "the overlay ran frames";
}

// ---- The terminal under tmux ----

using TerminalPause = TerminalE2E;

TEST_F(TerminalPause, PausedTheRunHoldsWithoutCpuWithAStatusLineAndStepsOneFrame) {
  ASSERT_NO_FATAL_FAILURE(start("COLORTERM=truecolor"));
  ASSERT_TRUE(wait_for_frames(5));
  ASSERT_NO_FATAL_FAILURE(send("C-F9"));
  int64_t frame = -1;
  ASSERT_TRUE(wait_until([&] { return (frame = paused_frame(pane(false))) > 0; }, e2e_deadline))
      << pane(false);
  ASSERT_TRUE(wait_until([&] { return last_frame(trace()) == frame; }, e2e_deadline));
  // The status line is the pane's last.
  std::string text = pane(false);
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  EXPECT_NE(text.substr(text.rfind('\n') + 1).find("PAUSED frame"), std::string::npos) << text;
  pid_t pid = program();
  ASSERT_GT(pid, 0);
  EXPECT_LT(paused_cpu_share(pid, [&] { return trace().size(); }), 0.01);

  ASSERT_NO_FATAL_FAILURE(send("C-F10"));
  ASSERT_TRUE(wait_for_frames(frame + 1));
  EXPECT_FALSE(wait_until([&] { return trace().size() > size_t(frame + 1); }, 500ms))
      << "a step ran more than one frame";
  EXPECT_TRUE(wait_until([&] { return paused_frame(pane(false)) == frame + 1; }, e2e_deadline))
      << pane(false);

  ASSERT_NO_FATAL_FAILURE(send("C-F9"));  // goes on, and the status line goes
  ASSERT_TRUE(wait_for_frames(frame + 10)) << "the run did not go on";
  EXPECT_TRUE(wait_until([&] { return paused_frame(pane(false)) < 0; }, e2e_deadline))
      << pane(false);
}

}  // namespace
