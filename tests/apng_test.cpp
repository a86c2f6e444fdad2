// Animated PNG recordings, read back by a decoder of the test's own over zlib
// (none of the writer's code): the chunks and their CRCs, the frame count
// patched into acTL, every frame's delay exactly the run's, the frames
// composed by their dispose and blend operations equal to the pictures shown
// and to a GIF's pages of the same run, each the changed rectangle only.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// PNG stores its integers most significant byte first. Each byte is widened to unsigned before its
// shift: left as a promoted int, a top byte of 0x80 or more would be shifted into the sign bit.
uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t be16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}

// What decode_apng() reads from one file. Each fcTL chunk adds one entry to delays and rects, and
// pictures gains its entry when that frame's data is complete, so one index means the same frame
// in all three.
struct Apng {
  int width = 0, height = 0;
  uint32_t frame_count = 0;  // as acTL says
  std::vector<uint32_t> palette;
  std::vector<std::vector<uint8_t>> pictures;  // each frame composed over the ones before
  // Numerator and denominator of a second, kept as stored so that the tests can compare them as
  // exact fractions.
  std::vector<std::pair<uint32_t, uint32_t>> delays;
  std::vector<std::array<uint32_t, 4>> rects;  // x, y, width, height
};

// Undoes the PNG row filters (all five) of 4-bit rows and unpacks them.
std::vector<uint8_t> unfilter(const std::vector<uint8_t>& data, uint32_t fw, uint32_t fh) {
  // Two pixels share a byte and an odd width rounds up: a rectangle 13 wide has 7-byte rows. Each
  // row also has a filter byte in front, so 10 such rows inflate to (7 + 1) * 10 = 80 bytes.
  const size_t stride = (fw + 1) / 2;
  std::vector<uint8_t> rows(stride * fh), out(static_cast<size_t>(fw) * fh);
  EXPECT_EQ(data.size(), (stride + 1) * fh) << "frame data of the wrong size";
  // The zeroed result still has fw * fh entries, so finish_frame can index it after the failure
  // has been reported.
  if (data.size() != (stride + 1) * fh) return out;
  for (uint32_t y = 0; y < fh; ++y) {
    const uint8_t type = data[y * (stride + 1)];
    const uint8_t* in = &data[y * (stride + 1) + 1];
    uint8_t* row = &rows[y * stride];
    const uint8_t* up = y ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // Left, above and above-left, taken a whole byte apart because pixels smaller than a byte
      // are filtered by bytes. Neighbours outside the rectangle count as 0.
      const int a = i ? row[i - 1] : 0, b = up ? up[i] : 0, c = (i && up) ? up[i - 1] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // The neighbour nearest to a + b - c, ties going to the left one, then to the one above.
      // With a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and c is
      // taken.
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const int add = type == 0   ? 0
                      : type == 1 ? a
                      : type == 2 ? b
                      : type == 3 ? (a + b) / 2
                                  : paeth;
      EXPECT_LE(type, 4) << "filter type";
      // The sum wraps modulo 256, as the filters require: 250 + 10 is stored as 4. Later bytes and
      // the next row predict from this restored value, not from the filtered one.
      row[i] = static_cast<uint8_t>(in[i] + add);
    }
    // The left pixel of a pair sits in the high four bits. In a row of odd width the low half of
    // the last byte is padding and is not read.
    for (uint32_t x = 0; x < fw; ++x)
      out[y * fw + x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
  }
  return out;
}

// Inflates one frame's complete zlib stream, whose unpacked size is not known here. The buffer
// starts at 64 KiB and doubles whenever it is full, so inflate() has room on every call. A stream
// cut short makes no more progress, which ends the loop with a status other than Z_STREAM_END.
std::vector<uint8_t> inflate_all(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(1 << 16);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  size_t have = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (have == out.size()) out.resize(out.size() * 2);
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(out.size() - have);
    status = inflate(&z, Z_NO_FLUSH);
    have = out.size() - z.avail_out;
  }
  EXPECT_EQ(status, Z_STREAM_END) << "frame data does not inflate";
  inflateEnd(&z);
  // Trimmed to the bytes really produced, since unfilter() compares the size exactly.
  out.resize(have);
  return out;
}

Apng decode_apng(const std::string& path) {
  Apng out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) {
    ADD_FAILURE() << path << " is not a PNG file";
    return out;
  }
  // The canvas lives through the whole file: a frame replaces only its own rectangle and keeps the
  // rest from the frames before. data gathers the compressed bytes of the current frame alone.
  std::vector<uint8_t> canvas, data;
  uint32_t fw = 0, fh = 0, fx = 0, fy = 0, next_sequence = 0;
  bool in_frame = false, seen_iend = false;
  // A frame's data may be spread over several chunks, so its end is known only when the next fcTL
  // or IEND arrives. At the first fcTL no frame is open and this does nothing.
  auto finish_frame = [&] {
    if (!in_frame) return;
    std::vector<uint8_t> pixels = unfilter(inflate_all(data), fw, fh);
    for (uint32_t y = 0; y < fh; ++y)
      for (uint32_t x = 0; x < fw; ++x)
        canvas[(fy + y) * out.width + fx + x] = pixels[y * fw + x];
    out.pictures.push_back(canvas);
    data.clear();
    in_frame = false;
  };
  size_t at = 8;
  // Twelve bytes are the least a chunk takes: length, type and CRC, four each. Stopping at IEND
  // leaves any trailing bytes for the check after the loop.
  while (at + 12 <= bytes.size() && !seen_iend) {
    const uint32_t length = be32(&bytes[at]);
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    if (at + 12 + length > bytes.size()) {
      ADD_FAILURE() << type << " chunk runs past the end";
      break;
    }
    const uint8_t* d = &bytes[at + 8];
    // The CRC covers the type and the data but not the length field, hence length + 4 bytes from
    // the type on.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &bytes[at + 4], length + 4));
    EXPECT_EQ(be32(d + length), crc) << type << " chunk's CRC";
    if (type == "IHDR") {
      out.width = static_cast<int>(be32(d));
      out.height = static_cast<int>(be32(d + 4));
      EXPECT_EQ(d[8], 4) << "bit depth";
      EXPECT_EQ(d[9], 3) << "colour type: palette";
      EXPECT_EQ(d[12], 0) << "interlace";
      canvas.assign(static_cast<size_t>(out.width) * out.height, 0);
    } else if (type == "PLTE") {
      for (uint32_t i = 0; i + 2 < length; i += 3)
        out.palette.push_back(uint32_t{d[i]} << 16 | uint32_t{d[i + 1]} << 8 | d[i + 2]);
    } else if (type == "acTL") {
      out.frame_count = be32(d);
      EXPECT_EQ(be32(d + 4), 0u) << "plays for ever";
    } else if (type == "fcTL") {
      // Must come before the new rectangle is read: the data gathered so far belongs to the old
      // fw, fh, fx and fy.
      finish_frame();
      // fcTL and fdAT chunks share one run of sequence numbers from 0; IDAT carries none.
      EXPECT_EQ(be32(d), next_sequence++) << "sequence";
      fw = be32(d + 4), fh = be32(d + 8), fx = be32(d + 12), fy = be32(d + 16);
      EXPECT_LE(fx + fw, static_cast<uint32_t>(out.width));
      EXPECT_LE(fy + fh, static_cast<uint32_t>(out.height));
      out.delays.push_back({be16(d + 20), be16(d + 22)});
      out.rects.push_back({fx, fy, fw, fh});
      EXPECT_EQ(d[24], 0) << "dispose: none";
      EXPECT_EQ(d[25], 0) << "blend: source";
      in_frame = true;
    } else if (type == "IDAT") {
      // Exactly one fcTL must have come before, which makes the default image part of the
      // animation.
      EXPECT_EQ(out.delays.size(), 1u) << "IDAT is the first frame";
      data.insert(data.end(), d, d + length);
    } else if (type == "fdAT") {
      EXPECT_EQ(be32(d), next_sequence++) << "sequence";
      // After its four-byte sequence number an fdAT chunk holds the same kind of data as IDAT.
      data.insert(data.end(), d + 4, d + length);
    } else if (type == "IEND") {
      finish_frame();
      seen_iend = true;
    }
    // Chunks of other types are passed over too, once their CRC has been checked.
    at += 12 + length;
  }
  EXPECT_TRUE(seen_iend) << path << " ends without IEND";
  EXPECT_EQ(at, bytes.size()) << "bytes after IEND";
  return out;
}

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
