// The driver end to end: start-up, the banner's glide, the frame loop's pages
// and shut-down, through the program binary run headless and in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "launcher/key_script.h"
#include "launcher/reset.h"
#include "launcher/run.h"
#include "launcher/session.h"
#include "pc/graphics.h"
#include "pc/keyboard.h"
#include "pc/runtime.h"
#include "program/banner.h"
#include "program/driver.h"
#include "tests/support.h"

// The PC's malloc and free for this test binary, in place of the program's own
// (pc/runtime_heap.cpp, which the linker then leaves out: an object file's
// definitions come before a library's). The same, but the next
// `mallocs_to_fail` calls fail, so that a test can run the program out of
// memory; the shipped program has no such switch.
namespace {
int mallocs_to_fail = 0;
}  // namespace

namespace runtime {
void* malloc(std::size_t size) {
  if (mallocs_to_fail > 0) {
    --mallocs_to_fail;
    return nullptr;
  }
  return std::malloc(size);
}
void free(void* block) {
  std::free(block);
}
}  // namespace runtime

namespace {

TEST(BannerTest, UnscramblesToAnIntactBanner) {
  char text[40];
  std::memcpy(text, stored_banner, sizeof text);
  unscramble_banner(text);
  EXPECT_TRUE(banner_intact(text));
  EXPECT_EQ(std::strlen(text), 38u);
  EXPECT_EQ(text[38], 0);
  EXPECT_EQ(text[39], 0);
}

TEST(BannerTest, AnyDamagedByteIsCaught) {
  for (int i = 0; i < 40; ++i) {
    for (uint8_t flip : {0x01, 0x20, 0x80, 0xFF}) {
      char text[40];
      std::memcpy(text, stored_banner, sizeof text);
      unscramble_banner(text);
      text[i] = static_cast<char>(text[i] ^ flip);
      EXPECT_FALSE(banner_intact(text)) << "byte " << i << " flip " << int(flip);
    }
  }
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_all_state(); }
  void TearDown() override {
    reset_all_state();
    mallocs_to_fail = 0;
  }
};

// Non-black pixels of a rectangle of a page.
int lit(const uint8_t* pixels, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x)
      n += pixels[y * screen_width + x] != 0;
  }
  return n;
}

TEST_F(DriverTest, StartUpShowsBannerAndHelpOnPageZeroAndHelpOnlyOnPageOne) {
  ASSERT_EQ(startup(), 0);
  EXPECT_EQ(graphics_visual_page(), 0);
  EXPECT_EQ(graphics_active_page(), 1);
  EXPECT_EQ(page, 0);
  const uint8_t* shown = graphics_page_pixels(0);
  const uint8_t* hidden = graphics_page_pixels(1);
  // The banner: 38 characters of 8 pixels from x = 260, 8 rows from y = 300, white.
  EXPECT_GT(lit(shown, 260, 300, 563, 307), 300);
  EXPECT_EQ(lit(shown, 0, 290, 259, 320), 0);
  EXPECT_EQ(lit(shown, 564, 290, 639, 320), 0);
  EXPECT_EQ(lit(hidden, 0, 290, 639, 320), 0);
  for (int x = 260; x < 564; ++x) {
    for (int y = 300; y < 308; ++y) {
      uint8_t c = shown[y * screen_width + x];
      ASSERT_TRUE(c == BLACK || c == WHITE) << x << "," << y;
    }
  }
  // The help line on both pages, light grey, from x = 50 and inside the screen.
  for (const uint8_t* p : {shown, hidden}) {
    EXPECT_GT(lit(p, 50, 330, 639, 337), 200);
    EXPECT_EQ(lit(p, 0, 322, 49, 349), 0);
    for (int i = 330 * screen_width; i < 338 * screen_width; ++i) {
      ASSERT_TRUE(p[i] == BLACK || p[i] == LIGHTGRAY) << i;
    }
  }
  shut_down(false);
  close_graphics();
}

TEST_F(DriverTest, NoMemoryForTheBannerImageEndsWithOneLineAndStatusOne) {
  std::string error;
  ASSERT_TRUE(session_begin(SessionOptions{}, error));
  mallocs_to_fail = 1;
  testing::internal::CaptureStderr();
  int status = solids_main();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("memory"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FALSE(graphics_active());
}

TEST_F(DriverTest, EscEndsTheRunWithStatusZeroAfterTheNotice) {
  std::string error;
  SessionOptions options;
  options.frames = 100;
  ASSERT_TRUE(session_begin(options, error));
  key_push(27, 1);
  EXPECT_EQ(solids_main(), 0);
  EXPECT_FALSE(graphics_active());
}

// The shut-down in its two halves, as a host that cannot block (the web
// page) calls them: the first frees the banner and draws the notice without
// reading a key; the second reads the one key the notice waits for, and the
// page then looks as after the whole shut-down.
TEST_F(DriverTest, ShutDownSplitsAtTheNoticesWait) {
  ASSERT_EQ(startup(), 0);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(run_frame());
  key_push(27, 1);
  ASSERT_FALSE(run_frame());
  const int visual = graphics_visual_page();
  const uint8_t* shown = graphics_page_pixels(visual);
  ASSERT_EQ(lit(shown, 401, 234, 623, 249), 0) << "no notice before the shut-down";
  shutdown_begin(true);
  EXPECT_EQ(banner_image, nullptr);
  EXPECT_FALSE(getch_ready());
  // The red title bar and the grey panel are on show, nothing else read.
  EXPECT_EQ(shown[240 * screen_width + 410], RED);
  EXPECT_EQ(shown[300 * screen_width + 405], LIGHTGRAY);
  std::vector<uint8_t> drawn(shown, shown + screen_width * screen_height);
  key_push('x', 0x2D);
  key_push('y', 0x15);
  ASSERT_TRUE(getch_ready());
  shutdown_finish(true);
  EXPECT_EQ(key_buffer_count(), 1) << "the notice reads one key";
  EXPECT_TRUE(std::equal(drawn.begin(), drawn.end(), shown)) << "nothing drawn after the key";
  close_graphics();
  // An extended key's scan code, held back by getch, also ends the wait at once.
  keyboard_reset();
  key_push_extended(72);
  EXPECT_EQ(getch(), 0);
  EXPECT_TRUE(getch_ready());
  EXPECT_EQ(getch(), 72);
  EXPECT_FALSE(getch_ready());
}

// The run's steps as the page takes them, with nothing written: the
// scripted keys fed before their frames, the exit command leaving the run at
// the notice until its key is read, the frame limit stopping it with the
// graphics closed, and every key that reached the buffer gathered with the
// frame that read it.
TEST_F(DriverTest, TheRunsStepsStopAtTheNoticeOrTheLimitAndGatherTheKeys) {
  struct Case {
    const char* keys;
    int64_t frames;
    RunState last;  // after the last frame's step
    int64_t at;     // the frame it came at
  };
  for (const Case& c :
       {Case{"2:x 4:ESC", 0, RunState::notice, 4}, Case{"2:x 3:y", 5, RunState::stopped, 5},
        Case{"", 1, RunState::stopped, 1}}) {
    SCOPED_TRACE(c.keys);
    reset_all_state();
    RunPieces pieces;
    std::string error;
    ASSERT_TRUE(parse_key_script(c.keys, pieces.keys, error)) << error;
    pieces.frames = c.frames;
    pieces.gather_keys = true;
    session_begin_run(pieces);
    EXPECT_EQ(run_state(), RunState::ended) << "not started";
    ASSERT_EQ(run_begin(), 0);
    RunState state = RunState::running;
    while (state == RunState::running && run_frames() < 100)
      state = run_step();
    EXPECT_EQ(state, c.last);
    EXPECT_EQ(run_frames(), c.at);
    EXPECT_EQ(run_step(), c.last) << "no frame past the end";
    EXPECT_EQ(graphics_active(), c.last == RunState::notice);
    std::vector<KeyEvent> gathered;
    ASSERT_TRUE(parse_key_script(session_gathered_keys(), gathered, error)) << error;
    ASSERT_EQ(gathered.size(), pieces.keys.size()) << session_gathered_keys();
    for (std::size_t i = 0; i < gathered.size(); ++i) {
      EXPECT_EQ(gathered[i].frame, pieces.keys[i].frame);
      EXPECT_EQ(gathered[i].code, pieces.keys[i].code);
    }
    if (c.last == RunState::notice) {
      key_push('q', 0x10);
      EXPECT_EQ(run_notice_over(), RunState::ended);
      EXPECT_FALSE(graphics_active());
    }
  }
}

TEST(DriverRunTest, TraceHasOneLinePerFrameAndTheBannerTurnsAtTenAndThreeTwenty) {
  RunResult run = run_solids({"--headless", "--frames", "1300", "--trace", "-"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = split_lines(run.out);
  ASSERT_EQ(lines.size(), 1300u);
  auto banner = [&](int frame) { return json_number(lines[frame - 1], "banner_x"); };
  EXPECT_EQ(json_number(lines[0], "frame"), 1);
  EXPECT_EQ(banner(1), 259);
  EXPECT_EQ(banner(249), 11);
  EXPECT_EQ(banner(250), 10);
  EXPECT_EQ(json_number(lines[249], "banner_dx"), 1) << "turned after the copy at 10";
  EXPECT_EQ(banner(251), 11);
  EXPECT_EQ(banner(560), 320);
  EXPECT_EQ(banner(561), 319);
  EXPECT_EQ(banner(870), 10);
  EXPECT_EQ(banner(1180), 320);
  // Pages alternate 1, 0, 1, ... while no object change happens.
  for (int f = 1; f <= 20; ++f)
    EXPECT_EQ(json_number(lines[f - 1], "page"), f % 2) << f;
  // Frame 4 draws 1 from rand() % 99: the command in force becomes 'x'.
  EXPECT_EQ(json_number(lines[3], "command"), 'x');
}

TEST(DriverRunTest, TheFirstFrameShowsPageOneAndPageZeroKeepsTheBannerText) {
  std::string dir = temp_dir();
  RunResult run = run_solids({"--headless", "--frames", "2", "--shot", "0:" + dir + "/0.png",
                              "--shot", "1:" + dir + "/1.png", "--shot", "2:" + dir + "/2.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<uint8_t> start = read_shot(dir + "/0.png");
  std::vector<uint8_t> first = read_shot(dir + "/1.png");
  std::vector<uint8_t> second = read_shot(dir + "/2.png");
  // End of start-up: the banner text at 260; frame 1 shows page 1, whose first
  // banner copy is at 259; frame 2 shows page 0 again, with its copy at 258.
  EXPECT_GT(lit(start.data(), 260, 300, 563, 307), 300);
  EXPECT_EQ(lit(start.data(), 0, 300, 259, 308), 0);
  EXPECT_GT(lit(first.data(), 259, 300, 562, 307), 300);
  EXPECT_EQ(lit(first.data(), 0, 300, 258, 308), 0);
  EXPECT_GT(lit(second.data(), 258, 300, 561, 307), 300);
  EXPECT_EQ(lit(second.data(), 0, 300, 257, 308), 0);
}

TEST(DriverRunTest, ShotAfterTheRunEndedIsAnError) {
  // Past a frame limit it is refused before the run; an exit key ends the run
  // before the frame comes, and only then is it known.
  std::string dir = temp_dir();
  struct Case {
    std::vector<std::string> ends;
    int status;
  } cases[] = {{{"--frames", "3"}, 2}, {{"--keys", "2:ESC 3:x"}, 1}};
  for (const Case& c : cases) {
    std::vector<std::string> args{"--headless", "--shot", "9:" + dir + "/9.png"};
    args.insert(args.end(), c.ends.begin(), c.ends.end());
    RunResult run = run_solids(args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find("frame 9"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/9.png"));
  }
}

TEST(LauncherTest, BadOptionsAndScriptsAreRefusedWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--headless", "--bogus"}, "bogus"},
      {{"--headless", "--frames", "x"}, "frames"},
      {{"--headless", "--keys", "1:A 2:NOPE"}, "2:NOPE"},
      {{"--headless", "--shot", "abc"}, "abc"},
      {{"--headless", "--terminal"}, "--terminal"},
      {{"--headless", "--aspect", "wide"}, "aspect"},
      {{"--headless", "--frames", "1", "--terminal-graphics", "iterm"}, "terminal-graphics"},
  };
  for (const Case& c : cases) {
    RunResult run = run_solids(c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

TEST(LauncherTest, HelpAndVersionSucceed) {
  RunResult help = run_solids({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  RunResult version = run_solids({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("solids"), std::string::npos);
}

TEST(LauncherTest, UnwritableTraceIsReportedBeforeTheRun) {
  RunResult run =
      run_solids({"--headless", "--frames", "1", "--trace", "/nonexistent/dir/trace.json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("/nonexistent/dir/trace.json"), std::string::npos) << run.err;
}

}  // namespace

namespace {

TEST(DriverRunTest, TheBannerLeavesNoTrailOverItsWholeGlide) {
  // The banner is never erased: the columns that each move uncovers keep the
  // image's edge columns, so those must be black all the way out and back.
  std::string dir = temp_dir();
  std::vector<std::string> args{"--headless", "--frames", "1300", "--trace", dir + "/t.json"};
  const int frames[] = {2, 3, 249, 250, 251, 400, 559, 560, 561, 870, 1299, 1300};
  for (int f : frames) {
    args.push_back("--shot");
    args.push_back(std::to_string(f) + ":" + dir + "/" + std::to_string(f) + ".png");
  }
  RunResult run = run_solids(args);
  ASSERT_EQ(run.status, 0) << run.err;
  for (int f : frames) {
    std::vector<uint8_t> shot = read_shot(dir + "/" + std::to_string(f) + ".png");
    int left = 639, right = 0;
    for (int y = 300; y <= 308; ++y) {
      for (int x = 0; x < screen_width; ++x) {
        if (shot[y * screen_width + x] != BLACK) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    // The letters span 36 characters of the 305-pixel image, two blanks each side.
    EXPECT_LE(right - left + 1, 36 * 8) << "frame " << f;
  }
}

}  // namespace
