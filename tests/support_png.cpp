// The part of the shared test helpers that reads pictures back with libpng,
// apart from the rest so that a build without libpng has all the others.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/image/png.h"
#include "pc/graphics.h"
#include "tests/support.h"

namespace {

// Each byte is widened before the shift, because a plain uint8_t would promote to int and a first
// byte of 0x80 or more would reach the sign bit. Bytes 00 00 02 80 give 640.
uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t be16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}

// Undoes the PNG row filters (all five) of 4-bit rows and unpacks them.
std::vector<uint8_t> unfilter(const std::vector<uint8_t>& data, uint32_t fw, uint32_t fh) {
  // Two pixels share a byte, rounded up for odd widths: 5 pixels take 3 bytes. In data each row
  // has one more byte in front, its filter type.
  const size_t stride = (fw + 1) / 2;
  std::vector<uint8_t> rows(stride * fh), out(static_cast<size_t>(fw) * fh);
  EXPECT_EQ(data.size(), (stride + 1) * fh) << "frame data of the wrong size";
  // EXPECT_EQ records the failure but goes on, so this return keeps the loop from reading past
  // data. The caller still gets fw * fh pixels, all 0.
  if (data.size() != (stride + 1) * fh) return out;
  for (uint32_t y = 0; y < fh; ++y) {
    const uint8_t type = data[y * (stride + 1)];
    const uint8_t* in = &data[y * (stride + 1) + 1];
    uint8_t* row = &rows[y * stride];
    const uint8_t* up = y ? row - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // The left, upper and upper-left bytes, already unfiltered, or 0 outside the frame. Left
      // means one whole byte back, as a 4-bit pixel is smaller than a byte.
      const int a = i ? row[i - 1] : 0, b = up ? up[i] : 0, c = (i && up) ? up[i - 1] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      // The order of the tests settles ties: a, then b, then c. With a = 10, b = 20, c = 12, p is
      // 18 and the distances are 8, 2 and 6, so b is taken.
      const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const int add = type == 0   ? 0
                      : type == 1 ? a
                      : type == 2 ? b
                      : type == 3 ? (a + b) / 2
                                  : paeth;
      EXPECT_LE(type, 4) << "filter type";
      // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
      row[i] = static_cast<uint8_t>(in[i] + add);
    }
    for (uint32_t x = 0; x < fw; ++x)
      out[y * fw + x] = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
  }
  return out;
}

std::vector<uint8_t> inflate_all(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(1 << 16);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<uint8_t*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  size_t have = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    // Growing only when full leaves inflate some room in each round. The resize may move the
    // storage, so next_out is set again from have.
    if (have == out.size()) out.resize(out.size() * 2);
    z.next_out = out.data() + have;
    z.avail_out = static_cast<uInt>(out.size() - have);
    status = inflate(&z, Z_NO_FLUSH);
    have = out.size() - z.avail_out;
  }
  // Input that stops early ends the loop with Z_BUF_ERROR, so it fails here instead of looping on.
  EXPECT_EQ(status, Z_STREAM_END) << "frame data does not inflate";
  inflateEnd(&z);
  out.resize(have);
  return out;
}

}  // namespace

std::vector<uint8_t> read_shot(const std::string& path) {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  std::string error;
  if (!read_png_indexed(path, pixels, width, height, error)) throw std::runtime_error(error);
  if (width == screen_width && height == screen_height) return pixels;  // --upscale raw
  return page_under(pixels, width, height);
}

// Compressed data is gathered until the next fcTL or IEND, then drawn on a canvas kept from frame
// to frame, so each picture is whole even where its frame is a small rectangle. Problems become
// test failures, and what was decoded so far is returned.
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
  std::vector<uint8_t> canvas, data;
  uint32_t fw = 0, fh = 0, fx = 0, fy = 0, next_sequence = 0;
  bool in_frame = false, seen_iend = false;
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
  // A chunk takes at least 12 bytes: length, type and CRC, 4 each.
  while (at + 12 <= bytes.size() && !seen_iend) {
    const uint32_t length = be32(&bytes[at]);
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    if (at + 12 + length > bytes.size()) {
      ADD_FAILURE() << type << " chunk runs past the end";
      break;
    }
    const uint8_t* d = &bytes[at + 8];
    // The CRC covers the type and the data but not the length field.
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
      // Must come before fw, fh, fx and fy are overwritten: the lambda holds them by reference and
      // still needs the previous frame's rectangle.
      finish_frame();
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
      EXPECT_EQ(out.delays.size(), 1u) << "IDAT is the first frame";
      data.insert(data.end(), d, d + length);
    } else if (type == "fdAT") {
      // fcTL and fdAT share one counter: fcTL 0, IDAT (unnumbered), fcTL 1, fdAT 2. The number's 4
      // bytes are not part of the compressed data.
      EXPECT_EQ(be32(d), next_sequence++) << "sequence";
      data.insert(data.end(), d + 4, d + length);
    } else if (type == "IEND") {
      finish_frame();
      seen_iend = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(seen_iend) << path << " ends without IEND";
  EXPECT_EQ(at, bytes.size()) << "bytes after IEND";
  return out;
}
