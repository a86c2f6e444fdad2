// Recordings: frames decode (giflib) to the pictures that were shown, only
// the changed rectangle is stored, repeated pictures lengthen a frame, and the
// delays carry their rounding forward. A headless run's recording matches its
// screenshots frame for frame.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/image/gif.h"
#include "host/image/png.h"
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

DecodedGif decode_gif(const std::string& path) {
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
  EXPECT_EQ(gif->SWidth, w);
  EXPECT_EQ(gif->SHeight, h);
  if (gif->SColorMap)
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& c = gif->SColorMap->Colors[i];
      out.palette.push_back(static_cast<uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue);
    }
  std::vector<uint8_t> canvas(w * h, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    paint_gif_frame(image, canvas);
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

TEST(GifRecorder, FramesDecodeToThePicturesWithOnlyTheChangedRectangle) {
  std::string path = temp_dir() + "/rec.gif";
  std::string error;
  auto recorder = GifRecorder::open(path, 70, error);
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
  // 70 frames a second: frame ends at 1.43, 4.29 (after the repeat) and 5.71
  // centiseconds round to 1, 4 and 6.
  EXPECT_EQ(gif.delays, (std::vector<int>{1, 3, 2}));
  ASSERT_EQ(gif.palette.size(), 16u);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(gif.palette[i], ega_palette_rgb[i]);
  EXPECT_TRUE(gif.loops);
}

TEST(GifRecorder, DelaysCarryTheirRoundingForward) {
  struct Case {
    int fps;
    std::vector<int> delays;
  };
  const Case cases[] = {
      {70, {1, 2, 1, 2, 1, 2, 1}},  // 7 frames: 10 cs in all
      {30, {3, 4, 3, 3, 4, 3, 3}},  // 7 frames: 23.3 cs
      {50, {2, 2, 2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    std::string path = temp_dir() + "/carry.gif";
    std::string error;
    auto recorder = GifRecorder::open(path, c.fps, error);
    ASSERT_NE(recorder, nullptr) << error;
    std::vector<uint8_t> p = picture(0);
    for (int i = 0; i < 7; ++i) {
      p[i] = static_cast<uint8_t>(15 - p[i]);  // each frame differs
      recorder->frame(p.data());
    }
    ASSERT_TRUE(recorder->close(error)) << error;
    EXPECT_EQ(decode_gif(path).delays, c.delays) << c.fps << " fps";
  }
}

TEST(GifRecorder, AFileThatCannotBeWrittenIsOneLine) {
  std::string error;
  auto recorder = GifRecorder::open("/nonexistent-dir/out.gif", 70, error);
  EXPECT_EQ(recorder, nullptr);
  EXPECT_NE(error.find("/nonexistent-dir/out.gif"), std::string::npos);
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(GifRecorder, AHeadlessRecordingMatchesTheScreenshotsOfTheSameFrames) {
  std::string dir = temp_dir();
  const int shot_frames[] = {1, 7, 12, 25, 40};
  std::vector<std::string> args = {"--headless", "--frames",      "40", "--keys", "10:o 20:r 30:b",
                                   "--record",   dir + "/run.gif"};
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
  // Paced at 70 frames a second: 40 frames last 57 cs, whatever the run took.
  int total = 0;
  for (size_t i = 0; i + 1 < gif.delays.size(); ++i)
    total += gif.delays[i];
  EXPECT_NEAR(total, 57, 2);
}
