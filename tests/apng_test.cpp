// Animated PNG recordings, read back by a decoder of the test's own over zlib
// (none of the writer's code): the chunks and their CRCs, the frame count
// patched into acTL, every frame's delay exactly the run's, the frames
// composed by their dispose and blend operations equal to the pictures shown
// and to a GIF's pages of the same run, each the changed rectangle only.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "host/image/png.h"
#include "host/image/recording.h"
#include "host/image/timeline.h"
#include "pc/graphics.h"
#include "support.h"

namespace {

constexpr int w = screen_width;
constexpr int h = screen_height;

// Pictures that differ from one to the next in a small moving block.
std::vector<uint8_t> picture(int i) {
  // The background uses all 16 colours. The block of colour 15 moves 5 pixels a picture and ends
  // at column 352 for i = 69, short of column 480, where the background of these rows first has
  // colour 15, so each step of the tests changes pixels.
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[y * w + x] = static_cast<uint8_t>((x / 40 + y / 35) % 16);
  for (int y = 100; y < 110; ++y)
    for (int x = 5 * i; x < 5 * i + 8; ++x)
      p[y * w + x] = 15;
  return p;
}

std::unique_ptr<Recorder> open(const std::string& path, RecordingOptions::Format format,
                               const RunClock& clock, std::string& error) {
  RecordingOptions options;
  options.format = format;
  // Handed over by address: the clock must outlive the recorder, and a rate changed during the
  // recording takes effect.
  options.clock = &clock;
  return Recorder::open(path, options, error);
}

// A clock whose rate a test can change between frames. Its time stands still, so delays can come
// only from the rate.
struct TestClock : RunClock {
  int rate = 70;
  int fps() const override { return rate; }
  bool real_time() const override { return false; }
  int64_t now_us() const override { return 0; }
};

}  // namespace

TEST(AnimatedPng, SeventyFramesLastExactlyOneSecondAndEqualTheGifsPages) {
  std::string dir = temp_dir();
  std::string error;
  // GIF delays are whole hundredths of a second: 1/50 is exactly 2 of them, while 1/70 is not a
  // whole number.
  FrameRateClock at_70(70), at_50(50);
  // The same 70 pictures: as an animated PNG at 70 frames a second, and as a
  // GIF at 50, where no picture joins another.
  auto png = open(dir + "/r.png", RecordingOptions::Format::apng, at_70, error);
  ASSERT_NE(png, nullptr) << error;
  auto gif = open(dir + "/r.gif", RecordingOptions::Format::gif, at_50, error);
  ASSERT_NE(gif, nullptr) << error;
  for (int i = 0; i < 70; ++i) {
    std::vector<uint8_t> p = picture(i);
    png->frame(p.data());
    gif->frame(p.data());
  }
  // The files are complete only after close(), which also reports late write errors, so both are
  // closed before decoding.
  ASSERT_TRUE(png->close(error)) << error;
  ASSERT_TRUE(gif->close(error)) << error;

  Apng apng = decode_apng(dir + "/r.png");
  EXPECT_EQ(apng.width, w);
  EXPECT_EQ(apng.height, h);
  EXPECT_EQ(apng.frame_count, 70u);
  ASSERT_EQ(apng.pictures.size(), 70u);
  // Summed as fractions, because seventy rounded values of 1/70 need not add up to exactly 1.
  Rational total;
  for (const auto& [num, den] : apng.delays) {
    EXPECT_EQ(make_rational(num, den), make_rational(1, 70));
    total = total + make_rational(num, den);
  }
  EXPECT_EQ(total, make_rational(1, 1));
  EXPECT_EQ(recorded_pages(dir + "/r.gif"), apng.pictures);
  for (int i = 0; i < 70; ++i)
    EXPECT_EQ(apng.pictures[static_cast<size_t>(i)], picture(i)) << "frame " << i;
  ASSERT_EQ(apng.palette.size(), 16u);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(apng.palette[static_cast<size_t>(i)], ega_palette_rgb[i]);
  // After the first, each frame the rectangle that changed: the block's old
  // place and its new one.
  EXPECT_EQ(apng.rects[0], (std::array<uint32_t, 4>{0, 0, w, h}));
  // Block 0 covers columns 0 to 7 and block 1 columns 5 to 12, so the rectangle around both is 13
  // wide, over rows 100 to 109.
  EXPECT_EQ(apng.rects[1], (std::array<uint32_t, 4>{0, 100, 13, 10}));
}

TEST(AnimatedPng, DelaysAreTheRunsExactlyAcrossRepeatsAndRateChanges) {
  std::string path = temp_dir() + "/rates.png";
  std::string error;
  TestClock clock;
  auto png = open(path, RecordingOptions::Format::apng, clock, error);
  ASSERT_NE(png, nullptr) << error;
  std::vector<uint8_t> a = picture(0), b = picture(1), c = picture(2);
  png->frame(a.data());
  png->frame(b.data());
  png->frame(b.data());  // shown three times at 70: 3/70
  png->frame(b.data());
  clock.rate = 35;       // Ctrl+F11
  png->frame(b.data());  // the same picture at a new rate: a frame of its own, 2/35
  png->frame(b.data());
  png->frame(c.data());  // the last, one frame at 35
  ASSERT_TRUE(png->close(error)) << error;
  Apng apng = decode_apng(path);
  // Seven calls give four frames: a once, b three times at 70, b twice at 35, c once.
  ASSERT_EQ(apng.delays.size(), 4u);
  EXPECT_EQ(apng.frame_count, 4u);
  const Rational expected[] = {make_rational(1, 70), make_rational(3, 70), make_rational(2, 35),
                               make_rational(1, 35)};
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(make_rational(apng.delays[i].first, apng.delays[i].second), expected[i])
        << "frame " << i;
  EXPECT_EQ(apng.pictures[2], b);  // the frame that only carries time changes nothing
  // A frame may not be empty, so one that changes nothing still carries a single pixel. A product
  // of 1 means that both sides are 1.
  EXPECT_EQ(apng.rects[2][2] * apng.rects[2][3], 1u);
  EXPECT_EQ(apng.pictures[3], c);
}

TEST(AnimatedPng, AHeadlessRunRecordsEveryFrameAtTheDisplaysShapeAndStandardOutputIsRefused) {
  std::string dir = temp_dir();
  RunResult run =
      run_solids({"--headless", "--frames", "70", "--keys", "20:o 40:t", "--upscale", "2",
                  "--record", dir + "/run.png", "--shot", "35:" + dir + "/shot.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  Apng apng = decode_apng(dir + "/run.png");
  EXPECT_EQ(apng.width, 1280);
  // The picture has a 4:3 shape, not just the page's 350 lines doubled to 700.
  EXPECT_EQ(apng.height, 960);
  EXPECT_EQ(apng.frame_count, apng.pictures.size());
  Rational total;
  for (const auto& [num, den] : apng.delays)
    total = total + make_rational(num, den);
  EXPECT_EQ(total, make_rational(1, 1)) << "70 frames at 70 a second";
  std::vector<uint8_t> shot;
  int sw = 0, sh = 0;
  std::string error;
  ASSERT_TRUE(read_png_indexed(dir + "/shot.png", shot, sw, sh, error)) << error;
  ASSERT_EQ(apng.pictures.size(), 70u) << "every frame moves the banner";
  // Shots count frames from 1, so frame 35 is entry 34. Both sides are palette indices at the
  // enlarged size and compare directly.
  EXPECT_EQ(apng.pictures[34], shot);

  // Standard output cannot be gone back in: refused before the run, in one line.
  RunResult to_stdout =
      run_solids({"--headless", "--frames", "5", "--capture-format", "png", "--record", "-"});
  EXPECT_EQ(to_stdout.status, 2);
  EXPECT_EQ(to_stdout.err,
            "solids: --record -: an animated PNG cannot go to standard output (its frame count "
            "is written last, in its header); name a file, or record a GIF to '-'\n");
}
