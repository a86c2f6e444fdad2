// Screenshot files: colour numbers survive a write and read back, the palette
// is the EGA one, and the pHYs chunk says how tall a pixel is shown.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/image/png.h"
#include "pc/graphics.h"

namespace {

// The name is fixed, not unique, so each test passes its own name and removes what it wrote.
std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("solids_png_" + name)).string();
}

// An odd-sized picture with no symmetry: every colour, a diagonal and an "F"
// would show a flip, a transposition or a nibble swap.
std::vector<uint8_t> fixture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  // Moving one pixel right adds 7 modulo 16, and 7 shares no factor with 16, so 16 neighbours in a
  // row show all 16 colours: row 0 starts 0, 7, 14, 5. Each row starts 3 further on.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[y * w + x] = static_cast<uint8_t>((x * 7 + y * 3) % 16);
  // The stem checks only the height and the bars below only the width, so a picture taller than 2
  // must be at least 4 wide, and one wider than 3 at least 7 high. At 1x1 both loops are skipped.
  for (int y = 2; y < 12 && y < h; ++y)
    p[y * w + 3] = 15;
  for (int x = 3; x < 9 && x < w; ++x)
    p[2 * w + x] = 14, p[6 * w + x] = 13;
  return p;
}

// Reads the pHYs chunk and the palette with libpng directly.
struct PngFacts {
  int bit_depth = 0;
  int color_type = 0;
  png_uint_32 ppu_x = 0, ppu_y = 0;
  int unit = -1;
  std::vector<uint32_t> palette;
};

// A file that cannot be opened gives the defaults, whose bit depth of 0 and empty palette then
// fail the caller's expectations.
PngFacts png_facts(const std::string& path) {
  PngFacts facts;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return facts;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports a fatal error by jumping back here with a nonzero
  // value, which skips the reading and goes on to the cleanup.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    // Reads only the chunks ahead of the pixel data, which is where the palette and pHYs stand.
    png_read_info(png, info);
    facts.bit_depth = png_get_bit_depth(png, info);
    facts.color_type = png_get_color_type(png, info);
    png_get_pHYs(png, info, &facts.ppu_x, &facts.ppu_y, &facts.unit);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count)) {
      // Packed as 0xRRGGBB, to compare directly with ega_palette_rgb.
      for (int i = 0; i < count; ++i)
        facts.palette.push_back(static_cast<uint32_t>(colours[i].red) << 16 |
                                static_cast<uint32_t>(colours[i].green) << 8 | colours[i].blue);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return facts;
}

}  // namespace

TEST(ImagePng, RoundTripKeepsColourNumbersAtOddAndFullSizes) {
  // At two pixels a byte, a row of 13 ends halfway through its seventh byte.
  for (auto [w, h] : {std::pair{640, 350}, std::pair{13, 17}, std::pair{1, 1}}) {
    std::vector<uint8_t> pixels = fixture(w, h);
    std::string path = temp_path("round.png");
    std::string error;
    ASSERT_TRUE(write_png_indexed(path, pixels.data(), w, h, 1.0, error)) << error;
    std::vector<uint8_t> back;
    int bw = 0, bh = 0;
    ASSERT_TRUE(read_png_indexed(path, back, bw, bh, error)) << error;
    EXPECT_EQ(bw, w);
    EXPECT_EQ(bh, h);
    EXPECT_EQ(back, pixels) << w << "x" << h;
    std::remove(path.c_str());
  }
}

TEST(ImagePng, FileIsFourBitIndexedWithEgaPaletteAndAspect) {
  struct Case {
    double aspect;
    png_uint_32 x, y;
  };
  // 1920/1400 reduces to 48/35, so those exact numbers are expected; zeros mean that only the
  // ratio is checked.
  for (Case c : {Case{1920.0 / 1400.0, 48, 35}, Case{1.0, 1, 1}, Case{1.3714, 0, 0}}) {
    std::vector<uint8_t> pixels = fixture(640, 350);
    std::string path = temp_path("facts.png");
    std::string error;
    ASSERT_TRUE(write_png_indexed(path, pixels.data(), 640, 350, c.aspect, error)) << error;
    PngFacts facts = png_facts(path);
    EXPECT_EQ(facts.color_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(facts.bit_depth, 4);
    ASSERT_EQ(facts.palette.size(), 16u);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(facts.palette[i], ega_palette_rgb[i]) << i;
    // Stops the test before the division below could divide by zero.
    ASSERT_GT(facts.ppu_y, 0u);
    EXPECT_NEAR(static_cast<double>(facts.ppu_x) / facts.ppu_y, c.aspect, 1e-4);
    if (c.x != 0) {
      EXPECT_EQ(facts.ppu_x, c.x);
      EXPECT_EQ(facts.ppu_y, c.y);
    }
    std::remove(path.c_str());
  }
}

TEST(ImagePng, ErrorsAreOneLine) {
  std::vector<uint8_t> pixels = fixture(8, 8);
  std::string error;
  EXPECT_FALSE(write_png_indexed("/nonexistent-dir/x.png", pixels.data(), 8, 8, 1.0, error));
  EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
  EXPECT_EQ(error.find('\n'), std::string::npos);

  // 16 is the first value that four bits cannot hold, and the message has to name it.
  pixels[5] = 16;
  error.clear();
  EXPECT_FALSE(write_png_indexed(temp_path("bad.png"), pixels.data(), 8, 8, 1.0, error));
  EXPECT_NE(error.find("16"), std::string::npos);

  std::string path = temp_path("notpng.png");
  std::ofstream(path) << "GIF89a not a png";
  std::vector<uint8_t> back;
  int w = 0, h = 0;
  error.clear();
  EXPECT_FALSE(read_png_indexed(path, back, w, h, error));
  EXPECT_NE(error.find("not a PNG"), std::string::npos);

  // A file cut short fails inside libpng, not with a crash.
  std::vector<uint8_t> good = fixture(64, 64);
  ASSERT_TRUE(write_png_indexed(path, good.data(), 64, 64, 1.0, error));
  // The signature and the header chunk take 33 bytes, so the file still looks like a PNG and
  // breaks off in what follows.
  std::filesystem::resize_file(path, 60);
  error.clear();
  EXPECT_FALSE(read_png_indexed(path, back, w, h, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos);
  std::remove(path.c_str());
}
