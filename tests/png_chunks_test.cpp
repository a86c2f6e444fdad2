// The PNG framing shared with the page's recorder: a file made of its head,
// packed rows and chunks (deflated here by zlib, as the page's browser does)
// reads back through libpng, which checks every CRC, to the same colour
// numbers; the CRC and an fdAT chunk agree with zlib's own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/image/png.h"
#include "host/image/png_chunks.h"

namespace {

uint32_t zlib_crc(const std::vector<uint8_t>& bytes, size_t from, size_t size) {
  return static_cast<uint32_t>(crc32(0, bytes.data() + from, static_cast<uInt>(size)));
}

uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

TEST(ImagePngChunks, AStillImageOfOddAndEvenWidthsReadsBackThroughLibpng) {
  for (const int width : {1, 2, 7, 640}) {
    const int height = 5;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<uint8_t>((i * 7 + i / 3) % 16);
    std::vector<uint8_t> rows(png_row_bytes(width) * height, 0xEE);
    for (int y = 0; y < height; ++y)
      png_pack_row(pixels.data() + y * width, width, rows.data() + y * png_row_bytes(width));
    std::vector<uint8_t> deflated(compressBound(static_cast<uLong>(rows.size())));
    uLongf size = static_cast<uLongf>(deflated.size());
    ASSERT_EQ(compress(deflated.data(), &size, rows.data(), static_cast<uLong>(rows.size())), Z_OK);

    std::vector<uint8_t> file;
    png_indexed_head(file, width, height, 1, 1);
    png_chunk(file, "IDAT", deflated.data(), size);
    png_chunk(file, "IEND", nullptr, 0);
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("solids_png_chunks_" + std::to_string(width) + ".png"))
                                 .string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(read_png_indexed(path, back, w, h, error)) << width << ": " << error;
    std::remove(path.c_str());
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    EXPECT_EQ(back, pixels) << width;
  }
}

TEST(ImagePngChunks, CrcAndAnimationChunksAreAsZlibAndTheFormatHaveThem) {
  // The CRC: the check value, and going on in pieces as a chunk's does.
  const std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(png_crc(0, digits.data(), digits.size()), 0xCBF43926u);
  EXPECT_EQ(png_crc(png_crc(0, digits.data(), 4), digits.data() + 4, 5), 0xCBF43926u);

  // An fdAT chunk: length (data and sequence), type, sequence, data, CRC of
  // type, sequence and data.
  std::vector<uint8_t> fdat;
  apng_fdat(fdat, 0x01020304, digits.data(), digits.size());
  ASSERT_EQ(fdat.size(), 12 + 4 + digits.size());
  EXPECT_EQ(get32(fdat.data()), 4 + digits.size());
  EXPECT_EQ(std::string(fdat.begin() + 4, fdat.begin() + 8), "fdAT");
  EXPECT_EQ(get32(fdat.data() + 8), 0x01020304u);
  EXPECT_EQ(std::vector<uint8_t>(fdat.begin() + 12, fdat.end() - 4), digits);
  EXPECT_EQ(get32(fdat.data() + fdat.size() - 4), zlib_crc(fdat, 4, fdat.size() - 8));

  uint8_t fctl[26];
  apng_fctl(fctl, 3, 640, 2, 5, 349, 1, 70);
  const std::vector<uint32_t> words = {get32(fctl), get32(fctl + 4), get32(fctl + 8),
                                       get32(fctl + 12), get32(fctl + 16)};
  EXPECT_EQ(words, (std::vector<uint32_t>{3, 640, 2, 5, 349}));
  EXPECT_EQ(fctl[20] << 8 | fctl[21], 1);
  EXPECT_EQ(fctl[22] << 8 | fctl[23], 70);
  EXPECT_EQ(fctl[24], 0);  // dispose: none
  EXPECT_EQ(fctl[25], 0);  // blend: source
}

}  // namespace
