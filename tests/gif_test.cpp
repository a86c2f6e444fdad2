// Recordings: frames decode (giflib) to the pictures that were shown, only
// the changed rectangle is stored, repeated pictures lengthen a frame, no
// delay is under 2 hundredths and the delays add up to the run's time, which
// follows the rate in force and leaves out pauses. A headless run's recording
// matches its screenshots frame for frame. (The sizes of every output:
// outputs_test.cpp.)
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/run_control.h"
#include "host/image/png.h"
#include "host/image/recording.h"
#include "host/image/shape.h"
#include "host/image/timeline.h"
#include "pc/graphics.h"
#include "support.h"

namespace {

constexpr int w = screen_width;
constexpr int h = screen_height;

struct DecodedGif {
  std::vector<std::vector<uint8_t>> pictures;  // each frame drawn over the ones before
  std::vector<int> delays;                     // centiseconds
  std::vector<GifImageDesc> rects;
  std::vector<uint32_t> palette;
  bool loops = false;
};

// A run's clock as a test drives it: the rate in force and the time less the
// pauses, both set by hand.
struct TestClock : RunClock {
  int rate = 70;
  int64_t us = 0;
  int fps() const override { return rate; }
  bool real_time() const override { return true; }
  int64_t now_us() const override { return us; }
};

std::unique_ptr<Recorder> open_gif(const std::string& path, const RunClock& clock,
                                   std::string& error, ImageShape shape = ImageShape()) {
  RecordingOptions options;
  options.shape = shape;
  options.clock = &clock;
  return Recorder::open(path, options, error);
}

DecodedGif decode_gif(const std::string& path, int width = w, int height = h) {
  DecodedGif out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    ADD_FAILURE() << "cannot open " << path << ": " << GifErrorString(error);
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "cannot decode " << path << ": " << GifErrorString(gif->Error);
    DGifCloseFile(gif, &error);
    return out;
  }
  EXPECT_EQ(gif->SWidth, width);
  EXPECT_EQ(gif->SHeight, height);
  if (gif->SColorMap)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      out.palette.push_back(static_cast<uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue);
    }
  std::vector<uint8_t> canvas(static_cast<size_t>(width) * height, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x)
        canvas[(d.Top + y) * width + d.Left + x] = image.RasterBits[y * d.Width + x];
    out.pictures.push_back(canvas);
    out.rects.push_back(image.ImageDesc);
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    out.delays.push_back(control.DelayTime);
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0")
        out.loops = true;
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

std::vector<uint8_t> picture(int variant) {
  std::vector<uint8_t> p(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[y * w + x] = static_cast<uint8_t>((x / 40 + y / 35) % 16);
  if (variant >= 1)  // a block moves in: rows 100..119, columns 200..263
    for (int y = 100; y < 120; ++y)
      for (int x = 200; x < 264; ++x)
        p[y * w + x] = 15;
  if (variant >= 2) p[349 * w + 639] = 1;  // one pixel in the far corner
  return p;
}

}  // namespace

int sum(const std::vector<int>& delays) {
  int total = 0;
  for (int d : delays)
    total += d;
  return total;
}

TEST(GifRecorder, FramesDecodeToThePicturesWithOnlyTheChangedRectangle) {
  std::string path = temp_dir() + "/rec.gif";
  std::string error;
  TestClock clock;
  clock.rate = 50;
  auto recorder = open_gif(path, clock, error);
  ASSERT_NE(recorder, nullptr) << error;
  std::vector<uint8_t> a = picture(0), b = picture(1), c = picture(2);
  recorder->frame(a.data());
  recorder->frame(b.data());
  recorder->frame(b.data());  // shown again: the same frame, twice as long
  recorder->frame(c.data());
  ASSERT_TRUE(recorder->close(error)) << error;
  EXPECT_TRUE(recorder->close(error));  // closing again is harmless

  DecodedGif gif = decode_gif(path);
  ASSERT_EQ(gif.pictures.size(), 3u);
  EXPECT_EQ(gif.pictures[0], a);
  EXPECT_EQ(gif.pictures[1], b);
  EXPECT_EQ(gif.pictures[2], c);
  EXPECT_EQ(gif.rects[0].Width, w);
  EXPECT_EQ(gif.rects[0].Height, h);
  EXPECT_EQ(gif.rects[1].Left, 200);
  EXPECT_EQ(gif.rects[1].Top, 100);
  EXPECT_EQ(gif.rects[1].Width, 64);
  EXPECT_EQ(gif.rects[1].Height, 20);
  EXPECT_EQ(gif.rects[2].Left, 639);
  EXPECT_EQ(gif.rects[2].Top, 349);
  EXPECT_EQ(gif.rects[2].Width, 1);
  // 50 frames a second: b twice as long as a and c.
  EXPECT_EQ(gif.delays, (std::vector<int>{2, 4, 2}));
  ASSERT_EQ(gif.palette.size(), 16u);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(gif.palette[i], ega_palette_rgb[i]);
  EXPECT_TRUE(gif.loops);
}

TEST(GifSchedule, NoDelayIsUnderTwoHundredthsAndTheyAddUpToTheTime) {
  // Seven pictures, each different, at a steady rate: the delays as written.
  struct Case {
    int fps;
    std::vector<int> delays;
  };
  const Case cases[] = {
      // 1.43 hundredths a frame: every other picture joins the one before; the
      // last one, 1 hundredth from the end, joins the frame before it.
      {70, {3, 3, 4}},
      {30, {3, 4, 3, 3, 4, 3, 3}},  // 23.3 hundredths, rounded as they go
      {50, {2, 2, 2, 2, 2, 2, 2}},
      {280, {3}},  // 2.5 hundredths in all
      {1, {100, 100, 100, 100, 100, 100, 100}},
  };
  for (const Case& c : cases) {
    std::vector<Rational> changes;
    for (int i = 0; i < 7; ++i)
      changes.push_back(make_rational(i, c.fps));
    EXPECT_EQ(gif_delays(changes, make_rational(7, c.fps)), c.delays) << c.fps << " fps";
  }
}

// The manual's figure of a recording at 70 frames a second is the writer's:
// the delays it names first, then the ones it says repeat, and the pictures
// kept for the frames shown, over 10 s of frames.
TEST(GifSchedule, TheManualsFigureAtSeventyFramesASecondIsTheWritersDelays) {
  std::ifstream file(std::string(SOLIDS_SOURCE_DIR) + "/docs/manual.md");
  std::stringstream text;
  text << file.rdbuf();
  // The text with each run of white space one space, as the sentence reads.
  std::string manual;
  for (char c : text.str()) {
    const bool space = c == ' ' || c == '\n';
    if (!space || (!manual.empty() && manual.back() != ' ')) manual += space ? ' ' : c;
  }
  // "70 fps: delays A, B, then C, D over and over, P pictures for every F frames".
  const std::string start = "70 fps: delays ", then = ", then ", over = " over and over, ",
                    pictures_for = " pictures for every ", frames_end = " frames";
  const std::size_t at = manual.find(start), at_then = manual.find(then, at),
                    at_over = manual.find(over, at_then),
                    at_for = manual.find(pictures_for, at_over),
                    at_frames = manual.find(frames_end, at_for);
  ASSERT_TRUE(at != std::string::npos && at_then != std::string::npos &&
              at_over != std::string::npos && at_for != std::string::npos &&
              at_frames != std::string::npos && at_frames - at < 200)
      << "docs/manual.md no longer gives the delays at 70 fps as this test reads them";
  auto numbers = [](std::string list) {
    std::replace(list.begin(), list.end(), ',', ' ');
    std::vector<int> out;
    std::stringstream words(list);
    for (int n; words >> n;)
      out.push_back(n);
    return out;
  };
  const std::size_t first_at = at + start.size(), cycle_at = at_then + then.size();
  const std::vector<int> first = numbers(manual.substr(first_at, at_then - first_at));
  const std::vector<int> cycle = numbers(manual.substr(cycle_at, at_over - cycle_at));
  const int pictures = std::stoi(manual.substr(at_over + over.size()));
  const int frames = std::stoi(manual.substr(at_for + pictures_for.size()));
  ASSERT_FALSE(cycle.empty());
  std::vector<Rational> changes;
  for (int i = 0; i < 700; ++i)
    changes.push_back(make_rational(i, 70));
  const std::vector<int> delays = gif_delays(changes, make_rational(700, 70));
  // All but the last, which may take in what is left at the end.
  for (std::size_t i = 0; i + 1 < delays.size(); ++i) {
    const int said = i < first.size() ? first[i] : cycle[(i - first.size()) % cycle.size()];
    ASSERT_EQ(delays[i], said) << "delay " << i;
  }
  // The last picture may join the one before it.
  EXPECT_NEAR(static_cast<double>(delays.size()), 700.0 * pictures / frames, 1.0);
}

TEST(GifRecorder, SevenHundredFramesAtSeventyASecondLastTenSecondsInDelaysOfTwoOrMore) {
  std::string path = temp_dir() + "/ten.gif";
  std::string error;
  FrameRateClock clock(70);
  RecordingOptions options;
  options.clock = &clock;
  auto recorder = Recorder::open(path, options, error);
  ASSERT_NE(recorder, nullptr) << error;
  std::vector<uint8_t> p = picture(0);
  for (int i = 0; i < 700; ++i) {
    p[static_cast<size_t>(i) * 311 % p.size()] ^= 8;  // each frame differs
    recorder->frame(p.data());
  }
  ASSERT_TRUE(recorder->close(error)) << error;
  DecodedGif gif = decode_gif(path);
  ASSERT_FALSE(gif.delays.empty());
  for (size_t i = 0; i < gif.delays.size(); ++i)
    EXPECT_GE(gif.delays[i], 2) << "frame " << i;
  EXPECT_NEAR(sum(gif.delays), 1000, 1);
  EXPECT_EQ(gif.pictures.back(), p);  // the last picture shown is the last one kept
}

TEST(GifRecorder, DelaysFollowTheRateInForceAndLeaveOutAPause) {
  // 35 frames at 70 a second (0.5 s), Ctrl+F11 down to 10 a second for 5
  // frames (0.5 s), a pause, which the run's clock leaves out, Ctrl+F12 up to
  // 140 for 14 frames (0.1 s), and the last picture left up for 3 s (the
  // closing notice).
  std::string path = temp_dir() + "/rates.gif";
  std::string error;
  TestClock clock;
  auto recorder = open_gif(path, clock, error);
  ASSERT_NE(recorder, nullptr) << error;
  std::vector<uint8_t> p = picture(0);
  size_t shown = 0;
  auto show = [&](int frames, int rate) {
    clock.rate = rate;
    for (int i = 0; i < frames; ++i, ++shown) {
      p[shown * 577 % p.size()] ^= 4;
      recorder->frame(p.data());
      clock.us += 1'000'000 / rate;
    }
  };
  show(35, 70);
  show(5, 10);
  show(14, 140);
  clock.us += 3'000'000;
  ASSERT_TRUE(recorder->close(error)) << error;
  DecodedGif gif = decode_gif(path);
  ASSERT_GE(gif.delays.size(), 10u);
  EXPECT_NEAR(sum(gif.delays), 50 + 50 + 10 + 300, 1);
  // Each frame by when it begins: at 70 a second two frames to a picture
  // (2 or 3 hundredths); at 10 a second 10 hundredths each (the first may have
  // one more, from the picture before it joining); at 140 four frames to a
  // picture; the last one on show for the 3 s.
  int begins = 0;
  for (size_t i = 0; i < gif.delays.size(); ++i) {
    const int d = gif.delays[i];
    EXPECT_GE(d, 2) << "frame " << i;
    if (i + 1 == gif.delays.size())
      EXPECT_GE(d, 300) << "the last frame";
    else if (begins < 49 || begins >= 100)
      EXPECT_LE(d, 3) << "frame " << i << " at " << begins;
    else
      EXPECT_TRUE(d == 10 || d == 11) << "frame " << i << " at " << begins << ": " << d;
    begins += d;
  }
}

TEST(RunControl, TheRunsClockStandsStillWhileTheRunIsHeld) {
  RunControl run(70);
  run.toggle_pause();
  bool shown = false;
  const auto wall_from = std::chrono::steady_clock::now();
  const int64_t run_from = run.now_us();
  // The user goes on once 50 ms have passed.
  const auto go_on = wall_from + std::chrono::milliseconds(50);
  run.hold(
      shown, [] {},
      [&] {
        if (std::chrono::steady_clock::now() >= go_on) run.toggle_pause();
      });
  const int64_t wall_us = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - wall_from)
                              .count();
  EXPECT_GE(wall_us, 50'000);
  EXPECT_LT(run.now_us() - run_from, wall_us - 45'000) << "the held time is left out";
  EXPECT_FALSE(run.paused());
}

TEST(GifRecorder, AFileThatCannotBeWrittenIsOneLine) {
  std::string error;
  FrameRateClock clock(70);
  auto recorder = open_gif("/nonexistent-dir/out.gif", clock, error);
  EXPECT_EQ(recorder, nullptr);
  EXPECT_NE(error.find("/nonexistent-dir/out.gif"), std::string::npos);
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(GifRecorder, AHeadlessRecordingMatchesTheScreenshotsOfTheSameFrames) {
  std::string dir = temp_dir();
  const int shot_frames[] = {1, 7, 12, 25, 40};
  // At 50 frames a second each frame is 2 hundredths: none joins another.
  std::vector<std::string> args = {
      "--headless", "--frames",  "40",  "--keys",   "10:o 20:r 30:b", "--fps",
      "50",         "--upscale", "raw", "--record", dir + "/run.gif"};
  for (int f : shot_frames) {
    args.push_back("--shot");
    args.push_back(std::to_string(f) + ":" + dir + "/shot" + std::to_string(f) + ".png");
  }
  RunResult run = run_solids(args);
  ASSERT_EQ(run.status, 0) << run.err;
  DecodedGif gif = decode_gif(dir + "/run.gif");
  // One GIF frame per shown frame (every frame moves the banner): frame F is
  // picture F - 1.
  ASSERT_GE(gif.pictures.size(), 40u);
  for (int f : shot_frames) {
    std::vector<uint8_t> shot;
    int sw = 0, sh = 0;
    std::string error;
    ASSERT_TRUE(read_png_indexed(dir + "/shot" + std::to_string(f) + ".png", shot, sw, sh, error))
        << error;
    EXPECT_TRUE(gif.pictures[f - 1] == shot) << "frame " << f;
  }
  // Paced at 50 frames a second: 40 frames last 80 cs, whatever the run took.
  EXPECT_EQ(sum(gif.delays), 80);
}

TEST(Upscale, EveryScaleGivesTheDisplaysShape) {
  for (int n = 1; n <= ImageShape::max_upscale; ++n) {
    for (bool square : {false, true}) {
      ImageShape shape(n, square);
      EXPECT_EQ(shape.width(), 640 * n);
      EXPECT_EQ(shape.height(), (square ? 350 : 480) * n);
      // Every page row is shown, in order, by the rule.
      for (int r = 0; r < h; ++r) {
        ASSERT_LE(shape.first_row(r), shape.last_row(r)) << n << " page row " << r;
        EXPECT_EQ(shape.page_row(shape.first_row(r)), r);
        EXPECT_EQ(shape.page_row(shape.last_row(r)), r);
      }
      EXPECT_EQ(shape.last_row(h - 1), shape.height() - 1);
    }
  }
}
