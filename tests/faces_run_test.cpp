// The three looks and the erasing end to end: the program run headless with scripted keys, its
// pictures read back from screenshots and its screen points from the trace. The whole screen
// above the banner row (y < 300) belongs to the object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/graphics.h"
#include "tests/support.h"

namespace {

constexpr int banner_row = 300;

struct ShotRun {
  RunResult result;
  std::vector<std::string> lines;  // lines[f - 1] is frame f
  std::string dir;
};

// Runs the keys for the given frames, with a screenshot of the page on show after each frame
// listed in shots.
ShotRun run(const std::string& keys, int frames, const std::vector<int>& shots) {
  ShotRun r;
  r.dir = temp_dir();
  std::vector<std::string> args{"--headless",          "--trace", "-", "--keys", keys, "--frames",
                                std::to_string(frames)};
  for (int f : shots) {
    args.push_back("--shot");
    args.push_back(std::to_string(f) + ":" + r.dir + "/" + std::to_string(f) + ".png");
  }
  r.result = run_solids(args);
  r.lines = split_lines(r.result.out);
  return r;
}

// Removes a run's screenshots when the test passed; a failed test keeps them to be looked at.
struct KeepOnFailure {
  const std::string& dir;
  ~KeepOnFailure() {
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
  }
};

std::vector<uint8_t> shot(const ShotRun& r, int frame) {
  return read_shot(r.dir + "/" + std::to_string(frame) + ".png");
}

int pixel(const std::vector<uint8_t>& page, int x, int y) {
  return page[y * screen_width + x];
}

// Counts of each colour above the banner row, inside or outside a box.
std::vector<int> histogram(const std::vector<uint8_t>& page, const Box& box, bool inside) {
  std::vector<int> count(16, 0);
  for (int y = 0; y < banner_row; ++y)
    for (int x = 0; x < screen_width; ++x)
      if (box.contains(x, y) == inside) ++count[pixel(page, x, y)];
  return count;
}

constexpr int front_area = 64 * 48;
constexpr int above_banner = screen_width * banner_row;

TEST(FacesRunTest, TheFirstFrameShowsTheUnrotatedCubeFilled) {
  // S holds the cube still, so frame 1 draws it as listed.
  ShotRun r = run("1:S", 1, {1});
  KeepOnFailure cleanup{r.dir};
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(json_numbers(r.lines[0], "visible"), (std::vector<double>{0, 0, 1, 0, 0, 0}));
  const std::vector<uint8_t> page = shot(r, 1);
  EXPECT_EQ(histogram(page, cube_front, true)[LIGHTCYAN], front_area);
  EXPECT_EQ(histogram(page, cube_front, false)[BLACK], above_banner - front_area);
}

TEST(FacesRunTest, RShowsTheNetLookAndASecondROutlinesOnly) {
  // R leaves rotation about x in force for the next frame, so frame 1 is
  // drawn unrotated in the net look; the second R, read in frame 2 before
  // any rotation, turns the net off.
  ShotRun r = run("1:R 2:R", 2, {1, 2});
  KeepOnFailure cleanup{r.dir};
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(json_number(r.lines[0], "net_mode"), 1);
  EXPECT_EQ(json_number(r.lines[0], "wire_mode"), 1);

  const std::vector<uint8_t> net = shot(r, 1);
  // The front face's border solid white, edges shared with hidden faces too.
  for (int x = cube_front.left; x <= cube_front.right; ++x) {
    EXPECT_EQ(pixel(net, x, cube_front.top), WHITE) << x;
    EXPECT_EQ(pixel(net, x, cube_front.bottom), WHITE) << x;
  }
  for (int y = cube_front.top; y <= cube_front.bottom; ++y) {
    EXPECT_EQ(pixel(net, cube_front.left, y), WHITE) << y;
    EXPECT_EQ(pixel(net, cube_front.right, y), WHITE) << y;
  }
  // The back face, hidden, dashed in light grey.
  std::vector<int> back(16, 0);
  for (int x = cube_back.left; x <= cube_back.right; ++x)
    ++back[pixel(net, x, cube_back.bottom)];
  for (int y = cube_back.top; y <= cube_back.bottom; ++y)
    ++back[pixel(net, cube_back.right, y)];
  EXPECT_GT(back[LIGHTGRAY], 20);
  EXPECT_GT(back[BLACK], 20);
  EXPECT_EQ(back[LIGHTGRAY] + back[BLACK], 58 + 42);
  EXPECT_EQ(pixel(net, 300, 176), BLACK);
  EXPECT_EQ(histogram(net, cube_front, false)[BLACK], above_banner - front_area);

  EXPECT_EQ(json_number(r.lines[1], "net_mode"), 0);
  const std::vector<uint8_t> outline = shot(r, 2);
  const std::vector<int> inside = histogram(outline, cube_front, true);
  EXPECT_EQ(inside[WHITE], 2 * 64 + 2 * 46);  // the front face's border alone
  EXPECT_EQ(inside[BLACK], front_area - inside[WHITE]);
  EXPECT_EQ(histogram(outline, cube_front, false)[BLACK], above_banner - front_area);
}

TEST(FacesRunTest, NoPictureLeavesPixelsBehind) {
  // Turning about every axis, moving, nearing and backing off, resizing, the
  // three looks, a sideways shift and all four solids, with the random axis
  // draws in between: after every frame the page on show may hold nothing
  // above the banner row outside the box around that frame's points.
  const std::string keys =
      "1:Y 30:V 42:X 80:Q 96:Z 130:L 150:Y 180:B 196:H 212:X 250:R 280:K 300:Y 330:J 344:R "
      "380:W 394:Z 420:O 470:M 478:X 520:O 560:T 600:O 640:N 648:Y 700:O 760:A 772:Y";
  const int frames = 820;
  std::vector<int> shots;
  for (int f = 1; f <= frames; ++f)
    shots.push_back(f);
  ShotRun r = run(keys, frames, shots);
  KeepOnFailure cleanup{r.dir};
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  ASSERT_EQ(r.lines.size(), static_cast<size_t>(frames));
  int drawn_frames = 0;
  std::vector<int> objects_seen(4, 0), looks_seen(3, 0);
  for (int f = 1; f <= frames; ++f) {
    const std::string& line = r.lines[f - 1];
    const int count = static_cast<int>(json_number(line, "vertex_count"));
    const std::vector<double> p = json_numbers(line, "screen_now");
    Box box{640, 350, 0, 0};
    for (int i = 0; i < count; ++i) {
      box.left = std::min(box.left, static_cast<int>(p[2 * i]));
      box.right = std::max(box.right, static_cast<int>(p[2 * i]));
      box.top = std::min(box.top, static_cast<int>(p[2 * i + 1]));
      box.bottom = std::max(box.bottom, static_cast<int>(p[2 * i + 1]));
    }
    const std::vector<uint8_t> page = shot(r, f);
    const std::vector<int> outside = histogram(page, box, false);
    const std::vector<int> inside = histogram(page, box, true);
    int lit_outside = 0, lit_inside = 0;
    for (int c = 1; c < 16; ++c) {
      lit_outside += outside[c];
      lit_inside += inside[c];
    }
    ASSERT_EQ(lit_outside, 0) << "ghost pixels after frame " << f;
    drawn_frames += lit_inside > 0;
    ++objects_seen[static_cast<int>(json_number(line, "object_index"))];
    ++looks_seen[static_cast<int>(json_number(line, "wire_mode") + json_number(line, "net_mode"))];
  }
  // The fixture did what it set out to: pictures every frame, every solid
  // and every look.
  EXPECT_EQ(drawn_frames, frames);
  for (int o = 0; o < 4; ++o)
    EXPECT_GT(objects_seen[o], 20) << "object " << o;
  for (int l = 0; l < 3; ++l)
    EXPECT_GT(looks_seen[l], 20) << "look " << l;
}

}  // namespace
